/*
 * Reads and writes the application's switches through one process-wide GSettings object, created
 * on first use. Getters and setters go through small typed helpers or call GLib directly, and
 * nothing is cached here, so a read returns what GSettings holds at that moment. Theme and badge
 * travel as texts: rawText on the way in, fromRaw on the way out, with a fixed fallback for text
 * that names no case. The language and the last update check look at the user's own value instead,
 * so a schema default does not count for them.
 */
#include "model/app_settings.h"

#include <giomm/init.h>

#include <array>

#include "model/i18n.h"
#include "model/settings_keys.h"

namespace trellisbay::model {

namespace {

// The interface offers each language under its own name, so these have no title to translate.
constexpr std::array<EnumCase<AppLanguage>, 3> kLanguages { {
    { AppLanguage::system, "system" },
    { AppLanguage::en, "en" },
    { AppLanguage::de, "de" },
} };

constexpr std::array<EnumCase<DockBadge>, 3> kDockBadges { {
    { DockBadge::all, "all", N_("All realms") },
    { DockBadge::currentRealm, "currentRealm", N_("Current realm only") },
    { DockBadge::off, "off", N_("Off") },
} };

// Takes over a string GLib allocated: copies it, then frees the original. The null check matters
// because building a std::string from a null pointer is undefined.
std::string takeString(gchar* owned)
{
    std::string text = owned ? owned : "";
    g_free(owned);
    return text;
}

std::string getString(const char* key)
{
    return takeString(g_settings_get_string(AppSettings::gsettings(), key));
}

void setString(const char* key, std::string_view value)
{
    // A string_view need not end in a zero byte, which the C call relies on, so the text is copied
    // first.
    const std::string text(value);
    g_settings_set_string(AppSettings::gsettings(), key, text.c_str());
}

bool getBool(const char* key)
{
    return g_settings_get_boolean(AppSettings::gsettings(), key);
}

void setBool(const char* key, bool on)
{
    g_settings_set_boolean(AppSettings::gsettings(), key, on);
}

} // namespace

std::span<const EnumCase<AppLanguage>> enumCases(AppLanguage)
{
    return kLanguages;
}

std::span<const EnumCase<DockBadge>> enumCases(DockBadge)
{
    return kDockBadges;
}

bool AppSettings::schemaInstalled()
{
    // The default source belongs to GLib and is not released here, while a successful lookup
    // returns a reference that must be given back. TRUE extends the search to parent sources, so a
    // schema installed system-wide is found even when another folder is searched first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, settings_keys::schemaId, TRUE);
    if (!schema)
        return false;
    g_settings_schema_unref(schema);
    return true;
}

Glib::RefPtr<Gio::Settings> AppSettings::settings()
{
    // Initialised once, at the first call, and C++ makes concurrent first calls wait for it. The
    // schema check has to come first, since creating settings for an unknown schema aborts inside
    // GLib with its own message; g_error does not return.
    static const Glib::RefPtr<Gio::Settings> settings = [] {
        if (!schemaInstalled())
            g_error("The settings schema %s is not installed; install Trellisbay or set GSETTINGS_SCHEMA_DIR "
                    "to the build's resources/schemas folder.",
                settings_keys::schemaId);
        // Wrapping needs giomm's types registered; a process without gtkmm has not done that yet.
        Gio::init();
        return Gio::Settings::create(settings_keys::schemaId);
    }();
    return settings;
}

GSettings* AppSettings::gsettings()
{
    // The RefPtr returned here is a temporary, but the static one in settings() keeps its
    // reference, so the raw pointer outlives this statement.
    return settings()->gobj();
}

void AppSettings::reset(const char* key)
{
    g_settings_reset(gsettings(), key);
}

AppTheme AppSettings::theme()
{
    return fromRaw<AppTheme>(getString(settings_keys::theme)).value_or(AppTheme::system);
}

void AppSettings::setTheme(AppTheme theme)
{
    setString(settings_keys::theme, rawText(theme));
}

bool AppSettings::doNotDisturb()
{
    return getBool(settings_keys::doNotDisturb);
}

void AppSettings::setDoNotDisturb(bool on)
{
    setBool(settings_keys::doNotDisturb, on);
}

bool AppSettings::notificationPopups()
{
    return getBool(settings_keys::notificationPopups);
}

void AppSettings::setNotificationPopups(bool on)
{
    setBool(settings_keys::notificationPopups, on);
}

bool AppSettings::popupsSelectedRealmOnly()
{
    return getBool(settings_keys::popupsSelectedRealmOnly);
}

void AppSettings::setPopupsSelectedRealmOnly(bool on)
{
    setBool(settings_keys::popupsSelectedRealmOnly, on);
}

DockBadge AppSettings::dockBadge()
{
    return fromRaw<DockBadge>(getString(settings_keys::dockBadge)).value_or(DockBadge::all);
}

void AppSettings::setDockBadge(DockBadge badge)
{
    setString(settings_keys::dockBadge, rawText(badge));
}

bool AppSettings::appLock()
{
    return getBool(settings_keys::appLock);
}

void AppSettings::setAppLock(bool on)
{
    setBool(settings_keys::appLock, on);
}

std::string AppSettings::lockMethod()
{
    return getString(settings_keys::lockMethod);
}

void AppSettings::setLockMethod(std::string_view raw)
{
    setString(settings_keys::lockMethod, raw);
}

bool AppSettings::lockOnScreenSaver()
{
    return getBool(settings_keys::lockOnScreenSaver);
}

void AppSettings::setLockOnScreenSaver(bool on)
{
    setBool(settings_keys::lockOnScreenSaver, on);
}

bool AppSettings::offeredAppLock()
{
    return getBool(settings_keys::offeredAppLock);
}

void AppSettings::setOfferedAppLock(bool on)
{
    setBool(settings_keys::offeredAppLock, on);
}

std::int64_t AppSettings::lockAfterMinutes()
{
    return g_settings_get_int64(gsettings(), settings_keys::lockAfterMinutes);
}

void AppSettings::setLockAfterMinutes(std::int64_t minutes)
{
    g_settings_set_int64(gsettings(), settings_keys::lockAfterMinutes, minutes);
}

bool AppSettings::keepRunning()
{
    return getBool(settings_keys::keepRunning);
}

void AppSettings::setKeepRunning(bool on)
{
    setBool(settings_keys::keepRunning, on);
}

bool AppSettings::checkForUpdates()
{
    return getBool(settings_keys::checkForUpdates);
}

void AppSettings::setCheckForUpdates(bool on)
{
    setBool(settings_keys::checkForUpdates, on);
}

std::optional<double> AppSettings::lastUpdateCheck()
{
    // The schema needs a default; only a value the user's run stored counts as a check.
    GVariant* stored = g_settings_get_user_value(gsettings(), settings_keys::lastUpdateCheck);
    if (!stored)
        return std::nullopt;
    // The variant is owned by this function, so the number is copied out before the reference is
    // dropped. A stored 0 is still a value and comes back as 0, not as nothing.
    const double seconds = g_variant_get_double(stored);
    g_variant_unref(stored);
    return seconds;
}

void AppSettings::setLastUpdateCheck(double secondsSince1970)
{
    g_settings_set_double(gsettings(), settings_keys::lastUpdateCheck, secondsSince1970);
}

std::string AppSettings::skippedUpdateVersion()
{
    return getString(settings_keys::skippedUpdateVersion);
}

void AppSettings::setSkippedUpdateVersion(std::string_view version)
{
    setString(settings_keys::skippedUpdateVersion, version);
}

AppLanguage AppSettings::language()
{
    // Only the value the user stored counts; the desktop's own language list is not consulted.
    GVariant* stored = g_settings_get_user_value(gsettings(), settings_keys::language);
    if (!stored)
        return AppLanguage::system;
    // This view points into the variant's memory, which is why the prefix below is a copy made
    // before the unref. Text shorter than two characters, even empty, is fine for substr and ends
    // as system.
    const std::string_view text = g_variant_get_string(stored, nullptr);
    // A language tag is judged by its first two characters, so "de-AT" would read as German.
    const std::string prefix(text.substr(0, 2));
    g_variant_unref(stored);
    if (prefix == "en")
        return AppLanguage::en;
    if (prefix == "de")
        return AppLanguage::de;
    return AppLanguage::system;
}

void AppSettings::applyLanguage(AppLanguage language)
{
    // After the reset g_settings_get_user_value finds nothing, so language() reports system again;
    // the text "system" itself is not stored.
    if (language == AppLanguage::system)
        reset(settings_keys::language);
    else
        setString(settings_keys::language, rawText(language));
}

} // namespace trellisbay::model
