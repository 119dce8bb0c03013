// The draft of a reply or a reply to all, built from a fetched message: recipients, copy recipients
// without the user's own address, the subject with one reply prefix, the quoted plain text and the
// reference headers. The message is hostile input: names and subjects come out on one line, free of
// control characters.
#pragma once

#include <string>
#include <string_view>

#include "mail/mail_message.h"
#include "ui/mail/compose_draft.h"

namespace trellisbay::ui {

class ReplyDrafts {
public:
    ReplyDrafts() = delete;

    // `ownAddress` is the account's address, or empty when the service has none.
    static ComposeDraft make(const mail::MailMessage& message, bool replyToAll, std::string_view ownAddress);

    // "Re: " before the subject unless it already starts with a reply prefix ("Re:", "AW:", "Re[2]:",
    // in any case); the subject put on one line first (displayLine).
    static std::string replySubject(std::string_view subject);

    // The plain text with "> " before every line, CR LF read as LF.
    static std::string quoted(std::string_view plainText);
};

} // namespace trellisbay::ui
