// The session manager keeps one session per running web service and forwards what the pages report.
#include "web/web_session_manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "web_test_support.h"

namespace trellisbay::web {
namespace {

namespace fs = std::filesystem;
using testing::runInPage;
using testing::siteInstance;
using testing::spinUntil;
using testing::waitForPage;

class WebSessionManagerTest : public testing::WebTest {
protected:
    void SetUp() override
    {
        testing::WebTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        manager = std::make_unique<WebSessionManager>(std::shared_ptr<WebSessionFactory>(makeFactory()));
        manager->setOnUnreadChange([this] { ++unreadCalls; });
        manager->setOnNotification([this](ServiceSession& from, const std::string& id,
                                       const std::string& title, const std::string& body) {
            notified.push_back({ &from, { id, title, body } });
        });
    }

    struct Notified {
        ServiceSession* session;
        PageNotification notification;
    };

    std::unique_ptr<WebSessionManager> manager;
    int unreadCalls = 0;
    std::vector<Notified> notified;
};

TEST_F(WebSessionManagerTest, SyncCreatesKeepsReplacesAndTearsDown)
{
    model::ServiceInstance a = siteInstance("http://a.test/");
    model::ServiceInstance b = siteInstance("http://b.test/");
    int changes = 0;
    manager->signalSessionsChanged().connect([&] { ++changes; });

    manager->sync({ a, b });
    ASSERT_EQ(manager->sessions().size(), 2u);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(unreadCalls, 1); // new sessions report nothing; the manager once at the end
    std::shared_ptr<ServiceSession> first = manager->session(a.id);
    std::shared_ptr<ServiceSession> second = manager->session(b.id);
    ASSERT_TRUE(first && second);

    // The same list again: nothing made or torn down; each kept session reports, then the manager.
    unreadCalls = 0;
    manager->sync({ a, b });
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(manager->session(a.id), first);
    EXPECT_EQ(unreadCalls, 3);

    // A new name is stored in place; a new user agent needs a new web view.
    a.name = "Renamed";
    b.userAgent = "Other/1.0";
    manager->sync({ a, b });
    EXPECT_EQ(manager->session(a.id), first);
    EXPECT_EQ(first->instance().name, "Renamed");
    EXPECT_NE(manager->session(b.id), second);
    EXPECT_TRUE(second->isTornDown());
    EXPECT_EQ(manager->session(b.id)->instance().userAgent, "Other/1.0");

    // An id given twice keeps its first instance.
    model::ServiceInstance twin = a;
    twin.name = "Twin";
    manager->sync({ a, twin });
    EXPECT_EQ(manager->sessions().size(), 1u);
    EXPECT_EQ(manager->session(a.id)->instance().name, "Renamed");

    unreadCalls = 0;
    manager->sync({});
    EXPECT_TRUE(manager->sessions().empty());
    EXPECT_TRUE(first->isTornDown());
    EXPECT_EQ(unreadCalls, 1);
    EXPECT_EQ(manager->session(a.id), nullptr);
}

TEST_F(WebSessionManagerTest, ForwardsPageNotificationsAndUnreadChangesWhileItLives)
{
    const model::ServiceInstance page = siteInstance("http://a.test/notify.html");
    manager->sync({ page });
    std::shared_ptr<ServiceSession> session = manager->session(page.id);
    ASSERT_TRUE(waitForPage(*session, "notify.html"));

    unreadCalls = 0;
    runInPage(session->webView(), "document.title = '(2) Chat'; make('Ann', {body: 'Hello'}); return 1;");
    ASSERT_TRUE(spinUntil([&] { return !notified.empty() && unreadCalls > 0; }));
    EXPECT_EQ(notified[0].session, session.get());
    EXPECT_EQ(notified[0].notification, (PageNotification { "n1", "Ann", "Hello" }));
    EXPECT_EQ(unreadCalls, 1);
    EXPECT_EQ(session->unread(), model::Unread::count(2));

    // Once the manager has gone, a session that someone still holds reaches nobody.
    manager.reset();
    EXPECT_TRUE(session->isTornDown());
    static JSCContext* context = jsc_context_new();
    auto message = GRef<JSCValue>::adopt(
        jsc_context_evaluate(context, "({type: 'notification', id: 'n9', title: 'late'})", -1));
    session->handleScriptMessage(message.get());
    session->fireUnreadChange();
    EXPECT_EQ(notified.size(), 1u);
    EXPECT_EQ(unreadCalls, 1);
}

TEST_F(WebSessionManagerTest, RemovesOldStoresButNeverOneInUse)
{
    const model::ServiceInstance kept = siteInstance("http://a.test/index.html");
    model::ServiceInstance cleared = siteInstance("http://b.test/index.html");
    manager->sync({ kept, cleared });
    for (const auto& [id, session] : manager->sessions()) {
        ASSERT_TRUE(waitForPage(*session, "index.html"));
        runInPage(session->webView(), "localStorage.setItem('key', 'value'); return 1;");
    }
    WebSessionFactory& factory = manager->factory();
    auto folder = [&](const model::Uuid& id) { return factory.dataRoot() / id.str(); };
    ASSERT_TRUE(spinUntil(
        [&] { return fs::exists(folder(kept.dataStoreID)) && fs::exists(folder(cleared.dataStoreID)); }));

    // Clearing a service's data gives it a new store; the old one goes a second later.
    const model::Uuid old = cleared.dataStoreID;
    cleared.dataStoreID = model::Uuid::random();
    manager->sync({ kept, cleared });
    bool removed = false;
    manager->removeData(old, [&] { removed = true; });
    EXPECT_TRUE(fs::exists(folder(old)));
    ASSERT_TRUE(spinUntil([&] { return removed; }));
    EXPECT_FALSE(fs::exists(folder(old)));
    EXPECT_TRUE(fs::exists(folder(kept.dataStoreID)));

    // A store in use by a running session is never removed, even when asked to.
    removed = false;
    manager->removeData(kept.dataStoreID, [&] { removed = true; });
    ASSERT_TRUE(spinUntil([&] { return removed; }));
    EXPECT_TRUE(fs::exists(folder(kept.dataStoreID)));

    // Orphans: stores left by deleted services go; those of the configuration stay, running or not.
    const model::Uuid orphan = model::Uuid::random();
    const model::Uuid paused = model::Uuid::random();
    fs::create_directories(folder(orphan));
    fs::create_directories(factory.cacheRoot() / orphan.str());
    fs::create_directories(folder(paused));
    manager->setStoreInUse([&](const model::Uuid& id) { return id == paused; });
    bool done = false;
    manager->removeOrphanStores({ kept.dataStoreID, cleared.dataStoreID, paused }, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(fs::exists(folder(orphan)));
    EXPECT_FALSE(fs::exists(factory.cacheRoot() / orphan.str()));
    EXPECT_TRUE(fs::exists(folder(paused)));
    EXPECT_TRUE(fs::exists(folder(kept.dataStoreID)));

    // An empty set asks for every store; the running ones and the paused one are still protected.
    done = false;
    manager->removeOrphanStores({}, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(fs::exists(folder(kept.dataStoreID)));
    EXPECT_TRUE(fs::exists(folder(paused)));
}

} // namespace
} // namespace trellisbay::web
