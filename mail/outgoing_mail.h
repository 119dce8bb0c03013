// A message the user composed, and the writer of its raw RFC 5322 form: fixed header lines and one
// UTF-8 text/plain body in base64. The same bytes go to SMTP and to the Sent folder.
#pragma once

#include "mail/mail_address.h"
#include "mail/mail_date.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellisbay::mail {

struct OutgoingMail {
    MailAddress from;
    std::vector<MailAddress> to;
    std::vector<MailAddress> cc;
    std::vector<MailAddress> bcc; // receive the message through SMTP only; never written
    std::string subject;
    std::string body;
    std::optional<std::string> inReplyTo; // Message-ID of the message answered, angle brackets included
    std::optional<std::string> references; // References of the message answered

    bool operator==(const OutgoingMail&) const = default;

    // The raw message, dated in the computer's time zone. Every line stays within 998 octets, and no
    // value from the user can start a header line of its own: an address that would not fit beside
    // its name goes on a folded line of its own; one too long for any line throws MailError
    // (invalidInput).
    std::string render(MailDate::Instant sentAt) const;
    // The same with a fixed zone offset east of UTC, in seconds.
    std::string render(MailDate::Instant sentAt, long utcOffsetSeconds) const;

    // One address for a header: the bare address, an encoded name or a quoted name before it.
    static std::string formatAddress(std::string_view name, std::string_view email);
    // Header text as written after the header name: unchanged when it is printable ASCII, otherwise
    // UTF-8 B encoded words of at most 45 bytes each, one per folded line.
    static std::string encodeHeader(std::string_view text);
    // "<uuid@domain>" with the domain of the sender's address, "localhost" when it has none.
    static std::string makeMessageID(std::string_view senderEmail);

private:
    std::string renderWithDate(const std::string& date) const;
};

} // namespace trellisbay::mail
