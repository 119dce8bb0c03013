// Peak memory of the mail engine while a hostile IMAP server floods one answer. Each flood runs in a
// fresh process: the server is a forked child, the client measures its own peak RSS. Run under the
// harness for its certificates:
//   tests/env/run-with-peers build/release/bench/mail_flood_bench [flood]
#include <cstdio>
#include <cstring>
#include <functional>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "mail/imap_session.h"
#include "support/scripted_imap_server.h"
#include "support/scripted_tls_server.h"
#include "support/test_env.h"

using namespace trellisbay;

namespace {

using testing::greetAndSignIn;
using testing::ScriptedConnection;
using testing::ScriptedTlsServer;

// Writes `count` copies of `line` in large chunks, stopping when the client has gone.
void flood(ScriptedConnection& c, const std::string& line, long count)
{
    std::string chunk;
    const long perChunk = std::max<long>(1, (1 << 20) / static_cast<long>(line.size()));
    for (long i = 0; i < perChunk; ++i)
        chunk += line;
    for (long sent = 0; sent < count; sent += perChunk)
        c.write(std::string_view(chunk).substr(0, std::min(perChunk, count - sent) * line.size()));
}

struct Flood {
    const char* name;
    std::function<void(ScriptedConnection&)> server;
    std::function<void(mail::IMAPSession&)> client; // after connect; nothing for floods before sign-in
};

std::vector<Flood> floods()
{
    return {
        { "untagged-before-sign-in",
            [](ScriptedConnection& c) {
                c.write("* OK ready\r\n");
                c.readLine();
                flood(c, "* \r\n", 14'000'000);
                c.write("G001 OK\r\n");
            },
            nullptr },
        { "fetch-newest-100",
            [](ScriptedConnection& c) {
                greetAndSignIn(c);
                c.readLine();
                // Short enough that 2.5 million fit in one answer's byte budget.
                flood(c, "* 1 FETCH (UID 7)\r\n", 2'500'000);
                c.write("G004 OK\r\n");
                c.readLine();
            },
            [](mail::IMAPSession& session) { session.fetchSummaries(1000, 100); } },
        { "fetch-newest-100-500k",
            [](ScriptedConnection& c) {
                greetAndSignIn(c);
                c.readLine();
                // Within the budget even when every line is charged a kept line's cost.
                flood(c, "* 1 FETCH (UID 7)\r\n", 500'000);
                c.write("G004 OK\r\n");
                c.readLine();
            },
            [](mail::IMAPSession& session) { session.fetchSummaries(1000, 100); } },
        { "list-40mb",
            [](ScriptedConnection& c) {
                greetAndSignIn(c);
                c.readLine();
                flood(c, "* LIST (\\HasNoChildren) \"/\" \"Folder\"\r\n", 40'000'000 / 38);
                c.write("G004 OK\r\n");
                c.readLine();
            },
            [](mail::IMAPSession& session) { session.listFolders(); } },
    };
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int runFlood(const Flood& flood)
{
    int ports[2];
    if (pipe(ports) != 0)
        return 1;
    pid_t server = fork();
    if (server == 0) {
        ScriptedTlsServer tls(ScriptedTlsServer::harnessOptions(), flood.server);
        int port = tls.port();
        [[maybe_unused]] auto written = write(ports[1], &port, sizeof port);
        tls.waitForClients(1);
        pause();
        _exit(0);
    }
    int port = 0;
    if (read(ports[0], &port, sizeof port) != sizeof port)
        return 1;
    setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
    model::MailAccount account;
    account.email = "ann@example.org";
    account.username = "ann";
    account.imapHost = "localhost";
    account.imapPort = port;
    long before = peakKilobytes();
    std::string outcome = "ok";
    try {
        auto session = mail::IMAPSession::connect(account, "pw", std::chrono::seconds(30));
        if (flood.client)
            flood.client(*session);
    } catch (const mail::MailError& error) {
        outcome = error.what();
    }
    std::printf("%-26s peak RSS %7.1f MiB (%7.1f MiB before the flood)  %s\n", flood.name,
        peakKilobytes() / 1024.0, before / 1024.0, outcome.c_str());
    std::fflush(stdout);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN); // the benchmark measures memory, not how a dropped connection ends
    for (const auto& flood : floods()) {
        if (argc > 1 && std::strcmp(argv[1], flood.name) != 0)
            continue;
        if (argc > 1)
            return runFlood(flood);
        // One process per flood, so that each peak is its own.
        pid_t child = fork();
        if (child == 0)
            _exit(runFlood(flood));
        waitpid(child, nullptr, 0);
    }
    return 0;
}
