// The application's commands: every menu entry and keyboard shortcut, registered from one table of
// {name, shortcuts, handler, enabled-when, parameter}. Commands that act on the model are "app." actions; the
// switches and choices backed by a setting are "settings." actions whose state is the setting itself.
// The commands keep no state of their own beyond what the menu showed when it was last built.
#pragma once

#include <giomm.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>
#include <sigc++/sigc++.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_model.h"
#include "app/update_checker.h"

namespace trellisbay::app {

class TrellisbayCommands {
public:
    // What the application itself does for the two commands that are its own.
    struct ApplicationHooks {
        std::function<void()> showPreferences;
        std::function<void()> quit;
    };

    // An action with its keyboard shortcuts, as install() registers them.
    struct Shortcut {
        std::string action; // detailed: "app.select-service(0)", "settings.do-not-disturb"
        std::vector<std::string> accels;
    };
    static std::vector<Shortcut> shortcuts();

    // The commands behind the menus of services, groups and realms. Each carries the id of what it acts
    // on as its target, so one action serves every row and every realm button; flags carry the value to
    // set, so an item acts as it read when it was drawn. A target that names nothing does nothing.
    struct Targeted {
        // Parameter "s": the service id.
        static constexpr const char* openServiceSettings = "open-service-settings";
        static constexpr const char* reloadService = "reload-service";
        static constexpr const char* clearServiceData = "clear-service-data";
        static constexpr const char* removeService = "remove-service";
        // "(sb)": the service id and the flag to set.
        static constexpr const char* setServiceMuted = "set-service-muted";
        static constexpr const char* setServiceEnabled = "set-service-enabled";
        // "(ss)": the service id and the group id, "" for none.
        static constexpr const char* moveServiceToGroup = "move-service-to-group";
        // "(ss)": the service id and the realm id.
        static constexpr const char* moveServiceToRealm = "move-service-to-realm";
        // "(ss)": the realm id and the id of the service the new group receives, "" for none.
        static constexpr const char* newGroup = "new-group";
        // "(ss)": the realm id and the group id.
        static constexpr const char* renameGroup = "rename-group";
        static constexpr const char* removeGroup = "remove-group";
        // "(ssi)": the realm id, the group id and the offset, -1 or 1.
        static constexpr const char* moveGroup = "move-group";
        // "s": the realm id.
        static constexpr const char* openRealmSettings = "open-realm-settings";
        static constexpr const char* deleteRealm = "delete-realm";
        // "(sb)": the realm id and the flag to set.
        static constexpr const char* setRealmMuted = "set-realm-muted";
        static constexpr const char* setRealmPaused = "set-realm-paused";
        // Without a target.
        static constexpr const char* newRealm = "new-realm";

        // "app." and the name.
        static std::string detailed(const char* name) { return std::string("app.") + name; }

        // The targets, as the menus set them.
        static Glib::VariantBase target(const model::Uuid& id);
        static Glib::VariantBase target(const model::Uuid& id, bool flag);
        static Glib::VariantBase target(const model::Uuid& first, const std::optional<model::Uuid>& second);
        static Glib::VariantBase target(const model::Uuid& realm, const model::Uuid& group, int offset);
    };

    // A menu label for a name the user typed: GMenu labels take "_" as the mnemonic mark.
    static std::string escapeLabel(std::string_view name);

    TrellisbayCommands(AppModel& model, UpdateChecker& updates, ApplicationHooks hooks = {});
    ~TrellisbayCommands();
    TrellisbayCommands(const TrellisbayCommands&) = delete;
    TrellisbayCommands& operator=(const TrellisbayCommands&) = delete;

    // Once: adds the "app." actions to the application and sets every shortcut; the actions leave it
    // again when this object goes first.
    void install(Gtk::Application& application);

    // For the main window: gives it the "settings." actions, and the shortcuts again on the window
    // itself, before its children see the keys: a focused web view takes every key press for its page,
    // and the application's accelerators never hear of it. A disabled command lets its key through.
    void attachWindow(Gtk::Window& window) const;

    // The data-driven sections of the window's menu, the same objects for the whole life of the
    // commands; their items follow the model. The static rest of the menu is the window's template.
    //
    // The first nine services of the current realm.
    Glib::RefPtr<Gio::MenuModel> serviceItems() const { return serviceItems_; }
    // The first nine realms.
    Glib::RefPtr<Gio::MenuModel> realmItems() const { return realmItems_; }
    // The current realm's flag items and its edit item, titled after its flags.
    Glib::RefPtr<Gio::MenuModel> realmCommands() const { return realmCommands_; }
    // One item per colour theme, in the table's order.
    Glib::RefPtr<Gio::MenuModel> themeItems() const { return themeItems_; }

    // By name without the group prefix; null for an unknown name.
    Glib::RefPtr<Gio::Action> action(const std::string& name) const;
    Glib::RefPtr<Gio::ActionGroup> settingsActions() const { return settingsGroup_; }

private:
    struct Command;
    static const std::vector<Command>& table();

    // The realm the Realm menu's flag items were built for, with the flags their titles show.
    struct MenuRealm {
        model::Uuid id;
        bool isMuted = false;
        bool isPaused = false;
    };

    void makeActions();
    void rebuild();
    void rebuildServiceMenu();
    void rebuildRealmMenu();
    void updateEnabled();
    void settingChanged(const Glib::ustring& key);

    // Handlers.
    void addService(const Glib::VariantBase&);
    void newRealm(const Glib::VariantBase&);
    void reload(const Glib::VariantBase&);
    void goBack(const Glib::VariantBase&);
    void goForward(const Glib::VariantBase&);
    void nextService(const Glib::VariantBase&);
    void previousService(const Glib::VariantBase&);
    void selectService(const Glib::VariantBase& index);
    void selectRealm(const Glib::VariantBase& index);
    void openServiceSettings(const Glib::VariantBase&);
    void toggleRealmNotifications(const Glib::VariantBase&);
    void toggleRealmPause(const Glib::VariantBase&);
    void editRealm(const Glib::VariantBase&);
    void checkForUpdates(const Glib::VariantBase&);
    void lock(const Glib::VariantBase&);
    void preferences(const Glib::VariantBase&);
    void quit(const Glib::VariantBase&);
    // The targeted commands'.
    void openServiceSettingsOf(const Glib::VariantBase& target);
    void reloadService(const Glib::VariantBase& target);
    void clearServiceData(const Glib::VariantBase& target);
    void removeService(const Glib::VariantBase& target);
    void setServiceMuted(const Glib::VariantBase& target);
    void setServiceEnabled(const Glib::VariantBase& target);
    void moveServiceToGroup(const Glib::VariantBase& target);
    void moveServiceToRealm(const Glib::VariantBase& target);
    void newGroup(const Glib::VariantBase& target);
    void renameGroup(const Glib::VariantBase& target);
    void removeGroup(const Glib::VariantBase& target);
    void moveGroup(const Glib::VariantBase& target);
    void openRealmSettings(const Glib::VariantBase& target);
    void deleteRealm(const Glib::VariantBase& target);
    void setRealmMuted(const Glib::VariantBase& target);
    void setRealmPaused(const Glib::VariantBase& target);

    // Enabled-when conditions.
    bool always() const { return true; }
    bool unlocked() const;
    bool unlockedWithService() const;
    bool unlockedWithRealm() const;
    bool mayCheckForUpdates() const;
    bool mayLock() const;
    bool popupsOn() const;

    AppModel& model_;
    UpdateChecker& updates_;
    ApplicationHooks hooks_;
    Glib::RefPtr<Gio::Settings> settings_;

    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> appActions_;
    Glib::RefPtr<Gio::SimpleActionGroup> settingsGroup_;
    Glib::RefPtr<Gio::Menu> serviceItems_;
    Glib::RefPtr<Gio::Menu> realmItems_;
    Glib::RefPtr<Gio::Menu> realmCommands_;
    Glib::RefPtr<Gio::Menu> themeItems_;
    std::optional<MenuRealm> menuRealm_;

    // The application the actions were added to, watched weakly: its C++ wrapper may go before it.
    GtkApplication* application_ = nullptr;
    std::vector<sigc::connection> connections_;
    sigc::connection pendingCheck_;

    static void onApplicationGone(void* self, GObject* application);
};

} // namespace trellisbay::app
