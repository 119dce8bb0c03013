// The header of a group's section in the sidebar: its name, a fold arrow and, while folded, the
// group's unread total. Pressing it folds or unfolds the group through the model; assistive technology
// hears the name and "expanded" or "collapsed". Bound to a SidebarItem of kind group, it follows the
// item in place.
#pragma once

#include <gtkmm.h>

#include "ui/class_template.h"
#include "ui/sidebar_item.h"

namespace trellisbay::app {
class AppModel;
}

namespace trellisbay::ui {

class UnreadBadge;

class GroupHeaderRow : public TemplatedView, public Gtk::Button {
public:
    // A managed header from its class template; its parent owns it. The model outlives it.
    static GroupHeaderRow* create(app::AppModel& model);

    explicit GroupHeaderRow(app::AppModel& model);
    ~GroupHeaderRow() override;

    void bind(const Glib::RefPtr<SidebarItem>& item);
    void unbind();
    const Glib::RefPtr<SidebarItem>& item() const { return item_; }

private:
    void refresh();
    void toggle();

    // Template children.
    Gtk::Image* arrow_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Box* badgeSlot_ = nullptr;
    // Owned by its slot; made when the header first has a total to show.
    UnreadBadge* badge_ = nullptr;
    // Borrowed.
    app::AppModel& model_;

    Glib::RefPtr<SidebarItem> item_;
    sigc::connection itemChanged_;
};

} // namespace trellisbay::ui
