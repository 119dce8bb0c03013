#include "ui/forms/about_page.h"

#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/settings_keys.h"
#include "ui/forms/disclaimer_text.h"
#include "ui/main_window.h"

namespace trellisbay::ui {

namespace {

void setAccessibleName(GtkWidget* widget, const char* name)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

} // namespace

std::string AboutPage::versionText(const std::string& version)
{
    gchar* text = g_strdup_printf(tr("Version %s"), version.empty() ? "dev" : version.c_str());
    std::string result(text);
    g_free(text);
    return result;
}

AboutPage::AboutPage(app::UpdateChecker* updates)
    : updates_(updates)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/about_page.ui");
    GtkBuilder* b = builder->gobj();
    page_ = GTK_WIDGET(gtk_builder_get_object(b, "about_page"));
    g_object_ref_sink(page_);
    checkNow_ = GTK_WIDGET(gtk_builder_get_object(b, "check_now"));
    spinner_ = GTK_WIDGET(gtk_builder_get_object(b, "spinner"));

    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page_), tr("About"));
    gtk_image_set_from_icon_name(GTK_IMAGE(gtk_builder_get_object(b, "icon")), TRELLISBAY_APP_ID);
    gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(b, "name")), tr("Trellisbay"));
    gtk_label_set_text(
        GTK_LABEL(gtk_builder_get_object(b, "version")), versionText(TRELLISBAY_VERSION).c_str());

    auto* checkRow = GTK_WIDGET(gtk_builder_get_object(b, "check_row"));
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(checkRow), tr("Updates"));
    gtk_button_set_label(GTK_BUTTON(checkNow_), tr("Check for Updates…"));
    setAccessibleName(checkNow_, tr("Check for Updates…"));
    setAccessibleName(spinner_, tr("Checking for updates"));
    auto* automaticRow = GTK_WIDGET(gtk_builder_get_object(b, "automatic_row"));
    auto* automatic = GTK_WIDGET(gtk_builder_get_object(b, "automatic"));
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(automaticRow), tr("Check automatically"));
    adw_action_row_set_subtitle(ADW_ACTION_ROW(automaticRow), tr("Once a day"));
    setAccessibleName(automatic, tr("Check automatically"));
    g_settings_bind(model::AppSettings::gsettings(), model::settings_keys::checkForUpdates, automatic,
        "active", G_SETTINGS_BIND_DEFAULT);

    auto* points = ADW_PREFERENCES_GROUP(gtk_builder_get_object(b, "points_group"));
    // The same points, icons and wording as the first-run disclaimer.
    adw_preferences_group_add(points, GTK_WIDGET(DisclaimerText::create()->gobj()));

    gtk_label_set_text(GTK_LABEL(gtk_builder_get_object(b, "licence")),
        tr("Trellisbay is free software: you may share and change it under the GNU General Public License, "
           "version 3 or later. It comes with no warranty."));

    g_signal_connect_swapped(checkNow_, "clicked", G_CALLBACK(+[](AboutPage* page) {
        if (page->updates_)
            page->updates_->check(true);
    }),
        this);
    if (updates_)
        updates_->signalChanged().connect(sigc::mem_fun(*this, &AboutPage::render));
    render();
}

AboutPage::~AboutPage()
{
    // The button's handler points here; the page may outlive this object inside a closing window.
    g_signal_handlers_disconnect_by_data(checkNow_, this);
    g_object_unref(page_);
}

void AboutPage::render()
{
    const bool checking = updates_ && updates_->isChecking();
    gtk_widget_set_sensitive(checkNow_, updates_ && !checking);
    gtk_widget_set_visible(spinner_, checking);
    gtk_spinner_set_spinning(GTK_SPINNER(spinner_), checking);
}

} // namespace trellisbay::ui
