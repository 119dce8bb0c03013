/*
 * Turns right clicks and menu keys on a widget into one callback, and finds or makes the popover
 * in which the caller then shows its menu.
 */
#include "ui/context_menu.h"

namespace trellisbay::ui {

void attachContextMenu(Gtk::Widget& target, std::function<void()> open)
{
    auto pointer = Gtk::GestureClick::create();
    pointer->set_button(GDK_BUTTON_SECONDARY);
    pointer->signal_pressed().connect([open](int, double, double) { open(); });
    target.add_controller(pointer);

    auto keys = Gtk::ShortcutController::create();
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Menu|<Shift>F10"),
        Gtk::CallbackAction::create([open](Gtk::Widget&, const Glib::VariantBase&) {
            // Returning true marks the key press as handled, so that it goes no further.
            open();
            return true;
        })));
    target.add_controller(keys);
}

Gtk::PopoverMenu& contextMenuIn(Gtk::Box& holder)
{
    // A second call finds the popover that the first one made, so repeated openings don't pile up
    // popovers in the holder.
    for (Gtk::Widget* child = holder.get_first_child(); child; child = child->get_next_sibling())
        if (auto* popover = dynamic_cast<Gtk::PopoverMenu*>(child))
            return *popover;
    auto* popover = Gtk::make_managed<Gtk::PopoverMenu>();
    popover->set_has_arrow(false);
    holder.append(*popover);
    return *popover;
}

void openContextMenu(Gtk::PopoverMenu& popover, const Glib::RefPtr<Gio::MenuModel>& menu)
{
    popover.set_menu_model(menu);
    popover.popup();
}

} // namespace trellisbay::ui
