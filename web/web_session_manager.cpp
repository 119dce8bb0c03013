/*
 * Keeps a map of live sessions in step with a list of service instances and has the factory remove
 * data stores. A sync first tears down sessions whose ids are no longer listed, then walks the
 * list to create, replace or update the rest, emitting sessionsChanged_ after each change to the
 * map. Removals run after a delay on the GLib main loop or as a chain of removeNext steps, and
 * both hand the factory isStoreInUse as a last check. Their callbacks hold self_ weakly and share
 * the count.
 */
#include "web/web_session_manager.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace trellisbay::web {

namespace {

constexpr guint kRemovalDelayMilliseconds = 1000;

} // namespace

WebSessionManager::WebSessionManager(std::shared_ptr<WebSessionFactory> factory)
    : factory_(std::move(factory))
{
}

WebSessionManager::~WebSessionManager()
{
    // Reset first, so that a removal callback reached during the tear-down below already finds the
    // manager gone.
    self_.reset();
    for (auto& [id, session] : sessions_)
        session->tearDown();
}

std::shared_ptr<ServiceSession> WebSessionManager::session(const model::Uuid& serviceID) const
{
    auto found = sessions_.find(serviceID);
    return found == sessions_.end() ? nullptr : found->second;
}

std::shared_ptr<ServiceSession> WebSessionManager::makeSession(const model::ServiceInstance& instance)
{
    auto session = std::make_shared<ServiceSession>(instance, *factory_);
    // The session is torn down (and its callbacks cleared) before this manager goes.
    session->setOnNotification([this](ServiceSession& from, const std::string& id, const std::string& title,
                                   const std::string& body) {
        // The copy stays alive through the call, even if the handler replaces onNotification_
        // while it runs.
        if (auto handler = onNotification_)
            handler(from, id, title, body);
    });
    session->setOnUnreadChange([this] {
        if (auto handler = onUnreadChange_)
            handler();
    });
    return session;
}

void WebSessionManager::sync(const std::vector<model::ServiceInstance>& instances)
{
    std::unordered_map<model::Uuid, const model::ServiceInstance*> wanted;
    for (const model::ServiceInstance& instance : instances)
        wanted.emplace(instance.id, &instance);

    // Looping over a copy lets the body erase from sessions_, and its shared pointers keep a
    // removed session alive while observers react.
    const Sessions snapshot = sessions_;
    for (const auto& [id, session] : snapshot) {
        if (wanted.count(id))
            continue;
        session->tearDown();
        sessions_.erase(id);
        sessionsChanged_.emit();
    }

    std::unordered_set<model::Uuid> seen;
    for (const model::ServiceInstance& instance : instances) {
        if (!seen.insert(instance.id).second)
            continue;
        auto found = sessions_.find(instance.id);
        if (found == sessions_.end()) {
            sessions_.emplace(instance.id, makeSession(instance));
            sessionsChanged_.emit();
        } else if (found->second->needsNewSession(instance)) {
            found->second->tearDown();
            found->second = makeSession(instance);
            sessionsChanged_.emit();
        } else {
            // Held here so that the session outlives its map entry should a callback from
            // fireUnreadChange alter sessions_.
            std::shared_ptr<ServiceSession> kept = found->second;
            kept->setInstance(instance);
            kept->fireUnreadChange();
        }
    }

    if (auto handler = onUnreadChange_)
        handler();
}

bool WebSessionManager::isStoreInUse(const model::Uuid& dataStoreID) const
{
    for (const auto& [id, session] : sessions_) {
        if (!session->instance().isEphemeral && session->instance().dataStoreID == dataStoreID)
            return true;
    }
    return storeInUse_ && storeInUse_(dataStoreID);
}

std::function<void()> WebSessionManager::counted(std::function<void()> done)
{
    // Counted at the request, not when the work starts. The wrapper takes itself off before
    // calling `done`, so with two removals under way the first `done` reads 1. It must run exactly
    // once: a second run would decrement again, and from 0 the unsigned count would wrap.
    ++*removalsUnderWay_;
    return [count = removalsUnderWay_, done = std::move(done)] {
        --*count;
        if (done)
            done();
    };
}

void WebSessionManager::removeData(const model::Uuid& dataStoreID, std::function<void()> done)
{
    struct Pending {
        std::weak_ptr<WebSessionManager*> manager;
        model::Uuid id;
        std::function<void()> done;
    };
    // Owned by the timeout source: its destroy notify deletes this after the callback has returned
    // G_SOURCE_REMOVE.
    auto* pending = new Pending { self_, dataStoreID, counted(std::move(done)) };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kRemovalDelayMilliseconds,
        [](gpointer data) -> gboolean {
            auto* waiting = static_cast<Pending*>(data);
            auto manager = waiting->manager.lock();
            // The store is left alone in this case, yet `done` still runs so that the shared count
            // comes down.
            if (!manager) {
                if (waiting->done)
                    waiting->done();
                return G_SOURCE_REMOVE;
            }
            std::weak_ptr<WebSessionManager*> weak = manager;
            (*manager)->factory_->removeStore(
                waiting->id,
                [weak](const model::Uuid& id) {
                    auto alive = weak.lock();
                    // With the manager gone the application is ending: delete nothing then.
                    return !alive || (*alive)->isStoreInUse(id);
                },
                std::move(waiting->done));
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void WebSessionManager::removeOrphanStores(const std::set<model::Uuid>& keep, std::function<void()> done)
{
    auto pending = std::make_shared<std::vector<model::Uuid>>();
    for (const model::Uuid& id : factory_->storesOnDisk()) {
        if (!keep.count(id))
            pending->push_back(id);
    }
    // Taken from the back; keep the order in which the stores were listed.
    std::reverse(pending->begin(), pending->end());
    // For stores listed as A, B, C the vector is now C, B, A, and back() yields A first. The whole
    // chain counts as one removal; with nothing to remove, `done` runs before this call returns.
    removeNext(std::move(pending), counted(std::move(done)));
}

void WebSessionManager::removeNext(
    std::shared_ptr<std::vector<model::Uuid>> pending, std::function<void()> done)
{
    if (pending->empty()) {
        if (done)
            done();
        return;
    }
    const model::Uuid id = pending->back();
    pending->pop_back();
    std::weak_ptr<WebSessionManager*> weak = self_;
    factory_->removeStore(
        id,
        [weak](const model::Uuid& store) {
            auto alive = weak.lock();
            return !alive || (*alive)->isStoreInUse(store);
        },
        [weak, pending, done = std::move(done)]() mutable {
            auto alive = weak.lock();
            // Ends the chain: ids still pending stay on disk, and `done` reports the end all the
            // same.
            if (!alive) {
                if (done)
                    done();
                return;
            }
            (*alive)->removeNext(std::move(pending), std::move(done));
        });
}

} // namespace trellisbay::web
