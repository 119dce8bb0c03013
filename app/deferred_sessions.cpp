/*
 * Stands in for the real session set until something needs the web engine. The setters record
 * their value and forward it if the real set exists, but never trigger loading. real() is the
 * single gate that loads the engine and replays what was recorded; sync and the removal methods go
 * through it only when there is work for it. After a failed load those methods do nothing further,
 * though a completion callback is still scheduled.
 */
#include "app/deferred_sessions.h"

#include <glib.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/web_engine_loader.h"
#include "model/i18n.h"
#include "platform/main_loop.h"
#include "web/alert.h"
#include "web/store_folders.h"

namespace trellisbay::app {

namespace fs = std::filesystem;

DeferredSessions::DeferredSessions()
    : DeferredSessions(Options {})
{
}

DeferredSessions::DeferredSessions(Options options)
    : options_(std::move(options))
{
}

DeferredSessions::~DeferredSessions()
{
    // Each registration holds the address of a list element, so it must be withdrawn before the
    // list is freed, or a window dying later would write into released memory. A null entry has no
    // registration left.
    for (GtkWindow*& window : watched_)
        if (window)
            g_object_remove_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
}

void DeferredSessions::tellEngineMissing(const std::string& reason)
{
    web::Alert alert;
    alert.heading = tr("Web services cannot start");
    alert.body
        = std::string(tr("The web engine of Trellisbay could not be loaded, so no web service can open "
                         "in this run. Mail and everything else keep working. Reinstalling Trellisbay "
                         "may help."))
        + "\n\n" + reason;
    web::presentAlert(alert, [](web::AlertResult) {});
}

web::SessionSet* DeferredSessions::real()
{
    // After a failure this returns null without another attempt, so callers must check the result
    // each time.
    if (real_ || missing_)
        return real_.get();
    const LoadedWebEngine loaded
        = loadWebEngine(options_.module.empty() ? webEngineModulePath() : options_.module);
    if (!loaded.engine) {
        // Set before anyone is told, so a handler that calls back into this object gets null
        // instead of starting a second load.
        missing_ = true;
        g_warning("Trellisbay: the web engine could not be loaded: %s", loaded.error.c_str());
        if (options_.onEngineMissing)
            options_.onEngineMissing(loaded.error);
        else
            tellEngineMissing(loaded.error);
        return nullptr;
    }
    real_ = loaded.engine->makeSessions(options_.stores);
    // The flag tells a proxy never set from one explicitly set to nullopt, which look the same in
    // proxy_.
    if (proxySet_)
        real_->setProxyForTesting(proxy_);
    if (onNotification_)
        real_->setOnNotification(onNotification_);
    if (onUnreadChange_)
        real_->setOnUnreadChange(onUnreadChange_);
    if (storeInUse_)
        real_->setStoreInUse(storeInUse_);
    // Only true is replayed, which relies on a new set starting with its pop-ups not hidden.
    if (popupsHidden_)
        real_->setPopupsHidden(true);
    // Windows destroyed before the engine came have left null entries behind.
    for (GtkWindow* window : watched_)
        if (window)
            real_->watchUserInput(window);
    // Forwarded through changed_, so listeners connected before the engine was loaded need not
    // reconnect. Connecting last keeps signals raised during the setup above from reaching them.
    real_->signalSessionsChanged().connect([this] { changed_.emit(); });
    return real_.get();
}

fs::path DeferredSessions::dataRoot() const
{
    // An empty option means the engine's default folder, resolved here so that the disk can be
    // checked without loading the engine.
    return options_.stores.dataRoot.empty() ? web::defaultDataRoot() : options_.stores.dataRoot;
}

fs::path DeferredSessions::cacheRoot() const
{
    return options_.stores.cacheRoot.empty() ? web::defaultCacheRoot() : options_.stores.cacheRoot;
}

const web::SessionSet::Sessions& DeferredSessions::sessions() const
{
    // The reference is to a different container once the engine is loaded, so don't hold it across
    // calls that may load it.
    return real_ ? real_->sessions() : none_;
}

void DeferredSessions::setOnNotification(NotificationHandler handler)
{
    // The copy must be taken before the handler is moved into the real set.
    onNotification_ = handler;
    if (real_)
        real_->setOnNotification(std::move(handler));
}

void DeferredSessions::setOnUnreadChange(std::function<void()> handler)
{
    onUnreadChange_ = handler;
    if (real_)
        real_->setOnUnreadChange(std::move(handler));
}

void DeferredSessions::setStoreInUse(std::function<bool(const model::Uuid&)> check)
{
    storeInUse_ = check;
    if (real_)
        real_->setStoreInUse(std::move(check));
}

void DeferredSessions::sync(const std::vector<model::ServiceInstance>& instances)
{
    // No session to start and none running: the engine is not needed yet.
    if (!real_ && instances.empty())
        return;
    // With a real set, even an empty list is passed on, because sessions may be running that it no
    // longer names.
    if (auto* set = real())
        set->sync(instances);
}

void DeferredSessions::removeData(const model::Uuid& dataStoreID, std::function<void()> done)
{
    // With an error code, exists() doesn't throw; a failed lookup counts as no folder.
    std::error_code error;
    const bool onDisk = fs::exists(dataRoot() / dataStoreID.str(), error)
        || fs::exists(cacheRoot() / dataStoreID.str(), error);
    // A store that no session of this run opened and that has no folder has nothing to remove.
    if (real_ || onDisk) {
        if (auto* set = real()) {
            // done is moved only on this path, which returns, so the fallback below still has it
            // intact when the engine can't be loaded.
            set->removeData(dataStoreID, std::move(done));
            return;
        }
    }
    if (done)
        platform::runWhenIdle(std::move(done));
}

void DeferredSessions::removeOrphanStores(const std::set<model::Uuid>& keep, std::function<void()> done)
{
    const auto stores = web::storesOnDisk(dataRoot(), cacheRoot());
    // With A and B on disk, keeping {A, B, C} finds no orphan and leaves the engine unloaded,
    // while keeping {A} finds B.
    const bool orphans
        = std::any_of(stores.begin(), stores.end(), [&](const model::Uuid& id) { return !keep.count(id); });
    if (real_ || orphans) {
        if (auto* set = real()) {
            set->removeOrphanStores(keep, std::move(done));
            return;
        }
    }
    if (done)
        platform::runWhenIdle(std::move(done));
}

std::size_t DeferredSessions::removalsUnderWay() const
{
    // Removals run only in the real set, so without one there can be none.
    return real_ ? real_->removalsUnderWay() : 0;
}

void DeferredSessions::setPopupsHidden(bool hidden)
{
    popupsHidden_ = hidden;
    if (real_)
        real_->setPopupsHidden(hidden);
}

void DeferredSessions::watchUserInput(GtkWindow* window)
{
    if (real_) {
        real_->watchUserInput(window);
        return;
    }
    // A second registration would list the window twice and have it watched twice on replay.
    if (std::find(watched_.begin(), watched_.end(), window) != watched_.end())
        return;
    watched_.push_back(window);
    // Must follow the push, since GObject clears the stored element itself, not the local
    // parameter.
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&watched_.back()));
}

std::shared_ptr<web::ContentRules> DeferredSessions::contentRules()
{
    // Asking for the rules is enough to load the engine; null means it is unavailable.
    auto* set = real();
    return set ? set->contentRules() : nullptr;
}

web::MailBody* DeferredSessions::makeMailBody(platform::UriLauncher& launcher)
{
    auto* set = real();
    return set ? set->makeMailBody(launcher) : nullptr;
}

void DeferredSessions::setProxyForTesting(std::optional<std::string> proxyURI)
{
    proxy_ = proxyURI;
    proxySet_ = true;
    if (real_)
        real_->setProxyForTesting(std::move(proxyURI));
}

} // namespace trellisbay::app
