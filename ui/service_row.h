// One service in the sidebar: its icon, name and state line, the marks of a call, a mute and a
// private session, and its unread badge. Bound to a SidebarItem, it follows the item in place.
#pragma once

#include <gtkmm.h>

#include "ui/class_template.h"
#include "ui/sidebar_item.h"

namespace trellisbay::ui {

class ServiceIcon;
class UnreadBadge;

class ServiceRow : public TemplatedView, public Gtk::Box {
public:
    // A managed row from its class template; its parent owns it.
    static ServiceRow* create();

    ServiceRow();
    ~ServiceRow() override;

    // Shows the item and follows its changes until unbind or the next bind.
    void bind(const Glib::RefPtr<SidebarItem>& item);
    void unbind();
    const Glib::RefPtr<SidebarItem>& item() const { return item_; }

private:
    void refresh();
    void makeMarks();

    // Template children.
    Gtk::Label* name_ = nullptr;
    Gtk::Label* state_ = nullptr;
    // The marks, made with the first one shown; owned by the row.
    Gtk::Box* capture_ = nullptr;
    Gtk::Image* camera_ = nullptr;
    Gtk::Image* microphone_ = nullptr;
    Gtk::Image* muted_ = nullptr;
    Gtk::Image* private_ = nullptr;
    // Owned by the row; the badge is made when the row first has something to show.
    ServiceIcon* icon_ = nullptr;
    UnreadBadge* badge_ = nullptr;

    Glib::RefPtr<SidebarItem> item_;
    sigc::connection itemChanged_;
};

} // namespace trellisbay::ui
