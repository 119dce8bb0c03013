#include "ui/forms/settings_window.h"

#include <adwaita.h>

#include <vector>

#include "app/trellisbay_app.h"
#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/settings_keys.h"
#include "ui/app_theme_modifier.h"
#include "ui/main_window.h"

namespace trellisbay::ui {

using model::AppLanguage;
using model::AppSettings;
using model::DockBadge;

namespace {

// Languages are listed under their own names, so that anyone can find theirs.
std::string languageTitle(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return tr("System Default");
    case AppLanguage::en:
        return "English";
    case AppLanguage::de:
        return "Deutsch";
    }
    return {};
}

template <typename T> GListModel* makeStringList(std::string (*titleOf)(T))
{
    std::vector<std::string> titles;
    for (const auto& entry : model::casesOf<T>())
        titles.push_back(titleOf(entry.value));
    std::vector<const char*> pointers;
    for (const auto& text : titles)
        pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    return G_LIST_MODEL(gtk_string_list_new(pointers.data()));
}

} // namespace

std::unique_ptr<SettingsWindow> SettingsWindow::create(app::AppModel& model)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/settings_window.ui");
    return std::unique_ptr<SettingsWindow>(
        Gtk::Builder::get_widget_derived<SettingsWindow>(builder, "settings_window", model));
}

SettingsWindow::SettingsWindow(
    BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model)
    : Gtk::Window(window)
    , model_(model)
    , languageRow_(gtk_builder_get_object(builder->gobj(), "language_row"))
    , dockBadgeRow_(gtk_builder_get_object(builder->gobj(), "dock_badge_row"))
    , keepRunningSwitch_(gtk_builder_get_object(builder->gobj(), "keep_running_switch"))
{
    AppThemeModifier::install();
    adw_preferences_group_add(
        ADW_PREFERENCES_GROUP(gtk_builder_get_object(builder->gobj(), "look_group")), themePicker_.widget());
    setUpLanguage();
    setUpDockBadge();
    g_settings_bind(AppSettings::gsettings(), model::settings_keys::keepRunning, keepRunningSwitch_, "active",
        G_SETTINGS_BIND_DEFAULT);
}

void SettingsWindow::setUpLanguage()
{
    auto* row = ADW_COMBO_ROW(languageRow_);
    GListModel* list = makeStringList<AppLanguage>(languageTitle);
    adw_combo_row_set_model(row, list);
    g_object_unref(list);
    adw_combo_row_set_selected(row, static_cast<guint>(model::indexOf(AppSettings::language())));
    showLanguageHint();

    languageRowObject_ = Glib::wrap(languageRow_, true);
    languageRowObject_->connect_property_changed(
        "selected", sigc::mem_fun(*this, &SettingsWindow::languagePicked));
}

void SettingsWindow::setUpDockBadge()
{
    auto* row = ADW_COMBO_ROW(dockBadgeRow_);
    GListModel* list = makeStringList<DockBadge>(model::title<DockBadge>);
    adw_combo_row_set_model(row, list);
    g_object_unref(list);
    adw_combo_row_set_selected(row, static_cast<guint>(model::indexOf(AppSettings::dockBadge())));

    dockBadgeRowObject_ = Glib::wrap(dockBadgeRow_, true);
    dockBadgeRowObject_->connect_property_changed(
        "selected", sigc::mem_fun(*this, &SettingsWindow::dockBadgePicked));
}

void SettingsWindow::languagePicked()
{
    const guint selected = adw_combo_row_get_selected(ADW_COMBO_ROW(languageRow_));
    const auto languages = model::casesOf<AppLanguage>();
    if (selected >= languages.size())
        return;
    AppSettings::applyLanguage(languages[selected].value);
    showLanguageHint();
}

void SettingsWindow::dockBadgePicked()
{
    const guint selected = adw_combo_row_get_selected(ADW_COMBO_ROW(dockBadgeRow_));
    const auto badges = model::casesOf<DockBadge>();
    if (selected < badges.size())
        AppSettings::setDockBadge(badges[selected].value);
}

void SettingsWindow::showLanguageHint()
{
    // The language is read once at start; say so, and say when the running one differs from the pick.
    const bool differs = AppSettings::language() != app::TrellisbayApp::startupLanguage();
    const char* hint = differs ? tr("Restart Trellisbay to use the new language.")
                               : tr("A new choice takes effect at the next start.");
    adw_action_row_set_subtitle(ADW_ACTION_ROW(languageRow_), hint);
}

} // namespace trellisbay::ui
