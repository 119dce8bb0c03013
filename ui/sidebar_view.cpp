#include "ui/sidebar_view.h"

namespace trellisbay::ui {

SidebarView* SidebarView::create(app::AppModel& model, app::TrellisbayCommands& commands)
{
    return Gtk::make_managed<SidebarView>(model, commands);
}

SidebarView::SidebarView(app::AppModel&, app::TrellisbayCommands&)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
{
}

} // namespace trellisbay::ui
