// IMAP against the harness's Dovecot: the newest 100 summaries of a 10,000-message INBOX, a 10 MB
// message, and the same bytes pulled through the bare TLS socket (the floor). Run by
// bench/imap_compare.sh, which fills the mailbox and sets the environment.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "mail/imap_session.h"
#include "mail/mail_message.h"

namespace {

using trellisbay::mail::IMAPSession;

trellisbay::model::MailAccount benchAccount()
{
    trellisbay::model::MailAccount account;
    account.username = std::getenv("BENCH_IMAP_USER") ? std::getenv("BENCH_IMAP_USER") : "bench@localhost";
    account.imapHost = "localhost";
    account.imapPort = std::atoi(
        std::getenv("TRELLISBAY_TEST_IMAP_PORT") ? std::getenv("TRELLISBAY_TEST_IMAP_PORT") : "0");
    return account;
}

std::string password()
{
    const char* value = std::getenv("TRELLISBAY_TEST_IMAP_PASSWORD");
    return value ? value : "";
}

void NewestHundredOfTenThousand(benchmark::State& state)
{
    {
        // Dovecot builds its index of the folder on the first visit; that is not ours to measure.
        auto warm = IMAPSession::connect(benchAccount(), password());
        warm->select("INBOX");
        warm->logout();
    }
    for (auto _ : state) {
        auto session = IMAPSession::connect(benchAccount(), password());
        auto exists = session->select("INBOX");
        auto summaries = session->fetchSummaries(exists, 100);
        benchmark::DoNotOptimize(summaries);
        session->logout();
        if (summaries.size() != 100)
            state.SkipWithError("expected 100 summaries");
    }
}
BENCHMARK(NewestHundredOfTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void FetchTenMegabyteMessage(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto session = IMAPSession::connect(benchAccount(), password());
        session->select("Big");
        auto raw = session->fetchBody(1);
        benchmark::DoNotOptimize(raw);
        bytes = raw.size();
        session->logout();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(FetchTenMegabyteMessage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Fetching and reading it into a message with its decoded attachment, as the reader shows it.
void OpenTenMegabyteMessage(benchmark::State& state)
{
    for (auto _ : state) {
        auto session = IMAPSession::connect(benchAccount(), password());
        session->select("Big");
        auto message = trellisbay::mail::MailMessage::parse(session->fetchBody(1));
        benchmark::DoNotOptimize(message);
        session->logout();
    }
}
BENCHMARK(OpenTenMegabyteMessage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same command with the answer read as bare lines and literal bytes: TLS and Dovecot, nothing else.
void RawTransferOfTheSameMessage(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto session = IMAPSession::connect(benchAccount(), password());
        session->select("Big");
        auto& socket = session->socket();
        std::string tag = session->nextTag();
        socket.send(tag + " UID FETCH 1 (BODY.PEEK[])\r\n");
        bytes = 0;
        for (;;) {
            std::string line = socket.readLine();
            bytes += line.size();
            if (line.rfind(tag + " ", 0) == 0)
                break;
            auto open = line.rfind('{');
            if (open != std::string::npos && line.back() == '}')
                bytes += socket.read(std::stoull(line.substr(open + 1))).size();
        }
        session->logout();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(RawTransferOfTheSameMessage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The throw-away CA of the harness stands in for the system's trust store.
    if (const char* ca = std::getenv("TRELLISBAY_TEST_CA_FILE"))
        setenv("SSL_CERT_FILE", ca, 1);
    // A separate run measures the peak memory of opening one message: --peak-memory <folder>.
    if (argc == 3 && std::string(argv[1]) == "--peak-memory") {
        auto session = IMAPSession::connect(benchAccount(), password());
        session->select(argv[2]);
        auto raw = session->fetchBody(1);
        auto message = trellisbay::mail::MailMessage::parse(raw);
        session->logout();
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM", 0) == 0)
                std::printf("message %zu bytes, peak resident %s\n", raw.size(), line.substr(6).c_str());
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
