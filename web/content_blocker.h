// Compiles, once per run, the two content rule lists of the web views and hands them out: the tracker list
// for service sessions that block trackers and the remote-content list for the mail body view.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit/webkit.h>

#include "platform/gobject_ref.h"
#include "web/content_rules.h"

namespace trellisbay::web {

using platform::GRef;

// Both lists compile at once in WebKit's background queue; their completions arrive on the main loop in
// either order. A user that needs a list before both have ended hands a request to `whenReady`, and the
// requests run once both compilations have ended, whether they succeeded or not.
//
// A service session that blocks trackers:
//     blocker.whenReady([weak] { if (auto s = weak.lock()) s->attachTrackerRules(); });
// where attachTrackerRules() calls addTrackers(contentManager) and reloads a shown page when it answers true.
class ContentBlocker final : public ContentRules {
public:
    // The texts handed to the store, WebKit's content blocker JSON.
    struct RuleTexts {
        std::string trackers;
        std::string remoteContent;
    };

    static constexpr const char* kTrackersIdentifier = "trellisbay-trackers-1";
    static constexpr const char* kRemoteContentIdentifier = "trellisbay-remote-content-1";
    static constexpr std::size_t kTrackerHostCount = 30;

    // Where the application's blocker keeps its store; the session factory makes it there.
    // g_get_user_cache_dir()/trellisbay/content-filters
    static std::filesystem::path defaultStoreFolder();

    // A blocker on a store of its own in `storeFolder`. Other rule texts are for tests.
    explicit ContentBlocker(std::filesystem::path storeFolder, RuleTexts rules = defaultRules());
    ~ContentBlocker() override;
    ContentBlocker(const ContentBlocker&) = delete;
    ContentBlocker& operator=(const ContentBlocker&) = delete;

    // Starts both compilations the first time it is called; later calls do nothing, even when the first
    // compilations failed (there is no retry within a run).
    void prepare() override;

    bool started() const override { return started_; }
    // How many of the two compilations have ended, successfully or not: 0, 1 or 2.
    int finished() const override { return finished_; }

    // The compiled lists, borrowed from the blocker; null until compiled, and for the rest of the run when
    // the compilation failed.
    WebKitUserContentFilter* trackers() const { return trackers_.get(); }
    WebKitUserContentFilter* remoteContent() const { return remoteContent_.get(); }

    // Runs `request` at once when both compilations have ended; otherwise keeps it and runs it, after the
    // requests kept before it, from the completion that ends the second compilation. Requests still kept
    // when the blocker goes away are dropped. The request must hold what it touches weakly.
    void whenReady(std::function<void()> request);

    // Add the compiled list to `manager`; answer false (adding nothing) when there is no such list.
    bool addTrackers(WebKitUserContentManager* manager) const;
    bool addRemoteContent(WebKitUserContentManager* manager) const;

    const std::filesystem::path& storeFolder() const { return storeFolder_; }

    static const std::array<std::string_view, kTrackerHostCount>& trackerHosts();
    // One rule per tracker host, blocking the host and its subdomains on any scheme.
    static std::string trackerRulesJSON();
    // Three rules blocking every http(s), ws(s) and ftp load; built once.
    static const std::string& remoteContentRulesJSON();
    static RuleTexts defaultRules();

private:
    enum class List { trackers, remoteContent };
    struct FilterUnref {
        void operator()(WebKitUserContentFilter* filter) const { webkit_user_content_filter_unref(filter); }
    };
    using FilterRef = std::unique_ptr<WebKitUserContentFilter, FilterUnref>;
    struct Pending;

    void compile(List list, const std::string& rules, const char* identifier);
    static void onSaved(GObject* source, GAsyncResult* result, gpointer data);
    void compiled(List list, FilterRef filter, const GError* error);
    void runWaiting();

    std::filesystem::path storeFolder_;
    RuleTexts rules_;
    GRef<WebKitUserContentFilterStore> store_;
    GRef<GCancellable> cancellable_;

    FilterRef trackers_;
    FilterRef remoteContent_;
    std::vector<std::function<void()>> waiting_;
    int finished_ = 0;
    bool started_ = false;

    // Completions hold this weakly and drop a result for a blocker that has gone.
    std::shared_ptr<ContentBlocker*> self_ = std::make_shared<ContentBlocker*>(this);
};

} // namespace trellisbay::web
