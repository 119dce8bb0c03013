// The sidebar column: the realm bar over the selected realm's services.
#pragma once

#include <gtkmm.h>

#include "app/app_model.h"
#include "app/trellisbay_commands.h"

namespace trellisbay::ui {

class SidebarView : public Gtk::Box {
public:
    static SidebarView* create(app::AppModel& model, app::TrellisbayCommands& commands);
    SidebarView(app::AppModel& model, app::TrellisbayCommands& commands);
};

} // namespace trellisbay::ui
