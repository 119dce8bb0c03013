// Sessions and mailboxes following the configuration, and the removal of what services leave behind:
// real web sessions under Xvfb, a real mail centre against Dovecot, passwords in the real keyring, stores
// on disk in a scratch folder.
#include "app/app_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_model_fixture.h"
#include "model/keychain_store.h"
#include "support/dovecot_seed.h"

namespace trellisbay::app {
namespace {

using model::AppConfig;
using model::KeychainStore;
using model::ServiceInstance;
using model::Uuid;
using testing::AppModelFixture;
using testing::Outcome;
using trellisbay::testing::spinUntil;
using Names = std::vector<std::string>;
using namespace std::chrono_literals;

// Changes the configuration of an AppModel and checks which web sessions, mailboxes, passwords and
// stores on disk remain. Nothing runs until the first syncSessions(); after that, the changes made
// through the model resync by themselves, and run() records this as "sync" and "remove-store"
// events. Removals end on a later turn, so a test waits for a store to vanish, or lets the
// removals end before claiming that one stayed. The derived mail fixture adds a service whose
// mailbox talks to Dovecot and whose password lies in the keyring.
class AppModelSessionsTest : public AppModelFixture {
protected:
    // Polls for up to 10 seconds and returns false if the store is still there, so callers have to
    // assert the result.
    bool waitUntilGone(const Uuid& store)
    {
        return spinUntil([&] { return !storeOnDisk(store); }, 10s);
    }

    // Every removal asked for so far has ended: what is still on disk then stays.
    void letRemovalsRun() { ASSERT_TRUE(removalsEnded()); }

    // Returns a copy to edit; the model changes once it is handed to updateService(). The name
    // must be that of a configured service, since the result is dereferenced unchecked.
    ServiceInstance copyOf(const std::string& name) const { return *appModel->service(id(name)); }
};

// Pausing a realm and disabling a service both end sessions, but neither may cost the user stored
// data, even across a restart with orphan removal.
TEST_F(AppModelSessionsTest, PausingAndDisablingEndSessionsAndKeepTheirData)
{
    EXPECT_TRUE(running().empty()) << "no session before the first sync";
    appModel->syncSessions();
    const Names all = { "a1", "a2", "a3", "a4", "b1", "b2" };
    EXPECT_EQ(running(), all);

    // A removal would show up as a further "remove-store" event, so the single "sync" proves that
    // B's stores were left alone.
    Outcome paused = run([&] { appModel->setRealmFlags(id("B"), std::nullopt, true); });
    EXPECT_EQ(paused.events, Names { "sync" }) << "no store is removed";
    EXPECT_EQ(running(), (Names { "a1", "a2", "a3", "a4" }));
    Outcome resumed = run([&] { appModel->setRealmFlags(id("B"), std::nullopt, false); });
    EXPECT_EQ(resumed.events, Names { "sync" });
    EXPECT_EQ(running(), all);

    auto a1 = copyOf("a1");
    a1.isEnabled = false;
    Outcome disabled = run([&] { appModel->updateService(a1); });
    EXPECT_EQ(disabled.events, Names { "sync" });
    EXPECT_EQ(running(), (Names { "a2", "a3", "a4", "b1", "b2" }));

    // The next start removes a store that no service names, and keeps the disabled service's.
    const Uuid orphan = Uuid::random();
    makeStoreOnDisk(orphan);
    // Starts from the saved file, in which a1 is still disabled. The cleanup must go by the stores
    // the configuration names, not by the running sessions, or a1's store would be taken for an
    // orphan.
    start(onDisk());
    appModel->syncSessions();
    appModel->removeOrphanedData();
    EXPECT_TRUE(appModel->orphanCleanupDone());
    ASSERT_TRUE(waitUntilGone(orphan));
    // Checked after the orphan has gone, when the cleanup has demonstrably been at work.
    for (const auto* name : { "a1", "a2", "a3", "a4", "b1", "b2" })
        EXPECT_TRUE(storeOnDisk(id(std::string(name) + ".store"))) << name;
}

TEST_F(AppModelSessionsTest, OnlyServicesThatCanRunGetASessionInConfigurationOrder)
{
    AppConfig world = initial;
    auto blank = makeService("blank", "", "custom");
    // Three spaces rather than an empty string: an address of blanks must count as no address.
    blank.customURL = "   ";
    world.realms[1].services.push_back(blank);
    auto noAccount = makeService("m0", "", "imap");
    world.realms[1].services.push_back(noAccount);
    world.realms[0].services[1].isEnabled = false; // a2
    start(world);

    // activeServices() leaves out the disabled a2 but keeps "blank" and "m0", which are enabled
    // yet cannot run. The sync below has to drop those two itself.
    Names active;
    for (const auto& service : appModel->activeServices())
        active.push_back(nameOf(service.id));
    EXPECT_EQ(active, (Names { "a1", "a3", "a4", "b1", "b2", "blank", "m0" }));

    appModel->syncSessions();
    EXPECT_EQ(running(), (Names { "a1", "a3", "a4", "b1", "b2" }))
        << "no address: no session; a mail service never gets a web session";
    EXPECT_TRUE(appModel->mail().mailboxes().empty()) << "a mail service without an account";
    EXPECT_EQ(appModel->unreadCount(*appModel->service(id("m0"))), model::Unread::none());
}

// Three models follow one another over the same scratch folder: one without a config store, one
// with a broken file and one with a readable file. Only the last may remove the orphan.
TEST_F(AppModelSessionsTest, OrphanRemovalRunsOncePerRunAndNeverAfterAnUnreadableConfiguration)
{
    const Uuid orphan = Uuid::random();
    makeStoreOnDisk(orphan);

    // Without a store (a test run) nothing is removed, and a later call may still try.
    appModel.reset();
    // The old model is destroyed first because parts() hands every model a pointer to the same
    // notifier.
    appModel = std::make_unique<AppModel>(std::nullopt, initial, desktop->parts());
    appModel->removeOrphanedData();
    EXPECT_FALSE(appModel->orphanCleanupDone());

    // An unreadable file: its services' stores must survive this run, though the defaults name none.
    std::filesystem::create_directories(store.configPath().parent_path());
    // The JSON breaks off inside the realms array, so the file exists but cannot be parsed.
    trellisbay::testing::writeFile(store.configPath(), "{\"version\": 1, \"realms\": [");
    appModel.reset();
    appModel = std::make_unique<AppModel>(store, std::nullopt, desktop->parts());
    EXPECT_FALSE(appModel->mayRemoveOrphanedData());
    appModel->syncSessions();
    appModel->removeOrphanedData();
    EXPECT_FALSE(appModel->orphanCleanupDone());
    // Waits for removals to end; without this, a store about to be deleted would still pass the
    // checks below.
    letRemovalsRun();
    EXPECT_TRUE(storeOnDisk(orphan));
    EXPECT_TRUE(storeOnDisk(id("a1.store")));

    // A readable one: once per run.
    reset();
    appModel->removeOrphanedData();
    ASSERT_TRUE(waitUntilGone(orphan));
    const Uuid later = Uuid::random();
    // Made after the one cleanup of this run, so only a second cleanup could remove it.
    makeStoreOnDisk(later);
    appModel->removeOrphanedData();
    letRemovalsRun();
    EXPECT_TRUE(storeOnDisk(later)) << "a second call starts no second removal";
    EXPECT_TRUE(storeOnDisk(id("a1.store")));
}

TEST_F(AppModelSessionsTest, AStoreSharedByTwoServicesStaysWhileEitherUsesIt)
{
    AppConfig world = initial;
    // After these changes b1 and b2 both name b1.store, and a1 and the disabled a4 both name
    // a4.store. The first pair tests a user with a session, the second a user without one.
    world.realms[1].services[1].dataStoreID = world.realms[1].services[0].dataStoreID; // b2 on b1's store
    world.realms[0].services[0].dataStoreID = world.realms[0].services[3].dataStoreID; // a1 on a4's
    world.realms[0].services[3].isEnabled = false; // a4 runs no session
    start(world);
    appModel->syncSessions();

    Outcome deleted = run([&] { appModel->deleteService(id("b1")); });
    EXPECT_EQ(deleted.events, Names { "sync" }) << "b2 still runs on the store";
    EXPECT_TRUE(storeOnDisk(id("b1.store")));

    // The disabled a4 has no session; its store stays all the same.
    Outcome deletedRunning = run([&] { appModel->deleteService(id("a1")); });
    EXPECT_EQ(deletedRunning.events, Names { "sync" });
    EXPECT_TRUE(storeOnDisk(id("a4.store")));

    // Once the last user moves to a fresh store, the old one goes.
    Outcome cleared = run([&] { appModel->clearServiceData(id("b2")); });
    EXPECT_EQ(cleared.events, (Names { "sync", "remove-store b1.store" }));
}

// A mail service against Dovecot, its password in the real keyring.
class AppModelMailSessionsTest : public AppModelSessionsTest {
protected:
    void SetUp() override
    {
        AppModelSessionsTest::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        setenv("SSL_CERT_FILE", trellisbay::testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
        KeychainStore::setSecretStore(nullptr);

        AppConfig world = initial;
        auto m1 = makeService("m1", "", "imap");
        model::MailAccount account;
        account.displayName = "App";
        account.email = user;
        account.username = user;
        account.imapHost = "localhost";
        account.imapPort = std::stoi(*trellisbay::testing::peerSetting("TRELLISBAY_TEST_IMAP_PORT"));
        account.smtpHost = "localhost";
        m1.mail = account;
        // With the full preview the notification carries sender and subject, which the
        // announcement test compares.
        m1.notificationPreview = model::NotificationPreview::full;
        world.realms[1].services.push_back(m1);
        // reset() starts from initial, so the extended world has to be stored there first.
        initial = world;
        reset();
        // Stored under m1's id before a test calls syncSessions(), so the password is there when
        // the mailbox first needs it.
        ASSERT_TRUE(KeychainStore::setMailPassword(
            *trellisbay::testing::peerSetting("TRELLISBAY_TEST_IMAP_PASSWORD"), id("m1")));
        usesKeyring = true;
    }

    void TearDown() override
    {
        // This also runs after a skipped or failed SetUp(). usesKeyring is then still false and
        // the keyring is left alone.
        AppModelSessionsTest::TearDown();
        if (usesKeyring)
            KeychainStore::removeMailPassword(id("m1"));
    }

    std::optional<std::string> storedPassword()
    {
        // Selects the real keyring again before reading, so the answer does not come from a
        // substitute store.
        KeychainStore::setSecretStore(nullptr);
        return KeychainStore::mailPassword(id("m1"));
    }

    void deliver(const std::string& from, const std::string& subject)
    {
        // Puts the message straight into the INBOX. The counter gives each one its own Message-ID,
        // and the empty line separates the headers from the body.
        trellisbay::testing::deliverRaw(user, "INBOX",
            "From: " + from + "\r\nTo: " + user + "\r\nSubject: " + subject + "\r\nMessage-ID: <"
                + std::to_string(++delivered) + "@example.org>\r\n\r\nHello.\r\n");
    }

    std::shared_ptr<mail::Mailbox> mailbox() const { return appModel->mail().mailbox(id("m1")); }

    const std::string user = "app@localhost";
    bool usesKeyring = false;
    int delivered = 0;
};

// Follows one mail service through its life: first check, new mail, badge, click, pause, resume
// and deletion. Each stage relies on the state the one before it left.
TEST_F(AppModelMailSessionsTest, NewMailIsAnnouncedAndCountedAndTheMailboxFollowsTheConfiguration)
{
    appModel->syncSessions();
    ASSERT_NE(mailbox(), nullptr);
    EXPECT_EQ(appModel->sessions().session(id("m1")), nullptr);
    // The first check only learns where new mail starts.
    ASSERT_TRUE(spinUntil([&] { return mailbox()->knownUIDNext().has_value(); }, 30s));

    struct Case {
        std::string from;
        std::string title;
    };
    const std::vector<Case> cases = {
        { "Ann Example <ann@example.org>", "Ann Example" },
        { "bob@example.org", "bob@example.org" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // Cleared so that added[0] and the size of 1 below speak of this row's message alone.
        record->added.clear();
        deliver(c.from, "Lunch at noon");
        bool checked = false;
        mailbox()->checkNow([&] { checked = true; });
        ASSERT_TRUE(spinUntil([&] { return checked; }, 30s));
        ASSERT_EQ(record->added.size(), 1u);
        // The display name is the title when the sender has one; otherwise the bare address is.
        EXPECT_EQ(record->added[0].title, c.title);
        EXPECT_EQ(record->added[0].body, "Lunch at noon");
        EXPECT_EQ(record->added[0].subtitle, "m1 \u00B7 B");
        EXPECT_EQ(record->added[0].target.page, std::nullopt) << "no page to hand a click to";
    }

    // The unread state reaches the realm bar and the launcher badge.
    const auto unread = appModel->unreadCount(*appModel->service(id("m1")));
    EXPECT_EQ(unread.kind(), model::Unread::Kind::count);
    // A lower bound: the two messages delivered above are unread, but the INBOX may hold others
    // too.
    EXPECT_GE(unread.number(), 2);
    EXPECT_EQ(appModel->unreadCount(realm("B")), unread) << "web services without a page title add nothing";
    appModel->updateDockBadge();
    EXPECT_EQ(record->badgeCounts.back(), unread.number());

    // A click selects the mail service and sends nothing anywhere else.
    record->click(record->added[0].target);
    EXPECT_EQ(selection(), "B:m1");

    // A paused realm has no mailbox; resuming brings one back.
    appModel->setRealmFlags(id("B"), std::nullopt, true);
    EXPECT_EQ(mailbox(), nullptr);
    EXPECT_EQ(appModel->unreadCount(realm("B")), model::Unread::none());
    // No unread mail clears the badge with an empty value instead of showing 0.
    EXPECT_EQ(record->badgeCounts.back(), std::nullopt) << "the resync updates the badge";
    appModel->setRealmFlags(id("B"), std::nullopt, false);
    ASSERT_NE(mailbox(), nullptr);

    // Deleting it ends the mailbox and removes its password and its store.
    Outcome deleted = run([&] { appModel->deleteService(id("m1")); });
    EXPECT_EQ(mailbox(), nullptr);
    EXPECT_EQ(deleted.events, (Names { "sync", "remove-store m1.store" }));
    EXPECT_EQ(storedPassword(), std::nullopt);
}

// Checks each place a service leaves traces: configuration, file, sessions, mailboxes, keyring and
// stores.
TEST_F(AppModelMailSessionsTest, RemoveEverythingLeavesTheDefaultsAndNothingOfTheFormerServices)
{
    appModel->syncSessions();
    ASSERT_NE(mailbox(), nullptr);
    ASSERT_FALSE(appModel->sessions().sessions().empty());

    Outcome outcome = run([&] { appModel->removeEverything(); });

    const AppConfig defaults = AppConfig::makeDefault();
    // Asserted, not merely expected, because the loop below indexes both realms.
    ASSERT_EQ(config().realms.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Realms are compared by name and by having no services, not as whole values, so their ids
        // play no part.
        EXPECT_EQ(config().realms[i].name, defaults.realms[i].name);
        EXPECT_TRUE(config().realms[i].services.empty());
    }
    EXPECT_EQ(config().selectedRealmID, std::nullopt);
    EXPECT_EQ(config().selectedServiceID, std::nullopt);
    EXPECT_TRUE(config().acceptedDisclaimer);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(onDisk().realms, config().realms);
    EXPECT_TRUE(appModel->sessions().sessions().empty());
    EXPECT_TRUE(appModel->mail().mailboxes().empty());
    EXPECT_EQ(storedPassword(), std::nullopt);
    // One sync has to end all sessions together, rather than one for each service deleted, while
    // each of the seven stores is removed exactly once.
    EXPECT_EQ(outcome.count("sync"), 1);
    for (const auto* name : { "a1", "a2", "a3", "a4", "b1", "b2", "m1" })
        EXPECT_EQ(outcome.count(std::string("remove-store ") + name + ".store"), 1) << name;
}

} // namespace
} // namespace trellisbay::app
