// The reader over whole messages: the public test messages of other MIME parsers (many broken on
// purpose) and our own messages of the common kinds, one per known charset, and their LF-only copies.
#include "mail/charsets.h"
#include "mail/mail_message.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace trellisbay::mail;
namespace fs = std::filesystem;

namespace {

// An environment variable that is set takes precedence over the path compiled in, so one build can
// read a corpus kept elsewhere. Nothing is checked here; the test itself asks whether the folder
// exists.
fs::path corpusDir()
{
    if (const char* dir = std::getenv("TRELLISBAY_MAIL_CORPUS_DIR"))
        return dir;
    return TRELLISBAY_MAIL_CORPUS_DIR;
}

fs::path ownDir()
{
    return fs::path(TRELLISBAY_TEST_DATA_DIR) / "mail";
}

// Walks the folder and its subfolders, so a call on ownDir() also returns the messages under
// charsets/. Files are left out by extension, because a message may have any other ending or none.
// A new kind of helper file stored beside the messages has to be added to the list, or it is
// parsed as mail.
std::vector<fs::path> messagesUnder(const fs::path& dir)
{
    std::vector<fs::path> files;
    // A recursive_directory_iterator throws on a folder that does not exist; an absent corpus has
    // to give an empty list instead.
    if (!fs::is_directory(dir))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && ext != ".md" && ext != ".py" && ext != ".tsv" && ext != ".txt")
            files.push_back(entry.path());
    }
    // Directory iteration has no fixed order; sorting keeps the failure output in the same order
    // from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// The length is passed, so the view need not end in a NUL, and GLib then also rejects a NUL byte
// inside the text. Decoded text that contains one therefore fails.
bool validUTF8(std::string_view text)
{
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// What must hold for any message, however broken.
void checkInvariants(const MailMessage& message, const std::string& label)
{
    // EXPECT rather than ASSERT, so that one broken field does not hide the others.
    EXPECT_TRUE(validUTF8(message.subject)) << label;
    if (message.plainText) {
        EXPECT_TRUE(validUTF8(*message.plainText)) << label;
    }
    if (message.html) {
        EXPECT_TRUE(validUTF8(*message.html)) << label;
    }
    for (const MailAttachment& attachment : message.attachments) {
        EXPECT_TRUE(validUTF8(attachment.filename)) << label;
        // filename may still hold path parts as the sender wrote them; saveName() is the form that
        // has to work as a single path component.
        const std::string name = attachment.saveName();
        EXPECT_FALSE(name.empty()) << label;
        // The explicit length 3 keeps the NUL in the set; built from the literal alone, the string
        // would end before it and only the two slashes would be looked for.
        EXPECT_EQ(name.find_first_of(std::string("/\\\0", 3)), std::string::npos) << label << " " << name;
        EXPECT_NE(name, "..") << label;
        EXPECT_LE(name.size(), 255u) << label;
    }
}

// Drops a CR only when an LF follows it at once. A lone CR stays, also at the very end, and of CR
// CR LF only the second CR goes, so the result can still hold a CR LF.
std::string lfOnly(std::string text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    }
    return out;
}

} // namespace

TEST(MimeCorpus, EveryMessageParses)
{
    // The public corpus lives beside the checkout, not in it; without it only the project's own messages
    // are read.
    const bool corpusPresent = fs::is_directory(corpusDir());
    std::vector<fs::path> files = messagesUnder(corpusDir());
    // An absent folder is allowed, but one that exists with too few messages is not, as a partial
    // copy would otherwise pass for a full run.
    if (corpusPresent) {
        EXPECT_GE(files.size(), 200u) << "the public corpus is missing messages at " << corpusDir();
    }
    std::vector<fs::path> own = messagesUnder(ownDir());
    EXPECT_GE(own.size(), 70u);
    files.insert(files.end(), own.begin(), own.end());

    std::size_t withText = 0;
    for (const fs::path& file : files) {
        // The same bytes are parsed whole and then as three prefixes. std::min keeps the last cut
        // from wrapping below zero: a file of 5 bytes is cut at 0, not at 5 - 7.
        const std::string raw = trellisbay::testing::readFile(file);
        const MailMessage message = MailMessage::parse(raw);
        checkInvariants(message, file.string());
        if (message.plainText || message.html)
            ++withText;
        // Cut short at a few places, as a dropped connection would leave it.
        for (std::size_t cut :
            { raw.size() / 3, raw.size() / 2, raw.size() - std::min<std::size_t>(raw.size(), 7) })
            checkInvariants(MailMessage::parse(std::string_view(raw).substr(0, cut)), file.string() + " cut");
    }
    // An empty message satisfies the invariants too, so a reader that extracted nothing would pass
    // without this. With 70 files, at least 36 must yield a text.
    EXPECT_GT(withText, files.size() / 2);
    // GTEST_SKIP leaves the test at once, so it has to come after the checks; failures recorded
    // before it still count.
    if (!corpusPresent)
        GTEST_SKIP() << "the public corpus is not at " << corpusDir()
                     << ": only the project's own messages were read";
}

TEST(MimeCorpus, OwnMessages)
{
    struct Expectation {
        std::string file;
        std::string subject;
        std::string plainStart; // empty: no plain text
        bool html;
        std::vector<std::string> attachments; // file name / media type
    };
    const std::vector<Expectation> expectations = {
        { "plain.eml", "Lunch on Friday?", "Hi Bob,", false, {} },
        { "quoted-printable.eml", "Grüße aus Köln", "Grüße aus Köln!", false, {} },
        { "newsletter-alternative.eml", "🌷 Spring sale – 20 % off", "Spring sale: 20 % off", true, {} },
        { "mixed-attachments.eml", "Invoice and photo", "Here are the invoice", true,
            { "Rechnung 2024-03.pdf/application/pdf", "Straße im Frühling.png/image/png" } },
        { "forward-rfc822.eml", "Fwd: Invoice and photo", "See the forwarded", false,
            { "Attachment/message/rfc822" } },
        { "rfc2231-names.eml", "Names", "Four files", false,
            { "Sehr langer Name – Teil zwei.txt/application/octet-stream", "äöü.zip/application/octet-stream",
                "caf%E9.bin/application/octet-stream", "../../.config/autostart/run.sh/application/x-sh" } },
        { "related-inline-images.eml", "Mock-up", "", true, { "Attachment/image/png" } },
        { "calendar-invite.eml", "Invitation: Review", "Review, Friday", false, {} },
        { "broken-missing-closing-delimiter.eml", "Truncated multipart", "The attachment follows.", false,
            { "report.pdf/application/pdf" } },
        { "broken-early-lf-blank-line.eml", "LF header, CR LF later", "Quoted message:", false, {} },
        { "broken-no-blank-line.eml", "headers only", "", false, {} },
        { "broken-deep-nesting.eml", "deep nesting", "", false, { "Attachment/application/octet-stream" } },
        { "broken-boundary-mismatch.eml", "", "", false, {} },
        { "broken-truncated.eml", "", "before the cut", false, { "cut.jpg/image/jpeg" } },
        { "broken-rfc2231-overflow.eml", "", "", false, { "safe.bin/application/octet-stream" } },
        { "raw-8bit-encoded-words.eml", "Frösche und Kröten", "Frösche im Teich.", false,
            { "Kröte.txt/text/plain" } },
    };
    for (const Expectation& e : expectations) {
        // Taking off the four characters of ".eml" turns plain.eml into plain.lf.eml; both
        // variants must meet the same row.
        for (const std::string& variant : { e.file, e.file.substr(0, e.file.size() - 4) + ".lf.eml" }) {
            if (!fs::exists(ownDir() / variant))
                continue;
            const MailMessage message = MailMessage::parse(trellisbay::testing::readFile(ownDir() / variant));
            EXPECT_EQ(message.subject, e.subject) << variant;
            // An empty plainStart accepts both a message without plain text and one whose plain
            // text is empty.
            if (e.plainStart.empty())
                EXPECT_FALSE(message.plainText && !message.plainText->empty()) << variant;
            else
                EXPECT_TRUE(message.plainText && message.plainText->starts_with(e.plainStart)) << variant;
            EXPECT_EQ(message.html.has_value(), e.html) << variant;
            std::vector<std::string> attachments;
            // The strings are built only to be compared, never split again, so the second slash in
            // "Attachment/message/rfc822" does no harm. Order and number of the attachments count
            // as well.
            for (const MailAttachment& a : message.attachments)
                attachments.push_back(a.filename + "/" + a.mediaType);
            EXPECT_EQ(attachments, e.attachments) << variant;
        }
    }
    const MailMessage names
        = MailMessage::parse(trellisbay::testing::readFile(ownDir() / "rfc2231-names.eml"));
    ASSERT_EQ(names.attachments.size(), 4u);
    // The table above holds the received name, "../../.config/autostart/run.sh"; only its last
    // component may remain for saving.
    EXPECT_EQ(names.attachments[3].saveName(), "run.sh");
    const MailMessage raw
        = MailMessage::parse(trellisbay::testing::readFile(ownDir() / "raw-8bit-encoded-words.eml"));
    ASSERT_EQ(raw.from.size(), 1u);
    EXPECT_EQ(raw.from[0].name, "Jörg Müller");
    const MailMessage mixed
        = MailMessage::parse(trellisbay::testing::readFile(ownDir() / "mixed-attachments.eml"));
    ASSERT_EQ(mixed.attachments.size(), 2u);
    EXPECT_EQ(mixed.attachments[0].data.size(), 315u);
    // The data must be the file's own bytes: a PDF still in base64 would begin with "JVBERi"
    // instead.
    EXPECT_EQ(std::string(mixed.attachments[0].data.begin(), mixed.attachments[0].data.begin() + 5), "%PDF-");
}

TEST(MimeCorpus, LfCopiesParseLikeTheOriginals)
{
    std::size_t pairs = 0;
    for (const fs::path& file : messagesUnder(ownDir())) {
        const std::string name = file.filename().string();
        // The LF copies drive the loop, so a message without a copy is simply not compared.
        if (!name.ends_with(".lf.eml"))
            continue;
        // Seven characters are the length of ".lf.eml": plain.lf.eml becomes plain and then
        // plain.eml.
        const fs::path original = file.parent_path() / (name.substr(0, name.size() - 7) + ".eml");
        ASSERT_TRUE(fs::exists(original)) << original;
        const MailMessage a = MailMessage::parse(trellisbay::testing::readFile(original));
        const MailMessage b = MailMessage::parse(trellisbay::testing::readFile(file));
        EXPECT_EQ(a.subject, b.subject) << name;
        EXPECT_EQ(a.from, b.from) << name;
        EXPECT_EQ(a.to, b.to) << name;
        EXPECT_EQ(a.date, b.date) << name;
        EXPECT_EQ(a.plainText.has_value(), b.plainText.has_value()) << name;
        if (a.plainText && b.plainText) {
            // Bodies keep the line ends of their message, so both sides are brought to LF before
            // they are compared.
            EXPECT_EQ(lfOnly(*a.plainText), lfOnly(*b.plainText)) << name;
        }
        // The loop below indexes both lists by the length of the first, so unequal lengths must
        // end the test here.
        ASSERT_EQ(a.attachments.size(), b.attachments.size()) << name;
        for (std::size_t i = 0; i < a.attachments.size(); ++i) {
            EXPECT_EQ(a.attachments[i].filename, b.attachments[i].filename) << name;
            // A forwarded message is delivered with its raw lines, whose ends differ between the
            // two copies. For these two types only the file name is compared.
            if (a.attachments[i].mediaType != "message/rfc822"
                && a.attachments[i].mediaType != "application/x-sh") {
                EXPECT_EQ(a.attachments[i].data, b.attachments[i].data) << name;
            }
        }
        ++pairs;
    }
    EXPECT_GE(pairs, 7u);
}

TEST(MimeCorpus, EveryKnownCharset)
{
    std::map<std::string, std::string> expected;
    std::ifstream table(ownDir() / "charsets" / "EXPECTED.tsv");
    for (std::string line; std::getline(table, line);) {
        // Only the first tab separates name and text, so the text may contain further tabs. A line
        // without a tab is passed over.
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            expected[line.substr(0, tab)] = line.substr(tab + 1);
    }
    // The loop follows the reader's own list: a charset added there needs a row in the table and a
    // message file of the same name.
    for (const std::string& name : Charsets::knownNames()) {
        // Without this stop, expected[name] would insert an empty text for an unlisted charset and
        // compare against that.
        ASSERT_TRUE(expected.count(name)) << "no test message for " << name;
        const MailMessage message
            = MailMessage::parse(trellisbay::testing::readFile(ownDir() / "charsets" / (name + ".eml")));
        EXPECT_EQ(message.subject, expected[name]) << name;
        // The body repeats the subject's text exactly; a missing plain text is unequal to any
        // string and fails too.
        EXPECT_EQ(message.plainText, expected[name]) << name;
    }
}
