// A notification as a page's script reports it, and the checks every report passes on arrival. Free of
// WebKit, so that the checks can be tried on any text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace trellisbay::web {

inline constexpr std::size_t kMaxNotificationTitle = 300;
inline constexpr std::size_t kMaxNotificationBody = 1000;
inline constexpr std::size_t kMaxNotificationID = 31;

struct PageNotification {
    std::string id;
    std::string title;
    std::string body;

    bool operator==(const PageNotification&) const = default;
};

// The properties of one message from the page; each is there only when the page gave it as a string.
struct PageNotificationMessage {
    std::optional<std::string> type;
    std::optional<std::string> id;
    std::optional<std::string> title;
    std::optional<std::string> body;
};

// The notification of a message with its texts cut to their bounds (in user-perceived characters); nothing
// when the type is not "notification" or the id is missing or longer than kMaxNotificationID.
std::optional<PageNotification> readPageNotification(PageNotificationMessage message);

} // namespace trellisbay::web
