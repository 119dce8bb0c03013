/*
 * Makes a blocking D-Bus round trip on the session bus, then runs what is ready in the default
 * main context.
 */
#include "support/notification_server.h"

#include <gio/gio.h>

namespace trellisbay::testing {

void awaitServerAnswers()
{
    // GIO shares this connection within the process, which the ordering relies on.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications",
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "GetServerInformation", nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
    g_object_unref(bus);
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

} // namespace trellisbay::testing
