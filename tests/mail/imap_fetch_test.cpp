// FETCH answers, as Dovecot writes them, turned into message summaries.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "mail/imap_fetch.h"
#include "mail/imap_session.h"
#include "mail/mail_socket.h"
#include "support/test_env.h"

namespace trellisbay::mail {

// Readable failures.
void PrintTo(const MailAddress& address, std::ostream* out)
{
    *out << "{\"" << address.name << "\" <" << address.email << ">}";
}

// GoogleTest finds PrintTo through the namespace of the printed type, so this overload has to stay
// outside the unnamed namespace. A missing date prints as -1.
void PrintTo(const MailSummary& summary, std::ostream* out)
{
    *out << "{uid " << summary.uid << ", subject \"" << summary.subject << "\", from ";
    if (summary.from)
        PrintTo(*summary.from, out);
    *out << ", to [";
    for (const auto& address : summary.to)
        PrintTo(address, out);
    *out << "], date " << (summary.date ? summary.date->time_since_epoch().count() : -1) << ", flags [";
    for (const auto& flag : summary.flags)
        *out << flag << " ";
    *out << "], size " << summary.size << "}";
}

namespace {

using namespace std::chrono;
using namespace std::string_literals;

// What the IMAP code does with one untagged FETCH line (it hands it over without the "* ").
std::optional<MailSummary> summaryOf(std::string_view line)
{
    // Test lines are written as the server sends them, while DovecotClient::run has already
    // removed the prefix; both forms are accepted.
    if (line.substr(0, 2) == "* ")
        line.remove_prefix(2);
    auto values = IMAPSession::responseValues(line);
    // The values are the sequence number, the word FETCH and the attribute list, so "3 FETCH (UID
    // 1207)" gives three.
    if (values.size() < 3 || values[1].decodeText() != "FETCH" || !values[2].isList()) {
        // Some tests expect no summary, and an empty result alone would let a mistyped line pass
        // there. The recorded failure keeps the two cases apart.
        ADD_FAILURE() << "not a FETCH line";
        return std::nullopt;
    }
    return summaryFromAttributes(IMAPValue::attributeDictionary(values[2].takeElements()));
}

// Builds the expected instant from UTC parts. The values are not range-checked, so callers pass a
// real date and time.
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
    // Flags are stored in upper case, keywords such as $Forwarded included, so tests for a flag
    // need the upper-case form.
    EXPECT_EQ(full->flags, (std::set<std::string> { "\\SEEN", "\\FLAGGED", "$FORWARDED" }));
    EXPECT_EQ(full->size, 4821);
    // The date comes from INTERNALDATE, 14:03:09 at +0100, and not from the envelope, whose time
    // is eight seconds earlier.
    EXPECT_EQ(full->date, utc(2024, 3, 5, 13, 3, 9));
    EXPECT_EQ(full->subject, "Grüße aus Köln");
    EXPECT_EQ(full->from, (MailAddress { "Jürgen Groß", "juergen@example.org" }));
    // The envelope lists From, Sender, Reply-To and To in this order. Reply-To has an address of
    // its own here, so reading the wrong position would show. Carol has no name, which gives an
    // empty string.
    EXPECT_EQ(
        full->to, (std::vector<MailAddress> { { "Bob", "bob@example.net" }, { "", "carol@example.com" } }));

    // Everything NIL or missing but the UID; lower-case keys.
    auto bare = summaryOf("* 1 FETCH (uid 9 flags () ENVELOPE (NIL NIL NIL NIL NIL NIL NIL NIL NIL NIL))");
    ASSERT_TRUE(bare);
    // All other fields must keep their defaults, so NIL entries add neither an empty sender nor a
    // date.
    EXPECT_EQ(*bare, (MailSummary { .uid = 9 }));

    // A subject sent as a literal (Dovecot does so for text with quotes or 8-bit bytes) decodes like
    // a quoted one; a raw 8-bit subject falls back to Windows-1252.
    auto literal
        = summaryOf("* 2 FETCH (UID 10 ENVELOPE (NIL {21}\r\n=?UTF-8?Q?Caf=C3=A9?= NIL NIL NIL NIL))");
    ASSERT_TRUE(literal);
    // The announced 21 bytes are exactly the encoded word: 10 for its opening, 9 for the text and
    // 2 for the end.
    EXPECT_EQ(literal->subject, "Café");
    auto eightBit = summaryOf("* 2 FETCH (UID 11 ENVELOPE (NIL {5}\r\nCaf\xE9! NIL))"s);
    ASSERT_TRUE(eightBit);
    EXPECT_EQ(eightBit->subject, "Café!");
}

// A summary exists only if the UID can be read as an unsigned 32-bit number. 4294967295 is the
// largest that fits and one more yields no summary at all. Zero, a leading plus and a quoted
// number are accepted.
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
        // Reducing the summary to its UID lets one comparison cover both outcomes: no summary, or
        // a summary with the right number.
        EXPECT_EQ(summary ? std::optional(summary->uid) : std::nullopt, c.uid) << c.line;
    }
}

// Both parsers take the same notation, an optional plus followed by ASCII digits, and differ only
// in their limit. 4294967296 is too large for a UID but a valid count, and 9223372036854775808 is
// one too many for both. The whole text must match, so a leading space or "1e3" is refused.
TEST(IMAPFetchTest, NumbersAreReadOverflowSafe)
{
    struct Case {
        const char* text;
        std::optional<std::uint32_t> uid;
        std::optional<std::int64_t> count;
    };
    const Case cases[] = {
        { "0", 0u, 0 }, { "+7", 7u, 7 }, { "4294967295", 4294967295u, 4294967295 },
        { "4294967296", std::nullopt, 4294967296 }, { "9223372036854775807", std::nullopt, INT64_MAX },
        { "9223372036854775808", std::nullopt, std::nullopt },
        { "184467440737095516160", std::nullopt, std::nullopt }, { "-1", std::nullopt, std::nullopt },
        { "++1", std::nullopt, std::nullopt }, { "+", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt }, { " 1", std::nullopt, std::nullopt },
        { "1e3", std::nullopt, std::nullopt },
        { "\xD9\xA3", std::nullopt, std::nullopt }, // an Arabic-Indic digit is no decimal digit here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseUID(c.text), c.uid) << c.text;
        EXPECT_EQ(parseCount(c.text), c.count) << c.text;
    }
}

TEST(IMAPFetchTest, SmallAttributes)
{
    struct Case {
        const char* attributes;
        std::int64_t size;
        std::set<std::string> flags;
    };
    // Damaged values do not cost the message its summary: an unreadable or negative size becomes
    // 0, and FLAGS without a list gives no flags. Inside the list a quoted flag counts like a bare
    // one, while NIL and a nested list are skipped. Upper-casing follows Unicode, so ß turns into
    // SS and the word grows by a letter.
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
        // The UID in front is needed, as without it there would be no summary to check.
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
    // The offset is subtracted to reach UTC: 02:44:25 at -0700 is 09:44:25, and 03:00 at +0530 on
    // New Year's Day falls on the evening of the previous year. Month names ignore case but must
    // be English. White space around the text is dropped, the no-break space included. 23:47:16 on
    // 11 April 2262 is the last full second that 64-bit nanoseconds can hold.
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
        // Four digits reach past what the clock's nanoseconds hold (1677 to 2262).
        { "01-Jan-0000 00:00:00 +0000", std::nullopt },
        { "31-Dec-9999 23:59:59 -2359", std::nullopt },
        { "12-Apr-2262 00:00:00 +0000", std::nullopt },
        { "21-Sep-1677 00:00:00 +0000", std::nullopt },
        { "11-Apr-2262 23:47:16 +0000", utc(2262, 4, 11, 23, 47, 16) },
        { "01-Jan-1700 00:00:00 +0000", utc(1700, 1, 1, 0, 0, 0) },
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
    // An address counts only with both a mailbox and a host, which drops group markers and
    // incomplete entries while keeping the members between them. The second element, a route, is
    // ignored, as is anything after the fourth.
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
        // NIL stands in the place of the date and "s" in that of the subject, so the addresses
        // land in the third position, From.
        auto summary = summaryOf("* 1 FETCH (UID 1 ENVELOPE (NIL \"s\" "s + c.from + "))");
        ASSERT_TRUE(summary) << c.from;
        // The summary keeps just the first usable sender, or none if the list yields no address.
        EXPECT_EQ(summary->from, c.expected.empty() ? std::nullopt : std::optional(c.expected.front()))
            << c.from;
        // The same text is checked again without the summary around it. The two NIL values put the
        // address list at index 2, the position asked for below.
        IMAPValue::List envelope { IMAPValue::nil(), IMAPValue::nil() };
        std::size_t position = 0;
        std::string from = c.from;
        envelope.push_back(*IMAPValue::parse(from, position).value);
        EXPECT_EQ(addressListFromEnvelope(2, envelope), c.expected) << c.from;
    }
    // A position beyond the end of the envelope gives an empty list, since servers may send fewer
    // fields.
    EXPECT_TRUE(addressListFromEnvelope(5, IMAPValue::List {}).empty());
}

TEST(IMAPFetchTest, ABodyLiteralIsReadWhole)
{
    // The body holds a NUL and a line with a lone dot, either of which would cut it short if the
    // reader looked for an end mark instead of counting. The s suffix keeps the NUL in the
    // literal. With 23 bytes in front and 6 behind, the announced size is 100029.
    std::string body = "From: a@example.org\r\n\r\n"s + std::string(100'000, 'x') + "\0\r\n.\r\n"s;
    std::string line = "4 FETCH (UID 17 BODY[] {" + std::to_string(body.size()) + "}\r\n" + body + ")";
    IMAPValue::List values;
    std::size_t position = 0;
    // parse moves position past the value it read but leaves the blank between values to the
    // caller.
    while (position < line.size()) {
        if (line[position] == ' ') {
            ++position;
            continue;
        }
        auto parsed = IMAPValue::parse(line, position);
        // Leaving the test here matters, as a failed parse has no value to take and might not move
        // the position forward.
        ASSERT_TRUE(parsed) << parsed.error;
        values.push_back(std::move(*parsed.value));
    }
    ASSERT_EQ(values.size(), 3u);
    auto attributes = IMAPValue::attributeDictionary(values[2].takeElements());
    EXPECT_EQ(attributes.at("BODY[]").data(), body);
}

// A small IMAP client over the engine's socket, enough to file messages into a fresh folder of the
// harness's Dovecot and to fetch their summaries the way the message list does.
class DovecotClient {
public:
    // Connects at once. The greeting has to be read here, or it would turn up among the untagged
    // answers to the first command.
    DovecotClient(const std::string& port)
        : socket_("127.0.0.1", std::stoll(port))
    {
        socket_.open();
        (void)socket_.readLine(); // greeting
    }
    // The tag t0 cannot clash with a command from run, whose tags start at t1.
    ~DovecotClient()
    {
        // The server may close before its tagged answer to LOGOUT arrives; nothing is read after it.
        socket_.send("t0 LOGOUT\r\n");
        socket_.close();
    }

    // Sends one command; returns its untagged answers without "* ", literals joined in.
    std::vector<std::string> run(const std::string& command)
    {
        std::string tag = "t" + std::to_string(++tags_);
        socket_.send(tag + " " + command + "\r\n");
        std::vector<std::string> lines;
        for (;;) {
            std::string line = readResponseLine();
            // The blank after the tag is part of the comparison, so t1 does not match an answer
            // tagged t10.
            if (line.rfind(tag + " ", 0) == 0) {
                // A refused command records a failure but still returns, so the test goes on with
                // the answers it has.
                EXPECT_EQ(line.substr(tag.size() + 1, 2), "OK") << command << ": " << line;
                return lines;
            }
            // Lines that are neither tagged nor untagged, such as a continuation request, are
            // dropped.
            if (line.rfind("* ", 0) == 0)
                lines.push_back(line.substr(2));
        }
    }

    // Adds the surrounding quotes and nothing else, so the text must not contain a quote or a
    // backslash.
    static std::string quoted(const std::string& text) { return "\"" + text + "\""; }

private:
    // A line ending in a size such as {21} continues with that many raw bytes and then the rest of
    // the line. That rest may announce another literal, so the loop runs until a line ends without
    // one.
    std::string readResponseLine()
    {
        std::string line = socket_.readLine();
        for (;;) {
            std::size_t open = line.rfind('{');
            if (line.empty() || line.back() != '}' || open == std::string::npos)
                return line;
            // The length leaves out both braces: for a line of 10 characters with the opening
            // brace at 6, it is 2 digits.
            std::string count = line.substr(open + 1, line.size() - open - 2);
            if (!count.empty() && count.back() == '+')
                count.pop_back();
            // The literal first, then the rest of the line: two reads in this order.
            std::string literal = socket_.read(std::stoull(count));
            std::string rest = socket_.readLine();
            // readLine removes the line break, so it is put back here. The joined text then has
            // the form the IMAP parser expects, with the size, CRLF and the bytes.
            line += "\r\n" + literal + rest;
        }
    }

    MailSocket socket_;
    // Raised before use, so the first command is tagged t1.
    int tags_ = 0;
};

TEST(IMAPFetchDovecotTest, SummariesOfFiledMessages)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_CA_FILE");
    setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);

    // One message to file and the summary it should produce. The size and the \RECENT flag are
    // added to the expected summary during filing.
    struct Message {
        std::string flags;
        std::string internalDate;
        std::string bytes;
        MailSummary expected;
    };
    // The order matters: a fresh folder hands out UIDs from 1 as messages are appended, and the
    // expected summaries rely on that. Times are given with an offset and expected in UTC, so
    // 09:00 at -0800 becomes 17:00. The To line of the first message contains a group, whose
    // members should appear as ordinary recipients.
    std::vector<Message> messages = {
        { "\\Seen \\Flagged $Forwarded", "05-Mar-2024 14:03:09 +0100",
            "From: =?UTF-8?B?SsO8cmdlbiBHcm/Dnw==?= <juergen@example.org>\r\n"
            "To: Team: ann@example.org, \"Smith, Bob\" <bob@example.net>;, carol@example.com\r\n"
            "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus =?ISO-8859-1?Q?K=F6ln?=\r\n"
            "Date: Tue, 05 Mar 2024 14:03:01 +0100\r\n\r\nHallo\r\n",
            { .uid = 1,
                .subject = "Grüße aus Köln",
                .from = MailAddress { "Jürgen Groß", "juergen@example.org" },
                .to = { { "", "ann@example.org" }, { "Smith, Bob", "bob@example.net" },
                    { "", "carol@example.com" } },
                .date = utc(2024, 3, 5, 13, 3, 9),
                .flags = { "\\SEEN", "\\FLAGGED", "$FORWARDED" } } },
        // No From, To or Subject: NIL fields; a one-digit day comes back with a leading space.
        { "", "07-Jan-2025 09:00:00 -0800", "Date: Tue, 07 Jan 2025 09:00:00 -0800\r\n\r\nbare\r\n",
            { .uid = 2, .date = utc(2025, 1, 7, 17, 0, 0) } },
        // Quotes and a backslash in the subject and the name; raw 8-bit text in another header.
        { "\\Answered", "30-Dec-2026 23:59:59 +0000",
            "From: \"Quote \\\"Q\\\" Person\" <q@example.org>\r\n"
            "To: <x@example.org>\r\n"
            "Subject: He said \"hi\" \\ back\r\n\r\nbody\r\n",
            { .uid = 3,
                .subject = "He said \"hi\" \\ back",
                .from = MailAddress { "Quote \"Q\" Person", "q@example.org" },
                .to = { { "", "x@example.org" } },
                .date = utc(2026, 12, 30, 23, 59, 59),
                .flags = { "\\ANSWERED" } } },
        { "", "01-Feb-2024 12:00:00 +0530", "From: a@example.org\r\nSubject: Caf\xE9 cr\xE8me\r\n\r\nx\r\n",
            { .uid = 4,
                .subject = "Café crème",
                .from = MailAddress { "", "a@example.org" },
                .date = utc(2024, 2, 1, 6, 30, 0) } },
    };

    DovecotClient client(*testing::peerSetting("TRELLISBAY_TEST_IMAP_PORT"));
    client.run("LOGIN " + DovecotClient::quoted(*testing::peerSetting("TRELLISBAY_TEST_IMAP_USER")) + " "
        + DovecotClient::quoted(*testing::peerSetting("TRELLISBAY_TEST_IMAP_PASSWORD")));
    // The process id keeps test processes running side by side out of each other's folders.
    const std::string folder = "FetchTest" + std::to_string(getpid());
    client.run("CREATE " + folder);
    for (auto& message : messages) {
        // The plus in the size tells the server not to ask for the literal. It is needed because
        // run sends the command and the message in one go, without waiting for a continuation
        // request.
        client.run("APPEND " + folder + " (" + message.flags + ") \"" + message.internalDate + "\" {"
            + std::to_string(message.bytes.size()) + "+}\r\n" + message.bytes);
        // The server reports the size of the stored bytes, so it is taken from the message instead
        // of being counted by hand.
        message.expected.size = std::int64_t(message.bytes.size());
        // This session is the first to select the new folder, so Dovecot marks every message recent.
        message.expected.flags.insert("\\RECENT");
    }
    client.run("SELECT " + folder);
    std::vector<MailSummary> summaries;
    for (const std::string& line : client.run("FETCH 1:* (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)")) {
        // Other untagged answers may arrive along with the FETCH lines, and summaryOf would record
        // a failure for them.
        if (line.find(" FETCH ") != std::string::npos) {
            if (auto summary = summaryOf(line))
                summaries.push_back(*summary);
        }
    }
    // The folder is removed before the checks, because a failing ASSERT leaves the test at once
    // and would keep it on the server.
    client.run("DELETE " + folder);

    // Equal sizes are required before the loop, which uses one index for both lists.
    ASSERT_EQ(summaries.size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
        EXPECT_EQ(summaries[i], messages[i].expected) << "message " << i + 1;
}

} // namespace
} // namespace trellisbay::mail
