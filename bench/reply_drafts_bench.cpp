// What the mail views spend per message: a reply draft of a large plain text (quoting every line), and
// the date text of one row of the message list.
#include <benchmark/benchmark.h>

#include <memory>

#include "ui/mail/message_dates.h"
#include "ui/mail/reply_drafts.h"

namespace {

using trellisbay::mail::MailMessage;
using trellisbay::ui::MessageDates;
using trellisbay::ui::ReplyDrafts;

void replyDraft(benchmark::State& state)
{
    MailMessage message;
    message.subject = "Quarterly figures\r\nfor review";
    message.from = { { "Ann Example", "ann@example.org" } };
    message.to = { { "Me", "me@example.org" }, { "Bob", "bob@example.org" } };
    message.cc = { { "Carl", "carl@example.org" } };
    std::string text;
    while (text.size() < static_cast<std::size_t>(state.range(0)))
        text += "A line of a long message, as people write them, ended by CR LF.\r\n";
    message.plainText = text;
    for (auto _ : state) {
        auto draft = ReplyDrafts::make(message, true, "me@example.org");
        benchmark::DoNotOptimize(draft);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(replyDraft)->Arg(4 << 10)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);

void rowDate(benchmark::State& state)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone("Europe/Berlin"));
    const icu::Locale locale("de_DE");
    const auto now = std::chrono::system_clock::now();
    // Today or an earlier day: the time of day and the day-and-month forms.
    const auto date = now - std::chrono::hours(state.range(0));
    for (auto _ : state) {
        auto text = MessageDates::rowText(date, now, locale, *zone, MessageDates::HourCycle::twentyFour);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(rowDate)->Arg(0)->Arg(72);

} // namespace

BENCHMARK_MAIN();
