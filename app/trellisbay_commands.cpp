#include "app/trellisbay_commands.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/settings_keys.h"

namespace trellisbay::app {

namespace keys = model::settings_keys;

namespace {

constexpr std::array<TrellisbayCommands::ThemeChoice, 14> kThemes { {
    { "system", N_("System") },
    { "light", N_("Light") },
    { "dark", N_("Dark") },
    { "slay", N_("Slay") },
    // Stored as "poo", as configurations of earlier versions hold it (model/app_theme.h).
    { "poo", N_("Cocoa") },
    { "hacker", N_("Hacker") },
    { "tree", N_("Tree") },
    { "citrus", N_("Citrus") },
    { "witchy", N_("Witchy") },
    { "hcDark", N_("HC Dark") },
    { "hcLight", N_("HC Light") },
    { "pastel", N_("Pastel") },
    { "latte", N_("Latte") },
    { "cyberpunk", N_("Cyberpunk") },
} };

// The menu numbers the first nine services and realms, one digit each.
constexpr int kNumberedItems = 9;

// The actions without a parameter or state, with their shortcuts. Ctrl stands for the Command key
// of other platforms. The lock takes Ctrl+Shift+L: Super+L and Ctrl+Alt+L lock the whole screen on
// common desktops and never reach the application.
struct PlainCommand {
    const char* name;
    std::vector<std::string> accels;
};

const std::vector<PlainCommand>& plainCommands()
{
    static const std::vector<PlainCommand> commands {
        { "add-service", { "<Control>n" } },
        { "new-realm", { "<Shift><Control>n" } },
        { "reload", { "<Control>r" } },
        { "go-back", { "<Control>bracketleft" } },
        { "go-forward", { "<Control>bracketright" } },
        { "next-service", { "<Control>Tab" } },
        // With Shift held, X reports the tab key as ISO_Left_Tab.
        { "previous-service", { "<Control><Shift>Tab", "<Control><Shift>ISO_Left_Tab" } },
        { "service-settings", { "<Control><Alt>comma" } },
        { "toggle-realm-notifications", {} },
        { "toggle-realm-pause", {} },
        { "edit-realm", {} },
        { "check-for-updates", {} },
        { "lock", { "<Control><Shift>l" } },
    };
    return commands;
}

// The switches of the View section: action name, settings key, shortcut.
struct SwitchCommand {
    const char* name;
    const char* key;
    const char* accel;
};

constexpr std::array<SwitchCommand, 3> kSwitches { {
    { "do-not-disturb", keys::doNotDisturb, "<Shift><Control>d" },
    { "notification-popups", keys::notificationPopups, nullptr },
    { "popups-selected-realm-only", keys::popupsSelectedRealmOnly, nullptr },
} };

std::string numbered(const char* name, int index)
{
    return std::string("app.") + name + "(" + std::to_string(index) + ")";
}

Glib::RefPtr<Gio::MenuItem> item(const std::string& label, const std::string& detailedAction)
{
    return Gio::MenuItem::create(label, detailedAction);
}

// Made through GIO, which takes over the floating initial state.
Glib::RefPtr<Gio::SimpleAction> stateful(const char* name, const GVariantType* parameter, GVariant* state)
{
    return Glib::wrap(g_simple_action_new_stateful(name, parameter, state));
}

void goInHistory(const std::shared_ptr<web::ServiceSession>& session, bool back)
{
    if (!session)
        return;
    WebKitWebView* view = session->webView();
    if (!view)
        return;
    if (back && webkit_web_view_can_go_back(view))
        webkit_web_view_go_back(view);
    else if (!back && webkit_web_view_can_go_forward(view))
        webkit_web_view_go_forward(view);
}

} // namespace

std::span<const TrellisbayCommands::ThemeChoice> TrellisbayCommands::themes()
{
    return kThemes;
}

std::vector<TrellisbayCommands::Shortcut> TrellisbayCommands::shortcuts()
{
    std::vector<Shortcut> result;
    for (const auto& command : plainCommands())
        if (!command.accels.empty())
            result.push_back({ std::string("app.") + command.name, command.accels });
    for (const auto& command : kSwitches)
        if (command.accel)
            result.push_back({ std::string("app.") + command.name, { command.accel } });
    for (int i = 0; i < kNumberedItems; ++i) {
        const std::string digit = std::to_string(i + 1);
        result.push_back({ numbered("select-service", i), { "<Control>" + digit } });
        result.push_back({ numbered("select-realm", i), { "<Control><Alt>" + digit } });
    }
    return result;
}

std::string TrellisbayCommands::escapeLabel(std::string_view name)
{
    std::string escaped;
    escaped.reserve(name.size());
    for (char c : name) {
        escaped += c;
        if (c == '_')
            escaped += '_';
    }
    return escaped;
}

TrellisbayCommands::TrellisbayCommands(AppModel& model)
    : TrellisbayCommands(model, UpdateChecker::shared())
{
}

TrellisbayCommands::TrellisbayCommands(AppModel& model, UpdateChecker& updates)
    : model_(model)
    , updates_(updates)
{
    makeActions();
    buildStaticMenu();

    GSettings* settings = model::AppSettings::gsettings();
    settingsHandler_
        = g_signal_connect(settings, "changed", G_CALLBACK(&TrellisbayCommands::onSettingChanged), this);
    connections_.push_back(
        model_.signalConfigChanged().connect(sigc::mem_fun(*this, &TrellisbayCommands::rebuild)));
    connections_.push_back(
        updates_.signalChanged().connect(sigc::mem_fun(*this, &TrellisbayCommands::updateEnabled)));

    // Read after connecting: GSettings reports changes only of keys read while someone listens.
    syncSettingStates();
    rebuild();
}

TrellisbayCommands::~TrellisbayCommands()
{
    pendingCheck_.disconnect();
    for (auto& connection : connections_)
        connection.disconnect();
    if (settingsHandler_)
        g_signal_handler_disconnect(model::AppSettings::gsettings(), settingsHandler_);
    if (application_) {
        g_object_weak_unref(G_OBJECT(application_), &TrellisbayCommands::onApplicationGone, this);
        for (const auto& [name, action] : actions_)
            g_action_map_remove_action(G_ACTION_MAP(application_), name.c_str());
    }
}

void TrellisbayCommands::onApplicationGone(void* self, GObject*)
{
    // The application's own action map goes with it; nothing is left to take the actions out of.
    static_cast<TrellisbayCommands*>(self)->application_ = nullptr;
}

void TrellisbayCommands::install(Gtk::Application& application)
{
    if (application_)
        return;
    application_ = application.gobj();
    g_object_weak_ref(G_OBJECT(application_), &TrellisbayCommands::onApplicationGone, this);
    for (const auto& [name, action] : actions_)
        application.add_action(action);
    for (const auto& shortcut : shortcuts()) {
        std::vector<Glib::ustring> accels(shortcut.accels.begin(), shortcut.accels.end());
        application.set_accels_for_action(shortcut.action, accels);
    }
}

void TrellisbayCommands::attachShortcuts(Gtk::Window& window) const
{
    GtkEventController* controller = gtk_shortcut_controller_new();
    gtk_event_controller_set_name(controller, "trellisbay-commands");
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    // The web view's key events do not count as the window's own; the application's accelerators miss
    // them for that reason.
    gtk_event_controller_set_propagation_limit(controller, GTK_LIMIT_NONE);
    for (const auto& shortcut : shortcuts()) {
        gchar* name = nullptr;
        GVariant* target = nullptr;
        if (!g_action_parse_detailed_name(shortcut.action.c_str(), &name, &target, nullptr))
            continue;
        for (const auto& accel : shortcut.accels) {
            GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
            if (!trigger)
                continue;
            GtkShortcut* entry = gtk_shortcut_new(trigger, gtk_named_action_new(name));
            if (target)
                gtk_shortcut_set_arguments(entry, target);
            gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller), entry);
        }
        g_free(name);
        if (target)
            g_variant_unref(target);
    }
    gtk_widget_add_controller(GTK_WIDGET(window.gobj()), controller);
}

Glib::RefPtr<Gio::SimpleAction> TrellisbayCommands::action(const std::string& name) const
{
    auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

void TrellisbayCommands::addAction(const Glib::RefPtr<Gio::SimpleAction>& action)
{
    actions_[action->get_name()] = action;
}

void TrellisbayCommands::makeActions()
{
    const std::map<std::string, std::function<void()>> effects {
        { "add-service", [this] { model_.setSheet(AppSheet::addService()); } },
        { "new-realm", [this] { model_.setSheet(AppSheet::newRealm()); } },
        { "reload", [this] { reload(); } },
        { "go-back", [this] { goBack(); } },
        { "go-forward", [this] { goForward(); } },
        { "next-service", [this] { model_.selectAdjacentService(1); } },
        { "previous-service", [this] { model_.selectAdjacentService(-1); } },
        { "service-settings", [this] { openServiceSettings(); } },
        { "toggle-realm-notifications", [this] { toggleRealmNotifications(); } },
        { "toggle-realm-pause", [this] { toggleRealmPause(); } },
        { "edit-realm", [this] { editRealm(); } },
        { "check-for-updates", [this] { checkForUpdates(); } },
        { "lock", [this] { lock(); } },
    };
    for (const auto& command : plainCommands()) {
        auto action = Gio::SimpleAction::create(command.name);
        action->signal_activate().connect(
            [run = effects.at(command.name)](const Glib::VariantBase&) { run(); });
        addAction(action);
    }

    const auto index = Glib::VariantType(G_VARIANT_TYPE_INT32);
    auto selectService = Gio::SimpleAction::create("select-service", index);
    selectService->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        model_.selectServiceAt(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(parameter).get());
    });
    addAction(selectService);
    auto selectRealm = Gio::SimpleAction::create("select-realm", index);
    selectRealm->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        model_.selectRealmAt(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(parameter).get());
    });
    addAction(selectRealm);

    // Stateful: the state mirrors the setting, which the settings' change signal carries back here.
    auto theme
        = stateful("theme", G_VARIANT_TYPE_STRING, g_variant_new_string(model::AppSettings::theme().c_str()));
    theme->signal_activate().connect([this](const Glib::VariantBase& parameter) { setTheme(parameter); });
    theme->signal_change_state().connect([this](const Glib::VariantBase& value) { setTheme(value); });
    addAction(theme);

    for (const auto& command : kSwitches) {
        const char* key = command.key;
        auto toggle = stateful(command.name, nullptr,
            g_variant_new_boolean(g_settings_get_boolean(model::AppSettings::gsettings(), key)));
        toggle->signal_activate().connect([key](const Glib::VariantBase&) {
            GSettings* settings = model::AppSettings::gsettings();
            g_settings_set_boolean(settings, key, !g_settings_get_boolean(settings, key));
        });
        toggle->signal_change_state().connect([key](const Glib::VariantBase& value) {
            if (value.is_of_type(Glib::VariantType(G_VARIANT_TYPE_BOOLEAN)))
                g_settings_set_boolean(model::AppSettings::gsettings(), key,
                    Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(value).get());
        });
        addAction(toggle);
    }
}

void TrellisbayCommands::buildStaticMenu()
{
    menu_ = Gio::Menu::create();

    auto file = Gio::Menu::create();
    file->append_item(item(tr("Add Service…"), "app.add-service"));
    file->append_item(item(tr("New Realm…"), "app.new-realm"));
    menu_->append_section(file);

    auto service = Gio::Menu::create();
    auto history = Gio::Menu::create();
    history->append_item(item(tr("Reload"), "app.reload"));
    history->append_item(item(tr("Back"), "app.go-back"));
    history->append_item(item(tr("Forward"), "app.go-forward"));
    service->append_section(history);
    auto adjacent = Gio::Menu::create();
    adjacent->append_item(item(tr("Next Service"), "app.next-service"));
    adjacent->append_item(item(tr("Previous Service"), "app.previous-service"));
    service->append_section(adjacent);
    serviceItems_ = Gio::Menu::create();
    service->append_section(serviceItems_);
    auto settings = Gio::Menu::create();
    settings->append_item(item(tr("Service Settings…"), "app.service-settings"));
    service->append_section(settings);

    auto realm = Gio::Menu::create();
    realmItems_ = Gio::Menu::create();
    realm->append_section(realmItems_);
    realmCommands_ = Gio::Menu::create();
    realm->append_section(realmCommands_);

    auto menus = Gio::Menu::create();
    menus->append_submenu(tr("Service"), service);
    menus->append_submenu(tr("Realm"), realm);
    menu_->append_section(menus);

    auto view = Gio::Menu::create();
    auto themes = Gio::Menu::create();
    for (const auto& theme : kThemes) {
        auto entry = Gio::MenuItem::create(tr(theme.title), "");
        entry->set_action_and_target("app.theme", Glib::Variant<Glib::ustring>::create(theme.raw));
        themes->append_item(entry);
    }
    view->append_submenu(tr("Theme"), themes);
    view->append_item(item(tr("Do Not Disturb"), "app.do-not-disturb"));
    view->append_item(item(tr("Notification Pop-ups"), "app.notification-popups"));
    view->append_item(item(tr("Pop-ups Only from Selected Realm"), "app.popups-selected-realm-only"));
    menu_->append_section(view);

    auto application = Gio::Menu::create();
    application->append_item(item(tr("Preferences"), "app.preferences"));
    application->append_item(item(tr("Lock Trellisbay"), "app.lock"));
    application->append_item(item(tr("Check for Updates…"), "app.check-for-updates"));
    menu_->append_section(application);
}

void TrellisbayCommands::rebuild()
{
    rebuildServiceMenu();
    rebuildRealmMenu();
    updateEnabled();
}

void TrellisbayCommands::rebuildServiceMenu()
{
    serviceItems_->remove_all();
    auto realm = model_.selectedRealm();
    if (!realm)
        return;
    const int count = std::min<int>(kNumberedItems, static_cast<int>(realm->services.size()));
    for (int i = 0; i < count; ++i)
        serviceItems_->append_item(item(
            escapeLabel(realm->services[static_cast<std::size_t>(i)].name), numbered("select-service", i)));
}

void TrellisbayCommands::rebuildRealmMenu()
{
    realmItems_->remove_all();
    const auto& realms = model_.config().realms;
    const int count = std::min<int>(kNumberedItems, static_cast<int>(realms.size()));
    for (int i = 0; i < count; ++i)
        realmItems_->append_item(
            item(escapeLabel(realms[static_cast<std::size_t>(i)].name), numbered("select-realm", i)));

    realmCommands_->remove_all();
    menuRealm_.reset();
    auto current = model_.selectedRealm();
    if (!current)
        return;
    menuRealm_ = MenuRealm { current->id, current->isMuted, current->isPaused };
    realmCommands_->append_item(
        item(current->isMuted ? tr("Turn Notifications On") : tr("Turn Notifications Off"),
            "app.toggle-realm-notifications"));
    realmCommands_->append_item(
        item(current->isPaused ? tr("Resume Realm") : tr("Pause Realm"), "app.toggle-realm-pause"));
    realmCommands_->append_item(item(tr("Edit Realm…"), "app.edit-realm"));
}

void TrellisbayCommands::updateEnabled()
{
    action("service-settings")->set_enabled(model_.selectedService().has_value());
    action("popups-selected-realm-only")->set_enabled(model::AppSettings::notificationPopups());
    action("check-for-updates")->set_enabled(!updates_.isChecking());
    action("lock")->set_enabled(model::AppSettings::appLock());
    const bool haveRealm = menuRealm_.has_value();
    for (const char* name : { "toggle-realm-notifications", "toggle-realm-pause", "edit-realm" })
        action(name)->set_enabled(haveRealm);
}

void TrellisbayCommands::onSettingChanged(void*, const char* key, void* self)
{
    static_cast<TrellisbayCommands*>(self)->settingChanged(key ? key : "");
}

void TrellisbayCommands::settingChanged(std::string_view key)
{
    if (key == keys::theme || key == keys::doNotDisturb || key == keys::notificationPopups
        || key == keys::popupsSelectedRealmOnly)
        syncSettingStates();
    if (key == keys::notificationPopups || key == keys::appLock)
        updateEnabled();
}

void TrellisbayCommands::syncSettingStates()
{
    action("theme")->set_state(Glib::Variant<Glib::ustring>::create(model::AppSettings::theme()));
    for (const auto& command : kSwitches)
        action(command.name)
            ->set_state(Glib::Variant<bool>::create(
                g_settings_get_boolean(model::AppSettings::gsettings(), command.key)));
    // Read so that GSettings keeps reporting it.
    (void)model::AppSettings::appLock();
}

void TrellisbayCommands::reload()
{
    auto service = model_.selectedService();
    if (!service)
        return;
    if (auto session = model_.sessions().session(service->id))
        session->reload();
}

void TrellisbayCommands::goBack()
{
    if (auto service = model_.selectedService())
        goInHistory(model_.sessions().session(service->id), true);
}

void TrellisbayCommands::goForward()
{
    if (auto service = model_.selectedService())
        goInHistory(model_.sessions().session(service->id), false);
}

void TrellisbayCommands::openServiceSettings()
{
    if (auto service = model_.selectedService())
        model_.setSheet(AppSheet::editService(service->id));
}

// The flag items act on the realm the menu showed, flipping the value their title named.
void TrellisbayCommands::toggleRealmNotifications()
{
    if (menuRealm_)
        model_.setRealmFlags(menuRealm_->id, !menuRealm_->isMuted, std::nullopt);
}

void TrellisbayCommands::toggleRealmPause()
{
    if (menuRealm_)
        model_.setRealmFlags(menuRealm_->id, std::nullopt, !menuRealm_->isPaused);
}

void TrellisbayCommands::editRealm()
{
    if (menuRealm_)
        model_.setSheet(AppSheet::editRealm(menuRealm_->id));
}

void TrellisbayCommands::setTheme(const Glib::VariantBase& parameter)
{
    if (!parameter.is_of_type(Glib::VariantType(G_VARIANT_TYPE_STRING)))
        return;
    const std::string raw = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
    for (const auto& theme : kThemes)
        if (raw == theme.raw) {
            model::AppSettings::setTheme(raw);
            return;
        }
}

void TrellisbayCommands::checkForUpdates()
{
    // The menu returns at once; the check runs from the main loop.
    if (pendingCheck_.connected())
        return;
    pendingCheck_ = Glib::signal_idle().connect([this] {
        updates_.checkManually();
        return false;
    });
}

void TrellisbayCommands::lock()
{
    // lockIfEnabled reads the setting again at this moment.
    model_.lock().lockIfEnabled();
}

} // namespace trellisbay::app
