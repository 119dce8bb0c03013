// The MIME reader: header/body split, header lines, structured values, multipart split, transfer
// decoding, bodies and attachments, and the limits that keep outside input bounded.
#include "mail/mail_message.h"
#include "mail/mime_header_value.h"
#include "mail/mime_part.h"
#include "mail/mime_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trellisbay::mail;

namespace {

// Expects LF-only input: a CR is put before each LF without looking at what precedes it, so text
// already in CR LF would end up with CR CR LF.
std::string crlf(std::string_view lf)
{
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Goes by the vector's length, so NUL bytes survive, and a failed comparison prints readable text
// instead of numbers.
std::string text(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Builds the given number of multiparts, each holding only the next one, around a single
// text/plain leaf. The boundaries are b0z, b1z and so on. The closing z matters: text behind a
// boundary is ignored, so without it the line "--b10" would also count as a delimiter for the
// boundary "b1".
std::string nested(int levels, std::string_view leaf)
{
    std::string message = "Subject: deep\n";
    for (int i = 0; i < levels; ++i)
        message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "z\"\n\n--b"
            + std::to_string(i) + "z\n";
    message += "Content-Type: text/plain\n\n";
    message += leaf;
    // The delimiters close from the innermost level outwards. Each begins with its own LF, which
    // belongs to the delimiter and not to the text before it.
    for (int i = levels - 1; i >= 0; --i)
        message += "\n--b" + std::to_string(i) + "z--\n";
    return message;
}

// One message with most of the branches a reader takes: an alternative inside a mixed part, a
// named image without a disposition, and a text part that only its disposition makes an
// attachment. The base64 is broken over two lines, and preamble and epilogue must show up nowhere.
const char* alternativeInMixed = "From: Ann <ann@example.org>\n"
                                 "To: bob@example.org\n"
                                 "Subject: Report\n"
                                 "Content-Type: multipart/mixed; boundary=outer\n"
                                 "\n"
                                 "preamble\n"
                                 "--outer\n"
                                 "Content-Type: multipart/alternative; boundary=\"inner\"\n"
                                 "\n"
                                 "--inner\n"
                                 "Content-Type: text/plain; charset=utf-8\n"
                                 "\n"
                                 "plain\n"
                                 "--inner\n"
                                 "Content-Type: text/html; charset=utf-8\n"
                                 "\n"
                                 "<p>html</p>\n"
                                 "--inner--\n"
                                 "--outer\n"
                                 "Content-Type: image/png; name=a.png\n"
                                 "Content-Transfer-Encoding: base64\n"
                                 "\n"
                                 "iVBO\n"
                                 "Rw==\n"
                                 "--outer\n"
                                 "Content-Type: text/plain\n"
                                 "Content-Disposition: attachment; filename=notes.txt\n"
                                 "\n"
                                 "notes\n"
                                 "--outer--\n"
                                 "epilogue\n";

} // namespace

TEST(MimeReader, LfAndCrLfMessagesParseAlike)
{
    const MailMessage lf = MailMessage::parse(alternativeInMixed);
    const MailMessage crlfMessage = MailMessage::parse(crlf(alternativeInMixed));
    EXPECT_EQ(lf.subject, "Report");
    // No LF at the end: the line end in front of a delimiter is part of the delimiter.
    EXPECT_EQ(lf.plainText, "plain");
    EXPECT_EQ(lf.html, "<p>html</p>");
    ASSERT_EQ(lf.attachments.size(), 2u);
    EXPECT_EQ(lf.attachments[0].filename, "a.png");
    EXPECT_EQ(lf.attachments[0].mediaType, "image/png");
    // "iVBO" and "Rw==" join to the four bytes 89 50 4E 47. The hex escape in the literal stops at
    // P, which is no hex digit.
    EXPECT_EQ(text(lf.attachments[0].data), "\x89PNG");
    EXPECT_EQ(lf.attachments[1].filename, "notes.txt");
    EXPECT_EQ(text(lf.attachments[1].data), "notes");

    EXPECT_EQ(crlfMessage.subject, lf.subject);
    EXPECT_EQ(crlfMessage.plainText, lf.plainText);
    EXPECT_EQ(crlfMessage.html, lf.html);
    ASSERT_EQ(crlfMessage.attachments.size(), 2u);
    EXPECT_EQ(crlfMessage.attachments[0].data, lf.attachments[0].data);
    EXPECT_EQ(crlfMessage.attachments[1].data, lf.attachments[1].data);
    // Equal names and equal bytes do not give equal ids, so an id cannot serve to compare content.
    EXPECT_NE(crlfMessage.attachments[0].id, lf.attachments[0].id);
    ASSERT_EQ(lf.from.size(), 1u);
    EXPECT_EQ(lf.from[0], (MailAddress { "Ann", "ann@example.org" }));
}

TEST(MimeReader, HeaderAndBodySplit)
{
    struct Case {
        const char* name;
        std::string input;
        std::string header;
        std::string body;
    };
    // When a blank line is found, the header loses the line end before it and the body keeps its
    // bytes unchanged. Without one, the whole input is header, with its last line end still on it.
    // In "A: 1\n\r\nbody" the LF ends the field and the CR LF alone is the blank line.
    const std::vector<Case> cases = {
        { "crlf", "A: 1\r\nB: 2\r\n\r\nbody\r\n", "A: 1\r\nB: 2", "body\r\n" },
        { "lf", "A: 1\nB: 2\n\nbody\n", "A: 1\nB: 2", "body\n" },
        { "no blank line", "A: 1\nB: 2\n", "A: 1\nB: 2\n", "" },
        { "starts with blank line", "\nbody", "", "body" },
        // The earliest blank line ends the header, whatever its kind: an LF message whose body holds a
        // CR LF blank line further down must not swallow the body into the header block.
        { "earliest blank line wins", "A: 1\n\nB: text\r\n\r\nmore", "A: 1", "B: text\r\n\r\nmore" },
        { "lf then crlf blank line", "A: 1\n\r\nbody", "A: 1", "body" },
    };
    for (const Case& c : cases) {
        auto split = MIMEReader::splitHeaderAndBody(c.input);
        EXPECT_EQ(split.header, c.header) << c.name;
        EXPECT_EQ(split.body, c.body) << c.name;
    }
    // A default string_view has a null data pointer and length 0; both entry points must take it.
    // A message of no bytes has an empty plain text, not a missing one.
    EXPECT_EQ(MIMEReader::splitHeaderAndBody(std::string_view()).body, "");
    EXPECT_EQ(MailMessage::parse(std::string_view()).plainText, "");
    // The same fault seen from the message: the body must not turn into header fields.
    const MailMessage message = MailMessage::parse("Subject: one\n\nFrom: body@example.org\r\n\r\nrest\n");
    EXPECT_TRUE(message.from.empty());
    // The last LF stays here, since no delimiter follows that could claim it.
    EXPECT_EQ(message.plainText, "From: body@example.org\r\n\r\nrest\n");
}

TEST(MimeReader, HeaderLines)
{
    // A line that starts with a tab or space continues the field before it and is joined with a
    // single space. The line without a colon is dropped, and "v:w" shows that only the first colon
    // separates name and value.
    const auto headers = MIMEReader::parseHeaderLines("Subject:  =?utf-8?Q?a?=\r\n"
                                                      "\t=?utf-8?Q?b?=  \r\n"
                                                      " orphan-free\r\n"
                                                      "no colon here\r\n"
                                                      "X-Empty:\r\n"
                                                      "subject: second\r\n"
                                                      "Name With Space : v:w\r\n");
    // Names keep their case, repeated fields stay separate and in order, and an empty value is
    // still a field. Encoded words are not decoded at this stage.
    const std::vector<MIMEHeader> expected = {
        { "Subject", "=?utf-8?Q?a?= =?utf-8?Q?b?= orphan-free" },
        { "X-Empty", "" },
        { "subject", "second" },
        { "Name With Space", "v:w" },
    };
    EXPECT_EQ(headers, expected);
    // A continuation line with no field before it has nothing to join and is dropped, which leaves
    // only A.
    EXPECT_TRUE(MIMEReader::parseHeaderLines(" leading continuation\nA: b\n").size() == 1);
    std::string many;
    // Ten fields more than the limit: the surplus is cut off, and the parse does not fail.
    for (std::size_t i = 0; i < MIMEPart::maxHeaders + 10; ++i)
        many += "X:\n";
    EXPECT_EQ(MIMEReader::parseHeaderLines(many).size(), MIMEPart::maxHeaders);

    // The subject is looked up without regard to case and the first match wins over "other". The
    // space left by folding between two encoded words is not text, so "Grü" and "ße" join
    // directly.
    const MailMessage message = MailMessage::parse("SUBJECT: =?utf-8?Q?Gr=C3=BC?=\r\n =?utf-8?Q?=C3=9Fe?=\r\n"
                                                   "Subject: other\r\n\r\n");
    EXPECT_EQ(message.subject, "Grüße");
    // Header block in Windows-1252 (no valid UTF-8) still decodes.
    EXPECT_EQ(MailMessage::parse("Subject: caf\xe9\n\n").subject, "café");
}

TEST(MimeReader, StructuredValues)
{
    struct Case {
        const char* input;
        std::string value;
        std::map<std::string, std::string> parameters;
    };
    // The value and the parameter names are lowercased, the parameter values are not. A semicolon
    // inside quotes does not split, and a parameter without an equals sign, like x, is dropped.
    // Numbered sections are joined by number, not by position: *1="two" before *0="one-" still
    // gives "one-two". Of repeated plain parameters the last wins, unlike the subject, where the
    // first does.
    const std::vector<Case> cases = {
        { "Text/HTML; Charset=\"UTF-8\"", "text/html", { { "charset", "UTF-8" } } },
        { "multipart/mixed; boundary=\"a;b\"; x", "multipart/mixed", { { "boundary", "a;b" } } },
        { "a; name=\"say \\\"hi\\\".txt\"", "a", { { "name", "say \"hi\".txt" } } },
        { "; charset=latin1", "", { { "charset", "latin1" } } },
        { "attachment; filename*=UTF-8''ab%C3%A4", "attachment", { { "filename", "abä" } } },
        { "attachment; filename*=iso-8859-1'en'%E9t%E9", "attachment", { { "filename", "%E9t%E9" } } },
        { "a; filename*1=\"two\"; filename*0=\"one-\"", "a", { { "filename", "one-two" } } },
        { "a; filename=plain.txt; filename*0*=UTF-8''%C3%A4; filename*1=.txt", "a",
            { { "filename", "ä.txt" } } },
        { "a; name=first; name=second", "a", { { "name", "second" } } },
        // A section number too large for any integer is no section; the plain name stays.
        { "a; filename=kept.pdf; filename*99999999999999999999999999=x", "a",
            { { "filename", "kept.pdf" }, { "filename*99999999999999999999999999", "x" } } },
        { "a; filename*=%ZZ", "a", { { "filename", "%ZZ" } } },
    };
    for (const Case& c : cases) {
        const MIMEHeaderValue parsed = MIMEHeaderValue::parse(c.input);
        EXPECT_EQ(parsed.value, c.value) << c.input;
        // The whole map is compared, so a leftover such as "filename*0" beside the joined
        // "filename" would fail as well.
        EXPECT_EQ(parsed.parameters, c.parameters) << c.input;
    }
}

TEST(MimeReader, ContentTypeDefaults)
{
    const MIMEPart none = MIMEPart::parse(std::string("Subject: x\n\nhi"));
    EXPECT_EQ(none.mediaType, "text/plain");
    // The us-ascii default belongs to a part without any Content-Type.
    EXPECT_EQ(none.parameters, (std::map<std::string, std::string> { { "charset", "us-ascii" } }));

    // Here the field exists but names no type: the type falls back to text/plain, while the given
    // charset is kept.
    const MIMEPart empty = MIMEPart::parse(std::string("Content-Type: ; charset=utf-8\n\nhi"));
    EXPECT_EQ(empty.mediaType, "text/plain");
    EXPECT_EQ(empty.parameters.at("charset"), "utf-8");

    const MailMessage noBody = MailMessage::parse("Subject: x\nFrom: a@example.org\n");
    EXPECT_EQ(noBody.plainText, "");

    // The body looks like a multipart with the boundary x, but the header names none. The reader
    // does not guess one, and the body is not passed off as text or as an attachment either.
    const MailMessage noBoundary
        = MailMessage::parse("Content-Type: multipart/mixed\n\n--x\n\nhello\n--x--\n");
    EXPECT_FALSE(noBoundary.plainText);
    EXPECT_FALSE(noBoundary.html);
    EXPECT_TRUE(noBoundary.attachments.empty());
}

TEST(MimeReader, MultipartSplit)
{
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> parts;
        bool closed;
    };
    // A delimiter counts only at the start of a line, and whatever follows the boundary on that
    // line is ignored, so "--bcd" delimits for "b" too. In "--b\n\n--b" the second LF belongs to
    // the next delimiter, which leaves an empty part. A delimiter line that ends the input opens
    // no part at all.
    const std::vector<Case> cases = {
        { "crlf and lf before delimiters are removed", "--b\r\none\r\n--b\ntwo\n--b--\r\n", { "one", "two" },
            true },
        { "preamble and epilogue are dropped", "pre\n--b\nA\n--b--\nepi\n--b\nX\n", { "A" }, true },
        { "delimiter after other text is no delimiter", "--b\nx --b\n--b--", { "x --b" }, true },
        { "text behind the boundary is ignored", "--b  trailing\nA\n--bcd\nB\n--b--", { "A", "B" }, true },
        { "empty part between delimiters", "--b\n\n--b\nX\n--b--", { "", "X" }, true },
        { "no delimiter at all", "hello\n", {}, false },
        // The closing delimiter is missing: the open part runs to the end instead of being lost.
        { "missing closing delimiter", "--b\nA\n--b\nContent-Type: image/png\n\nPNG",
            { "A", "Content-Type: image/png\n\nPNG" }, false },
        { "delimiter line at the very end", "--b\nA\n--b\n", { "A" }, false },
    };
    for (const Case& c : cases) {
        // The boundary is passed as the header gives it, without the two leading hyphens.
        const MIMEReader::Multipart split = MIMEReader::splitMultipart(c.body, "b");
        std::vector<std::string> parts(split.parts.begin(), split.parts.end());
        EXPECT_EQ(parts, c.parts) << c.name;
        EXPECT_EQ(split.closed, c.closed) << c.name;
    }
}

TEST(MimeReader, MissingClosingDelimiterKeepsTheAttachment)
{
    // The last part has no delimiter after it and so keeps its final LF. Base64 decoding skips
    // that LF, and the four bytes come out whole.
    const MailMessage message = MailMessage::parse("Content-Type: multipart/mixed; boundary=b\n\n"
                                                   "--b\nContent-Type: text/plain\n\nsee attached\n"
                                                   "--b\nContent-Type: application/pdf; name=r.pdf\n"
                                                   "Content-Transfer-Encoding: base64\n\nJVBERg==\n");
    EXPECT_EQ(message.plainText, "see attached");
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].filename, "r.pdf");
    EXPECT_EQ(text(message.attachments[0].data), "%PDF");
}

TEST(MimeReader, TransferDecoding)
{
    struct Case {
        const char* encoding;
        std::string raw;
        std::string decoded;
    };
    // Base64 skips characters outside its alphabet and does without padding: "aGVs bG8*!" is read
    // as "aGVsbG8". A single "a" carries 6 bits, less than one byte, hence the fallback to the raw
    // bytes. In quoted-printable, "=" at a line end joins the lines and hex digits may be
    // lowercase. Other encodings leave the bytes alone, even "=3D".
    const std::vector<Case> cases = {
        { "base64", "aGVs\r\nbG8=\r\n", "hello" },
        { "base64", "aGVs bG8*!", "hello" },
        { "base64", "a", "a" }, // undecodable: the raw bytes stay
        { "quoted-printable", "caf=C3=A9 =\r\nsoft=3d", "café soft=" },
        { "7bit", "as is=3D", "as is=3D" },
        { "x-unknown", "as is", "as is" },
    };
    // No owning buffer is handed over: c.raw outlives the comparison, so a view into it stays
    // valid.
    for (const Case& c : cases)
        EXPECT_EQ(MIMEReader::decodedBody(nullptr, c.raw, c.encoding).view(), c.decoded) << c.raw;

    // Two steps in a fixed order: quoted-printable gives the bytes FC and DF, then the charset
    // turns them into ü and ß. The encoding name is matched despite its capitals and the spaces
    // around it.
    const MailMessage message = MailMessage::parse("Content-Type: text/plain; charset=iso-8859-1\n"
                                                   "Content-Transfer-Encoding:  Quoted-Printable \n\n"
                                                   "Gr=FC=DFe");
    EXPECT_EQ(message.plainText, "Grüße");
}

TEST(MimeReader, BodiesAndAttachments)
{
    struct Case {
        const char* name;
        std::string part;
        std::optional<std::string> plain;
        std::optional<std::string> html;
        std::vector<std::pair<std::string, std::string>> attachments; // filename, media type
    };
    // A disposition of attachment outweighs a text type. A name alone does not: the named text/csv
    // part is neither body nor attachment. Parts that are not text become attachments even without
    // a name, and are then called "Attachment".
    const std::vector<Case> cases = {
        { "text/plain attachment is no body",
            "Content-Type: text/plain\nContent-Disposition: attachment\n\nx", std::nullopt, std::nullopt,
            { { "Attachment", "text/plain" } } },
        { "text/csv with a name is ignored", "Content-Type: text/csv; name=a.csv\n\nx", std::nullopt,
            std::nullopt, {} },
        { "image without a name", "Content-Type: image/gif\n\nGIF", std::nullopt, std::nullopt,
            { { "Attachment", "image/gif" } } },
        { "html only", "Content-Type: text/html\n\n<b>x</b>", std::nullopt, "<b>x</b>", {} },
        { "forwarded message", "Content-Type: message/rfc822\n\nSubject: inner\n\nbody", std::nullopt,
            std::nullopt, { { "Attachment", "message/rfc822" } } },
        { "encoded file name",
            "Content-Type: application/pdf; name=\"=?utf-8?Q?Rechnung_M=C3=A4rz.pdf?=\"\n\nx", std::nullopt,
            std::nullopt, { { "Rechnung März.pdf", "application/pdf" } } },
    };
    for (const Case& c : cases) {
        // Each case is placed behind an empty inline text part. Of the three LFs after "inline",
        // the first ends the line, the second is the blank line and the third belongs to the
        // delimiter, so that body has length 0.
        const std::string raw = "Content-Type: multipart/mixed; boundary=z\n\n--z\nContent-Type: text/plain\n"
                                "Content-Disposition: inline\n\n\n--z\n"
            + c.part + "\n--z--\n";
        const MailMessage message = MailMessage::parse(raw);
        // The first (empty) plain part wins over any later one.
        EXPECT_EQ(message.plainText, "") << c.name;
        EXPECT_EQ(message.html, c.html) << c.name;
        std::vector<std::pair<std::string, std::string>> attachments;
        for (const MailAttachment& a : message.attachments)
            attachments.emplace_back(a.filename, a.mediaType);
        EXPECT_EQ(attachments, c.attachments) << c.name;
    }
    const MailMessage html = MailMessage::parse("Content-Type: text/html\n\n<p>x</p>");
    // An HTML body does not produce a plain text; a caller that wants one has to handle the
    // missing value.
    EXPECT_FALSE(html.plainText);
    EXPECT_EQ(html.html, "<p>x</p>");
}

TEST(MimeReader, DigestChildrenAreMessages)
{
    // Inside a digest, a part without a Content-Type is a message and not text/plain. The blank
    // line right after the first delimiter ends that part's empty header, so "Subject: first" is
    // already content. An explicit type, as in the second part, still wins.
    const MailMessage digest = MailMessage::parse("Content-Type: multipart/digest; boundary=d\n\n"
                                                  "--d\n\nSubject: first\n\nbody one\n"
                                                  "--d\nContent-Type: text/plain\n\nnot a message\n--d--\n");
    ASSERT_EQ(digest.attachments.size(), 1u);
    EXPECT_EQ(digest.attachments[0].mediaType, "message/rfc822");
    EXPECT_EQ(text(digest.attachments[0].data), "Subject: first\n\nbody one");
    EXPECT_EQ(digest.plainText, "not a message");
}

TEST(MimeReader, AddressesAndOtherHeaders)
{
    // The entry without an address in To is left out and its neighbours are kept. Two display
    // names hide a comma or an at sign inside encoded words, so addresses have to be split before
    // the names are decoded.
    const MailMessage message
        = MailMessage::parse("From: \"Smith, Bob\" <bob@example.org>\n"
                             "To: ann@example.org, not an address, Cy <cy@example.org>\n"
                             "Cc: =?utf-8?Q?M=C3=BCller=2C_Eva?= <eva@example.org>\n"
                             "Reply-To: =?utf-8?Q?x=40evil.example=3E=2C_y?= <real@example.org>\n"
                             "Date: Tue, 5 Mar 2024 14:03:09 +0100 (CET)\n"
                             "Message-ID:   <id@example.org>  \n"
                             "References: <a@x>\n <b@x>\n\n");
    ASSERT_EQ(message.from.size(), 1u);
    EXPECT_EQ(message.from[0], (MailAddress { "Smith, Bob", "bob@example.org" }));
    ASSERT_EQ(message.to.size(), 2u);
    EXPECT_EQ(message.to[0].email, "ann@example.org");
    EXPECT_EQ(message.to[1], (MailAddress { "Cy", "cy@example.org" }));
    // A decoded display name holding a comma stays one address.
    ASSERT_EQ(message.cc.size(), 1u);
    EXPECT_EQ(message.cc[0], (MailAddress { "Müller, Eva", "eva@example.org" }));
    // Nor can a decoded name add an address of its own.
    ASSERT_EQ(message.replyTo.size(), 1u);
    EXPECT_EQ(message.replyTo[0].email, "real@example.org");
    // The date is dereferenced next, so a missing one must stop the test here.
    ASSERT_TRUE(message.date);
    // 14:03:09 at +0100 is 13:03:09 UTC: 1709596800 for the start of 5 March 2024 plus 46989
    // seconds. The zone name in parentheses changes nothing.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(message.date->time_since_epoch()).count(),
        1709643789);
    EXPECT_EQ(message.messageID, "<id@example.org>");
    // The folded line is joined with one space, so the ids stay separated.
    EXPECT_EQ(message.references, "<a@x> <b@x>");
    // A date in another notation gives no date rather than a guessed one.
    EXPECT_FALSE(MailMessage::parse("Date: 2024-03-05T14:03:09Z\n\n").date);
}

TEST(MimeReader, NestingIsBounded)
{
    // 32 levels use the boundaries b0z to b31z and are the deepest nesting that is still split
    // completely.
    const MailMessage within = MailMessage::parse(nested(32, "deep text"));
    EXPECT_EQ(within.plainText, "deep text");
    EXPECT_TRUE(within.attachments.empty());

    // The 33rd level is not split: it arrives whole as one opaque attachment.
    const MailMessage beyond = MailMessage::parse(nested(33, "deep text"));
    EXPECT_FALSE(beyond.plainText);
    ASSERT_EQ(beyond.attachments.size(), 1u);
    EXPECT_EQ(beyond.attachments[0].mediaType, "application/octet-stream");
    // The 33rd level has index 32, hence b32z. Its declared multipart type gives way to
    // application/octet-stream. The final LF stays because nested() writes another one before
    // "--b31z--", and only that one goes with the delimiter.
    EXPECT_EQ(text(beyond.attachments[0].data), "--b32z\nContent-Type: text/plain\n\ndeep text\n--b32z--\n");
}

TEST(MimeReader, NestedPartsPointIntoOneBuffer)
{
    // The string is shared so that it outlives the views into it; 31 levels stay below the limit,
    // so the innermost part is really reached.
    auto buffer = std::make_shared<const std::string>(nested(31, "leaf body"));
    const MIMEPart root = MIMEPart::parse(buffer, *buffer);
    const MIMEPart* part = &root;
    int depth = 0;
    // Each multipart from nested() has one child, so following the first child leads to the leaf,
    // the only part without children.
    while (!part->parts.empty()) {
        part = &part->parts.front();
        ++depth;
    }
    EXPECT_EQ(depth, 31);
    EXPECT_EQ(part->body.view(), "leaf body");
    EXPECT_FALSE(part->body.isCopy());
    // Comparing addresses, not only text, shows that the leaf is a stretch of the original buffer.
    // An equal copy made at some level would pass the text check but fail here.
    EXPECT_GE(part->body.view().data(), buffer->data());
    EXPECT_LE(part->body.view().data() + part->body.size(), buffer->data() + buffer->size());
}

TEST(MimeReader, NumberOfPartsIsBounded)
{
    std::string raw = "Content-Type: multipart/mixed; boundary=p\n\n";
    // Going well past the limit leaves many parts for the last entry, so a reader that kept just
    // one more would be noticed.
    const std::size_t count = MIMEPart::maxParts + 50;
    for (std::size_t i = 0; i < count; ++i)
        raw += "--p\nContent-Type: image/gif\n\n" + std::to_string(i) + "\n";
    raw += "--p--\n";
    const MIMEPart root = MIMEPart::parse(raw);
    // back() needs a part to exist, and the limit includes the collecting part: maxParts - 1
    // ordinary parts and one for everything left.
    ASSERT_EQ(root.parts.size(), MIMEPart::maxParts);
    const MIMEPart& rest = root.parts.back();
    EXPECT_EQ(rest.mediaType, "application/octet-stream");
    // The remaining parts are kept, not dropped.
    std::string_view bytes = rest.body.view();
    // Numbering starts at 0, so the ordinary parts carry 0 to maxParts - 2 and the rest begins
    // with maxParts - 1. It starts with that part's own header lines, because nothing in it has
    // been parsed.
    EXPECT_TRUE(bytes.starts_with("Content-Type: image/gif\n\n" + std::to_string(MIMEPart::maxParts - 1)));
    EXPECT_TRUE(bytes.ends_with("\n" + std::to_string(count - 1)));
}

TEST(MimeReader, SafeFileNames)
{
    struct Case {
        std::string name;
        std::string safe;
    };
    const std::vector<Case> cases = {
        { "report.pdf", "report.pdf" },
        { "../../.bashrc", ".bashrc" },
        { "C:\\Users\\x\\evil.exe", "evil.exe" },
        { "/etc/passwd", "passwd" },
        { "..", "Attachment" },
        { "dir/", "Attachment" },
        { "", "Attachment" },
        { std::string("a\0b.txt", 7), "ab.txt" },
        { "line\r\nbreak.txt", "linebreak.txt" },
        { "invoice\u202Efdp.exe", "invoicefdp.exe" },
        { "x\u2066y\u2069.png", "xy.png" },
        { "Grüße.txt", "Grüße.txt" },
        { "  spaced.txt  ", "spaced.txt" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailAttachment::safeFileName(c.name), c.safe) << c.name;

    // 300 letters, a two-byte ä and ".jpeg" make 307 bytes. The name is shortened in front of the
    // extension, which must survive.
    const std::string longName = std::string(300, 'a') + "ä.jpeg";
    const std::string safe = MailAttachment::safeFileName(longName);
    EXPECT_LE(safe.size(), 255u);
    EXPECT_TRUE(safe.ends_with(".jpeg"));
    // 260 ASCII letters and six two-byte ones make 272 bytes, this time with no extension to keep.
    const std::string umlauts
        = MailAttachment::safeFileName(std::string(200, 'x') + std::string(60, 'y') + "ääääää");
    EXPECT_LE(umlauts.size(), 255u);

    const MailMessage message
        = MailMessage::parse("Content-Type: application/octet-stream; name=\"../x/run.sh\"\n\n#!");
    ASSERT_EQ(message.attachments.size(), 1u);
    // The received name stays available unchanged in filename; code that writes to disk has to go
    // through saveName().
    EXPECT_EQ(message.attachments[0].filename, "../x/run.sh");
    EXPECT_EQ(message.attachments[0].saveName(), "run.sh");
}
