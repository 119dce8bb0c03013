#include "web/content_blocker.h"

#include <glib/gstdio.h>

#include <utility>

namespace trellisbay::web {

namespace {

// Analytics and tag management, ad networks and services, audience measurement, session recording and
// product analytics, the pixels of a search engine and three social networks, app attribution, performance
// monitoring, content recommendation, retargeting, an ad exchange and a support chat's content host.
constexpr std::array<std::string_view, ContentBlocker::kTrackerHostCount> kTrackerHosts = {
    "google-analytics.com",
    "googletagmanager.com",
    "doubleclick.net",
    "googlesyndication.com",
    "googleadservices.com",
    "amazon-adsystem.com",
    "adsrvr.org",
    "moatads.com",
    "scorecardresearch.com",
    "quantserve.com",
    "chartbeat.com",
    "hotjar.com",
    "clarity.ms",
    "fullstory.com",
    "mouseflow.com",
    "mixpanel.com",
    "segment.io",
    "amplitude.com",
    "bat.bing.com",
    "connect.facebook.net",
    "analytics.twitter.com",
    "px.ads.linkedin.com",
    "appsflyer.com",
    "adjust.com",
    "nr-data.net",
    "taboola.com",
    "outbrain.com",
    "criteo.com",
    "adnxs.com",
    "intercomcdn.com",
};

// One rule as WebKit's content blocker JSON, without white space and with the keys in this order. The
// filter is written as it stands in the JSON text (backslashes already doubled).
std::string blockRule(std::string_view urlFilter)
{
    std::string rule = R"({"trigger":{"url-filter":")";
    rule += urlFilter;
    rule += R"("},"action":{"type":"block"}})";
    return rule;
}

std::string ruleList(const std::vector<std::string>& rules)
{
    std::string list = "[";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (i > 0)
            list += ',';
        list += rules[i];
    }
    list += ']';
    return list;
}

} // namespace

struct ContentBlocker::Pending {
    std::weak_ptr<ContentBlocker*> blocker;
    List list;
};

std::filesystem::path ContentBlocker::defaultStoreFolder()
{
    return std::filesystem::path(g_get_user_cache_dir()) / "trellisbay" / "content-filters";
}

ContentBlocker::ContentBlocker(std::filesystem::path storeFolder, RuleTexts rules)
    : storeFolder_(std::move(storeFolder))
    , rules_(std::move(rules))
    , cancellable_(GRef<GCancellable>::adopt(g_cancellable_new()))
{
}

ContentBlocker::~ContentBlocker()
{
    g_cancellable_cancel(cancellable_.get());
}

void ContentBlocker::prepare()
{
    if (started_)
        return;
    started_ = true;
    // Private to the user before WebKit writes into it. When the folder cannot be made, both compilations
    // fail, are logged and count as finished.
    g_mkdir_with_parents(storeFolder_.c_str(), 0700);
    store_ = GRef<WebKitUserContentFilterStore>::adopt(
        webkit_user_content_filter_store_new(storeFolder_.c_str()));
    compile(List::trackers, rules_.trackers, kTrackersIdentifier);
    compile(List::remoteContent, rules_.remoteContent, kRemoteContentIdentifier);
}

void ContentBlocker::compile(List list, const std::string& rules, const char* identifier)
{
    GBytes* source = g_bytes_new(rules.data(), rules.size());
    webkit_user_content_filter_store_save(
        store_.get(), identifier, source, cancellable_.get(), onSaved, new Pending { self_, list });
    g_bytes_unref(source);
}

void ContentBlocker::onSaved(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    FilterRef filter(webkit_user_content_filter_store_save_finish(
        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error));
    if (std::shared_ptr<ContentBlocker*> blocker = pending->blocker.lock())
        (*blocker)->compiled(pending->list, std::move(filter), error);
    g_clear_error(&error);
}

void ContentBlocker::compiled(List list, FilterRef filter, const GError* error)
{
    const bool trackerList = list == List::trackers;
    if (error || !filter) {
        g_warning("%s%s",
            trackerList ? "Trellisbay: tracker rules failed: " : "Trellisbay: remote content rules failed: ",
            error ? error->message : "no list was made");
        filter.reset();
    }
    (trackerList ? trackers_ : remoteContent_) = std::move(filter);
    if (finished_ < 2)
        ++finished_;
    runWaiting();
}

void ContentBlocker::runWaiting()
{
    if (finished_ < 2)
        return;
    // Taken out first: a request may hand in another one, which then runs at once.
    std::vector<std::function<void()>> requests = std::exchange(waiting_, {});
    for (std::function<void()>& request : requests)
        request();
}

void ContentBlocker::whenReady(std::function<void()> request)
{
    if (!request)
        return;
    if (finished_ == 2)
        request();
    else
        waiting_.push_back(std::move(request));
}

bool ContentBlocker::addTrackers(WebKitUserContentManager* manager) const
{
    if (!trackers_ || !manager)
        return false;
    webkit_user_content_manager_add_filter(manager, trackers_.get());
    return true;
}

bool ContentBlocker::addRemoteContent(WebKitUserContentManager* manager) const
{
    if (!remoteContent_ || !manager)
        return false;
    webkit_user_content_manager_add_filter(manager, remoteContent_.get());
    return true;
}

const std::array<std::string_view, ContentBlocker::kTrackerHostCount>& ContentBlocker::trackerHosts()
{
    return kTrackerHosts;
}

std::string ContentBlocker::trackerRulesJSON()
{
    std::vector<std::string> rules;
    rules.reserve(kTrackerHosts.size());
    for (std::string_view host : kTrackerHosts) {
        // In the JSON text a literal dot of the expression is written as two backslashes and the dot.
        std::string filter = R"(^[^:]+://+([^:/]+\\.)?)";
        for (char c : host) {
            if (c == '.')
                filter += R"(\\.)";
            else
                filter += c;
        }
        filter += "[:/]";
        rules.push_back(blockRule(filter));
    }
    return ruleList(rules);
}

const std::string& ContentBlocker::remoteContentRulesJSON()
{
    static const std::string text
        = ruleList({ blockRule("^https?://"), blockRule("^wss?://"), blockRule("^ftp://") });
    return text;
}

ContentBlocker::RuleTexts ContentBlocker::defaultRules()
{
    return { trackerRulesJSON(), remoteContentRulesJSON() };
}

} // namespace trellisbay::web
