/*
 * Derives the texts and marks of a list row from a message summary, and wraps that state in an
 * observable object. Texts are worked out on each call, so they follow the state without a cache.
 * Replacing the state through show() is what notifies a bound row.
 */
#include "ui/mail/message_item.h"

#include <vector>

#include "model/i18n.h"
#include "ui/mail/display_text.h"

namespace trellisbay::ui {

bool MessageRowState::unread() const
{
    return !summary.flags.contains("\\SEEN");
}

bool MessageRowState::flagged() const
{
    return summary.flags.contains("\\FLAGGED");
}

bool MessageRowState::hasAttachments() const
{
    return attachmentsKnown || summary.flags.contains("$HASATTACHMENT");
}

// In recipient mode a message without recipients gives an empty name, which accessibleLabel()
// leaves out.
std::string MessageRowState::senderName() const
{
    // Names come from the message: a line break in one must not break the row.
    if (showsRecipient) {
        if (summary.to.empty())
            return {};
        const auto& first = summary.to.front();
        return displayLine(first.name.empty() ? first.email : first.name);
    }
    if (!summary.from)
        return tr("Unknown sender");
    return displayLine(summary.from->name.empty() ? summary.from->email : summary.from->name);
}

std::string MessageRowState::subjectText() const
{
    if (summary.subject.empty())
        return tr("(no subject)");
    return displayLine(summary.subject);
}

// Joins the parts that are not empty with commas: an unread, flagged message may read "Ann, Lunch,
// unread, flagged, 14:05".
std::string MessageRowState::accessibleLabel(const std::string& dateText) const
{
    std::vector<std::string> parts { senderName(), subjectText() };
    if (unread())
        parts.emplace_back(tr("unread"));
    if (flagged())
        parts.emplace_back(tr("flagged"));
    if (hasAttachments())
        parts.emplace_back(tr("with attachments"));
    if (!dateText.empty())
        parts.push_back(dateText);
    std::string label;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        if (!label.empty())
            label += ", ";
        label += part;
    }
    return label;
}

Glib::RefPtr<MessageItem> MessageItem::create(MessageRowState state)
{
    // Takes over the reference the new object starts with, without adding another.
    return Glib::make_refptr_for_instance(new MessageItem(std::move(state)));
}

MessageItem::MessageItem(MessageRowState state)
    : Glib::ObjectBase("TrellisbayMessageItem")
    , state_(std::move(state))
{
}

void MessageItem::show(const MessageRowState& state)
{
    if (state == state_)
        return;
    // Stored before the signal, so that handlers calling state() read the new values.
    state_ = state;
    changed_.emit();
}

} // namespace trellisbay::ui
