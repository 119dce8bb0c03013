// The application's commands: every menu entry and keyboard shortcut as an "app." action, and the menu
// model that shows them. The commands act on the one application model and on the stored settings; they
// keep no state of their own beyond what the menu showed when it was last built.
#pragma once

#include <giomm.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>
#include <sigc++/sigc++.h>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_model.h"
#include "app/update_checker.h"

namespace trellisbay::app {

class TrellisbayCommands {
public:
    // A colour theme as the "theme" setting stores it, with its English display name.
    struct ThemeChoice {
        const char* raw;
        const char* title;
    };
    // Every theme, in the order the menu lists them.
    static std::span<const ThemeChoice> themes();

    // An action with its keyboard shortcuts, as install() registers them.
    struct Shortcut {
        std::string action; // detailed: "app.select-service(0)"
        std::vector<std::string> accels;
    };
    static std::vector<Shortcut> shortcuts();

    // A menu label for a name the user typed: GMenu labels take "_" as the mnemonic mark.
    static std::string escapeLabel(std::string_view name);

    TrellisbayCommands(AppModel& model, UpdateChecker& updates);
    explicit TrellisbayCommands(AppModel& model);
    ~TrellisbayCommands();
    TrellisbayCommands(const TrellisbayCommands&) = delete;
    TrellisbayCommands& operator=(const TrellisbayCommands&) = delete;

    // Once: adds every action to the application and sets the shortcuts; the actions leave it again when
    // this object goes first.
    void install(Gtk::Application& application);

    // The shortcuts again, on the window itself and before its children see the keys: a focused web view
    // takes every key press for its page, and the application's accelerators never hear of it. A
    // disabled command lets its key through. For the main window.
    void attachShortcuts(Gtk::Window& window) const;

    // The primary menu: the add items, the "Service" and "Realm" submenus, the view switches and the
    // application items. The same object for the whole life of the commands; its content follows the
    // model and the settings.
    Glib::RefPtr<Gio::MenuModel> menu() const { return menu_; }

    // By name without the "app." prefix; null for an unknown name.
    Glib::RefPtr<Gio::SimpleAction> action(const std::string& name) const;

private:
    // The realm the Realm menu's flag items were built for, with the flags their titles show.
    struct MenuRealm {
        model::Uuid id;
        bool isMuted = false;
        bool isPaused = false;
    };

    void makeActions();
    void addAction(const Glib::RefPtr<Gio::SimpleAction>& action);
    void buildStaticMenu();
    void rebuild();
    void rebuildServiceMenu();
    void rebuildRealmMenu();
    void updateEnabled();
    void settingChanged(std::string_view key);
    void syncSettingStates();

    void reload();
    void goBack();
    void goForward();
    void openServiceSettings();
    void toggleRealmNotifications();
    void toggleRealmPause();
    void editRealm();
    void setTheme(const Glib::VariantBase& parameter);
    void checkForUpdates();
    void lock();

    static void onSettingChanged(void* settings, const char* key, void* self);
    static void onApplicationGone(void* self, GObject* application);

    AppModel& model_;
    UpdateChecker& updates_;

    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> actions_;
    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::Menu> serviceItems_;
    Glib::RefPtr<Gio::Menu> realmItems_;
    Glib::RefPtr<Gio::Menu> realmCommands_;
    std::optional<MenuRealm> menuRealm_;

    // The application the actions were added to, watched weakly: its C++ wrapper may go before it.
    GtkApplication* application_ = nullptr;
    unsigned long settingsHandler_ = 0;
    std::vector<sigc::connection> connections_;
    sigc::connection pendingCheck_;
};

} // namespace trellisbay::app
