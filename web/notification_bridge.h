// The page side of notifications: the script that replaces the page's notification interfaces, the relay
// that carries its messages to the application, and the checks every message passes on arrival.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit/webkit.h>

#include "web/page_notification.h"

namespace trellisbay::web {

// The script message handler, reachable only from the relay's own script world.
inline constexpr const char* kBridgeHandlerName = "trellisbay";
inline constexpr const char* kBridgeWorldName = "trellisbay-bridge";

// Adds the bridge to a web view's content manager: the page-world script, the relay in the bridge world
// and the handler, all for the top frame only. A frame of another origin can reach neither the relay nor
// the handler, so only the top document raises notifications.
void installBridge(WebKitUserContentManager* manager);

// Removes the handler and every user script again.
void removeBridge(WebKitUserContentManager* manager);

// The notification of a message body as the handler receives it, with its texts bounded; nothing for
// anything else (not an object, wrong type, an id that is not text or 32 characters or longer).
std::optional<PageNotification> readBridgeMessage(JSCValue* body);

// The script that hands a click on the system notification back to the page's notification object.
std::string notificationClickScript(std::string_view id);

// The scripts themselves, for the benchmark and tests that load them elsewhere.
const char* bridgePageScript();
const char* bridgeRelayScript();

} // namespace trellisbay::web
