// Website data stores on disk: one per data store id, kept apart, nothing for private services, and removals
// that touch nothing but the store's own two folders.
#include "web/web_session_factory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "web/service_session.h"
#include "web_test_support.h"

namespace trellisbay::web {
namespace {

namespace fs = std::filesystem;
using testing::runInPage;
using testing::siteInstance;
using testing::spinUntil;
using testing::waitForPage;

class WebsiteDataTest : public testing::WebTest {
protected:
    bool remove(const model::Uuid& id, bool inUse)
    {
        bool done = false;
        factory->removeStore(
            id, [inUse](const model::Uuid&) { return inUse; }, [&] { done = true; });
        return spinUntil([&] { return done; });
    }

    fs::path dataFolder(const model::Uuid& id) const { return factory->dataRoot() / id.str(); }
    fs::path cacheFolder(const model::Uuid& id) const { return factory->cacheRoot() / id.str(); }
};

TEST_F(WebsiteDataTest, ServicesOnTheSameSiteKeepTheirCookiesAndStorageApart)
{
    const model::ServiceInstance first = siteInstance("http://a.test/index.html");
    const model::ServiceInstance second = siteInstance("http://a.test/index.html");
    ASSERT_NE(first.dataStoreID, second.dataStoreID);
    // One network session per store, the same one whenever the store is asked for again.
    EXPECT_EQ(factory->networkSession(first), factory->networkSession(first));
    EXPECT_NE(factory->networkSession(first), factory->networkSession(second));

    ServiceSession one(first, *factory);
    ServiceSession two(second, *factory);
    ASSERT_TRUE(waitForPage(one, "index.html"));
    ASSERT_TRUE(waitForPage(two, "index.html"));

    const std::string read = "return [localStorage.getItem('key'), document.cookie].join('|');";
    EXPECT_EQ(runInPage(one.webView(),
                  "localStorage.setItem('key', 'one'); document.cookie = 'page=1; path=/';"
                  "await fetch('/_set-cookie/server/1'); return 'set';"),
        "set");
    const std::string mine = runInPage(one.webView(), read);
    EXPECT_NE(mine.find("one|"), std::string::npos) << mine;
    EXPECT_NE(mine.find("page=1"), std::string::npos) << mine;
    EXPECT_NE(mine.find("server=1"), std::string::npos) << mine;
    EXPECT_EQ(runInPage(two.webView(), read), "|");

    // Another view on the first store sees its data.
    ServiceSession again(first, *factory);
    ASSERT_TRUE(waitForPage(again, "index.html"));
    EXPECT_EQ(runInPage(again.webView(), "return localStorage.getItem('key');"), "one");
}

TEST_F(WebsiteDataTest, APrivateServiceLeavesNothingOnDisk)
{
    model::ServiceInstance instance = siteInstance("http://a.test/index.html");
    instance.isEphemeral = true;
    {
        ServiceSession session(instance, *factory);
        ASSERT_TRUE(waitForPage(session, "index.html"));
        EXPECT_EQ(runInPage(session.webView(),
                      "localStorage.setItem('key', 'private');"
                      "await fetch('/_set-cookie/server/1'); return localStorage.getItem('key');"),
            "private");
        EXPECT_TRUE(
            webkit_network_session_is_ephemeral(webkit_web_view_get_network_session(session.webView())));
        session.tearDown();
    }
    // A private instance never gets its own store, and two private sessions share nothing.
    EXPECT_NE(factory->networkSession(instance), factory->networkSession(instance));
    EXPECT_FALSE(fs::exists(dataFolder(instance.dataStoreID)));
    EXPECT_FALSE(fs::exists(cacheFolder(instance.dataStoreID)));
    EXPECT_TRUE(factory->storesOnDisk().empty());
}

TEST_F(WebsiteDataTest, RemovingAStoreDeletesItsTwoFoldersAndNothingElse)
{
    const model::ServiceInstance instance = siteInstance("http://a.test/index.html");
    const model::Uuid id = instance.dataStoreID;
    auto session = std::make_unique<ServiceSession>(instance, *factory);
    ASSERT_TRUE(waitForPage(*session, "index.html"));
    runInPage(session->webView(), "localStorage.setItem('key', 'value'); return 1;");
    ASSERT_TRUE(spinUntil([&] { return fs::exists(dataFolder(id)); }));
    fs::create_directories(cacheFolder(id));
    trellisbay::testing::writeFile(cacheFolder(id) / "cached", "x");

    // Neighbours: another store, a link to a folder elsewhere, and entries that are no store names.
    const model::Uuid other = model::Uuid::random();
    const model::Uuid linked = model::Uuid::random();
    fs::create_directories(cacheFolder(other));
    trellisbay::testing::writeFile(cacheFolder(other) / "keep", "x");
    const fs::path outside = scratch.path() / "outside";
    fs::create_directories(outside);
    trellisbay::testing::writeFile(outside / "precious", "x");
    fs::create_directory_symlink(outside, dataFolder(linked));
    std::string lower = model::Uuid::random().str();
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::create_directories(factory->dataRoot() / lower);
    fs::create_directories(factory->dataRoot() / "not-a-store");

    std::vector<model::Uuid> expected { id, other };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(factory->storesOnDisk(), expected);

    // A store that is still in use is left alone.
    ASSERT_TRUE(remove(id, true));
    EXPECT_TRUE(fs::exists(dataFolder(id)));
    EXPECT_TRUE(fs::exists(cacheFolder(id)));

    session.reset();
    ASSERT_TRUE(remove(id, false));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dataFolder(id))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(cacheFolder(id))));
    EXPECT_TRUE(fs::exists(cacheFolder(other) / "keep"));
    EXPECT_TRUE(fs::exists(factory->dataRoot() / lower));
    EXPECT_TRUE(fs::exists(factory->dataRoot() / "not-a-store"));

    // The link's name reads as a store, but it is no folder of ours: neither it nor its target goes.
    ASSERT_TRUE(remove(linked, false));
    EXPECT_TRUE(fs::is_symlink(dataFolder(linked)));
    EXPECT_TRUE(fs::exists(outside / "precious"));

    // A store opened again after its removal starts empty.
    ServiceSession fresh(instance, *factory);
    ASSERT_TRUE(waitForPage(fresh, "index.html"));
    EXPECT_EQ(runInPage(fresh.webView(), "return String(localStorage.getItem('key'));"), "null");
}

TEST_F(WebsiteDataTest, AStoreRemovedRightAfterItsSessionStartedGoesOnceItsWebProcessHasStarted)
{
    // A web process starts in a sandbox that binds its store's folders; WebKit ends the whole application
    // when that launch fails, as it does when the folders go meanwhile. Two ways to remove a store while its
    // session's web process may still be starting, each repeated to meet that moment: the session closed at
    // once, and a factory that never opened the store (it deletes without a round trip through WebKit).
    auto stranger = makeFactory();
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const model::ServiceInstance instance = siteInstance("http://a.test/index.html");
        const bool closed = round % 2 == 0;
        auto session = std::make_unique<ServiceSession>(instance, *factory);
        if (closed) {
            session->tearDown();
            session.reset();
        }
        bool done = false;
        (closed ? *factory : *stranger)
            .removeStore(
                instance.dataStoreID, [](const model::Uuid&) { return false; }, [&] { done = true; });
        ASSERT_TRUE(spinUntil([&] { return done; }));
        // A session still open may write into its store again at any time.
        if (closed) {
            EXPECT_FALSE(fs::exists(dataFolder(instance.dataStoreID)));
            EXPECT_FALSE(fs::exists(cacheFolder(instance.dataStoreID)));
        }
    }
    // WebKit goes on starting web processes.
    ServiceSession after(siteInstance("http://a.test/index.html"), *factory);
    EXPECT_TRUE(waitForPage(after, "index.html"));
}

} // namespace
} // namespace trellisbay::web
