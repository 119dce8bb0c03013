// The application-wide switches, kept in GSettings under the schema de.pellworth.trellisbay.
//
// Defaults: the schema's <default> values play the part of registered defaults. They apply whenever the
// user has stored nothing of their own and are never written by reading; compiling the schema is the
// registration, so there is no start-up step that writes them. `AppSettings::reset` goes back to them.
#pragma once

#include <gio/gio.h>
#include <giomm/settings.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/app_theme.h"
#include "model/enum_table.h"

namespace trellisbay::model {

// Each enumeration below is stored by its raw text; its table (enum_table.h) gives the texts, which the
// schema's <choices> for its key list in the same order.

// The interface language chosen in the settings; takes effect at the next start.
enum class AppLanguage { system, en, de };
std::span<const EnumCase<AppLanguage>> enumCases(AppLanguage);

// What the launcher badge counts.
enum class DockBadge { all, currentRealm, off };
std::span<const EnumCase<DockBadge>> enumCases(DockBadge);

class AppSettings {
public:
    // Whether the schema can be found (installed, or GSETTINGS_SCHEMA_DIR points at the build's copy).
    static bool schemaInstalled();

    // The one settings object of the process, for widgets to bind() and for settings actions; it lives
    // until the process ends. Ends the process with a clear message when the schema is missing, as GLib
    // would, but saying what to do.
    static Glib::RefPtr<Gio::Settings> settings();
    // The same object for the C interfaces; borrowed.
    static GSettings* gsettings();

    // Back to the defaults of the schema, for one key.
    static void reset(const char* key);

    static AppTheme theme();
    static void setTheme(AppTheme theme);

    static bool doNotDisturb();
    static void setDoNotDisturb(bool on);
    static bool notificationPopups();
    static void setNotificationPopups(bool on);
    static bool popupsSelectedRealmOnly();
    static void setPopupsSelectedRealmOnly(bool on);

    // An unknown stored text (only possible with a hand-edited backend) reads as the default.
    static DockBadge dockBadge();
    static void setDockBadge(DockBadge badge);

    static bool appLock();
    static void setAppLock(bool on);
    static std::string lockMethod();
    static void setLockMethod(std::string_view raw);
    static bool lockOnScreenSaver();
    static void setLockOnScreenSaver(bool on);
    static bool offeredAppLock();
    static void setOfferedAppLock(bool on);
    static std::int64_t lockAfterMinutes();
    static void setLockAfterMinutes(std::int64_t minutes);

    static bool keepRunning();
    static void setKeepRunning(bool on);

    static bool checkForUpdates();
    static void setCheckForUpdates(bool on);
    // Seconds since 1970 of the last successful check; nothing when none is stored.
    static std::optional<double> lastUpdateCheck();
    static void setLastUpdateCheck(double secondsSince1970);
    // Empty when none is stored.
    static std::string skippedUpdateVersion();
    static void setSkippedUpdateVersion(std::string_view version);

    // The stored language choice; `system` when the user chose none.
    static AppLanguage language();
    // Stores the choice: `system` removes the user's value, `en`/`de` store that language.
    static void applyLanguage(AppLanguage language);
};

} // namespace trellisbay::model
