// What a service session asks of the desktop: the default browser for addresses that leave the service,
// and the dialogs a page can raise. Tests hand in their own to answer without real windows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/uri_launcher.h"
#include "web/alert.h"

namespace trellisbay::web {

struct SessionDesktop {
    using Title = std::optional<std::string>;
    using Files = std::optional<std::vector<std::string>>;

    // Borrowed; must outlive the session. The desktop's default handler when null.
    platform::UriLauncher* launcher = nullptr;
    // The media question; `done` gets the chosen button.
    std::function<void(const Alert& alert, std::function<void(AlertResult)> done)> presentAlert;
    std::function<void(const Title& title, const std::string& message, std::function<void()> done)>
        alertPanel;
    std::function<void(const Title& title, const std::string& message, std::function<void(bool)> done)>
        confirmPanel;
    std::function<void(const Title& title, const std::string& prompt, const std::optional<std::string>& given,
        std::function<void(std::optional<std::string>)> done)>
        promptPanel;
    std::function<void(bool allowsMultipleSelection, bool allowsDirectories, std::function<void(Files)> done)>
        openPanel;

    // The real dialogs and the desktop's default handler.
    static SessionDesktop standard();
    // This one with every part it leaves out taken from the standard one.
    SessionDesktop completed() const;
};

} // namespace trellisbay::web
