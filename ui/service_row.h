// One service in the sidebar: its icon, name and state line, the marks of a call, a mute and a
// private session, and its unread badge. Bound to a SidebarItem, it follows the item in place.
#pragma once

#include <gtkmm.h>

#include "ui/sidebar_item.h"

namespace trellisbay::ui {

class ServiceIcon;
class UnreadBadge;

class ServiceRow : public Gtk::Box {
public:
    // A managed row from its template; its parent owns it.
    static ServiceRow* create();

    ServiceRow(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder);
    ~ServiceRow() override;

    // Shows the item and follows its changes until unbind or the next bind.
    void bind(const Glib::RefPtr<SidebarItem>& item);
    void unbind();
    const Glib::RefPtr<SidebarItem>& item() const { return item_; }

private:
    void refresh();

    // Template children.
    Gtk::Box* iconSlot_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Label* state_ = nullptr;
    Gtk::Box* capture_ = nullptr;
    Gtk::Image* camera_ = nullptr;
    Gtk::Image* microphone_ = nullptr;
    Gtk::Image* muted_ = nullptr;
    Gtk::Image* private_ = nullptr;
    Gtk::Box* badgeSlot_ = nullptr;
    // Owned by the slots.
    ServiceIcon* icon_ = nullptr;
    UnreadBadge* badge_ = nullptr;

    Glib::RefPtr<SidebarItem> item_;
    sigc::connection itemChanged_;
};

} // namespace trellisbay::ui
