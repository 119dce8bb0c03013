// The web engine on WebKitGTK: what the module trellisbay-web hands the program.
#pragma once

#include <map>
#include <utility>

#include "web/web_engine.h"

namespace trellisbay::web {

class WebSessionFactory;

class WebKitEngine final : public WebEngine {
public:
    std::unique_ptr<SessionSet> makeSessions(const Stores& stores) override;
    std::shared_ptr<const void> holdStores(const Stores& stores) override;
    std::shared_ptr<ContentRules> makeContentRules(const std::filesystem::path& folder) override;
    MailBody* makeMailBody(std::shared_ptr<ContentRules> rules, platform::UriLauncher& launcher) override;
    void watchUserInput(GtkWindow* window) override;

private:
    using StoresKey = std::pair<std::filesystem::path, std::filesystem::path>;
    std::shared_ptr<WebSessionFactory> factory(const Stores& stores);

    // The factories that a set or a hold still uses, by their roots.
    std::map<StoresKey, std::weak_ptr<WebSessionFactory>> factories_;
};

} // namespace trellisbay::web
