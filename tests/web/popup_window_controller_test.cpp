// Pop-up windows on real web views: pages from the harness's web server, reached through it as a proxy.
#include "web/popup_window_controller.h"

#include <adwaita.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "model/service_address.h"
#include "platform/uri_launcher.h"
#include "web/popup_registry.h"
#include "web/user_input.h"
#include "web_test_support.h"

namespace trellisbay::web {
namespace {

using testing::runInPage;
using testing::siteInstance;
using testing::spinUntil;

// Passed to the pop-ups through options(), it notes the address where a real launcher would start
// a browser. The tests compare the list in order and count, so a second launch of the same address
// shows up as well.
class RecordingLauncher final : public platform::UriLauncher {
public:
    void open(const std::string& uri) override { opened.push_back(uri); }
    std::vector<std::string> opened;
};

// True once the view has finished loading an address that contains the given part. The view has no
// address before its first load, hence the null check. The match is a plain substring:
// "index.html" fits several sites, so tests that care which site is shown include the host, as in
// "foreign.test/index.html".
bool showsPage(WebKitWebView* view, const std::string& part)
{
    const char* uri = webkit_web_view_get_uri(view);
    return uri && std::string(uri).find(part) != std::string::npos && !webkit_web_view_is_loading(view);
}

// Looks for a whole line in the web server's request log, such as "GET foreign.test /widget.html".
// The file is read afresh on each call, so later requests are seen. Without the variable or a
// readable file the answer is false, the same as for a request that was not made.
bool requested(const std::string& line)
{
    const char* log = g_getenv("TRELLISBAY_TEST_HTTP_LOG");
    if (!log)
        return false;
    std::ifstream in(log);
    for (std::string entry; std::getline(in, entry);) {
        if (entry == line)
            return true;
    }
    return false;
}

// Gives each test an opener page in a visible window, wired to answer window.open with a pop-up.
// Pop-ups come about in two ways: openFromPage() goes through the page and the "create" signal,
// while popups().open() calls the registry directly.
class PopupWindowControllerTest : public testing::WebTest {
protected:
    void SetUp() override
    {
        WebTest::SetUp();
        // A skip in the base class ends that function alone, so it has to be checked here before
        // anything is built.
        if (IsSkipped())
            return;
        instance = siteInstance("http://popup-opener.test/");
        instance.name = "Opener Service";
        network = factory->networkSession(instance);
        settings = factory->makeSettings(kDefaultUserAgent);
        contentManager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
        // The context, network session and content manager can be set only while the view is being
        // constructed, so they are passed here and not through setters.
        opener = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
            factory->webContext(), "network-session", network.get(), "settings", settings.get(),
            "user-content-manager", contentManager.get(), nullptr)));
        // What the service session does with its "create" signal.
        g_signal_connect(opener.get(), "create",
            G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                // The options are built anew for each request. A null widget returned from this
                // signal makes window.open return null in the page, which is what the tests for
                // refused windows look at.
                return PopupWindowController::answerNewWindow(
                    view, action, static_cast<PopupWindowControllerTest*>(self)->options());
            }),
            this);
        openerWindow = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(openerWindow, GTK_WIDGET(opener.get()));
        gtk_window_present(openerWindow);
        webkit_web_view_load_uri(opener.get(), "http://popup-opener.test/index.html");
        // A fatal failure here keeps the test body from running, so the tests can count on a
        // loaded opener page.
        ASSERT_TRUE(spinUntil([&] { return showsPage(opener.get(), "index.html"); }));
    }

    void TearDown() override
    {
        // Pop-ups go first, while the opener, the launcher and the options they were given still
        // exist.
        for (PopupWindowController* popup : popups().openPopups())
            popup->close();
        // A test that stops at a failed assertion may leave everything hidden, so the registry is
        // set back to showing.
        popups().setAllHidden(false);
        // TearDown runs even after a skipped SetUp, when there is no window yet.
        if (openerWindow) {
            // The handler holds a bare pointer to this fixture. It is cut while the opener
            // reference still keeps the view alive, before the window and then the view are let
            // go.
            g_signal_handlers_disconnect_by_data(opener.get(), this);
            gtk_window_destroy(openerWindow);
        }
        opener.reset();
        trellisbay::testing::drainMainLoop();
    }

    // The launcher and the registry are handed over as bare pointers, so both must outlive the
    // pop-ups opened with these options.
    PopupWindowController::Options options()
    {
        return { instance.id, model::allowedDomains(instance), instance.name, &launcher, &popups() };
    }

    PopupRegistry& popups() const { return *factory->popups(); }

    // Runs window.open in the opener and waits for the pop-up to be on screen with its page.
    PopupWindowController* openFromPage(const std::string& address, const std::string& features = "")
    {
        // Counted before the script runs, because a test may already have pop-ups open. With one
        // open, the wait below ends when there are two and the newest, at the back, is ready. The
        // address and features are pasted into single-quoted script strings and so must hold no
        // quotes or backslashes.
        const std::size_t before = popups().openPopups().size();
        EXPECT_EQ(runInPage(opener.get(),
                      "window.open('" + address + "', '_blank', '" + features + "'); return true;"),
            "true");
        // Ready does not mean the page has loaded, so callers that need its content also wait with
        // showsPage(). On a timeout the result is null, which callers assert against.
        if (!spinUntil([&] {
                auto open = popups().openPopups();
                return open.size() > before && open.back()->isReady();
            }))
            return nullptr;
        return popups().openPopups().back();
    }

    model::ServiceInstance instance;
    GRef<WebKitNetworkSession> network;
    GRef<WebKitSettings> settings;
    GRef<WebKitUserContentManager> contentManager;
    GRef<WebKitWebView> opener;
    // GTK owns a top-level window until it is destroyed, so this is a bare pointer. Non-null also
    // tells TearDown that the opener was set up.
    GtkWindow* openerWindow = nullptr;
    RecordingLauncher launcher;
};

TEST(PopupContentSize, FollowsThePageWithinTheLimits)
{
    using Size = PopupWindowController::Size;
    struct Case {
        int width, height;
        Size expected;
    };
    // Width and height are treated separately: zero means the default, 520 by 680, and other
    // values are held between 360 by 420 and 1200 by 1000. So 700 by 0 gives 700 by 680, not the
    // default for both.
    for (const Case& c : { Case { 100, 100, { 360, 420 } }, Case { 5000, 5000, { 1200, 1000 } },
             Case { 0, 0, { 520, 680 } }, Case { 700, 0, { 700, 680 } }, Case { 800, 500, { 800, 500 } } }) {
        EXPECT_EQ(PopupWindowController::contentSize(c.width, c.height), c.expected)
            << c.width << "x" << c.height;
    }
}

TEST_F(PopupWindowControllerTest, NewWindowIsAPopupOfTheClampedSizeThatReachesItsOpener)
{
    struct Case {
        const char* features;
        PopupWindowController::Size expected;
    };
    for (const Case& c : { Case { "", { 520, 680 } }, Case { "width=100,height=100", { 360, 420 } },
             Case { "width=700,height=500", { 700, 500 } } }) {
        SCOPED_TRACE(c.features);
        PopupWindowController* popup = openFromPage("/popup.html", c.features);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(spinUntil([&] { return showsPage(popup->webView(), "popup.html"); }));
        EXPECT_EQ(popup->ownerID(), instance.id);
        EXPECT_STREQ(gtk_window_get_title(popup->window()), "Opener Service");
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(popup->window())));

        GtkWidget* view = GTK_WIDGET(popup->webView());
        // The result is dropped on purpose: if the size never arrives, the two checks below report
        // the actual width and height.
        spinUntil(
            [&] {
                return gtk_widget_get_width(view) == c.expected.width
                    && gtk_widget_get_height(view) == c.expected.height;
            },
            std::chrono::seconds(10));
        EXPECT_EQ(gtk_widget_get_width(view), c.expected.width);
        EXPECT_EQ(gtk_widget_get_height(view), c.expected.height);

        // window.opener works both ways: the pop-up called into the opener while loading.
        EXPECT_EQ(runInPage(opener.get(), "return window.fromPopup;"), "hello from popup-opener.test");
        EXPECT_EQ(runInPage(popup->webView(), "return window.opener.document.title;"), "Opener");
        // Closing takes the pop-up off the list at once, without a turn of the main loop, and the
        // next round starts with none.
        popup->close();
        EXPECT_TRUE(popups().openPopups().empty());
    }
    EXPECT_TRUE(launcher.opened.empty());
}

TEST_F(PopupWindowControllerTest, ThePageOrTheUserClosingItEndsThePopup)
{
    PopupWindowController* byPage = openFromPage("/popup.html");
    ASSERT_NE(byPage, nullptr);
    ASSERT_TRUE(spinUntil([&] { return showsPage(byPage->webView(), "popup.html"); }));
    runInPage(byPage->webView(), "window.close(); return true;");
    // The page's own close reaches the controller through the main loop and has to be waited for,
    // whereas gtk_window_close below takes effect before it returns.
    ASSERT_TRUE(spinUntil([&] { return popups().openPopups().empty(); }));

    PopupWindowController* byUser = openFromPage("/popup.html");
    ASSERT_NE(byUser, nullptr);
    // Keeps the window object alive past the pop-up, so its visibility can still be read
    // afterwards.
    GRef<GtkWindow> window = GRef<GtkWindow>::retain(byUser->window());
    gtk_window_close(window.get());
    EXPECT_TRUE(popups().openPopups().empty());
    trellisbay::testing::drainMainLoop();
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window.get())));
}

TEST_F(PopupWindowControllerTest, ASignInDetourStaysInThePopup)
{
    PopupWindowController* popup = openFromPage("/popup.html");
    ASSERT_NE(popup, nullptr);
    WebKitWebView* view = popup->webView();
    ASSERT_TRUE(spinUntil([&] { return showsPage(view, "popup.html"); }));

    // Before any sign-in page, a clicked link to another site goes to the browser; the pop-up stays.
    runInPage(view, "document.getElementById('foreign').click(); return true;");
    ASSERT_TRUE(spinUntil([&] { return !launcher.opened.empty(); }));
    EXPECT_EQ(launcher.opened, std::vector<std::string> { "http://foreign.test/index.html" });
    // Lets any load still under way take its course, so the check that the pop-up kept its page is
    // not made too early.
    trellisbay::testing::drainMainLoop();
    EXPECT_TRUE(showsPage(view, "popup-opener.test/popup.html"));
    EXPECT_FALSE(popup->signInSeen());

    // The identity provider's page stays, and from then on so does every other site.
    runInPage(view, "document.getElementById('signin').click(); return true;");
    ASSERT_TRUE(spinUntil([&] { return showsPage(view, "example.okta.com/login.html"); }));
    EXPECT_TRUE(popup->signInSeen());
    runInPage(view, "document.getElementById('onward').click(); return true;");
    ASSERT_TRUE(spinUntil([&] { return showsPage(view, "foreign.test/after.html"); }));
    // The same script load sends a pop-up without a sign-in to the browser; here it stays because
    // signInSeen() is already true.
    runInPage(view, "location.href = 'http://foreign.test/index.html'; return true;");
    ASSERT_TRUE(spinUntil([&] { return showsPage(view, "foreign.test/index.html"); }));
    // The one entry is the link clicked before the sign-in.
    EXPECT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(popups().openPopups().size(), 1u);
}

TEST_F(PopupWindowControllerTest, AForeignMainFrameLoadLeavesWhileAForeignFrameStays)
{
    PopupWindowController* popup = openFromPage("/frames.html");
    ASSERT_NE(popup, nullptr);
    WebKitWebView* view = popup->webView();
    ASSERT_TRUE(spinUntil([&] { return showsPage(view, "frames.html"); }));
    ASSERT_TRUE(spinUntil([&] { return runInPage(view, "return window.widgetLoaded;") == "true"; }));
    // The log shows that the frame's request really went out to the other site, not just that the
    // outer page ran.
    EXPECT_TRUE(requested("GET foreign.test /widget.html"));
    EXPECT_TRUE(launcher.opened.empty());

    // A script's main-frame load of another site goes to the browser; the pop-up keeps its page.
    runInPage(view, "location.href = 'http://foreign.test/index.html'; return true;");
    ASSERT_TRUE(spinUntil([&] { return !launcher.opened.empty(); }));
    EXPECT_EQ(launcher.opened, std::vector<std::string> { "http://foreign.test/index.html" });
    EXPECT_TRUE(
        spinUntil([&] { return showsPage(view, "popup-opener.test/frames.html"); }, std::chrono::seconds(5)))
        << webkit_web_view_get_uri(view);
    // Asks the page itself, so the check does not rest on the address the view reports.
    EXPECT_EQ(runInPage(view, "return location.href;"), "http://popup-opener.test/frames.html");
    EXPECT_EQ(popups().openPopups().size(), 1u);
    // Closed so that the empty list expected at the end speaks for the blank pop-up alone.
    popup->close();

    // A pop-up that never showed a page has nothing left to show once its address has left.
    EXPECT_EQ(runInPage(opener.get(),
                  "const w = window.open('', '_blank'); w.location.href = 'http://foreign.test/after.html'; "
                  "return true;"),
        "true");
    ASSERT_TRUE(spinUntil([&] { return launcher.opened.size() == 2; }));
    EXPECT_EQ(launcher.opened.back(), "http://foreign.test/after.html");
    EXPECT_TRUE(spinUntil([&] { return popups().openPopups().empty(); }));
}

TEST_F(PopupWindowControllerTest, HidingAndShowingEveryPopup)
{
    PopupWindowController* first = openFromPage("/popup.html");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(first->window())));

    popups().setAllHidden(true);
    EXPECT_TRUE(popups().allHidden());
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(first->window())));
    // Opened while locked: ready, but off the screen until unlocked.
    PopupWindowController* second = openFromPage("/popup.html");
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(second->window())));
    // The same value again changes nothing, even for a window shown behind the registry's back.
    gtk_widget_set_visible(GTK_WIDGET(second->window()), TRUE);
    popups().setAllHidden(true);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(second->window())));
    // Hidden again by hand, so that its showing below is the work of setAllHidden(false).
    gtk_widget_set_visible(GTK_WIDGET(second->window()), FALSE);

    popups().setAllHidden(false);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(first->window())));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(second->window())));
}

// Each session factory has its own registry: one that hides or goes away leaves the others' pop-ups
// alone, and closes its own.
TEST_F(PopupWindowControllerTest, ARegistryCountsHidesAndClosesOnlyItsOwn)
{
    PopupWindowController* shown = openFromPage("/popup.html");
    ASSERT_NE(shown, nullptr);
    // Declared outside the block because GLib writes null to this variable when the window goes,
    // which for the second window happens as the registry is destroyed or later.
    GtkWindow* otherWindow = nullptr;
    {
        PopupRegistry other;
        PopupWindowController* elsewhere = other.open(opener.get(), options());
        ASSERT_NE(elsewhere, nullptr);
        otherWindow = elsewhere->window();
        g_object_add_weak_pointer(G_OBJECT(otherWindow), reinterpret_cast<gpointer*>(&otherWindow));
        EXPECT_EQ(other.openPopups(), std::vector<PopupWindowController*> { elsewhere });
        EXPECT_EQ(popups().openPopups(), std::vector<PopupWindowController*> { shown });

        other.setAllHidden(true);
        EXPECT_FALSE(popups().allHidden());
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shown->window())));
        other.closeAll(instance.id);
        EXPECT_TRUE(other.openPopups().empty());
        ASSERT_TRUE(spinUntil([&] { return otherWindow == nullptr; }));
        EXPECT_EQ(popups().openPopups(), std::vector<PopupWindowController*> { shown });
        // Left open on purpose, to give the registry's destructor a pop-up to close.
        ASSERT_NE(other.open(opener.get(), options()), nullptr);
        otherWindow = other.openPopups().front()->window();
        g_object_add_weak_pointer(G_OBJECT(otherWindow), reinterpret_cast<gpointer*>(&otherWindow));
    }
    EXPECT_TRUE(spinUntil([&] { return otherWindow == nullptr; }))
        << "a registry that goes closes its pop-ups";
    EXPECT_EQ(popups().openPopups(), std::vector<PopupWindowController*> { shown });
}

TEST_F(PopupWindowControllerTest, SixPerServiceAndClosingOneServicesPopups)
{
    PopupWindowController::Options other = options();
    other.ownerID = model::Uuid::random();
    // Fills the first owner's allowance. The next open for that owner returns null, while another
    // owner's still succeeds, so the limit is counted per owner.
    for (std::size_t i = 0; i < PopupWindowController::kMostPerOwner; ++i)
        ASSERT_NE(popups().open(opener.get(), options()), nullptr);
    EXPECT_EQ(popups().open(opener.get(), options()), nullptr);
    PopupWindowController* others = popups().open(opener.get(), other);
    ASSERT_NE(others, nullptr);

    // A page's request beyond the limit gets no window.
    EXPECT_EQ(runInPage(opener.get(), "return window.open('/popup.html') === null;"), "true");

    popups().closeAll(instance.id);
    EXPECT_EQ(popups().openPopups(), std::vector<PopupWindowController*> { others });
}

TEST_F(PopupWindowControllerTest, NewWindowsByAddressAndUserAction)
{
    // A foreign site opens in the browser after a press, and nowhere without one.
    EXPECT_EQ(
        runInPage(opener.get(), "return window.open('http://foreign.test/index.html') === null;"), "true");
    // Gives a delayed launch the chance to happen before the list is checked for being empty.
    trellisbay::testing::drainMainLoop();
    EXPECT_TRUE(launcher.opened.empty());
    noteUserInput();
    // The page gets null here too, since the address went to the browser and no pop-up was made.
    EXPECT_EQ(
        runInPage(opener.get(), "return window.open('http://foreign.test/index.html') === null;"), "true");
    EXPECT_EQ(launcher.opened, std::vector<std::string> { "http://foreign.test/index.html" });
    EXPECT_TRUE(popups().openPopups().empty());

    // A pop-up may open a further one under the same rules, for the same service.
    PopupWindowController* popup = openFromPage("http://example.okta.com/login.html");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(spinUntil([&] { return showsPage(popup->webView(), "login.html"); }));
    runInPage(popup->webView(), "window.open('http://popup-opener.test/popup.html'); return true;");
    // openFromPage() runs its script in the opener, so the wait for a pop-up's own pop-up is
    // spelled out: two in all, the newest ready.
    ASSERT_TRUE(spinUntil([&] {
        auto open = popups().openPopups();
        return open.size() == 2 && open.back()->isReady();
    }));
    PopupWindowController* nested = popups().openPopups().back();
    EXPECT_EQ(nested->ownerID(), instance.id);
    EXPECT_STREQ(gtk_window_get_title(nested->window()), "Opener Service");
    popups().closeAll(instance.id);
    EXPECT_TRUE(popups().openPopups().empty());
}

TEST_F(PopupWindowControllerTest, PageDialogsNameThePagesHost)
{
    PopupWindowController* popup = openFromPage("/popup.html");
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(spinUntil([&] { return showsPage(popup->webView(), "popup.html"); }));
    // Not waited for: the page stands still until the dialog is answered.
    webkit_web_view_evaluate_javascript(popup->webView(), "window.confirmed = confirm('<b>Leave</b>?');", -1,
        nullptr, nullptr, nullptr, nullptr, nullptr);
    AdwMessageDialog* dialog = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            if (ADW_IS_MESSAGE_DIALOG(item->data))
                dialog = ADW_MESSAGE_DIALOG(item->data);
        }
        // The list belongs to the caller but the windows in it do not, so just the list is freed.
        g_list_free(toplevels);
        return dialog != nullptr;
    }));
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "popup-opener.test");
    EXPECT_STREQ(adw_message_dialog_get_body(dialog), "<b>Leave</b>?");
    adw_message_dialog_response(dialog, "button0");
    // The script resumes once the dialog is answered, and "true" shows that this response counts
    // as a yes to confirm().
    EXPECT_TRUE(spinUntil([&] { return runInPage(popup->webView(), "return window.confirmed;") == "true"; }));
}

} // namespace
} // namespace trellisbay::web
