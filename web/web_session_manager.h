// Owns the session of every running web service and keeps the set in step with the configuration.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <sigc++/sigc++.h>

#include "model/app_config.h"
#include "model/uuid.h"
#include "web/service_session.h"
#include "web/web_session_factory.h"

namespace trellisbay::web {

class WebSessionManager {
public:
    using Sessions = std::map<model::Uuid, std::shared_ptr<ServiceSession>>;

    explicit WebSessionManager(
        std::shared_ptr<WebSessionFactory> factory = std::make_shared<WebSessionFactory>());
    // Tears every session down, so that none calls back into a manager that has gone.
    ~WebSessionManager();
    WebSessionManager(const WebSessionManager&) = delete;
    WebSessionManager& operator=(const WebSessionManager&) = delete;

    const Sessions& sessions() const { return sessions_; }
    std::shared_ptr<ServiceSession> session(const model::Uuid& serviceID) const;
    // Told of every insertion, replacement and removal of a session.
    sigc::signal<void()>& signalSessionsChanged() { return sessionsChanged_; }

    // Set by the owner, who makes sure they hold it weakly.
    void setOnNotification(ServiceSession::NotificationHandler handler)
    {
        onNotification_ = std::move(handler);
    }
    void setOnUnreadChange(std::function<void()> handler) { onUnreadChange_ = std::move(handler); }
    // Whether a service without a session (turned off, paused) still uses a store; asked before removals.
    void setStoreInUse(std::function<bool(const model::Uuid&)> check) { storeInUse_ = std::move(check); }

    // Creates, replaces, updates and tears down sessions to match the running web instances, given in
    // configuration order. An id given twice keeps its first instance.
    void sync(const std::vector<model::ServiceInstance>& instances);

    // Removes the store of a former data store id one second from now; `done` runs once it has ended.
    void removeData(const model::Uuid& dataStoreID, std::function<void()> done = {});
    // Removes every store on disk whose id is not kept; one after the other.
    void removeOrphanStores(const std::set<model::Uuid>& keep, std::function<void()> done = {});
    // Removals asked for and not yet ended, counted from the call on: once none is under way, every
    // removal asked for so far has ended.
    std::size_t removalsUnderWay() const { return *removalsUnderWay_; }

    WebSessionFactory& factory() { return *factory_; }

private:
    std::shared_ptr<ServiceSession> makeSession(const model::ServiceInstance& instance);
    bool isStoreInUse(const model::Uuid& dataStoreID) const;
    void removeNext(std::shared_ptr<std::vector<model::Uuid>> pending, std::function<void()> done);
    // Counts a removal as under way until `done` would run.
    std::function<void()> counted(std::function<void()> done);

    std::shared_ptr<WebSessionFactory> factory_;
    Sessions sessions_;
    sigc::signal<void()> sessionsChanged_;
    ServiceSession::NotificationHandler onNotification_;
    std::function<void()> onUnreadChange_;
    std::function<bool(const model::Uuid&)> storeInUse_;
    // Shared with the removals' own callbacks, which may end after the manager.
    std::shared_ptr<std::size_t> removalsUnderWay_ = std::make_shared<std::size_t>(0);
    // Waits on the main loop hold this weakly and give up once the manager has gone.
    std::shared_ptr<WebSessionManager*> self_ = std::make_shared<WebSessionManager*>(this);
};

} // namespace trellisbay::web
