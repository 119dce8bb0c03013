// Service sessions on real web views, with pages from the harness's web server.
#include "web/service_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "web/content_blocker.h"

#include "web/web_session_factory.h"
#include "web_test_support.h"

namespace trellisbay::web {
namespace {

using testing::runInPage;
using testing::siteInstance;
using testing::spinUntil;
using testing::waitForPage;
using trellisbay::testing::closedPort;

// One call of the notification handler. `session` is a plain pointer that owns nothing; the tests
// only compare its address, to see which session reported.
struct Received {
    ServiceSession* session;
    PageNotification notification;
};

// Sessions made through `open` report into `received`. Tests that construct a ServiceSession
// themselves set no handler, so nothing of theirs lands there.
class ServiceSessionTest : public testing::WebTest {
protected:
    std::unique_ptr<ServiceSession> open(const std::string& address)
    {
        auto session = std::make_unique<ServiceSession>(siteInstance(address), *factory);
        // The handler captures the fixture, so a session must not outlive it. Each test keeps the
        // returned pointer in a local variable, which is gone before the fixture is.
        session->setOnNotification([this](ServiceSession& from, const std::string& id,
                                       const std::string& title, const std::string& body) {
            received.push_back({ &from, { id, title, body } });
        });
        return session;
    }

    // Holds notifications in order of arrival, so index 0 is the oldest since the test began or
    // last cleared it.
    std::vector<Received> received;
};

TEST_F(ServiceSessionTest, PageNotificationsReachTheSessionBounded)
{
    auto session = open("http://a.test/notify.html");
    ASSERT_TRUE(waitForPage(*session, "notify.html"));

    // The three calls cover a full notification, one without any arguments and one over both
    // limits. Titles are cut to 300 characters and bodies to 1000, so 400 and 5000 arrive
    // shortened.
    EXPECT_EQ(runInPage(session->webView(),
                  "make('Hello', {body: 'World'}); make(); "
                  "make('t'.repeat(400), {body: 'b'.repeat(5000)}); return 'made';"),
        "made");
    // The script's answer and the notifications are not assumed to arrive in any order, so the
    // test waits for the third one before it looks at any.
    ASSERT_TRUE(spinUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received[0].session, session.get());
    EXPECT_EQ(received[0].notification, (PageNotification { "n1", "Hello", "World" }));
    // Missing arguments must arrive as empty strings, not as the text "undefined".
    EXPECT_EQ(received[1].notification, (PageNotification { "n2", "", "" }));
    EXPECT_EQ(
        received[2].notification, (PageNotification { "n3", std::string(300, 't'), std::string(1000, 'b') }));

    // The permission interfaces all say granted; other permissions stay the page's own.
    EXPECT_EQ(runInPage(session->webView(),
                  "let seen = '';"
                  "const asked = await Notification.requestPermission((p) => { seen = p; });"
                  "const query = await navigator.permissions.query({name: 'notifications'});"
                  "return [Notification.permission, asked, seen, query.state, query.status, "
                  "Notification.maxActions].join(',');"),
        "granted,granted,granted,granted,granted,0");
    // Only "granted" is ruled out, because the engine's own answer for geolocation may be "prompt"
    // or "denied". The point is that the answer for notifications does not spread to other names.
    EXPECT_NE(runInPage(session->webView(),
                  "return (await navigator.permissions.query({name: 'geolocation'})).state;"),
        "granted");

    // A new page load counts from one again.
    received.clear();
    // The list was emptied first, so the single entry awaited below can only come from the
    // reloaded page. Its id is "n1" again, which means that an id is unique within one page load
    // and not over the life of the session.
    session->reload();
    ASSERT_TRUE(waitForPage(*session, "notify.html"));
    runInPage(session->webView(), "make('again'); return 1;");
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].notification.id, "n1");
}

TEST_F(ServiceSessionTest, AClickReachesTheNotificationOfThatID)
{
    auto session = open("http://a.test/notify.html");
    ASSERT_TRUE(waitForPage(*session, "notify.html"));
    runInPage(session->webView(), "make('A'); make('B'); return 1;");
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    // Reads the log that the page keeps in its own `events` array. Each call runs a script in the
    // page, so waiting on it polls the page itself.
    auto events = [&] { return runInPage(session->webView(), "return events.join('|');"); };
    // Both show events must be in the log before the click. The comparison below is on the whole
    // log, and a late onshow would change its order.
    ASSERT_TRUE(spinUntil([&] { return events() == "onshow:A|onshow:B"; })) << events();

    session->notificationClicked("n2");
    // The wait is for the listener's entry, because the handler property's entry comes before it
    // in the expected log. Once it is there, both ways of receiving a click have run, and for B
    // alone.
    ASSERT_TRUE(spinUntil([&] { return events().find("listener:B") != std::string::npos; }));
    EXPECT_EQ(events(), "onshow:A|onshow:B|onclick:B:true|listener:B:true");

    // A closed notification fires one close event and no longer takes clicks; unknown ids do nothing.
    runInPage(session->webView(), "events.length = 0; made[0].close(); made[0].close(); return 1;");
    // The log was emptied in place with `length = 0`, so the page's handlers go on writing to the
    // same array. A was closed twice before this click, and neither the second close nor the click
    // may add an entry.
    session->notificationClicked("n1");
    session->notificationClicked("n99");
    // This id ends a double-quoted string literal and the next one a single-quoted literal, each
    // followed by an assignment to `window.pwned`. An id pasted into the click script without
    // escaping would run that assignment.
    session->notificationClicked("\"); window.pwned = 1; (\"");
    session->notificationClicked("n1') + (window.pwned = 1) + ('");
    // One string checks both results: the log holds a single close entry for A, and the type of
    // `window.pwned` is still "undefined".
    EXPECT_EQ(runInPage(session->webView(), "return events.join('|') + ':' + typeof window.pwned;"),
        "onclose:A:undefined");
}

TEST_F(ServiceSessionTest, ServiceWorkerNotificationsArePostedButNotClickable)
{
    // Loopback counts as a secure context, where the page has service worker registrations.
    auto session = open("http://127.0.0.1:" + port + "/index.html");
    ASSERT_TRUE(waitForPage(*session, "index.html"));
    // The methods are called on the prototype with a null receiver, so the test needs no
    // registered worker. Showing resolves to undefined, and the list of shown notifications is
    // empty although one was just posted.
    EXPECT_EQ(runInPage(session->webView(),
                  "const proto = ServiceWorkerRegistration.prototype;"
                  "const shown = await proto.showNotification.call(null, 'From worker', {body: 'sw'});"
                  "const list = await proto.getNotifications.call(null);"
                  "return String(shown) + ',' + list.length;"),
        "undefined,0");
    ASSERT_TRUE(spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].notification, (PageNotification { "n1", "From worker", "sw" }));
    // The id is real, but no notification object in the page belongs to it. The check after the
    // click shows that the page's click function is still in place.
    session->notificationClicked("n1");
    EXPECT_EQ(
        runInPage(session->webView(), "return typeof window.__trellisbayNotificationClick;"), "function");
}

TEST_F(ServiceSessionTest, AFrameOfAnotherOriginCannotRaiseNotifications)
{
    auto session = open("http://a.test/frame.html");
    // There is no wait for the page here, since the sentinel itself tells that the frame is done.
    // Any notification from the frame would have come before it and made the count larger than
    // one.
    ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
    // The top page raises its sentinel only after the frame has made all its attempts.
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].notification, (PageNotification { "n1", "sentinel", "top" }));
    // Gives messages still under way a chance to arrive before the count is checked a second time.
    trellisbay::testing::drainMainLoop();
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(ServiceSessionTest, UnreadFollowsThePageTitle)
{
    auto session = open("http://a.test/title.html");
    int unreadCalls = 0;
    session->setOnUnreadChange([&] { ++unreadCalls; });
    ASSERT_TRUE(waitForPage(*session, "title.html"));
    // The title is awaited separately from the load. Going from no title to "Inbox" leaves the
    // unread state at none, so the handler has not been called yet.
    ASSERT_TRUE(spinUntil([&] { return session->title() == "Inbox"; }));
    EXPECT_EQ(session->unread(), model::Unread::none());
    EXPECT_EQ(unreadCalls, 0);

    // Sets the title in the page and waits until the session has it, so the checks after each call
    // see the new state. The text goes into a single-quoted script string as it is, so it must
    // contain no quote or backslash.
    auto setTitle = [&](const std::string& title) {
        runInPage(session->webView(), "document.title = '" + title + "'; return 1;");
        return spinUntil([&] { return session->title() == title; });
    };
    ASSERT_TRUE(setTitle("(3) Inbox"));
    EXPECT_EQ(session->unread(), model::Unread::count(3));
    EXPECT_EQ(unreadCalls, 1);
    // The title changes but the number in it stays 3, so the handler is not called. It follows
    // changes of the unread state, not of the title: 1 call after the first step, still 1 here, 2
    // once the number is gone.
    ASSERT_TRUE(setTitle("(3) Inbox - still three"));
    EXPECT_EQ(unreadCalls, 1);
    ASSERT_TRUE(setTitle("Inbox"));
    EXPECT_EQ(session->unread(), model::Unread::none());
    EXPECT_EQ(unreadCalls, 2);
}

TEST_F(ServiceSessionTest, UserAgentIsTheTrimmedOwnOrTheDefault)
{
    struct Case {
        std::optional<std::string> own;
        std::string sent;
    };
    // An unset agent and one of blanks alone both lead to the default; otherwise only the blanks
    // around the text are dropped, and the one inside stays.
    const Case cases[] = {
        { std::nullopt, kDefaultUserAgent },
        { " \t\n", kDefaultUserAgent },
        { "  Custom/1.0 (test)\n", "Custom/1.0 (test)" },
    };
    for (const Case& c : cases) {
        model::ServiceInstance instance = siteInstance("http://a.test/");
        instance.userAgent = c.own;
        // Each case gets a session of its own, because the user agent is fixed when the view is
        // built.
        ServiceSession session(instance, *factory);
        ASSERT_TRUE(waitForPage(session, "a.test"));
        EXPECT_EQ(runInPage(session.webView(), "return navigator.userAgent;"), c.sent);
    }
}

TEST_F(ServiceSessionTest, LoadErrorsAreShownUntilALoadSucceeds)
{
    // No address at all.
    ServiceSession missing(siteInstance("  "), *factory);
    // The address is blank once trimmed. The error is there right after construction, with no load
    // to wait for.
    EXPECT_EQ(missing.lastError(), "This service has no valid address. Add one in its settings.");

    // Nothing listens on a port that was just free: a real network error, straight and not through the proxy.
    WebSessionFactory direct(scratch.path() / "direct-data", scratch.path() / "direct-cache");
    // `direct` is declared before this session and so is destroyed after it, which keeps the
    // factory alive for as long as the session uses it.
    ServiceSession refused(siteInstance("http://127.0.0.1:" + std::to_string(closedPort()) + "/"), direct);
    ASSERT_TRUE(spinUntil([&] { return refused.lastError().has_value(); }));
    EXPECT_FALSE(refused.lastError()->empty());
    // WebKit reports the failed load as finished as well; that must not clear the error.
    ASSERT_TRUE(spinUntil([&] { return !refused.isLoading(); }));
    // The end of loading may be followed by callbacks still in the queue. They run here, so an
    // error cleared late would show in the next check.
    trellisbay::testing::drainMainLoop();
    EXPECT_TRUE(refused.lastError().has_value());

    const std::string good = "http://127.0.0.1:" + port + "/index.html";
    // The load is started on the view and not through the session, so the session has to notice
    // the success from the view's own signals.
    webkit_web_view_load_uri(refused.webView(), good.c_str());
    ASSERT_TRUE(waitForPage(refused, "index.html"));
    EXPECT_EQ(refused.lastError(), std::nullopt);

    // A load replaced by a newer one is no error.
    const std::string slow = "http://127.0.0.1:" + port + "/_slow/5";
    webkit_web_view_load_uri(refused.webView(), slow.c_str());
    // The slow load must really have begun, or the next call would not replace anything and the
    // case would go untested.
    ASSERT_TRUE(spinUntil([&] { return refused.isLoading(); }));
    webkit_web_view_load_uri(refused.webView(), good.c_str());
    ASSERT_TRUE(waitForPage(refused, "index.html"));
    EXPECT_EQ(refused.lastError(), std::nullopt);
}

TEST_F(ServiceSessionTest, RebuildIsNeededOnlyForSettingsBuiltIntoTheView)
{
    const model::ServiceInstance base = siteInstance("http://a.test/");
    ServiceSession session(base, *factory);
    struct Case {
        const char* what;
        std::function<void(model::ServiceInstance&)> change;
        bool rebuild;
    };
    // An unset user agent and an empty one count as different, although blank agents send the
    // default. The address, in contrast, is compared without the blanks around it.
    const Case cases[] = {
        { "name", [](auto& i) { i.name = "Renamed"; }, false },
        { "muted", [](auto& i) { i.isMuted = true; }, false },
        { "media policy", [](auto& i) { i.mediaPolicy = model::MediaPolicy::deny; }, false },
        { "data store", [](auto& i) { i.dataStoreID = model::Uuid::random(); }, true },
        { "private", [](auto& i) { i.isEphemeral = true; }, true },
        { "address", [](auto& i) { i.customURL = "http://b.test/"; }, true },
        { "same address written alike", [](auto& i) { i.customURL = " http://a.test/ "; }, false },
        { "user agent nothing to empty", [](auto& i) { i.userAgent = ""; }, true },
        { "trackers", [](auto& i) { i.blocksTrackers = true; }, true },
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy of `base`, so each change is judged alone. Asking
        // does not rebuild the session, which is why one session serves all cases.
        model::ServiceInstance changed = base;
        c.change(changed);
        EXPECT_EQ(session.needsNewSession(changed), c.rebuild) << c.what;
    }
}

TEST_F(ServiceSessionTest, TearDownDetachesTheViewAndStopsCallbacks)
{
    auto session = open("http://a.test/notify.html");
    int unreadCalls = 0;
    session->setOnUnreadChange([&] { ++unreadCalls; });
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    // The view gets a parent, so that the check after `tearDown` can see it being taken out.
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(session->webView()));
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(waitForPage(*session, "notify.html"));

    session->tearDown();
    EXPECT_TRUE(session->isTornDown());
    EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(session->webView())), nullptr);
    // Calls the notifier directly. A handler still attached would raise the count to 1.
    session->fireUnreadChange();
    EXPECT_EQ(unreadCalls, 0);
    // The page the view shows now has no bridge: nothing it does reaches the session.
    ASSERT_TRUE(spinUntil([&] {
        // The address may be null for a while, which counts as not ready yet. The wait ends only
        // when the old page is gone and its successor has loaded.
        const char* uri = webkit_web_view_get_uri(session->webView());
        return uri && std::string(uri).find("notify.html") == std::string::npos
            && !webkit_web_view_is_loading(session->webView());
    }));
    // The result is ignored, since it does not matter whether the constructor works on this page.
    // What counts is that `received` stays empty.
    runInPage(session->webView(), "new Notification('after'); return 1;");
    trellisbay::testing::drainMainLoop();
    EXPECT_TRUE(received.empty());
    // GTK keeps its own reference to a toplevel window until it is destroyed, so the test has to
    // end it explicitly.
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(ServiceSessionTest, TrackerRulesArriveLaterAndReloadTheShownPageOnce)
{
    // The session asks before the blocker has compiled anything: its page loads without the rules.
    const std::string token = model::Uuid::random().str();
    // The random token makes this page's log line unique, so requests of other tests or runs are
    // not counted.
    model::ServiceInstance instance = siteInstance("http://a.test/title.html?t=" + token);
    instance.blocksTrackers = true;
    ServiceSession session(instance, *factory);
    ASSERT_TRUE(waitForPage(session, token));
    // Reads the whole log anew on each call and counts the lines that match exactly, so the result
    // is the total number of requests for this page so far.
    auto pageLoads = [&] {
        int count = 0;
        std::ifstream log(g_getenv("TRELLISBAY_TEST_HTTP_LOG"));
        for (std::string line; std::getline(log, line);)
            count += line == "GET a.test /title.html?t=" + token;
        return count;
    };
    EXPECT_EQ(pageLoads(), 1);

    factory->contentBlocker()->prepare();
    // Compiling finishes through the main loop, so readiness is awaited. The rules are then
    // checked for separately, as being ready alone does not show that there are any.
    ASSERT_TRUE(spinUntil([&] { return factory->contentBlocker()->isReady(); }));
    ASSERT_TRUE(factory->contentBlocker()->trackers());
    // The test never asks for a reload: the second request has to come from the session once the
    // rules are there.
    ASSERT_TRUE(spinUntil([&] { return pageLoads() == 2; }));
    ASSERT_TRUE(waitForPage(session, token));
    const std::string tracker
        = "http://" + std::string(ContentBlocker::trackerHosts()[0]) + "/pixel?" + token;
    // With `no-cors`, a missing CORS header cannot make the fetch fail, so that is ruled out as a
    // cause of "blocked".
    EXPECT_EQ(runInPage(session.webView(),
                  "try { await fetch('" + tracker
                      + "', {mode: 'no-cors'}); return 'loaded'; } "
                        "catch (e) { return 'blocked'; }"),
        "blocked");
    trellisbay::testing::drainMainLoop();
    // Still two requests after the queue has run empty: the arrival of the rules reloads the page
    // once and not repeatedly.
    EXPECT_EQ(pageLoads(), 2);
}

} // namespace
} // namespace trellisbay::web
