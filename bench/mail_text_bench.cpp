// Throughput of the mail text decoders on typical message sizes.
#include "mail/base64.h"
#include "mail/mail_date.h"
#include "mail/mime_text.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace trellisbay::mail;

namespace {

// The inputs are built before the timed loops, so a round pays for the decoder call alone. The two
// charset benchmarks share latinBody, which repeats a Windows-1252 phrase and cuts it to the exact
// size asked for; they differ in the charset label they pass. The body benchmarks report
// throughput in undecoded input bytes, the subject and date ones only time.
std::string latinBody(std::size_t size)
{
    std::string body;
    // The literal is split after \xdf because the e that follows would be read as one more hex
    // digit. One copy is 28 bytes, so a size of 64 takes three copies, 84 bytes, before the cut.
    while (body.size() < size)
        body += "Gr\xfc\xdf"
                "e aus K\xf6ln, \x93zitiert\x94 \x80 ";
    body.resize(size);
    return body;
}

void decodeBodyFallback(benchmark::State& state)
{
    // Declared UTF-8 but Windows-1252: the strict attempts fail, the table runs.
    const std::string body = latinBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEText::decode(body, "utf-8"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(decodeBodyFallback)->Arg(64)->Arg(64 << 10);

void decodeBodyIconv(benchmark::State& state)
{
    const std::string body = latinBody(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEText::decode(body, "iso-8859-15"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(decodeBodyIconv)->Arg(64)->Arg(64 << 10);

void decodeSubject(benchmark::State& state)
{
    const std::string subject = "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?= =?ISO-8859-1?Q?_und_caf=E9?="
                                " =?UTF-8?B?8J+YgCBuZXVlIFRlcm1pbmU=?=";
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEText::decodeEncodedWords(subject));
}
BENCHMARK(decodeSubject);

void decodeQuotedPrintableBody(benchmark::State& state)
{
    std::string body;
    // Whole lines only: a cut could split an escape such as =C3. The body therefore ends a little
    // above 64 KiB, and the throughput uses its real size.
    while (body.size() < (64u << 10))
        body += "Gr=C3=BC=C3=9Fe aus K=C3=B6ln, eine recht lange Zeile mit weichem Umbruch =\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(MIMEText::decodeQuotedPrintable(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(decodeQuotedPrintableBody);

void decodeBase64Body(benchmark::State& state)
{
    const std::string body = Base64::encode(latinBody(48u << 10), 76);
    for (auto _ : state)
        benchmark::DoNotOptimize(Base64::decodeLenient(body));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(decodeBase64Body);

void parseDate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(MailDate::parse("Tue, 5 Mar 2024 14:03:09 +0100 (CET)"));
}
BENCHMARK(parseDate);

} // namespace

BENCHMARK_MAIN();
