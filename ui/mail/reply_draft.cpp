/*
 * Turns a fetched message into the draft of its answer in one pass, keeping no state between
 * calls. makeReplyDraft first picks the list being answered, because both the To field and the
 * copy filter depend on it. The helpers join addresses into a field, fold case for comparisons and
 * mark the quoted lines. Optional parts the message lacks become empty strings.
 */
#include "ui/mail/reply_draft.h"

#include <glib.h>

#include <vector>

#include "model/i18n.h"
#include "ui/mail/display_text.h"

namespace trellisbay::ui {
namespace {

std::string joined(const std::vector<mail::MailAddress>& addresses)
{
    std::string text;
    for (const auto& address : addresses) {
        if (!text.empty())
            text += ", ";
        // A line break in a name would end the header line it goes into.
        text += mail::MailAddress::headerText({ displayLine(address.name), displayLine(address.email) });
    }
    return text;
}

std::string folded(std::string_view text)
{
    // The length is passed because a string_view need not end in a null byte; the returned buffer
    // is freed here once copied.
    gchar* folded = g_utf8_casefold(text.data(), static_cast<gssize>(text.size()));
    std::string result(folded);
    g_free(folded);
    return result;
}

bool startsWithReplyPrefix(std::string_view subject)
{
    // substr stops at the end of a short subject: "Re" gives "re" and fails both tests, while "RE:
    // x" gives "re:" and matches.
    std::string lower = folded(subject.substr(0, 3));
    return lower == "re:" || lower == "aw:";
}

std::string quoted(std::string_view plain)
{
    std::string text;
    // Room for one two-byte marker per 32 bytes of text, plus the first: 320 bytes reserve 342.
    // Shorter lines just make the string grow.
    text.reserve(plain.size() + plain.size() / 16 + 2);
    text += "> ";
    for (std::size_t i = 0; i < plain.size(); ++i) {
        char c = plain[i];
        if (c == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n')
            continue;
        text += c;
        if (c == '\n')
            text += "> ";
    }
    return text;
}

} // namespace

ComposeDraft makeReplyDraft(const mail::MailMessage& message, bool toAll, std::string_view ownAddress)
{
    ComposeDraft draft;
    const auto& answered = message.replyTo.empty() ? message.from : message.replyTo;
    draft.to = joined(answered);

    if (toAll) {
        std::string own = folded(ownAddress);
        std::vector<mail::MailAddress> others;
        auto keep = [&](const mail::MailAddress& address) {
            // An empty own address turns this test off, so nobody is dropped for matching it.
            if (!own.empty() && folded(address.email) == own)
                return false;
            for (const auto& to : answered) {
                if (to.email == address.email)
                    return false;
            }
            return true;
        };
        for (const auto* list : { &message.to, &message.cc }) {
            for (const auto& address : *list) {
                if (keep(address))
                    others.push_back(address);
            }
        }
        draft.cc = joined(others);
    }

    std::string subject = displayLine(message.subject);
    draft.subject = startsWithReplyPrefix(subject) ? subject : "Re: " + subject;

    std::string sender;
    if (!message.from.empty())
        sender = message.from.front().name.empty() ? message.from.front().email : message.from.front().name;
    // Built without glibmm so that the fuzzer can compile this file on its own.
    std::string attribution = tr("%1 wrote:");
    // The placeholder is located before the sender goes in, so a "%1" within the name stays as
    // text. A translation without the placeholder is used unchanged.
    if (auto at = attribution.find("%1"); at != std::string::npos)
        attribution.replace(at, 2, sender);
    draft.body = "\n\n" + attribution + "\n" + quoted(message.plainText.value_or(""));
    draft.inReplyTo = message.messageID.value_or("");
    draft.references = message.references.value_or("");
    return draft;
}

} // namespace trellisbay::ui
