// Which open of a mailbox gets to set its open message, and what a folder change leaves of the old
// folder, against the harness's Dovecot.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "mail/mailbox.h"
#include "support/dovecot_seed.h"
#include "support/main_loop.h"
#include "support/test_env.h"

namespace trellisbay::mail {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

constexpr const char* user = "opener@localhost";

class MailboxOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
        instance = testing::dovecotService(user);
        threadsAtStart = threadCount();
    }

    // Mail jobs say goodbye to the server after they have reported; a process that ends before they are
    // done cuts their threads off with OpenSSL state the leak checker cannot place.
    void TearDown() override
    {
        EXPECT_TRUE(spinUntil([&] { return threadCount() <= threadsAtStart; }, 30s));
    }

    static std::size_t threadCount()
    {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    }

    static void wait(const std::function<void(std::function<void()>)>& operation)
    {
        bool finished = false;
        operation([&] { finished = true; });
        ASSERT_TRUE(spinUntil([&] { return finished; }, 30s));
    }

    model::ServiceInstance instance;
    std::size_t threadsAtStart = 0;

    static const MailSummary* withSubject(const Mailbox& mailbox, const std::string& subject)
    {
        for (const auto& summary : mailbox.summaries()) {
            if (summary.subject == subject)
                return &summary;
        }
        return nullptr;
    }
};

// A large message asked for first ends after a small one asked for next: only the small one is open,
// both are marked seen, and the spinner state lasts until the latest has come.
TEST_F(MailboxOpenTest, OnlyTheLatestOpenSetsTheOpenMessage)
{
    auto mailbox = Mailbox::create(instance);
    testing::deliverRaw(user, "INBOX", testing::plainMessage("large", std::string(4 << 20, 'a')));
    testing::deliverRaw(user, "INBOX", testing::plainMessage("small", "small body"));
    wait([&](auto done) { mailbox->refresh(done); });
    auto large = *withSubject(*mailbox, "large");
    auto small = *withSubject(*mailbox, "small");

    int ended = 0;
    std::vector<std::optional<std::uint32_t>> openAtEnd;
    mailbox->open(large, [&] {
        ++ended;
        openAtEnd.push_back(
            mailbox->openMessage() ? std::optional(mailbox->openMessage()->uid) : std::nullopt);
    });
    mailbox->open(small, [&] {
        ++ended;
        openAtEnd.push_back(
            mailbox->openMessage() ? std::optional(mailbox->openMessage()->uid) : std::nullopt);
        EXPECT_FALSE(mailbox->isLoadingMessage());
    });
    ASSERT_TRUE(spinUntil([&] { return ended == 2; }, 30s));
    ASSERT_TRUE(mailbox->openMessage().has_value());
    EXPECT_EQ(mailbox->openMessage()->uid, small.uid);
    EXPECT_EQ(mailbox->openMessage()->folder, "INBOX");
    EXPECT_EQ(mailbox->openMessage()->message.subject, "small");
    for (const auto& uid : openAtEnd)
        EXPECT_EQ(uid, small.uid); // whichever ended first, the large one never took its place
    EXPECT_TRUE(withSubject(*mailbox, "large")->flags.contains("\\SEEN"));
    EXPECT_TRUE(withSubject(*mailbox, "small")->flags.contains("\\SEEN"));
    EXPECT_FALSE(mailbox->isLoadingMessage());
}

// Folder change: the open message is cleared at once, an open still running is dropped, and a refresh,
// flag or delete in the old folder that ends late leaves the new folder's list alone.
TEST_F(MailboxOpenTest, AFolderChangeLeavesNothingOfTheOldFolder)
{
    auto mailbox = Mailbox::create(instance);
    testing::deliverRaw(user, "Drafts", testing::plainMessage("in drafts", "drafts body"));
    testing::deliverRaw(user, "Archive", testing::plainMessage("in archive", "archive body"));
    wait([&](auto done) { mailbox->refresh(done); });

    mailbox->setSelectedFolder("Drafts");
    wait([&](auto done) { mailbox->refresh(done); });
    ASSERT_EQ(mailbox->summaries().size(), 1u);
    auto draft = mailbox->summaries().front();
    wait([&](auto done) { mailbox->open(draft, done); });
    ASSERT_TRUE(mailbox->openMessage().has_value());
    EXPECT_EQ(mailbox->openMessage()->folder, "Drafts");

    // An open, a refresh, a flag and a delete in Drafts are running when the user picks Archive.
    bool openEnded = false;
    bool refreshEnded = false;
    int storesEnded = 0;
    mailbox->open(draft, [&] { openEnded = true; });
    mailbox->refresh([&] { refreshEnded = true; });
    mailbox->setFlag("\\Flagged", true, draft, [&] { ++storesEnded; });
    mailbox->deleteMessage(draft, [&] { ++storesEnded; });
    mailbox->setSelectedFolder("Archive");
    mailbox->clearOpenMessage();
    EXPECT_EQ(mailbox->openMessage(), std::nullopt);
    EXPECT_FALSE(mailbox->isLoadingMessage());
    wait([&](auto done) { mailbox->refresh(done); });
    ASSERT_TRUE(spinUntil([&] { return openEnded && refreshEnded && storesEnded == 2; }, 30s));

    EXPECT_EQ(mailbox->openMessage(), std::nullopt);
    ASSERT_EQ(mailbox->summaries().size(), 1u); // the delete took the draft, not the archived one
    EXPECT_EQ(mailbox->summaries().front().subject, "in archive");
    EXPECT_FALSE(mailbox->summaries().front().flags.contains("\\FLAGGED"));
    // Same UID in both fresh folders: what the reader must never mix up.
    EXPECT_EQ(mailbox->summaries().front().uid, draft.uid);

    wait([&](auto done) { mailbox->open(mailbox->summaries().front(), done); });
    ASSERT_TRUE(mailbox->openMessage().has_value());
    EXPECT_EQ(mailbox->openMessage()->folder, "Archive");
    EXPECT_EQ(mailbox->openMessage()->message.subject, "in archive");
}

} // namespace
} // namespace trellisbay::mail
