/*
 * Fills the settings page from its template and ties its controls to stored settings, so that a
 * change is saved at once without a confirming step. What is not a plain setting is derived by two
 * render methods: renderLanguageNote reads the stored language and the relauncher, renderStatus
 * reads the notifier. Both run once at the end of the constructor and again from signals. Several
 * handlers hold a bare pointer to the page, so the destructor has to undo them before the members
 * go.
 */
#include "ui/forms/general_page.h"

#include "app/trellisbay_app.h"
#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/settings_keys.h"
#include "ui/forms/form_rows.h"
#include "ui/forms/settings_binding.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

using model::AppSettings;
namespace keys = model::settings_keys;

namespace rows = form_rows;
using Builder = Glib::RefPtr<Gtk::Builder>;

namespace {

// A switch row: its title, the switch's accessible name and the binding to its key.
void bindSwitch(
    const Builder& builder, const char* row, const char* toggle, const char* title, const char* key)
{
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(rows::widget(builder, row)), title);
    GtkWidget* widget = rows::widget(builder, toggle);
    rows::name(widget, title);
    // The default binding works both ways and also greys the switch out while the key is not
    // writable. It ends with the widget, so nothing has to be disconnected. The key must hold a
    // boolean to match "active".
    g_settings_bind(AppSettings::gsettings(), key, widget, "active", G_SETTINGS_BIND_DEFAULT);
}

} // namespace

GeneralPage* GeneralPage::create(app::AppModel& model, std::vector<std::string> restartCommand)
{
    return buildView<GeneralPage>(
        "/de/pellworth/trellisbay/ui/general_page.ui", "general_page", model, std::move(restartCommand));
}

std::optional<std::vector<std::string>> GeneralPage::notificationSettingsCommand()
{
    // Returns an allocated absolute path, or null when the program is not installed. The vector
    // copies the path before it is freed. The search runs on every call, so a program installed
    // meanwhile is found.
    gchar* program = g_find_program_in_path("gnome-control-center");
    if (!program)
        return std::nullopt;
    std::vector<std::string> command { program, "notifications" };
    g_free(program);
    return command;
}

// The template children are fetched in the initializer list, where a missing id throws before any
// handler of this page holds `this`.
GeneralPage::GeneralPage(BaseObjectType* cobject, const Builder& builder, app::AppModel& model,
    std::vector<std::string> restartCommand)
    : Gtk::Widget(cobject)
    , model_(model)
    , restartRow_(rows::widget(builder, "restart_row"))
    , restart_(rows::widget(builder, "restart"))
    , statusRow_(rows::widget(builder, "status_row"))
    , openSettings_(rows::widget(builder, "open_settings"))
    , sendTest_(rows::widget(builder, "send_test"))
    , badge_(rows::widget(builder, "badge"))
    , relauncher_(std::move(restartCommand))
{
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(cobject), tr("General"));
    auto* look = ADW_PREFERENCES_GROUP(rows::widget(builder, "look_group"));
    adw_preferences_group_set_title(look, tr("Look"));
    adw_preferences_group_add(look, themePicker_.widget());

    // Languages are listed under their own names, so that anyone can find theirs.
    GtkWidget* language = rows::widget(builder, "language");
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(language), tr("Language"));
    rows::name(language, tr("Language"));
    // Titles and stored values pair up by position: "Deutsch" is third here and "de" is third in
    // the next call. A new language needs an entry at the same place in both lists.
    setComboTitles(language, { tr("Same as the system"), "English", "Deutsch" });
    bindComboToChoices(language, keys::language, { "system", "en", "de" }, true);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(restartRow_), tr("Takes effect after a restart."));
    gtk_button_set_label(GTK_BUTTON(restart_), tr("Restart now"));
    rows::name(restart_, tr("Restart now"));
    // The swapped form passes `this` as the first argument, so the lambda needs no other
    // parameter. It also makes `this` the handler's data, by which the destructor finds it.
    g_signal_connect_swapped(
        restart_, "clicked", G_CALLBACK(+[](GeneralPage* page) { page->restart(); }), this);

    auto* notifications = ADW_PREFERENCES_GROUP(rows::widget(builder, "notifications_group"));
    adw_preferences_group_set_title(notifications, tr("Notifications"));
    adw_preferences_group_set_description(notifications,
        tr("Without pop-ups, unread badges in the sidebar and on the app icon still update. “Only from the "
           "selected realm” keeps e.g. Work quiet while you are in Private. Do not disturb silences every "
           "realm "
           "for now; each realm and service also has its own switch."));
    bindSwitch(builder, "popups_row", "popups", tr("Show notification pop-ups"), keys::notificationPopups);
    bindSwitch(builder, "selected_realm_only_row", "selected_realm_only", tr("Only from the selected realm"),
        keys::popupsSelectedRealmOnly);
    // Without pop-ups the choice has nothing to act on; it keeps its value for when they return.
    g_object_bind_property(rows::widget(builder, "popups"), "active",
        rows::widget(builder, "selected_realm_only_row"), "sensitive", G_BINDING_SYNC_CREATE);
    bindSwitch(builder, "do_not_disturb_row", "do_not_disturb", tr("Do not disturb"), keys::doNotDisturb);

    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(badge_), tr("App icon badge counts"));
    rows::name(badge_, tr("App icon badge counts"));
    std::vector<std::string> badgeTitles;
    std::vector<std::string> badgeRaws;
    // One loop fills both lists, so a title and its stored text always share an index, and a new
    // enum case shows up here by itself.
    for (const auto& entry : model::casesOf<model::DockBadge>()) {
        badgeTitles.push_back(model::title(entry.value));
        badgeRaws.emplace_back(model::rawText(entry.value));
    }
    setComboTitles(badge_, badgeTitles);
    bindComboToChoices(badge_, keys::dockBadge, badgeRaws);
    // After the binding has set the first value: only changes redraw the badge.
    g_signal_connect_swapped(badge_, "notify::selected",
        G_CALLBACK(+[](GeneralPage* page) { page->model_.updateDockBadge(); }), this);

    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(statusRow_), tr("Notifications"));
    gtk_button_set_label(GTK_BUTTON(sendTest_), tr("Send Test Notification"));
    rows::name(sendTest_, tr("Send Test Notification"));
    gtk_button_set_label(GTK_BUTTON(openSettings_), tr("Open Notification Settings"));
    rows::name(openSettings_, tr("Open Notification Settings"));
    // The notifier is looked up at each click and may be null, in which case the click does
    // nothing.
    g_signal_connect_swapped(sendTest_, "clicked", G_CALLBACK(+[](GeneralPage* page) {
        if (auto* notifier = page->model_.notifier())
            notifier->sendTest();
    }),
        this);
    g_signal_connect_swapped(openSettings_, "clicked",
        G_CALLBACK(+[](GeneralPage* page) { page->openNotificationSettings(); }), this);
    // Each time the page shows, the desktop is asked again, so a refusal made meanwhile shows.
    signal_map().connect([this] {
        // The direct answer is ignored; the page updates through signalStatusChanged and
        // renderStatus instead.
        if (auto* notifier = model_.notifier())
            notifier->requestAuthorization([](bool) {});
    });
    // Without a notifier statusChanged_ stays empty, and disconnecting an empty connection in the
    // destructor does nothing.
    if (auto* notifier = model_.notifier())
        statusChanged_
            = notifier->signalStatusChanged().connect(sigc::mem_fun(*this, &GeneralPage::renderStatus));

    auto* background = ADW_PREFERENCES_GROUP(rows::widget(builder, "background_group"));
    adw_preferences_group_set_description(background,
        tr("So messages and notifications still arrive. Open Trellisbay again to bring the window back."));
    bindSwitch(builder, "keep_running_row", "keep_running", tr("Keep running when the window is closed"),
        keys::keepRunning);

    // The lambda captures a bare `this`, which sigc++ does not track, so the connection is kept
    // for the destructor to cut.
    settingsChanged_ = AppSettings::settings()->signal_changed().connect([this](const Glib::ustring& key) {
        if (key == keys::language)
            renderLanguageNote();
    });
    // The signals report changes only, so the first state is drawn by hand.
    renderLanguageNote();
    renderStatus();
    // The preferences window's search holds rows beyond the page: their handlers go with this object.
    for (GtkWidget* widget : { restart_, sendTest_, openSettings_, badge_ })
        g_object_ref(widget);
}

GeneralPage::~GeneralPage()
{
    // Without this, a language change after the page is gone would call renderLanguageNote on a
    // destroyed object.
    settingsChanged_.disconnect();
    statusChanged_.disconnect();
    for (GtkWidget* widget : { restart_, sendTest_, openSettings_, badge_ }) {
        // Matches by data and so removes every handler of this page on the widget. It must come
        // before the unref, which may free the widget.
        g_signal_handlers_disconnect_by_data(widget, this);
        g_object_unref(widget);
    }
}

void GeneralPage::renderLanguageNote()
{
    // The language is read once at start: the note shows while the choice differs from it.
    const bool differs = AppSettings::language() != app::TrellisbayApp::startupLanguage();
    // Started in "de", choosing "en" shows the row. Going back to "de" hides it and forgets an
    // earlier failure, so an old message does not return with the next choice.
    gtk_widget_set_visible(restartRow_, differs);
    if (!differs)
        restartFailure_.reset();
    // The temporary string from value_or lives until the end of this statement, long enough for
    // the row to copy the text. An empty string clears the subtitle.
    adw_action_row_set_subtitle(ADW_ACTION_ROW(restartRow_), restartFailure_.value_or("").c_str());
    gtk_widget_set_sensitive(restart_, !relauncher_.starting());
}

void GeneralPage::restart()
{
    // The greyed button is not enough of a guard, since this method is public and can be called
    // without it.
    if (relauncher_.starting())
        return;
    restartFailure_.reset();
    // The message is stored rather than written to the row directly, because renderLanguageNote
    // rebuilds the subtitle from restartFailure_ each time it runs.
    relauncher_.relaunch([this](const std::string& message) {
        restartFailure_ = message;
        renderLanguageNote();
        // The toast is an addition for a page inside a preferences window; elsewhere the row alone
        // shows the failure.
        if (auto* root = gtk_widget_get_root(gobj()); root && ADW_IS_PREFERENCES_WINDOW(root))
            adw_preferences_window_add_toast(ADW_PREFERENCES_WINDOW(root), adw_toast_new(message.c_str()));
    });
    // Runs after relaunch() so that the button reflects starting() and the previous failure text
    // disappears.
    renderLanguageNote();
}

// Three states result. Denied: an error row, no test button, and the settings button if its
// program exists. A notifier that is not denied: a usable test button. No notifier: the test
// button shows but is greyed out.
void GeneralPage::renderStatus()
{
    auto* notifier = model_.notifier();
    // Only desktops with a permission model answer "denied"; elsewhere the test button is all there is.
    const bool denied = notifier && notifier->status() == app::Notifier::Status::denied;
    adw_action_row_set_subtitle(
        ADW_ACTION_ROW(statusRow_), denied ? tr("Turned off for Trellisbay in the desktop settings.") : "");
    if (denied)
        gtk_widget_add_css_class(statusRow_, "error");
    else
        gtk_widget_remove_css_class(statusRow_, "error");
    // The search for the program runs only when access is denied.
    gtk_widget_set_visible(openSettings_, denied && notificationSettingsCommand().has_value());
    gtk_widget_set_visible(sendTest_, !denied);
    gtk_widget_set_sensitive(sendTest_, notifier != nullptr);
}

void GeneralPage::openNotificationSettings()
{
    const auto command = notificationSettingsCommand();
    if (!command)
        return;
    // The array only borrows the strings, so `command` must stay alive until the spawn call
    // returns. GLib wants char** but does not write to the arguments, hence the const_cast.
    std::vector<char*> argv;
    for (const auto& part : *command)
        argv.push_back(const_cast<char*>(part.c_str()));
    // GLib finds the end of the arguments by this null: the path, "notifications", null.
    argv.push_back(nullptr);
    GError* error = nullptr;
    // The program is already an absolute path, so no search flag is needed. With the default flags
    // GLib reaps the child itself.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        g_clear_error(&error);
    }
}

} // namespace trellisbay::ui
