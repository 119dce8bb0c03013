// The context menus of realm buttons, service rows and group headers: a right click, the Menu key and
// Shift+F10 on the widget open it. The owner builds the menu afresh each time it opens, so that every
// item reads the state it will act on.
#pragma once

#include <gtkmm.h>

#include <functional>

namespace trellisbay::ui {

// Gives `target` the gestures and keys that call `open`, and a popover menu inside `holder` (the
// target or one of its boxes), so that the menu goes with the widget; as a popover it takes no space.
Gtk::PopoverMenu* attachContextMenu(Gtk::Widget& target, Gtk::Box& holder, std::function<void()> open);

// The gestures and keys alone, for widgets made by the hundred (the sidebar's rows): their popover is
// made by contextMenuIn when the menu first opens.
void attachContextMenuKeys(Gtk::Widget& target, std::function<void()> open);

// The popover menu inside `holder`, made there if it has none yet.
Gtk::PopoverMenu& contextMenuIn(Gtk::Box& holder);

// Shows `menu` in the popover.
void openContextMenu(Gtk::PopoverMenu& popover, const Glib::RefPtr<Gio::MenuModel>& menu);

} // namespace trellisbay::ui
