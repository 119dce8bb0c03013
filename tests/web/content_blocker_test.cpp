// The content blocker's two rule lists, compiled by WebKit's real filter store and applied to real web
// views whose requests go through the harness's web server, which logs every request it sees.
#include "web/content_blocker.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <vector>

#include "platform/gobject_ref.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "web_test_support.h"

namespace trellisbay::web {

using platform::GRef;
namespace {

namespace fs = std::filesystem;
using trellisbay::testing::drainMainLoop;
using trellisbay::testing::peerSetting;
using trellisbay::testing::readFile;
using trellisbay::testing::ScratchDir;
using trellisbay::testing::spinUntil;
using trellisbay::testing::writeFile;
using trellisbay::web::testing::runInPage;

// Collects the warnings of the default log domain, where the blocker reports failed compilations.
class WarningLog {
public:
    WarningLog()
        : handler_(g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, &WarningLog::onMessage, this))
    {
    }
    ~WarningLog() { g_log_remove_handler(nullptr, handler_); }

    const std::vector<std::string>& lines() const { return lines_; }
    bool has(const std::string& prefix) const
    {
        return std::any_of(
            lines_.begin(), lines_.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }

private:
    static void onMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer self)
    {
        static_cast<WarningLog*>(self)->lines_.emplace_back(message ? message : "");
    }

    guint handler_;
    std::vector<std::string> lines_;
};

constexpr const char* kTrackerFailed = "Trellisbay: tracker rules failed: ";
constexpr const char* kRemoteFailed = "Trellisbay: remote content rules failed: ";

// A rule list that parses as JSON but whose expression WebKit rejects.
const std::string kBadExpression = R"([{"trigger":{"url-filter":"(a"},"action":{"type":"block"}}])";

bool waitReady(const ContentBlocker& blocker)
{
    return spinUntil([&] { return blocker.finished() == 2; });
}

TEST(ContentBlockerRules, TextsAreCompactOrderedBlockRules)
{
    EXPECT_EQ(ContentBlocker::remoteContentRulesJSON(),
        R"([{"trigger":{"url-filter":"^https?://"},"action":{"type":"block"}},)"
        R"({"trigger":{"url-filter":"^wss?://"},"action":{"type":"block"}},)"
        R"({"trigger":{"url-filter":"^ftp://"},"action":{"type":"block"}}])");

    const std::string trackers = ContentBlocker::trackerRulesJSON();
    EXPECT_EQ(
        trackers.rfind(R"([{"trigger":{"url-filter":"^[^:]+://+([^:/]+\\.)?google-analytics\\.com[:/]"},)"
                       R"("action":{"type":"block"}},)",
            0),
        0u);
    EXPECT_EQ(trackers.find_first_of(" \t\r\n"), std::string::npos);

    // JSON reads each doubled backslash as one: the compiler sees one backslash before each literal dot.
    const nlohmann::json rules = nlohmann::json::parse(trackers);
    ASSERT_EQ(rules.size(), ContentBlocker::kTrackerHostCount);
    std::set<std::string_view> distinct;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const std::string_view host = ContentBlocker::trackerHosts()[i];
        distinct.insert(host);
        std::string escaped;
        for (char c : host)
            escaped += c == '.' ? std::string("\\.") : std::string(1, c);
        EXPECT_EQ(rules[i],
            (nlohmann::json {
                { "trigger", { { "url-filter", "^[^:]+://+([^:/]+\\.)?" + escaped + "[:/]" } } },
                { "action", { { "type", "block" } } } }))
            << host;
    }
    EXPECT_EQ(distinct.size(), ContentBlocker::kTrackerHostCount);
    EXPECT_EQ(ContentBlocker::defaultStoreFolder(),
        fs::path(g_get_user_cache_dir()) / "trellisbay" / "content-filters");
}

struct CompletionCase {
    const char* name;
    std::string trackers;
    std::string remoteContent;
    bool storeIsAFile;
    bool trackersCompile;
    bool remoteCompiles;
};

class ContentBlockerCompletion : public ::testing::TestWithParam<CompletionCase> { };

// Whatever the outcome, the requests kept before readiness run once, in order, when both have ended; a
// request handed in later, even from inside a running one, runs at once.
TEST_P(ContentBlockerCompletion, WaitingRequestsRunOnceWhenBothHaveEnded)
{
    const CompletionCase& c = GetParam();
    ScratchDir scratch;
    fs::path folder = scratch.path() / "filters";
    if (c.storeIsAFile)
        writeFile(folder, "not a folder");
    WarningLog log;
    ContentBlocker blocker(folder, { c.trackers, c.remoteContent });

    std::vector<std::string> ran;
    blocker.whenReady([&] {
        EXPECT_EQ(blocker.finished(), 2);
        ran.push_back("first");
        blocker.whenReady([&] { ran.push_back("nested"); });
    });
    EXPECT_FALSE(blocker.started());
    blocker.prepare();
    blocker.prepare();
    EXPECT_TRUE(blocker.started());
    blocker.whenReady([&] { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(blocker.finished(), 0);

    ASSERT_TRUE(waitReady(blocker));
    EXPECT_EQ(ran, (std::vector<std::string> { "first", "nested", "second" }));
    blocker.whenReady([&] { ran.push_back("late"); });
    EXPECT_EQ(ran.back(), "late");
    drainMainLoop();
    EXPECT_EQ(ran.size(), 4u);
    EXPECT_EQ(blocker.finished(), 2);

    EXPECT_EQ(blocker.trackers() != nullptr, c.trackersCompile);
    EXPECT_EQ(blocker.remoteContent() != nullptr, c.remoteCompiles);
    EXPECT_EQ(log.has(kTrackerFailed), !c.trackersCompile);
    EXPECT_EQ(log.has(kRemoteFailed), !c.remoteCompiles);
    if (blocker.trackers()) {
        EXPECT_STREQ(webkit_user_content_filter_get_identifier(blocker.trackers()), "trellisbay-trackers-1");
    }
    if (blocker.remoteContent()) {
        EXPECT_STREQ(webkit_user_content_filter_get_identifier(blocker.remoteContent()),
            "trellisbay-remote-content-1");
    }

    GRef<WebKitUserContentManager> manager
        = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    EXPECT_EQ(blocker.addTrackers(manager.get()), c.trackersCompile);
    EXPECT_EQ(blocker.addRemoteContent(manager.get()), c.remoteCompiles);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ContentBlockerCompletion,
    ::testing::Values(CompletionCase { "both_compile", ContentBlocker::trackerRulesJSON(),
                          ContentBlocker::remoteContentRulesJSON(), false, true, true },
        CompletionCase { "trackers_not_json", "[{\"trigger\":", ContentBlocker::remoteContentRulesJSON(),
            false, false, true },
        CompletionCase {
            "remote_bad_expression", ContentBlocker::trackerRulesJSON(), kBadExpression, false, true, false },
        CompletionCase { "store_folder_is_a_file", ContentBlocker::trackerRulesJSON(),
            ContentBlocker::remoteContentRulesJSON(), true, false, false }),
    [](const ::testing::TestParamInfo<CompletionCase>& param) { return std::string(param.param.name); });

std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The lists land in the blocker's own private folder, and preparing again compiles nothing: a second
// blocker on another folder, started afterwards, ends before anything of the first one changes.
TEST(ContentBlockerStore, CompilesOnceIntoItsOwnFolder)
{
    ScratchDir scratch;
    const fs::path folder = scratch.path() / "cache" / "trellisbay" / "content-filters";
    WarningLog log;
    ContentBlocker blocker(folder);
    int ran = 0;
    blocker.whenReady([&] { ++ran; });
    blocker.prepare();
    ASSERT_TRUE(waitReady(blocker));
    EXPECT_TRUE(log.lines().empty());

    struct stat info { };
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::vector<std::string> files = filesIn(folder);
    EXPECT_EQ(files.size(), 2u);
    for (const char* identifier : { "trellisbay-trackers-1", "trellisbay-remote-content-1" })
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [&](const std::string& name) {
            return name.find(identifier) != std::string::npos;
        })) << identifier;
    EXPECT_EQ(filesIn(scratch.path()), (std::vector<std::string> { "cache" }));

    WebKitUserContentFilter* const trackers = blocker.trackers();
    WebKitUserContentFilter* const remote = blocker.remoteContent();
    blocker.prepare();
    ContentBlocker later(scratch.path() / "later");
    later.prepare();
    ASSERT_TRUE(waitReady(later));
    drainMainLoop();
    EXPECT_EQ(blocker.finished(), 2);
    EXPECT_EQ(blocker.trackers(), trackers);
    EXPECT_EQ(blocker.remoteContent(), remote);
    EXPECT_EQ(ran, 1);
}

// A blocker that goes away while WebKit compiles drops the results and its kept requests, logging nothing.
TEST(ContentBlockerStore, GoneBlockerDropsLateResults)
{
    ScratchDir scratch;
    WarningLog log;
    bool ran = false;
    auto gone = std::make_unique<ContentBlocker>(scratch.path() / "filters");
    gone->whenReady([&] { ran = true; });
    gone->prepare();
    gone.reset();

    ContentBlocker other(scratch.path() / "filters");
    other.prepare();
    ASSERT_TRUE(waitReady(other));
    drainMainLoop();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(log.lines().empty());
}

// A web view of the test's own, on an ephemeral network session that reaches every host name through the
// harness's web server.
class FilteredView {
public:
    explicit FilteredView(const std::string& port)
        : context_(GRef<WebKitWebContext>::adopt(webkit_web_context_new()))
        , network_(GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral()))
        , content_(GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()))
    {
        const std::string proxyURI = "http://127.0.0.1:" + port;
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(proxyURI.c_str(), nullptr);
        webkit_network_session_set_proxy_settings(network_.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
        GRef<WebKitSettings> settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
        webkit_settings_set_hardware_acceleration_policy(
            settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        view_ = GRef<WebKitWebView>::retain(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
            context_.get(), "network-session", network_.get(), "user-content-manager", content_.get(),
            "settings", settings.get(), nullptr)));
        g_signal_connect(view_.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(view_.get(), "load-failed", G_CALLBACK(onLoadFailed), this);
    }
    ~FilteredView() { g_signal_handlers_disconnect_by_data(view_.get(), this); }

    WebKitWebView* view() const { return view_.get(); }
    WebKitUserContentManager* content() const { return content_.get(); }

    // Loads and waits until the load has ended; answers whether it ended without failing.
    bool load(const std::string& address)
    {
        ended_ = failed_ = false;
        webkit_web_view_load_uri(view_.get(), address.c_str());
        return spinUntil([&] { return ended_; }) && !failed_;
    }
    bool loadHTML(const std::string& html)
    {
        ended_ = failed_ = false;
        webkit_web_view_load_html(view_.get(), html.c_str(), nullptr);
        return spinUntil([&] { return ended_; }) && !failed_;
    }

private:
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
    {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<FilteredView*>(self)->ended_ = true;
    }
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, const char*, GError*, gpointer self)
    {
        static_cast<FilteredView*>(self)->failed_ = true;
        return FALSE;
    }

    GRef<WebKitWebContext> context_;
    GRef<WebKitNetworkSession> network_;
    GRef<WebKitUserContentManager> content_;
    GRef<WebKitWebView> view_;
    bool ended_ = false;
    bool failed_ = false;
};

// Opens a WebSocket from the page and answers "ended" once it failed or closed (the server speaks none).
std::string openSocket(WebKitWebView* view, const std::string& address)
{
    return runInPage(view,
        "const socket = new WebSocket('" + address
            + "');"
              "return await new Promise((done) => {"
              "  socket.onerror = () => done('ended'); socket.onclose = () => done('ended');"
              "  socket.onopen = () => done('open'); });");
}

class ContentBlockerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTP_PORT");
        web::testing::initDesktop();
        port = *peerSetting("TRELLISBAY_TEST_HTTP_PORT");
        log = *peerSetting("TRELLISBAY_TEST_HTTP_LOG");
        blocker = std::make_unique<ContentBlocker>(scratch.path() / "filters");
        blocker->prepare();
        ASSERT_TRUE(waitReady(*blocker));
    }

    // A token of this load, so that the server's log tells its requests from those of every other load.
    static std::string freshToken()
    {
        gchar* uuid = g_uuid_string_random();
        std::string token = uuid;
        g_free(uuid);
        return token;
    }

    bool requested(const std::string& host, const std::string& pathAndQuery) const
    {
        return readFile(log).find("GET " + host + " " + pathAndQuery + "\n") != std::string::npos;
    }

    ScratchDir scratch;
    std::string port;
    fs::path log;
    std::unique_ptr<ContentBlocker> blocker;
};

struct TrackerCase {
    const char* address; // requested by the page with "?<token>" appended
    const char* loggedHost;
    bool blocked;
};

// A listed host and every subdomain of it is blocked on any port and path; a host that only ends with the
// same letters, or continues after them, is not; nor is the parent of a listed subdomain.
TEST_F(ContentBlockerViewTest, TrackerRulesBlockListedHostsAndTheirSubdomainsOnly)
{
    const std::vector<TrackerCase> cases = {
        { "http://doubleclick.net/pixel.png", "doubleclick.net", true },
        { "http://ad.doubleclick.net/pixel.png", "ad.doubleclick.net", true },
        { "http://a.b.doubleclick.net:8080/deep/pixel.png", "a.b.doubleclick.net", true },
        { "http://WWW.Google-Analytics.COM/collect", "www.google-analytics.com", true },
        { "http://px.ads.linkedin.com/track", "px.ads.linkedin.com", true },
        { "http://notdoubleclick.net.example/pixel.png", "notdoubleclick.net.example", false },
        { "http://xdoubleclick.net/pixel.png", "xdoubleclick.net", false },
        { "http://doubleclick.net.example/pixel.png", "doubleclick.net.example", false },
        { "http://linkedin.com/track", "linkedin.com", false },
        { "http://blocker-page.test/pixel.png", "blocker-page.test", false },
    };
    auto pathOf = [](const std::string& address) {
        const std::size_t slash = address.find('/', address.find("://") + 3);
        return address.substr(slash);
    };
    auto loadPage = [&](FilteredView& view, const std::string& token) {
        nlohmann::json addresses = nlohmann::json::array();
        for (const TrackerCase& c : cases)
            addresses.push_back(c.address);
        // The page is served by the harness; it loads each address of its query's list as an image.
        gchar* escaped = g_uri_escape_string(addresses.dump().c_str(), nullptr, FALSE);
        const std::string query = escaped;
        g_free(escaped);
        return view.load("http://blocker-page.test/trackers.html?token=" + token + "&load=" + query);
    };

    FilteredView plain(port);
    const std::string control = freshToken();
    ASSERT_TRUE(loadPage(plain, control));

    FilteredView filtered(port);
    ASSERT_TRUE(blocker->addTrackers(filtered.content()));
    const std::string token = freshToken();
    ASSERT_TRUE(loadPage(filtered, token));

    for (const TrackerCase& c : cases) {
        const std::string path = pathOf(c.address);
        // Without the list every address reaches the server: what is missing below was blocked.
        EXPECT_TRUE(requested(c.loggedHost, path + "?" + control)) << c.address << " (no list)";
        EXPECT_EQ(requested(c.loggedHost, path + "?" + token), !c.blocked) << c.address;
    }

    // Other schemes are blocked alike.
    EXPECT_EQ(openSocket(plain.view(), "ws://live.doubleclick.net/socket?" + control), "ended");
    EXPECT_EQ(openSocket(filtered.view(), "ws://live.doubleclick.net/socket?" + token), "ended");
    EXPECT_TRUE(requested("live.doubleclick.net", "/socket?" + control));
    EXPECT_FALSE(requested("live.doubleclick.net", "/socket?" + token));

    // A page of a tracker host is not loaded at all.
    const std::string page = freshToken();
    EXPECT_FALSE(filtered.load("http://ad.doubleclick.net/page.html?" + page));
    EXPECT_FALSE(requested("ad.doubleclick.net", "/page.html?" + page));
}

// What the mail body view relies on: with the list every http(s) and ws(s) load is stopped, while the
// document itself (about:blank) and data addresses load as before.
TEST_F(ContentBlockerViewTest, RemoteContentListBlocksNetworkLoadsOnly)
{
    for (const bool withList : { false, true }) {
        SCOPED_TRACE(withList ? "with the list" : "without it");
        FilteredView view(port);
        if (withList) {
            ASSERT_TRUE(blocker->addRemoteContent(view.content()));
        }
        const std::string token = freshToken();
        const std::string html = "<!doctype html><html><head>"
                                 "<link rel=stylesheet href='http://remote-style.test/mail.css?"
            + token + "'></head><body><img src='http://remote-image.test/pixel.png?" + token
            + "'><img id=inline "
              "src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
              "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='></body></html>";
        ASSERT_TRUE(view.loadHTML(html));
        EXPECT_EQ(openSocket(view.view(), "ws://remote-socket.test/socket?" + token), "ended");

        EXPECT_EQ(requested("remote-style.test", "/mail.css?" + token), !withList);
        EXPECT_EQ(requested("remote-image.test", "/pixel.png?" + token), !withList);
        EXPECT_EQ(requested("remote-socket.test", "/socket?" + token), !withList);
        EXPECT_EQ(runInPage(view.view(), "return document.getElementById('inline').naturalWidth;"), "1");
        EXPECT_EQ(runInPage(view.view(), "return location.href;"), "about:blank");
    }
}

} // namespace
} // namespace trellisbay::web
