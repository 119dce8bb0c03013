// One entry of the message list, keyed by the message's UID: the summary a row shows, as a GObject so
// that a Gio::ListStore can hold it and a row can be bound to it. The owner updates it in place; it
// tells signalChanged once per update that changed anything.
#pragma once

#include <glibmm.h>
#include <sigc++/sigc++.h>

#include <cstdint>
#include <string>

#include "mail/mail_summary.h"

namespace trellisbay::ui {

// What a row of the message list shows; equal values draw equal rows.
struct MessageRowState {
    mail::MailSummary summary;
    bool showsRecipient = false; // in the Sent folder: the first recipient instead of the sender
    bool attachmentsKnown = false; // the owner learnt that the message has attachments (it was opened)

    bool operator==(const MessageRowState&) const = default;

    bool unread() const;
    bool flagged() const;
    // Known from opening the message, or from the server's "$HasAttachment" keyword.
    bool hasAttachments() const;
    // The sender's (or first recipient's) name, else its address; one line.
    std::string senderName() const;
    // The subject on one line, or "(no subject)" when there is none.
    std::string subjectText() const;
    // What assistive technology reads: name, subject, the marks and the date.
    std::string accessibleLabel(const std::string& dateText) const;
};

class MessageItem : public Glib::Object {
public:
    static Glib::RefPtr<MessageItem> create(MessageRowState state);

    std::uint32_t uid() const { return state_.summary.uid; }
    const MessageRowState& state() const { return state_; }
    // Compares first: the same state notifies nothing.
    void show(const MessageRowState& state);

    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    explicit MessageItem(MessageRowState state);

    MessageRowState state_;
    sigc::signal<void()> changed_;
};

} // namespace trellisbay::ui
