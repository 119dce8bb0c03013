// The IMAP dialogue against scripted servers: exact transcripts, sign-in paths, response reading,
// literals, budgets, and the commands' parsing of odd answers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mail/mail_failure.h"
#include "mail/imap_session.h"
#include "support/scripted_imap_server.h"
#include "support/scripted_tls_server.h"
#include "support/test_env.h"

namespace trellisbay::mail {
namespace {

    using testing::ImapScript;
    using testing::imapServer;
    using testing::ScriptedConnection;
    using testing::ScriptedTlsServer;

    constexpr auto testTimeout = std::chrono::milliseconds(3000);

    model::MailAccount accountFor(int port, std::string username = "user")
    {
        model::MailAccount account;
        account.email = "ann@example.org";
        account.username = std::move(username);
        account.imapHost = "localhost";
        account.imapPort = port;
        return account;
    }

    class IMAPSessionTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_CA_FILE");
            setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
        }

        // Connects a session to a scripted server and keeps both.
        IMAPSession& connect(ImapScript script, std::string username = "user")
        {
            server_ = std::make_unique<ScriptedTlsServer>(ScriptedTlsServer::harnessOptions(), imapServer(std::move(script)));
            session_ = IMAPSession::connect(accountFor(server_->port(), std::move(username)), "pw", testTimeout);
            return *session_;
        }

        std::vector<std::string> sent()
        {
            if (session_)
                session_->logout();
            return testing::imapCommands(server_->lastTranscript());
        }

        std::unique_ptr<ScriptedTlsServer> server_;
        std::unique_ptr<IMAPSession> session_;
    };

    TEST(IMAPSessionText, TagsQuotingAndLineBreaks)
    {
        IMAPSession session(std::make_unique<MailSocket>("localhost", 993));
        EXPECT_EQ(session.nextTag(), "G001");
        for (int i = 2; i < 1000; ++i)
            session.nextTag();
        EXPECT_EQ(session.nextTag(), "G1000");

        EXPECT_EQ(IMAPSession::quote("plain"), "\"plain\"");
        EXPECT_EQ(IMAPSession::quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
        EXPECT_EQ(IMAPSession::quote("Entwürfe"), "\"Entwürfe\"");
        EXPECT_TRUE(IMAPSession::containsLineBreak("a\rb"));
        EXPECT_TRUE(IMAPSession::containsLineBreak("a\nb"));
        EXPECT_TRUE(IMAPSession::containsLineBreak(std::string("a\0b", 3)));
        EXPECT_FALSE(IMAPSession::containsLineBreak("a\tb"));
    }

    TEST_F(IMAPSessionTest, SignsInWithPlainWhenOfferedAndAsksForCapabilitiesAgain)
    {
        ImapScript script;
        script.capability = "IMAP4rev1 auth=plain";  // words are compared upper-cased
        auto& session = connect(script, "   ");
        EXPECT_TRUE(session.capabilities().contains("AUTH=PLAIN"));
        auto transcript = sent();
        ASSERT_EQ(transcript.size(), 5u);
        EXPECT_EQ(transcript[0], "CAPABILITY");
        EXPECT_EQ(transcript[1], "AUTHENTICATE PLAIN");
        EXPECT_EQ(transcript[2], "<AGFubkBleGFtcGxlLm9yZwBwdw==>");  // a blank user name signs in as the address
        EXPECT_EQ(transcript[3], "CAPABILITY");
        EXPECT_EQ(transcript[4], "LOGOUT");
    }

    TEST_F(IMAPSessionTest, SignsInWithLoginOtherwiseQuotingTheArguments)
    {
        ImapScript script;
        script.capability = "IMAP4rev1";
        server_ = std::make_unique<ScriptedTlsServer>(ScriptedTlsServer::harnessOptions(), imapServer(script));
        session_ = IMAPSession::connect(accountFor(server_->port(), " me "), "p\"w\\d", testTimeout);
        auto transcript = sent();
        ASSERT_GE(transcript.size(), 2u);
        EXPECT_EQ(transcript[1], "LOGIN \"me\" \"p\\\"w\\\\d\"");
    }

    TEST_F(IMAPSessionTest, PreauthSkipsTheSignIn)
    {
        ImapScript script;
        script.greeting = "* PREAUTH welcome back\r\n";
        connect(script);
        EXPECT_EQ(sent(), (std::vector<std::string> { "CAPABILITY", "LOGOUT" }));
    }

    TEST_F(IMAPSessionTest, RefusesGreetingsAndSignInsItCannotUse)
    {
        using Kind = MailError::Kind;
        struct Case {
            const char* name;
            ImapScript script;
            std::string password;
            Kind kind;
            std::string payload;
            std::vector<std::string> sent;
        };
        ImapScript bye;
        bye.greeting = "* BYE too busy\r\n";
        ImapScript lower;
        lower.greeting = "* ok hello\r\n";
        ImapScript disabled;
        disabled.capability = "IMAP4rev1 AUTH=PLAIN LOGINDISABLED";
        ImapScript plainRefused;
        plainRefused.answers = { { "AUTHENTICATE", "$T NO [AUTHENTICATIONFAILED] Authentication failed.\r\n" } };
        ImapScript plainThenNo;
        plainThenNo.answers = { { "AUTHENTICATE", "+ \r\n$T NO bad credentials\r\n" } };
        ImapScript loginNo;
        loginNo.capability = "IMAP4rev1";
        loginNo.answers = { { "LOGIN", "$T NO [AUTHENTICATIONFAILED] wrong\r\n" } };
        ImapScript loginOnly;
        loginOnly.capability = "IMAP4rev1";
        const Case cases[] = {
            { "BYE greeting", bye, "pw", Kind::unexpected, "* BYE too busy", {} },
            { "lower-case greeting", lower, "pw", Kind::unexpected, "* ok hello", {} },
            { "LOGINDISABLED", disabled, "pw", Kind::authentication, "the server does not allow signing in.",
              { "CAPABILITY" } },
            { "AUTHENTICATE refused at once", plainRefused, "pw", Kind::authentication,
              "G002 NO [AUTHENTICATIONFAILED] Authentication failed.", { "CAPABILITY", "AUTHENTICATE PLAIN" } },
            { "line break in a LOGIN password", loginOnly, "p\r\nw", Kind::invalidInput,
              "Line breaks are not allowed here.", { "CAPABILITY" } },
            { "LOGIN refused", loginNo, "pw", Kind::authentication, "[AUTHENTICATIONFAILED] wrong",
              { "CAPABILITY", "LOGIN \"user\" \"pw\"" } },
            { "NUL on the PLAIN path", ImapScript {}, std::string("p\0w", 3), Kind::invalidInput,
              "The user name or password contains a character that cannot be sent.", { "CAPABILITY" } },
        };
        for (const auto& c : cases) {
            ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), imapServer(c.script));
            auto error = failureOf([&] { IMAPSession::connect(accountFor(server.port()), c.password, testTimeout); });
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_EQ(error.payload(), c.payload) << c.name;
            EXPECT_EQ(testing::imapCommands(server.lastTranscript()), c.sent) << c.name;
        }
        // After "+", a tagged NO is the server's refusal of the credentials.
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
            c.write("* OK hi\r\n");
            c.readLine();
            c.write("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nG001 OK\r\n");
            c.readLine();
            c.write("+ \r\n");
            c.readLine();
            c.write("G002 NO bad credentials\r\n");
        });
        auto error = failureOf([&] { IMAPSession::connect(accountFor(server.port()), "pw", testTimeout); });
        EXPECT_EQ(error, MailError::authentication("bad credentials"));
    }

    TEST_F(IMAPSessionTest, ReadsResponsesToTheirTaggedLine)
    {
        ImapScript script;
        script.answers = {
            { "X1", "+ ignore me\r\nG999 OK other tag\r\n* one\r\n* two {5}\r\nab\r\nc rest\r\n$T ok lower\r\n" },
            { "X2", "* zero {0}\r\n after\r\n$T OK\r\n" },
            { "X3", "$T NO [TRYCREATE] no such folder\r\n" },
            { "X4", "$T BAD parse error\r\n" },
            { "X5", "$T BA\r\n" },
            { "X6", "* BYE going away\r\n$DROP" },
        };
        auto& session = connect(script);
        EXPECT_EQ(session.run("X1"), (std::vector<std::string> { "one", "two {5}\r\nab\r\nc rest" }));
        EXPECT_EQ(session.run("X2"), (std::vector<std::string> { "zero {0}\r\n after" }));
        EXPECT_EQ(failureOf([&] { session.run("X3"); }), MailError::server("[TRYCREATE] no such folder"));
        EXPECT_EQ(failureOf([&] { session.run("X4"); }), MailError::server("parse error"));
        EXPECT_EQ(failureOf([&] { session.run("X5"); }), MailError::server(""));
        // A BYE is collected like any line; reading goes on until the server closes.
        EXPECT_EQ(failureOf([&] { session.run("X6"); }).kind(), MailError::Kind::closed);
    }

    TEST_F(IMAPSessionTest, ALiteralPastTheBudgetIsRefusedBeforeItIsRead)
    {
        ImapScript script;
        script.answers = { { "BIG", "* 1 FETCH (BODY[] {42991617}\r\n" } };
        auto& session = connect(script);
        EXPECT_EQ(failureOf([&] { session.run("BIG"); }).kind(), MailError::Kind::tooLarge);
        EXPECT_LT(session.socket().buffered(), 1024u);
    }

    TEST_F(IMAPSessionTest, ALiteralThatNeverArrivesEndsWithTheConnection)
    {
        ImapScript script;
        script.answers = { { "SHORT", "* 1 FETCH (BODY[] {100}\r\nonly a few bytes$DROP" } };
        auto& session = connect(script);
        EXPECT_EQ(failureOf([&] { session.run("SHORT"); }).kind(), MailError::Kind::closed);
    }

    TEST_F(IMAPSessionTest, StatusReadsOnlyItsOwnAnswer)
    {
        ImapScript script;
        script.answers = { { "STATUS", "* STATUS \"INBOX\" (UNSEEN 4 UIDNEXT 77)\r\n* 3 FETCH (FLAGS (\\Seen))\r\n"
                                       "* 5 EXISTS\r\n$T OK\r\n" },
                           { "SELECT \"Empty\"", "* FLAGS (\\Seen)\r\n$T OK\r\n" },
                           { "SELECT", "* 3 EXISTS\r\n* 0 RECENT\r\n* 9 exists\r\n$T OK\r\n" } };
        auto& session = connect(script);
        EXPECT_EQ(session.status("INBOX"), (IMAPSession::Status { 4, 77 }));
        EXPECT_EQ(session.select("Empty"), 0);
        EXPECT_EQ(session.select("INBOX"), 9);
    }

    TEST_F(IMAPSessionTest, StatusWithoutUidNextSaysZero)
    {
        ImapScript script;
        script.answers = { { "STATUS", "* STATUS INBOX (UNSEEN 2)\r\n$T OK\r\n" } };
        auto& session = connect(script);
        EXPECT_EQ(session.status("INBOX"), (IMAPSession::Status { 2, 0 }));
    }

    TEST_F(IMAPSessionTest, FetchesTheNewestRangeOnly)
    {
        auto& session = connect(ImapScript {});
        EXPECT_TRUE(session.fetchSummaries(0, 100).empty());
        session.fetchSummaries(250, 100);
        session.fetchSummaries(100, 100);
        session.fetchSummaries(101, 100);
        session.fetchSummariesSince(0);
        auto transcript = sent();
        std::vector<std::string> fetches(transcript.begin() + 4, transcript.end() - 1);
        EXPECT_EQ(fetches, (std::vector<std::string> {
                               "FETCH 151:250 (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)",
                               "FETCH 1:100 (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)",
                               "FETCH 2:101 (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)",
                               "UID FETCH 1:* (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)",
                           }));
    }

    TEST_F(IMAPSessionTest, ParsesSummariesHighestUidFirstAndSkipsWhatItCannotRead)
    {
        ImapScript script;
        script.answers = { { "UID FETCH 40:*", "* 9 FETCH (UID 39 FLAGS (\\Seen))\r\n$T OK\r\n" },
                           { "FETCH", "* 1 FETCH (UID 5 FLAGS (\\seen) RFC822.SIZE 10)\r\n* 2 FETCH (UID 9 FLAGS ())\r\n"
                                      "* 3 FETCH (UID 7 FLAGS (\"unterminated)\r\n* 4 FETCH (FLAGS ())\r\n$T OK\r\n" } };
        auto& session = connect(script);
        auto summaries = session.fetchSummaries(4, 100);
        ASSERT_EQ(summaries.size(), 2u);
        EXPECT_EQ(summaries[0].uid, 9u);
        EXPECT_EQ(summaries[1].uid, 5u);
        EXPECT_TRUE(summaries[1].flags.contains("\\SEEN"));
        EXPECT_EQ(summaries[1].size, 10);
        // The server answers "n:*" with its newest message even when that is below n.
        EXPECT_TRUE(session.fetchSummariesSince(40).empty());
    }

    TEST_F(IMAPSessionTest, ListsFoldersInboxFirstThenByName)
    {
        ImapScript script;
        script.answers = { { "LIST", "* LIST (\\HasNoChildren) \"/\" \"Folder 10\"\r\n"
                                     "* LIST (\\hasnochildren \\Sent) \"/\" Sent\r\n"
                                     "* LIST () \"/\" {8}\r\nFolder 2\r\n"
                                     "* LIST () \"/\" NIL\r\n"
                                     "* LIST () \"/\"\r\n"
                                     "* LIST () \"/\" archive\r\n"
                                     "* LIST () \"/\" \"&AMQ-rger\"\r\n"
                                     "* LIST (\\Noselect) \"/\" inbox\r\n$T OK\r\n" } };
        auto& session = connect(script);
        auto folders = session.listFolders();
        std::vector<std::string> names;
        for (const auto& folder : folders)
            names.push_back(folder.name);
        EXPECT_EQ(names, (std::vector<std::string> { "inbox", "archive", "Ärger", "Folder 2", "Folder 10", "Sent" }));
        auto sent = std::find_if(folders.begin(), folders.end(), [](const MailFolder& f) { return f.raw == "Sent"; });
        ASSERT_NE(sent, folders.end());
        EXPECT_EQ(sent->attributes, (std::set<std::string> { "\\HASNOCHILDREN", "\\SENT" }));
    }

    TEST_F(IMAPSessionTest, MovesWithCopyWhenTheServerCannotMove)
    {
        ImapScript script;
        script.capability = "IMAP4rev1 AUTH=PLAIN";
        auto& session = connect(script);
        session.move(42, "Trash \"old\"");
        auto transcript = sent();
        std::vector<std::string> tail(transcript.end() - 3, transcript.end() - 1);
        EXPECT_EQ(tail, (std::vector<std::string> { "UID COPY 42 \"Trash \\\"old\\\"\"",
                                                    "UID STORE 42 +FLAGS.SILENT (\\Deleted)" }));
    }

    TEST_F(IMAPSessionTest, RefusesFolderNamesWithLineBreaksBeforeSending)
    {
        auto& session = connect(ImapScript {});
        for (auto action : std::vector<std::function<void()>> {
                 [&] { session.select("a\r\nG9 DELETE INBOX"); },
                 [&] { session.status("a\n"); },
                 [&] { session.move(1, std::string("a\0b", 3)); },
                 [&] { session.append("x", "a\r"); },
             })
            EXPECT_EQ(failureOf(action), MailError::invalidInput("Line breaks are not allowed here."));
        auto transcript = sent();
        EXPECT_EQ(transcript.size(), 5u);  // the sign-in and LOGOUT only
    }

    TEST_F(IMAPSessionTest, AppendsOnTheContinuationAndReportsEarlyRefusals)
    {
        ImapScript script;
        script.answers = { { "APPEND \"Missing\"", "$T NO [TRYCREATE] Mailbox doesn't exist: Missing\r\n" },
                           { "APPEND \"Chatty\"", "* 3 EXISTS\r\n+ ready\r\n" } };
        auto& session = connect(script);
        EXPECT_EQ(failureOf([&] { session.append("Subject: x\r\n\r\nhi", "Missing"); }),
                  MailError::server("NO [TRYCREATE] Mailbox doesn't exist: Missing"));
        session.append("Subject: x\r\n\r\nhi", "Sent");
        auto transcript = sent();
        EXPECT_NE(std::find(transcript.begin(), transcript.end(), "APPEND \"Sent\" (\\Seen) {16}"), transcript.end());
    }

    TEST_F(IMAPSessionTest, AFetchedMessageWithoutBodyNoLongerExists)
    {
        ImapScript script;
        script.answers = { { "UID FETCH 7", "* 1 FETCH (UID 7 BODY[] NIL)\r\n$T OK\r\n" },
                           { "UID FETCH 8", "* 1 FETCH (UID 8 BODY[] {5}\r\nhello)\r\n$T OK\r\n" } };
        auto& session = connect(script);
        EXPECT_EQ(failureOf([&] { session.fetchBody(7); }), MailError::server("The message no longer exists."));
        EXPECT_EQ(session.fetchBody(8), "hello");
    }

}  // namespace
}  // namespace trellisbay::mail
