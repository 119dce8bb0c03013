// The application's web sessions, with the web engine loaded only when the first session starts, the
// first mail body view is made or a store on disk must go. Until then the set is empty and costs nothing;
// what the owner sets meanwhile (callbacks, the pop-ups' hiding, the windows to watch) is handed on when
// the engine comes. When the engine cannot be loaded the user is told once and the run goes on without
// web services.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/session_set.h"
#include "web/web_engine.h"

namespace trellisbay::app {

class DeferredSessions final : public web::SessionSet {
public:
    struct Options {
        web::WebEngine::Stores stores;
        // The engine module; empty: webEngineModulePath().
        std::filesystem::path module;
        // Told once, with the loader's reason, when the module cannot be loaded; an alert when not given.
        std::function<void(const std::string& reason)> onEngineMissing;
    };

    DeferredSessions();
    explicit DeferredSessions(Options options);
    ~DeferredSessions() override;
    DeferredSessions(const DeferredSessions&) = delete;
    DeferredSessions& operator=(const DeferredSessions&) = delete;

    // Whether the engine has been loaded and the real set made.
    bool engineLoaded() const { return real_ != nullptr; }
    // Whether loading was tried and failed; nothing is tried again in this run.
    bool engineMissing() const { return missing_; }

    const Sessions& sessions() const override;
    sigc::signal<void()>& signalSessionsChanged() override { return changed_; }
    void setOnNotification(NotificationHandler handler) override;
    void setOnUnreadChange(std::function<void()> handler) override;
    void setStoreInUse(std::function<bool(const model::Uuid&)> check) override;
    void sync(const std::vector<model::ServiceInstance>& instances) override;
    void removeData(const model::Uuid& dataStoreID, std::function<void()> done = {}) override;
    void removeOrphanStores(const std::set<model::Uuid>& keep, std::function<void()> done = {}) override;
    std::size_t removalsUnderWay() const override;
    void setPopupsHidden(bool hidden) override;
    void watchUserInput(GtkWindow* window) override;
    std::shared_ptr<web::ContentRules> contentRules() override;
    web::MailBody* makeMailBody(platform::UriLauncher& launcher) override;
    void setProxyForTesting(std::optional<std::string> proxyURI) override;

    // The default: an alert that says web services cannot start, with the reason.
    static void tellEngineMissing(const std::string& reason);

private:
    // The real set, loading the engine the first time; null when it cannot be loaded.
    web::SessionSet* real();
    std::filesystem::path dataRoot() const;
    std::filesystem::path cacheRoot() const;

    Options options_;
    std::unique_ptr<web::SessionSet> real_;
    bool missing_ = false;
    Sessions none_;
    sigc::signal<void()> changed_;

    // Handed to the real set when it is made.
    NotificationHandler onNotification_;
    std::function<void()> onUnreadChange_;
    std::function<bool(const model::Uuid&)> storeInUse_;
    bool popupsHidden_ = false;
    std::optional<std::string> proxy_;
    bool proxySet_ = false;
    std::list<GtkWindow*> watched_; // weak pointers, cleared when a window goes; a list keeps their addresses
};

} // namespace trellisbay::app
