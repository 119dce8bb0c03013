// Turning the data items of a FETCH answer into the engine's records.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "mail/imap_value.h"
#include "mail/mail_address.h"
#include "mail/mail_summary.h"

namespace trellisbay::mail {

// Decimal numbers in server answers, read with overflow checks: digits with an optional leading "+".
// A sign, blanks or a value beyond the type give nothing. For UIDs and UIDNEXT, and for sizes and counts.
std::optional<std::uint32_t> parseUID(std::string_view text);
std::optional<std::int64_t> parseCount(std::string_view text);

// The summary of one FETCH answer from its attribute dictionary; nothing without a readable UID.
// Every other missing or unreadable item gives the field's empty value.
std::optional<MailSummary> summaryFromAttributes(const IMAPValue::Dictionary& attributes);

// An INTERNALDATE text ("d-MMM-yyyy HH:mm:ss Z", English month names) as an instant; years outside
// 1900-2200 give nothing, as for a Date header.
std::optional<std::chrono::system_clock::time_point> parseInternalDate(std::string_view text);

// The addresses of the envelope's address list at `position` (From is 2, To is 5); group markers and
// structures without mailbox or host are skipped.
std::vector<MailAddress> addressListFromEnvelope(std::size_t position, const IMAPValue::List& envelope);

} // namespace trellisbay::mail
