// The GTK application: one process per user (a second start raises the first window), one model, the
// main window and the settings window.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_model.h"
#include "app/notifier.h"
#include "app/trellisbay_commands.h"
#include "app/update_checker.h"
#include "model/app_settings.h"

namespace trellisbay::app {

// Makes the application's windows. The ui layer implements it; the app layer knows only this.
class WindowFactory {
public:
    virtual ~WindowFactory() = default;
    virtual std::unique_ptr<Gtk::Window> makeMainWindow(AppModel& model, TrellisbayCommands& commands) = 0;
    virtual std::unique_ptr<Gtk::Window> makeSettingsWindow(AppModel& model) = 0;
};

class TrellisbayApp : public Gtk::Application {
public:
    struct Options {
        std::string applicationId = TRELLISBAY_APP_ID;
        // Unset: decided by the environment (isRunningTests).
        std::optional<bool> testMode;
        // One process per user: a second start hands its activation to the first and exits.
        bool unique = true;
    };

    static Glib::RefPtr<TrellisbayApp> create(std::unique_ptr<WindowFactory> factory, Options options);
    static Glib::RefPtr<TrellisbayApp> create(std::unique_ptr<WindowFactory> factory);
    // An application that started up but never ran to its shutdown leaves no signal watch behind.
    ~TrellisbayApp() override;

    // True when the environment holds TRELLISBAY_TEST_MODE (any value): then the model has the default
    // configuration with the disclaimer accepted and nothing is read from or written to disk.
    static bool isRunningTests();

    // Sets up gettext with the stored language choice. Call once, before any text is looked up and
    // before GTK starts; answers the language the process runs with.
    static model::AppLanguage prepareLocale();
    // The language choice that prepareLocale found at start.
    static model::AppLanguage startupLanguage();

    // Made when the primary instance starts, kept until the process ends.
    AppModel* model() { return model_.get(); }
    // The menu commands, made with the model; the main window shows them.
    TrellisbayCommands* commands() { return commands_.get(); }
    UpdateChecker* updates() { return updates_.get(); }
    bool testMode() const { return testMode_; }

    Gtk::Window* mainWindow() { return mainWindow_.get(); }
    Gtk::Window* settingsWindow() { return settingsWindow_.get(); }
    void showMainWindow();
    void showSettingsWindow();

protected:
    TrellisbayApp(std::unique_ptr<WindowFactory> factory, Options options);

    void on_startup() override;
    void on_activate() override;
    void on_shutdown() override;

private:
    void loadStyle();
    void watchWindow(Gtk::Window& window);
    void quitIfNoWindowShown();
    // Follows the focus of every window of the process, sheets and dialogs included.
    void watchToplevels();
    void watchNewToplevels();
    void stopWatchingToplevels();
    // Tells the model and the lock whether one of our windows is in front.
    void noteActiveWindows();
    void endHold();
    // SIGTERM and SIGINT write the pending save and quit, as the quit command does.
    void watchTermination();
    void stopWatchingTermination();

    // Owned. The notifier and the update checker go after the model, which borrows them.
    std::unique_ptr<WindowFactory> factory_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<UpdateChecker> updates_;
    std::unique_ptr<AppModel> model_;
    // After the model: goes before it.
    std::unique_ptr<TrellisbayCommands> commands_;
    std::unique_ptr<Gtk::Window> mainWindow_;
    std::unique_ptr<Gtk::Window> settingsWindow_;
    bool testMode_ = false;
    // Held while no window is shown and the application keeps running.
    bool holding_ = false;
    bool applicationActive_ = false;
    bool watchingToplevels_ = false;
    std::vector<unsigned> signalSources_;
};

} // namespace trellisbay::app
