// The content of the main window: the realms of the configuration and the state of the last save.
#pragma once

#include <gtkmm.h>

#include "app/app_model.h"

namespace trellisbay::ui {

class RootView : public Gtk::Box {
public:
    explicit RootView(app::AppModel& model);

private:
    void render();

    // Borrowed: the model outlives every window.
    app::AppModel& model_;

    // Children owned by the widget tree.
    Gtk::Widget* statusPage_ = nullptr;
    Gtk::Label* saveErrorLabel_ = nullptr;
    Gtk::ListBox* realmList_ = nullptr;
};

} // namespace trellisbay::ui
