// The unread mark of a service, a group or a realm: a count in a capsule ("999+" above 999), a dot
// for activity without a count, or nothing at all (no space, nothing for assistive technology).
#pragma once

#include <gtkmm.h>

#include "model/unread.h"
#include "ui/class_template.h"

namespace trellisbay::ui {

class UnreadBadge : public TemplatedView, public Gtk::Box {
public:
    // A managed badge from its class template; its parent owns it.
    static UnreadBadge* create(const model::Unread& unread = {}, bool muted = false);

    UnreadBadge();

    // Shows another state in place; muted badges are grey.
    void show(const model::Unread& unread, bool muted);

private:
    // Template children.
    Gtk::Label* count_ = nullptr;
    Gtk::Box* dot_ = nullptr;
};

} // namespace trellisbay::ui
