#include "mail/mail_message.h"

#include "mail/mime_text.h"
#include "model/i18n.h"
#include "model/text_trim.h"

#include <glib.h>

namespace trellisbay::mail {

namespace {

constexpr std::size_t maxFileNameBytes = 255;

bool isUnsafeInFileName(gunichar c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true; // NUL, controls, DEL, C1 controls
    if (c >= 0x202A && c <= 0x202E)
        return true; // bidirectional embeddings and overrides
    if (c >= 0x2066 && c <= 0x2069)
        return true; // bidirectional isolates
    return false;
}

// Cuts a UTF-8 text to at most `limit` bytes without splitting a character, keeping a short extension.
std::string cutToBytes(const std::string& name, std::size_t limit)
{
    if (name.size() <= limit)
        return name;
    std::string extension;
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0 && name.size() - dot <= 16)
        extension = name.substr(dot);
    const std::size_t keep = limit - extension.size();
    const char* start = name.c_str();
    const char* p = start;
    while (*p) {
        const char* next = g_utf8_next_char(p);
        if (static_cast<std::size_t>(next - start) > keep)
            break;
        p = next;
    }
    return std::string(start, static_cast<std::size_t>(p - start)) + extension;
}

} // namespace

std::string MailAttachment::safeFileName(std::string_view name)
{
    // Invalid UTF-8 becomes replacement characters first so that the filter below sees real characters.
    std::string withoutNul(name);
    std::erase(withoutNul, '\0');
    gchar* valid = g_utf8_make_valid(withoutNul.data(), static_cast<gssize>(withoutNul.size()));
    std::string text(valid);
    g_free(valid);

    // Last path component, whichever separator the sender's system used.
    std::size_t separator = text.find_last_of("/\\");
    if (separator != std::string::npos)
        text.erase(0, separator + 1);

    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (!isUnsafeInFileName(c))
            cleaned.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    cleaned = std::string(model::trimHorizontalSpace(cleaned));
    cleaned = cutToBytes(cleaned, maxFileNameBytes);

    bool onlyDots = cleaned.find_first_not_of('.') == std::string::npos;
    if (onlyDots) // empty, ".", ".." and the like
        return tr("Attachment");
    return cleaned;
}

MailMessage MailMessage::parse(std::string_view raw)
{
    // The tree only lives for this call, so it can point into the caller's bytes.
    const MIMEPart root = MIMEPart::parseBorrowed(raw, 0);
    MailMessage message;
    message.subject = MIMEText::decodeEncodedWords(root.header("Subject").value_or(""));
    // Address lists are split on the raw header and only display names are decoded afterwards: a decoded
    // name may hold commas or angle brackets, which must not turn into extra addresses.
    auto addresses = [&root](std::string_view name) {
        auto value = root.header(name);
        return value ? MailAddress::parseHeaderList(*value) : std::vector<MailAddress>();
    };
    message.from = addresses("From");
    message.to = addresses("To");
    message.cc = addresses("Cc");
    message.replyTo = addresses("Reply-To");
    if (auto date = root.header("Date"))
        message.date = MailDate::parse(*date);
    if (auto id = root.header("Message-ID"))
        message.messageID = std::string(model::trimHorizontalSpace(*id));
    message.references = root.header("References");
    collectBodies(root, message);
    return message;
}

void MailMessage::collectBodies(const MIMEPart& part, MailMessage& message)
{
    if (part.isMultipart()) {
        for (const MIMEPart& child : part.parts)
            collectBodies(child, message);
        return;
    }
    auto addAttachment = [&] {
        auto name = part.filename();
        std::string_view body = part.body.view();
        message.attachments.push_back(MailAttachment { model::Uuid::random(),
            name ? MIMEText::decodeEncodedWords(*name) : std::string(tr("Attachment")), part.mediaType,
            std::vector<std::uint8_t>(body.begin(), body.end()) });
    };
    if (part.isAttachment()) {
        addAttachment();
        return;
    }
    if (part.mediaType == "text/plain") {
        if (!message.plainText)
            message.plainText = part.text();
        return;
    }
    if (part.mediaType == "text/html") {
        if (!message.html)
            message.html = part.text();
        return;
    }
    if (part.mediaType.starts_with("text/"))
        return;
    addAttachment();
}

} // namespace trellisbay::mail
