#include "web/web_session_factory.h"

#include "platform/render_device.h"
#include "web/sandbox_launches.h"
#include "web/store_folders.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <system_error>

namespace trellisbay::web {

namespace fs = std::filesystem;

namespace {

// Web apps are long-lived single pages: a modest memory cache, but the disk cache kept for start-up.
constexpr WebKitCacheModel kCacheModel = WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER;

constexpr guint kLaunchPollMilliseconds = 50;
constexpr gint64 kLaunchWaitSeconds = 30;

GRef<WebKitWebContext> newWebContext()
{
    // The cache model is one setting for the whole process, and WebKit sizes a context's cache of web
    // processes that lost their last page once, when the context is made, from the model of that moment
    // (the browser model at first, which keeps up to 30 of them for five minutes). A context made after the
    // model has been set keeps none, so a view's old process ends with its last page.
    static const bool modelSet = [] {
        auto first = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
        webkit_web_context_set_cache_model(first.get(), kCacheModel);
        return true;
    }();
    (void)modelSet;
    auto context = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
    webkit_web_context_set_cache_model(context.get(), kCacheModel);
    return context;
}

} // namespace

struct WebSessionFactory::Removal {
    std::weak_ptr<bool> factoryAlive;
    WebSessionFactory* factory = nullptr;
    model::Uuid id;
    std::function<bool(const model::Uuid&)> inUse;
    std::function<void()> done;
    std::vector<fs::path> folders;
    WebKitNetworkSession* closing = nullptr; // weakly watched until WebKit has let go of it
    guint closingTimeout = 0;
    GRef<WebKitNetworkSession> probe;
    int passes = 0;
    gint64 launchWaitEnd = 0; // while a sandbox is starting, the folders wait until then at most

    bool cancelled() const { return factoryAlive.expired() || (inUse && inUse(id)); }
    void finish()
    {
        if (done)
            std::exchange(done, nullptr)();
    }
};

WebSessionFactory::WebSessionFactory()
    : WebSessionFactory(defaultDataRoot(), defaultCacheRoot())
{
}

WebSessionFactory::WebSessionFactory(fs::path dataRoot, fs::path cacheRoot, SharedServices services)
    : dataRoot_(std::move(dataRoot))
    , cacheRoot_(std::move(cacheRoot))
    , contentBlocker_(services.contentBlocker
              ? std::move(services.contentBlocker)
              : std::make_shared<ContentBlocker>(ContentBlocker::defaultStoreFolder()))
    , downloads_(services.downloads ? std::move(services.downloads) : std::make_shared<DownloadHandler>())
    , popups_(services.popups ? std::move(services.popups) : std::make_shared<PopupRegistry>())
{
}

WebSessionFactory::~WebSessionFactory() = default;

WebKitWebContext* WebSessionFactory::webContext() const
{
    if (!context_)
        context_ = newWebContext();
    return context_.get();
}

GRef<WebKitNetworkSession> WebSessionFactory::networkSession(const model::ServiceInstance& instance)
{
    GRef<WebKitNetworkSession> session;
    if (instance.isEphemeral) {
        session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    } else {
        auto found = sessions_.find(instance.dataStoreID);
        if (found != sessions_.end())
            return found->second;
        const std::string name = instance.dataStoreID.str();
        session = GRef<WebKitNetworkSession>::adopt(
            webkit_network_session_new((dataRoot_ / name).c_str(), (cacheRoot_ / name).c_str()));
        sessions_.emplace(instance.dataStoreID, session);
    }
    if (proxy_) {
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy_->c_str(), nullptr);
        webkit_network_session_set_proxy_settings(session.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }
    return session;
}

GRef<WebKitSettings> WebSessionFactory::makeSettings(const std::string& userAgent) const
{
    auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    WebKitSettings* s = settings.get();
    webkit_settings_set_javascript_can_open_windows_automatically(s, TRUE);
    webkit_settings_set_enable_fullscreen(s, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    webkit_settings_set_enable_media_stream(s, TRUE);
    webkit_settings_set_enable_webrtc(s, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, TRUE);
    // A page left behind for a later "back" is kept alive, in a web process of its own when it was of
    // another site; a sealed service holds one page and one web process.
    webkit_settings_set_enable_page_cache(s, FALSE);
    webkit_settings_set_hardware_acceleration_policy(s, hardwareAccelerationPolicy());
    webkit_settings_set_user_agent(s, userAgent.c_str());
    return settings;
}

std::vector<model::Uuid> WebSessionFactory::storesOnDisk() const
{
    return web::storesOnDisk(dataRoot_, cacheRoot_);
}

void WebSessionFactory::removeStore(
    const model::Uuid& dataStoreID, std::function<bool(const model::Uuid&)> inUse, std::function<void()> done)
{
    auto* removal = new Removal;
    removal->factoryAlive = alive_;
    removal->factory = this;
    removal->id = dataStoreID;
    removal->inUse = std::move(inUse);
    removal->done = std::move(done);
    if (removal->cancelled()) {
        removal->finish();
        delete removal;
        return;
    }
    auto found = sessions_.find(dataStoreID);
    if (found == sessions_.end()) {
        deleteFolders(removal);
        return;
    }
    // Clear through WebKit first, so that its network process lets go of what it holds for the store.
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(found->second.get());
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            releaseSession(static_cast<Removal*>(data));
        },
        removal);
}

void WebSessionFactory::releaseSession(Removal* removal)
{
    if (removal->cancelled()) {
        removal->finish();
        delete removal;
        return;
    }
    // The store is opened again only under a new session; nothing may hold the old one while its folders go.
    auto found = removal->factory->sessions_.find(removal->id);
    GRef<WebKitNetworkSession> session = found->second;
    removal->factory->sessions_.erase(found);
    removal->closing = session.get();
    g_object_weak_ref(G_OBJECT(removal->closing), sessionGone, removal);
    // A view that somebody still holds keeps the session alive; the removal does not wait for ever.
    removal->closingTimeout = g_timeout_add_seconds(
        10,
        [](gpointer data) -> gboolean {
            auto* waiting = static_cast<Removal*>(data);
            waiting->closingTimeout = 0;
            g_object_weak_unref(G_OBJECT(std::exchange(waiting->closing, nullptr)), sessionGone, waiting);
            roundTrip(waiting);
            return G_SOURCE_REMOVE;
        },
        removal);
    session.reset();
}

void WebSessionFactory::sessionGone(gpointer data, GObject*)
{
    auto* removal = static_cast<Removal*>(data);
    removal->closing = nullptr;
    if (removal->closingTimeout)
        g_source_remove(std::exchange(removal->closingTimeout, 0));
    roundTrip(removal);
}

void WebSessionFactory::roundTrip(Removal* removal)
{
    // WebKit closes a dropped store in its network process after the session object has gone; a request of
    // a throw-away session on the same connection comes back only once that has been handled.
    removal->probe = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    webkit_website_data_manager_fetch(
        webkit_network_session_get_website_data_manager(removal->probe.get()), WEBKIT_WEBSITE_DATA_COOKIES,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GList* records = webkit_website_data_manager_fetch_finish(
                WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            auto* waiting = static_cast<Removal*>(data);
            waiting->probe.reset();
            deleteFolders(waiting);
        },
        removal);
}

void WebSessionFactory::deleteFolders(Removal* removal)
{
    if (removal->cancelled()) {
        removal->finish();
        delete removal;
        return;
    }
    WebSessionFactory* factory = removal->factory;
    const std::string name = removal->id.str();
    removal->folders.clear();
    for (const fs::path& root : { factory->dataRoot_, factory->cacheRoot_ }) {
        std::error_code error;
        fs::directory_entry entry(root / name, error);
        if (!error && storeOfEntry(entry))
            removal->folders.push_back(entry.path());
    }
    if (removal->folders.empty()) {
        removal->finish();
        delete removal;
        return;
    }
    // A web process of the store may still be starting (its session was closed right after it began):
    // its sandbox binds the store's folders, and WebKit aborts the application when that fails. Nothing
    // announces the end of a launch; look again shortly. A launcher still binding after that long is stuck.
    const gint64 now = g_get_monotonic_time();
    if (!removal->launchWaitEnd)
        removal->launchWaitEnd = now + kLaunchWaitSeconds * G_USEC_PER_SEC;
    if (now < removal->launchWaitEnd && sandboxStarting(getpid())) {
        g_timeout_add(
            kLaunchPollMilliseconds,
            [](gpointer data) -> gboolean {
                deleteFolders(static_cast<Removal*>(data));
                return G_SOURCE_REMOVE;
            },
            removal);
        return;
    }
    removal->launchWaitEnd = 0;
    // Deleting a large cache can take a while: do it off the main loop, then report back on it.
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) {
            auto* deleted = static_cast<Removal*>(data);
            // WebKit may still have been writing its bookkeeping files into the store; look once more.
            if (++deleted->passes < 3 && !deleted->factoryAlive.expired()) {
                roundTrip(deleted);
                return;
            }
            deleted->finish();
            delete deleted;
        },
        removal);
    g_task_set_task_data(task, removal, nullptr);
    g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
        for (const fs::path& folder : static_cast<Removal*>(data)->folders) {
            std::error_code ignored;
            // remove_all deletes a link it meets, never what the link points to.
            fs::remove_all(folder, ignored);
        }
        g_task_return_boolean(running, TRUE);
    });
    g_object_unref(task);
}

WebKitHardwareAccelerationPolicy WebSessionFactory::hardwareAccelerationPolicy()
{
    // WebKit's web processes render through a DRM render node of their own, whatever the display server;
    // without one (as under Xvfb on a machine without a GPU) rendering falls back to software GL, which costs
    // more memory than it saves, so acceleration is then off.
    static const WebKitHardwareAccelerationPolicy policy = platform::hasGpuRenderNode()
        ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
        : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    return policy;
}

void WebSessionFactory::setProxyForTesting(std::optional<std::string> proxyURI)
{
    proxy_ = std::move(proxyURI);
}

} // namespace trellisbay::web
