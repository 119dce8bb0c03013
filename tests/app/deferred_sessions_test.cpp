// The web engine module loaded only when a session, a mail body view or a removal on disk needs it, with
// what was set before handed on; and a run whose module cannot be loaded, which tells the user once and
// goes on without web services. Real sessions under Xvfb on the harness's pages.
#include "app/deferred_sessions.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/uri_launcher.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "web/web_page_support.h"

namespace trellisbay::app {
namespace {

using trellisbay::testing::spinUntil;
using namespace std::chrono_literals;

// Fixture for runs against the real module. Each test gets its own scratch folder for the stores,
// and the desktop is set up before a DeferredSessions is made. The folder is a member, so it
// outlives TearDown and whatever that still runs from the main loop.
class DeferredSessionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These requirements come before anything else because make() dereferences the port
        // setting without checking it.
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTP_PORT");
        web::testing::initDesktop();
    }

    void TearDown() override
    {
        // GTK keeps its toplevels for the whole process, so a dialog left open by the
        // missing-engine test would be counted by a later search for the same heading. The loop
        // walks a separate vector, so destroying a window does not disturb the iteration.
        for (GtkWindow* dialog : dialogs("Web services cannot start"))
            gtk_window_destroy(dialog);
        trellisbay::testing::drainMainLoop();
    }

    DeferredSessions::Options options() const
    {
        // The tests build the same paths by hand, data/<uuid> and cache/<uuid>, to plant or look
        // for a store. The module option keeps its default here; the missing-engine test replaces
        // it.
        DeferredSessions::Options made;
        made.stores.dataRoot = scratch.path() / "data";
        made.stores.cacheRoot = scratch.path() / "cache";
        return made;
    }

    std::unique_ptr<DeferredSessions> make(DeferredSessions::Options given)
    {
        // The proxy is set before the first sync, while no engine is loaded, so it too has to be
        // kept and handed on. Through it, names such as a.test reach the harness's server on this
        // machine.
        auto sessions = std::make_unique<DeferredSessions>(std::move(given));
        sessions->setProxyForTesting(
            "http://127.0.0.1:" + *trellisbay::testing::peerSetting("TRELLISBAY_TEST_HTTP_PORT"));
        return sessions;
    }

    // The open message dialogs with this heading.
    static std::vector<GtkWindow*> dialogs(const std::string& heading)
    {
        // Walks GTK's list of toplevels and keeps the message dialogs whose heading is exactly
        // equal. The list itself belongs to the caller, the windows in it do not, so the list is
        // freed and the windows are left alone.
        std::vector<GtkWindow*> found;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            if (!ADW_IS_MESSAGE_DIALOG(item->data))
                continue;
            const char* shown = adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(item->data));
            // A dialog may have no heading, and comparing a std::string with a null pointer is
            // undefined, so the null test comes first.
            if (shown && heading == shown)
                found.push_back(GTK_WINDOW(item->data));
        }
        g_list_free(toplevels);
        return found;
    }

    trellisbay::testing::ScratchDir scratch;
};

// Goes from calls that need no engine to the first session, then back to none. The handlers are
// connected while nothing is loaded, which is what makes their later calls proof of the handover.
TEST_F(DeferredSessionsTest, TheEngineWaitsForTheFirstSessionAndTakesOverWhatWasSet)
{
    auto sessions = make(options());
    int changes = 0;
    sessions->signalSessionsChanged().connect([&] { ++changes; });
    int notified = 0;
    sessions->setOnNotification(
        [&](web::WebSession&, const std::string&, const std::string&, const std::string&) { ++notified; });

    // Nothing to start and nothing on disk to remove: no engine.
    sessions->sync({});
    // One counter serves both removals. It has to reach 2, so each callback must run although
    // there was nothing to remove.
    int done = 0;
    sessions->removeOrphanStores({}, [&] { ++done; });
    sessions->removeData(model::Uuid::random(), [&] { ++done; });
    ASSERT_TRUE(spinUntil([&] { return done == 2; }));
    EXPECT_FALSE(sessions->engineLoaded());
    EXPECT_TRUE(sessions->sessions().empty());
    EXPECT_EQ(sessions->session(model::Uuid::random()), nullptr);
    EXPECT_EQ(sessions->removalsUnderWay(), 0u);

    // The first session loads it; the handler set before reaches the page's notifications.
    const auto instance = web::testing::siteInstance("http://a.test/notify.html");
    sessions->sync({ instance });
    ASSERT_TRUE(sessions->engineLoaded());
    EXPECT_FALSE(sessions->engineMissing());
    auto session = sessions->session(instance.id);
    ASSERT_NE(session, nullptr);
    // A lower bound, because how often the signal fires while a session starts is not fixed here.
    EXPECT_GE(changes, 1);
    ASSERT_TRUE(web::testing::waitForPage(*session, "notify.html"));
    // The trailing "return 1" gives the script a result to compare, which shows that make() ran
    // without throwing. The notification itself arrives later through the main loop, hence the
    // wait on the next line.
    ASSERT_EQ(web::testing::runInPage(web::testing::webViewOf(*session), "make('Ann'); return 1;"), "1");
    EXPECT_TRUE(spinUntil([&] { return notified == 1; }, 10s));
    ASSERT_NE(sessions->contentRules(), nullptr);
    EXPECT_TRUE(sessions->contentRules()->started()) << "the rules compile once the engine is there";

    sessions->sync({});
    EXPECT_TRUE(sessions->sessions().empty());
}

// The counterpart of the first test's empty removal: here folders exist, and the list of stores to
// keep is empty, so the planted id counts as an orphan.
TEST_F(DeferredSessionsTest, AStoreLeftOnDiskLoadsTheEngineToRemoveIt)
{
    const auto orphan = model::Uuid::random();
    std::filesystem::create_directories(scratch.path() / "data" / orphan.str());
    std::filesystem::create_directories(scratch.path() / "cache" / orphan.str());
    auto sessions = make(options());
    bool done = false;
    sessions->removeOrphanStores({}, [&] { done = true; });
    // Checked before the main loop runs, so the load has to happen inside removeOrphanStores
    // itself. Only the deletion may finish later.
    EXPECT_TRUE(sessions->engineLoaded());
    ASSERT_TRUE(spinUntil([&] { return done; }, 20s));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "data" / orphan.str()));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "cache" / orphan.str()));
}

// Covers the failing load first, then every later request made in the same run, with the number of
// dialogs as the measure of "once".
TEST_F(DeferredSessionsTest, AMissingEngineIsToldOnceAndTheRunGoesOn)
{
    auto given = options();
    // Nothing creates this file in the fresh scratch folder, so the load fails. The file name is
    // also what the dialog's body is searched for.
    given.module = scratch.path() / "no-such-module.so";
    auto sessions = make(given);
    const auto instance = web::testing::siteInstance("http://a.test/title.html");

    sessions->sync({ instance });
    EXPECT_TRUE(sessions->engineMissing());
    EXPECT_FALSE(sessions->engineLoaded());
    EXPECT_TRUE(sessions->sessions().empty());
    // The failure is known as soon as sync returns, but the dialog may need turns of the main
    // loop. The ASSERT also guards the front() call below, which needs a non-empty vector.
    ASSERT_TRUE(spinUntil([&] { return dialogs("Web services cannot start").size() == 1; }, 10s));
    auto* dialog = ADW_MESSAGE_DIALOG(dialogs("Web services cannot start").front());
    EXPECT_NE(std::string(adw_message_dialog_get_body(dialog)).find("no-such-module.so"), std::string::npos)
        << "the reason is shown";

    // Asked again, the run neither tries again nor tells again, and every call answers.
    sessions->sync({ instance });
    EXPECT_EQ(sessions->makeMailBody(platform::GioUriLauncher::shared()), nullptr);
    EXPECT_EQ(sessions->contentRules(), nullptr);
    const auto store = model::Uuid::random();
    // With a folder on disk the removal has something to do, the situation that loads the engine
    // in the orphan test. Here the callback must still run, so a caller waiting for it does not
    // hang.
    std::filesystem::create_directories(scratch.path() / "data" / store.str());
    bool removed = false;
    sessions->removeData(store, [&] { removed = true; });
    EXPECT_TRUE(spinUntil([&] { return removed; }));
    // Gives a second dialog the chance to appear before the count; without this a late one would
    // go unnoticed.
    trellisbay::testing::drainMainLoop();
    EXPECT_EQ(dialogs("Web services cannot start").size(), 1u);
}

} // namespace
} // namespace trellisbay::app
