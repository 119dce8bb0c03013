// The mail body view in real WebKit views under Xvfb, on HTML mail whose every way of reaching out points
// at the harness's web server, which logs each request it sees.
#include "web/mail_body_view.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/uri_launcher.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "ui/ui_probe.h"
#include "web/content_blocker.h"
#include "web/web_test_support.h"

// Last: Xlib's macros clash with the declarations above.
#include "support/x_keyboard.h"

namespace trellisbay::web {
namespace {

using trellisbay::testing::peerSetting;
using trellisbay::testing::readFile;
using trellisbay::testing::ScratchDir;
using trellisbay::testing::spinUntil;
using trellisbay::testing::XPointer;

class RecordingLauncher : public platform::UriLauncher {
public:
    void open(const std::string& uri) override { opened.push_back(uri); }
    std::vector<std::string> opened;
};

// Counts the documents a web view finished loading.
class LoadCounter {
public:
    // Holds the view, which may leave its window first.
    explicit LoadCounter(WebKitWebView* view)
        : view_(WEBKIT_WEB_VIEW(g_object_ref(view)))
        , handler_(g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this))
    {
    }
    ~LoadCounter()
    {
        g_signal_handler_disconnect(view_, handler_);
        g_object_unref(view_);
    }
    int finished() const { return finished_; }
    bool waitFor(int count) const
    {
        return spinUntil([&] { return finished_ >= count; });
    }

private:
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
    {
        if (event == WEBKIT_LOAD_FINISHED)
            ++static_cast<LoadCounter*>(self)->finished_;
    }
    WebKitWebView* view_;
    gulong handler_;
    int finished_ = 0;
};

class MailBodyViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTP_PORT");
        trellisbay::testing::initGtkForTests();
        web::testing::initDesktop();
        port = *peerSetting("TRELLISBAY_TEST_HTTP_PORT");
        log = *peerSetting("TRELLISBAY_TEST_HTTP_LOG");
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(600, 400);
        window->present();
    }

    std::shared_ptr<web::ContentBlocker> readyBlocker(
        web::ContentBlocker::RuleTexts rules = web::ContentBlocker::defaultRules())
    {
        auto made = std::make_shared<web::ContentBlocker>(scratch.path() / "filters", std::move(rules));
        made->prepare();
        EXPECT_TRUE(spinUntil([&] { return made->isReady(); }));
        return made;
    }

    // How often the server saw a GET of `path`.
    int requests(const std::string& path) const
    {
        std::string text = readFile(log);
        std::string needle = "GET 127.0.0.1 " + path + "\n";
        int count = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }
    int requestsUnder(const std::string& prefix) const
    {
        std::string text = readFile(log);
        std::string needle = "GET 127.0.0.1 " + prefix;
        int count = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            ++count;
        return count;
    }

    static std::string replaced(std::string text, const std::string& what, const std::string& with)
    {
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
            text.replace(at, what.size(), with);
        return text;
    }

    ScratchDir scratch;
    std::string port;
    std::string log;
    RecordingLauncher launcher;
    std::unique_ptr<Gtk::Window> window;
};

struct ReachCase {
    const char* name;
    const char* html; // {B} stands for this case's base address
    std::vector<const char*> fetchedAfterLoad; // paths below {B}, each requested once after "Load"
    std::vector<const char*> neverFetched; // paths below {B} that neither document requests
};

// While remote content is blocked no way of reaching out makes a request; after "Load" images come over
// http, and style sheets (https only), fonts, frames, media, prefetches, refreshes, forms and scripts
// still do not.
TEST_F(MailBodyViewTest, NothingIsFetchedBeforeLoadAndOnlyImagesAndStylesAfter)
{
    const std::vector<ReachCase> cases = {
        { "img", R"~(<img src="{B}/img.png" width="10" height="10">)~", { "/img.png" }, {} },
        { "srcset", R"~(<img srcset="{B}/srcset.png 1x" width="10" height="10" alt="s">)~", { "/srcset.png" },
            {} },
        { "css-url", R"~(<div style="width:10px;height:10px;background-image:url({B}/bg.png)"></div>)~",
            { "/bg.png" }, {} },
        // Style sheets come over https only, even after "Load".
        { "import", R"~(<style>@import url("{B}/import.css");</style><p>x</p>)~", {}, { "/import.css" } },
        { "stylesheet", R"~(<link rel="stylesheet" href="{B}/sheet.css"><p>x</p>)~", {}, { "/sheet.css" } },
        { "table-background", R"~(<table background="{B}/table.png"><tr><td>cell</td></tr></table>)~",
            { "/table.png" }, {} },
        { "svg-image",
            R"~(<svg width="10" height="10"><image href="{B}/svg.png" width="10" height="10"/></svg>)~",
            { "/svg.png" }, {} },
        { "font",
            R"~(<style>@font-face{font-family:remote;src:url({B}/font.woff)}p{font-family:remote}</style><p>text</p>)~",
            {}, { "/font.woff" } },
        { "prefetch",
            R"~(<link rel="prefetch" href="{B}/prefetch"><link rel="preconnect" href="{B}/preconnect"><p>x</p>)~",
            {}, { "/prefetch", "/preconnect" } },
        { "meta-refresh", R"~(<meta http-equiv="refresh" content="0;url={B}/refresh"><p>x</p>)~", {},
            { "/refresh" } },
        { "form", R"~(<form action="{B}/form" method="post"><input name="a" value="b" autofocus></form>)~",
            {}, { "/form" } },
        { "iframe",
            R"~(<iframe src="{B}/frame.html"></iframe><frameset><frame src="{B}/frame2.html"></frameset>)~",
            {}, { "/frame.html", "/frame2.html" } },
        { "media",
            R"~(<video src="{B}/video.mp4" autoplay></video><audio src="{B}/audio.ogg" autoplay></audio>)~",
            {}, { "/video.mp4", "/audio.ogg" } },
        { "video-poster", R"~(<video poster="{B}/poster.png" width="10" height="10"></video>)~", {},
            { "/poster.png" } },
        { "object", R"~(<object data="{B}/object.swf"></object><embed src="{B}/embed.swf">)~", {},
            { "/object.swf", "/embed.swf" } },
        { "script",
            R"~(<script src="{B}/script.js"></script><script>new Image().src="{B}/inline.png"</script><img src="data:," onerror="new Image().src='{B}/handler.png'">)~",
            {}, { "/script.js", "/inline.png", "/handler.png" } },
    };
    auto blocker = readyBlocker();
    ASSERT_NE(blocker->remoteContent(), nullptr);
    gchar* uuid = g_uuid_string_random();
    std::string run = uuid;
    g_free(uuid);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string prefix = "/mail-body-" + run + "/" + c.name;
        std::string html = replaced(c.html, "{B}", "http://127.0.0.1:" + port + prefix);
        auto* view = Gtk::make_managed<MailBodyView>(blocker, launcher);
        window->set_child(*view);
        LoadCounter loads(view->view());

        view->show(html, false);
        ASSERT_TRUE(loads.waitFor(1));
        EXPECT_TRUE(view->blocksRemoteContent());
        EXPECT_EQ(requestsUnder(prefix), 0);

        view->show(html, true);
        ASSERT_TRUE(loads.waitFor(2));
        EXPECT_FALSE(view->blocksRemoteContent());
        for (const char* path : c.fetchedAfterLoad)
            EXPECT_TRUE(spinUntil([&] { return requests(prefix + path) >= 1; })) << path;
        // Each once: a request from the blocked document would have made it twice.
        for (const char* path : c.fetchedAfterLoad)
            EXPECT_EQ(requests(prefix + path), 1) << path;
        for (const char* path : c.neverFetched)
            EXPECT_EQ(requests(prefix + path), 0) << path;
        EXPECT_TRUE(launcher.opened.empty());
        window->unset_child();
    }
}

TEST_F(MailBodyViewTest, ScriptsNeverRunInEitherState)
{
    auto blocker = readyBlocker();
    const std::string html = R"~(<title>quiet</title><script>document.title = "ran";</script>)~"
                             R"~(<img src="data:," onerror="document.title = 'handler ran'">)~"
                             R"~(<a id="a" href="javascript:document.title='link ran'">x</a>)~";
    for (bool remote : { false, true }) {
        SCOPED_TRACE(remote);
        auto* view = Gtk::make_managed<MailBodyView>(blocker, launcher);
        window->set_child(*view);
        LoadCounter loads(view->view());
        view->show(html, remote);
        ASSERT_TRUE(loads.waitFor(1));
        // The title element is read (the document got this far), the scripts did not change it.
        ASSERT_TRUE(spinUntil([&] { return webkit_web_view_get_title(view->view()) != nullptr; }));
        EXPECT_STREQ(webkit_web_view_get_title(view->view()), "quiet");
        EXPECT_STREQ(webkit_web_view_get_uri(view->view()), "about:blank");
        window->unset_child();
    }
}

// The same state again loads nothing; a change of the state loads the other document.
TEST_F(MailBodyViewTest, OnlyAChangeOfTheRemoteStateLoads)
{
    auto blocker = readyBlocker();
    auto* view = Gtk::make_managed<MailBodyView>(blocker, launcher);
    window->set_child(*view);
    LoadCounter loads(view->view());
    EXPECT_EQ(view->loadedRemote(), std::nullopt);
    view->show("<p>one</p>", false);
    ASSERT_TRUE(loads.waitFor(1));
    view->show("<p>two</p>", false);
    view->show("<p>three</p>", true);
    ASSERT_TRUE(loads.waitFor(2));
    // Had the second call loaded, the third load would be the third one finished.
    EXPECT_EQ(loads.finished(), 2);
    EXPECT_EQ(view->loadedRemote(), true);
}

// A blocked load queued while the lists compile drops itself once "Load" asked for the allowed document,
// and one whose view has gone never reaches it.
TEST_F(MailBodyViewTest, AQueuedLoadDropsItselfWhenStaleOrItsViewHasGone)
{
    auto blocker = std::make_shared<web::ContentBlocker>(scratch.path() / "filters");
    auto* view = Gtk::make_managed<MailBodyView>(blocker, launcher);
    window->set_child(*view);
    LoadCounter loads(view->view());
    {
        auto gone = std::make_unique<MailBodyView>(blocker, launcher);
        gone->show("<p>gone</p>", false);
    }
    const std::string html = "<p>x</p>";
    view->show(html, false);
    EXPECT_EQ(view->loadedRemote(), false);
    EXPECT_EQ(webkit_web_view_get_uri(view->view()), nullptr); // waits for the lists
    view->show(html, true);
    ASSERT_TRUE(loads.waitFor(1));

    bool laterRequestRan = false;
    blocker->prepare();
    // Requests run in order: when this one runs, the view's queued load has had its turn.
    blocker->whenReady([&] { laterRequestRan = true; });
    ASSERT_TRUE(spinUntil([&] { return laterRequestRan; }));
    EXPECT_FALSE(view->blocksRemoteContent());
    EXPECT_EQ(view->loadedRemote(), true);
    EXPECT_FALSE(webkit_web_view_is_loading(view->view()));
}

// Without a compiled remote-content list the blocked document still loads, and its policy alone keeps
// the image out.
TEST_F(MailBodyViewTest, AFailedRuleListLeavesThePolicyToBlock)
{
    auto rules = web::ContentBlocker::defaultRules();
    rules.remoteContent = "not a rule list";
    auto blocker = readyBlocker(rules);
    ASSERT_EQ(blocker->remoteContent(), nullptr);
    std::string path = "/mail-body-failed-rules-" + std::to_string(g_get_real_time()) + ".png";
    auto* view = Gtk::make_managed<MailBodyView>(blocker, launcher);
    window->set_child(*view);
    LoadCounter loads(view->view());
    view->show("<title>shown</title><img src=\"http://127.0.0.1:" + port + path + "\">", false);
    ASSERT_TRUE(loads.waitFor(1));
    EXPECT_FALSE(view->blocksRemoteContent());
    ASSERT_TRUE(spinUntil([&] { return webkit_web_view_get_title(view->view()) != nullptr; }));
    EXPECT_STREQ(webkit_web_view_get_title(view->view()), "shown");
    EXPECT_EQ(requests(path), 0);
}

// A click on a link opens http, https and mailto addresses outside, also for target=_blank, and leaves
// the view on the message; a link of any other scheme does nothing.
TEST_F(MailBodyViewTest, ClickedLinksOpenOutsideOnlyForWebAndMailAddresses)
{
    XPointer pointer;
    if (!pointer.available()) {
        // The harness's Xvfb carries XTest: without it there this test would pass by never running.
        if (trellisbay::testing::underPeerHarness())
            FAIL() << "the harness's X display offers no XTest (libXtst.so.6 with XTestFakeButtonEvent)";
        GTEST_SKIP() << "needs an X display with the XTest extension";
    }
    struct Case {
        const char* href;
        const char* target;
        const char* opened; // as WebKit hands it over; nullptr when nothing opens
    };
    // Each link that does nothing comes before one that opens: when that one has arrived, the click
    // before it has had its answer.
    const std::vector<Case> cases = {
        { "ftp://example.org/file", "", nullptr },
        { "HTTPS://example.org/upper", "", "https://example.org/upper" },
        { "file:///etc/passwd", "_blank", nullptr },
        { "https://example.org/blank", "_blank", "https://example.org/blank" },
        { "javascript:void(0)", "", nullptr },
        { "mailto:ann@example.org", "", "mailto:ann@example.org" },
    };
    auto blocker = readyBlocker();
    std::size_t opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.href);
        auto* view = Gtk::make_managed<MailBodyView>(blocker, launcher);
        window->set_child(*view);
        LoadCounter loads(view->view());
        view->show(std::string("<a href=\"") + c.href + "\" target=\"" + c.target
                + "\" style=\"display:block;position:fixed;inset:0\">link</a>",
            false);
        ASSERT_TRUE(loads.waitFor(1));
        ASSERT_TRUE(spinUntil([&] { return view->get_width() > 100 && view->get_height() > 100; }));
        pointer.click(window->get_surface()->gobj(), view->get_width() / 2, view->get_height() / 2);
        if (c.opened) {
            ASSERT_TRUE(spinUntil([&] { return launcher.opened.size() > opened; }));
            EXPECT_EQ(launcher.opened.back(), c.opened);
            ++opened;
        }
        EXPECT_EQ(launcher.opened.size(), opened);
        EXPECT_STREQ(webkit_web_view_get_uri(view->view()), "about:blank");
        window->unset_child();
    }
}

TEST(MailBodyViewDocument, IsThePolicyAndStyleAroundThePartUnchanged)
{
    const std::string head = "<!doctype html><html><head><meta charset=\"utf-8\">\n"
                             "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    const std::string tail = "\">\n<style>body{font:14px -apple-system,sans-serif;margin:16px;"
                             "word-wrap:break-word;background:#fff;color:#111}\n"
                             "img{max-width:100%;height:auto}</style></head><body>";
    const std::string part = "<p a=\"&quot;\">x</p></body><script>";
    EXPECT_EQ(MailBodyView::document(part, false),
        head
            + "default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:; "
              "form-action 'none'"
            + tail + part + "</body></html>");
    EXPECT_EQ(MailBodyView::document(part, true),
        head
            + "default-src 'none'; img-src data: https: http:; style-src 'unsafe-inline' https:; "
              "font-src data:; form-action 'none'"
            + tail + part + "</body></html>");
}

TEST(MailBodyViewNavigation, LinksOpenOutsideAndOnlyTheDocumentLoadsInside)
{
    using N = MailBodyView::Navigation;
    struct Case {
        bool link;
        const char* uri;
        N answer;
    };
    const std::vector<Case> cases = {
        { true, "https://example.org/a", N::openOutside },
        { true, "HTTPS://EXAMPLE.ORG/", N::openOutside },
        { true, "http://example.org", N::openOutside },
        { true, "mailto:ann@example.org", N::openOutside },
        { true, "ftp://example.org/f", N::cancel },
        { true, "file:///etc/passwd", N::cancel },
        { true, "javascript:alert(1)", N::cancel },
        { true, "about:blank", N::cancel },
        { true, "", N::cancel },
        { false, "about:blank", N::allow },
        { false, "about:srcdoc", N::allow },
        { false, "ABOUT:blank", N::cancel }, // as written
        { false, "http://example.org/refresh", N::cancel },
        { false, "data:text/html,x", N::cancel },
        { false, "no scheme", N::cancel },
        { false, "", N::cancel },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailBodyView::decide(c.link, c.uri), c.answer) << c.link << " " << c.uri;
}

} // namespace
} // namespace trellisbay::web
