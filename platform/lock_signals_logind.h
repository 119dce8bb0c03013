// Lock events from systemd-logind on the system bus and from the screen saver on the session bus.
#pragma once

#include <gio/gio.h>
#include <string>
#include <vector>

#include "platform/lock_signals.h"

namespace trellisbay::platform {

class LogindLockSignals final : public LockSignals {
public:
    // Either connection may be null when that bus is not there; references are taken.
    LogindLockSignals(GDBusConnection* systemBus, GDBusConnection* sessionBus);
    ~LogindLockSignals() override;
    LogindLockSignals(const LogindLockSignals&) = delete;
    LogindLockSignals& operator=(const LogindLockSignals&) = delete;

    // The logind object of our session once it is known, else empty.
    const std::string& sessionPath() const { return sessionPath_; }

private:
    static void onManagerSignal(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer);
    static void onSessionSignal(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer);
    static void onScreenSaverSignal(
        GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer);
    static void onSessionFound(GObject*, GAsyncResult*, gpointer);
    void watchSession(const std::string& path);

    GDBusConnection* system_ = nullptr;
    GDBusConnection* session_ = nullptr;
    GCancellable* cancellable_ = nullptr;
    std::vector<guint> systemSubscriptions_;
    std::vector<guint> sessionSubscriptions_;
    std::string sessionPath_;
};

} // namespace trellisbay::platform
