// The launcher badge as a dock sees it: Update signals on a real (private) session bus.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/launcher_badge_unity.h"

namespace trellisbay::platform {
namespace {

// One received signal. The defaults remain when a property is missing from it, so a count of -1
// means that none was sent.
struct Seen {
    std::string appUri;
    gint64 count = -1;
    bool visible = false;
};

// Gives each test its own bus with two connections, one for the badge and one that listens.
// Signals reach seen_ only while waitFor() runs the main context, so a test has to call it before
// looking at the list.
class LauncherBadgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        sender_ = connect();
        listener_ = connect();
        // Sender and object path are left open, so an Update signal of this interface is recorded
        // whoever emits it and from whichever path.
        subscription_ = g_dbus_connection_signal_subscribe(listener_, nullptr,
            "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &LauncherBadgeTest::onSignal, this, nullptr);
    }

    void TearDown() override
    {
        // The subscription holds a raw pointer to the fixture, so it ends before the connection is
        // released and the fixture goes away.
        g_dbus_connection_signal_unsubscribe(listener_, subscription_);
        g_object_unref(sender_);
        g_object_unref(listener_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    GDBusConnection* connect()
    {
        GError* error = nullptr;
        // The message bus flag makes the connection register with the bus and get a unique name;
        // without it the bus would not route its signals.
        auto* connection = g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus_),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        EXPECT_NE(connection, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        return connection;
    }

    static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
        GVariant* parameters, gpointer data)
    {
        auto* self = static_cast<LauncherBadgeTest*>(data);
        Seen seen;
        const gchar* uri = nullptr;
        GVariant* properties = nullptr;
        // The text is borrowed from the parameters and must not be freed, whereas the dictionary
        // comes with a reference of its own that is released below.
        g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
        seen.appUri = uri;
        // The look-up writes a gboolean, which is an int, so it can't write straight into the bool
        // member.
        gboolean visible = false;
        g_variant_lookup(properties, "count", "x", &seen.count);
        g_variant_lookup(properties, "count-visible", "b", &visible);
        seen.visible = visible;
        g_variant_unref(properties);
        self->seen_.push_back(seen);
    }

    // Waits until `count` signals have arrived or five seconds passed. The sender's own round trip
    // first: the bus answers it only after routing every signal sent before it.
    void waitFor(size_t count)
    {
        GVariant* routed = g_dbus_connection_call_sync(sender_, "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (routed)
            g_variant_unref(routed);
        gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (seen_.size() < count && g_get_monotonic_time() < deadline) {
            // The iteration doesn't block, so the deadline is checked again even if nothing
            // arrives; the short sleep avoids a busy loop.
            if (!g_main_context_iteration(nullptr, FALSE))
                g_usleep(1000);
        }
        // A round trip on the listener's connection makes sure no later, unexpected signal is missed.
        GVariant* reply = g_dbus_connection_call_sync(listener_, "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
        // Dispatches what the round trip has left queued, so a surplus signal lands in seen_ and
        // breaks the exact size checks.
        while (g_main_context_iteration(nullptr, FALSE)) { }
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* sender_ = nullptr;
    GDBusConnection* listener_ = nullptr;
    guint subscription_ = 0;
    std::vector<Seen> seen_;
};

TEST_F(LauncherBadgeTest, SendsCountAndVisibilityAndSkipsRepeats)
{
    UnityLauncherBadge badge(sender_, "de.pellworth.trellisbay.desktop");
    badge.setCount(7);
    badge.setCount(7); // unchanged: not sent again
    badge.setCount(std::nullopt);
    badge.setCount(1200);
    waitFor(3);
    // Four calls must give exactly three signals: 7, hidden, 1200. Had the repeated 7 been sent,
    // the size would be 4.
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].appUri, "application://de.pellworth.trellisbay.desktop");
    EXPECT_EQ(seen_[0].count, 7);
    EXPECT_TRUE(seen_[0].visible);
    EXPECT_FALSE(seen_[1].visible);
    EXPECT_EQ(seen_[2].count, 1200);
    EXPECT_TRUE(seen_[2].visible);
}

TEST_F(LauncherBadgeTest, AFirstHiddenBadgeIsStillSent)
{
    // A dock may still show a count from an earlier run of the application.
    UnityLauncherBadge badge(sender_, "de.pellworth.trellisbay.desktop");
    // The skipping of repeats must not take a fresh badge as already hidden, or this first call
    // would send nothing.
    badge.setCount(std::nullopt);
    waitFor(1);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_FALSE(seen_[0].visible);
}

} // namespace
} // namespace trellisbay::platform
