// The checks a bridge message passes on arrival, on values made by a real JavaScript engine.
#include "web/notification_bridge.h"

#include <gtest/gtest.h>

#include "platform/gobject_ref.h"

namespace trellisbay::web {

using platform::GRef;
namespace {

std::optional<PageNotification> read(const std::string& expression)
{
    // One engine for the whole run: JavaScriptCore tears its VM down through a libstdc++ path that UBSan's
    // vptr check, seeing a library built without RTTI, reports falsely.
    static JSCContext* context = jsc_context_new();
    const std::string script = "(" + expression + ")";
    auto value = GRef<JSCValue>::adopt(jsc_context_evaluate(context, script.c_str(), -1));
    return readBridgeMessage(value.get());
}

TEST(BridgeMessage, AcceptsOnlyNotificationRecordsWithAShortTextID)
{
    struct Case {
        const char* expression;
        std::optional<PageNotification> expected;
    };
    const Case cases[] = {
        { "{type: 'notification', id: 'n1', title: 'Hi', body: 'There'}",
            PageNotification { "n1", "Hi", "There" } },
        { "{type: 'notification', id: 'n2'}", PageNotification { "n2", "", "" } },
        { "{type: 'notification', id: 'n3', title: 42, body: {}}", PageNotification { "n3", "", "" } },
        { "{type: 'notification', id: 'x'.repeat(31)}", PageNotification { std::string(31, 'x'), "", "" } },
        { "{type: 'notification', id: 'x'.repeat(32)}", std::nullopt },
        // 31 clusters of several code units each still fit.
        { "{type: 'notification', id: '\\u{1F600}'.repeat(31)}",
            PageNotification { [] {
                                  std::string id;
                                  for (int i = 0; i < 31; ++i)
                                      id += "\U0001F600";
                                  return id;
                              }(),
                "", "" } },
        { "{type: 'notification', id: 7}", std::nullopt },
        { "{type: 'notification'}", std::nullopt },
        { "{type: 'other', id: 'n1'}", std::nullopt },
        { "{id: 'n1'}", std::nullopt },
        { "['notification', 'n1']", std::nullopt },
        { "'notification'", std::nullopt },
        { "null", std::nullopt },
        { "function () {}", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.expression), c.expected) << c.expression;
}

TEST(BridgeMessage, BoundsTitleAndBodyByCharacters)
{
    std::optional<PageNotification> long_
        = read("{type: 'notification', id: 'n1', title: 'a'.repeat(400), body: 'b'.repeat(5000)}");
    ASSERT_TRUE(long_);
    EXPECT_EQ(long_->title, std::string(300, 'a'));
    EXPECT_EQ(long_->body, std::string(1000, 'b'));

    // An accented letter made of two code points is one character and is never split.
    std::optional<PageNotification> accents
        = read("{type: 'notification', id: 'n1', title: 'e\\u0301'.repeat(301)}");
    ASSERT_TRUE(accents);
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += "e\u0301";
    EXPECT_EQ(accents->title, expected);
}

TEST(NotificationClickScript, EmbedsTheIDAsAStringLiteral)
{
    EXPECT_EQ(notificationClickScript("n1"),
        "window.__trellisbayNotificationClick && window.__trellisbayNotificationClick(\"n1\")");
    EXPECT_EQ(notificationClickScript("\"); window.pwned = 1; (\"</script>"),
        "window.__trellisbayNotificationClick && window.__trellisbayNotificationClick("
        "\"\\\"); window.pwned = 1; (\\\"\\u003c/script\\u003e\")");
}

} // namespace
} // namespace trellisbay::web
