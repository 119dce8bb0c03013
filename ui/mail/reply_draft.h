// The draft of an answer to an open message.
#pragma once

#include <string_view>

#include "mail/mail_message.h"
#include "ui/mail/compose_draft.h"

namespace trellisbay::ui {

// To the Reply-To addresses, else the senders; a reply to all copies the other recipients except the
// own address (compared without case) and those already answered. The subject gets one "Re: " unless
// it starts with "Re:" or "Aw:"; the body quotes the plain text under an attribution line.
ComposeDraft makeReplyDraft(const mail::MailMessage& message, bool toAll, std::string_view ownAddress);

} // namespace trellisbay::ui
