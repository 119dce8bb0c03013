/*
 * Turns a time point into the text of a list row or of the reader: ICU finds the locale's pattern
 * for a skeleton of fields, and a cached formatter writes it as UTF-8. The short forms of rowText
 * and readerText fill in the current defaults and pass on to the full ones. The desktop's clock
 * setting is read through GSettings and decides only which hour field the skeleton asks for.
 * Calendars and formatters are shared between calls without a lock, and each use sets its own time
 * zone first.
 */
#include "ui/mail/message_dates.h"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

namespace trellisbay::ui {

namespace {

// ICU counts time as a double of milliseconds since 1970, so anything finer than a millisecond is
// dropped.
UDate toUDate(MessageDates::TimePoint time)
{
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// Compares calendar days in the given zone, not a span of hours: 23:50 and 00:10 are twenty
// minutes apart yet different days. An ICU failure counts as another day.
bool sameDay(UDate a, UDate b, const icu::Locale& locale, const icu::TimeZone& zone)
{
    // One calendar per locale, set to the zone asked for; rows are drawn on the main loop only.
    static std::map<std::string, std::unique_ptr<icu::Calendar>> calendars;
    UErrorCode status = U_ZERO_ERROR;
    auto& calendar = calendars[locale.getName()];
    if (!calendar)
        calendar.reset(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status) || !calendar)
        return false;
    // The cached calendar still holds the zone of its last use.
    calendar->setTimeZone(zone);
    calendar->setTime(a, status);
    const int year = calendar->get(UCAL_EXTENDED_YEAR, status);
    const int day = calendar->get(UCAL_DAY_OF_YEAR, status);
    calendar->setTime(b, status);
    const bool same
        = calendar->get(UCAL_EXTENDED_YEAR, status) == year && calendar->get(UCAL_DAY_OF_YEAR, status) == day;
    // ICU calls do nothing once the status holds a failure, so one check at the end covers them
    // all.
    return U_SUCCESS(status) && same;
}

// Pattern generators are slow to make; rows are drawn on the main loop only.
icu::SimpleDateFormat* formatFor(const icu::Locale& locale, const char* skeleton)
{
    static std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
    // The key joins locale and skeleton, as in "de_DE|MMMd". The zone is not part of it, so
    // whoever takes a formatter must set the zone.
    const std::string key = std::string(locale.getName()) + "|" + skeleton;
    auto& format = formats[key];
    if (!format) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        // The map entry stays null after a failure, so the next call tries again.
        if (U_FAILURE(status))
            return nullptr;
        icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status))
            return nullptr;
        format = std::move(made);
    }
    return format.get();
}

} // namespace

namespace {

// In ICU skeletons "h" counts to 12, "H" runs from 0 to 23 and "j" takes what the locale prefers:
// 15:05 in English becomes 3:05 PM with "hmm" and 15:05 with "Hmm".
const char* timeSkeleton(MessageDates::HourCycle hours)
{
    switch (hours) {
    case MessageDates::HourCycle::twelve:
        return "hmm";
    case MessageDates::HourCycle::twentyFour:
        return "Hmm";
    case MessageDates::HourCycle::locale:
        break;
    }
    return "jmm";
}

// Gives an empty string when no formatter could be made.
std::string formatted(
    UDate when, const icu::Locale& locale, const icu::TimeZone& zone, const std::string& skeleton)
{
    icu::SimpleDateFormat* format = formatFor(locale, skeleton.c_str());
    if (!format)
        return {};
    format->setTimeZone(zone);
    icu::UnicodeString text;
    format->format(when, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

} // namespace

std::string MessageDates::rowText(
    TimePoint date, TimePoint now, const icu::Locale& locale, const icu::TimeZone& zone, HourCycle hours)
{
    const UDate when = toUDate(date);
    // Skeletons: the locale puts the fields in its own order.
    const bool today = sameDay(when, toUDate(now), locale, zone);
    return formatted(when, locale, zone, today ? timeSkeleton(hours) : "MMMd");
}

std::string MessageDates::rowText(TimePoint date)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return rowText(
        date, std::chrono::system_clock::now(), icu::Locale::getDefault(), *zone, desktopHourCycle());
}

std::string MessageDates::readerText(
    TimePoint date, const icu::Locale& locale, const icu::TimeZone& zone, HourCycle hours)
{
    return formatted(toUDate(date), locale, zone, std::string("EEEyMMMd") + timeSkeleton(hours));
}

std::string MessageDates::readerText(TimePoint date)
{
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    return readerText(date, icu::Locale::getDefault(), *zone, desktopHourCycle());
}

namespace {

// Looked up once: a schema installed while the program runs is seen at the next start.
GSettings* desktopInterface()
{
    static GSettings* const settings = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        // The schema and key are checked first because GLib ends the program when asked for a
        // schema or key that is not installed.
        GSettingsSchema* schema
            = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
        if (!schema)
            return nullptr;
        const bool hasKey = g_settings_schema_has_key(schema, "clock-format");
        g_settings_schema_unref(schema);
        if (!hasKey)
            return nullptr;
        GSettings* made = g_settings_new("org.gnome.desktop.interface");
        // The unary plus turns the lambda into a plain function pointer, which the cast to a C
        // callback needs.
        g_signal_connect(made, "changed::clock-format", G_CALLBACK(+[](GSettings*, const char*, gpointer) {
            MessageDates::signalHourCycleChanged().emit();
        }),
            nullptr);
        return made;
    }();
    return settings;
}

} // namespace

MessageDates::HourCycle MessageDates::desktopHourCycle()
{
    GSettings* settings = desktopInterface();
    if (!settings)
        return HourCycle::locale;
    gchar* format = g_settings_get_string(settings, "clock-format");
    // With the schema present, each value other than "12h" counts as the 24-hour clock.
    const bool twelve = g_strcmp0(format, "12h") == 0;
    g_free(format);
    return twelve ? HourCycle::twelve : HourCycle::twentyFour;
}

sigc::signal<void()>& MessageDates::signalHourCycleChanged()
{
    static sigc::signal<void()> changed;
    // Watching starts with the first listener.
    desktopInterface();
    return changed;
}

} // namespace trellisbay::ui
