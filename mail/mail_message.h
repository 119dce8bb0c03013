// An incoming message as the mail views show it: decoded header fields, the first plain and HTML
// texts and the attachments.
#pragma once

#include "mail/mail_address.h"
#include "mail/mail_date.h"
#include "mail/mime_part.h"
#include "model/uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellisbay::mail {

struct MailAttachment {
    model::Uuid id; // new for every attachment of every parse
    std::string filename; // for display; comes from the message, never use it as a path
    std::string mediaType; // lower case
    std::vector<std::uint8_t> data; // after transfer decoding

    bool operator==(const MailAttachment&) const = default;

    // The name to save the attachment under: the last path component of `filename` without path
    // separators, "..", NUL, control characters or bidirectional overrides, at most 255 bytes, never
    // empty (falls back to the localised "Attachment").
    std::string saveName() const { return safeFileName(filename); }
    static std::string safeFileName(std::string_view name);
};

struct MailMessage {
    std::string subject;
    std::vector<MailAddress> from;
    std::vector<MailAddress> to;
    std::vector<MailAddress> cc;
    std::vector<MailAddress> replyTo;
    std::optional<MailDate::Instant> date;
    std::optional<std::string> messageID;
    std::optional<std::string> references;
    std::optional<std::string> plainText;
    std::optional<std::string> html;
    std::vector<MailAttachment> attachments;

    bool operator==(const MailMessage&) const = default;

    // Reads a whole raw message; never fails. Malformed input gives fewer or emptier fields.
    static MailMessage parse(std::string_view raw);

    // Adds the texts and attachments of `part` and its children, depth first, to `message`.
    static void collectBodies(const MIMEPart& part, MailMessage& message);
};

} // namespace trellisbay::mail
