/*
 * Checks a page's notification report and builds a bounded PageNotification from it.
 */
#include "web/page_notification.h"

#include "web/text_helper.h"

namespace trellisbay::web {

std::optional<PageNotification> readPageNotification(PageNotificationMessage message)
{
    if (message.type != "notification")
        return std::nullopt;
    // An overlong id is refused, not cut: a shortened one would no longer find its notification on
    // a click.
    if (!message.id || countCharacters(*message.id, kMaxNotificationID) > kMaxNotificationID)
        return std::nullopt;
    PageNotification notification;
    notification.id = std::move(*message.id);
    notification.title = cutToCharacters(message.title.value_or(""), kMaxNotificationTitle);
    notification.body = cutToCharacters(message.body.value_or(""), kMaxNotificationBody);
    return notification;
}

} // namespace trellisbay::web
