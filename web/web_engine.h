// The web engine as the program sees it. Everything that uses WebKit lives in the module trellisbay-web,
// which the program loads when the first web session or mail body view is needed; the module hands out
// one engine through its single C entry point.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "web/content_rules.h"
#include "web/mail_body.h"
#include "web/session_set.h"

namespace trellisbay::platform {
class UriLauncher;
}

namespace trellisbay::web {

class WebEngine {
public:
    // Where a set of sessions keeps its stores; an empty path takes the default.
    struct Stores {
        std::filesystem::path dataRoot; // defaultDataRoot()
        std::filesystem::path cacheRoot; // defaultCacheRoot()
        std::filesystem::path contentRules; // g_get_user_cache_dir()/trellisbay/content-filters
    };

    virtual ~WebEngine() = default;

    // A set of sessions on the session factory of these stores (made for it unless one is held, see
    // holdStores); its content rules are being compiled.
    virtual std::unique_ptr<SessionSet> makeSessions(const Stores& stores) = 0;
    // Keeps the session factory of these stores while the answer lives, so that the sets made one after
    // the other on the same stores (tests start several models on one folder) share it, as they share
    // the stores: each store is opened once per process.
    virtual std::shared_ptr<const void> holdStores(const Stores& stores) = 0;
    // Content rules on a store of their own in `folder`, not yet compiled.
    virtual std::shared_ptr<ContentRules> makeContentRules(const std::filesystem::path& folder) = 0;
    // A managed mail body view on rules made by this engine (its container owns it).
    virtual MailBody* makeMailBody(std::shared_ptr<ContentRules> rules, platform::UriLauncher& launcher) = 0;
    // Watches the window for presses, which let a page open a window.
    virtual void watchUserInput(GtkWindow* window) = 0;
};

// The module's one exported function: answers the engine, which lives as long as the process.
inline constexpr const char* kWebEngineEntry = "trellisbay_web_engine";
using WebEngineEntry = WebEngine* (*)();

} // namespace trellisbay::web
