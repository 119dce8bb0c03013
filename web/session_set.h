// The sessions of the running web services, kept in step with the configuration, and what they share:
// their website data stores, content rules and pop-ups. The application model holds one.
#pragma once

#include <gtk/gtk.h>
#include <sigc++/sigc++.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/app_config.h"
#include "model/uuid.h"
#include "web/content_rules.h"
#include "web/mail_body.h"
#include "web/web_session.h"

namespace trellisbay::platform {
class UriLauncher;
}

namespace trellisbay::web {

class SessionSet {
public:
    using Sessions = std::map<model::Uuid, std::shared_ptr<WebSession>>;
    using NotificationHandler = std::function<void(
        WebSession& session, const std::string& id, const std::string& title, const std::string& body)>;

    virtual ~SessionSet() = default;

    virtual const Sessions& sessions() const = 0;
    std::shared_ptr<WebSession> session(const model::Uuid& serviceID) const
    {
        const auto& all = sessions();
        auto found = all.find(serviceID);
        return found == all.end() ? nullptr : found->second;
    }
    // Told of every insertion, replacement and removal of a session.
    virtual sigc::signal<void()>& signalSessionsChanged() = 0;

    // Set by the owner, who makes sure they hold it weakly.
    virtual void setOnNotification(NotificationHandler handler) = 0;
    virtual void setOnUnreadChange(std::function<void()> handler) = 0;
    // Whether a service without a session (turned off, paused) still uses a store; asked before removals.
    virtual void setStoreInUse(std::function<bool(const model::Uuid&)> check) = 0;

    // Creates, replaces, updates and tears down sessions to match the running web instances, given in
    // configuration order. An id given twice keeps its first instance.
    virtual void sync(const std::vector<model::ServiceInstance>& instances) = 0;

    // Removes the store of a former data store id one second from now; `done` runs once it has ended.
    virtual void removeData(const model::Uuid& dataStoreID, std::function<void()> done = {}) = 0;
    // Removes every store on disk whose id is not kept; one after the other.
    virtual void removeOrphanStores(const std::set<model::Uuid>& keep, std::function<void()> done = {}) = 0;
    // Removals asked for and not yet ended.
    virtual std::size_t removalsUnderWay() const = 0;

    // Hides (the application is locked) or shows every pop-up window of the sessions.
    virtual void setPopupsHidden(bool hidden) = 0;
    // Watches the window for presses, which let a page open a window (once per process).
    virtual void watchUserInput(GtkWindow* window) = 0;
    // The content rules of the sessions, which the mail body views use too; null when there is no engine.
    virtual std::shared_ptr<ContentRules> contentRules() = 0;
    // A new mail body view on these content rules, or null when there is no engine.
    virtual MailBody* makeMailBody(platform::UriLauncher& launcher) = 0;

    // Tests only: every network session made from now on sends its requests through this proxy.
    virtual void setProxyForTesting(std::optional<std::string> proxyURI) = 0;
};

} // namespace trellisbay::web
