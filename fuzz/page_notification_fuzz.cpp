// Notifications come from any website's script: whatever texts a page sends, the notification that arrives
// is bounded, is a prefix of what was sent and never cuts a character.
#include "mail/utf8.h"
#include "web/page_notification.h"
#include "web/text_helper.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

#define check(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "page_notification_fuzz: %s (line %d)\n", #condition, __LINE__);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// The next field of the input, up to a NUL byte.
std::string_view field(std::string_view& rest)
{
    const std::size_t end = rest.find('\0');
    const std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return text;
}

void checkCut(std::string_view sent, const std::string& arrived, std::size_t limit)
{
    using namespace trellisbay;
    check(sent.starts_with(arrived));
    check(web::countCharacters(arrived, limit) <= limit);
    if (arrived.size() < sent.size())
        check(web::countCharacters(sent, limit) > limit);
    if (mail::Utf8::isValid(sent))
        check(mail::Utf8::isValid(arrived));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace trellisbay::web;
    if (size == 0)
        return 0;
    // The first byte says which properties the page sent as strings; the rest holds them, NUL-separated.
    const std::uint8_t present = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    PageNotificationMessage message;
    std::optional<std::string>* fields[] = { &message.type, &message.id, &message.title, &message.body };
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view text = field(rest);
        if (present & (1u << i))
            *fields[i] = (present & 0x10) && i == 0 ? std::string("notification") : std::string(text);
    }
    const PageNotificationMessage sent = message;

    const std::optional<PageNotification> notification = readPageNotification(message);
    if (!notification)
        return 0;
    check(sent.type == "notification" && sent.id == notification->id);
    check(countCharacters(notification->id, kMaxNotificationID) <= kMaxNotificationID);
    checkCut(sent.title.value_or(""), notification->title, kMaxNotificationTitle);
    checkCut(sent.body.value_or(""), notification->body, kMaxNotificationBody);
    return 0;
}
