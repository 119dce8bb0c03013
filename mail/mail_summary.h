// One line of a folder's message list, as read from a FETCH answer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mail/mail_address.h"

namespace trellisbay::mail {

struct MailSummary {
    std::uint32_t uid = 0; // IMAP UID in its folder; identifies the summary
    std::string subject {}; // encoded words decoded; empty when none
    std::optional<MailAddress> from {}; // first address of the envelope's From
    std::vector<MailAddress> to {}; // the envelope's To, in order
    std::optional<std::chrono::system_clock::time_point> date {}; // INTERNALDATE, not the Date header
    std::set<std::string> flags {}; // upper-cased ("\SEEN", "\FLAGGED")
    std::int64_t size = 0; // RFC822.SIZE; 0 when missing or unreadable

    bool operator==(const MailSummary& other) const;
};

} // namespace trellisbay::mail

template <> struct std::hash<trellisbay::mail::MailSummary> {
    std::size_t operator()(const trellisbay::mail::MailSummary& summary) const noexcept;
};
