// Differential check against GMime 3: for every message of the corpus that GMime reads without any
// warning, the subject, the From addresses, the plain text, the HTML and the attachment bytes that our
// reader extracts agree with what GMime extracts under the same rules. The known, intended differences
// are listed below. Set TRELLISBAY_GMIME_DIFF_DUMP to a folder to get both extractions of every
// differing message written there.
#include "mail/mail_message.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <gmime/gmime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace trellisbay::mail;
namespace fs = std::filesystem;

namespace {

// Messages GMime reads cleanly where the two readers disagree by design. Each entry says why.
const std::map<std::string, std::string> documentedDifferences = {
    // Charset fallbacks. Text that is not valid in its declared (or undeclared) charset is read as UTF-8,
    // else Windows-1252; GMime substitutes U+FFFD, drops the bytes, reads 0x80-0x9F as C1 controls
    // (ISO-8859-1) or guesses another charset.
    { "mime4j/dom/src/test/resources/mime4j-219-new-date-time-format.msg", "8-bit text without charset" },
    { "mime4j-mimetools/infinite.msg", "8-bit text without charset" },
    { "ruby-mail/plain_emails/raw_email6.eml", "8-bit text without charset" },
    { "ruby-mail/error_emails/content_transfer_encoding_plain.eml", "8-bit text without charset" },
    { "ruby-mail/attachment_emails/attachment_pdf_non_ascii.eml",
        "0x80-0x9F as Windows-1252, not C1 controls" },
    { "ruby-mail/attachment_emails/attachment_pdf_non_ascii_lf.eml",
        "0x80-0x9F as Windows-1252, not C1 controls" },
    { "ruby-mail/error_emails/content_transfer_encoding_7-bit.eml",
        "0x80-0x9F as Windows-1252, not C1 controls" },
    { "ruby-mail/error_emails/content_transfer_encoding_empty.eml",
        "GMime guesses a CJK charset, we fall back to Windows-1252" },
    { "charsets/Windows-31J.eml", "GMime does not know the charset name Windows-31J" },
    // Delimiters. A boundary counts at the start of a line even with text behind it on that line (as RFC
    // 2046 says); GMime ignores such a delimiter line.
    { "mime4j/ending-boundaries.msg", "a delimiter line with trailing text still counts" },
    // GMime keeps the CR of the CR LF before a closing delimiter that ends the file; we drop the line end.
    { "ruby-mail/multi_charset/japanese_attachment_long_name.eml", "line end before the last delimiter" },
    // Base64 that cannot be decoded keeps its raw bytes; GMime decodes what it can.
    { "broken-bad-base64.eml", "undecodable base64 body kept as written" },
    { "mimekit/partial/rfc2046.eml",
        "prose in a base64 body: the final incomplete group is decoded differently" },
    // Addresses need a local part, an at sign and a domain with a dot; GMime keeps bare local names.
    { "mime4j-mimetools/re-fwd.msg", "From: a bare local name is no address" },
    { "mime4j-mimetools/uu-zeegee.msg", "From: a bare local name is no address" },
    { "ruby-mail/mime_emails/raw_email11.eml", "From: a domain without a dot is no address" },
    // Encoded words split inside a character sequence across folded lines: we decode each word and keep
    // the text; GMime loses words of this subject.
    { "ruby-mail/error_emails/bad_subject.eml", "subject of many short encoded words" },
    // Nesting: we split 32 levels of multipart and deliver the rest as one opaque attachment.
    { "broken-deep-nesting.eml", "nesting limit of 32 levels" },
};

// Texts differ in line ends only where GMime's filters convert them; compare with LF line ends and
// without trailing line ends.
std::string normalised(std::string text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

struct Extracted {
    std::string subject;
    std::vector<std::string> from; // address parts only
    std::optional<std::string> plain;
    std::optional<std::string> html;
    std::vector<std::string> attachments; // media type and decoded bytes ("message/rfc822" bytes left out)
};

std::string lowerMediaType(GMimeObject* object)
{
    GMimeContentType* type = g_mime_object_get_content_type(object);
    gchar* text = g_mime_content_type_get_mime_type(type);
    std::string result = text ? text : "";
    g_free(text);
    std::transform(
        result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

std::string decodedContent(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GMimeStream* stream = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(content, stream);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
    g_object_unref(stream);
    return result;
}

// The same collection rules as the reader, over GMime's tree.
void collect(GMimeObject* object, Extracted& out)
{
    const std::string type = lowerMediaType(object);
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            collect(g_mime_multipart_get_part(multipart, i), out);
        return;
    }
    // A forwarded message is compared by its presence only: GMime re-serialises it.
    if (GMIME_IS_MESSAGE_PART(object) || type == "message/rfc822") {
        out.attachments.push_back(type);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart* part = GMIME_PART(object);
    const char* disposition = g_mime_object_get_disposition(object);
    const bool hasName = g_mime_part_get_filename(part) != nullptr;
    const bool attachment = (disposition && g_ascii_strcasecmp(disposition, "attachment") == 0)
        || (hasName && !type.starts_with("text/"));
    if (attachment || !type.starts_with("text/")) {
        out.attachments.push_back(type + " " + decodedContent(part));
        return;
    }
    auto text = [&] {
        gchar* utf8 = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        std::string result = utf8 ? utf8 : "";
        g_free(utf8);
        return result;
    };
    if (type == "text/plain" && !out.plain)
        out.plain = text();
    else if (type == "text/html" && !out.html)
        out.html = text();
}

void countWarning(gint64, GMimeParserWarning, const gchar*, gpointer counter)
{
    ++*static_cast<int*>(counter);
}

// Nothing when GMime warns about the message: only well-formed messages are compared.
std::optional<Extracted> gmimeExtract(const std::string& raw)
{
    int warnings = 0;
    GMimeParserOptions* options = g_mime_parser_options_new();
    g_mime_parser_options_set_warning_callback(options, countWarning, &warnings);
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, options);
    std::optional<Extracted> result;
    if (message && warnings == 0) {
        Extracted extracted;
        const char* subject = g_mime_message_get_subject(message);
        extracted.subject = subject ? subject : "";
        if (InternetAddressList* from = g_mime_message_get_from(message)) {
            for (int i = 0; i < internet_address_list_length(from); ++i) {
                InternetAddress* address = internet_address_list_get_address(from, i);
                if (INTERNET_ADDRESS_IS_MAILBOX(address))
                    extracted.from.push_back(
                        internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)));
            }
        }
        if (GMimeObject* body = g_mime_message_get_mime_part(message))
            collect(body, extracted);
        result = std::move(extracted);
    }
    if (message)
        g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
    g_mime_parser_options_free(options);
    return result;
}

Extracted ourExtract(const std::string& raw)
{
    const MailMessage message = MailMessage::parse(raw);
    Extracted out { message.subject, {}, message.plainText, message.html, {} };
    for (const MailAddress& address : message.from)
        out.from.push_back(address.email);
    for (const MailAttachment& a : message.attachments) {
        if (a.mediaType == "message/rfc822")
            out.attachments.push_back(a.mediaType);
        else
            out.attachments.push_back(a.mediaType + " " + std::string(a.data.begin(), a.data.end()));
    }
    return out;
}

std::string describe(const std::vector<std::string>& ours, const std::vector<std::string>& theirs)
{
    std::string text;
    for (std::size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        const std::string a = i < ours.size() ? ours[i] : "<none>";
        const std::string b = i < theirs.size() ? theirs[i] : "<none>";
        if (a == b)
            continue;
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        text += "\n attachment " + std::to_string(i) + ": sizes " + std::to_string(a.size()) + "/"
            + std::to_string(b.size()) + " first difference at " + std::to_string(at) + ": ours ["
            + a.substr(at > 20 ? at - 20 : 0, 60) + "] gmime [" + b.substr(at > 20 ? at - 20 : 0, 60) + "]";
    }
    return text;
}

fs::path corpusDir()
{
    if (const char* dir = std::getenv("TRELLISBAY_MAIL_CORPUS_DIR"))
        return dir;
    return TRELLISBAY_MAIL_CORPUS_DIR;
}

class GMimeEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_mime_init(); }
    void TearDown() override { g_mime_shutdown(); }
};
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GMimeEnvironment);

} // namespace

TEST(MimeGMimeDiff, WellFormedMessagesAgree)
{
    std::vector<std::pair<std::string, fs::path>> files;
    for (const fs::path& root : { corpusDir(), fs::path(TRELLISBAY_TEST_DATA_DIR) / "mail" }) {
        if (!fs::is_directory(root))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && ext != ".md" && ext != ".py" && ext != ".tsv")
                files.emplace_back(fs::relative(entry.path(), root).string(), entry.path());
        }
    }
    std::sort(files.begin(), files.end());

    std::size_t compared = 0;
    std::set<std::string> differing;
    for (const auto& [name, path] : files) {
        const std::string raw = trellisbay::testing::readFile(path);
        const auto theirs = gmimeExtract(raw);
        if (!theirs)
            continue;
        ++compared;
        const Extracted ours = ourExtract(raw);
        std::string why;
        auto text
            = [](const std::optional<std::string>& t) { return t ? normalised(*t) : std::string("<none>"); };
        if (ours.subject != theirs->subject)
            why += " subject [" + ours.subject + "] [" + theirs->subject + "];";
        if (ours.from != theirs->from)
            why += " from;";
        if (text(ours.plain) != text(theirs->plain))
            why += " plain text;";
        if (text(ours.html) != text(theirs->html))
            why += " html;";
        if (ours.attachments != theirs->attachments)
            why += " attachments (" + std::to_string(ours.attachments.size()) + " vs "
                + std::to_string(theirs->attachments.size()) + ");";
        if (why.empty())
            continue;
        differing.insert(name);
        if (const char* dump = std::getenv("TRELLISBAY_GMIME_DIFF_DUMP")) {
            // For looking into a difference: both extractions side by side.
            std::string base = (fs::path(dump) / name).string();
            fs::create_directories(fs::path(base).parent_path());
            auto all = [&](const Extracted& e) {
                std::string t = "PLAIN\n" + text(e.plain) + "\nHTML\n" + text(e.html) + "\n";
                for (const std::string& a : e.attachments)
                    t += "ATTACHMENT\n" + a + "\n";
                return t;
            };
            trellisbay::testing::writeFile(base + ".ours", all(ours));
            trellisbay::testing::writeFile(base + ".gmime", all(*theirs));
        }
        if (!documentedDifferences.count(name))
            ADD_FAILURE() << name << " differs from GMime:" << why
                          << "\n ours plain: " << text(ours.plain).substr(0, 200)
                          << "\n gmime plain: " << text(theirs->plain).substr(0, 200)
                          << describe(ours.attachments, theirs->attachments);
    }
    // The public corpus lives beside the checkout, not in it; without it only the project's own messages
    // are compared.
    const bool corpusPresent = fs::is_directory(corpusDir());
    if (corpusPresent) {
        EXPECT_GE(compared, 100u);
    }
    for (const auto& [name, reason] : documentedDifferences) {
        if (!differing.count(name) && fs::exists(corpusDir() / name))
            ADD_FAILURE() << name << " is listed as differing (" << reason << ") but now agrees";
    }
    std::cout << compared << " well-formed messages compared, " << differing.size()
              << " documented differences\n";
    if (!corpusPresent)
        GTEST_SKIP() << "the public corpus is not at " << corpusDir()
                     << ": only the project's own messages were compared";
}
