// The outgoing message writer: exact output, address and subject encoding, line ends, the line limit
// and values that try to start header lines of their own.
#include "mail/base64.h"
#include "mail/mail_error.h"
#include "mail/mail_message.h"
#include "mail/mime_part.h"
#include "mail/outgoing_mail.h"

#include <gtest/gtest.h>

#include <glib.h>

using namespace trellisbay::mail;

namespace {

// Tue, 5 Mar 2024 13:03:09 UTC
const MailDate::Instant sentAt { std::chrono::seconds { 1709643789 } };

// Splits only at CR LF, so a bare CR or LF stays inside its line, where a test can still find it.
// Text that ends in CR LF gives an empty last entry: "a\r\nb\r\n" becomes "a", "b" and "". Empty
// text gives one empty line.
std::vector<std::string> linesOf(std::string_view message)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The test is <= rather than <, so that a start equal to the size still takes one pass and
    // adds the empty entry after a final line end.
    while (start <= message.size()) {
        std::size_t end = message.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(message.substr(start));
            break;
        }
        lines.emplace_back(message.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Cuts at the first blank line, leaving out the line end of the last header. Without a blank line
// the find gives npos and the whole message is returned.
std::string headerBlock(const std::string& message)
{
    return message.substr(0, message.find("\r\n\r\n"));
}

// Replaces the random part of the Message-ID after checking its form.
std::string withFixedMessageID(std::string message, std::string_view domain)
{
    // The leading line end ties the match to the start of a header line, so the same text inside a
    // value is not taken for the header.
    const std::string prefix = "\r\nMessage-ID: <";
    std::size_t start = message.find(prefix);
    EXPECT_NE(start, std::string::npos);
    start += prefix.size();
    std::size_t end = message.find('>', start);
    const std::string id = message.substr(start, end - start);
    // 36 characters of lower-case hex digits and hyphens, then "@" and the domain. For
    // "example.org" that makes 36 + 1 + 11 = 48.
    EXPECT_EQ(id.size(), 36u + 1 + domain.size()) << id;
    for (std::size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(id[i], '-') << id;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(id[i]))
                && !std::isupper(static_cast<unsigned char>(id[i])))
                << id;
    }
    EXPECT_EQ(id.substr(36), "@" + std::string(domain));
    message.replace(start, end - start, "ID");
    return message;
}

// A message that needs each kind of name encoding at once: a non-ASCII name, one with a comma, and
// one with quotes and a backslash. The body has a bare LF, and the Bcc address must not show up in
// the output.
OutgoingMail sample()
{
    OutgoingMail mail;
    mail.from = { "Jörg Ähnlich", "joerg@example.org" };
    mail.to = { { "", "ann@example.org" }, { "Smith, Bob", "bob@example.org" } };
    mail.cc = { { "Cy \"C\" \\", "cy@example.org" } };
    mail.bcc = { { "Hidden", "hidden@example.org" } };
    mail.subject = "Grüße";
    mail.body = "Hallo\nzweite Zeile";
    mail.inReplyTo = "<parent@example.org>";
    mail.references = "<root@example.org>";
    return mail;
}

} // namespace

TEST(OutgoingMail, ExactOutput)
{
    // An offset of 3600 seconds moves the printed clock from 13:03:09 to 14:03:09 and prints the
    // zone as +0100.
    const std::string rendered = withFixedMessageID(sample().render(sentAt, 3600), "example.org");
    // The second recipient sits on a folded line that starts with one space. References gets the
    // In-Reply-To value appended after its own. The base64 body decodes to "Hallo\r\nzweite
    // Zeile", so the bare LF became CR LF before encoding.
    const std::string expected = "Date: Tue, 5 Mar 2024 14:03:09 +0100\r\n"
                                 "From: =?UTF-8?B?SsO2cmcgw4RobmxpY2g=?= <joerg@example.org>\r\n"
                                 "To: ann@example.org,\r\n \"Smith, Bob\" <bob@example.org>\r\n"
                                 "Cc: \"Cy \\\"C\\\" \\\\\" <cy@example.org>\r\n"
                                 "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
                                 "Message-ID: <ID>\r\n"
                                 "In-Reply-To: <parent@example.org>\r\n"
                                 "References: <root@example.org> <parent@example.org>\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Type: text/plain; charset=utf-8\r\n"
                                 "Content-Transfer-Encoding: base64\r\n"
                                 "\r\n"
                                 "SGFsbG8NCnp3ZWl0ZSBaZWlsZQ==\r\n";
    EXPECT_EQ(rendered, expected);
    EXPECT_EQ(rendered.find("hidden"), std::string::npos);

    // What the writer produces, the reader reads back.
    const MailMessage back = MailMessage::parse(sample().render(sentAt));
    EXPECT_EQ(back.subject, "Grüße");
    ASSERT_EQ(back.from.size(), 1u);
    EXPECT_EQ(back.from[0], sample().from);
    EXPECT_EQ(back.to, sample().to);
    // The text comes back with CR LF, not with the bare LF that was put in, because the writer
    // changes line ends before it encodes the body.
    EXPECT_EQ(back.plainText, "Hallo\r\nzweite Zeile");
    // A Date line names an instant together with its offset, so this holds whichever offset render
    // uses when none is passed.
    EXPECT_EQ(back.date, sentAt);
}

TEST(OutgoingMail, MinimalMessage)
{
    OutgoingMail mail;
    // There is no text around the @ signs to serve as a domain, so the Message-ID falls back to
    // "localhost", while the From line still shows the address as given.
    mail.from = { "", "@@" };
    mail.bcc = { { "", "only@example.org" } };
    const std::string rendered = withFixedMessageID(mail.render(sentAt, -18000), "localhost");
    // To and Subject are written even when empty, whereas Cc is left out. After the last header
    // come the blank line and then the line end of an empty body, hence the two line ends at the
    // close. The offset of -18000 seconds gives 08:03:09 -0500.
    EXPECT_EQ(rendered,
        "Date: Tue, 5 Mar 2024 08:03:09 -0500\r\nFrom: @@\r\nTo: \r\nSubject: \r\nMessage-ID: <ID>\r\n"
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
        "base64\r\n"
        "\r\n\r\n");
    EXPECT_EQ(rendered.find("only@"), std::string::npos);

    // References without In-Reply-To are not written; In-Reply-To alone gives both lines.
    mail.references = "<r@x>";
    EXPECT_EQ(mail.render(sentAt).find("References"), std::string::npos);
    mail.references.reset();
    mail.inReplyTo = "<p@x>";
    EXPECT_NE(mail.render(sentAt).find("\r\nIn-Reply-To: <p@x>\r\nReferences: <p@x>\r\n"), std::string::npos);
}

TEST(OutgoingMail, MessageIDDomain)
{
    // The domain is the last non-empty piece between @ signs: "a@b@" gives "b", and an address
    // without @ is used whole. With no such piece it is "localhost".
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "a@example.org", "example.org" },
        { "noat", "noat" },
        { "", "localhost" },
        { "@@@", "localhost" },
        { "a@b@", "b" },
    };
    for (const auto& [address, domain] : cases) {
        const std::string id = OutgoingMail::makeMessageID(address);
        EXPECT_TRUE(id.ends_with("@" + domain + ">")) << address << " " << id;
    }
    // Two calls with the same address must differ, so the part before the @ cannot be derived from
    // the address alone.
    EXPECT_NE(OutgoingMail::makeMessageID("a@x.org"), OutgoingMail::makeMessageID("a@x.org"));
}

TEST(OutgoingMail, FormatAddress)
{
    // An empty name gives the bare address without angle brackets. An ASCII name is put in quotes
    // even when it has no special characters, with quotes and backslashes escaped. A non-ASCII
    // name becomes an encoded word, which stands outside quotes because readers do not decode it
    // inside them. A CR LF pair turns into one space, not two.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        { "", "a@example.org", "a@example.org" },
        { "Bob", "b@example.org", "\"Bob\" <b@example.org>" },
        { "O'Brien, Pat", "p@example.org", "\"O'Brien, Pat\" <p@example.org>" },
        { "Say \"hi\" \\o/", "s@example.org", "\"Say \\\"hi\\\" \\\\o/\" <s@example.org>" },
        { "Two\r\nLines", "t@example.org", "\"Two Lines\" <t@example.org>" },
        { "Müller", "m@example.org", "=?UTF-8?B?TcO8bGxlcg==?= <m@example.org>" },
        // An address is never allowed to end the header line.
        { "", "a@example.org\r\nBcc: evil@example.org", "a@example.org Bcc: evil@example.org" },
    };
    for (const auto& [name, email, expected] : cases)
        EXPECT_EQ(OutgoingMail::formatAddress(name, email), expected) << name;
}

TEST(OutgoingMail, EncodeHeader)
{
    EXPECT_EQ(OutgoingMail::encodeHeader("Plain subject"), "Plain subject");
    // A tab is ASCII but still a control character, so it forces the encoded form.
    EXPECT_EQ(OutgoingMail::encodeHeader("Tab\there"), "=?UTF-8?B?VGFiCWhlcmU=?=");
    // A whole run of line breaks shrinks to one space, and what is left is plain enough to go out
    // unencoded.
    EXPECT_EQ(OutgoingMail::encodeHeader("a\r\n\r\nb"), "a b");

    // 100 umlauts: several words of at most 45 bytes, each on its own folded line, decoding back whole.
    std::string umlauts;
    // Each umlaut takes two bytes, 200 in all. A word of 45 bytes can hold 22 of them, or 44
    // bytes, since a 23rd would be cut in half.
    for (int i = 0; i < 100; ++i)
        umlauts += "ä";
    // Grapheme clusters (a family emoji, a letter with a combining mark) are never split between words.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string clusters;
    // One family is 18 bytes and one accented letter is 3, so the eight rounds make 168 bytes and
    // need several words.
    for (int i = 0; i < 8; ++i)
        clusters += family + "e\u0301";
    for (const std::string& input : { umlauts, clusters }) {
        const std::string encoded = OutgoingMail::encodeHeader(input);
        std::string decoded;
        std::size_t words = 0;
        for (const std::string& line : linesOf(encoded)) {
            std::string_view word = line;
            if (words > 0) {
                ASSERT_TRUE(word.starts_with(" ")) << encoded;
                word.remove_prefix(1);
            }
            ASSERT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
            // The opening mark is 10 characters long and the closing one 2, which is why 12 come
            // off the length.
            auto bytes = Base64::decode(word.substr(10, word.size() - 12));
            ASSERT_TRUE(bytes);
            std::string chunk(bytes->begin(), bytes->end());
            // The size bound applies from the second word on, as words is still 0 while the first
            // is checked.
            EXPECT_TRUE(chunk.size() <= 45 || words == 0) << chunk.size();
            EXPECT_TRUE(g_utf8_validate(chunk.data(), static_cast<gssize>(chunk.size()), nullptr));
            // A cut inside a cluster would make the next word start with a joiner, a combining
            // mark or a later family member, so checking the start of each word is enough.
            if (input == clusters) {
                EXPECT_TRUE(chunk.starts_with(family) || chunk.starts_with("e\u0301")) << word;
            }
            decoded += chunk;
            ++words;
        }
        EXPECT_GT(words, 1u);
        EXPECT_EQ(decoded, input);
        // A reader drops the blanks between neighbouring encoded words, so the folds must add no
        // spaces to the subject.
        EXPECT_EQ(MailMessage::parse("Subject: " + encoded + "\r\n\r\n").subject, input);
    }
    // A single character longer than a word's budget still stands alone, unsplit.
    std::string huge = "e";
    for (int i = 0; i < 30; ++i)
        huge += "\u0301";
    // The letter and its 30 marks of two bytes each come to 61 bytes, above the 45 of a normal
    // word. With no line end in the result, it was not divided over folded lines.
    const std::string encoded = OutgoingMail::encodeHeader(huge);
    EXPECT_EQ(encoded.find("\r\n"), std::string::npos);
}

TEST(OutgoingMail, BodyLineEndsAndBase64Lines)
{
    OutgoingMail mail;
    mail.from = { "", "a@example.org" };
    std::string bodies[3];
    // The mixed third input shows that an existing CR LF is kept as it is and does not gain a
    // second CR.
    const char* inputs[] = { "one\ntwo\n", "one\r\ntwo\r\n", "one\r\ntwo\n" };
    for (int i = 0; i < 3; ++i) {
        mail.body = inputs[i];
        const std::string rendered = mail.render(sentAt, 0);
        bodies[i] = rendered.substr(rendered.find("\r\n\r\n") + 4);
    }
    EXPECT_EQ(bodies[0], "b25lDQp0d28NCg==\r\n");
    EXPECT_EQ(bodies[1], bodies[0]);
    EXPECT_EQ(bodies[2], bodies[0]);

    // 501 bytes give 668 base64 characters: eight lines of 76 and one of 60. The lone CR at the
    // end must survive, as the body is compared unchanged after parsing.
    mail.body = std::string(500, 'x') + "\r";
    const std::string rendered = mail.render(sentAt, 0);
    const auto lines = linesOf(rendered.substr(rendered.find("\r\n\r\n") + 4));
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "");
    // Stops before the last two entries, the short final data line and the empty one after the
    // closing line end.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76u);
    EXPECT_EQ(MailMessage::parse(rendered).plainText, mail.body);
}

TEST(OutgoingMail, RenderingsDifferOnlyInDateAndID)
{
    const std::string a = sample().render(sentAt, 0);
    // 30 hours change both the day and the time of day. Passing the same offset to both calls
    // leaves the instant and the random ID as the only sources of difference.
    const std::string b = sample().render(sentAt + std::chrono::hours(30), 0);
    const auto linesA = linesOf(a);
    const auto linesB = linesOf(b);
    ASSERT_EQ(linesA.size(), linesB.size());
    for (std::size_t i = 0; i < linesA.size(); ++i) {
        if (linesA[i].starts_with("Date: ") || linesA[i].starts_with("Message-ID: "))
            EXPECT_NE(linesA[i], linesB[i]);
        else
            EXPECT_EQ(linesA[i], linesB[i]);
    }
}

TEST(OutgoingMail, LinesStayWithinTheLimit)
{
    OutgoingMail mail;
    mail.from = { "", "a@example.org" };
    std::string words;
    // About 2,290 characters, too long for one line but with spaces to fold at. The 2,500 letters
    // of noSpaces offer no such place, so the two subjects test different ways of breaking a line.
    for (int i = 0; i < 300; ++i)
        words += (i ? " " : "") + std::string("word") + std::to_string(i);
    const std::string noSpaces(2500, 'x');
    std::string references;
    for (int i = 0; i < 120; ++i)
        references += (i ? " " : "") + std::string("<message-") + std::to_string(i) + "@lists.example.org>";
    const std::string longName(1200, 'N');

    for (const std::string& subject : { words, noSpaces }) {
        mail.subject = subject;
        mail.inReplyTo = "<parent@example.org>";
        mail.references = references;
        mail.to = { { longName, "b@example.org" } };
        const std::string rendered = mail.render(sentAt, 0);
        // 998 is the limit for a mail line without its line end, and linesOf has already removed
        // that.
        for (const std::string& line : linesOf(rendered))
            EXPECT_LE(line.size(), 998u) << line.substr(0, 40);

        const MailMessage back = MailMessage::parse(rendered);
        EXPECT_EQ(back.subject, subject);
        ASSERT_TRUE(back.references);
        // Unfolding must give back exactly one space between the IDs, and the parent ID comes
        // last.
        EXPECT_EQ(*back.references, references + " <parent@example.org>");
        ASSERT_EQ(back.to.size(), 1u);
        EXPECT_EQ(back.to[0].name, longName);
    }
    // A short plain subject stays on one line as typed.
    mail.subject = "Short subject";
    EXPECT_NE(mail.render(sentAt).find("\r\nSubject: Short subject\r\n"), std::string::npos);
}

TEST(OutgoingMail, LongAddressesFoldOntoLinesOfTheirOwnOrAreRefused)
{
    // Addresses as long as a line can hold, with and without a name, first in the list or later.
    const std::string local994 = std::string(982, 'l') + "@example.org";
    const std::string local996 = std::string(984, 'l') + "@example.org";
    struct Case {
        const char* name;
        std::vector<MailAddress> to;
    };
    const Case cases[] = {
        { "a bare address after the header name", { { "", local996 } } },
        { "a named address", { { "Bob Example", local994 } } },
        { "a named address with a long name", { { std::string(300, 'N'), local994 } } },
        { "a second address", { { "", "a@example.org" }, { "Cee", local994 }, { "", "d@example.org" } } },
    };
    for (const auto& c : cases) {
        OutgoingMail mail;
        mail.from = { "", "a@example.org" };
        mail.to = c.to;
        // The same list goes into Cc, which is checked for line length only; the values read back
        // are those of To.
        mail.cc = c.to;
        const std::string rendered = mail.render(sentAt, 0);
        for (const std::string& line : linesOf(rendered))
            EXPECT_LE(line.size(), 998u) << c.name << ": " << line.substr(0, 40);
        const MailMessage back = MailMessage::parse(rendered);
        ASSERT_EQ(back.to.size(), c.to.size()) << c.name;
        for (std::size_t i = 0; i < c.to.size(); ++i) {
            EXPECT_EQ(back.to[i].email, c.to[i].email) << c.name;
            EXPECT_EQ(back.to[i].name, c.to[i].name) << c.name;
        }
    }
    OutgoingMail tooLong;
    tooLong.from = { "", "a@example.org" };
    // 990 + 12 = 1002 characters exceed a line even with nothing else on it, and an address cannot
    // be folded, so render has to throw.
    tooLong.to = { { "", std::string(990, 'l') + "@example.org" } };
    try {
        tooLong.render(sentAt, 0);
        ADD_FAILURE() << "an address longer than any line was written";
    } catch (const MailError& error) {
        EXPECT_EQ(error.kind(), MailError::Kind::invalidInput);
    }
}

TEST(OutgoingMail, UserValuesNeverStartHeaderLines)
{
    // The values use CR LF, bare LF, bare CR and a blank line, since readers differ in what they
    // accept as a line end.
    OutgoingMail mail;
    mail.from = { "Eve\r\nBcc: x@evil.example", "eve@example.org\nX-Injected: 1" };
    mail.to = { { "To\rName", "to@example.org\r\nBcc: y@evil.example" } };
    mail.cc = { { "", "cc@example.org\r\n\r\nbody" } };
    mail.subject = "Hi\r\nBcc: z@evil.example\r\n\r\nfake body";
    mail.inReplyTo = "<p@x>\r\nX-Injected: 2";
    mail.references = "<r@x>\nX-Injected: 3";
    mail.body = "body";
    const std::string rendered = mail.render(sentAt, 0);

    const MIMEPart parsed = MIMEPart::parse(rendered);
    std::vector<std::string> names;
    for (const MIMEHeader& header : parsed.headers)
        names.push_back(header.name);
    const std::vector<std::string> expected = { "Date", "From", "To", "Cc", "Subject", "Message-ID",
        "In-Reply-To", "References", "MIME-Version", "Content-Type", "Content-Transfer-Encoding" };
    // Comparing the full list of names in order catches an added header as well as one lost
    // because a blank line ended the header block early.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(parsed.text(), "body");
    // The injected words may remain inside a value; what matters is that no line starts with them.
    // Since linesOf splits at CR LF only, a stray CR or LF would still be in the line and be found
    // here.
    for (const std::string& line : linesOf(headerBlock(rendered))) {
        EXPECT_FALSE(line.starts_with("Bcc") || line.starts_with("X-Injected")) << line;
        EXPECT_EQ(line.find('\r'), std::string::npos);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
}
