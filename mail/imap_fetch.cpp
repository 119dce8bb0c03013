/*
 * Turns the parsed attributes of a FETCH answer into a MailSummary, and reads the numbers, dates
 * and address lists found in such answers. summaryFromAttributes() drives the work: it gives up
 * without a readable UID, then fills each remaining field on its own, so one bad item does not
 * spoil the others. Every number, the parts of a date included, ends in decimal(), where digits
 * and overflow are checked; its callers differ in the limit and in whether a plus sign may lead.
 */
#include "mail/imap_fetch.h"

#include "mail/mail_date.h"

#include <glib.h>

#include <array>
#include <cstdint>
#include <memory>

#include "mail/mime_text.h"
#include "mail/utf8.h"
#include "model/text_trim.h"

namespace trellisbay::mail {

namespace {

// Decimal digits only, with overflow checks; nothing for an empty text or anything else.
std::optional<std::uint64_t> decimal(std::string_view digits, std::uint64_t limit)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tests before multiplying, because value * 10 + digit could wrap and then look small.
        // With the limit 4294967295 and value 429496729, a digit 5 gives (4294967295 - 5) / 10 =
        // 429496729 and passes, while a digit 6 gives 429496728 and is refused.
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::uint64_t> unsignedNumber(std::string_view text, std::uint64_t limit)
{
    // Just one plus sign is removed: "+7" is 7, while "++7" and a lone "+" fail in decimal().
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return decimal(text, limit);
}

std::optional<std::string> textOf(const IMAPValue::Dictionary& attributes, std::string_view key)
{
    auto found = attributes.find(key);
    if (found == attributes.end())
        return std::nullopt;
    return found->second.decodeText();
}

// Envelope strings carry no charset: the charset fallbacks decide, then encoded words are decoded.
std::string decodedEnvelopeText(const IMAPValue& value)
{
    std::optional<std::string> bytes = value.data();
    if (!bytes)
        return {};
    return MIMEText::decodeEncodedWords(MIMEText::decode(std::string_view(*bytes)));
}

// Reads exactly `count` digits, so a sign or blank inside the field fails. The limit 9999 covers
// four digits, the widest field asked for.
std::optional<int> digitsAt(std::string_view text, std::size_t at, std::size_t count)
{
    if (at + count > text.size())
        return std::nullopt;
    auto value = decimal(text.substr(at, count), 9999);
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

} // namespace

std::optional<std::uint32_t> parseUID(std::string_view text)
{
    auto value = unsignedNumber(text, UINT32_MAX);
    return value ? std::optional<std::uint32_t>(std::uint32_t(*value)) : std::nullopt;
}

std::optional<std::int64_t> parseCount(std::string_view text)
{
    auto value = unsignedNumber(text, INT64_MAX);
    return value ? std::optional<std::int64_t>(std::int64_t(*value)) : std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> parseInternalDate(std::string_view text)
{
    using namespace std::chrono;
    // d-MMM-yyyy HH:mm:ss Z, e.g. " 5-Mar-2024 14:03:09 +0100" (the day may be one digit).
    text = model::trimHorizontalSpace(text);
    std::size_t dash = text.find('-');
    if (dash != 1 && dash != 2)
        return std::nullopt;
    auto day = digitsAt(text, 0, dash);
    // The fixed length is what makes the indexing of `rest` below valid: "5-Mar-2024 14:03:09
    // +0100" must have 1 + 24 = 25 characters, which leaves 20 after the month. In a shorter text
    // rest[15] could lie beyond the end.
    if (!day || text.size() != dash + 24)
        return std::nullopt;
    static constexpr std::array<std::string_view, 12> months
        = { "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC" };
    std::string month = Utf8::upper(text.substr(dash + 1, 3));
    unsigned monthNumber = 0;
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (months[i] == month)
            monthNumber = unsigned(i + 1);
    }
    std::string_view rest = text.substr(dash + 4); // "-yyyy HH:mm:ss +hhmm"
    if (monthNumber == 0 || rest[0] != '-' || rest[5] != ' ' || rest[8] != ':' || rest[11] != ':'
        || rest[14] != ' ' || (rest[15] != '+' && rest[15] != '-'))
        return std::nullopt;
    auto year = digitsAt(rest, 1, 4);
    auto hour = digitsAt(rest, 6, 2);
    auto minute = digitsAt(rest, 9, 2);
    auto second = digitsAt(rest, 12, 2);
    auto zoneHours = digitsAt(rest, 16, 2);
    auto zoneMinutes = digitsAt(rest, 18, 2);
    if (!year || !hour || !minute || !second || !zoneHours || !zoneMinutes)
        return std::nullopt;
    if (*hour > 23 || *minute > 59 || *second > 59 || *zoneHours > 23 || *zoneMinutes > 59)
        return std::nullopt;
    // The clock counts nanoseconds in 64 bits (1677 to 2262); the years a Date header may give.
    if (*year < 1900 || *year > 2200)
        return std::nullopt;
    year_month_day date { std::chrono::year(*year), std::chrono::month(monthNumber),
        std::chrono::day(unsigned(*day)) };
    // Refuses days the month lacks, such as 29 February 2023, and day 0, which digitsAt() lets
    // through.
    if (!date.ok())
        return std::nullopt;
    // The zone says how far local time is ahead of UTC, so the signed offset is subtracted at the
    // end: 14:03:09 +0100 becomes 13:03:09 UTC, and 14:03:09 -0500 becomes 19:03:09 UTC.
    seconds offset = hours(*zoneHours) + minutes(*zoneMinutes);
    if (rest[15] == '-')
        offset = -offset;
    sys_seconds local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
    // Years 0000 to 9999 are four digits too; what the clock cannot hold is no date.
    return MailDate::instantOf(local - offset);
}

std::vector<MailAddress> addressListFromEnvelope(std::size_t position, const IMAPValue::List& envelope)
{
    std::vector<MailAddress> addresses;
    if (position >= envelope.size() || !envelope[position].isList())
        return addresses;
    for (const IMAPValue& structure : envelope[position].elements()) {
        const IMAPValue::List& fields = structure.elements();
        // An address structure holds name, route, mailbox and host in that order, so index 3 must
        // exist before the reads below.
        if (!structure.isList() || fields.size() <= 3)
            continue;
        // A group marker has NIL for its host (and for its mailbox at the group's end).
        std::optional<std::string> mailbox = fields[2].decodeText();
        std::optional<std::string> host = fields[3].decodeText();
        if (!mailbox || !host)
            continue;
        addresses.push_back(MailAddress { decodedEnvelopeText(fields[0]), *mailbox + "@" + *host });
    }
    return addresses;
}

std::optional<MailSummary> summaryFromAttributes(const IMAPValue::Dictionary& attributes)
{
    std::optional<std::string> uidText = textOf(attributes, "UID");
    // IMAPSession fetches, flags and moves messages by UID, so a summary without one could not be
    // acted on.
    if (!uidText)
        return std::nullopt;
    std::optional<std::uint32_t> uid = parseUID(*uidText);
    if (!uid)
        return std::nullopt;

    MailSummary summary;
    summary.uid = *uid;

    // IMAP flags ignore case; upper case gives "\Seen" and "\SEEN" one spelling.
    if (auto flags = attributes.find("FLAGS"); flags != attributes.end()) {
        for (const IMAPValue& flag : flags->second.elements()) {
            if (auto text = flag.decodeText())
                summary.flags.insert(Utf8::upper(*text));
        }
    }

    // A size that is no number, negative or beyond 64 bits is unreadable: 0.
    if (auto sizeText = textOf(attributes, "RFC822.SIZE")) {
        summary.size = parseCount(*sizeText).value_or(0);
    }

    if (auto dateText = textOf(attributes, "INTERNALDATE"))
        summary.date = parseInternalDate(*dateText);

    // Gives the reference below an empty list to bind to when there is no ENVELOPE; the size
    // checks that follow then leave subject, sender and recipients at their defaults.
    static const IMAPValue::List noEnvelope;
    auto envelopeValue = attributes.find("ENVELOPE");
    const IMAPValue::List& envelope
        = envelopeValue != attributes.end() ? envelopeValue->second.elements() : noEnvelope;
    if (envelope.size() >= 2)
        summary.subject = decodedEnvelopeText(envelope[1]);
    std::vector<MailAddress> from = addressListFromEnvelope(2, envelope);
    if (!from.empty())
        summary.from = std::move(from.front());
    summary.to = addressListFromEnvelope(5, envelope);
    return summary;
}

} // namespace trellisbay::mail
