// Makes the WebKit objects of the service sessions and keeps the website data stores on disk.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "model/app_config.h"
#include "model/uuid.h"
#include "platform/gobject_ref.h"
#include "web/content_blocker.h"
#include "web/download_handler.h"
#include "web/popup_registry.h"

namespace trellisbay::web {

using platform::GRef;

// One web context for the application and one network session per website data store: the store of
// `dataStoreID` lives in <data root>/<UUID> and <cache root>/<UUID> and is opened once per process.
// Private instances get an ephemeral session of their own that writes nothing to disk.
class WebSessionFactory {
public:
    // What every session of the factory shares; a part left out is made with the factory: the content
    // blocker on its store in ContentBlocker::defaultStoreFolder(), the download handler with the save
    // panel, an empty pop-up registry.
    struct SharedServices {
        std::shared_ptr<ContentBlocker> contentBlocker;
        std::shared_ptr<DownloadHandler> downloads;
        std::shared_ptr<PopupRegistry> popups;
    };

    // Stores below `g_get_user_data_dir()/trellisbay/websites` and
    // `g_get_user_cache_dir()/trellisbay/websites`.
    WebSessionFactory();
    WebSessionFactory(
        std::filesystem::path dataRoot, std::filesystem::path cacheRoot, SharedServices services = {});
    ~WebSessionFactory();
    WebSessionFactory(const WebSessionFactory&) = delete;
    WebSessionFactory& operator=(const WebSessionFactory&) = delete;

    // Made with the first session: WebKit's start-up is no work for the window's first frame.
    WebKitWebContext* webContext() const;

    // Shared by the sessions, which keep the blocker as long as they need its lists.
    const std::shared_ptr<ContentBlocker>& contentBlocker() const { return contentBlocker_; }
    DownloadHandler& downloads() const { return *downloads_; }
    // The sessions' pop-ups; the app lock hides them all.
    const std::shared_ptr<PopupRegistry>& popups() const { return popups_; }

    // The network session of the instance's store: the same object for the same `dataStoreID`.
    GRef<WebKitNetworkSession> networkSession(const model::ServiceInstance& instance);

    // Settings of a new web view; `userAgent` as it is to be sent.
    GRef<WebKitSettings> makeSettings(const std::string& userAgent) const;

    // The ids of the stores on disk (the UUID-named folders of both roots), sorted.
    std::vector<model::Uuid> storesOnDisk() const;

    // Removes one store: its session's data is cleared and its two folders deleted. `inUse` is asked
    // again right before anything is deleted; a store in use is left alone. Only UUID-named folders
    // inside the roots are removed, and symbolic links are never followed. The folders wait while a web
    // process is being started in its sandbox, which may be binding them. `done` runs on the main loop.
    void removeStore(const model::Uuid& dataStoreID, std::function<bool(const model::Uuid&)> inUse,
        std::function<void()> done);

    const std::filesystem::path& dataRoot() const { return dataRoot_; }
    const std::filesystem::path& cacheRoot() const { return cacheRoot_; }

    // How the web views render, decided once per process by what the machine offers.
    static WebKitHardwareAccelerationPolicy hardwareAccelerationPolicy();

    // Tests only: every network session made from now on sends its requests through this proxy.
    void setProxyForTesting(std::optional<std::string> proxyURI);

private:
    struct Removal;
    static void releaseSession(Removal* removal);
    static void sessionGone(gpointer removal, GObject* session);
    static void roundTrip(Removal* removal);
    static void deleteFolders(Removal* removal);

    std::filesystem::path dataRoot_;
    std::filesystem::path cacheRoot_;
    std::shared_ptr<ContentBlocker> contentBlocker_;
    std::shared_ptr<DownloadHandler> downloads_;
    std::shared_ptr<PopupRegistry> popups_;
    mutable GRef<WebKitWebContext> context_;
    std::map<model::Uuid, GRef<WebKitNetworkSession>> sessions_;
    std::optional<std::string> proxy_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace trellisbay::web
