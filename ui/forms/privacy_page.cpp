/*
 * Shows and changes the app lock settings and offers to erase all data. The stored settings decide
 * what the lock row shows: picked() starts the operation for a choice, and render() sets the row
 * back to what is stored, after each pick and whenever one of the lock's keys changes. Turning a
 * lock on goes through a login prompt or the password form. Each dialog is remembered by a pointer
 * while it is open, which prevents a second one and lets the destructor close it. Lock and
 * password form answers hold self_ weakly, as they may arrive after the page has gone.
 */
#include "ui/forms/privacy_page.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/update_checker.h"
#include "app/update_feed.h"
#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/settings_keys.h"
#include "ui/forms/app_password_form.h"
#include "ui/forms/form_rows.h"
#include "ui/forms/settings_binding.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

using app::LockMethod;
using model::AppSettings;
namespace keys = model::settings_keys;
namespace rows = form_rows;

namespace {

// The method row's positions.
constexpr guint kOff = 0;
constexpr guint kSystem = 1;
constexpr guint kAppPassword = 2;

// Minutes in the background before the lock closes; 0 leaves only sleep and the screen lock.
const std::vector<std::int64_t> kLockAfter { 0, 1, 5, 15, 60 };

std::string lockAfterTitle(std::int64_t minutes)
{
    // Zero is no waiting time, so it gets a title of its own instead of "0 min".
    if (minutes == 0)
        return tr("Only on sleep or screen lock");
    // The cast matches %d and loses nothing, as the offered values go up to 60.
    gchar* text = g_strdup_printf(tr("%d min in the background"), static_cast<int>(minutes));
    std::string title(text);
    g_free(text);
    return title;
}

// Adds an icon with a wrapping text to the group. The text is set as plain text, so characters
// such as & or < need no escaping. The icon is aligned to the top, so it stays beside the first
// line when the text wraps.
void addPoint(AdwPreferencesGroup* group, const char* icon, const std::string& text)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    GtkWidget* image = gtk_image_new_from_icon_name(icon);
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_widget_add_css_class(image, "accent");
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(box), image);
    gtk_box_append(GTK_BOX(box), label);
    gtk_widget_set_margin_bottom(box, 10);
    adw_preferences_group_add(group, box);
}

std::string updateHostText()
{
    return app::updateHost(app::UpdateChecker::defaultOptions().feedURL).value_or("");
}

} // namespace

// The on/off setting comes before the method: with the lock off the result is empty, even if a
// method is still stored. With the lock on, anything but appPassword counts as the login password.
std::optional<LockMethod> PrivacyPage::storedChoice()
{
    if (!AppSettings::appLock())
        return std::nullopt;
    return model::fromRaw<LockMethod>(AppSettings::lockMethod()) == LockMethod::appPassword
        ? LockMethod::appPassword
        : LockMethod::system;
}

PrivacyPage* PrivacyPage::create(app::AppModel& model)
{
    return buildView<PrivacyPage>("/de/pellworth/trellisbay/ui/privacy_page.ui", "privacy_page", model);
}

PrivacyPage::PrivacyPage(
    BaseObjectType* cobject, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model)
    : Gtk::Widget(cobject)
    , model_(model)
    , lockChoice_(rows::widget(builder, "lock_choice"))
    , changePassword_(rows::widget(builder, "change_password"))
    , screenSaverRow_(rows::widget(builder, "screen_saver_row"))
    , lockAfter_(rows::widget(builder, "lock_after"))
    , lockNowRow_(rows::widget(builder, "lock_now_row"))
    , lockNow_(rows::widget(builder, "lock_now"))
    , erase_(rows::widget(builder, "erase"))
    , self_(std::make_shared<PrivacyPage*>(this))
{
    adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(cobject), tr("Privacy"));
    auto* lockGroup = ADW_PREFERENCES_GROUP(rows::widget(builder, "lock_group"));
    adw_preferences_group_set_title(lockGroup, tr("App lock"));
    adw_preferences_group_set_description(lockGroup,
        tr("While locked, every service is hidden and notifications show no content. A Trellisbay password "
           "is "
           "separate from your login password, for a computer account that others use too."));

    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(lockChoice_), tr("App lock"));
    rows::name(lockChoice_, tr("App lock"));
    // The order has to match kOff, kSystem and kAppPassword, because render() and picked() work
    // with positions.
    setComboTitles(lockChoice_, { tr("Off"), tr("Login password"), tr("Trellisbay password") });

    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(changePassword_), tr("Change password…"));
    rows::name(changePassword_, tr("Change password…"));
    // The handler gets the page as a bare pointer, so it must be disconnected before the page
    // goes; the destructor does that.
    g_signal_connect_swapped(
        changePassword_, "activated", G_CALLBACK(+[](PrivacyPage* page) { page->showPasswordForm(); }), this);

    adw_preferences_row_set_title(
        ADW_PREFERENCES_ROW(screenSaverRow_), tr("Lock when the screen saver starts"));
    GtkWidget* screenSaver = rows::widget(builder, "screen_saver");
    rows::name(screenSaver, tr("Lock when the screen saver starts"));
    // Binds in both directions: the switch writes the setting and follows changes made elsewhere.
    g_settings_bind(
        AppSettings::gsettings(), keys::lockOnScreenSaver, screenSaver, "active", G_SETTINGS_BIND_DEFAULT);

    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(lockAfter_), tr("Lock after"));
    rows::name(lockAfter_, tr("Lock after"));
    std::vector<std::string> afterTitles;
    for (auto minutes : kLockAfter)
        afterTitles.push_back(lockAfterTitle(minutes));
    setComboTitles(lockAfter_, afterTitles);
    // The numbers come from the same list, in the same order, as the titles: position 2 stands for
    // 5 minutes in both.
    bindComboToNumbers(lockAfter_, keys::lockAfterMinutes, kLockAfter);

    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(lockNowRow_), tr("Lock Trellisbay"));
    gtk_button_set_label(GTK_BUTTON(lockNow_), tr("Lock now"));
    rows::name(lockNow_, tr("Lock now"));
    g_signal_connect_swapped(lockNow_, "clicked",
        G_CALLBACK(+[](PrivacyPage* page) { page->model_.lock().lockIfEnabled(); }), this);

    auto* stays = ADW_PREFERENCES_GROUP(rows::widget(builder, "stays_group"));
    adw_preferences_group_set_title(stays, tr("What stays on this computer"));
    addPoint(stays, "view-dual-symbolic",
        tr("Each service has its own WebKit data store, so sessions never mix and removing a service deletes "
           "exactly its data."));
    addPoint(stays, "dialog-password-symbolic",
        tr("Mail passwords are in the keyring of your login session, on this computer only."));
    addPoint(stays, "text-x-generic-symbolic",
        tr("Realms and services are one settings file with no passwords and no messages."));
    // The host is taken from the update feed's address, so the sentence follows the address in
    // use. addPoint copies the text, so the buffer can be freed right after.
    gchar* network
        = g_strdup_printf(tr("Trellisbay has no server, no account, no analytics and no crash reports. "
                             "It talks only to the services you add, and once a day to %s to look "
                             "for a new version if you allow it."),
            updateHostText().c_str());
    addPoint(stays, "network-offline-symbolic", network);
    g_free(network);

    auto* eraseGroup = ADW_PREFERENCES_GROUP(rows::widget(builder, "erase_group"));
    adw_preferences_group_set_description(eraseGroup,
        tr("Deletes every realm, service, session, cookie and saved password from this computer. Your "
           "accounts "
           "at the services are not affected."));
    gtk_button_set_label(GTK_BUTTON(erase_), tr("Remove all data…"));
    rows::name(erase_, tr("Remove all data…"));
    g_signal_connect_swapped(
        erase_, "clicked", G_CALLBACK(+[](PrivacyPage* page) { page->askErase(); }), this);

    // Sets the row before its handler is connected, so the first selection is not taken for a
    // pick.
    render();
    // Passing true takes a reference of its own, which the destructor gives back with reset().
    choiceObject_ = Glib::wrap(G_OBJECT(lockChoice_), true);
    choiceObject_->connect_property_changed("selected", sigc::mem_fun(*this, &PrivacyPage::picked));
    // Keeps the row right when the lock is changed elsewhere, and also shows the result once an
    // operation started here has stored its settings.
    settingsChanged_ = AppSettings::settings()->signal_changed().connect([this](const Glib::ustring& key) {
        if (key == keys::appLock || key == keys::lockMethod)
            render();
    });
    // The preferences window's search holds rows beyond the page: their handlers go with this object.
    for (GtkWidget* widget : { changePassword_, lockNow_, erase_ })
        g_object_ref(widget);
}

// What is open on top goes with the page.
PrivacyPage::~PrivacyPage()
{
    // Goes first, so that an answer arriving while the windows below are closed finds no page and
    // leaves the half-destroyed object alone.
    self_.reset();
    settingsChanged_.disconnect();
    for (GtkWidget* widget : { changePassword_, lockNow_, erase_ }) {
        // A widget that something else still holds lives on after this. Without its handlers it
        // can no longer call into the destroyed page. The reference is dropped last, so the widget
        // is still valid here.
        g_signal_handlers_disconnect_by_data(widget, this);
        g_object_unref(widget);
    }
    choiceObject_.reset();
    // These pointers are null unless the window is open, since its answer clears them.
    if (loginPrompt_)
        gtk_window_destroy(GTK_WINDOW(loginPrompt_));
    if (eraseQuestion_)
        gtk_window_destroy(GTK_WINDOW(eraseQuestion_));
    if (passwordForm_)
        passwordForm_->close();
}

// Gives null while the page is not in a window, so callers have to check.
Gtk::Window* PrivacyPage::window()
{
    return dynamic_cast<Gtk::Window*>(Glib::wrap(GTK_WIDGET(gtk_widget_get_root(gobj()))));
}

void PrivacyPage::render()
{
    const auto stored = storedChoice();
    // Selecting a position raises the same notification as a pick by the user; picked() returns at
    // once while this is set.
    following_ = true;
    adw_combo_row_set_selected(ADW_COMBO_ROW(lockChoice_),
        !stored ? kOff : (*stored == LockMethod::appPassword ? kAppPassword : kSystem));
    following_ = false;
    // An empty choice equals no method, so the row is hidden while the lock is off. With
    // appPassword stored, the combo stands at position 2 and this row is visible.
    gtk_widget_set_visible(changePassword_, stored == LockMethod::appPassword);
    for (GtkWidget* row : { screenSaverRow_, lockAfter_, lockNowRow_ })
        gtk_widget_set_visible(row, stored.has_value());
}

void PrivacyPage::picked()
{
    if (following_)
        return;
    const guint position = adw_combo_row_get_selected(ADW_COMBO_ROW(lockChoice_));
    // Each branch compares with what is stored, so picking the method already in force starts
    // nothing. Changing from one method to the other asks for the new method's password, just as
    // turning the lock on does.
    const auto stored = storedChoice();
    if (position == kOff) {
        if (stored)
            model_.lock().turnOff();
    } else if (position == kSystem) {
        if (stored != LockMethod::system)
            askLoginPassword();
    } else if (position == kAppPassword) {
        if (stored != LockMethod::appPassword)
            showPasswordForm();
    }
    // Until an operation succeeds, the row goes back to what is stored.
    Glib::signal_idle().connect_once([self = std::weak_ptr<PrivacyPage*>(self_)] {
        // By now the selection's notification has returned, and the page may have been destroyed
        // in between.
        if (auto page = self.lock())
            (*page)->render();
    });
}

void PrivacyPage::askLoginPassword()
{
    if (loginPrompt_)
        return;
    GtkWindow* parent = GTK_WINDOW(gtk_widget_get_root(gobj()));
    GtkWidget* dialog = adw_message_dialog_new(parent, tr("Turn on the app lock?"),
        tr("Enter your login password to unlock Trellisbay with it from now on."));
    adw_message_dialog_add_responses(
        ADW_MESSAGE_DIALOG(dialog), "cancel", tr("Cancel"), "turn-on", tr("Turn On"), nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "turn-on", ADW_RESPONSE_SUGGESTED);
    // Together with "activates-default" on the entry, Return in the password field means "Turn
    // On". Closing the dialog counts as "cancel".
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "turn-on");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    // A plain hidden entry: GtkPasswordEntry of GTK 4.8 leaves a handler on a dialog that goes with it.
    GtkWidget* field = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(field), FALSE);
    gtk_entry_set_input_purpose(GTK_ENTRY(field), GTK_INPUT_PURPOSE_PASSWORD);
    g_object_set(field, "activates-default", TRUE, "placeholder-text", tr("Login password"), nullptr);
    rows::name(field, tr("Login password"));
    adw_message_dialog_set_extra_child(ADW_MESSAGE_DIALOG(dialog), field);
    // Both pointers are borrowed and have to be set before a response can arrive, because
    // loginAnswered reads the password through them.
    loginPrompt_ = dialog;
    loginField_ = field;
    g_signal_connect_swapped(dialog, "response",
        G_CALLBACK(+[](PrivacyPage* page, const char* response) { page->loginAnswered(response); }), this);
    gtk_window_present(GTK_WINDOW(dialog));
    gtk_widget_grab_focus(field);
}

void PrivacyPage::loginAnswered(const char* response)
{
    // Copied before the entry is emptied, so that the text does not stay in the closing dialog.
    const std::string password = gtk_editable_get_text(GTK_EDITABLE(loginField_));
    gtk_editable_set_text(GTK_EDITABLE(loginField_), "");
    // The dialog closes itself after its response.
    g_signal_handlers_disconnect_by_data(loginPrompt_, this);
    // From here the dialog is no longer the page's concern: the destructor will not destroy it,
    // and a new prompt may open.
    loginPrompt_ = nullptr;
    loginField_ = nullptr;
    // Cancelling and confirming an empty password are treated alike: the lock is not asked, and
    // the row returns to the stored choice.
    if (std::string_view(response) != "turn-on" || password.empty()) {
        render();
        return;
    }
    model_.lock().enableSystemLock(password, [self = std::weak_ptr<PrivacyPage*>(self_)](bool ok) {
        auto page = self.lock();
        if (!page)
            return;
        PrivacyPage& privacy = **page;
        // A success clears the message of an earlier failure.
        privacy.loginFailure_ = ok ? std::string() : std::string(tr("The login password was not accepted."));
        if (!ok)
            if (auto* root = gtk_widget_get_root(privacy.gobj()); root && ADW_IS_PREFERENCES_WINDOW(root))
                adw_preferences_window_add_toast(
                    ADW_PREFERENCES_WINDOW(root), adw_toast_new(privacy.loginFailure_.c_str()));
        // Runs for both outcomes: after a failure the row shows the old choice, after a success
        // the new one.
        privacy.render();
    });
}

void PrivacyPage::showPasswordForm()
{
    if (passwordForm_)
        return;
    Gtk::Window* parent = window();
    if (!parent)
        return;
    // The callback ignores its argument, because render() reads the result from the settings. It
    // has to clear the pointer, or the form could not be opened again and the destructor would
    // close one that has already ended.
    passwordForm_ = AppPasswordForm::open(*parent, model_, [self = std::weak_ptr<PrivacyPage*>(self_)](bool) {
        if (auto page = self.lock()) {
            (*page)->passwordForm_ = nullptr;
            (*page)->render();
        }
    });
}

void PrivacyPage::askErase()
{
    if (eraseQuestion_)
        return;
    GtkWidget* dialog = adw_message_dialog_new(GTK_WINDOW(gtk_widget_get_root(gobj())),
        tr("Remove all Trellisbay data from this computer?"), tr("This cannot be undone."));
    adw_message_dialog_add_responses(
        ADW_MESSAGE_DIALOG(dialog), "cancel", tr("Cancel"), "remove", tr("Remove everything"), nullptr);
    adw_message_dialog_set_response_appearance(
        ADW_MESSAGE_DIALOG(dialog), "remove", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    // Return therefore cancels; erasing takes a deliberate choice of the other button.
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    eraseQuestion_ = dialog;
    g_signal_connect_swapped(dialog, "response", G_CALLBACK(+[](PrivacyPage* page, const char* response) {
        // The handler and the pointer go before the erasing starts, so the page no longer refers
        // to the closing dialog whatever removeEverything() sets off.
        g_signal_handlers_disconnect_by_data(page->eraseQuestion_, page);
        page->eraseQuestion_ = nullptr;
        // The lock and its settings stay as they are.
        if (std::string_view(response) == "remove")
            page->model_.removeEverything();
    }),
        this);
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace trellisbay::ui
