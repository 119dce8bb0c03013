// The settings window: General, Privacy and About pages; while the app lock is shut only a placeholder,
// so nothing can be read or changed until the main window is unlocked. The pages are made anew on each
// unlock, so nothing typed before the lock survives it.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_model.h"

namespace trellisbay::ui {

class AboutPage;
class GeneralPage;
class PrivacyPage;

class SettingsWindow : public Gtk::Window {
public:
    struct Options {
        // Starts the instance that replaces this one for a new language; empty: this program.
        std::vector<std::string> restartCommand;
    };

    // Built from the window template in the resource bundle.
    static std::unique_ptr<SettingsWindow> create(app::AppModel& model, Options options = {});

    SettingsWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        Options options);
    ~SettingsWindow() override;

    bool showsPlaceholder() const { return !general_; }
    // Null while the placeholder shows.
    GeneralPage* general() const { return general_; }
    PrivacyPage* privacy() const { return privacy_; }
    AboutPage* about() const { return about_; }

private:
    void followLock();

    // Borrowed: the model outlives every window.
    app::AppModel& model_;
    Options options_;
    // Owned reference to the placeholder page.
    GtkWidget* lockedPage_ = nullptr;
    bool placeholderShown_ = false;
    // Owned by the window: each goes when it is taken out.
    GeneralPage* general_ = nullptr;
    PrivacyPage* privacy_ = nullptr;
    AboutPage* about_ = nullptr;
};

} // namespace trellisbay::ui
