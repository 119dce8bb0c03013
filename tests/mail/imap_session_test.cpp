// The IMAP dialogue against scripted servers: exact transcripts, sign-in paths, response reading,
// literals, budgets, and the commands' parsing of odd answers.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "mail/imap_session.h"
#include "mail/mail_failure.h"
#include "support/scripted_imap_server.h"
#include "support/scripted_tls_server.h"
#include "support/test_env.h"

namespace trellisbay::mail {
namespace {

using testing::greetAndSignIn;
using testing::ImapScript;
using testing::imapServer;
using testing::ScriptedConnection;
using testing::ScriptedTlsServer;

using namespace std::chrono_literals;

// Passed to connect() as the idle time-out. The deadlines for the sign-in and for a command are
// multiples of it, so a hung test can take longer than three seconds to fail.
constexpr auto testTimeout = std::chrono::milliseconds(3000);

// The address and the user name differ on purpose, so a transcript shows which of the two was used
// to sign in.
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
        // OpenSSL reads SSL_CERT_FILE to find its trusted roots, so this has to be set before a
        // session connects. The setting is dereferenced here, which is why the check for it comes
        // first.
        setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
    }

    // Connects a session to a scripted server and keeps both.
    IMAPSession& connect(ImapScript script, std::string username = "user")
    {
        // The server has to exist before the session, because the account needs its port. The
        // returned reference points into the fixture and ends when session_ is replaced.
        server_ = std::make_unique<ScriptedTlsServer>(
            ScriptedTlsServer::harnessOptions(), imapServer(std::move(script)));
        session_ = IMAPSession::connect(accountFor(server_->port(), std::move(username)), "pw", testTimeout);
        return *session_;
    }

    // Logs out first, so LOGOUT is the last entry of the transcript and the tests can cut it off
    // by position. Call it when the test has finished with the session.
    std::vector<std::string> sent()
    {
        if (session_)
            session_->logout();
        return testing::imapCommands(server_->lastTranscript());
    }

    // Members are destroyed in reverse order, so the session goes first, while its server still
    // exists.
    std::unique_ptr<ScriptedTlsServer> server_;
    std::unique_ptr<IMAPSession> session_;
};

TEST(IMAPSessionText, TagsQuotingAndLineBreaks)
{
    // No scripted server is needed here, since the test uses just the tag counter and the text
    // helpers.
    IMAPSession session(std::make_unique<MailSocket>("localhost", 993));
    EXPECT_EQ(session.nextTag(), "G001");
    // The first call gave G001 and these 998 calls use up G002 to G999. Tags are padded to three
    // digits but grow to four instead of wrapping round, so a tag is not of fixed length.
    for (int i = 2; i < 1000; ++i)
        session.nextTag();
    EXPECT_EQ(session.nextTag(), "G1000");

    EXPECT_EQ(IMAPSession::quote("plain"), "\"plain\"");
    // The quote and the backslash each get a backslash in front, while bytes outside ASCII pass
    // through unchanged.
    EXPECT_EQ(IMAPSession::quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(IMAPSession::quote("Entwürfe"), "\"Entwürfe\"");
    EXPECT_TRUE(IMAPSession::containsLineBreak("a\rb"));
    EXPECT_TRUE(IMAPSession::containsLineBreak("a\nb"));
    // The explicit length keeps the NUL in the string; from the bare literal it would stop after
    // "a". NUL counts as a line break here, a tab does not.
    EXPECT_TRUE(IMAPSession::containsLineBreak(std::string("a\0b", 3)));
    EXPECT_FALSE(IMAPSession::containsLineBreak("a\tb"));
}

TEST_F(IMAPSessionTest, SignsInWithPlainWhenOfferedAndAsksForCapabilitiesAgain)
{
    ImapScript script;
    script.capability = "IMAP4rev1 auth=plain"; // words are compared upper-cased
    auto& session = connect(script, "   ");
    EXPECT_TRUE(session.capabilities().contains("AUTH=PLAIN"));
    auto transcript = sent();
    // A PLAIN sign-in leaves four entries and LOGOUT is the fifth. Other tests rely on this layout
    // when they slice a transcript or check its size.
    ASSERT_EQ(transcript.size(), 5u);
    EXPECT_EQ(transcript[0], "CAPABILITY");
    EXPECT_EQ(transcript[1], "AUTHENTICATE PLAIN");
    EXPECT_EQ(transcript[2], "<AGFubkBleGFtcGxlLm9yZwBwdw==>"); // a blank user name signs in as the address
    EXPECT_EQ(transcript[3], "CAPABILITY");
    EXPECT_EQ(transcript[4], "LOGOUT");
}

TEST_F(IMAPSessionTest, SignsInWithLoginOtherwiseQuotingTheArguments)
{
    ImapScript script;
    script.capability = "IMAP4rev1";
    // Built by hand because the fixture's connect() always signs in with "pw", and this test needs
    // a password containing a quote and a backslash.
    server_ = std::make_unique<ScriptedTlsServer>(ScriptedTlsServer::harnessOptions(), imapServer(script));
    session_ = IMAPSession::connect(accountFor(server_->port(), " me "), "p\"w\\d", testTimeout);
    auto transcript = sent();
    ASSERT_GE(transcript.size(), 2u);
    // The spaces around the user name are trimmed, so " me " is sent as "me". The password is
    // escaped but otherwise kept as it is.
    EXPECT_EQ(transcript[1], "LOGIN \"me\" \"p\\\"w\\\\d\"");
}

TEST_F(IMAPSessionTest, PreauthSkipsTheSignIn)
{
    ImapScript script;
    script.greeting = "* PREAUTH welcome back\r\n";
    connect(script);
    // A PREAUTH greeting means the connection is already signed in, so one CAPABILITY is enough:
    // no credentials are sent and the capabilities are not asked for a second time.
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
        // The commands that may reach the server before the failure. An empty list means the
        // greeting alone ended the attempt.
        std::vector<std::string> sent;
    };
    ImapScript bye;
    bye.greeting = "* BYE too busy\r\n";
    ImapScript lower;
    lower.greeting = "* ok hello\r\n";
    ImapScript disabled;
    // LOGINDISABLED wins even though AUTH=PLAIN is offered beside it, so no credentials leave the
    // client.
    disabled.capability = "IMAP4rev1 AUTH=PLAIN LOGINDISABLED";
    ImapScript plainRefused;
    // $T stands for the tag of the command being answered. AUTHENTICATE is the second command,
    // hence the G002 in the expected payload.
    plainRefused.answers = { { "AUTHENTICATE", "$T NO [AUTHENTICATIONFAILED] Authentication failed.\r\n" } };
    ImapScript plainThenNo;
    plainThenNo.answers = { { "AUTHENTICATE", "+ \r\n$T NO bad credentials\r\n" } };
    ImapScript loginNo;
    loginNo.capability = "IMAP4rev1";
    loginNo.answers = { { "LOGIN", "$T NO [AUTHENTICATIONFAILED] wrong\r\n" } };
    ImapScript loginOnly;
    loginOnly.capability = "IMAP4rev1";
    // The payloads differ by path. An AUTHENTICATE refused before its continuation reports the
    // whole tagged line, while a refused LOGIN reports just the text after NO. The two input
    // errors stop after CAPABILITY, before the credentials are sent. NUL matters for PLAIN because
    // that mechanism uses it to separate its fields, so one inside a password would shift them.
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
    // Each case gets a server of its own, so its transcript holds that one attempt and nothing
    // from the case before.
    for (const auto& c : cases) {
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), imapServer(c.script));
        auto error
            = failureOf([&] { IMAPSession::connect(accountFor(server.port()), c.password, testTimeout); });
        EXPECT_EQ(error.kind(), c.kind) << c.name;
        EXPECT_EQ(error.payload(), c.payload) << c.name;
        EXPECT_EQ(testing::imapCommands(server.lastTranscript()), c.sent) << c.name;
    }
    // After "+", a tagged NO is the server's refusal of the credentials.
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        // This dialogue is written out by hand, so the tags are literal: G001 answers CAPABILITY
        // and G002 answers AUTHENTICATE. The third readLine() takes the credentials that follow
        // the "+".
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
    // In X1 the literal's five bytes are "ab", CR, LF and "c", so the line break inside it does
    // not end the response and " rest" still belongs to the same line. The "+" line and the line
    // with a foreign tag are dropped, and the lower-case "ok" counts as success. In X2 a literal
    // of zero bytes still continues its line. X5 ends in a status that is not OK and has no text,
    // which gives a server error with an empty payload.
    script.answers = {
        { "X1", "+ ignore me\r\nG999 OK other tag\r\n* one\r\n* two {5}\r\nab\r\nc rest\r\n$T ok lower\r\n" },
        { "X2", "* zero {0}\r\n after\r\n$T OK\r\n" },
        { "X3", "$T NO [TRYCREATE] no such folder\r\n" },
        { "X4", "$T BAD parse error\r\n" },
        { "X5", "$T BA\r\n" },
        { "X6", "* BYE going away\r\n$DROP" },
    };
    auto& session = connect(script);
    // Collected lines lose their leading "* " but keep the literal's size marker and its bytes in
    // place, so a later parser can find where the literal ends.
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
    // The size is announced but not one byte of the literal follows. A client that tried to read
    // it would end in a time-out, so tooLarge shows that the announcement alone was judged.
    script.answers = { { "BIG", "* 1 FETCH (BODY[] {42991617}\r\n" } };
    auto& session = connect(script);
    EXPECT_EQ(failureOf([&] { session.run("BIG"); }).kind(), MailError::Kind::tooLarge);
    EXPECT_LT(session.socket().buffered(), 1024u);
}

TEST_F(IMAPSessionTest, ALiteralThatNeverArrivesEndsWithTheConnection)
{
    ImapScript script;
    // Sixteen of the promised hundred bytes arrive before the connection drops. The partial
    // literal must surface as a closed connection and not as a short answer.
    script.answers = { { "SHORT", "* 1 FETCH (BODY[] {100}\r\nonly a few bytes$DROP" } };
    auto& session = connect(script);
    EXPECT_EQ(failureOf([&] { session.run("SHORT"); }).kind(), MailError::Kind::closed);
}

TEST_F(IMAPSessionTest, StatusReadsOnlyItsOwnAnswer)
{
    ImapScript script;
    script.answers = { { "STATUS",
                           "* STATUS \"INBOX\" (UNSEEN 4 UIDNEXT 77)\r\n* 3 FETCH (FLAGS (\\Seen))\r\n"
                           "* 5 EXISTS\r\n$T OK\r\n" },
        { "SELECT \"Empty\"", "* FLAGS (\\Seen)\r\n$T OK\r\n" },
        { "SELECT", "* 3 EXISTS\r\n* 0 RECENT\r\n* 9 exists\r\n$T OK\r\n" } };
    auto& session = connect(script);
    // The FETCH and EXISTS lines mixed into the answer are news about the open folder and must not
    // disturb the STATUS values.
    EXPECT_EQ(session.status("INBOX"), (IMAPSession::Status { 4, 77 }));
    // An answer without an EXISTS line gives zero messages and is not an error.
    EXPECT_EQ(session.select("Empty"), 0);
    // The last EXISTS wins, whatever its letter case: 3 is replaced by 9, and the RECENT line
    // between them is ignored.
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
    // With no messages there is no valid range to ask for, so nothing is sent. The comparison
    // below proves it, as it has no entry for this call.
    EXPECT_TRUE(session.fetchSummaries(0, 100).empty());
    // The range starts at count - limit + 1, but not below 1. 250 messages with a limit of 100
    // give 151:250, exactly 100 give 1:100, and 101 give 2:101.
    session.fetchSummaries(250, 100);
    session.fetchSummaries(100, 100);
    session.fetchSummaries(101, 100);
    // UIDs start at 1, so asking since 0 is sent as 1:*.
    session.fetchSummariesSince(0);
    auto transcript = sent();
    // Cuts off the four entries of the sign-in and the final LOGOUT.
    std::vector<std::string> fetches(transcript.begin() + 4, transcript.end() - 1);
    EXPECT_EQ(fetches,
        (std::vector<std::string> {
            "FETCH 151:250 (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)",
            "FETCH 1:100 (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)",
            "FETCH 2:101 (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)",
            "UID FETCH 1:* (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)",
        }));
}

TEST_F(IMAPSessionTest, ParsesSummariesHighestUidFirstAndSkipsWhatItCannotRead)
{
    ImapScript script;
    // Of the four messages, the third has a quoted string that never closes and the fourth has no
    // UID. Both are left out without failing the whole fetch, so UIDs 9 and 5 remain.
    script.answers = { { "UID FETCH 40:*", "* 9 FETCH (UID 39 FLAGS (\\Seen))\r\n$T OK\r\n" },
        { "FETCH",
            "* 1 FETCH (UID 5 FLAGS (\\seen) RFC822.SIZE 10)\r\n* 2 FETCH (UID 9 FLAGS ())\r\n"
            "* 3 FETCH (UID 7 FLAGS (\"unterminated)\r\n* 4 FETCH (FLAGS ())\r\n$T OK\r\n" } };
    auto& session = connect(script);
    auto summaries = session.fetchSummaries(4, 100);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].uid, 9u);
    EXPECT_EQ(summaries[1].uid, 5u);
    // Flags are stored upper-cased, so look them up that way whatever case the server used.
    EXPECT_TRUE(summaries[1].flags.contains("\\SEEN"));
    EXPECT_EQ(summaries[1].size, 10);
    // The server answers "n:*" with its newest message even when that is below n.
    EXPECT_TRUE(session.fetchSummariesSince(40).empty());
}

TEST_F(IMAPSessionTest, ListsFoldersInboxFirstThenByName)
{
    ImapScript script;
    // Eight lines yield six folders, because a NIL name and a missing name are both dropped. The
    // name sent as an eight-byte literal is read like a quoted one, and \Noselect does not hide a
    // folder.
    script.answers = { { "LIST",
        "* LIST (\\HasNoChildren) \"/\" \"Folder 10\"\r\n"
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
    // The inbox comes first in any letter case. The others sort without regard to case, with Ä
    // beside A and digits compared as numbers, so "Folder 2" precedes "Folder 10".
    EXPECT_EQ(
        names, (std::vector<std::string> { "inbox", "archive", "Ärger", "Folder 2", "Folder 10", "Sent" }));
    // This local variable hides the fixture's sent() for the rest of the test.
    auto sent
        = std::find_if(folders.begin(), folders.end(), [](const MailFolder& f) { return f.raw == "Sent"; });
    ASSERT_NE(sent, folders.end());
    EXPECT_EQ(sent->attributes, (std::set<std::string> { "\\HASNOCHILDREN", "\\SENT" }));
}

TEST(IMAPSessionText, AFolderNameIsShownAsTextWhateverItsBytes)
{
    struct Case {
        std::string line;
        std::string raw;
        std::string name;
    };
    // raw keeps the name in the form used for the server, while name is for display: the encoded
    // "&AMQ-" becomes Ä there and a NUL becomes U+FFFD. The line with the NUL needs its length of
    // 17 given, or the string would end at the NUL.
    const Case cases[] = {
        // The value reader takes bytes outside UTF-8 as Latin-1 already.
        { "LIST () \"/\" \"Caf\xE9\"", "Caf\u00E9", "Caf\u00E9" },
        { std::string("LIST () \"/\" \"a\0b\"", 17), std::string("a\0b", 3), "a\uFFFDb" },
        { "LIST () \"/\" \"&AMQ-rger\"", "&AMQ-rger", "Ärger" },
    };
    for (const auto& c : cases) {
        auto folder = IMAPSession::folderFromList(c.line);
        // The result is an optional, so stop here before the next lines dereference an empty one.
        ASSERT_TRUE(folder) << c.line;
        EXPECT_EQ(folder->raw, c.raw);
        EXPECT_EQ(folder->name, c.name);
    }
}

TEST_F(IMAPSessionTest, MovesWithCopyWhenTheServerCannotMove)
{
    ImapScript script;
    script.capability = "IMAP4rev1 AUTH=PLAIN";
    auto& session = connect(script);
    session.move(42, "Trash \"old\"");
    auto transcript = sent();
    // The last two commands before LOGOUT. The copy has to come before the delete flag, otherwise
    // a failed copy could leave the message marked as deleted with no second copy. No EXPUNGE
    // follows.
    std::vector<std::string> tail(transcript.end() - 3, transcript.end() - 1);
    EXPECT_EQ(tail,
        (std::vector<std::string> {
            "UID COPY 42 \"Trash \\\"old\\\"\"", "UID STORE 42 +FLAGS.SILENT (\\Deleted)" }));
}

TEST_F(IMAPSessionTest, RefusesFolderNamesWithLineBreaksBeforeSending)
{
    auto& session = connect(ImapScript {});
    // Quoting does not help against a line break: the server would read the rest of such a name as
    // a new command, here a DELETE. All four commands that take a folder name are tried, with CR,
    // LF and NUL among the bad characters.
    for (auto action : std::vector<std::function<void()>> {
             [&] { session.select("a\r\nG9 DELETE INBOX"); },
             [&] { session.status("a\n"); },
             [&] { session.move(1, std::string("a\0b", 3)); },
             [&] { session.append("x", "a\r"); },
         })
        EXPECT_EQ(failureOf(action), MailError::invalidInput("Line breaks are not allowed here."));
    auto transcript = sent();
    EXPECT_EQ(transcript.size(), 5u); // the sign-in and LOGOUT only
}

TEST_F(IMAPSessionTest, AppendsOnTheContinuationAndReportsEarlyRefusals)
{
    ImapScript script;
    script.answers = { { "APPEND \"Missing\"", "$T NO [TRYCREATE] Mailbox doesn't exist: Missing\r\n" },
        { "APPEND \"Chatty\"", "* 3 EXISTS\r\n+ ready\r\n" } };
    auto& session = connect(script);
    // Refused before or after the message, the text is the server's words without "NO".
    EXPECT_EQ(failureOf([&] { session.append("Subject: x\r\n\r\nhi", "Missing"); }),
        MailError::server("[TRYCREATE] Mailbox doesn't exist: Missing"));
    // The same session is used again after the refusal, which shows that it stayed in step with
    // the server.
    session.append("Subject: x\r\n\r\nhi", "Sent");
    auto transcript = sent();
    // The literal size counts bytes, line breaks included: 10 for the header, 4 for the two CRLF
    // pairs and 2 for "hi" make 16.
    EXPECT_NE(
        std::find(transcript.begin(), transcript.end(), "APPEND \"Sent\" (\\Seen) {16}"), transcript.end());
}

TEST_F(IMAPSessionTest, AFetchedMessageWithoutBodyNoLongerExists)
{
    ImapScript script;
    script.answers = { { "UID FETCH 7", "* 1 FETCH (UID 7 BODY[] NIL)\r\n$T OK\r\n" },
        { "UID FETCH 8", "* 1 FETCH (UID 8 BODY[] {5}\r\nhello)\r\n$T OK\r\n" } };
    auto& session = connect(script);
    // The server did answer for UID 7, but with NIL as the body, which is treated as a message
    // that no longer exists.
    EXPECT_EQ(failureOf([&] { session.fetchBody(7); }), MailError(MailError::Kind::messageGone));
    EXPECT_EQ(session.fetchBody(8), "hello");
}

TEST_F(IMAPSessionTest, ABodyAnswerSaysWhatWentWrong)
{
    ImapScript script;
    // Three different endings: success without any data, a line that cannot be parsed, and a
    // literal over the limit.
    script.answers = { { "UID FETCH 1 ", "$T OK nothing for that UID\r\n" },
        { "UID FETCH 2 ", "* 1 FETCH (UID 2 BODY[] \"unterminated)\r\n$T OK\r\n" },
        { "UID FETCH 3 ", "* 1 FETCH (UID 3 BODY[] {42991617}\r\n" } };
    auto& session = connect(script);
    EXPECT_EQ(failureOf([&] { session.fetchBody(1); }), MailError(MailError::Kind::messageGone));
    // The server sent something we cannot read; it never said the message was gone.
    EXPECT_EQ(failureOf([&] { session.fetchBody(2); }),
        MailError::unexpected("1 FETCH (UID 2 BODY[] \"unterminated)"));
    // fetchBody() reports its own kind here; the same size through run() gives tooLarge.
    EXPECT_EQ(failureOf([&] { session.fetchBody(3); }), MailError(MailError::Kind::messageTooLarge));
}

TEST_F(IMAPSessionTest, ALiteralBetweenTheSocketsAndTheSessionsLimitIsRefusedBeforeItIsRead)
{
    // Keeps the test meaningful if either limit changes: the size must be too big for the socket's
    // buffer and yet within the session's budget, or another check would be the one tested.
    static_assert(42000000 > MailSocket::maxBuffered && 42000000 < IMAPSession::maxResponseBytes);
    ImapScript script;
    script.answers = { { "BIG", "* 1 FETCH (BODY[] {42000000}\r\n" + std::string(100000, 'x') } };
    auto& session = connect(script);
    EXPECT_EQ(failureOf([&] { session.run("BIG"); }).kind(), MailError::Kind::tooLarge);
    // The server sends 100000 bytes of the literal, so a bound of 200000 allows for those already
    // received but not for reading on towards the announced size.
    EXPECT_LT(session.socket().buffered(), 200000u);
}

TEST_F(IMAPSessionTest, CountsOutsideWhatImapCanSendAreNotTaken)
{
    struct Case {
        const char* answer;
        IMAPSession::Status status;
    };
    // 4294967295 is the largest 32-bit value and the highest count accepted. Anything above it,
    // and anything with a sign or trailing letters, is treated as absent and reads as 0. One bad
    // value does not spoil its neighbour: UNSEEN -1 still leaves UIDNEXT 7.
    const Case cases[] = {
        { "UNSEEN 4294967295 UIDNEXT 4294967295", { 4294967295, 4294967295u } },
        { "UNSEEN -1 UIDNEXT 7", { 0, 7 } },
        { "UNSEEN 4294967296 UIDNEXT 4294967296", { 0, 0 } },
        { "UNSEEN 99999999999999999999 UIDNEXT -0", { 0, 0 } },
        { "UNSEEN +3 UIDNEXT 12abc", { 0, 0 } },
    };
    for (const auto& c : cases) {
        auto line = std::string("STATUS INBOX (") + c.answer + ")";
        EXPECT_EQ(IMAPSession::statusFromLine(line), c.status) << c.answer;
    }
    EXPECT_EQ(IMAPSession::existsFromSelect("4294967295 EXISTS"), 4294967295);
    // A refused count gives nullopt here and not 0, so select() can tell it from a real zero and
    // keep an earlier good value.
    EXPECT_EQ(IMAPSession::existsFromSelect("-1 EXISTS"), std::nullopt);
    EXPECT_EQ(IMAPSession::existsFromSelect("4294967296 EXISTS"), std::nullopt);
    ImapScript script;
    // The two bad counts come after the good one. Since the last EXISTS normally wins, 12 survives
    // only if they are skipped.
    script.answers = { { "SELECT", "* 12 EXISTS\r\n* -1 EXISTS\r\n* 99999999999 EXISTS\r\n$T OK\r\n" } };
    EXPECT_EQ(connect(script).select("INBOX"), 12);
}

TEST_F(IMAPSessionTest, UntaggedChatterCountsAgainstTheAnswersBudget)
{
    // Empty lines cost nothing in bytes but a kept line each; enough of them pass the budget.
    std::string chatter;
    // The <= makes one line more than the budget can hold at lineCost per line, so the limit is
    // passed by the charge for kept lines and not by their few bytes.
    for (std::size_t i = 0; i <= IMAPSession::maxResponseBytes / IMAPSession::lineCost; ++i)
        chatter += "* \r\n";
    // The flood answers the first CAPABILITY, so the budget has to hold before the sign-in too. It
    // ends in a proper OK, so without the budget the sign-in would go on.
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [&chatter](ScriptedConnection& c) {
        c.write("* OK ready\r\n");
        c.readLine();
        c.write(chatter);
        c.write("G001 OK\r\n");
        c.readLine();
    });
    auto error = failureOf([&] { IMAPSession::connect(accountFor(server.port()), "pw", testTimeout); });
    EXPECT_EQ(error.kind(), MailError::Kind::tooLarge);
}

TEST_F(IMAPSessionTest, KeepsNoMoreSummariesThanItAskedFor)
{
    auto fetchLines = [](int count) {
        std::string lines;
        for (int i = 1; i <= count; ++i)
            lines += "* " + std::to_string(i) + " FETCH (UID " + std::to_string(i * 3 % 1000 + 1)
                + " FLAGS ())\r\n";
        return lines + "$T OK\r\n";
    };
    ImapScript script;
    script.answers = { { "FETCH 901:1000", fetchLines(999) }, { "UID FETCH 1:*", fetchLines(30) } };
    auto& session = connect(script);
    auto newest = session.fetchSummaries(1000, 100);
    // The server sends 999 summaries for a range of 100. The highest 100 UIDs are kept, 1000 down
    // to 901, wherever they stood in the answer.
    ASSERT_EQ(newest.size(), 100u);
    EXPECT_EQ(newest.front().uid, 1000u);
    EXPECT_EQ(newest.back().uid, 901u);
    auto since = session.fetchSummariesSince(1, 10);
    ASSERT_EQ(since.size(), 10u);
    // Thirty lines give UIDs 4, 7 and so on up to 30 * 3 + 1 = 91. The limit of 10 keeps the
    // highest of them, not the first to arrive.
    EXPECT_EQ(since.front().uid, 91u);
}

TEST_F(IMAPSessionTest, ACancelledCallEndsWithinASecondWhateverTheServerSends)
{
    // The server cancels the job itself once a megabyte of its flood is on the way, so the client
    // has bytes to read at every moment after the cancel; then it finishes the answer properly.
    struct Case {
        const char* name;
        bool signedIn; // the flood answers a FETCH after the sign-in, or else the first CAPABILITY
        std::string line;
    };
    const Case cases[] = {
        { "untagged lines before the sign-in", false, "* OK hello\r\n" },
        { "empty lines to a command", true, "\r\n" },
        { "summaries to a FETCH", true, "* 1 FETCH (UID 7 FLAGS (\\Seen))\r\n" },
    };
    for (const auto& c : cases) {
        // Shared by the server's handler, which cancels it, and the session, which has to notice.
        auto token = std::make_shared<CancelToken>();
        // Atomic because the handler writes it while the test body runs, and the test reads it
        // afterwards.
        std::atomic<std::int64_t> cancelledAt { 0 };
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [&](ScriptedConnection& connection) {
            std::string chunk;
            while (chunk.size() < (1u << 20))
                chunk += c.line;
            if (c.signedIn) {
                greetAndSignIn(connection);
            } else {
                connection.write("* OK ready\r\n");
            }
            // Tags are four characters at this point: G001 for the first CAPABILITY, or G004 for
            // the FETCH, since the sign-in has used up three.
            std::string tag = connection.readLine().substr(0, 4);
            connection.write(chunk);
            // Taken before the cancel, so the measured time includes the cancel itself.
            cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
            token->cancel();
            for (int i = 0; i < 3; ++i)
                connection.write(chunk);
            connection.write(tag + " OK\r\n");
            // Completes the sign-in and the FETCH as a healthy server would. A client that ignored
            // the cancel would then succeed, so a failure can be put down to the cancel. G003 is
            // answered ahead of its command, in the same write as G002.
            if (!c.signedIn) {
                connection.readLine();
                connection.write("+ \r\n");
                connection.readLine();
                connection.write("G002 OK\r\nG003 OK\r\n");
                connection.readLine();
                connection.readLine();
                connection.write("G004 OK\r\n");
            }
            connection.readLine();
        });
        auto error = failureOf([&] {
            auto session
                = IMAPSession::connect(accountFor(server.port()), "pw", std::chrono::seconds(30), token);
            session->fetchSummaries(10, 10);
        });
        auto ended = std::chrono::steady_clock::now().time_since_epoch().count();
        EXPECT_EQ(error.kind(), MailError::Kind::cancelled) << c.name << ": " << error.what();
        EXPECT_LT(std::chrono::steady_clock::duration(ended - cancelledAt), std::chrono::seconds(1))
            << c.name;
    }
}

TEST_F(IMAPSessionTest, TheSignInAndEachCommandHaveADeadlineBesidesTheIdleTimeOut)
{
    // Longer than the 100 ms between pieces, so the idle time-out keeps being reset and the
    // overall deadline has to end the call.
    constexpr auto idle = std::chrono::milliseconds(600);
    struct Case {
        const char* name;
        bool signedIn;
        std::string drip; // sent one piece every 100 ms
        std::chrono::milliseconds deadline;
    };
    // The lone "*" never completes a line, so the greeting stays unfinished. In the second case
    // every line is complete, but none carries the command's tag.
    const Case cases[] = {
        { "a greeting in drops", false, "*", idle * IMAPSession::signInTimeouts },
        { "an OK now and then", true, "* OK still working\r\n", idle * IMAPSession::commandTimeouts },
    };
    for (const auto& c : cases) {
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [&c](ScriptedConnection& connection) {
            if (c.signedIn) {
                greetAndSignIn(connection);
                connection.readLine();
            }
            // Up to 200 pieces at 100 ms each keep the server talking for about 20 seconds.
            for (int i = 0; i < 200; ++i) {
                connection.write(c.drip);
                std::this_thread::sleep_for(100ms);
            }
        });
        // Set again once connect() returns. In the greeting case connect() throws and this first
        // value stands, so the sign-in is timed; in the other case the second value times the
        // SELECT alone.
        auto started = std::chrono::steady_clock::now();
        auto error = failureOf([&] {
            auto session = IMAPSession::connect(accountFor(server.port()), "pw", idle);
            started = std::chrono::steady_clock::now();
            session->select("INBOX");
        });
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(error.kind(), MailError::Kind::timeout) << c.name << ": " << error.what();
        EXPECT_LT(took, c.deadline + std::chrono::seconds(2)) << c.name;
    }
}

TEST_F(IMAPSessionTest, LogoutGivesUpSoonOnAServerThatDoesNotAnswerIt)
{
    ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), [](ScriptedConnection& c) {
        greetAndSignIn(c);
        c.readLine(); // LOGOUT, never answered
        // Waits for the client to close, so the connection stays open and silent instead of ending
        // the logout early.
        c.readLine();
    });
    // With an idle time-out of 20 seconds, a quick return shows that logout() works to its own
    // shorter limit. It must not throw either, as nothing here catches it.
    auto session = IMAPSession::connect(accountFor(server.port()), "pw", std::chrono::seconds(20));
    auto started = std::chrono::steady_clock::now();
    session->logout();
    EXPECT_LT(std::chrono::steady_clock::now() - started, IMAPSession::logoutTime + std::chrono::seconds(2));
}

TEST_F(IMAPSessionTest, AServerThatClosesMidDialogueNeverKillsTheProcess)
{
    // Each server closes after an answer that makes us write again; the read after that write
    // meets the end of the stream in a reset connection.
    struct Case {
        const char* name;
        // On POSIX systems, writing to a reset connection raises SIGPIPE, which ends the process
        // by default. The cases pass if the write or the read after it turns into an ordinary
        // error.
        std::function<void(ScriptedConnection&)> script;
        std::function<void(IMAPSession&)> action;
    };
    std::string longList;
    // About 4 MiB of answer, so the client has a lot to read while the server is already closing.
    while (longList.size() < (4u << 20))
        longList += "* LIST () \"/\" \"Folder with a rather long name\"\r\n";
    // The first case has no action: after G002 OK the session writes its second CAPABILITY by
    // itself. The APPEND case sends a body of 200000 bytes after the "+", and the LIST case sends
    // a SELECT once the long answer has been read.
    const Case cases[] = {
        { "after the sign-in's OK",
            [](ScriptedConnection& c) {
                c.write("* OK ready\r\n");
                c.readLine();
                c.write("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nG001 OK\r\n");
                c.readLine();
                c.write("+ \r\n");
                c.readLine();
                c.write("G002 OK\r\n");
            },
            nullptr },
        { "after APPEND's continuation",
            [](ScriptedConnection& c) {
                greetAndSignIn(c);
                c.readLine();
                c.write("+ go ahead\r\n");
            },
            [](IMAPSession& session) { session.append(std::string(200000, 'm'), "Sent"); } },
        { "after a long LIST answer",
            [&longList](ScriptedConnection& c) {
                greetAndSignIn(c);
                c.readLine();
                c.write(longList + "G004 OK\r\n");
            },
            [](IMAPSession& session) {
                session.listFolders();
                session.select("INBOX");
            } },
    };
    for (const auto& c : cases) {
        ScriptedTlsServer server(ScriptedTlsServer::harnessOptions(), c.script);
        auto error = failureOf([&] {
            auto session = IMAPSession::connect(accountFor(server.port()), "pw", testTimeout);
            // An empty std::function tests false, so the case with nullptr falls back to a SELECT
            // in case connect() itself gets through.
            if (c.action)
                c.action(*session);
            else
                session->select("INBOX");
        });
        EXPECT_EQ(error.kind(), MailError::Kind::closed) << c.name << ": " << error.what();
    }
}

} // namespace
} // namespace trellisbay::mail
