/*
 * Fills the About page from its template and keeps its update controls in step with the update
 * checker. The button starts a check, the checker's change signal leads to render(), and render()
 * sets button and spinner from the checker's state. The checker may be null; the page then shows
 * the button disabled.
 */
#include "ui/forms/about_page.h"

#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/settings_keys.h"
#include "ui/forms/disclaimer_text.h"
#include "ui/forms/form_rows.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace rows = form_rows;

// An empty version becomes "dev": "" gives "Version dev" and "1.2" gives "Version 1.2" in English.
// The formatted text is allocated by GLib, so it is copied and then freed.
std::string AboutPage::versionText(const std::string& version)
{
    gchar* text = g_strdup_printf(tr("Version %s"), version.empty() ? "dev" : version.c_str());
    std::string result(text);
    g_free(text);
    return result;
}

AboutPage* AboutPage::create(app::UpdateChecker* updates)
{
    return buildView<AboutPage>("/de/pellworth/trellisbay/ui/about_page.ui", "about_page", updates);
}

AboutPage::AboutPage(
    BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, app::UpdateChecker* updates)
    : Gtk::Widget(cobject)
    , updates_(updates)
    , checkNow_(rows::widget(builder, "check_now"))
    , spinner_(rows::widget(builder, "spinner"))
{
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(cobject), tr("About"));
    gtk_image_set_from_icon_name(GTK_IMAGE(rows::widget(builder, "icon")), TRELLISBAY_APP_ID);
    gtk_label_set_text(GTK_LABEL(rows::widget(builder, "name")), tr("Trellisbay"));
    gtk_label_set_text(GTK_LABEL(rows::widget(builder, "version")), versionText(TRELLISBAY_VERSION).c_str());

    auto* checkRow = rows::widget(builder, "check_row");
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(checkRow), tr("Updates"));
    gtk_button_set_label(GTK_BUTTON(checkNow_), tr("Check for Updates…"));
    rows::name(checkNow_, tr("Check for Updates…"));
    rows::name(spinner_, tr("Checking for updates"));
    auto* automaticRow = rows::widget(builder, "automatic_row");
    auto* automatic = rows::widget(builder, "automatic");
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(automaticRow), tr("Check automatically"));
    adw_action_row_set_subtitle(ADW_ACTION_ROW(automaticRow), tr("Once a day"));
    rows::name(automatic, tr("Check automatically"));
    // Binds both ways: the switch starts from the stored setting, and a change on either side
    // reaches the other without further code.
    g_settings_bind(model::AppSettings::gsettings(), model::settings_keys::checkForUpdates, automatic,
        "active", G_SETTINGS_BIND_DEFAULT);

    auto* points = ADW_PREFERENCES_GROUP(rows::widget(builder, "points_group"));
    // The same points, icons and wording as the first-run disclaimer.
    adw_preferences_group_add(points, GTK_WIDGET(DisclaimerText::create()->gobj()));

    gtk_label_set_text(GTK_LABEL(rows::widget(builder, "licence")),
        tr("Trellisbay is free software: you may share and change it under the GNU General Public License, "
           "version 3 or later. It comes with no warranty."));

    // The swapped connection passes the page as first argument. The plus sign turns the lambda
    // into a plain function pointer, which the C signal needs, so it can't capture anything.
    g_signal_connect_swapped(checkNow_, "clicked", G_CALLBACK(+[](AboutPage* page) {
        if (page->updates_)
            page->updates_->check(true);
    }),
        this);
    // sigc++ drops this connection by itself when the page is destroyed, as widgets are trackable;
    // the C handler above has no such help.
    if (updates_)
        updates_->signalChanged().connect(sigc::mem_fun(*this, &AboutPage::render));
    render();
    // The button's handler points here; the button may outlive the page inside a closing window.
    g_object_ref(checkNow_);
}

AboutPage::~AboutPage()
{
    // The handler is found by its data pointer and removed while our reference still keeps the
    // button alive, so the order of these two lines matters.
    g_signal_handlers_disconnect_by_data(checkNow_, this);
    g_object_unref(checkNow_);
}

// The button works only with a checker that is idle, so a second check can't be started from here
// while one is running.
void AboutPage::render()
{
    const bool checking = updates_ && updates_->isChecking();
    gtk_widget_set_sensitive(checkNow_, updates_ && !checking);
    gtk_widget_set_visible(spinner_, checking);
    gtk_spinner_set_spinning(GTK_SPINNER(spinner_), checking);
}

} // namespace trellisbay::ui
