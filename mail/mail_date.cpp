/*
 * Reads RFC 5322 dates into clock instants and writes instants back as such dates. parse() cuts a
 * trailing comment, then moves one Reader cursor over the text field by field and gives nothing as
 * soon as a field does not fit. The local time it has read becomes UTC by subtracting the zone and
 * passes through instantOf() for the range check. format() goes the other way, adding the offset
 * before it splits the time into fields. Names come from fixed English tables, so the locale plays
 * no part.
 */
#include "mail/mail_date.h"

#include "mail/utf8.h"
#include "model/text_trim.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace trellisbay::mail {

namespace {

using namespace std::chrono;

// Sunday stands first because format() indexes this with weekday::c_encoding(), where Sunday is 0.
constexpr std::array<const char*, 7> kWeekdays = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
constexpr std::array<const char*, 12> kMonths
    = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

struct NamedZone {
    const char* name;
    // Counted east of UTC, so EST is -300.
    int minutes;
};

// RFC 5322 zone names and a few unambiguous European and Asian ones. The
// military letters carry no reliable meaning (RFC 5322 §4.3) and are read as
// UTC; "J" is not a zone.
constexpr NamedZone kZones[] = {
    { "UT", 0 },
    { "UTC", 0 },
    { "GMT", 0 },
    { "Z", 0 },
    { "EST", -5 * 60 },
    { "EDT", -4 * 60 },
    { "CST", -6 * 60 },
    { "CDT", -5 * 60 },
    { "MST", -7 * 60 },
    { "MDT", -6 * 60 },
    { "PST", -8 * 60 },
    { "PDT", -7 * 60 },
    { "WET", 0 },
    { "WEST", 60 },
    { "CET", 60 },
    { "CEST", 120 },
    { "EET", 120 },
    { "EEST", 180 },
    { "MSK", 180 },
    { "JST", 9 * 60 },
};

bool isLineTerminator(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Drops a trailing comment such as " (CET)": from the first "(" on the last
// line up to a ")" that only white space follows, with the white space
// directly in front of the "(".
std::string_view removeTrailingComment(std::string_view text)
{
    // The first pass finds the last character that is not white space. Unless it is a ")", there
    // is no trailing comment and the text stays whole.
    std::size_t closeBegin = std::string_view::npos;
    char32_t last = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t begin = pos;
        const char32_t c = Utf8::next(text, pos);
        if (!Utf8::isWhiteSpace(c)) {
            closeBegin = begin;
            last = c;
        }
    }
    if (last != ')')
        return text;

    std::size_t cut = std::string_view::npos;
    std::size_t spaceBegin = std::string_view::npos;
    for (std::size_t pos = 0; pos < closeBegin;) {
        const std::size_t begin = pos;
        const char32_t c = Utf8::next(text, pos);
        // Only the last line counts, so a line break forgets an earlier "(".
        if (isLineTerminator(c))
            cut = std::string_view::npos;
        // spaceBegin still describes the white space before this character, because it is updated
        // further down. In "+0100 (CET)" it is 5, so the cut leaves "+0100".
        if (c == '(' && cut == std::string_view::npos)
            cut = spaceBegin != std::string_view::npos ? spaceBegin : begin;
        if (Utf8::isWhiteSpace(c)) {
            if (spaceBegin == std::string_view::npos)
                spaceBegin = begin;
        } else {
            spaceBegin = std::string_view::npos;
        }
    }
    return cut == std::string_view::npos ? text : text.substr(0, cut);
}

// Folds ASCII letters only. Both texts must end together, so "Sept" does not match "Sep".
bool equalsIgnoringCase(std::string_view a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// A cursor over the trimmed date text. Numbers have a bounded count of
// digits, so nothing can overflow.
class Reader {
public:
    explicit Reader(std::string_view text)
        : text_(text)
    {
    }

    bool atEnd() const { return pos_ >= text_.size(); }

    // Folding white space and comments between tokens (RFC 5322 CFWS, as in
    // "00:19:00 (EDT) -0400"); true when there was some. An unclosed comment
    // is left in place, so the date fails to read.
    bool skipSpace()
    {
        // parse() tests the result wherever a gap is required: "5Mar" fails, while a comment
        // alone, as in "5(x)Mar", is gap enough.
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            if (text_[pos_] == '(') {
                const std::size_t end = commentEnd(pos_);
                if (end == std::string_view::npos)
                    break;
                pos_ = end;
                continue;
            }
            std::size_t next = pos_;
            const char32_t c = Utf8::next(text_, next);
            if (!Utf8::isBlank(c) && c != '\r' && c != '\n')
                break;
            pos_ = next;
        }
        return pos_ > start;
    }

    bool consume(char c)
    {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // The whole run of digits must fit the limits: with 1 and 2, "123" gives nothing instead of
    // 12. On failure the cursor does not move.
    std::optional<int> number(std::size_t minDigits, std::size_t maxDigits)
    {
        std::size_t count = 0;
        int value = 0;
        while (pos_ + count < text_.size() && text_[pos_ + count] >= '0' && text_[pos_ + count] <= '9') {
            if (++count > maxDigits)
                return std::nullopt;
            value = value * 10 + (text_[pos_ + count - 1] - '0');
        }
        if (count < minDigits)
            return std::nullopt;
        pos_ += count;
        return value;
    }

    // The result may be empty, in which case the cursor has not moved.
    std::string_view letters()
    {
        const std::size_t start = pos_;
        while (pos_ < text_.size()
            && ((text_[pos_] >= 'A' && text_[pos_] <= 'Z') || (text_[pos_] >= 'a' && text_[pos_] <= 'z')))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }

    std::size_t position() const { return pos_; }
    void reset(std::size_t pos) { pos_ = pos; }

private:
    // The position behind the comment opening at pos, nested comments and
    // quoted characters included; npos when it is not closed.
    std::size_t commentEnd(std::size_t pos) const
    {
        // pos must be at a "(", so depth is at least 1 before a ")" can lower it.
        std::size_t depth = 0;
        for (; pos < text_.size(); ++pos) {
            const char c = text_[pos];
            // A backslash quotes the next character, so "\)" closes nothing.
            if (c == '\\') {
                ++pos;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0)
                    return pos + 1;
            }
        }
        return std::string_view::npos;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Gives minutes east of UTC. "+0130" reads as 130, which splits into 1 hour and 30 minutes and
// gives 90; "-0500" gives -300. A sign demands exactly four digits; without a sign, a name must
// follow.
std::optional<int> readZoneMinutes(Reader& reader)
{
    const bool plus = reader.consume('+');
    if (plus || reader.consume('-')) {
        const std::size_t start = reader.position();
        const auto digits = reader.number(4, 4);
        if (!digits || reader.position() - start != 4)
            return std::nullopt;
        const int hours = *digits / 100;
        const int minutes = *digits % 100;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        return (plus ? 1 : -1) * (hours * 60 + minutes);
    }
    const std::string_view name = reader.letters();
    if (name.size() == 1) {
        // Clearing this bit turns a lower-case ASCII letter into upper case, and letters() returns
        // nothing but ASCII letters.
        const char letter = static_cast<char>(name[0] & ~0x20);
        return letter == 'J' ? std::nullopt : std::optional<int>(0);
    }
    for (const NamedZone& zone : kZones) {
        if (equalsIgnoringCase(name, zone.name))
            return zone.minutes;
    }
    // An unknown name, or none at all, makes the date unreadable rather than passing for UTC.
    return std::nullopt;
}

// RFC 5322 §4.3: two-digit years from 50 are in the 1900s, below 50 in the
// 2000s; three-digit years count from 1900.
int fullYear(int year, std::size_t digits)
{
    // The count of digits decides, not the value: "05" is 2005, "99" is 1999 and "124" is 2024,
    // whereas "0005" stays 5 and is rejected by parse().
    if (digits == 2)
        return year < 50 ? 2000 + year : 1900 + year;
    if (digits == 3)
        return 1900 + year;
    return year;
}

} // namespace

std::optional<MailDate::Instant> MailDate::parse(std::string_view text)
{
    Reader reader(model::trimHorizontalSpace(removeTrailingComment(text)));

    // Optional "Tue," (white space allowed before the comma).
    reader.skipSpace();
    const std::size_t start = reader.position();
    const std::string_view weekday = reader.letters();
    if (!weekday.empty()) {
        bool known = false;
        // Only the name is checked, not whether it suits the date.
        for (const char* name : kWeekdays)
            known = known || equalsIgnoringCase(weekday, name);
        reader.skipSpace();
        if (!known || !reader.consume(','))
            return std::nullopt;
        reader.skipSpace();
    } else {
        reader.reset(start);
    }

    const auto dayNumber = reader.number(1, 2);
    if (!dayNumber || !reader.skipSpace())
        return std::nullopt;

    const std::string_view monthName = reader.letters();
    // 0 stands for no match, since months count from 1.
    unsigned monthNumber = 0;
    for (unsigned i = 0; i < kMonths.size(); ++i) {
        if (equalsIgnoringCase(monthName, kMonths[i]))
            monthNumber = i + 1;
    }
    if (monthNumber == 0 || !reader.skipSpace())
        return std::nullopt;

    const std::size_t yearStart = reader.position();
    const auto yearNumber = reader.number(2, 4);
    if (!yearNumber)
        return std::nullopt;
    // The digit count is taken from how far the cursor moved, because the number itself loses
    // leading zeros.
    const int yearValue = fullYear(*yearNumber, reader.position() - yearStart);
    if (!reader.skipSpace())
        return std::nullopt;

    const auto hour = reader.number(1, 2);
    if (!hour || !reader.consume(':'))
        return std::nullopt;
    const auto minute = reader.number(1, 2);
    if (!minute)
        return std::nullopt;
    // Seconds may be left out and then count as 0, but a second colon without digits behind it is
    // an error.
    std::optional<int> second = 0;
    if (reader.consume(':')) {
        second = reader.number(1, 2);
        if (!second)
            return std::nullopt;
    }
    // A second of 60 is let through for leap seconds. The sum below carries it over, so 23:59:60
    // becomes 00:00:00 of the next day.
    if (*hour > 23 || *minute > 59 || *second > 60 || !reader.skipSpace())
        return std::nullopt;

    const auto zoneMinutes = readZoneMinutes(reader);
    if (!zoneMinutes)
        return std::nullopt;
    reader.skipSpace();
    if (!reader.atEnd())
        return std::nullopt;

    // The clock counts nanoseconds in 64 bits, which ends in 2262.
    if (yearValue < 1900 || yearValue > 2200)
        return std::nullopt;
    const year_month_day date { year { yearValue }, month { monthNumber },
        day { static_cast<unsigned>(*dayNumber) } };
    // Catches day 0 and days the month does not have, such as 30 Feb.
    if (!date.ok())
        return std::nullopt;

    // The fields are summed as if they were UTC, then the zone is taken off: 14:03:09 +0100
    // becomes 13:03:09 UTC.
    const sys_seconds local = sys_days { date } + hours { *hour } + minutes { *minute } + seconds { *second };
    return instantOf(local - minutes { *zoneMinutes });
}

std::optional<MailDate::Instant> MailDate::instantOf(sys_seconds time)
{
    // The limits are rounded inwards to whole seconds and compared in seconds. The conversion at
    // the end multiplies into the clock's finer unit and would overflow for a time outside them.
    const auto earliest = ceil<seconds>(Instant::min());
    const auto latest = floor<seconds>(Instant::max());
    if (time.time_since_epoch() < earliest.time_since_epoch()
        || time.time_since_epoch() > latest.time_since_epoch())
        return std::nullopt;
    return time_point_cast<Instant::duration>(time);
}

std::string MailDate::format(Instant instant)
{
    // floor() also rounds down before 1970, where a plain cast would round towards zero.
    const auto whole = floor<seconds>(instant);
    const std::time_t time = static_cast<std::time_t>(whole.time_since_epoch().count());
    std::tm local {};
    tzset(); // pick up a change of the computer's zone since the last call
    // When no local time can be worked out, the date is written in UTC.
    if (!localtime_r(&time, &local))
        return format(instant, 0);
    return format(instant, local.tm_gmtoff);
}

std::string MailDate::format(Instant instant, long offsetSeconds)
{
    // Shifting the instant lets the UTC calendar types yield local fields: 13:03:09 with an offset
    // of 3600 is shown as 14:03:09.
    const sys_seconds shifted = floor<seconds>(instant) + seconds { offsetSeconds };
    const sys_days dayPoint = floor<days>(shifted);
    const year_month_day date { dayPoint };
    const hh_mm_ss time { shifted - dayPoint };
    const weekday dayOfWeek { dayPoint };

    const long offsetMinutes = offsetSeconds / 60;
    // The sign is printed apart from the digits, or an offset of less than an hour would lose it:
    // -1800 seconds has 0 hours and prints as -0030.
    const long absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %u %s %d %02ld:%02ld:%02ld %c%02ld%02ld",
        kWeekdays[dayOfWeek.c_encoding()], static_cast<unsigned>(date.day()),
        kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
        static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
        static_cast<long>(time.seconds().count()), offsetMinutes < 0 ? '-' : '+', absMinutes / 60,
        absMinutes % 60);
    return buffer;
}

} // namespace trellisbay::mail
