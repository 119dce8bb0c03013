/*
 * Turns one static table into GIO actions, keyboard shortcuts and enabled states, and keeps the
 * data-driven menu sections in step with the model. The constructor makes the actions, connects to
 * settings, configuration, lock and update signals, and builds the menus; install() then hands the
 * actions and accelerators to the application, and attachWindow() repeats the shortcuts on a
 * window. An activation arrives as a GVariant, is decoded by the helpers at the top, and ends in a
 * call on the model, a session, the update checker or a hook. Sheets and confirmations are
 * requested by setting them on the model. Menus, enabled states and the realm toggles share the
 * menuRealm_ snapshot, so the realm menu must be rebuilt before the enabled states are refreshed.
 */
#include "app/trellisbay_commands.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>

#include "model/app_settings.h"
#include "model/i18n.h"
#include "model/settings_keys.h"

namespace trellisbay::app {

namespace keys = model::settings_keys;

// Where a command's action lives: "app." on the application, "settings." on the main window, a
// built-in action of GTK's, or "view." an action of the main window's content. The last two only take
// their shortcuts from here.
enum class CommandGroup { app, settings, window, view };

// One row of the table. Rows are filled by position, so a new field belongs at the end or all rows
// must change with it; fields a row leaves out take the defaults below.
struct TrellisbayCommands::Command {
    using Handler = void (TrellisbayCommands::*)(const Glib::VariantBase&);
    using Condition = bool (TrellisbayCommands::*)() const;

    CommandGroup group;
    // The action's name; for a settings command also the key it stands for.
    const char* name;
    // For a numbered command the modifiers put before the digits 1 to 9.
    std::vector<std::string> accels;
    // Null for settings and built-in commands: the setting, or GTK, is the effect.
    Handler run = nullptr;
    // Comparing this pointer with always also decides how a settings action is made, whether its
    // binding is undone at the end, and whether updateEnabled looks at the row at all.
    Condition enabledWhen = &TrellisbayCommands::always;
    // The GVariant type of the action's parameter, null for none. "i" is the position of a service or
    // realm, 0 to 8, and its shortcut is the modifiers with the digit.
    const char* parameter = nullptr;

    // Goes through string_view to compare the text; comparing the two char pointers would compare
    // addresses.
    bool numbered() const { return parameter && std::string_view(parameter) == "i"; }
};

namespace {

// The menu numbers the first nine services and realms, one digit each.
constexpr int kNumberedItems = 9;

// The detailed action name with an integer target, counted from 0: numbered("select-service", 0)
// gives "app.select-service(0)", which is the item behind digit 1.
std::string numbered(const char* name, int index)
{
    return std::string("app.") + name + "(" + std::to_string(index) + ")";
}

// These prefixes must match the names under which the action groups are reachable from a widget;
// attachWindow inserts the "settings" one itself.
std::string prefix(CommandGroup group)
{
    switch (group) {
    case CommandGroup::app:
        return "app.";
    case CommandGroup::settings:
        return "settings.";
    case CommandGroup::window:
        return "window.";
    case CommandGroup::view:
        return "view.";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new group is left out.
    return {};
}

// A service may have no session at the moment, and then going back or forward does nothing.
void goInHistory(const std::shared_ptr<web::WebSession>& session, bool back)
{
    if (!session)
        return;
    if (back)
        session->goBack();
    else
        session->goForward();
}

template <class Value> std::optional<Value> valueOf(const Glib::VariantBase& parameter)
{
    // The type is tested first because cast_dynamic throws on a mismatch. A null variant, or a
    // string where an integer is asked for, comes back as nullopt, which the handlers treat as
    // nothing to do.
    if (!parameter || !parameter.is_of_type(Glib::Variant<Value>::variant_type()))
        return std::nullopt;
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Value>>(parameter).get();
}

std::optional<gint32> indexOf(const Glib::VariantBase& parameter)
{
    return valueOf<gint32>(parameter);
}

using IdPair = std::tuple<Glib::ustring, Glib::ustring>;
using IdFlag = std::tuple<Glib::ustring, bool>;
using IdPairOffset = std::tuple<Glib::ustring, Glib::ustring, int>;

std::optional<model::Uuid> idOf(const Glib::ustring& text)
{
    // raw() hands over the std::string inside the ustring, so no conversion takes place.
    return model::Uuid::parse(text.raw());
}

// "s"
std::optional<model::Uuid> idIn(const Glib::VariantBase& target)
{
    auto text = valueOf<Glib::ustring>(target);
    return text ? idOf(*text) : std::nullopt;
}

// "(sb)"
std::optional<std::pair<model::Uuid, bool>> idFlagIn(const Glib::VariantBase& target)
{
    auto value = valueOf<IdFlag>(target);
    if (!value)
        return std::nullopt;
    // An id that does not parse discards the flag too, so callers never see a flag without a
    // subject.
    auto id = idOf(std::get<0>(*value));
    if (!id)
        return std::nullopt;
    return std::pair { *id, std::get<1>(*value) };
}

// "(ss)", where the second may be "" for none; a second that is text but no id makes it all nothing.
struct IdPairTarget {
    model::Uuid first;
    std::optional<model::Uuid> second;
};

// Three outcomes: both ids, the first id with no second, or nothing. Callers that need the second
// must test it themselves, as moveServiceToRealm and removeGroup do.
std::optional<IdPairTarget> idPairIn(const Glib::VariantBase& target)
{
    auto value = valueOf<IdPair>(target);
    if (!value)
        return std::nullopt;
    auto first = idOf(std::get<0>(*value));
    if (!first)
        return std::nullopt;
    const auto& text = std::get<1>(*value);
    auto second = idOf(text);
    // Text that is not an id must not pass for "none": moveServiceToGroup would hand that on to
    // the model as a move to no group.
    if (!text.empty() && !second)
        return std::nullopt;
    return IdPairTarget { *first, second };
}

// Used before a sheet or confirmation is opened for a realm, since the id in a menu item can be
// older than the configuration.
bool hasRealm(const AppModel& model, const model::Uuid& id)
{
    const auto& realms = model.config().realms;
    return std::any_of(
        realms.begin(), realms.end(), [&](const model::Realm& realm) { return realm.id == id; });
}

// A settings action whose enabled state we decide ourselves (GSettings' own actions follow only the
// key's writability) keeps its state in the setting through a binding in both directions.
gboolean stateFromSetting(GValue* value, GVariant* variant, gpointer)
{
    // The key is a boolean but the action's "state" property is a GVariant, so the value is
    // wrapped as it is; the GValue takes its own reference. TRUE tells GSettings that the
    // conversion worked.
    g_value_set_variant(value, variant);
    return TRUE;
}

GVariant* settingFromState(const GValue* value, const GVariantType* expected, gpointer)
{
    // g_value_get_variant lends its result, while GSettings takes over the reference this function
    // returns, hence the g_variant_ref below. Returning null makes GSettings leave the key
    // unwritten.
    GVariant* state = g_value_get_variant(value);
    if (!state || !g_variant_is_of_type(state, expected))
        return nullptr;
    return g_variant_ref(state);
}

} // namespace

// Ctrl stands for the Command key of other platforms. The lock takes Ctrl+Shift+L: Super+L and
// Ctrl+Alt+L lock the whole screen on common desktops and never reach the application. While the app
// is locked, nothing that opens a sheet, a page or the user's data is enabled.
const std::vector<TrellisbayCommands::Command>& TrellisbayCommands::table()
{
    using C = TrellisbayCommands;
    using G = CommandGroup;
    using T = Targeted;
    // Built on the first call and kept until the process ends, so the references and name pointers
    // taken from it stay valid. Names must be unique across the app and settings rows, because
    // action() looks them up without the prefix. Rows without a condition, such as quit and the
    // theme, stay enabled while the app is locked.
    static const std::vector<Command> commands {
        { G::app, "add-service", { "<Control>n" }, &C::addService, &C::unlocked },
        { G::app, "new-realm", { "<Shift><Control>n" }, &C::newRealm, &C::unlocked },
        { G::app, "reload", { "<Control>r" }, &C::reload, &C::unlocked },
        { G::app, "go-back", { "<Control>bracketleft" }, &C::goBack, &C::unlocked },
        { G::app, "go-forward", { "<Control>bracketright" }, &C::goForward, &C::unlocked },
        { G::app, "next-service", { "<Control>Tab" }, &C::nextService, &C::unlocked },
        // With Shift held, X reports the tab key as ISO_Left_Tab.
        { G::app, "previous-service", { "<Control><Shift>Tab", "<Control><Shift>ISO_Left_Tab" },
            &C::previousService, &C::unlocked },
        { G::app, "select-service", { "<Control>" }, &C::selectService, &C::unlocked, "i" },
        { G::app, "select-realm", { "<Control><Alt>" }, &C::selectRealm, &C::unlocked, "i" },
        { G::app, "service-settings", { "<Control><Alt>comma" }, &C::openServiceSettings,
            &C::unlockedWithService },
        { G::app, "toggle-realm-notifications", {}, &C::toggleRealmNotifications, &C::unlockedWithRealm },
        { G::app, "toggle-realm-pause", {}, &C::toggleRealmPause, &C::unlockedWithRealm },
        { G::app, "edit-realm", {}, &C::editRealm, &C::unlockedWithRealm },
        { G::app, "check-for-updates", {}, &C::checkForUpdates, &C::mayCheckForUpdates },
        { G::app, "lock", { "<Control><Shift>l" }, &C::lock, &C::mayLock },
        { G::app, "preferences", { "<Control>comma" }, &C::preferences, &C::unlocked },
        { G::app, "quit", { "<Control>q" }, &C::quit },
        // The menus of services, groups and realms; the target names what the item acts on.
        { G::app, T::openServiceSettings, {}, &C::openServiceSettingsOf, &C::unlocked, "s" },
        { G::app, T::reloadService, {}, &C::reloadService, &C::unlocked, "s" },
        { G::app, T::clearServiceData, {}, &C::clearServiceData, &C::unlocked, "s" },
        { G::app, T::removeService, {}, &C::removeService, &C::unlocked, "s" },
        { G::app, T::setServiceMuted, {}, &C::setServiceMuted, &C::unlocked, "(sb)" },
        { G::app, T::setServiceEnabled, {}, &C::setServiceEnabled, &C::unlocked, "(sb)" },
        { G::app, T::moveServiceToGroup, {}, &C::moveServiceToGroup, &C::unlocked, "(ss)" },
        { G::app, T::moveServiceToRealm, {}, &C::moveServiceToRealm, &C::unlocked, "(ss)" },
        { G::app, T::newGroup, {}, &C::newGroup, &C::unlocked, "(ss)" },
        { G::app, T::renameGroup, {}, &C::renameGroup, &C::unlocked, "(ss)" },
        { G::app, T::removeGroup, {}, &C::removeGroup, &C::unlocked, "(ss)" },
        { G::app, T::moveGroup, {}, &C::moveGroup, &C::unlocked, "(ssi)" },
        { G::app, T::openRealmSettings, {}, &C::openRealmSettings, &C::unlocked, "s" },
        { G::app, T::deleteRealm, {}, &C::deleteRealm, &C::unlocked, "s" },
        { G::app, T::setRealmMuted, {}, &C::setRealmMuted, &C::unlocked, "(sb)" },
        { G::app, T::setRealmPaused, {}, &C::setRealmPaused, &C::unlocked, "(sb)" },
        { G::settings, keys::theme, {} },
        { G::settings, keys::doNotDisturb, { "<Shift><Control>d" } },
        { G::settings, keys::notificationPopups, {} },
        { G::settings, keys::popupsSelectedRealmOnly, {}, nullptr, &C::popupsOn },
        { G::window, "close", { "<Control>w" } },
        { G::view, "show-sidebar", { "F9" } },
    };
    return commands;
}

// Expands the table into detailed action names with their accelerators, for install() and
// attachWindow() alike, so both register the same set. Rows without accelerators are left out.
std::vector<TrellisbayCommands::Shortcut> TrellisbayCommands::shortcuts()
{
    std::vector<Shortcut> result;
    for (const auto& command : table()) {
        if (command.accels.empty())
            continue;
        if (!command.numbered()) {
            result.push_back({ prefix(command.group) + command.name, command.accels });
            continue;
        }
        // One entry per digit, with the target one less than the key: select-service with
        // "<Control>" yields "<Control>1" for target 0 up to "<Control>9" for target 8. A numbered
        // row uses just its first accelerator string, as the modifiers.
        for (int i = 0; i < kNumberedItems; ++i)
            result.push_back(
                { numbered(command.name, i), { command.accels.front() + std::to_string(i + 1) } });
    }
    return result;
}

// Doubles each underscore, so "my_mail" becomes "my__mail" and shows as typed instead of
// underlining the m. Working byte by byte is fine for UTF-8, where the byte of "_" never occurs
// inside a longer character.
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

TrellisbayCommands::TrellisbayCommands(AppModel& model, UpdateChecker& updates, ApplicationHooks hooks)
    : model_(model)
    , updates_(updates)
    , hooks_(std::move(hooks))
    , settings_(model::AppSettings::settings())
    , settingsGroup_(Gio::SimpleActionGroup::create())
    , serviceItems_(Gio::Menu::create())
    , realmItems_(Gio::Menu::create())
    , realmCommands_(Gio::Menu::create())
    , themeItems_(Gio::Menu::create())
{
    // The actions must exist before rebuild() below, which sets their enabled state by looking
    // them up.
    makeActions();
    // The "::" form carries the theme's raw value as a string target; the menu marks the item
    // whose target equals the action's state as chosen.
    for (const auto& theme : model::casesOf<model::AppTheme>())
        themeItems_->append(tr(theme.title), "settings.theme::" + std::string(theme.raw));

    // The class is not a sigc::trackable, so these slots would outlive it; the connections are
    // kept for the destructor to cut.
    connections_.push_back(
        settings_->signal_changed().connect(sigc::mem_fun(*this, &TrellisbayCommands::settingChanged)));
    connections_.push_back(
        model_.signalConfigChanged().connect(sigc::mem_fun(*this, &TrellisbayCommands::rebuild)));
    // Locking needs a full rebuild and not just new enabled states, because the menus hold the
    // user's service and realm names.
    connections_.push_back(
        model_.lock().signalLockedChanged().connect(sigc::mem_fun(*this, &TrellisbayCommands::rebuild)));
    // A running check changes no menu text, so refreshing the enabled states is enough.
    connections_.push_back(
        updates_.signalChanged().connect(sigc::mem_fun(*this, &TrellisbayCommands::updateEnabled)));
    rebuild();
}

TrellisbayCommands::~TrellisbayCommands()
{
    // The queued idle callback captures this and must not run once the object is gone.
    pendingCheck_.disconnect();
    for (auto& connection : connections_)
        connection.disconnect();
    // The same test as in makeActions, so exactly the actions bound by hand are unbound. A window
    // can still hold the settings group, and the binding would otherwise last as long as the
    // action.
    for (const auto& command : table())
        if (command.group == CommandGroup::settings && command.enabledWhen != &TrellisbayCommands::always)
            g_settings_unbind(settingsGroup_->lookup_action(command.name)->gobj(), "state");
    // Null when install() never ran or the application went first. The weak reference is removed
    // with the same function and data it was added with, and the actions are taken out because
    // their activate slots call into this object.
    if (application_) {
        g_object_weak_unref(G_OBJECT(application_), &TrellisbayCommands::onApplicationGone, this);
        for (const auto& [name, action] : appActions_)
            g_action_map_remove_action(G_ACTION_MAP(application_), name.c_str());
    }
}

void TrellisbayCommands::onApplicationGone(void* self, GObject*)
{
    // The application's own action map goes with it; nothing is left to take the actions out of.
    static_cast<TrellisbayCommands*>(self)->application_ = nullptr;
}

void TrellisbayCommands::makeActions()
{
    // Window and view rows get no action here: their actions belong to GTK and to the window's
    // content, and the table just supplies their shortcuts.
    for (const auto& command : table()) {
        switch (command.group) {
        case CommandGroup::app: {
            // The declared type has to match the target of the menu item or shortcut: a "(sb)" row
            // expects an id with a flag. The handlers decode the value again and do nothing if it
            // does not fit.
            auto action = command.parameter
                ? Gio::SimpleAction::create(command.name, Glib::VariantType(command.parameter))
                : Gio::SimpleAction::create(command.name);
            // The member pointer is copied into the slot, so one lambda serves all the app rows;
            // this is captured bare, which is why the destructor removes the actions from the
            // application.
            action->signal_activate().connect(
                [this, run = command.run](const Glib::VariantBase& parameter) { (this->*run)(parameter); });
            appActions_[command.name] = action;
            break;
        }
        case CommandGroup::settings:
            if (command.enabledWhen == &TrellisbayCommands::always) {
                // GSettings' own action: its state is the setting, activating it writes the setting.
                settingsGroup_->add_action(settings_->create_action(command.name));
            } else {
                // No activate handler is connected: GSimpleAction then toggles its boolean state
                // by itself, and the binding carries the new state to the key. A change of the key
                // from elsewhere comes back the same way.
                auto action
                    = Gio::SimpleAction::create_bool(command.name, settings_->get_boolean(command.name));
                g_settings_bind_with_mapping(settings_->gobj(), command.name, action->gobj(), "state",
                    G_SETTINGS_BIND_DEFAULT, stateFromSetting, settingFromState, nullptr, nullptr);
                settingsGroup_->add_action(action);
            }
            break;
        case CommandGroup::window:
        case CommandGroup::view:
            break;
        }
    }
}

void TrellisbayCommands::install(Gtk::Application& application)
{
    // A second call is ignored while the first application is alive, so the actions and the weak
    // reference are added once.
    if (application_)
        return;
    application_ = application.gobj();
    g_object_weak_ref(G_OBJECT(application_), &TrellisbayCommands::onApplicationGone, this);
    for (const auto& [name, action] : appActions_)
        application.add_action(action);
    // Covers the settings, window and view shortcuts as well; GTK resolves those names from the
    // focused window when the key is pressed.
    for (const auto& shortcut : shortcuts()) {
        std::vector<Glib::ustring> accels(shortcut.accels.begin(), shortcut.accels.end());
        application.set_accels_for_action(shortcut.action, accels);
    }
}

void TrellisbayCommands::attachWindow(Gtk::Window& window) const
{
    // The name given here is what makes "settings." resolve for this window and the widgets inside
    // it.
    gtk_widget_insert_action_group(
        GTK_WIDGET(window.gobj()), "settings", G_ACTION_GROUP(settingsGroup_->gobj()));

    GtkEventController* controller = gtk_shortcut_controller_new();
    gtk_event_controller_set_name(controller, "trellisbay-commands");
    // The capture phase runs from the window down to the focused widget, so the shortcut is tried
    // before a web view can consume the key.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    // The web view's key events do not count as the window's own; the application's accelerators miss
    // them for that reason.
    gtk_event_controller_set_propagation_limit(controller, GTK_LIMIT_NONE);
    for (const auto& shortcut : shortcuts()) {
        gchar* name = nullptr;
        GVariant* target = nullptr;
        // Splits "app.select-service(0)" into the name "app.select-service" and an int32 target 0;
        // "app.quit" leaves the target null. Both results are ours to release after the inner
        // loop.
        if (!g_action_parse_detailed_name(shortcut.action.c_str(), &name, &target, nullptr))
            continue;
        for (const auto& accel : shortcut.accels) {
            GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(accel.c_str());
            // An accelerator that GTK cannot parse is skipped, and the others of the same command
            // are still added.
            if (!trigger)
                continue;
            // The shortcut takes over the trigger and the named action, so neither is released
            // here. The target is different: each shortcut takes its own reference, and ours is
            // dropped once all accelerators have used it.
            GtkShortcut* entry = gtk_shortcut_new(trigger, gtk_named_action_new(name));
            if (target)
                gtk_shortcut_set_arguments(entry, target);
            gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller), entry);
        }
        g_free(name);
        if (target)
            g_variant_unref(target);
    }
    // The widget takes ownership of the controller, so there is no unref and it lives as long as
    // the window keeps it.
    gtk_widget_add_controller(GTK_WIDGET(window.gobj()), controller);
}

Glib::RefPtr<Gio::Action> TrellisbayCommands::action(const std::string& name) const
{
    // App actions are searched first, then the settings group. The names of window and view rows
    // are in neither and give null.
    if (auto found = appActions_.find(name); found != appActions_.end())
        return found->second;
    return settingsGroup_->lookup_action(name);
}

void TrellisbayCommands::rebuild()
{
    // The order matters at the end: unlockedWithRealm reads menuRealm_, which rebuildRealmMenu
    // sets, so updateEnabled has to come last.
    rebuildServiceMenu();
    rebuildRealmMenu();
    updateEnabled();
}

void TrellisbayCommands::rebuildServiceMenu()
{
    // Emptied in place, never replaced, because the window's menu holds this very object. Clearing
    // comes before the early return, so locking removes the names already shown.
    serviceItems_->remove_all();
    auto realm = model_.selectedRealm();
    // The names are the user's data, which the menu does not show while the app is locked.
    if (!realm || !unlocked())
        return;
    // With twelve services the menu lists nine, matching the nine digit shortcuts; with three it
    // lists three.
    const int count = std::min<int>(kNumberedItems, static_cast<int>(realm->services.size()));
    for (int i = 0; i < count; ++i)
        serviceItems_->append(
            escapeLabel(realm->services[static_cast<std::size_t>(i)].name), numbered("select-service", i));
}

void TrellisbayCommands::rebuildRealmMenu()
{
    realmItems_->remove_all();
    realmCommands_->remove_all();
    // Cleared before the returns below, so a locked app or a missing selection leaves no realm for
    // the toggles to act on.
    menuRealm_.reset();
    if (!unlocked())
        return;
    const auto& realms = model_.config().realms;
    const int count = std::min<int>(kNumberedItems, static_cast<int>(realms.size()));
    for (int i = 0; i < count; ++i)
        realmItems_->append(
            escapeLabel(realms[static_cast<std::size_t>(i)].name), numbered("select-realm", i));

    auto current = model_.selectedRealm();
    if (!current)
        return;
    // Keeps the flags the titles are made from. If the realm is muted now, the item reads "Turn
    // Notifications On" and toggleRealmNotifications sets muted to false, whatever the model holds
    // by then.
    menuRealm_ = MenuRealm { current->id, current->isMuted, current->isPaused };
    realmCommands_->append(current->isMuted ? tr("Turn Notifications On") : tr("Turn Notifications Off"),
        "app.toggle-realm-notifications");
    realmCommands_->append(
        current->isPaused ? tr("Resume Realm") : tr("Pause Realm"), "app.toggle-realm-pause");
    realmCommands_->append(tr("Edit Realm…"), "app.edit-realm");
}

void TrellisbayCommands::updateEnabled()
{
    for (const auto& command : table()) {
        if (command.group == CommandGroup::window || command.group == CommandGroup::view
            || command.enabledWhen == &TrellisbayCommands::always)
            continue;
        // action() returns the general interface, and set_enabled needs the simple action. The
        // actions made by GSettings never get here, since their rows have the condition always.
        auto simple = std::dynamic_pointer_cast<Gio::SimpleAction>(action(command.name));
        if (simple)
            simple->set_enabled((this->*command.enabledWhen)());
    }
}

void TrellisbayCommands::settingChanged(const Glib::ustring& key)
{
    // These two keys are the ones the conditions popupsOn and mayLock read; the other settings
    // affect no enabled state.
    if (key == keys::notificationPopups || key == keys::appLock)
        updateEnabled();
}

bool TrellisbayCommands::unlocked() const
{
    return !model_.lock().isLocked();
}

bool TrellisbayCommands::unlockedWithService() const
{
    return unlocked() && model_.selectedService().has_value();
}

bool TrellisbayCommands::unlockedWithRealm() const
{
    // Asks for the realm the menu was built for, not the model's current one, because the commands
    // it enables act on menuRealm_.
    return unlocked() && menuRealm_.has_value();
}

bool TrellisbayCommands::mayCheckForUpdates() const
{
    // Turns false once the checker reports a check in progress; a check that is still queued is
    // caught in checkForUpdates instead.
    return unlocked() && !updates_.isChecking();
}

bool TrellisbayCommands::mayLock() const
{
    return unlocked() && settings_->get_boolean(keys::appLock);
}

bool TrellisbayCommands::popupsOn() const
{
    return settings_->get_boolean(keys::notificationPopups);
}

void TrellisbayCommands::addService(const Glib::VariantBase&)
{
    model_.setSheet(AppSheet::addService());
}

void TrellisbayCommands::newRealm(const Glib::VariantBase&)
{
    model_.setSheet(AppSheet::newRealm());
}

void TrellisbayCommands::reload(const Glib::VariantBase&)
{
    // Both steps can come up empty, as no service may be selected and the selected one may have no
    // session; the command then does nothing.
    auto service = model_.selectedService();
    if (!service)
        return;
    if (auto session = model_.sessions().session(service->id))
        session->reload();
}

void TrellisbayCommands::goBack(const Glib::VariantBase&)
{
    if (auto service = model_.selectedService())
        goInHistory(model_.sessions().session(service->id), true);
}

void TrellisbayCommands::goForward(const Glib::VariantBase&)
{
    if (auto service = model_.selectedService())
        goInHistory(model_.sessions().session(service->id), false);
}

void TrellisbayCommands::nextService(const Glib::VariantBase&)
{
    model_.selectAdjacentService(1);
}

void TrellisbayCommands::previousService(const Glib::VariantBase&)
{
    model_.selectAdjacentService(-1);
}

void TrellisbayCommands::selectService(const Glib::VariantBase& parameter)
{
    // The shortcuts exist for nine positions however few services the realm has: with three
    // services, Ctrl+9 still arrives as index 8 and goes to selectServiceAt as it is.
    if (auto index = indexOf(parameter))
        model_.selectServiceAt(*index);
}

void TrellisbayCommands::selectRealm(const Glib::VariantBase& parameter)
{
    if (auto index = indexOf(parameter))
        model_.selectRealmAt(*index);
}

void TrellisbayCommands::openServiceSettings(const Glib::VariantBase&)
{
    if (auto service = model_.selectedService())
        model_.setSheet(AppSheet::editService(service->id));
}

// The flag items act on the realm the menu showed, flipping the value their title named.
void TrellisbayCommands::toggleRealmNotifications(const Glib::VariantBase&)
{
    // Just the muted flag gets a value; the pause flag is passed as nullopt. toggleRealmPause does
    // the reverse.
    if (menuRealm_)
        model_.setRealmFlags(menuRealm_->id, !menuRealm_->isMuted, std::nullopt);
}

void TrellisbayCommands::toggleRealmPause(const Glib::VariantBase&)
{
    if (menuRealm_)
        model_.setRealmFlags(menuRealm_->id, std::nullopt, !menuRealm_->isPaused);
}

void TrellisbayCommands::editRealm(const Glib::VariantBase&)
{
    if (menuRealm_)
        model_.setSheet(AppSheet::editRealm(menuRealm_->id));
}

void TrellisbayCommands::checkForUpdates(const Glib::VariantBase&)
{
    // The menu returns at once; the check runs from the main loop.
    if (pendingCheck_.connected())
        return;
    // Returning false makes this a one-time callback, after which the connection no longer counts
    // as connected and a new check can be queued. A second activation before that is dropped.
    pendingCheck_ = Glib::signal_idle().connect([this] {
        updates_.checkManually();
        return false;
    });
}

void TrellisbayCommands::lock(const Glib::VariantBase&)
{
    // lockIfEnabled reads the setting again at this moment.
    model_.lock().lockIfEnabled();
}

void TrellisbayCommands::preferences(const Glib::VariantBase&)
{
    // The hooks are optional in the constructor, and calling an empty std::function would throw.
    if (hooks_.showPreferences)
        hooks_.showPreferences();
}

void TrellisbayCommands::quit(const Glib::VariantBase&)
{
    if (hooks_.quit)
        hooks_.quit();
}

Glib::VariantBase TrellisbayCommands::Targeted::target(const model::Uuid& id)
{
    return Glib::Variant<Glib::ustring>::create(id.str());
}

Glib::VariantBase TrellisbayCommands::Targeted::target(const model::Uuid& id, bool flag)
{
    // Must produce the "(sb)" that the table declares and idFlagIn expects; the IdFlag alias keeps
    // the writing and the reading side on one type.
    return Glib::Variant<IdFlag>::create({ id.str(), flag });
}

Glib::VariantBase TrellisbayCommands::Targeted::target(
    const model::Uuid& first, const std::optional<model::Uuid>& second)
{
    // A missing second id travels as an empty string, since the "(ss)" type has no null; idPairIn
    // turns it back into none.
    return Glib::Variant<IdPair>::create({ first.str(), second ? second->str() : std::string() });
}

Glib::VariantBase TrellisbayCommands::Targeted::target(
    const model::Uuid& realm, const model::Uuid& group, int offset)
{
    return Glib::Variant<IdPairOffset>::create({ realm.str(), group.str(), offset });
}

void TrellisbayCommands::openServiceSettingsOf(const Glib::VariantBase& target)
{
    // The service may have been removed since the menu was drawn, so the sheet opens just for an
    // id the model still knows.
    if (auto id = idIn(target); id && model_.service(*id))
        model_.setSheet(AppSheet::editService(*id));
}

void TrellisbayCommands::reloadService(const Glib::VariantBase& target)
{
    if (auto id = idIn(target))
        if (auto session = model_.sessions().session(*id))
            session->reload();
}

void TrellisbayCommands::clearServiceData(const Glib::VariantBase& target)
{
    // Nothing is cleared here: the model is given a confirmation to show. removeService and
    // deleteRealm work the same way.
    if (auto id = idIn(target); id && model_.service(*id))
        model_.setConfirmation(Confirmation::clearData(*id));
}

void TrellisbayCommands::removeService(const Glib::VariantBase& target)
{
    if (auto id = idIn(target); id && model_.service(*id))
        model_.setConfirmation(Confirmation::deleteService(*id));
}

// The stored service with the one flag set: edits made since the menu was drawn stay.
void TrellisbayCommands::setServiceMuted(const Glib::VariantBase& target)
{
    auto value = idFlagIn(target);
    if (!value)
        return;
    // The target holds the wanted value rather than a toggle, so an item whose flag is already set
    // that way causes no update.
    if (auto service = model_.service(value->first); service && service->isMuted != value->second) {
        service->isMuted = value->second;
        model_.updateService(*service);
    }
}

void TrellisbayCommands::setServiceEnabled(const Glib::VariantBase& target)
{
    auto value = idFlagIn(target);
    if (!value)
        return;
    if (auto service = model_.service(value->first); service && service->isEnabled != value->second) {
        service->isEnabled = value->second;
        model_.updateService(*service);
    }
}

void TrellisbayCommands::moveServiceToGroup(const Glib::VariantBase& target)
{
    // A missing group is a valid request here and is passed on, unlike in moveServiceToRealm,
    // where a target without a realm is ignored.
    if (auto value = idPairIn(target))
        model_.moveServiceToGroup(value->first, value->second);
}

void TrellisbayCommands::moveServiceToRealm(const Glib::VariantBase& target)
{
    if (auto value = idPairIn(target); value && value->second)
        model_.moveServiceToRealm(value->first, *value->second, std::nullopt);
}

void TrellisbayCommands::newGroup(const Glib::VariantBase& target)
{
    // The realm must still exist; the second id, the service the new group receives, may be
    // absent.
    if (auto value = idPairIn(target); value && hasRealm(model_, value->first))
        model_.setSheet(AppSheet::newGroup(value->first, value->second));
}

void TrellisbayCommands::renameGroup(const Glib::VariantBase& target)
{
    auto value = idPairIn(target);
    // The target holds the realm first and the group second, while groupIndex, deleteGroup and
    // moveGroup on the model take the group first. Both are Uuids, so the compiler would not
    // notice a swap.
    if (value && value->second && model_.groupIndex(*value->second, value->first))
        model_.setSheet(AppSheet::editGroup(value->first, *value->second));
}

void TrellisbayCommands::removeGroup(const Glib::VariantBase& target)
{
    if (auto value = idPairIn(target); value && value->second)
        model_.deleteGroup(*value->second, value->first);
}

void TrellisbayCommands::moveGroup(const Glib::VariantBase& target)
{
    // Decoded by hand because the "(ssi)" target has an offset and both ids are required: if
    // either fails to parse, nothing moves.
    auto value = valueOf<IdPairOffset>(target);
    if (!value)
        return;
    auto realm = idOf(std::get<0>(*value));
    auto group = idOf(std::get<1>(*value));
    if (realm && group)
        model_.moveGroup(*group, *realm, std::get<2>(*value));
}

void TrellisbayCommands::openRealmSettings(const Glib::VariantBase& target)
{
    if (auto id = idIn(target); id && hasRealm(model_, *id))
        model_.setSheet(AppSheet::editRealm(*id));
}

void TrellisbayCommands::deleteRealm(const Glib::VariantBase& target)
{
    if (auto id = idIn(target); id && hasRealm(model_, *id))
        model_.setConfirmation(Confirmation::deleteRealm(*id));
}

void TrellisbayCommands::setRealmMuted(const Glib::VariantBase& target)
{
    // The value goes to the model as it stands, not flipped as in toggleRealmNotifications, so
    // activating the same item twice asks for the same result.
    if (auto value = idFlagIn(target))
        model_.setRealmFlags(value->first, value->second, std::nullopt);
}

void TrellisbayCommands::setRealmPaused(const Glib::VariantBase& target)
{
    if (auto value = idFlagIn(target))
        model_.setRealmFlags(value->first, std::nullopt, value->second);
}

} // namespace trellisbay::app
