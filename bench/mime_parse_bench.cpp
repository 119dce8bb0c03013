// MIME parse throughput of our reader beside GMime 3 on the same bytes in the same run, per message
// class, and the peak memory of a 40 MB message nested 32 levels deep.
//
//   mime_parse_bench [folder-of-messages] [--benchmark_...]
//
// The folder (default: the public test corpus) is read recursively; every file is one message. Both
// readers do the same work for each message: parse, then extract the first plain and HTML texts as UTF-8
// and the decoded bytes of every attachment.
#include "mail/mail_message.h"

#include <benchmark/benchmark.h>

#include <gmime/gmime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace trellisbay::mail;
namespace fs = std::filesystem;

namespace {

// Loads messages into strings, sorts them into classes and times two readers on the same bytes.
// ourParse and gmimeParse both reduce a message to a byte count, so either can be plugged into the
// run and peakMemory templates, and the count keeps the work from being optimized away. main fills
// the classes, adds two generated messages to the large one and registers a pair of benchmarks for
// each class that has messages. The benchmarks receive only pointers, so the strings must stay in
// place until the run is over.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// --- GMime, doing the same work as MailMessage::parse ---

std::size_t gmimeCollect(GMimeObject* object, bool& havePlain, bool& haveHtml)
{
    // Walks the tree depth first and adds up bytes. The two flags are passed by reference through
    // the whole recursion, so the first plain and the first HTML text count once per message, not
    // once per multipart.
    std::size_t bytes = 0;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        // The children still belong to the multipart, so nothing is released here.
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            bytes += gmimeCollect(g_mime_multipart_get_part(multipart, i), havePlain, haveHtml);
        return bytes;
    }
    // An embedded message is written out whole and counted as one block. It is not descended into,
    // so its texts cannot take the place of the outer message's first text.
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeStream* stream = g_mime_stream_mem_new();
        g_mime_object_write_to_stream(object, nullptr, stream);
        bytes += static_cast<std::size_t>(g_mime_stream_length(stream));
        g_object_unref(stream);
        return bytes;
    }
    if (!GMIME_IS_PART(object))
        return 0;
    GMimePart* part = GMIME_PART(object);
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const bool isText = g_mime_content_type_is_type(type, "text", "*");
    const char* disposition = g_mime_object_get_disposition(object);
    // A file name makes an attachment only of a part that is not text: image/png with a name and
    // no disposition is one, text/plain with a name is not. An explicit attachment disposition
    // decides for either kind.
    const bool attachment = (disposition && g_ascii_strcasecmp(disposition, "attachment") == 0)
        || (g_mime_part_get_filename(part) && !isText);
    if (!attachment && isText) {
        const bool plain = g_mime_content_type_is_type(type, "text", "plain");
        const bool html = g_mime_content_type_is_type(type, "text", "html");
        // Later plain or HTML texts, and text of other subtypes such as text/calendar, add
        // nothing.
        if ((plain && !havePlain) || (html && !haveHtml)) {
            (plain ? havePlain : haveHtml) = true;
            // The returned string is a new allocation that the caller frees.
            gchar* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
            bytes += text ? std::strlen(text) : 0;
            g_free(text);
        }
        return bytes;
    }
    // Reached by attachments and by parts that are not text, even unnamed ones such as an inline
    // image. Writing the wrapper to a stream undoes the transfer encoding, so the length is that
    // of the decoded bytes.
    if (GMimeDataWrapper* content = g_mime_part_get_content(part)) {
        GMimeStream* stream = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(content, stream);
        bytes += static_cast<std::size_t>(g_mime_stream_length(stream));
        g_object_unref(stream);
    }
    return bytes;
}

std::size_t gmimeParse(const std::string& raw)
{
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    std::size_t bytes = 0;
    // Input from which no message can be built counts as 0 bytes. Subject and body belong to the
    // message, so they are read before it is released.
    if (message) {
        const char* subject = g_mime_message_get_subject(message);
        bytes += subject ? std::strlen(subject) : 0;
        bool havePlain = false, haveHtml = false;
        if (GMimeObject* body = g_mime_message_get_mime_part(message))
            bytes += gmimeCollect(body, havePlain, haveHtml);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return bytes;
}

// Adds up the same things as gmimeParse: subject, first texts and attachment data. A missing text
// counts as 0.
std::size_t ourParse(const std::string& raw)
{
    const MailMessage message = MailMessage::parse(raw);
    std::size_t bytes = message.subject.size();
    bytes += message.plainText ? message.plainText->size() : 0;
    bytes += message.html ? message.html->size() : 0;
    for (const MailAttachment& attachment : message.attachments)
        bytes += attachment.data.size();
    return bytes;
}

// --- message classes ---

int depthOf(const MIMEPart& part)
{
    // A part without children has depth 0 and a multipart of plain leaves has 1. Mixed around
    // related around alternative around a text gives 3, which classify calls nested.
    int depth = 0;
    for (const MIMEPart& child : part.parts)
        depth = std::max(depth, 1 + depthOf(child));
    return depth;
}

// The order of the tests decides where a message that fits several classes goes. Size comes first
// and needs no parsing, so a 2 MB plain text is large; a deeply nested message with attachments is
// nested.
std::string classify(const std::string& raw)
{
    if (raw.size() >= 1024 * 1024)
        return "large";
    const MIMEPart root = MIMEPart::parseBorrowed(raw);
    if (!root.isMultipart())
        return "plain";
    if (depthOf(root) >= 3)
        return "nested";
    return MailMessage::parse(raw).attachments.empty() ? "multipart" : "attachments";
}

std::string base64Lines(std::size_t bytes, unsigned seed)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes * 4 / 3 + bytes / 40);
    unsigned state = seed;
    for (std::size_t i = 0, n = bytes * 4 / 3; i < n; ++i) {
        // A linear congruential generator: unsigned overflow wraps by definition, and the same
        // seed gives the same text in every run. The character is taken from bits 16 to 21 because
        // the lowest bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        out += alphabet[(state >> 16) & 63];
        // Breaks after characters 76, 152 and so on, the usual line length of base64 mail.
        if (i % 76 == 75)
            out += "\r\n";
    }
    return out + "\r\n";
}

// A message of about `total` bytes nested `levels` deep: every level holds a text, an HTML part and a
// base64 attachment; the innermost level holds the last text.
std::string nestedMessage(std::size_t total, int levels)
{
    // Base64 grows data by a third, so three quarters of each level's share is generated. For 40
    // MiB and 32 levels the share is 1,310,720 bytes: 983,040 bytes go in and 1,310,720 characters
    // come out. Line breaks and headers come on top.
    const std::size_t perLevel = total / static_cast<std::size_t>(levels) * 3 / 4;
    std::string message = "From: Bench <bench@example.org>\r\nTo: a@example.org\r\nSubject: nested\r\n";
    for (int i = 0; i < levels; ++i) {
        // The closing _x keeps one boundary from being the start of another; without it level 1
        // would be a prefix of level 10.
        const std::string boundary = "=_level_" + std::to_string(i) + "_x";
        // In the first round this header completes the message's own header block. In later rounds
        // it belongs to the part that the previous level's last delimiter has just opened, which
        // is how the levels nest.
        message
            += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary + "\r\n";
        message += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
                   "quoted-printable\r\n\r\n";
        message += "Level " + std::to_string(i) + " text with a soft =\r\nbreak and Gr=C3=BC=C3=9Fe.\r\n--"
            + boundary + "\r\n";
        message += "Content-Type: application/octet-stream; name=\"level" + std::to_string(i)
            + ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
            + base64Lines(perLevel, static_cast<unsigned>(i)) + "--" + boundary + "\r\n";
    }
    message += "Content-Type: text/plain\r\n\r\ninnermost\r\n";
    // The multiparts are closed from the innermost outwards, the reverse of the order they were
    // opened in.
    for (int i = levels - 1; i >= 0; --i)
        message += "--=_level_" + std::to_string(i) + "_x--\r\n";
    return message;
}

std::string largeNewsletter()
{
    std::string html = "<html><body>";
    // About 2 MiB of HTML and a 4 MiB attachment, which is some 5.6 million characters in base64,
    // so the message is well above the 1 MiB limit of the large class.
    while (html.size() < 2 * 1024 * 1024)
        html += "<p>Spring sale &ndash; everything 20&nbsp;% off, this week only. <a "
                "href=\"https://shop.example/x\">Shop</a></p>\r\n";
    html += "</body></html>\r\n";
    return "From: shop@example.org\r\nSubject: large\r\nContent-Type: multipart/mixed; "
           "boundary=L\r\n\r\n--L\r\n"
           "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        + html
        + "--L\r\nContent-Type: image/jpeg; name=photo.jpg\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        + base64Lines(4 * 1024 * 1024, 7) + "--L--\r\n";
}

using Messages = std::vector<std::string>;

// The parser is a template argument, so each reader gets its own loop with a direct call. One
// iteration covers the whole class, and the totals are scaled by the class's bytes and message
// count.
template <std::size_t (*Parse)(const std::string&)>
void run(benchmark::State& state, const Messages* messages)
{
    std::size_t bytes = 0;
    for (const std::string& m : *messages)
        bytes += m.size();
    for (auto _ : state) {
        for (const std::string& m : *messages)
            benchmark::DoNotOptimize(Parse(m));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * messages->size()));
    state.counters["messages"] = static_cast<double>(messages->size());
}

long statusKB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field is passed with its colon. stol skips the blanks after it and stops before the
        // unit, so "VmRSS:   2048 kB" gives 2048. A field that is not found gives -1.
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    }
    return -1;
}

// Peak resident memory while one reader reads the 40 MB nested message, above what was resident before.
template <std::size_t (*Parse)(const std::string&)>
void peakMemory(benchmark::State& state, const std::string* message)
{
    long peakAbove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The stream is a temporary, destroyed at the end of the statement, so the value has
            // reached the kernel before the baseline is read.
            std::ofstream("/proc/self/clear_refs") << "5";
        } // resets the peak (VmHWM) to the current RSS
        // The message is already in memory here, so the baseline includes it and the difference
        // shows only what the reader adds.
        const long before = statusKB("VmRSS:");
        state.ResumeTiming();
        benchmark::DoNotOptimize(Parse(*message));
        state.PauseTiming();
        // Keeps the largest growth of all rounds. Reading /proc happens while the timer is paused.
        peakAbove = std::max(peakAbove, statusKB("VmHWM:") - before);
        state.ResumeTiming();
    }
    const double inputMB = static_cast<double>(message->size()) / (1024.0 * 1024.0);
    state.counters["input_MB"] = inputMB;
    state.counters["peak_above_input_MB"] = static_cast<double>(peakAbove) / 1024.0;
    // The kernel's figures are in kB: 81,920 above the baseline is 80 MB, and for an input of 40
    // MB the ratio is 2.
    state.counters["peak_over_input"] = static_cast<double>(peakAbove) / 1024.0 / inputMB;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message->size()));
}

} // namespace

int main(int argc, char** argv)
{
    fs::path folder = TRELLISBAY_MAIL_CORPUS_DIR;
    std::vector<char*> benchmarkArgs = { argv[0] };
    for (int i = 1; i < argc; ++i) {
        // Arguments with two dashes go to the benchmark library, behind the program name it
        // expects first. Anything else is taken as the folder, and the last one wins.
        if (std::string_view(argv[i]).starts_with("--"))
            benchmarkArgs.push_back(argv[i]);
        else
            folder = argv[i];
    }
    int benchmarkArgc = static_cast<int>(benchmarkArgs.size());
    benchmark::Initialize(&benchmarkArgc, benchmarkArgs.data());
    g_mime_init();

    static std::map<std::string, Messages> classes;
    std::size_t files = 0;
    // Without such a folder the corpus classes stay empty, but the generated messages are still
    // measured.
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() == ".md")
                continue;
            std::string raw = readAll(entry.path());
            // classify still sees the full text: std::move is only a cast, and the string is moved
            // inside push_back, after the class has been looked up.
            classes[classify(raw)].push_back(std::move(raw));
            ++files;
        }
    }
    std::fprintf(stderr, "%zu messages from %s\n", files, folder.c_str());
    // The corpus holds no large mail; two generated ones stand in beside any large file of the folder.
    classes["large"].push_back(largeNewsletter());
    classes["large"].push_back(nestedMessage(8 * 1024 * 1024, 6));

    for (const char* name : { "plain", "multipart", "attachments", "nested", "large" }) {
        // Looking up an absent class inserts an empty one. std::map does not move its elements on
        // insertion, so pointers handed out earlier stay valid.
        const Messages* messages = &classes[name];
        if (messages->empty())
            continue;
        benchmark::RegisterBenchmark((std::string("Ours/") + name).c_str(), run<ourParse>, messages);
        benchmark::RegisterBenchmark((std::string("GMime/") + name).c_str(), run<gmimeParse>, messages);
    }
    // Kept out of the classes, so it is measured only for peak memory and does not weigh on the
    // throughput of the large class.
    static const std::string deep = nestedMessage(40 * 1024 * 1024, 32);
    benchmark::RegisterBenchmark("Ours/nested40MB_32levels", peakMemory<ourParse>, &deep)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GMime/nested40MB_32levels", peakMemory<gmimeParse>, &deep)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_mime_shutdown();
    return 0;
}
