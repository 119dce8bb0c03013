// Lock events from a logind stand-in on a real, private bus: only logind's own signals count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <gio/gio.h>
#include <string>
#include <vector>

#include "platform/lock_signals_logind.h"

namespace trellisbay::platform {
namespace {

    using Event = LockSignals::Event;
    constexpr const char* ourSession = "/org/freedesktop/login1/session/c7";

    constexpr const char* managerXml = R"(<node>
      <interface name="org.freedesktop.login1.Manager">
        <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
        <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
      </interface></node>)";

    class LockSignalsTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
            g_test_dbus_up(bus_);
            logind_ = connect();
            stranger_ = connect();
            app_ = connect();
            GError* error = nullptr;
            info_ = g_dbus_node_info_new_for_xml(managerXml, &error);
            ASSERT_NE(info_, nullptr);
            static const GDBusInterfaceVTable vtable { &LockSignalsTest::onCall, nullptr, nullptr, {} };
            g_dbus_connection_register_object(logind_, "/org/freedesktop/login1", info_->interfaces[0], &vtable,
                                              this, nullptr, &error);
            ASSERT_EQ(error, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                logind_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, &error);
            ASSERT_NE(reply, nullptr);
            g_variant_unref(reply);
        }

        void TearDown() override
        {
            g_object_unref(app_);
            g_object_unref(stranger_);
            g_object_unref(logind_);
            g_dbus_node_info_unref(info_);
            g_test_dbus_down(bus_);
            g_object_unref(bus_);
        }

        GDBusConnection* connect()
        {
            return g_dbus_connection_new_for_address_sync(
                g_test_dbus_get_bus_address(bus_),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                     | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr);
        }

        static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                           GVariant*, GDBusMethodInvocation* invocation, gpointer data)
        {
            static_cast<LockSignalsTest*>(data)->calls_.push_back(method);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", ourSession));
        }

        void emit(GDBusConnection* from, const char* path, const char* interface, const char* member,
                  GVariant* parameters)
        {
            g_dbus_connection_emit_signal(from, nullptr, path, interface, member, parameters, nullptr);
            g_dbus_connection_flush_sync(from, nullptr, nullptr);
        }

        // Spins the main loop until `predicate` holds or five seconds have passed.
        template <typename Predicate>
        void spinUntil(Predicate predicate)
        {
            gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
            while (!predicate() && g_get_monotonic_time() < deadline) {
                if (!g_main_context_iteration(nullptr, FALSE))
                    g_usleep(1000);
            }
        }

        // Lets every signal already sent reach the application's connection.
        void settle()
        {
            GVariant* reply = g_dbus_connection_call_sync(app_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                                          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            if (reply)
                g_variant_unref(reply);
            for (int i = 0; i < 50; ++i) {
                while (g_main_context_iteration(nullptr, FALSE)) { }
                g_usleep(1000);
            }
        }

        GTestDBus* bus_ = nullptr;
        GDBusConnection* logind_ = nullptr;
        GDBusConnection* stranger_ = nullptr;
        GDBusConnection* app_ = nullptr;
        GDBusNodeInfo* info_ = nullptr;
        std::vector<std::string> calls_;
    };

    TEST_F(LockSignalsTest, ReportsSleepSessionLockSwitchAndScreenSaver)
    {
        for (const char* sessionId : { "c7", "" }) {
            SCOPED_TRACE(std::string("XDG_SESSION_ID=") + sessionId);
            g_setenv("XDG_SESSION_ID", sessionId, TRUE);
            calls_.clear();
            std::vector<Event> events;
            LogindLockSignals signals(app_, app_);
            signals.onEvent = [&](Event event) { events.push_back(event); };
            spinUntil([&] { return !signals.sessionPath().empty(); });
            ASSERT_EQ(signals.sessionPath(), ourSession);
            ASSERT_EQ(calls_.size(), 1u);
            EXPECT_EQ(calls_[0], *sessionId ? "GetSession" : "GetSessionByPID");

            emit(logind_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                 g_variant_new("(b)", TRUE));
            emit(logind_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                 g_variant_new("(b)", FALSE));  // waking up locks nothing
            emit(logind_, ourSession, "org.freedesktop.login1.Session", "Lock", nullptr);
            GVariantBuilder changed;
            g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(FALSE));
            emit(logind_, ourSession, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                 g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr));
            emit(stranger_, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged",
                 g_variant_new("(b)", TRUE));
            emit(stranger_, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
                 g_variant_new("(b)", FALSE));
            spinUntil([&] { return events.size() >= 4; });
            settle();
            EXPECT_EQ(events, (std::vector<Event> { Event::sleep, Event::sessionLocked, Event::sessionInactive,
                                                    Event::screenSaverStarted }));
        }
    }

    TEST_F(LockSignalsTest, IgnoresLookAlikesFromOthersAndOtherSessions)
    {
        g_setenv("XDG_SESSION_ID", "c7", TRUE);
        std::vector<Event> events;
        LogindLockSignals signals(app_, app_);
        signals.onEvent = [&](Event event) { events.push_back(event); };
        spinUntil([&] { return !signals.sessionPath().empty(); });
        // Anyone on the bus can send a signal that looks like logind's; only logind's name counts.
        emit(stranger_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
             g_variant_new("(b)", TRUE));
        emit(stranger_, ourSession, "org.freedesktop.login1.Session", "Lock", nullptr);
        emit(logind_, "/org/freedesktop/login1/session/other", "org.freedesktop.login1.Session", "Lock", nullptr);
        emit(logind_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
             g_variant_new("(s)", "true"));
        settle();
        EXPECT_TRUE(events.empty());
    }

    TEST_F(LockSignalsTest, GoingAwayBeforeTheSessionIsKnownIsSafe)
    {
        g_setenv("XDG_SESSION_ID", "c7", TRUE);
        {
            LogindLockSignals signals(app_, app_);
        }
        settle();  // the cancelled look-up must not touch the destroyed object
        SUCCEED();
    }

    TEST(LockSignalsWithoutBuses, WorksWithNeitherBus)
    {
        LogindLockSignals signals(nullptr, nullptr);
        EXPECT_TRUE(signals.sessionPath().empty());
    }

}  // namespace
}  // namespace trellisbay::platform
