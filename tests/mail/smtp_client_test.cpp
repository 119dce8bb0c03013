// SMTP submission: against the harness's SMTP server (implicit TLS, AUTH) for the real path, and
// against scripted servers for exact dialogues and misbehaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "mail/mail_failure.h"
#include "mail/smtp_client.h"
#include "support/scripted_tls_server.h"
#include "support/test_env.h"

namespace trellisbay::mail {
namespace {

using testing::ScriptedConnection;
using testing::ScriptedTlsServer;

// The idle time-out given to the client in the scripted tests. A test that has to sit out a
// time-out brings a shorter value of its own.
constexpr auto testTimeout = std::chrono::milliseconds(3000);

// The second body line starts with a dot on purpose: the receiving server strips a doubled dot, so
// the real-server test gets equal bytes back only if the client doubled it first.
OutgoingMail sample()
{
    OutgoingMail mail;
    mail.from = { "Ann Example", "ann@example.org" };
    mail.to = { { "", "bob@example.org" } };
    mail.subject = "Hello";
    mail.body = "Line one\n.Line two starts with a dot\n";
    return mail;
}

// The default user name differs from the e-mail address, so a sign-in line shows which of the two
// the client took. Passing blanks instead exercises the fallback to the address.
model::MailAccount accountFor(int port, std::string username = "tester@localhost")
{
    model::MailAccount account;
    account.email = "ann@example.org";
    account.username = std::move(username);
    account.smtpHost = "localhost";
    account.smtpPort = port;
    return account;
}

// Points the TLS library at the harness's certificate authority before each test, so that the
// client can verify the servers it connects to.
class SMTPClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to stand before the next line, which dereferences the setting without a check.
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_CA_FILE");
        // OpenSSL reads this variable when it loads its default certificates, so it must be set
        // before a client connects. The final 1 replaces a value already in the environment, and
        // the change lasts for the rest of the process.
        setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
    }
};

// A server that answers the usual dialogue; `ehlo` is its EHLO reply, `overrides` maps a command
// prefix to the reply it gets instead of the usual one.
ScriptedTlsServer::Script dialogue(std::string ehlo,
    std::vector<std::pair<std::string, std::string>> overrides = {},
    std::string greeting = "220 localhost ESMTP\r\n")
{
    // Captures by copy, since the script runs when a client connects, after the parameters of this
    // function are gone.
    return [=](ScriptedConnection& c) {
        c.write(greeting);
        // A server that refuses in its greeting has nothing more to say. With "554 no service
        // here" the script ends here, without waiting for an EHLO.
        if (greeting.rfind("220", 0) != 0)
            return;
        int loginStep = 0; // the two answers after AUTH LOGIN
        for (;;) {
            std::string line = c.readLine();
            std::string reply;
            // While a LOGIN sign-in is under way the lines are bare credentials, so they are
            // answered before the overrides are looked at and cannot match a command prefix.
            if (loginStep > 0) {
                // The value before the decrement picks the answer: 2 is the user name and gets the
                // 334 that asks for the password, 1 is the password and gets the 235. The counter
                // is then 0 and commands are read again.
                c.write(loginStep-- == 2 ? "334 UGFzc3dvcmQ6\r\n" : "235 ok\r\n");
                continue;
            }
            // The first matching prefix wins, so "AUTH" catches both AUTH PLAIN with its argument
            // and AUTH LOGIN.
            for (const auto& [prefix, answer] : overrides) {
                if (line.rfind(prefix, 0) == 0) {
                    reply = answer;
                    break;
                }
            }
            // An empty reply means that no override matched, and the usual answer is picked.
            if (reply.empty()) {
                if (line.rfind("EHLO", 0) == 0)
                    reply = ehlo;
                else if (line.rfind("AUTH PLAIN", 0) == 0)
                    reply = "235 ok\r\n";
                else if (line == "AUTH LOGIN") {
                    reply = "334 VXNlcm5hbWU6\r\n";
                    // Set only along with the usual 334. When an override refuses AUTH LOGIN, the
                    // counter stays 0 and the next line is not taken for a user name.
                    loginStep = 2;
                } else if (line == "DATA")
                    reply = "354 go ahead\r\n";
                else if (line == "QUIT")
                    reply = "221 bye\r\n";
                else
                    reply = "250 ok\r\n";
            }
            // DATA needs a branch of its own because it gets two replies: one to the command and
            // one after the message.
            if (line == "DATA") {
                c.write(reply);
                // Swallows the message up to the lone dot, so that its lines are not answered as
                // commands. A message line that is itself a single dot arrives doubled and does
                // not end the loop.
                while (c.readLine() != ".") { }
                c.write("250 queued\r\n");
                continue;
            }
            c.write(reply);
            // A permanent refusal ends the session from the server's side, as does QUIT. A 4xx
            // reply such as "451 later" does not.
            if (line == "QUIT" || reply.rfind("5", 0) == 0)
                return;
        }
    };
}

// The commands of a transcript, without the message text.
std::vector<std::string> commands(const std::string& transcript)
{
    std::vector<std::string> out;
    bool inData = false;
    size_t pos = 0;
    while (pos < transcript.size()) {
        size_t end = transcript.find("\r\n", pos);
        // A last line without a line break still counts. Setting the position two past the end
        // then stops the loop.
        if (end == std::string::npos)
            end = transcript.size();
        std::string line = transcript.substr(pos, end - pos);
        pos = end + 2;
        // Message lines are dropped, the closing dot included, while DATA itself has already been
        // kept. "DATA, Hello, ., QUIT" gives DATA and QUIT. The credentials of a LOGIN sign-in are
        // ordinary lines here and do appear in the result.
        if (inData) {
            if (line == ".")
                inData = false;
            continue;
        }
        out.push_back(line);
        if (line == "DATA")
            inData = true;
    }
    return out;
}

// Compares three views of one message: the envelope and the text that the server stored, and the
// bytes that send() returned.
TEST_F(SMTPClientTest, SendsThroughTheRealServerAndReturnsTheRenderedBytes)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SMTP_PORT");
    int port = std::stoi(*testing::peerSetting("TRELLISBAY_TEST_SMTP_PORT"));
    std::filesystem::path spool = *testing::peerSetting("TRELLISBAY_TEST_SMTP_SPOOL");
    // Has to be counted before sending, because the number of the new message is worked out from
    // it.
    size_t before = std::distance(std::filesystem::directory_iterator(spool), {});
    auto mail = sample();
    mail.cc = { { "Cee", "cee@example.org" } };
    mail.bcc = { { "", "hidden@example.org" } };
    std::string raw
        = SMTPClient().send(mail, accountFor(port, *testing::peerSetting("TRELLISBAY_TEST_SMTP_USER")),
            *testing::peerSetting("TRELLISBAY_TEST_SMTP_PASSWORD"));
    // The server stores two files for a message, N.json and N.eml, numbered from 1. With 4 files
    // present, two messages exist and the new one is number 3. The sum holds only if the folder
    // has nothing but such pairs and no other delivery happens in between.
    size_t n = before / 2 + 1;
    auto envelope = nlohmann::json::parse(testing::readFile(spool / (std::to_string(n) + ".json")));
    EXPECT_EQ(envelope["from"], "ann@example.org");
    // The envelope names To, Cc and Bcc recipients alike, in that order. The check on the raw text
    // below shows that the Bcc address stays out of the message itself, where the others could
    // read it.
    EXPECT_EQ(
        envelope["to"], (nlohmann::json { "bob@example.org", "cee@example.org", "hidden@example.org" }));
    std::string received = testing::readFile(spool / (std::to_string(n) + ".eml"));
    EXPECT_EQ(received, raw); // the server undoes the dot-stuffing
    EXPECT_EQ(raw.find("hidden@example.org"), std::string::npos);
}

TEST_F(SMTPClientTest, AWrongPasswordIsASignInFailure)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SMTP_PORT");
    int port = std::stoi(*testing::peerSetting("TRELLISBAY_TEST_SMTP_PORT"));
    auto error = failureOf([&] { SMTPClient().send(sample(), accountFor(port), "not the password"); });
    EXPECT_EQ(error.kind(), MailError::Kind::authentication);
    // The error text may reach the screen or a log, so it must not repeat the password.
    EXPECT_EQ(error.payload().find("not the password"), std::string::npos);
}

// LOGIN is used only when the server offers it without PLAIN. In the other cases, including no
// AUTH line at all or just an unknown mechanism, the client tries PLAIN.
TEST_F(SMTPClientTest, ChoosesTheSignInMechanism)
{
    struct Case {
        const char* ehlo;
        bool login;
    };
    // Besides plain offers, the table covers the older "AUTH=" spelling and a lower-case offer,
    // which must be understood as well.
    const Case cases[] = {
        { "250-localhost\r\n250-SIZE 1000\r\n250 AUTH LOGIN\r\n", true },
        { "250-localhost\r\n250 AUTH PLAIN LOGIN\r\n", false },
        { "250-localhost\r\n250 AUTH=PLAIN\r\n", false },
        { "250-localhost\r\n250 AUTH CRAM-MD5\r\n", false },
        { "250 localhost\r\n", false },
        { "250-localhost\r\n250 auth login\r\n", true },
    };
    for (const auto& c : cases) {
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), dialogue(c.ehlo));
        SMTPClient(testTimeout).send(sample(), accountFor(server.port(), "  "), "pw");
        auto sent = commands(server.lastTranscript());
        ASSERT_GE(sent.size(), 3u) << c.ehlo;
        // The client introduces itself with an address literal, not with the name of the machine.
        EXPECT_EQ(sent[0], "EHLO [127.0.0.1]");
        if (c.login) {
            // An empty user name signs in with the account's address.
            EXPECT_EQ(sent[1], "AUTH LOGIN") << c.ehlo;
            EXPECT_EQ(sent[2], "YW5uQGV4YW1wbGUub3Jn") << c.ehlo; // ann@example.org
            // LOGIN sends the user name and the password as two lines of their own, each after a
            // 334 from the server.
            EXPECT_EQ(sent[3], "cHc=");
        } else {
            // PLAIN carries user name and password in the argument of the command, so one line and
            // one reply complete the sign-in.
            EXPECT_EQ(sent[1], "AUTH PLAIN AGFubkBleGFtcGxlLm9yZwBwdw==") << c.ehlo;
        }
        EXPECT_EQ(sent.back(), "QUIT");
    }
}

// The EHLO reply offers no extensions, which leaves the bare minimum of commands to compare as one
// exact list.
TEST_F(SMTPClientTest, RunsTheWholeDialogueInOrder)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), dialogue("250 localhost\r\n"));
    auto mail = sample();
    mail.to.clear();
    mail.bcc = { { "", "b1@example.org" }, { "", "b2@example.org" } }; // Bcc alone is enough
    std::string raw = SMTPClient(testTimeout).send(mail, accountFor(server.port()), "pw");
    EXPECT_EQ(commands(server.lastTranscript()),
        (std::vector<std::string> { "EHLO [127.0.0.1]",
            "AUTH PLAIN AHRlc3RlckBsb2NhbGhvc3QAcHc=", "MAIL FROM:<ann@example.org>",
            "RCPT TO:<b1@example.org>", "RCPT TO:<b2@example.org>", "DATA", "QUIT" }));
    auto transcript = server.lastTranscript();
    // Skips the six characters of "DATA" and its line break to reach the first byte of the
    // message.
    auto data = transcript.substr(transcript.find("DATA\r\n") + 6);
    // Cuts at the closing dot before QUIT. The line break in front of that dot stays, as it
    // belongs to the message and dotStuff() ends its result with one too.
    data = data.substr(0, data.rfind(".\r\nQUIT"));
    EXPECT_EQ(data, SMTPClient::dotStuff(raw));
}

// Breaks the dialogue at one stage per case and checks both the kind of error and the exact text
// kept from the server's reply.
TEST_F(SMTPClientTest, ReportsEveryRefusal)
{
    using Kind = MailError::Kind;
    struct Case {
        const char* name;
        std::string greeting;
        std::string ehlo;
        // Replies by command prefix, handed on to dialogue().
        std::vector<std::pair<std::string, std::string>> overrides;
        Kind kind;
        // What the error must carry. For a refused sign-in and a refused recipient it is the text
        // without the code, and several lines are joined by a space: "535-5.7.8 bad" and "535 try
        // again" give "5.7.8 bad try again". Refusals at other stages keep the code, as in "553
        // not yours".
        std::string payload;
    };
    // Two hundred continuation lines and a final one, each short and valid, so that just the
    // number of lines can make the reply too large.
    std::string tooMany;
    for (int i = 0; i < 200; ++i)
        tooMany += "250-line\r\n";
    tooMany += "250 end\r\n";
    // A 535 to AUTH is an authentication failure, but a 504 to AUTH LOGIN is a server failure. In
    // the long-line cases the text is 4098, 6004 or 10004 characters before its line break, and
    // the shortest of these must already be rejected.
    const Case cases[] = {
        { "greeting", "554 no service here\r\n", "", {}, Kind::server, "554 no service here" },
        { "EHLO refused", "220 hi\r\n", "502 not implemented\r\n", {}, Kind::server, "502 not implemented" },
        { "sign-in refused", "220 hi\r\n", "250 AUTH PLAIN\r\n",
            { { "AUTH", "535-5.7.8 bad\r\n535 try again\r\n" } }, Kind::authentication,
            "5.7.8 bad try again" },
        { "LOGIN step refused", "220 hi\r\n", "250 AUTH LOGIN\r\n", { { "AUTH LOGIN", "504 no\r\n" } },
            Kind::server, "504 no" },
        { "sender refused", "220 hi\r\n", "250 x\r\n", { { "MAIL FROM", "553 not yours\r\n" } }, Kind::server,
            "553 not yours" },
        { "recipient refused", "220 hi\r\n", "250 x\r\n", { { "RCPT TO", "550 no such user\r\n" } },
            Kind::server, "no such user" },
        { "DATA refused", "220 hi\r\n", "250 x\r\n", { { "DATA", "451 later\r\n" } }, Kind::server,
            "451 later" },
        { "no code", "220 hi\r\n", "2x0 what\r\n", {}, Kind::unexpected, "2x0 what" },
        { "two characters", "220 hi\r\n", "25\r\n", {}, Kind::unexpected, "25" },
        { "too many lines", "220 hi\r\n", tooMany, {}, Kind::tooLarge, "" },
        { "line too long", "220 hi\r\n", "250 " + std::string(10000, 'x') + "\r\n", {}, Kind::tooLarge, "" },
        { "line just past the cap", "220 hi\r\n", "250 " + std::string(4094, 'x') + "\r\n", {},
            Kind::tooLarge, "" },
        { "line well past the cap", "220 hi\r\n", "250-" + std::string(6000, 'x') + "\r\n250 x\r\n", {},
            Kind::tooLarge, "" },
    };
    // A fresh server for each case, since a refusal can end its script.
    for (const auto& c : cases) {
        ScriptedTlsServer server(
            ScriptedTlsServer::harnessOptions(), dialogue(c.ehlo, c.overrides, c.greeting));
        auto error
            = failureOf([&] { SMTPClient(testTimeout).send(sample(), accountFor(server.port()), "pw"); });
        EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.payload();
        EXPECT_EQ(error.payload(), c.payload) << c.name;
    }
}

TEST_F(SMTPClientTest, ReadsMultiLineRepliesWhole)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        // The last line is a bare "250" without a space or text. It still ends the reply and adds
        // an empty line to the list.
        c.write("250-first\r\n250-second\r\n250\r\n");
        // The byte after the code is neither a space nor valid UTF-8. It counts as "more to come",
        // so the reader goes on waiting.
        c.write("220\xff text\r\n");
        // Keeps the connection open while the client waits. If the script returned here, the
        // client could see a closed connection and not the time-out that the test expects.
        c.readLine();
    });
    // Kept short, because the second read waits until this time has run out.
    MailSocket socket("localhost", server.port(), std::chrono::milliseconds(500));
    socket.open();
    auto reply = SMTPClient::readReply(socket);
    EXPECT_EQ(reply.code, 250);
    EXPECT_EQ(reply.lines, (std::vector<std::string> { "first", "second", "" }));
    // Any fourth character but a space announces another line; ill-formed UTF-8 is replaced.
    EXPECT_EQ(failureOf([&] { SMTPClient::readReply(socket); }).kind(), MailError::Kind::timeout);
}

// Recipients are checked one by one as their turn comes. The first is therefore already announced
// when the second fails, but DATA is not sent and so no message is submitted. No QUIT follows
// either.
TEST_F(SMTPClientTest, StopsAtAnInvalidRecipientAfterTheValidOnesBefore)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), dialogue("250 x\r\n"));
    auto mail = sample();
    mail.to = { { "", "one@example.org" }, { "", "not an address" }, { "", "three@example.org" } };
    auto error = failureOf([&] { SMTPClient(testTimeout).send(mail, accountFor(server.port()), "pw"); });
    EXPECT_EQ(error.kind(), MailError::Kind::invalidInput);
    EXPECT_EQ(error.payload(), "“not an address” is not a valid address.");
    auto sent = commands(server.lastTranscript());
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "MAIL FROM:<ann@example.org>");
    EXPECT_EQ(sent.back(), "RCPT TO:<one@example.org>");
}

TEST_F(SMTPClientTest, RefusesBeforeConnecting)
{
    // A closed port: any attempt to connect would fail with a network error instead.
    auto account = accountFor(1);
    auto noRecipients = sample();
    noRecipients.to.clear();
    auto injected = sample();
    // Copied into MAIL FROM as it stands, this text would end the command early and add a
    // recipient command of its own.
    injected.from.email = "ann@example.org>\r\nRCPT TO:<victim@example.org";
    auto longRecipient = sample();
    // The address alone has 1012 characters, 1000 for the repeated letter and 12 for the domain
    // part.
    longRecipient.to = { { "Bob", std::string(1000, 'b') + "@example.org" } };
    struct Case {
        const char* name;
        OutgoingMail mail;
        std::string password;
        std::string payload;
    };
    // The length argument in the password case matters: without it the string would stop at the
    // NUL and hold just "p". The expected texts show that the error quotes an offending address
    // but not a password.
    const Case cases[] = {
        { "no recipient", noRecipients, "pw", "Add at least one recipient." },
        { "line break in the sender", injected, "pw",
            "“ann@example.org>\r\nRCPT TO:<victim@example.org” is not a valid address." },
        { "NUL in the password", sample(), std::string("p\0w", 3),
            "The user name or password contains a character that cannot be sent." },
        { "an address too long for any header line", longRecipient, "pw",
            "“" + longRecipient.to[0].email + "” is too long to send." },
    };
    for (const auto& c : cases) {
        auto error = failureOf([&] { SMTPClient(testTimeout).send(c.mail, account, c.password); });
        EXPECT_EQ(error.kind(), MailError::Kind::invalidInput) << c.name;
        EXPECT_EQ(error.payload(), c.payload) << c.name;
    }
}

TEST_F(SMTPClientTest, AReplyBeforeItsCommandFailsTheSend)
{
    // The server's script: the greeting, then for each command line the reply it gets. A "250"
    // sent with the "354" must not pass as the answer to the message that the server refuses.
    struct Case {
        const char* name;
        std::string greeting;
        std::string dataReply;
        std::string early; // the early reply the error shows
    };
    const Case cases[] = {
        { "a reply with the greeting", "220 hi\r\n250 early\r\n", "354 go\r\n", "250 early" },
        { "a reply with the go-ahead for the data", "220 hi\r\n", "354 go\r\n250 ok\r\n", "250 ok" },
    };
    for (const auto& c : cases) {
        // Capturing by reference works here because the case outlives the server, which is
        // destroyed at the end of the loop body.
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [&c](ScriptedConnection& connection) {
            connection.write(c.greeting);
            for (;;) {
                std::string line = connection.readLine();
                if (line == "DATA") {
                    connection.write(c.dataReply);
                    while (connection.readLine() != ".") { }
                    // The verdict that counts. A client that took the early "250 ok" for the
                    // answer to its message would report success although the server refused it.
                    connection.write("554 refused\r\n");
                } else if (line.rfind("AUTH", 0) == 0) {
                    connection.write("235 ok\r\n");
                } else {
                    connection.write("250 ok\r\n");
                }
            }
        });
        auto error
            = failureOf([&] { SMTPClient(testTimeout).send(sample(), accountFor(server.port()), "pw"); });
        // Compares with a whole error value, so that the reply shown must be the early one and not
        // the later 554.
        EXPECT_EQ(error, MailError::unexpected(c.early)) << c.name;
    }
}

TEST_F(SMTPClientTest, EachStageHasADeadlineBesidesTheIdleTimeOut)
{
    // Six times the gap between two lines of the script, so the idle time-out alone cannot end
    // this exchange.
    constexpr auto idle = std::chrono::milliseconds(600);
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        c.write("220 hi\r\n");
        c.readLine();
        // One continuation line every 100 ms: never idle, never done.
        for (int i = 0; i < 150; ++i) {
            c.write("250-still thinking\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto started = std::chrono::steady_clock::now();
    auto error = failureOf([&] { SMTPClient(idle).send(sample(), accountFor(server.port()), "pw"); });
    EXPECT_EQ(error.kind(), MailError::Kind::timeout) << error.what();
    // Left alone, the script would go on for about 15 seconds. The bound grows with the idle
    // time-out and leaves room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
        idle * 2 * SMTPClient::stageTimeouts + std::chrono::seconds(2));
}

TEST_F(SMTPClientTest, AServerThatClosesAfterTheGoAheadNeverKillsTheProcess)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        c.write("220 hi\r\n");
        // Answers the commands up to DATA. After the go-ahead the script returns without reading
        // any of the message.
        for (std::string line = c.readLine(); line != "DATA"; line = c.readLine())
            c.write(line.rfind("AUTH", 0) == 0 ? "235 ok\r\n" : "250 ok\r\n");
        c.write("354 go ahead\r\n");
    });
    auto mail = sample();
    // Large, so that the client is likely to be still writing when the server is gone. On POSIX
    // systems a write to a closed connection raises SIGPIPE, which ends the process by default;
    // the test wants an ordinary error.
    mail.body = std::string(300000, 'b');
    auto error = failureOf([&] { SMTPClient(testTimeout).send(mail, accountFor(server.port()), "pw"); });
    EXPECT_EQ(error.kind(), MailError::Kind::closed) << error.what();
}

TEST_F(SMTPClientTest, AnOversizedReplySaysSo)
{
    ScriptedTlsServer server(
        ScriptedTlsServer::harnessOptions(), dialogue("250 " + std::string(5000, 'x') + "\r\n"));
    auto error = failureOf([&] { SMTPClient(testTimeout).send(sample(), accountFor(server.port()), "pw"); });
    // Checks the sentence shown to the user, where the refusal table checks just the kind.
    EXPECT_EQ(error.errorDescription(), "The server's answer is too large.");
}

TEST(SMTPDotStuffTest, DoublesLeadingDots)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A dot is doubled at the start of the text and after CR LF, but not after a lone LF. A
    // missing final CR LF is added and an existing one is not repeated, so even an empty text
    // becomes one line break. A text of a single dot becomes "..", which cannot be read as the end
    // of the message.
    const Case cases[] = {
        { ".start\r\nx\r\n", "..start\r\nx\r\n" },
        { "a\r\n.b\r\n..c\r\n", "a\r\n..b\r\n...c\r\n" },
        { "no end", "no end\r\n" },
        { "ends\r\n", "ends\r\n" },
        { "lone\n.dot", "lone\n.dot\r\n" },
        { "", "\r\n" },
        { ".", "..\r\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SMTPClient::dotStuff(c.in), c.out) << c.in;
}

} // namespace
} // namespace trellisbay::mail
