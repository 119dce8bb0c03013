// The context menus of realm buttons, service rows and group headers: a right click, the Menu key and
// Shift+F10 on the widget open it. The owner builds the menu afresh each time it opens, so that every
// item reads the state it will act on.
#pragma once

#include <gtkmm.h>

#include <functional>

namespace trellisbay::ui {

// Gives `target` the gestures and keys that call `open`.
void attachContextMenu(Gtk::Widget& target, std::function<void()> open);

// The popover menu inside `holder` (the target or one of its boxes), so that the menu goes with the
// widget; as a popover it takes no space. Made when the menu first opens: the sidebar and the realm
// bar have a target per service and realm, and few of them ever show their menu.
Gtk::PopoverMenu& contextMenuIn(Gtk::Box& holder);

// Shows `menu` in the popover.
void openContextMenu(Gtk::PopoverMenu& popover, const Glib::RefPtr<Gio::MenuModel>& menu);

} // namespace trellisbay::ui
