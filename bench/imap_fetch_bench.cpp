// Reading FETCH answers: message-list summaries (100 and 10,000 of them, so the per-summary cost shows
// whether reading stays linear) and one 40 MB message body sent as a literal.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "mail/imap_fetch.h"
#include "mail/imap_session.h"

using namespace trellisbay::mail;

namespace {

// One answer line as Dovecot writes it for UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE, without "* ".
std::string summaryLine(std::size_t n)
{
    std::string uid = std::to_string(1000 + n);
    return std::to_string(n + 1) + " FETCH (UID " + uid + " FLAGS (\\Seen $Forwarded) INTERNALDATE \""
        + (n % 2 ? " 5" : "17") + "-Mar-2024 14:03:09 +0100\" RFC822.SIZE " + std::to_string(4000 + n)
        + " ENVELOPE (\"Tue, 05 Mar 2024 14:03:01 +0100\" \"=?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?= #" + uid
        + "\" ((\"=?UTF-8?B?SsO8cmdlbiBHcm/Dnw==?=\" NIL \"juergen\" \"example.org\")) "
          "((\"Jürgen Groß\" NIL \"juergen\" \"example.org\")) ((NIL NIL \"reply\" \"example.org\")) "
          "((\"Bob \\\"the builder\\\"\" NIL \"bob\" \"example.net\")(NIL NIL \"carol\" \"example.com\")) "
          "NIL NIL NIL \"<"
        + uid + "@example.org>\"))";
}

// What the IMAP code does with each line: split it into values, take the attribute list, build a summary.
std::optional<MailSummary> readLine(std::string_view line)
{
    auto values = IMAPSession::responseValues(line);
    if (values.size() < 3 || !values[2].isList())
        return std::nullopt;
    return summaryFromAttributes(IMAPValue::attributeDictionary(values[2].takeElements()));
}

void BM_FetchSummaries(benchmark::State& state)
{
    const std::size_t count = std::size_t(state.range(0));
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    for (std::size_t n = 0; n < count; ++n) {
        lines.push_back(summaryLine(n));
        bytes += lines.back().size();
    }
    for (auto _ : state) {
        std::vector<MailSummary> summaries;
        summaries.reserve(count);
        for (const auto& line : lines) {
            if (auto summary = readLine(line))
                summaries.push_back(std::move(*summary));
        }
        if (summaries.size() != count)
            state.SkipWithError("a line gave no summary");
        benchmark::DoNotOptimize(summaries);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * count));
    state.SetBytesProcessed(std::int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_FetchSummaries)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_FetchBodyLiteral(benchmark::State& state)
{
    const std::size_t size = 40 * 1024 * 1024;
    std::string body;
    body.reserve(size);
    const std::string row = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod.\r\n";
    while (body.size() + row.size() <= size)
        body += row;
    body.resize(size, 'x');
    const std::string line = "4 FETCH (UID 17 BODY[] {" + std::to_string(size) + "}\r\n" + body + ")";
    for (auto _ : state) {
        auto values = IMAPSession::responseValues(line);
        if (values.size() < 3) {
            state.SkipWithError("the line did not parse");
            break;
        }
        auto attributes = IMAPValue::attributeDictionary(values[2].takeElements());
        if (attributes.at("BODY[]").payload().size() != size)
            state.SkipWithError("the body came back short");
        benchmark::DoNotOptimize(attributes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * line.size()));
}
BENCHMARK(BM_FetchBodyLiteral)->Unit(benchmark::kMillisecond);

// Hostile lines must cost no more than their length: many quoted strings with escapes and a long atom.
void BM_HostileLine(benchmark::State& state)
{
    std::string line = "(";
    for (int i = 0; i < 200'000; ++i)
        line += "\"a\\\"b\" ";
    line += std::string(4 * 1024 * 1024, '[') + ")";
    for (auto _ : state) {
        std::size_t position = 0;
        auto parsed = IMAPValue::parse(line, position);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * line.size()));
}
BENCHMARK(BM_HostileLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
