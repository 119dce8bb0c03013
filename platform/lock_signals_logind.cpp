/*
 * Turns D-Bus signals into lock events. The constructor subscribes to the sleep and screen saver
 * signals and asks logind for the session without waiting; the reply reaches onSessionFound, which
 * lets watchSession add the session's own subscriptions. The static handlers check the arguments
 * and pass an event to emit. Callbacks receive the object as a bare pointer, so the destructor
 * cancels the look-up and removes the subscriptions before it releases the connections.
 */
#include "platform/lock_signals_logind.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace trellisbay::platform {
namespace {

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";

// Adds a reference that the destructor gives back; a missing bus stays null, and the code that
// needs it is skipped.
GDBusConnection* take(GDBusConnection* connection)
{
    return connection ? G_DBUS_CONNECTION(g_object_ref(connection)) : nullptr;
}

} // namespace

LogindLockSignals::LogindLockSignals(GDBusConnection* systemBus, GDBusConnection* sessionBus)
    : system_(take(systemBus))
    , session_(take(sessionBus))
    , cancellable_(g_cancellable_new())
{
    if (system_) {
        // Only logind itself may tell us the machine sleeps: the sender is matched by name.
        systemSubscriptions_.push_back(g_dbus_connection_signal_subscribe(system_, logindName,
            managerInterface, "PrepareForSleep", logindPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &LogindLockSignals::onManagerSignal, this, nullptr));
        const char* sessionId = std::getenv("XDG_SESSION_ID");
        // An empty variable counts as unset; logind is then asked for the session that our process
        // ID belongs to.
        bool byId = sessionId && *sessionId;
        // The call is asynchronous, so construction does not block on the bus. It gives up after
        // 10000 milliseconds and does not start logind if it is not running.
        g_dbus_connection_call(system_, logindName, logindPath, managerInterface,
            byId ? "GetSession" : "GetSessionByPID",
            byId ? g_variant_new("(s)", sessionId) : g_variant_new("(u)", static_cast<guint32>(getpid())),
            G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 10000, cancellable_,
            &LogindLockSignals::onSessionFound, this);
    }
    if (session_) {
        // GNOME's shell speaks org.gnome.ScreenSaver, most other desktops org.freedesktop.ScreenSaver.
        for (const char* interface : { "org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver" }) {
            // Null for sender and path matches the signal from whichever process and object sends
            // it. Both interfaces share one handler.
            sessionSubscriptions_.push_back(g_dbus_connection_signal_subscribe(session_, nullptr, interface,
                "ActiveChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                &LogindLockSignals::onScreenSaverSignal, this, nullptr));
        }
    }
}

LogindLockSignals::~LogindLockSignals()
{
    // The pending session look-up must not call back into a destroyed object.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    for (guint id : systemSubscriptions_)
        g_dbus_connection_signal_unsubscribe(system_, id);
    for (guint id : sessionSubscriptions_)
        g_dbus_connection_signal_unsubscribe(session_, id);
    if (system_)
        g_object_unref(system_);
    if (session_)
        g_object_unref(session_);
}

void LogindLockSignals::onSessionFound(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // Cancelled (the object is gone) or no logind session: sleep and the screen saver still work.
        g_clear_error(&error);
        // Leave without touching data: after a cancellation it points to an object that no longer
        // exists.
        return;
    }
    const gchar* path = nullptr;
    // The "&" borrows the string from the reply instead of copying it, so the reply may be
    // released only after watchSession has stored the path.
    g_variant_get(reply, "(&o)", &path);
    static_cast<LogindLockSignals*>(data)->watchSession(path);
    g_variant_unref(reply);
}

void LogindLockSignals::watchSession(const std::string& path)
{
    sessionPath_ = path;
    systemSubscriptions_.push_back(
        g_dbus_connection_signal_subscribe(system_, logindName, sessionInterface, "Lock", path.c_str(),
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &LogindLockSignals::onSessionSignal, this, nullptr));
    // The last string filters on the signal's first argument, the interface whose properties
    // changed, so changes to other interfaces of this object are not delivered.
    systemSubscriptions_.push_back(g_dbus_connection_signal_subscribe(system_, logindName,
        "org.freedesktop.DBus.Properties", "PropertiesChanged", path.c_str(), sessionInterface,
        G_DBUS_SIGNAL_FLAGS_NONE, &LogindLockSignals::onSessionSignal, this, nullptr));
}

void LogindLockSignals::onManagerSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
    const gchar*, GVariant* parameters, gpointer data)
{
    // g_variant_get requires a matching type, so a signal with other arguments is dropped first.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    gboolean starting = false;
    g_variant_get(parameters, "(b)", &starting);
    // logind sends true before suspending and false after waking; only the first causes an event.
    if (starting)
        static_cast<LogindLockSignals*>(data)->emit(Event::sleep);
}

void LogindLockSignals::onSessionSignal(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
    const gchar* member, GVariant* parameters, gpointer data)
{
    auto* self = static_cast<LogindLockSignals*>(data);
    // Both session subscriptions arrive here and are told apart by interface and member name.
    if (std::strcmp(interface, sessionInterface) == 0 && std::strcmp(member, "Lock") == 0) {
        self->emit(Event::sessionLocked);
        return;
    }
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
        return;
    GVariant* changed = g_variant_get_child_value(parameters, 1);
    gboolean active = true;
    // The dictionary holds only what changed. "Active" set to false emits the event; if the entry
    // is absent or true, nothing happens.
    if (g_variant_lookup(changed, "Active", "b", &active) && !active)
        self->emit(Event::sessionInactive);
    g_variant_unref(changed);
}

void LogindLockSignals::onScreenSaverSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
    const gchar*, GVariant* parameters, gpointer data)
{
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    gboolean active = false;
    g_variant_get(parameters, "(b)", &active);
    // The same signal with false reports the screen saver's end, which is no reason to lock.
    if (active)
        static_cast<LogindLockSignals*>(data)->emit(Event::screenSaverStarted);
}

} // namespace trellisbay::platform
