// The IMAP session against the harness's Dovecot over implicit TLS, with and without MOVE.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <glib.h>
#include <string>
#include <unistd.h>

#include "mail/imap_session.h"
#include "mail/mail_failure.h"
#include "model/uuid.h"
#include "support/test_env.h"

namespace trellisbay::mail {
namespace {

// The subject also becomes the left part of the Message-ID, so it should be a plain word without
// spaces or angle brackets. Tests compare fetched bodies with this exact text, so the line ends
// must stay CRLF.
std::string message(const std::string& subject)
{
    return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: " + subject
        + "\r\nDate: Thu, 31 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + subject
        + "@example.org>\r\n\r\nHello from the tests.\r\n";
}

class IMAPDovecotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
        // This runs before a test connects, so TLS code that reads the variable finds the
        // harness's CA. The final 1 replaces a value inherited from the environment.
        setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
        // The folders are left on the server afterwards, and CREATE fails for a name that exists,
        // so each test takes a random one.
        folder_ = "T-" + model::Uuid::random().str().substr(0, 8);
    }

    // The variable name selects the server: the default port offers MOVE, the other one does not.
    model::MailAccount account(const char* portVariable = "TRELLISBAY_TEST_IMAP_PORT")
    {
        model::MailAccount account;
        account.email = "tester@example.org";
        account.username = *testing::peerSetting("TRELLISBAY_TEST_IMAP_USER");
        account.imapHost = "localhost";
        account.imapPort = std::stoi(*testing::peerSetting(portVariable));
        return account;
    }

    std::unique_ptr<IMAPSession> connect(const char* portVariable = "TRELLISBAY_TEST_IMAP_PORT")
    {
        return IMAPSession::connect(
            account(portVariable), *testing::peerSetting("TRELLISBAY_TEST_IMAP_PASSWORD"));
    }

    std::string folder_;
};

TEST_F(IMAPDovecotTest, SignsInAndListsTheSpecialFolders)
{
    auto session = connect();
    EXPECT_FALSE(session->capabilities().contains("AUTH=PLAIN")); // asked again after signing in
    EXPECT_TRUE(session->capabilities().contains("MOVE"));
    auto folders = session->listFolders();
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front().raw, "INBOX");
    // The folder name keeps the server's spelling, while attributes are compared in upper case.
    auto sent
        = std::find_if(folders.begin(), folders.end(), [](const MailFolder& f) { return f.raw == "Sent"; });
    ASSERT_NE(sent, folders.end());
    EXPECT_TRUE(sent->attributes.contains("\\SENT"));
    session->logout();
}

TEST_F(IMAPDovecotTest, AppendsFetchesFlagsAndMoves)
{
    auto session = connect();
    session->run("CREATE " + IMAPSession::quote(folder_));
    session->run("CREATE " + IMAPSession::quote(folder_ + "-bin"));
    for (int i = 1; i <= 3; ++i)
        session->append(message("m" + std::to_string(i)), folder_);
    EXPECT_EQ(session->status(folder_), (IMAPSession::Status { 0, 4 })); // appended as seen
    // Selecting returns the number of messages, which need not match the UIDs: after the move
    // below it is 2 while the highest UID is still 3.
    EXPECT_EQ(session->select(folder_), 3);
    // Starting at message 3 with a limit of 2 gives UIDs 3 and 2, newest first.
    auto summaries = session->fetchSummaries(3, 2);
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].uid, 3u);
    EXPECT_EQ(summaries[1].uid, 2u);
    EXPECT_EQ(summaries[0].subject, "m3");
    EXPECT_TRUE(summaries[0].flags.contains("\\SEEN"));
    EXPECT_EQ(session->fetchBody(2), message("m2"));

    session->store(2, "\\Seen", false);
    EXPECT_EQ(session->status(folder_).unseen, 1);
    session->move(2, folder_ + "-bin");
    EXPECT_EQ(session->select(folder_), 2);
    // UID 2 has left the folder, so the first message from there on is UID 3.
    EXPECT_EQ(session->fetchSummariesSince(2).front().uid, 3u);
    // The target folder counts its own UIDs, so the moved message is UID 1 there.
    EXPECT_EQ(session->select(folder_ + "-bin"), 1);
    EXPECT_EQ(session->fetchBody(1), message("m2"));
    // In IMAP the range 9:* also matches the last message, here UID 1, so the session must not
    // report it as new.
    EXPECT_EQ(session->fetchSummariesSince(9).size(), 0u);
    EXPECT_EQ(failureOf([&] { session->fetchBody(99); }).kind(), MailError::Kind::messageGone);
    // The session has to survive the failed fetch before it, since this command and the logout use
    // the same connection.
    EXPECT_EQ(failureOf([&] { session->append("x", folder_ + "-missing"); }).kind(), MailError::Kind::server);
    session->logout();
}

TEST_F(IMAPDovecotTest, MovesByCopyAndDeletedFlagWithoutMove)
{
    auto session = connect("TRELLISBAY_TEST_IMAP_NOMOVE_PORT");
    EXPECT_FALSE(session->capabilities().contains("MOVE"));
    session->run("CREATE " + IMAPSession::quote(folder_));
    session->run("CREATE " + IMAPSession::quote(folder_ + "-bin"));
    session->append(message("copy"), folder_);
    session->select(folder_);
    session->move(1, folder_ + "-bin");
    auto left = session->fetchSummaries(1, 10);
    ASSERT_EQ(left.size(), 1u); // no EXPUNGE: it stays, marked deleted
    EXPECT_TRUE(left[0].flags.contains("\\DELETED"));
    // The copy took UID 1 in the target folder, so the next one is 2.
    EXPECT_EQ(session->status(folder_ + "-bin").uidNext, 2u);
    session->logout();
}

TEST_F(IMAPDovecotTest, FindsMailDeliveredIntoTheMaildir)
{
    auto session = connect();
    // INBOX may already hold mail, so the test compares against this state instead of fixed
    // numbers.
    auto before = session->status("INBOX");
    ASSERT_GT(before.uidNext, 0u);
    std::filesystem::path maildir = *testing::peerSetting("TRELLISBAY_TEST_IMAP_MAILDIR");
    // A file placed in "new" counts as delivered mail in a Maildir. The time and the random folder
    // name keep the file name unique, and the same random name serves as the subject to look for.
    auto file = maildir / "new" / (std::to_string(g_get_real_time()) + "." + folder_ + ".test");
    testing::writeFile(file, message(folder_));
    // Only root can give the file to another user. The result is stored just to satisfy the
    // compiler, as a failure would show up in the checks below.
    if (geteuid() == 0) [[maybe_unused]]
        int ignored = chown(file.c_str(), 65534, 65534);
    auto after = session->status("INBOX");
    EXPECT_EQ(after.uidNext, before.uidNext + 1);
    EXPECT_EQ(after.unseen, before.unseen + 1);
    session->select("INBOX");
    // The old uidNext is the UID the new message receives, so older mail stays out of the result.
    auto fresh = session->fetchSummariesSince(before.uidNext);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].subject, folder_);
    EXPECT_FALSE(fresh[0].flags.contains("\\SEEN"));
    session->logout();
}

TEST_F(IMAPDovecotTest, AWrongPasswordIsASignInFailure)
{
    try {
        IMAPSession::connect(account(), "wrong password");
        // Reaching this line means that connect did not throw, which would otherwise pass
        // unnoticed.
        ADD_FAILURE() << "signed in";
    } catch (const MailError& error) {
        EXPECT_EQ(error.kind(), MailError::Kind::authentication);
        // The error text may reach a log or the screen, so it must not repeat the password.
        EXPECT_EQ(error.payload().find("wrong password"), std::string::npos);
    }
}

} // namespace
} // namespace trellisbay::mail
