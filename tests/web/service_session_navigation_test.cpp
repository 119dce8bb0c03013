// Where a service's page may go, on real web views with pages from the harness's web server: links that
// leave for the browser, loads that stay, schemes that are refused, embedded frames of other hosts and the
// return after a sign-in detour.
#include "web/service_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/uri_launcher.h"
#include "web/popup_window_controller.h"
#include "web/user_input.h"
#include "web_test_support.h"

namespace trellisbay::web {
namespace {

using testing::runInPage;
using testing::siteInstance;
using testing::spinUntil;
using testing::waitForPage;

constexpr const char* kHome = "http://nav-home.test/app/";

class RecordingLauncher : public platform::UriLauncher {
public:
    void open(const std::string& uri) override { opened.push_back(uri); }
    std::vector<std::string> opened;
};

class NavigationTest : public testing::WebTest {
protected:
    std::unique_ptr<ServiceSession> open(const std::string& address)
    {
        SessionDesktop desktop;
        desktop.launcher = &launcher;
        auto session = std::make_unique<ServiceSession>(siteInstance(address), *factory, desktop);
        show(*session);
        return session;
    }

    // WebKitGTK 2.50 crashes when a view that is in no window swaps its web process for a page of
    // another site, so the views of these tests are on screen, as the deck's are.
    void show(ServiceSession& session)
    {
        windows.emplace_back(gtk_window_new(), gtk_window_destroy_ptr);
        gtk_window_set_child(GTK_WINDOW(windows.back().get()), GTK_WIDGET(session.webView()));
        gtk_window_present(GTK_WINDOW(windows.back().get()));
    }

    void TearDown() override
    {
        launcher.opened.clear();
        windows.clear();
    }

    static std::string uriOf(ServiceSession& session)
    {
        const char* uri = webkit_web_view_get_uri(session.webView());
        return uri ? uri : "";
    }

    // A later navigation that must arrive: whatever the page did before it has been decided by then.
    static bool sentinel(ServiceSession& session)
    {
        runInPage(session.webView(), "location.href = 'http://nav-home.test/app/second.html'; return 1;");
        return waitForPage(session, "/app/second.html");
    }

    static std::string click(ServiceSession& session, const std::string& id)
    {
        return runInPage(
            session.webView(), "document.getElementById('" + id + "').click(); return 'clicked';");
    }

    static std::vector<std::string> requests()
    {
        std::vector<std::string> lines;
        std::ifstream log(g_getenv("TRELLISBAY_TEST_HTTP_LOG"));
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    static void gtk_window_destroy_ptr(GtkWidget* window) { gtk_window_destroy(GTK_WINDOW(window)); }

    RecordingLauncher launcher;
    std::vector<std::unique_ptr<GtkWidget, void (*)(GtkWidget*)>> windows;
};

TEST_F(NavigationTest, ClickedLinksAndScriptLoadsFollowTheRules)
{
    struct Case {
        const char* what;
        std::string action; // run in the page as the user's click (a user gesture)
        std::vector<std::string> opened; // handed to the browser
        const char* lands; // where the page ends up, part of its address
    };
    const Case cases[] = {
        { "a script load of the same address", "location.href = 'http://foreign.test/landing.html'", {},
            "foreign.test/landing.html" },
        { "a clicked link to a foreign host", "document.getElementById('foreign').click()",
            { "http://foreign.test/landing.html" }, "/app/" },
        { "a clicked link of the service", "document.getElementById('own').click()", {}, "/app/second.html" },
        { "a clicked link to a sign-in host", "document.getElementById('signin').click()", {},
            "accounts.google.com/landing.html" },
        { "a clicked mail link", "document.getElementById('mail').click()", { "mailto:someone@example.org" },
            "/app/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher.opened.clear();
        auto session = open(kHome);
        ASSERT_TRUE(waitForPage(*session, "/app/"));
        EXPECT_EQ(runInPage(session->webView(), c.action + "; return 1;"), "1");
        if (!c.opened.empty()) {
            ASSERT_TRUE(spinUntil([&] { return !launcher.opened.empty(); }));
        }
        ASSERT_TRUE(waitForPage(*session, c.lands));
        trellisbay::testing::drainMainLoop();
        EXPECT_EQ(launcher.opened, c.opened);
        EXPECT_NE(uriOf(*session).find(c.lands), std::string::npos) << uriOf(*session);
        EXPECT_EQ(session->lastError(), std::nullopt);
    }
}

TEST_F(NavigationTest, RefusedSchemesAndScriptClicksOpenNothingOutside)
{
    const char* actions[] = {
        "location.href = 'mailto:script@example.org'", // a mail address set by a script
        "document.getElementById('file').click()", // a file address, even clicked
        "location.href = 'http://nav-home.test/app/autoclick.html#mail'", // clicks made by the page
    };
    // A fresh session each time: one view swapping its web process back and forth between sites while
    // scripts run in it meets a fault inside JavaScriptCore's own teardown (see the report of this change).
    for (const char* action : actions) {
        SCOPED_TRACE(action);
        auto session = open(kHome);
        ASSERT_TRUE(waitForPage(*session, "/app/"));
        runInPage(session->webView(), std::string(action) + "; return 1;");
        ASSERT_TRUE(sentinel(*session));
        EXPECT_TRUE(launcher.opened.empty()) << launcher.opened.front();
    }
    // The page's own click on a foreign link is a script's load: it stays in the session.
    auto session = open("http://nav-home.test/app/autoclick.html#foreign");
    ASSERT_TRUE(waitForPage(*session, "foreign.test/landing.html"));
    EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(NavigationTest, AForeignFrameStaysInItsFrame)
{
    auto session = open("http://nav-home.test/app/framed.html");
    ASSERT_TRUE(waitForPage(*session, "framed.html"));
    auto reports = [&] { return runInPage(session->webView(), "return reports.join('|');"); };
    ASSERT_TRUE(spinUntil([&] { return reports() == "ready"; })) << reports();

    // The frame follows its links on the page's word, which the user's click (a gesture) carries.
    struct Case {
        const char* link;
        const char* lands; // reported by the frame's new page
    };
    const Case cases[] = {
        { "foreign", "landed:http://foreign.test/landing.html" },
        { "signin", "landed:http://accounts.google.com/landing.html" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        runInPage(session->webView(),
            "reports.length = 0; document.getElementById('frame').contentWindow.postMessage('"
                + std::string(c.link) + "', '*'); return 1;");
        ASSERT_TRUE(spinUntil([&] { return reports() == c.lands; })) << reports();
        EXPECT_TRUE(launcher.opened.empty());
        EXPECT_FALSE(session->signInSeen());
        EXPECT_NE(uriOf(*session).find("framed.html"), std::string::npos);
        runInPage(session->webView(),
            "reports.length = 0; document.getElementById('frame').src = 'http://foreign.test/frame.html'; "
            "return 1;");
        ASSERT_TRUE(spinUntil([&] { return reports() == "ready"; })) << reports();
    }

    // A mail link in the frame: nothing leaves unless it does for the main frame too.
    runInPage(session->webView(),
        "reports.length = 0; document.getElementById('frame').contentWindow.postMessage('mail', '*'); "
        "return 1;");
    ASSERT_TRUE(spinUntil([&] { return reports() == "landed:http://foreign.test/landing.html"; }))
        << reports();
    EXPECT_NE(uriOf(*session).find("framed.html"), std::string::npos);
    EXPECT_TRUE(launcher.opened.empty()) << launcher.opened.front();
    EXPECT_FALSE(session->signInSeen());
}

TEST_F(NavigationTest, NewWindowsOpenAPopupTheBrowserOrNothing)
{
    auto session = open(kHome);
    ASSERT_TRUE(waitForPage(*session, "/app/"));
    // The last press was long ago: a page's own request for a window does not follow the user.
    noteUserInput(UserInputClock::now() - std::chrono::seconds(10));

    // A clicked link into a new window of a foreign host goes to the browser; no pop-up opens.
    click(*session, "blank");
    ASSERT_TRUE(spinUntil([&] { return !launcher.opened.empty(); }));
    EXPECT_EQ(launcher.opened, (std::vector<std::string> { "http://foreign.test/landing.html" }));

    // A script's window of a foreign host without the user: nothing.
    runInPage(session->webView(), "window.open('http://foreign.test/landing.html'); return 1;");
    // The service's own address: a pop-up of this session, closed with it.
    runInPage(session->webView(), "window.open('http://nav-home.test/app/second.html'); return 1;");
    ASSERT_TRUE(spinUntil([&] { return factory->popups()->openPopups().size() == 1; }));
    PopupWindowController* popup = factory->popups()->openPopups().front();
    EXPECT_EQ(popup->ownerID(), session->instance().id);
    EXPECT_EQ(launcher.opened.size(), 1u);
    session->tearDown();
    EXPECT_TRUE(factory->popups()->openPopups().empty());
}

class SignInDetourTest : public NavigationTest {
protected:
    // How often the log shows a request for this address's path and query token.
    static int requestsFor(const std::string& host, const std::string& pathAndQuery)
    {
        int count = 0;
        for (const std::string& line : requests())
            count += line == "GET " + host + " " + pathAndQuery;
        return count;
    }
};

TEST_F(SignInDetourTest, ReturnsHomeOnlyFromOutsideTheStartSection)
{
    struct Case {
        const char* what;
        std::string start; // path and query on nav-home.test; a token keeps runs apart
        std::string returnTo; // where the provider sends the page
        std::string lands;
        bool reloadsHome;
    };
    const std::string token = model::Uuid::random().str();
    const Case cases[] = {
        { "back at the host's root", "/app/?r=" + token, "http://nav-home.test/", "/app/?r=" + token, true },
        { "back in another section", "/app/?o=" + token, "http://nav-home.test/other/", "/app/?o=" + token,
            true },
        { "back inside the start section", "/app/?s=" + token, "http://nav-home.test/app/second.html",
            "/app/second.html", false },
        { "a start address without a path", "/?p=" + token, "http://nav-home.test/app/second.html",
            "/app/second.html", false },
        { "through a second provider", "/app/?m=" + token,
            "http://login.microsoftonline.com/signin.html?to="
                + std::string(g_uri_escape_string("http://nav-home.test/", nullptr, FALSE)),
            "/app/?m=" + token, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto session = open("http://nav-home.test" + c.start);
        ASSERT_TRUE(waitForPage(*session, c.start));
        EXPECT_FALSE(session->signInSeen());

        gchar* escaped = g_uri_escape_string(c.returnTo.c_str(), nullptr, FALSE);
        runInPage(session->webView(),
            std::string("location.href = 'http://accounts.google.com/signin.html?to=") + escaped
                + "'; return 1;");
        g_free(escaped);
        ASSERT_TRUE(spinUntil([&] { return session->signInSeen(); }));
        ASSERT_TRUE(spinUntil([&] { return !session->signInSeen(); }));
        ASSERT_TRUE(waitForPage(*session, c.lands));
        ASSERT_TRUE(sentinel(*session));
        EXPECT_EQ(requestsFor("nav-home.test", c.start), c.reloadsHome ? 2 : 1);
        EXPECT_TRUE(launcher.opened.empty());
    }
}

} // namespace
} // namespace trellisbay::web
