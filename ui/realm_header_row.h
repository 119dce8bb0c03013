// The header of the realm's own section in the sidebar: the realm's name and one status mark, the
// pause mark of a paused realm, else the bell of a muted one. Bound to a SidebarItem of kind realm, it
// follows the item in place.
#pragma once

#include <gtkmm.h>

#include "ui/class_template.h"
#include "ui/sidebar_item.h"

namespace trellisbay::ui {

class RealmHeaderRow : public TemplatedView, public Gtk::Box {
public:
    // A managed header from its class template; its parent owns it.
    static RealmHeaderRow* create();

    RealmHeaderRow();
    ~RealmHeaderRow() override;

    void bind(const Glib::RefPtr<SidebarItem>& item);
    void unbind();
    const Glib::RefPtr<SidebarItem>& item() const { return item_; }

private:
    void refresh();

    // Template children.
    Gtk::Label* name_ = nullptr;
    Gtk::Image* status_ = nullptr;

    Glib::RefPtr<SidebarItem> item_;
    sigc::connection itemChanged_;
};

} // namespace trellisbay::ui
