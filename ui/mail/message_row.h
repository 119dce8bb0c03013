// One row of the message list: the unread dot, the sender (or first recipient), the attachment and
// flag marks, the date and up to two lines of subject. Bound to a MessageItem, it follows the item in
// place.
#pragma once

#include <gtkmm.h>

#include "ui/mail/message_item.h"

namespace trellisbay::ui {

class MessageRow : public Gtk::Box {
public:
    // A managed row from its template; its parent owns it.
    static MessageRow* create();

    MessageRow(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder);
    ~MessageRow() override;

    // Shows the item and follows its changes until unbind or the next bind.
    void bind(const Glib::RefPtr<MessageItem>& item);
    void unbind();
    const Glib::RefPtr<MessageItem>& item() const { return item_; }

private:
    void refresh();
    // The desktop switched between 12 and 24 hours.
    void clockChanged();

    // Template children.
    Gtk::Box* unreadDot_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Image* attachment_ = nullptr;
    Gtk::Image* flag_ = nullptr;
    Gtk::Label* date_ = nullptr;
    Gtk::Label* subject_ = nullptr;

    Glib::RefPtr<MessageItem> item_;
    sigc::connection itemChanged_;
};

} // namespace trellisbay::ui
