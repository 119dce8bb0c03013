// Where a service's page may go, on real web views with pages from the harness's web server: links that
// leave for the browser, loads that stay, schemes that are refused, embedded frames of other hosts and the
// return after a sign-in detour.
#include "web/service_session.h"

#include <gtest/gtest.h>

#include <algorithm>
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
using testing::webProcessCount;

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
    struct Case {
        const char* action;
        const char* shows; // the page the view shows once the action is done
    };
    const Case cases[] = {
        { "location.href = 'mailto:script@example.org'", "/app/" }, // a mail address set by a script
        { "document.getElementById('file').click()", "/app/" }, // a file address, even clicked
        // clicks made by the page
        { "location.href = 'http://nav-home.test/app/autoclick.html#mail'", "autoclick.html" },
    };
    // A fresh session each time: one view swapping its web process back and forth between sites while
    // scripts run in it meets a fault inside JavaScriptCore's own teardown (see the report of this change).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto session = open(kHome);
        ASSERT_TRUE(waitForPage(*session, "/app/"));
        runInPage(session->webView(), std::string(c.action) + "; return 1;");
        // The sentinel's script must run in the page the action left, not in one about to be replaced.
        ASSERT_TRUE(waitForPage(*session, c.shows));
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

// Trips to sign-in providers of other sites and back leave each service one web process, and every rule
// holds afterwards. WebKit keeps one spare process on top, for whichever view next needs a new one.
class CrossSiteTripTest : public SignInDetourTest {
protected:
    static constexpr int kServices = 3;

    // An address that goes through each provider in turn, then to `back`.
    static std::string through(const std::vector<std::string>& providers, std::string back)
    {
        for (auto provider = providers.rbegin(); provider != providers.rend(); ++provider) {
            gchar* escaped = g_uri_escape_string(back.c_str(), nullptr, FALSE);
            back = "http://" + *provider + "/signin.html?to=" + escaped;
            g_free(escaped);
        }
        return back;
    }

    // The rules of a session that has been around: a clicked mail link and a clicked foreign link go to the
    // desktop, the page stays where it is and keeps no history entry for them, and the next navigation
    // finishes.
    void expectRulesHold(ServiceSession& session, const std::string& home)
    {
        struct Case {
            const char* link;
            const char* opened;
        };
        for (const Case& c : { Case { "mail", "mailto:someone@example.org" },
                 Case { "foreign", "http://foreign.test/landing.html" } }) {
            SCOPED_TRACE(c.link);
            launcher.opened.clear();
            click(session, c.link);
            ASSERT_TRUE(spinUntil([&] { return !launcher.opened.empty(); }));
            trellisbay::testing::drainMainLoop();
            EXPECT_EQ(uriOf(session), home);
            ASSERT_TRUE(sentinel(session));
            EXPECT_EQ(launcher.opened, (std::vector<std::string> { c.opened }));
            WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(
                webkit_web_view_get_back_forward_list(session.webView()));
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(webkit_back_forward_list_item_get_uri(back), home);
            session.loadHome();
            ASSERT_TRUE(waitForPage(session, home));
        }
        EXPECT_EQ(session.lastError(), std::nullopt);
    }
};

TEST_F(CrossSiteTripTest, ThroughProvidersAndBack)
{
    struct Case {
        const char* what;
        std::vector<std::string> providers;
    };
    const Case cases[] = {
        { "home, provider, home", { "accounts.google.com" } },
        { "home, two providers, home", { "accounts.google.com", "login.microsoftonline.com" } },
        { "home, the same provider twice, home", { "accounts.google.com", "accounts.google.com" } },
    };
    const std::string token = model::Uuid::random().str();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher.opened.clear();
        std::vector<std::unique_ptr<ServiceSession>> sessions;
        std::vector<std::string> starts;
        for (int i = 0; i < kServices; ++i) {
            starts.push_back("/app/?" + std::to_string(&c - cases) + "-" + std::to_string(i) + "=" + token);
            sessions.push_back(open("http://nav-home.test" + starts.back()));
        }
        for (int i = 0; i < kServices; ++i)
            ASSERT_TRUE(waitForPage(*sessions[i], starts[i]));
        // The provider sends the page to the host's root, outside the start section: the session then loads
        // its start address again.
        for (auto& session : sessions) {
            runInPage(session->webView(),
                "location.href = '" + through(c.providers, "http://nav-home.test/") + "'; return 1;");
        }
        for (int i = 0; i < kServices; ++i) {
            ASSERT_TRUE(spinUntil([&] { return requestsFor("nav-home.test", starts[i]) == 2; }));
            ASSERT_TRUE(waitForPage(*sessions[i], starts[i]));
            EXPECT_FALSE(sessions[i]->signInSeen());
        }
        ASSERT_TRUE(spinUntil([] { return webProcessCount() <= kServices + 1; })) << webProcessCount();
        EXPECT_TRUE(launcher.opened.empty());
        expectRulesHold(*sessions.front(), "http://nav-home.test" + starts.front());
        EXPECT_LE(webProcessCount(), kServices + 1);
    }
    // Dropped services leave nothing behind but the spare.
    windows.clear();
    ASSERT_TRUE(spinUntil([] { return webProcessCount() <= 1; })) << webProcessCount();
}

TEST_F(CrossSiteTripTest, ThroughAPopupSignIn)
{
    std::vector<std::unique_ptr<ServiceSession>> sessions;
    for (int i = 0; i < kServices; ++i)
        sessions.push_back(open(kHome));
    for (auto& session : sessions)
        ASSERT_TRUE(waitForPage(*session, "/app/"));
    // Each service's page opens a pop-up of its own that signs in at a provider of another site and goes on
    // to a third site before it closes itself.
    for (auto& session : sessions)
        runInPage(session->webView(), "window.open('http://nav-home.test/app/second.html'); return 1;");
    ASSERT_TRUE(spinUntil([&] {
        const auto popups = factory->popups()->openPopups();
        return popups.size() == static_cast<std::size_t>(kServices)
            && std::all_of(popups.begin(), popups.end(), [](auto* popup) { return popup->isReady(); });
    }));
    for (PopupWindowController* popup : factory->popups()->openPopups())
        runInPage(popup->webView(), "location.href = 'http://example.okta.com/login.html'; return 1;");
    ASSERT_TRUE(spinUntil([&] {
        const auto popups = factory->popups()->openPopups();
        return std::all_of(popups.begin(), popups.end(), [](auto* popup) { return popup->signInSeen(); });
    }));
    for (PopupWindowController* popup : factory->popups()->openPopups()) {
        ASSERT_TRUE(spinUntil([&] {
            const char* uri = webkit_web_view_get_uri(popup->webView());
            return uri && std::string(uri).find("okta.com/login.html") != std::string::npos
                && !webkit_web_view_is_loading(popup->webView());
        }));
        runInPage(popup->webView(), "location.href = 'http://foreign.test/after.html'; return 1;");
    }
    for (PopupWindowController* popup : factory->popups()->openPopups()) {
        ASSERT_TRUE(spinUntil([&] {
            const char* uri = webkit_web_view_get_uri(popup->webView());
            return uri && std::string(uri).find("foreign.test/after.html") != std::string::npos
                && !webkit_web_view_is_loading(popup->webView());
        }));
    }
    EXPECT_TRUE(launcher.opened.empty());
    // While they are open a pop-up may hold a process of its own.
    EXPECT_LE(webProcessCount(), 2 * kServices + 1);
    for (PopupWindowController* popup : factory->popups()->openPopups())
        runInPage(popup->webView(), "window.close(); return 1;");
    ASSERT_TRUE(spinUntil([&] { return factory->popups()->openPopups().empty(); }));
    ASSERT_TRUE(spinUntil([] { return webProcessCount() <= kServices + 1; })) << webProcessCount();
    for (auto& session : sessions) {
        EXPECT_FALSE(session->signInSeen());
        EXPECT_EQ(session->lastError(), std::nullopt);
    }
    expectRulesHold(*sessions.front(), kHome);
    EXPECT_LE(webProcessCount(), kServices + 1);
}

} // namespace
} // namespace trellisbay::web
