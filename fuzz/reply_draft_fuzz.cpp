// Builds reply drafts from whole raw messages as they arrive, and checks what every draft must hold:
// subjects on one line, recipient fields without control characters that the compose window reads
// back, and the quote under its attribution.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/mail_address.h"
#include "mail/mail_message.h"
#include "ui/mail/reply_drafts.h"

using trellisbay::mail::MailAddress;
using trellisbay::mail::MailMessage;
using trellisbay::ui::ReplyDrafts;

namespace {

bool withoutControls(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

// Flattened texts hold no Unicode line or paragraph separator either. Addresses are kept as the message
// gives them (changing one would write to someone else), so recipient fields are held only to the first.
bool onOneLine(std::string_view text)
{
    return withoutControls(text) && text.find("\u2028") == std::string_view::npos
        && text.find("\u2029") == std::string_view::npos;
}

bool readsBackWhenValid(const std::string& field, const std::vector<MailAddress>& sources)
{
    for (const auto& address : sources) {
        if (!MailAddress::isValidEmail(address.email))
            return true; // the window asks the user to correct such an entry
    }
    auto list = MailAddress::parseList(field);
    return list.has_value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    const MailMessage message = MailMessage::parse(raw);
    for (bool all : { false, true }) {
        const auto draft = ReplyDrafts::make(message, all, "me@example.org");
        if (!onOneLine(draft.subject) || !withoutControls(draft.to) || !withoutControls(draft.cc))
            std::abort();
        const auto& answered = message.replyTo.empty() ? message.from : message.replyTo;
        if (!readsBackWhenValid(draft.to, answered))
            std::abort();
        if (!draft.body.starts_with("\n\n") || draft.body.find("\n> ") == std::string::npos)
            std::abort();
        if (draft.inReplyTo != message.messageID || draft.references != message.references)
            std::abort();
        if (!all && !draft.cc.empty())
            std::abort();
    }
    return 0;
}
