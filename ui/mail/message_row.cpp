#include "ui/mail/message_row.h"

#include "ui/mail/message_dates.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

MessageRow* MessageRow::create()
{
    return buildView<MessageRow>("/de/pellworth/trellisbay/ui/message_row.ui", "message_row");
}

MessageRow::MessageRow(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Box(box)
    , unreadDot_(builder->get_widget<Gtk::Box>("unread_dot"))
    , name_(builder->get_widget<Gtk::Label>("name"))
    , attachment_(builder->get_widget<Gtk::Image>("attachment"))
    , flag_(builder->get_widget<Gtk::Image>("flag"))
    , date_(builder->get_widget<Gtk::Label>("date"))
    , subject_(builder->get_widget<Gtk::Label>("subject"))
{
    // A member slot of a trackable widget: the connection ends with the row.
    MessageDates::signalHourCycleChanged().connect(sigc::mem_fun(*this, &MessageRow::clockChanged));
}

void MessageRow::clockChanged()
{
    if (item_)
        refresh();
}

MessageRow::~MessageRow()
{
    itemChanged_.disconnect();
}

void MessageRow::bind(const Glib::RefPtr<MessageItem>& item)
{
    itemChanged_.disconnect();
    item_ = item;
    if (!item_)
        return;
    itemChanged_ = item_->signalChanged().connect(sigc::mem_fun(*this, &MessageRow::refresh));
    refresh();
}

void MessageRow::unbind()
{
    itemChanged_.disconnect();
    item_.reset();
}

void MessageRow::refresh()
{
    const auto& state = item_->state();
    const bool unread = state.unread();
    if (unread) {
        unreadDot_->remove_css_class("read");
        name_->add_css_class("unread");
    } else {
        unreadDot_->add_css_class("read");
        name_->remove_css_class("unread");
    }
    // Names and subjects are the sender's text: the labels never parse markup or mnemonics.
    name_->set_text(state.senderName());
    subject_->set_text(state.subjectText());
    attachment_->set_visible(state.hasAttachments());
    flag_->set_visible(state.flagged());
    const std::string date = state.summary.date ? MessageDates::rowText(*state.summary.date) : std::string();
    date_->set_visible(!date.empty());
    date_->set_text(date);
    const std::string label = state.accessibleLabel(date);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    // In a list the focus lands on the list's own item around the row, which GTK leaves unnamed.
    if (Gtk::Widget* listItem = get_parent())
        gtk_accessible_update_property(
            GTK_ACCESSIBLE(listItem->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

} // namespace trellisbay::ui
