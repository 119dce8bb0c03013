// Feeds arbitrary bytes to the MIME reader: it must never crash, hang or hand out an unsafe file name.
#include "mail/mail_message.h"
#include "mail/mime_header_value.h"
#include "mail/mime_part.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Reports which property broke before stopping, so that a finding explains itself.
#define check(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "mime_reader_fuzz: %s (line %d)\n", #condition, __LINE__);                  \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// Valid UTF-8, where NUL (which GLib's check refuses) counts as a character like any other.
bool validUTF8(std::string_view text)
{
    while (!text.empty()) {
        std::size_t nul = text.find('\0');
        std::string_view piece = text.substr(0, nul);
        if (!g_utf8_validate(piece.data(), static_cast<gssize>(piece.size()), nullptr))
            return false;
        text = nul == std::string_view::npos ? std::string_view() : text.substr(nul + 1);
    }
    return true;
}

std::size_t countParts(const trellisbay::mail::MIMEPart& part, int depth)
{
    check(depth <= trellisbay::mail::MIMEPart::maxDepth);
    std::size_t count = 1;
    for (const auto& child : part.parts)
        count += countParts(child, depth + 1);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace trellisbay::mail;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    const MailMessage message = MailMessage::parse(raw);
    check(validUTF8(message.subject));
    if (message.plainText)
        check(validUTF8(*message.plainText));
    if (message.html)
        check(validUTF8(*message.html));
    for (const MailAttachment& attachment : message.attachments) {
        const std::string name = attachment.saveName();
        check(!name.empty() && name != "." && name != ".." && name.size() <= 255);
        check(name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
        check(validUTF8(name));
        check(attachment.data.size() <= size);
    }

    const MIMEPart root = MIMEPart::parseBorrowed(raw);
    check(countParts(root, 0) <= MIMEPart::maxParts + 1);

    // Structured header values on their own, as the first line of the input.
    MIMEHeaderValue::parse(raw.substr(0, raw.find('\n')));
    return 0;
}
