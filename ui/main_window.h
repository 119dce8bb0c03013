// The main window: a header bar with the primary menu over the root view.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/app_model.h"
#include "ui/root_view.h"

namespace trellisbay::ui {

class MainWindow : public Gtk::ApplicationWindow {
public:
    // Built from the window template in the resource bundle.
    static std::unique_ptr<MainWindow> create(app::AppModel& model);

    MainWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model);

private:
    // Once the window belongs to the application, its primary menu shows the menu commands.
    void useApplicationMenu();

    // Owned: the content shown below the header bar.
    RootView rootView_;
    // Template child.
    Gtk::MenuButton* menuButton_ = nullptr;
    // The window leaves the application whenever it hides and joins it again when shown.
    bool menuInstalled_ = false;
};

// Makes sure the resource bundle of the ui layer is linked in and registered.
void ensureResources();

} // namespace trellisbay::ui
