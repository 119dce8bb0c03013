// The main window: the root view, with the primary menu in its sidebar's header bar.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "ui/forms/sheet_presenter.h"
#include "ui/root_view.h"

namespace trellisbay::ui {

class MainWindow : public Gtk::ApplicationWindow {
public:
    // Built from the window template in the resource bundle; the commands must outlive the window.
    static std::unique_ptr<MainWindow> create(app::AppModel& model, app::TrellisbayCommands& commands);

    MainWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        app::TrellisbayCommands& commands);

    // Where the service sheets and the lock set-up join the realm and group forms.
    SheetPresenter& sheets() { return *sheets_; }

private:
    // Every sheet the presenter shows, over this window.
    SheetBuilders sheetBuilders(app::AppModel& model);

    // The content, owned by the window.
    RootView* rootView_ = nullptr;
    // Owned: the sheets and confirmations over this window; goes before the window does.
    std::unique_ptr<SheetPresenter> sheets_;
};

// Makes sure the resource bundle of the ui layer is linked in and registered.
void ensureResources();

} // namespace trellisbay::ui
