// The mail socket against scripted TLS servers on loopback: lines, byte counts, limits, time-outs,
// certificates and protocol versions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <openssl/ssl.h>
#include <thread>

#include "mail/mail_failure.h"
#include "mail/mail_socket.h"
#include "support/scripted_tls_server.h"
#include "support/test_env.h"

namespace trellisbay::mail {
namespace {

using testing::ScriptedConnection;
using testing::ScriptedTlsServer;
using namespace std::chrono_literals;

// Tests that expect a time-out use this as it is; those that expect an answer multiply it, so that
// a slow machine does not fail them.
constexpr auto shortTimeout = std::chrono::milliseconds(400);

class MailSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This check comes first because the setting is dereferenced below. OpenSSL looks up
        // SSL_CERT_FILE when it loads its default certificates, so the variable must be set before
        // a socket opens.
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_CA_FILE");
        // The throw-away CA of the run stands in for the system's trust store.
        setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
    }

    // Returns the text shown to the user where failureOf returns the error itself. When nothing is
    // thrown, the test is marked as failed but goes on with an empty text.
    static std::string failureText(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const MailError& error) {
            return error.errorDescription();
        }
        ADD_FAILURE() << "no MailError";
        return {};
    }
};

TEST_F(MailSocketTest, SplitsLinesOnCrLfOnly)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        c.write("* OK ready\r\n");
        c.write("abc\r"); // the CR LF arrives in two pieces
        std::this_thread::sleep_for(50ms);
        // This one write ends the line begun above and holds three more: abc LF def, an empty one,
        // and rest CR x. The reader therefore has to keep what follows a line for the next call.
        c.write("\nabc\ndef\r\n\r\nrest\rx\r\n");
        c.write("0123456789");
        // Waiting for the client's last line keeps the connection open until the client has read
        // everything.
        c.readLine();
    });
    MailSocket socket("localhost", server.port(), shortTimeout * 5);
    socket.open();
    EXPECT_EQ(socket.readLine(), "* OK ready");
    EXPECT_EQ(socket.readLine(), "abc");
    EXPECT_EQ(socket.readLine(), "abc\ndef"); // a lone LF stays inside the line
    EXPECT_EQ(socket.readLine(), "");
    EXPECT_EQ(socket.readLine(), "rest\rx"); // and so does a lone CR
    // A count of zero answers at once and takes nothing: the next read still starts at the digit
    // 0.
    EXPECT_EQ(socket.read(0), "");
    EXPECT_EQ(socket.read(4), "0123");
    EXPECT_EQ(socket.read(6), "456789");
    socket.send("bye\r\n");
}

TEST_F(MailSocketTest, SendsBytesUnchanged)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        c.readLine();
        c.readLine();
        c.write("done\r\n");
    });
    MailSocket socket("127.0.0.1", server.port(), shortTimeout * 5);
    socket.open();
    std::string big(3 * 1024 * 1024, 'x'); // more than one TLS record and one socket buffer
    socket.send("A1 LOGIN \"\xc3\xa4\" x\r\n");
    socket.send(big + "\r\n");
    // The server answers only after it has read both lines, so once this line is here the
    // transcript holds all the bytes and can be compared.
    EXPECT_EQ(socket.readLine(), "done");
    EXPECT_EQ(server.lastTranscript(), "A1 LOGIN \"\xc3\xa4\" x\r\n" + big + "\r\n");
}

TEST_F(MailSocketTest, ASilentServerTimesOutAndTheSocketIsDeadAfterwards)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        try {
            c.readLine(); // wait until the client gives up
        } catch (...) {
        }
    });
    MailSocket socket("localhost", server.port(), shortTimeout);
    socket.open();
    EXPECT_EQ(failureOf([&] { socket.readLine(); }).kind(), MailError::Kind::timeout);
    // After a time-out the connection cannot be used again, for reading or for sending. Otherwise
    // a late answer could be taken for the answer to the next command.
    EXPECT_EQ(failureOf([&] { socket.readLine(); }).kind(), MailError::Kind::closed);
    EXPECT_EQ(failureOf([&] { socket.send("x\r\n"); }).kind(), MailError::Kind::closed);
}

TEST_F(MailSocketTest, APieceWithinEachTimeOutNeverTimesOut)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        for (char letter : std::string("slowly")) {
            // Six pauses of 133 ms add up to about 800 ms, twice the time-out, while each one
            // stays well below it. The line arrives only if the wait starts afresh with each
            // piece.
            std::this_thread::sleep_for(shortTimeout / 3);
            c.write(std::string(1, letter));
        }
        c.write("\r\n");
    });
    MailSocket socket("localhost", server.port(), shortTimeout);
    socket.open();
    EXPECT_EQ(socket.readLine(), "slowly"); // longer than one time-out in all, but never silent that long
}

TEST_F(MailSocketTest, AClosedStreamKeepsWhatArrived)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        c.write("abc");
        c.drop();
    });
    MailSocket socket("localhost", server.port(), shortTimeout * 5);
    socket.open();
    // Without its CR LF the text is no line, so readLine fails instead of returning abc; the three
    // bytes stay in the buffer.
    EXPECT_EQ(failureOf([&] { socket.readLine(); }).kind(), MailError::Kind::closed);
    EXPECT_EQ(socket.buffered(), 3u);
}

TEST_F(MailSocketTest, BoundsLinesAndByteCounts)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        std::string chunk(1 << 16, 'y');
        // The server offers 1 MiB more than the buffer may hold and never a line end, so readLine
        // has to stop at the limit by itself.
        for (size_t sent = 0; sent < MailSocket::maxBuffered + (1 << 20); sent += chunk.size())
            c.write(chunk);
    });
    MailSocket socket("localhost", server.port(), std::chrono::seconds(10));
    socket.open();
    // A count over the limit is refused before the connection is touched, so the socket stays
    // usable and the next call can still receive.
    EXPECT_EQ(failureOf([&] { socket.read(MailSocket::maxBuffered + 1); }).kind(), MailError::Kind::tooLarge);
    EXPECT_EQ(socket.buffered(), 0u); // refused before anything was received
    EXPECT_EQ(failureOf([&] { socket.readLine(); }).kind(), MailError::Kind::tooLarge);
    EXPECT_GE(socket.buffered(), MailSocket::maxBuffered);
    // The limit is checked between receives, so the buffer can pass it by at most one receive.
    EXPECT_LE(socket.buffered(), MailSocket::maxBuffered + MailSocket::maxReceive);
    // A count of exactly maxBuffered is allowed, and the bytes collected by the failed readLine
    // are still there to serve it.
    EXPECT_EQ(socket.read(MailSocket::maxBuffered).size(), MailSocket::maxBuffered);
}

TEST_F(MailSocketTest, RefusesCertificatesAndProtocolsItCannotTrust)
{
    struct Case {
        const char* name;
        ScriptedTlsServer::Options options;
        const char* host;
    };
    // Both ends of the version range are set to TLS 1.1, which leaves the server nothing newer to
    // agree on.
    auto tls11 = ScriptedTlsServer::harnessOptions();
    tls11.minVersion = TLS1_1_VERSION;
    tls11.maxVersion = TLS1_1_VERSION;
    const Case cases[] = {
        { "self-signed", ScriptedTlsServer::harnessOptions("selfsigned"), "localhost" },
        { "another host's certificate", ScriptedTlsServer::harnessOptions("wronghost"), "localhost" },
        { "another host's certificate by address", ScriptedTlsServer::harnessOptions("wronghost"),
            "127.0.0.1" },
        { "TLS 1.1 only", tls11, "localhost" },
    };
    for (const auto& c : cases) {
        ScriptedTlsServer server(c.options,
            [](ScriptedConnection& connection) { connection.write("* OK should never be read\r\n"); });
        MailSocket socket(c.host, server.port(), shortTimeout * 5);
        EXPECT_EQ(failureOf([&] { socket.open(); }).kind(), MailError::Kind::network) << c.name;
        // No completed handshake on the server's side means that the client broke off during it,
        // before a command or password could be sent.
        EXPECT_EQ(server.handshakes(), 0) << c.name;
    }
}

TEST_F(MailSocketTest, NamesTheUntrustedCertificate)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions("wronghost"), [](ScriptedConnection&) {});
    MailSocket socket("localhost", server.port(), shortTimeout * 5);
    auto text = failureText([&] { socket.open(); });
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
}

TEST_F(MailSocketTest, FailsFastWithoutAServer)
{
    // A port that was just free: connecting is refused at once.
    int port = 0;
    {
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection&) {});
        // The port is kept while the server is destroyed at the end of this block, so nothing
        // listens there when the client connects.
        port = server.port();
    }
    MailSocket refused("127.0.0.1", port, std::chrono::seconds(30));
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { refused.open(); }).kind(), MailError::Kind::network);
    // Names under .invalid are reserved and never resolve. Both attempts together must end within
    // 20 seconds, less than a single time-out of 30, so neither failure may come from waiting.
    MailSocket unknown("no-such-host.invalid", 993, std::chrono::seconds(30));
    EXPECT_EQ(failureOf([&] { unknown.open(); }).kind(), MailError::Kind::network);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(MailSocketTest, RefusesAnEmptyHostBeforeResolving)
{
    MailSocket socket("", 993);
    // An empty host is an error of the caller and has its own kind, unlike a name that does not
    // resolve, which counts as a network failure.
    EXPECT_EQ(failureOf([&] { socket.open(); }).kind(), MailError::Kind::invalidInput);
}

TEST_F(MailSocketTest, ClampsPorts)
{
    // Too large a port is cut to 65535, but zero and negative ones become 993, not the nearest
    // valid number. No server is needed, since constructing a socket does not connect it.
    EXPECT_EQ(MailSocket("h", 70000).port(), 65535);
    EXPECT_EQ(MailSocket("h", -5).port(), 993);
    EXPECT_EQ(MailSocket("h", 0).port(), 993);
    EXPECT_EQ(MailSocket("h", 465).port(), 465);
    EXPECT_EQ(MailSocket::jobTimeout, std::chrono::seconds(30));
    EXPECT_EQ(MailSocket::reachabilityTimeout, std::chrono::seconds(15));
    EXPECT_EQ(MailSocket("h", 1).timeout(), std::chrono::seconds(30));
}

TEST_F(MailSocketTest, CancelEndsAWaitFromAnotherThread)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        try {
            c.readLine();
        } catch (...) {
        }
    });
    auto token = std::make_shared<CancelToken>();
    MailSocket socket("localhost", server.port(), std::chrono::seconds(30), token);
    socket.open();
    // The thread holds its own copy of the shared token. The pause gives the main thread time to
    // enter readLine, so that the cancel has to wake a wait already under way.
    std::thread canceller([token] {
        std::this_thread::sleep_for(100ms);
        token->cancel();
    });
    EXPECT_EQ(failureOf([&] { socket.readLine(); }).kind(), MailError::Kind::cancelled);
    // The thread must be joined before it is destroyed, or std::terminate ends the process.
    canceller.join();
}

// Writes `line` again and again, for at most `seconds` or `bytes`, until the client has gone.
void floodFor(ScriptedConnection& c, const std::string& line, std::chrono::seconds seconds,
    std::size_t bytes = 512u << 20)
{
    // The chunk is made of whole lines and reaches at least 65536 bytes: a line of 17 bytes is
    // repeated 3856 times, which gives 65552. The line must not be empty, or this loop would not
    // end.
    std::string chunk;
    while (chunk.size() < 65536)
        chunk += line;
    auto until = std::chrono::steady_clock::now() + seconds;
    // The limits on time and bytes end the flood even if the client stays; when the client goes
    // first, a failing write ends it.
    for (std::size_t sent = 0; sent < bytes && std::chrono::steady_clock::now() < until; sent += chunk.size())
        c.write(chunk);
}

TEST_F(MailSocketTest, NoWriteRaisesSigpipeOnceTheServerHasGone)
{
    // The server closes; our next command draws a reset, and the read after it meets the end of
    // the stream, where OpenSSL writes an alert into the reset connection. A SIGPIPE there ends
    // this test process.
    for (int round = 0; round < 3; ++round) {
        ScriptedTlsServer server(
            ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) { c.write("* OK ready\r\n"); });
        MailSocket socket("localhost", server.port(), shortTimeout * 5);
        socket.open();
        EXPECT_EQ(socket.readLine(), "* OK ready");
        // The commands below are meant to meet a connection that the server has already finished
        // with, so the test waits here first.
        ASSERT_TRUE(server.waitForClients(1));
        // Which of the three calls notices the closed connection depends on timing. They share one
        // action, so the first to fail ends it, and it must report closed.
        auto error = failureOf([&] {
            socket.send("A1 NOOP\r\n");
            socket.readLine();
            socket.send("A2 NOOP\r\n");
        });
        EXPECT_EQ(error.kind(), MailError::Kind::closed) << error.what();
    }
}

TEST_F(MailSocketTest, ACancelEndsReadsWhileTheServerKeepsSending)
{
    struct Case {
        const char* name;
        std::string line;
        bool lines; // read lines, or else raw bytes
    };
    const Case cases[] = {
        { "empty lines", "\r\n", true },
        { "untagged lines", "* OK still here\r\n", true },
        { "bytes of a literal", "xxxxxxxxxxxxxxxx", false },
    };
    for (const auto& c : cases) {
        // The script refers to c, which lives in the array and so outlasts the server of this
        // round.
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(),
            [&c](ScriptedConnection& connection) { floodFor(connection, c.line, std::chrono::seconds(20)); });
        auto token = std::make_shared<CancelToken>();
        MailSocket socket("localhost", server.port(), std::chrono::seconds(30), token);
        socket.open();
        // The canceller writes this while the main thread is still reading, so the time is kept as
        // an atomic tick count and turned back into a time point afterwards.
        std::atomic<std::chrono::steady_clock::time_point::rep> cancelledAt { 0 };
        std::thread canceller([&] {
            std::this_thread::sleep_for(200ms);
            cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
            token->cancel();
        });
        auto error = failureOf([&] {
            // Only an exception leaves this loop. Data is nearly always at hand, so a check for
            // the cancel made only while waiting for the network could be passed over for a long
            // time.
            for (;;) {
                if (c.lines)
                    socket.readLine();
                else
                    socket.read(65536);
            }
        });
        // Taken before the join, so that the time spent waiting for the thread does not count. The
        // join then has to come before cancelledAt is used.
        auto ended = std::chrono::steady_clock::now();
        canceller.join();
        EXPECT_EQ(error.kind(), MailError::Kind::cancelled) << c.name << ": " << error.what();
        auto after
            = ended - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(cancelledAt));
        EXPECT_LT(after, std::chrono::seconds(1)) << c.name;
    }
}

TEST_F(MailSocketTest, ADeadlineEndsAnOperationThatArrivesByDrips)
{
    // One byte every 50 ms never lets the idle time-out fire; the operation's deadline does.
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        // 200 bytes at 50 ms each last ten seconds, far beyond the deadline, and never complete a
        // line.
        for (int i = 0; i < 200; ++i) {
            c.write("x");
            std::this_thread::sleep_for(50ms);
        }
    });
    MailSocket socket("localhost", server.port(), std::chrono::seconds(2));
    socket.open();
    auto started = std::chrono::steady_clock::now();
    {
        MailSocket::Deadline outer(socket, std::chrono::milliseconds(800));
        // A nested deadline never extends the one around it.
        MailSocket::Deadline inner(socket, std::chrono::seconds(60));
        EXPECT_EQ(failureOf([&] { socket.readLine(); }).kind(), MailError::Kind::timeout);
    }
    auto took = std::chrono::steady_clock::now() - started;
    // The lower limit leaves 100 ms of slack below the 800 ms deadline. The upper one rules out
    // that the idle time-out of two seconds or the inner deadline of 60 ended the read.
    EXPECT_GE(took, std::chrono::milliseconds(700));
    EXPECT_LT(took, std::chrono::seconds(2));
}

TEST_F(MailSocketTest, AnAnnouncedCountCommitsNoMemoryBeforeItsBytes)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        c.write("only ten b");
        try {
            // Holding the connection open makes the client's read end by time-out; a server that
            // left would cause a closed error instead.
            c.readLine();
        } catch (...) {
        }
    });
    MailSocket socket("localhost", server.port(), shortTimeout);
    socket.open();
    EXPECT_EQ(failureOf([&] { socket.read(MailSocket::maxBuffered); }).kind(), MailError::Kind::timeout);
    EXPECT_EQ(socket.buffered(), 10u);
    // The count asked for is the largest allowed, yet ten bytes came. The buffer must grow with
    // what arrives, not with what was announced.
    EXPECT_LE(socket.capacity(), 4 * MailSocket::maxReceive);
}

TEST(MailErrorTest, Texts)
{
    struct Case {
        MailError error;
        const char* text;
    };
    // Control characters from the server are replaced by U+FFFD, while a tab stays. The explicit
    // length of 5 keeps the NUL inside the string, and the split literal stops \x01 from taking
    // the B of BYE as another hex digit. Percent signs come through unchanged, so the text is not
    // used as a format.
    const Case cases[] = {
        { MailError::server("NO [ALERT] full"), "The server said: NO [ALERT] full" },
        { MailError::authentication("bad password"), "Sign-in failed: bad password" },
        { MailError::unexpected("* BYE"), "Unexpected answer from the server: * BYE" },
        { MailError::invalidInput("Line breaks are not allowed here."), "Line breaks are not allowed here." },
        { MailError(MailError::Kind::closed), "The server closed the connection." },
        { MailError(MailError::Kind::timeout), "The server did not answer in time." },
        { MailError(MailError::Kind::tooLarge), "The server's answer is too large." },
        { MailError(MailError::Kind::messageTooLarge), "The message is too large to show." },
        { MailError(MailError::Kind::messageGone), "The message no longer exists." },
        { MailError::unexpected(std::string("\0\x01"
                                            "BYE",
              5)),
            "Unexpected answer from the server: \uFFFD\uFFFDBYE" },
        { MailError::server(std::string("a\0b\tc", 5)), "The server said: a\uFFFDb\tc" },
        { MailError(MailError::Kind::noPassword), "No password saved for this account." },
        { MailError::server("100% %s %n"), "The server said: 100% %s %n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.errorDescription(), c.text);
    EXPECT_EQ(MailError::server("a"), MailError::server("a"));
    // The kind counts in the comparison, not just the text.
    EXPECT_FALSE(MailError::server("a") == MailError::authentication("a"));
}

} // namespace
} // namespace trellisbay::mail
