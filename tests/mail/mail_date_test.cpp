/*
 * Checks reading and writing of mail dates against fixed instants in UTC. The parse tests compare
 * each text with an instant built by utc(), so the offset in the text must already be taken out of
 * the result. The format tests go the other way, first with an offset passed in, then with the
 * computer's zone, which LocalZone replaces through the TZ variable. That variable belongs to the
 * whole process, so each LocalZone has to end before another test relies on the zone. The last
 * test joins both directions.
 */
#include "mail/mail_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using trellisbay::mail::MailDate;
using namespace std::chrono;

namespace {

MailDate::Instant utc(int y, unsigned mo, unsigned d, int h, int mi, int s)
{
    return sys_days { year { y } / month { mo } / day { d } } + hours { h } + minutes { mi } + seconds { s };
}

struct ParseCase {
    const char* text;
    MailDate::Instant expected;
};

TEST(MailDate, ReadsRfc5322Dates)
{
    // The offset is subtracted: 14:03:09 -0530 becomes 19:33:09. Short years are completed, so 24
    // is 2024, 99 is 1999 and 103 is 1900 + 103 = 2003. The weekday must be a known name but is
    // not checked against the date: 5 March 2003 was a Wednesday, yet the case with Fri is read.
    // Second 60 carries over, here into 1 March.
    const ParseCase cases[] = {
        { "Tue, 5 Mar 2024 14:03:09 +0100", utc(2024, 3, 5, 13, 3, 9) },
        { "Tue, 05 Mar 2024 14:03:09 -0530", utc(2024, 3, 5, 19, 33, 9) },
        { "5 Mar 2024 14:03:09 +0000", utc(2024, 3, 5, 14, 3, 9) }, // no weekday
        { "Tue, 5 Mar 2024 14:03 +0100", utc(2024, 3, 5, 13, 3, 0) }, // no seconds
        { "5 Mar 2024 14:03 -0000", utc(2024, 3, 5, 14, 3, 0) },
        { "Tue, 5 Mar 2024 14:03:09 GMT", utc(2024, 3, 5, 14, 3, 9) }, // zone name
        { "Tue, 5 Mar 2024 14:03:09 UT", utc(2024, 3, 5, 14, 3, 9) },
        { "Tue, 5 Mar 2024 14:03:09 EST", utc(2024, 3, 5, 19, 3, 9) },
        { "Tue, 5 Mar 2024 14:03:09 PDT", utc(2024, 3, 5, 21, 3, 9) },
        { "Tue, 5 Mar 2024 14:03:09 CET", utc(2024, 3, 5, 13, 3, 9) },
        { "Tue, 5 Mar 2024 14:03:09 Z", utc(2024, 3, 5, 14, 3, 9) }, // military
        { "Tue, 5 Mar 2024 14:03:09 +0100 (CET)", utc(2024, 3, 5, 13, 3, 9) },
        { "Tue, 5 Mar 2024 14:03:09 +0100 (Mitteleurop. Zeit)  ", utc(2024, 3, 5, 13, 3, 9) },
        { "  Tue,  5 Mar 2024\t14:03:09 +0100  ", utc(2024, 3, 5, 13, 3, 9) },
        { "Tue , 5 mar 2024 14:03:09 +0100", utc(2024, 3, 5, 13, 3, 9) },
        { "Tue, 5 Mar 24 14:03:09 +0100", utc(2024, 3, 5, 13, 3, 9) }, // two-digit years
        { "Fri, 5 Mar 99 14:03:09 +0100", utc(1999, 3, 5, 13, 3, 9) },
        { "Fri, 5 Mar 103 14:03:09 +0000", utc(2003, 3, 5, 14, 3, 9) }, // three digits
        { "Thu, 29 Feb 2024 23:59:60 +0000", utc(2024, 3, 1, 0, 0, 0) }, // leap second
        { "Thu, 1 Jan 1970 00:00:00 +1400", utc(1969, 12, 31, 10, 0, 0) },
        // Comments may stand between any two tokens.
        { "Wed, 20 Sep 1995 00:19:00 (EDT) -0400", utc(1995, 9, 20, 4, 19, 0) },
        { "(sent) Tue,(x)5 Mar 2024 (a (nested \\) one) b)14:03:09 +0100", utc(2024, 3, 5, 13, 3, 9) },
    };
    for (const ParseCase& c : cases) {
        const auto parsed = MailDate::parse(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(MailDate, GarbageGivesNoDate)
{
    // Each text breaks one rule and must give an empty result instead of a corrected date: 30 Feb
    // does not roll over into March, and offset minutes stop at 59, so +0160 is refused. Numbers
    // too long for an integer must fail rather than wrap round.
    for (const char* text : {
             "", "yesterday",
             "2024-03-05T14:03:09Z", // ISO 8601
             "2024-03-05 14:03:09 +0100",
             "Tue, 5 Mar 2024 14:03:09", // no zone
             "Tue, 5 Mar 2024 14:03:09 +01", // short offset
             "Tue, 5 Mar 2024 14:03:09 +2400", "Tue, 5 Mar 2024 14:03:09 +0160",
             "Tue, 5 Mar 2024 14:03:09 XYZ", "Tue, 5 Mar 2024 14:03:09 J", "Tue, 30 Feb 2024 14:03:09 +0000",
             "Tue, 5 Mrz 2024 14:03:09 +0000", // German month
             "Die, 5 Mar 2024 14:03:09 +0000",
             "Tue 5 Mar 2024 14:03:09 +0000", // weekday without comma
             "Tue, 5 Mar 2024 24:00:00 +0000", "Tue, 5 Mar 2024 14:61:00 +0000",
             "Tue, 5 Mar 2024 14:03:09 +0100 trailing", "Tue, 5 Mar 2024 14:03:09 +0100 (open",
             "Tue, 5 Mar 2024 (open 14:03:09 +0100", "Tue, 5 Mar 99999999999999999999 14:03:09 +0000",
             "Tue, 999999999999 Mar 2024 14:03:09 +0000", "Tue, 5 Mar 1899 14:03:09 +0000",
             "Tue, 5 Mar 9999 14:03:09 +0000", // beyond what the clock holds
         }) {
        EXPECT_FALSE(MailDate::parse(text)) << text;
    }
}

TEST(MailDate, FormatsWithAFixedOffset)
{
    // The 750 milliseconds must be cut off, not rounded up to second 10.
    const auto instant = utc(2024, 3, 5, 13, 3, 9) + milliseconds { 750 };
    EXPECT_EQ(MailDate::format(instant, 3600), "Tue, 5 Mar 2024 14:03:09 +0100");
    EXPECT_EQ(MailDate::format(instant, 0), "Tue, 5 Mar 2024 13:03:09 +0000");
    EXPECT_EQ(MailDate::format(instant, -(9 * 3600 + 30 * 60)), "Tue, 5 Mar 2024 03:33:09 -0930");
    // One minute of offset moves 23:59:59 to 00:00:59 of the next day, so weekday, day, month and
    // year must come from the shifted time.
    EXPECT_EQ(MailDate::format(utc(1999, 12, 31, 23, 59, 59), 60), "Sat, 1 Jan 2000 00:00:59 +0001");
}

// The writer uses the computer's zone; this swaps TZ for the test's length.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
    {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        // tzset makes the C library read TZ again, so the restored zone takes effect at once.
        tzset();
    }

private:
    // Empty means that TZ was not set at all, which differs from being set to an empty text; the
    // destructor then removes it.
    std::optional<std::string> saved_;
};

TEST(MailDate, FormatsInTheLocalZone)
{
    const auto winter = utc(2024, 1, 15, 12, 0, 0);
    // Both instants are noon in UTC, so the Berlin results, one hour apart, show that the offset
    // is looked up for the instant given and not for today.
    const auto summer = utc(2024, 7, 15, 12, 0, 0);
    {
        LocalZone zone("Europe/Berlin");
        EXPECT_EQ(MailDate::format(winter), "Mon, 15 Jan 2024 13:00:00 +0100");
        EXPECT_EQ(MailDate::format(summer), "Mon, 15 Jul 2024 14:00:00 +0200");
    }
    {
        LocalZone zone("America/New_York");
        EXPECT_EQ(MailDate::format(winter), "Mon, 15 Jan 2024 07:00:00 -0500");
    }
    {
        LocalZone zone("Asia/Kolkata");
        EXPECT_EQ(MailDate::format(summer), "Mon, 15 Jul 2024 17:30:00 +0530");
    }
}

TEST(MailDate, WrittenDatesReadBack)
{
    LocalZone zone("Europe/Berlin");
    // The written text has no fractions of a second, so without this rounding down the instant
    // read back would differ.
    const auto now = floor<seconds>(system_clock::now());
    EXPECT_EQ(MailDate::parse(MailDate::format(now)), now);
}

} // namespace
