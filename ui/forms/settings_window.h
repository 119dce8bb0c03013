// The settings window: language, launcher badge and whether to keep running without windows.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/app_model.h"
#include "ui/theme_picker.h"

namespace trellisbay::ui {

class SettingsWindow : public Gtk::Window {
public:
    // Built from the window template in the resource bundle.
    static std::unique_ptr<SettingsWindow> create(app::AppModel& model);

    SettingsWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model);

private:
    void setUpLanguage();
    void setUpDockBadge();
    void languagePicked();
    void dockBadgePicked();
    void showLanguageHint();

    // Borrowed: the model outlives every window.
    app::AppModel& model_;

    // Template children, owned by the window.
    GObject* languageRow_ = nullptr;
    GObject* dockBadgeRow_ = nullptr;
    GObject* keepRunningSwitch_ = nullptr;

    // Kept: the rows are wrapped to connect their property signals with this object's lifetime.
    Glib::RefPtr<Glib::Object> languageRowObject_;
    Glib::RefPtr<Glib::Object> dockBadgeRowObject_;
    // Owned; its row sits in the "Look" group.
    ThemePicker themePicker_;
};

} // namespace trellisbay::ui
