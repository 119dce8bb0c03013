/*
 * Builds a reply draft from a message without changing the message or keeping state. make chooses
 * the answered list, filters the remaining recipients against it when replying to all, then adds
 * subject, attribution and quote. replySubject and quoted do their parts independently and can be
 * called alone. Text for a one-line field passes through displayLine where a name or subject is
 * used.
 */
#include "ui/mail/reply_drafts.h"

#include <glib.h>

#include <memory>
#include <vector>

#include "model/i18n.h"
#include "model/text_trim.h"
#include "ui/mail/display_text.h"

namespace trellisbay::ui {

namespace {

using mail::MailAddress;

// Each address with its name on one line, written as a recipient field holds it.
std::string joined(const std::vector<MailAddress>& addresses)
{
    std::string text;
    for (const auto& address : addresses) {
        if (!text.empty())
            text += ", ";
        // A name of nothing but line breaks leaves the bare address.
        const std::string name(model::trimHorizontalSpace(displayLine(address.name)));
        text += MailAddress::headerText({ name, address.email });
    }
    return text;
}

std::string casefolded(std::string_view text)
{
    // The smart pointer frees GLib's buffer after the return value has been copied from it.
    std::unique_ptr<gchar, decltype(&g_free)> folded(
        g_utf8_casefold(text.data(), static_cast<gssize>(text.size())), g_free);
    return folded ? std::string(folded.get()) : std::string();
}

bool startsWithReplyPrefix(std::string_view subject)
{
    // Does no bounds check of its own; each use below comes after a size test that covers its
    // index.
    auto lower = [&](std::size_t i) { return g_ascii_tolower(subject[i]); };
    if (subject.size() >= 3 && subject[2] == ':'
        && ((lower(0) == 'r' && lower(1) == 'e') || (lower(0) == 'a' && lower(1) == 'w')))
        return true;
    // "Re[2]:", as some programs count the replies.
    if (subject.size() < 5 || lower(0) != 'r' || lower(1) != 'e' || subject[2] != '[')
        return false;
    // For "Re[12]:" the scan starts at 3 and stops at 5, on the bracket, with the colon at 6.
    // "Re[]:" leaves the index at 3 and is refused, since at least one digit is needed.
    std::size_t i = 3;
    while (i < subject.size() && g_ascii_isdigit(subject[i]))
        ++i;
    return i > 3 && i + 1 < subject.size() && subject[i] == ']' && subject[i + 1] == ':';
}

} // namespace

std::string ReplyDrafts::replySubject(std::string_view subject)
{
    // Flattened before the test, so the prefix is looked for in the very text that is returned.
    std::string flat = displayLine(subject);
    if (startsWithReplyPrefix(flat))
        return flat;
    return "Re: " + flat;
}

std::string ReplyDrafts::quoted(std::string_view plainText)
{
    // The first line gets its marker here and each later one after its LF. Empty text therefore
    // gives "> ", and text ending in LF ends with a bare marker.
    std::string quoted = "> ";
    quoted.reserve(plainText.size() + plainText.size() / 16 + 2);
    for (std::size_t i = 0; i < plainText.size(); ++i) {
        const char c = plainText[i];
        if (c == '\r' && i + 1 < plainText.size() && plainText[i + 1] == '\n')
            continue;
        quoted += c;
        if (c == '\n')
            quoted += "> ";
    }
    return quoted;
}

ComposeDraft ReplyDrafts::make(const mail::MailMessage& message, bool replyToAll, std::string_view ownAddress)
{
    ComposeDraft draft;
    // A reference into the message, not a copy; the filter below reads the same list that filled
    // the To field.
    const auto& answerList = message.replyTo.empty() ? message.from : message.replyTo;
    draft.to = joined(answerList);

    if (replyToAll) {
        const std::string own = casefolded(ownAddress);
        std::vector<MailAddress> copies;
        auto keep = [&](const MailAddress& address) {
            if (!own.empty() && casefolded(address.email) == own)
                return;
            // Unlike the own address, those already answered are compared byte for byte.
            for (const auto& answered : answerList) {
                if (answered.email == address.email)
                    return;
            }
            copies.push_back(address);
        };
        // To goes before Cc, so the copies keep the order of the message.
        for (const auto& address : message.to)
            keep(address);
        for (const auto& address : message.cc)
            keep(address);
        draft.cc = joined(copies);
    }

    draft.subject = replySubject(message.subject);

    std::string sender;
    if (!message.from.empty())
        sender = displayLine(
            message.from.front().name.empty() ? message.from.front().email : message.from.front().name);
    // The translation is the format string and must keep its single %s. The sender is only an
    // argument, so percent signs in a name are printed as they are.
    std::unique_ptr<gchar, decltype(&g_free)> attribution(
        g_strdup_printf(tr("%s wrote:"), sender.c_str()), g_free);
    draft.body = "\n\n" + std::string(attribution.get()) + "\n" + quoted(message.plainText.value_or(""));

    draft.inReplyTo = message.messageID;
    draft.references = message.references;
    return draft;
}

} // namespace trellisbay::ui
