// The General page of the settings window: theme, interface language and the restart for it,
// notifications, the app icon badge and whether the application keeps running without windows. Every
// switch and choice is bound to its GSettings key.
#pragma once

#include <adwaita.h>
#include <gtkmm.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_model.h"
#include "app/instance_relauncher.h"
#include "ui/theme_picker.h"

namespace trellisbay::ui {

// The page (an AdwPreferencesPage) is owned by the preferences window that takes it and goes with it.
class GeneralPage : public Gtk::Widget {
public:
    // `restartCommand` starts the new instance; empty: this program with --gapplication-replace.
    static GeneralPage* create(app::AppModel& model, std::vector<std::string> restartCommand = {});

    GeneralPage(BaseObjectType* page, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        std::vector<std::string> restartCommand);
    ~GeneralPage() override;

    // The desktop's panel for notification settings, where it has one.
    static std::optional<std::vector<std::string>> notificationSettingsCommand();

    // "Restart now": the new instance takes over, or the failure shows in the row.
    void restart();

private:
    void renderLanguageNote();
    void renderStatus();
    void openNotificationSettings();

    // Borrowed: the model outlives every window.
    app::AppModel& model_;
    // Template children.
    GtkWidget* restartRow_ = nullptr;
    GtkWidget* restart_ = nullptr;
    GtkWidget* statusRow_ = nullptr;
    GtkWidget* openSettings_ = nullptr;
    GtkWidget* sendTest_ = nullptr;
    GtkWidget* badge_ = nullptr;

    ThemePicker themePicker_;
    app::InstanceRelauncher relauncher_;
    std::optional<std::string> restartFailure_;
    sigc::connection settingsChanged_;
    sigc::connection statusChanged_;
};

} // namespace trellisbay::ui
