// FETCH answers, as Dovecot writes them, turned into message summaries.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "mail/imap_fetch.h"

namespace trellisbay::mail {
namespace {

using namespace std::chrono;
using namespace std::string_literals;

// What the IMAP code does with one untagged FETCH line (it hands it over without the "* ").
std::optional<MailSummary> summaryOf(std::string_view line)
{
    if (line.substr(0, 2) == "* ")
        line.remove_prefix(2);
    IMAPValue::List values;
    std::size_t position = 0;
    while (position < line.size()) {
        if (line[position] == ' ') {
            ++position;
            continue;
        }
        auto parsed = IMAPValue::parse(line, position);
        if (!parsed) {
            ADD_FAILURE() << "unreadable line: " << parsed.error;
            return std::nullopt;
        }
        values.push_back(std::move(*parsed.value));
    }
    if (values.size() < 3 || values[1].decodeText() != "FETCH" || !values[2].isList()) {
        ADD_FAILURE() << "not a FETCH line";
        return std::nullopt;
    }
    return summaryFromAttributes(IMAPValue::attributeDictionary(values[2].takeElements()));
}

system_clock::time_point utc(int y, unsigned m, unsigned d, int h, int min, int s)
{
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min) + seconds(s);
}

TEST(IMAPFetchTest, DovecotAnswers)
{
    auto full = summaryOf(
        "* 3 FETCH (UID 1207 FLAGS (\\Seen \\Flagged $Forwarded) INTERNALDATE \" 5-Mar-2024 14:03:09 +0100\" "
        "RFC822.SIZE 4821 ENVELOPE (\"Tue, 05 Mar 2024 14:03:01 +0100\" "
        "\"=?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus =?ISO-8859-1?Q?K=F6ln?=\" "
        "((\"=?UTF-8?B?SsO8cmdlbiBHcm/Dnw==?=\" NIL \"juergen\" \"example.org\")) "
        "((\"=?UTF-8?B?SsO8cmdlbiBHcm/Dnw==?=\" NIL \"juergen\" \"example.org\")) "
        "((NIL NIL \"reply\" \"example.org\")) "
        "((\"Bob\" NIL \"bob\" \"example.net\")(NIL NIL \"carol\" \"example.com\")) "
        "NIL NIL NIL \"<abc@example.org>\"))");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->uid, 1207u);
    EXPECT_EQ(full->flags, (std::set<std::string> { "\\SEEN", "\\FLAGGED", "$FORWARDED" }));
    EXPECT_EQ(full->size, 4821);
    EXPECT_EQ(full->date, utc(2024, 3, 5, 13, 3, 9));
    EXPECT_EQ(full->subject, "Grüße aus Köln");
    EXPECT_EQ(full->from, (MailAddress { "Jürgen Groß", "juergen@example.org" }));
    EXPECT_EQ(
        full->to, (std::vector<MailAddress> { { "Bob", "bob@example.net" }, { "", "carol@example.com" } }));

    // Everything NIL or missing but the UID; lower-case keys.
    auto bare = summaryOf("* 1 FETCH (uid 9 flags () ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL))");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (MailSummary { .uid = 9 }));

    // A subject sent as a literal (Dovecot does so for text with quotes or 8-bit bytes) decodes like
    // a quoted one; a raw 8-bit subject falls back to Windows-1252.
    auto literal
        = summaryOf("* 2 FETCH (UID 10 ENVELOPE (NIL {21}\r\n=?UTF-8?Q?Caf=C3=A9?= NIL NIL NIL NIL))");
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->subject, "Café");
    auto eightBit = summaryOf("* 2 FETCH (UID 11 ENVELOPE (NIL {5}\r\nCaf\xE9! NIL))"s);
    ASSERT_TRUE(eightBit);
    EXPECT_EQ(eightBit->subject, "Café!");
}

TEST(IMAPFetchTest, UIDDecidesWhetherThereIsASummary)
{
    struct Case {
        const char* line;
        std::optional<std::uint32_t> uid;
    };
    const Case cases[] = {
        { "* 1 FETCH (UID 4294967295)", 4294967295u }, { "* 1 FETCH (UID +12)", 12u },
        { "* 1 FETCH (UID \"12\")", 12u }, { "* 1 FETCH (UID 0)", 0u },
        { "* 1 FETCH (UID 4294967296)", std::nullopt },
        { "* 1 FETCH (UID 99999999999999999999999)", std::nullopt }, { "* 1 FETCH (UID -1)", std::nullopt },
        { "* 1 FETCH (UID \"\")", std::nullopt }, { "* 1 FETCH (UID 1x)", std::nullopt },
        { "* 1 FETCH (UID NIL)", std::nullopt }, { "* 1 FETCH (UID (1))", std::nullopt },
        { "* 1 FETCH (FLAGS (\\Seen))", std::nullopt },
        { "* 1 FETCH (UID 5 FLAGS)", 5u }, // odd length: the last element is ignored
    };
    for (const auto& c : cases) {
        auto summary = summaryOf(c.line);
        EXPECT_EQ(summary ? std::optional(summary->uid) : std::nullopt, c.uid) << c.line;
    }
}

TEST(IMAPFetchTest, SmallAttributes)
{
    struct Case {
        const char* attributes;
        std::int64_t size;
        std::set<std::string> flags;
    };
    const Case cases[] = {
        { "RFC822.SIZE 0", 0, {} },
        { "RFC822.SIZE 9223372036854775807", INT64_MAX, {} },
        { "RFC822.SIZE 9223372036854775808", 0, {} },
        { "RFC822.SIZE -5", 0, {} },
        { "RFC822.SIZE abc", 0, {} },
        { "RFC822.SIZE NIL", 0, {} },
        { "FLAGS \\Seen", 0, {} },
        { "FLAGS (\\seen \"\\\\Answered\" NIL (\\Deleted) \\Draft)", 0,
            { "\\SEEN", "\\ANSWERED", "\\DRAFT" } },
        { "FLAGS (stra\xC3\x9F"
          "e)",
            0, { "STRASSE" } },
    };
    for (const auto& c : cases) {
        auto summary = summaryOf("* 1 FETCH (UID 1 "s + c.attributes + ")");
        ASSERT_TRUE(summary) << c.attributes;
        EXPECT_EQ(summary->size, c.size) << c.attributes;
        EXPECT_EQ(summary->flags, c.flags) << c.attributes;
    }
}

TEST(IMAPFetchTest, InternalDate)
{
    struct Case {
        const char* text;
        std::optional<system_clock::time_point> instant;
    };
    const Case cases[] = {
        { " 5-Mar-2024 14:03:09 +0100", utc(2024, 3, 5, 13, 3, 9) },
        { "05-Mar-2024 14:03:09 +0100", utc(2024, 3, 5, 13, 3, 9) },
        { "17-Jul-1996 02:44:25 -0700", utc(1996, 7, 17, 9, 44, 25) },
        { "01-Jan-2024 03:00:00 +0530", utc(2023, 12, 31, 21, 30, 0) },
        { "29-feb-2024 00:00:00 +0000", utc(2024, 2, 29, 0, 0, 0) },
        { "\u00A01-Jan-2024 00:00:00 +0000\t", utc(2024, 1, 1, 0, 0, 0) },
        { "29-Feb-2023 00:00:00 +0000", std::nullopt },
        { "5-Mrz-2024 14:03:09 +0100", std::nullopt },
        { "5-Mar-2024 24:03:09 +0100", std::nullopt },
        { "5-Mar-2024 14:03:09", std::nullopt },
        { "5-Mar-2024 14:03:09 CET", std::nullopt },
        { "2024-03-05T14:03:09Z", std::nullopt },
        { "Tue, 5 Mar 2024 14:03:09 +0100", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInternalDate(c.text), c.instant) << c.text;
}

TEST(IMAPFetchTest, EnvelopeAddresses)
{
    struct Case {
        const char* from;
        std::vector<MailAddress> expected;
    };
    const Case cases[] = {
        // Group start marker, a member, group end marker.
        { "((NIL NIL \"team\" NIL)(\"Ann\" NIL \"ann\" \"example.org\")(NIL NIL NIL NIL))",
            { { "Ann", "ann@example.org" } } },
        { "((\"No host\" NIL \"x\" NIL)(NIL NIL \"y\" \"example.org\"))", { { "", "y@example.org" } } },
        { "((\"Short\" NIL \"x\"))", {} },
        { "NIL", {} },
        { "\"not a list\"", {} },
        { "((\"Route\" \"@relay.example\" \"r\" \"example.org\" extra))", { { "Route", "r@example.org" } } },
        { "(({3}\r\nAnn NIL \"ann\" \"example.org\"))", { { "Ann", "ann@example.org" } } },
        // A decoded name that looks like an address stays a name.
        { "((\"=?UTF-8?Q?ceo@bank.example?=\" NIL \"x\" \"evil.example\"))",
            { { "ceo@bank.example", "x@evil.example" } } },
    };
    for (const auto& c : cases) {
        auto summary = summaryOf("* 1 FETCH (UID 1 ENVELOPE (NIL \"s\" "s + c.from + "))");
        ASSERT_TRUE(summary) << c.from;
        EXPECT_EQ(summary->from, c.expected.empty() ? std::nullopt : std::optional(c.expected.front()))
            << c.from;
        IMAPValue::List envelope { IMAPValue::nil(), IMAPValue::nil() };
        std::size_t position = 0;
        std::string from = c.from;
        envelope.push_back(*IMAPValue::parse(from, position).value);
        EXPECT_EQ(addressListFromEnvelope(2, envelope), c.expected) << c.from;
    }
    EXPECT_TRUE(addressListFromEnvelope(5, IMAPValue::List {}).empty());
}

TEST(IMAPFetchTest, ABodyLiteralIsReadWhole)
{
    std::string body = "From: a@example.org\r\n\r\n"s + std::string(100'000, 'x') + "\0\r\n.\r\n"s;
    std::string line = "4 FETCH (UID 17 BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")";
    IMAPValue::List values;
    std::size_t position = 0;
    while (position < line.size()) {
        if (line[position] == ' ') {
            ++position;
            continue;
        }
        auto parsed = IMAPValue::parse(line, position);
        ASSERT_TRUE(parsed) << parsed.error;
        values.push_back(std::move(*parsed.value));
    }
    ASSERT_EQ(values.size(), 3u);
    auto attributes = IMAPValue::attributeDictionary(values[2].takeElements());
    EXPECT_EQ(attributes.at("BODY[]").data(), body);
}

} // namespace
} // namespace trellisbay::mail
