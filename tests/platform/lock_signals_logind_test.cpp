// Lock events from a logind stand-in on a real, private bus: only logind's own signals count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <gio/gio.h>
#include <string>
#include <vector>

#include "platform/lock_signals_logind.h"
#include "support/main_loop.h"

namespace trellisbay::platform {
namespace {

using Event = LockSignals::Event;
using trellisbay::testing::spinUntil;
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
        g_dbus_connection_register_object(
            logind_, "/org/freedesktop/login1", info_->interfaces[0], &vtable, this, nullptr, &error);
        ASSERT_EQ(error, nullptr);
        GVariant* reply
            = g_dbus_connection_call_sync(logind_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u),
                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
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
        return g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus_),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
        GVariant*, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<LockSignalsTest*>(data);
        self->calls_.push_back(method);
        if (self->holdAnswers_)
            self->held_.push_back(invocation);
        else
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", ourSession));
    }

    // Sends a signal and waits until the bus has routed it: the bus handles each sender's messages
    // in order, so once it answered a later call the signal is queued for every listener, ahead of
    // anything sent after it from any connection.
    void emit(GDBusConnection* from, const char* path, const char* interface, const char* member,
        GVariant* parameters)
    {
        g_dbus_connection_emit_signal(from, nullptr, path, interface, member, parameters, nullptr);
        roundTrip(from);
    }

    static void roundTrip(GDBusConnection* connection)
    {
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus",
            "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }

    // Sends logind's own Lock of our session as the last signal, then waits for `expected`: the
    // listener must report that Lock, and it reaches the listener after everything sent before it,
    // so a report that should not have been made shows in the list.
    void expectEventsEndingInTheLastLock(const std::vector<Event>& events, std::vector<Event> expected)
    {
        emit(logind_, ourSession, "org.freedesktop.login1.Session", "Lock", nullptr);
        expected.push_back(Event::sessionLocked);
        EXPECT_TRUE(spinUntil([&] { return events.size() >= expected.size(); }))
            << "the listener hears logind";
        EXPECT_EQ(events, expected);
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* logind_ = nullptr;
    GDBusConnection* stranger_ = nullptr;
    GDBusConnection* app_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    std::vector<std::string> calls_;
    bool holdAnswers_ = false; // the stand-in keeps its answers in held_ until the test gives them
    std::vector<GDBusMethodInvocation*> held_;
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
        ASSERT_TRUE(spinUntil([&] { return !signals.sessionPath().empty(); }));
        ASSERT_EQ(signals.sessionPath(), ourSession);
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0], *sessionId ? "GetSession" : "GetSessionByPID");

        emit(logind_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            g_variant_new("(b)", TRUE));
        emit(logind_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
            g_variant_new("(b)", FALSE)); // waking up locks nothing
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
        expectEventsEndingInTheLastLock(events,
            { Event::sleep, Event::sessionLocked, Event::sessionInactive, Event::screenSaverStarted });
    }
}

TEST_F(LockSignalsTest, IgnoresLookAlikesFromOthersAndOtherSessions)
{
    g_setenv("XDG_SESSION_ID", "c7", TRUE);
    std::vector<Event> events;
    LogindLockSignals signals(app_, app_);
    signals.onEvent = [&](Event event) { events.push_back(event); };
    ASSERT_TRUE(spinUntil([&] { return !signals.sessionPath().empty(); }));
    // Anyone on the bus can send a signal that looks like logind's; only logind's name counts.
    emit(stranger_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        g_variant_new("(b)", TRUE));
    emit(stranger_, ourSession, "org.freedesktop.login1.Session", "Lock", nullptr);
    emit(logind_, "/org/freedesktop/login1/session/other", "org.freedesktop.login1.Session", "Lock", nullptr);
    emit(logind_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        g_variant_new("(s)", "true"));
    expectEventsEndingInTheLastLock(events, {});
}

TEST_F(LockSignalsTest, GoingAwayBeforeTheSessionIsKnownIsSafe)
{
    g_setenv("XDG_SESSION_ID", "c7", TRUE);
    holdAnswers_ = true;
    {
        LogindLockSignals signals(app_, app_);
        ASSERT_TRUE(spinUntil([&] { return held_.size() == 1; })) << "the look-up reached logind";
    }
    // The answer comes after the listener has gone and must not reach it.
    g_dbus_method_invocation_return_value(held_[0], g_variant_new("(o)", ourSession));
    held_.clear();
    roundTrip(logind_);
    // An answer sent after that one arrives after it, on the same connection and the same loop.
    bool later = false;
    g_dbus_connection_call(
        app_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (reply)
                g_variant_unref(reply);
            *static_cast<bool*>(data) = true;
        },
        &later);
    EXPECT_TRUE(spinUntil([&] { return later; }));
}

TEST(LockSignalsWithoutBuses, WorksWithNeitherBus)
{
    LogindLockSignals signals(nullptr, nullptr);
    EXPECT_TRUE(signals.sessionPath().empty());
}

} // namespace
} // namespace trellisbay::platform
