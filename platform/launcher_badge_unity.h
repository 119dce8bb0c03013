// Launcher badge through the com.canonical.Unity.LauncherEntry signal, which Ubuntu's dock, Dash to Dock,
// Plank, KDE's task manager and others listen to.
#pragma once

#include <gio/gio.h>
#include <optional>
#include <string>

#include "platform/launcher_badge.h"

namespace trellisbay::platform {

class UnityLauncherBadge final : public LauncherBadge {
public:
    // `connection` is the session bus (a reference is taken); `desktopFileId` e.g.
    // "de.pellworth.trellisbay.desktop".
    UnityLauncherBadge(GDBusConnection* connection, std::string desktopFileId);
    ~UnityLauncherBadge() override;
    UnityLauncherBadge(const UnityLauncherBadge&) = delete;
    UnityLauncherBadge& operator=(const UnityLauncherBadge&) = delete;

    void setCount(std::optional<std::int64_t> count) override;

    static constexpr const char* objectPath = "/de/pellworth/trellisbay/LauncherEntry";

private:
    GDBusConnection* connection_;
    std::string appUri_;
    bool sent_ = false;
    std::optional<std::int64_t> last_;
};

} // namespace trellisbay::platform
