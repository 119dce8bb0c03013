// Names of the application's GSettings keys (schema de.pellworth.trellisbay); one place for every key.
#pragma once

namespace trellisbay::model::settings_keys {

// GSettings looks up schemas and keys by their exact text at run time and treats an unknown one as
// a programming error that ends the process, so the strings here must match the installed schema
// letter for letter.
inline constexpr const char* schemaId = "de.pellworth.trellisbay";

// Inline constexpr lets several source files include the header and share one definition; the
// compiler checks the C++ name, but not the text in the quotes.
inline constexpr const char* theme = "theme";
inline constexpr const char* doNotDisturb = "do-not-disturb";
inline constexpr const char* notificationPopups = "notification-popups";
inline constexpr const char* popupsSelectedRealmOnly = "popups-selected-realm-only";
inline constexpr const char* dockBadge = "dock-badge";
inline constexpr const char* appLock = "app-lock";
inline constexpr const char* lockMethod = "lock-method";
inline constexpr const char* lockOnScreenSaver = "lock-on-screen-saver";
inline constexpr const char* offeredAppLock = "offered-app-lock";
inline constexpr const char* lockAfterMinutes = "lock-after-minutes";
inline constexpr const char* keepRunning = "keep-running";
inline constexpr const char* checkForUpdates = "check-for-updates";
inline constexpr const char* lastUpdateCheck = "last-update-check";
inline constexpr const char* skippedUpdateVersion = "skipped-update-version";
inline constexpr const char* language = "language";

} // namespace trellisbay::model::settings_keys
