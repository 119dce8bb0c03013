// Mailboxes and the mail centre against the harness's Dovecot, SMTP server and Secret Service; a
// scripted server where a job must fail in one exact place.
#include <gtest/gtest.h>

#include <filesystem>
#include <glib.h>
#include <unistd.h>

#include "mail/mail_center.h"
#include "mail/mailbox.h"
#include "model/keychain_store.h"
#include "support/dovecot_seed.h"
#include "support/main_loop.h"
#include "support/scripted_imap_server.h"
#include "support/test_env.h"

namespace trellisbay::mail {
namespace {

using testing::spinUntil;
using namespace std::chrono_literals;

// Each test program that watches an INBOX has a Dovecot user of its own.
constexpr const char* mailboxUser = "mailbox@localhost";
constexpr const char* centerUser = "center@localhost";

// The Date is the same in every message, so it cannot tell two deliveries apart when a test
// expects the latest one first. The subject also forms the Message-ID and the body.
std::string rawMessage(const std::string& subject)
{
    return "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: " + subject
        + "\r\nDate: Thu, 31 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + subject
        + "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nBody of " + subject + ".\r\n";
}

// Fixture for the tests that need a server. Jobs report through callbacks on the main loop, so
// each step goes through wait() before its result is checked.
class MailboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        // OpenSSL takes its default CA file from SSL_CERT_FILE, so this has to be set before the
        // first TLS connection for the harness's certificates to verify.
        setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
    }

    static void deliver(const std::string& user, const std::string& subject)
    {
        testing::deliverRaw(user, "INBOX", rawMessage(subject));
    }

    // Runs an operation and waits on the main loop until it has ended.
    static void wait(const std::function<void(std::function<void()>)>& operation)
    {
        bool finished = false;
        operation([&] { finished = true; });
        // ASSERT_TRUE needs a function returning void, and on a timeout it leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(spinUntil([&] { return finished; }, 30s));
    }
};

TEST_F(MailboxTest, RefreshOpenFlagDeleteAndSend)
{
    auto mailbox = Mailbox::create(testing::dovecotService(mailboxUser));
    int unreadChanges = 0;
    mailbox->onUnreadChange = [&] { ++unreadChanges; };

    wait([&](auto done) { mailbox->refresh(done); });
    ASSERT_EQ(mailbox->error(), std::nullopt);
    ASSERT_FALSE(mailbox->folders().empty());
    EXPECT_EQ(mailbox->folders().front().raw, "INBOX");
    EXPECT_TRUE(mailbox->folder(MailFolder::Kind::trash).has_value());
    // The first refresh fills in UIDNEXT when none is known yet. The value is kept to show below
    // that a later refresh, after two deliveries, does not move it.
    auto firstUidNext = mailbox->knownUIDNext();
    ASSERT_TRUE(firstUidNext.has_value());

    deliver(mailboxUser, "one");
    deliver(mailboxUser, "two");
    wait([&](auto done) { mailbox->refresh(done); });
    // Lower bounds, not exact counts: nothing here empties the INBOX first, so mail from earlier
    // runs or tests may still be in it.
    ASSERT_GE(mailbox->summaries().size(), 2u);
    EXPECT_EQ(mailbox->knownUIDNext(), firstUidNext); // a refresh leaves it to the poller
    auto unreadBefore = mailbox->unread().number();
    EXPECT_GE(unreadBefore, 2);
    auto newest = mailbox->summaries().front();
    EXPECT_EQ(newest.subject, "two");

    // Reset so that only the open is counted. With 2 unread, opening the newest gives 1 and one
    // callback, opening it again stays at 1, and toggling it back to unseen gives 2.
    unreadChanges = 0;
    wait([&](auto done) { mailbox->open(newest, done); });
    ASSERT_TRUE(mailbox->openMessage().has_value());
    EXPECT_EQ(mailbox->openMessage()->uid, newest.uid);
    EXPECT_EQ(mailbox->openMessage()->message.subject, "two");
    EXPECT_EQ(mailbox->unread().number(), unreadBefore - 1);
    EXPECT_EQ(unreadChanges, 1);
    EXPECT_TRUE(mailbox->summaries().front().flags.contains("\\SEEN"));

    // Opening a seen message leaves the count alone.
    wait([&](auto done) { mailbox->open(mailbox->summaries().front(), done); });
    EXPECT_EQ(mailbox->unread().number(), unreadBefore - 1);

    wait([&](auto done) { mailbox->toggleSeen(mailbox->summaries().front(), done); });
    EXPECT_EQ(mailbox->unread().number(), unreadBefore);
    EXPECT_FALSE(mailbox->summaries().front().flags.contains("\\SEEN"));

    wait([&](auto done) { mailbox->setFlag("\\Flagged", true, mailbox->summaries().front(), done); });
    // The flag is set as \Flagged but looked up in capitals: the summaries hold flag names in
    // upper case, as with \SEEN.
    EXPECT_TRUE(mailbox->summaries().front().flags.contains("\\FLAGGED"));

    // A copy, because the delete takes the entry out of the list. It is also the message that is
    // open, so deleting it must clear openMessage() as well.
    auto doomed = mailbox->summaries().front();
    size_t count = mailbox->summaries().size();
    wait([&](auto done) { mailbox->deleteMessage(doomed, done); });
    EXPECT_EQ(mailbox->summaries().size(), count - 1);
    EXPECT_EQ(mailbox->openMessage(), std::nullopt);
    // Selecting a folder does not load it; the refresh that follows fills the list, where the
    // deleted message must turn up.
    mailbox->setSelectedFolder(mailbox->folder(MailFolder::Kind::trash)->raw);
    wait([&](auto done) { mailbox->refresh(done); });
    ASSERT_FALSE(mailbox->summaries().empty());
    EXPECT_EQ(mailbox->summaries().front().subject, "two");

    OutgoingMail mail;
    mail.from = { "Ann", "ann@example.org" };
    mail.to = { { "Bob", "bob@example.org" } };
    mail.subject = "Sent from the tests";
    mail.body = "Hello Bob";
    std::optional<MailError> sendError;
    // A separate flag is needed because an empty sendError is both the starting value and the sign
    // of success.
    bool sent = false;
    mailbox->send(mail, [&](std::optional<MailError> error) {
        sendError = error;
        sent = true;
    });
    ASSERT_TRUE(spinUntil([&] { return sent; }, 30s));
    EXPECT_EQ(sendError, std::nullopt);
    // The copy lands in Sent through its own job.
    mailbox->setSelectedFolder(mailbox->folder(MailFolder::Kind::sent)->raw);
    // The send may report before the copy is stored, so one refresh could come too early. Each
    // round starts a refresh and waits for it to end before looking at the list, until the copy is
    // on top.
    ASSERT_TRUE(spinUntil(
        [&] {
            bool refreshed = false;
            mailbox->refresh([&] { refreshed = true; });
            spinUntil([&] { return refreshed; }, 30s);
            return !mailbox->summaries().empty()
                && mailbox->summaries().front().subject == "Sent from the tests";
        },
        30s));
    EXPECT_TRUE(mailbox->summaries().front().flags.contains("\\SEEN"));
}

// The two kinds of report differ: refresh and checkNow leave a text in error(), while send hands a
// typed MailError to its callback. The password is removed after the instance is built and before
// the mailbox exists.
TEST_F(MailboxTest, WithoutAPasswordNothingConnects)
{
    auto instance = testing::dovecotService(mailboxUser);
    model::KeychainStore::removeMailPassword(instance.id);
    auto mailbox = Mailbox::create(instance);
    wait([&](auto done) { mailbox->refresh(done); });
    EXPECT_EQ(mailbox->error(), "No password saved for this account.");
    wait([&](auto done) { mailbox->checkNow(done); });
    EXPECT_EQ(mailbox->error(), "No password saved for this account.");
    std::optional<MailError> sendError;
    bool sent = false;
    mailbox->send(OutgoingMail {}, [&](std::optional<MailError> error) {
        sendError = error;
        sent = true;
    });
    ASSERT_TRUE(spinUntil([&] { return sent; }, 30s));
    EXPECT_EQ(sendError, MailError(MailError::Kind::noPassword));
}

TEST_F(MailboxTest, AFailedStoreLeavesTheUnreadCount)
{
    testing::ImapScript script;
    // Only the STORE is refused, so the job gets through sign-in and fails exactly where the flag
    // would change.
    script.answers = { { "UID STORE", "$T NO [SERVERBUG] cannot store\r\n" } };
    testing::ScriptedTlsServer server(
        testing::ScriptedTlsServer::harnessOptions(), testing::imapServer(script));
    auto instance = testing::dovecotService(mailboxUser);
    // Only the IMAP port is redirected to the scripted server, and this must happen before the
    // mailbox is created from the instance.
    instance.mail->imapPort = server.port();
    auto mailbox = Mailbox::create(instance);
    mailbox->setUnread(3);
    MailSummary seen;
    seen.uid = 5;
    // Being seen, the message would become unread and lift the count from 3 to 4. The refusal must
    // leave it at 3, so the count may not change ahead of the server's answer without being put
    // back.
    seen.flags = { "\\SEEN" };
    wait([&](auto done) { mailbox->toggleSeen(seen, done); });
    EXPECT_EQ(mailbox->unread(), model::Unread::count(3));
    EXPECT_EQ(mailbox->error(), "The server said: [SERVERBUG] cannot store");
}

TEST_F(MailboxTest, AFailedCommandIsReportedWithoutWaitingForLogout)
{
    // The server refuses the STORE and then never answers LOGOUT.
    testing::ScriptedTlsServer server(
        testing::ScriptedTlsServer::harnessOptions(), [](testing::ScriptedConnection& c) {
            c.write("* OK ready\r\n");
            for (;;) {
                std::string line = c.readLine();
                // Splits a line at its first space: "A1 LOGOUT" gives the tag "A1" and the command
                // "LOGOUT". Replies must repeat the tag for the client to match them to its
                // command.
                std::string tag = line.substr(0, line.find(' '));
                std::string command = line.substr(tag.size() + 1);
                if (command == "CAPABILITY") {
                    c.write("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\n" + tag + " OK\r\n");
                } else if (command == "AUTHENTICATE PLAIN") {
                    // The empty continuation asks for the credentials. The next line is read and
                    // dropped, so any password is accepted.
                    c.write("+ \r\n");
                    c.readLine();
                    c.write(tag + " OK\r\n");
                } else if (command.rfind("UID STORE", 0) == 0) {
                    c.write(tag + " NO cannot store\r\n");
                } else if (command == "LOGOUT") {
                    c.readLine(); // until the client goes
                } else {
                    c.write(tag + " OK\r\n");
                }
            }
        });
    auto instance = testing::dovecotService(mailboxUser);
    instance.mail->imapPort = server.port();
    Mailbox::Timing timing;
    // Well above the 5 s limit checked below: a client that held back its report until the LOGOUT
    // read timed out would take about 15 s and fail the test.
    timing.socketTimeout = 15s;
    auto mailbox = Mailbox::create(instance, timing);
    MailSummary seen;
    seen.uid = 5;
    auto started = std::chrono::steady_clock::now();
    wait([&](auto done) { mailbox->toggleSeen(seen, done); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(mailbox->error(), "The server said: cannot store");
}

TEST_F(MailboxTest, AnUnknownUidNextIsNeverStoredOrFetchedFrom)
{
    testing::ImapScript script;
    // UIDNEXT 0 is not a valid UID, so it must count as unknown, while UNSEEN 2 from the same line
    // is still used.
    script.answers = { { "STATUS", "* STATUS INBOX (UNSEEN 2 UIDNEXT 0)\r\n$T OK\r\n" } };
    testing::ScriptedTlsServer server(
        testing::ScriptedTlsServer::harnessOptions(), testing::imapServer(script));
    auto instance = testing::dovecotService(mailboxUser);
    instance.mail->imapPort = server.port();
    auto mailbox = Mailbox::create(instance);
    // Two checks in a row, because the second is the one that would start from a wrongly stored 0.
    // With the refresh that makes three jobs, hence the three clients awaited below.
    wait([&](auto done) { mailbox->checkNow(done); });
    wait([&](auto done) { mailbox->checkNow(done); });
    wait([&](auto done) { mailbox->refresh(done); });
    EXPECT_EQ(mailbox->knownUIDNext(), std::nullopt);
    EXPECT_EQ(mailbox->unread(), model::Unread::count(2));
    ASSERT_TRUE(server.waitForClients(3));
    // No job ever asked for "UID FETCH 0:*", which servers answer with BAD on every poll.
    EXPECT_EQ(mailbox->error(), std::nullopt);
}

TEST_F(MailboxTest, ChecksReportOnlyNewUnseenMail)
{
    auto mailbox = Mailbox::create(testing::dovecotService(centerUser));
    std::vector<std::string> reported;
    mailbox->onNewMail = [&](Mailbox&, const MailSummary& summary) { reported.push_back(summary.subject); };
    deliver(centerUser, "before the first check");
    wait([&](auto done) { mailbox->checkNow(done); });
    EXPECT_TRUE(reported.empty()); // the first check only learns UIDNEXT
    ASSERT_TRUE(mailbox->knownUIDNext().has_value());
    EXPECT_GE(mailbox->unread().number(), 1);
    // UIDNEXT before the three arrivals. If it is 10, they take UIDs 10, 11 and 12 and the next
    // check must learn 13, counting the seen message although it is not reported.
    auto known = *mailbox->knownUIDNext();

    deliver(centerUser, "new one");
    {
        // A message that arrives seen is not announced.
        model::MailAccount account = *mailbox->instance().mail;
        auto session = IMAPSession::connect(account, *testing::peerSetting("TRELLISBAY_TEST_IMAP_PASSWORD"));
        // Appended between the two deliveries, so the check has to skip a message in the middle of
        // the new range and still report the others in order of arrival.
        session->append(rawMessage("arrived seen"), "INBOX");
        session->logout();
    }
    deliver(centerUser, "new two");
    wait([&](auto done) { mailbox->checkNow(done); });
    EXPECT_EQ(reported, (std::vector<std::string> { "new one", "new two" }));
    EXPECT_EQ(mailbox->knownUIDNext(), known + 3);
    EXPECT_EQ(mailbox->summaries().front().subject, "new two"); // INBOX is selected: the list is reloaded
    EXPECT_EQ(mailbox->error(), std::nullopt);

    reported.clear();
    // By IMAP's rules a range such as 13:* matches the last message even when its UID is 12, so a
    // check with nothing new must not announce "new two" again.
    wait([&](auto done) { mailbox->checkNow(done); });
    EXPECT_TRUE(reported.empty());
}

TEST_F(MailboxTest, TheCentreFollowsTheConfigurationAndPolls)
{
    Mailbox::Timing fast;
    fast.minute = 300ms; // a one-minute interval takes 0.3 s here
    fast.tick = 50ms;
    MailCenter center(fast);
    int unreadCalls = 0;
    std::vector<std::string> reported;
    // Both callbacks are set before the first sync, since the sync itself is expected to call the
    // unread one.
    center.setOnUnreadChange([&] { ++unreadCalls; });
    center.setOnNewMail([&](Mailbox&, const MailSummary& summary) { reported.push_back(summary.subject); });

    auto instance = testing::dovecotService("poller@localhost");
    instance.mail->checkInterval = 1;
    center.sync({ instance });
    auto mailbox = center.mailbox(instance.id);
    ASSERT_NE(mailbox, nullptr);
    EXPECT_GE(unreadCalls, 1);
    // The sync alone starts the polling. Delivery has to wait until a poll has learnt UIDNEXT:
    // mail that is there before the first check is not announced.
    ASSERT_TRUE(spinUntil([&] { return mailbox->knownUIDNext().has_value(); }, 30s));

    deliver("poller@localhost", "found by polling");
    ASSERT_TRUE(spinUntil([&] { return !reported.empty(); }, 30s));
    EXPECT_EQ(reported.front(), "found by polling");

    // A new name keeps the poller and what it learnt; a new account forgets it.
    auto known = mailbox->knownUIDNext();
    auto renamed = instance;
    renamed.name = "Renamed";
    center.sync({ renamed });
    EXPECT_EQ(center.mailbox(instance.id), mailbox);
    EXPECT_EQ(mailbox->instance().name, "Renamed");
    EXPECT_EQ(mailbox->knownUIDNext(), known);
    auto moved = renamed;
    // Even the SMTP port counts as a new account, though polling does not use it. The reset is
    // checked right after the sync, before the main loop runs again and a poll could fill the
    // values in.
    moved.mail->smtpPort = 1;
    center.sync({ moved });
    EXPECT_EQ(mailbox->knownUIDNext(), std::nullopt);
    EXPECT_TRUE(mailbox->folders().empty());

    unreadCalls = 0;
    center.sync({});
    // The centre no longer finds the mailbox, yet the pointer taken earlier is still used to see
    // that its polling has stopped.
    EXPECT_EQ(center.mailbox(instance.id), nullptr);
    EXPECT_EQ(unreadCalls, 1);
    EXPECT_FALSE(mailbox->isPolling());
}

TEST_F(MailboxTest, TestsTheConnectionWithoutSpeakingSmtp)
{
    auto instance = testing::dovecotService(mailboxUser);
    std::string password = *testing::peerSetting("TRELLISBAY_TEST_IMAP_PASSWORD");
    auto test = [](model::MailAccount account, std::string secret) {
        std::optional<std::string> outcome;
        bool finished = false;
        MailCenter::testConnection(account, secret, [&](std::optional<std::string> text) {
            outcome = text;
            finished = true;
        });
        // EXPECT rather than ASSERT, because this lambda returns a value. An empty outcome means
        // the test passed, so the end is tracked in its own flag.
        EXPECT_TRUE(spinUntil([&] { return finished; }, 60s));
        return outcome;
    };
    EXPECT_EQ(test(*instance.mail, password), std::nullopt);
    auto wrong = test(*instance.mail, "wrong");
    ASSERT_TRUE(wrong.has_value());
    // Only the prefix is compared, as the rest depends on the server's wording.
    EXPECT_EQ(wrong->rfind("Sign-in failed: ", 0), 0u) << *wrong;
    auto closedSmtp = *instance.mail;
    // The IMAP settings stay good, so the refusal can only come from the SMTP half of the test. It
    // relies on nothing listening on port 1.
    closedSmtp.smtpPort = 1;
    auto refused = test(closedSmtp, password);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, "Connection refused");
}

TEST(MailboxRules, CheckIntervalsAndTheSentCopy)
{
    model::ServiceInstance instance;
    // An instance without a mail account gets the default of five minutes.
    EXPECT_EQ(Mailbox::checkInterval(instance), std::chrono::minutes(5));
    struct Interval {
        std::int64_t stored;
        std::int64_t minutes;
    };
    // Stored values are clamped to between one minute and one week: 0 and -7 become 1, 30 stays,
    // and INT64_MAX becomes 7 * 24 * 60 = 10080. The largest value also shows that the limit
    // applies before any conversion could overflow.
    for (auto [stored, minutes] : { Interval { 0, 1 }, Interval { 1, 1 }, Interval { -7, 1 },
             Interval { 2, 2 }, Interval { 30, 30 }, Interval { INT64_MAX, 7 * 24 * 60 } }) {
        instance.mail = model::MailAccount {};
        instance.mail->checkInterval = stored;
        EXPECT_EQ(Mailbox::checkInterval(instance), std::chrono::minutes(minutes)) << stored;
    }
    struct Host {
        const char* host;
        bool google;
    };
    // The match ignores case and accepts a domain itself or a name below it. "notgmail.com" ends
    // in the same letters but has no dot before them, and "imap.gmail.com.evil.example" only
    // contains the name, so both give false.
    for (auto [host, google] : { Host { "imap.gmail.com", true }, Host { "IMAP.GoogleMail.com", true },
             Host { "gmail.com", true }, Host { "notgmail.com", false },
             Host { "imap.gmail.com.evil.example", false }, Host { "mail.example.org", false } })
        EXPECT_EQ(Mailbox::serverFilesSentCopy(host), google) << host;
}

} // namespace
} // namespace trellisbay::mail
