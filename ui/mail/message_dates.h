// The dates of a message: in a list row the time of day for a message of today, else day and abbreviated
// month; in the reader weekday, day, month, year and time. In the interface language's words and order;
// times follow the desktop's 12/24-hour setting.
#pragma once

#include <chrono>
#include <sigc++/sigc++.h>
#include <string>

#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace trellisbay::ui {

class MessageDates {
public:
    MessageDates() = delete;

    enum class HourCycle { locale, twelve, twentyFour };

    using TimePoint = std::chrono::system_clock::time_point;

    static std::string rowText(
        TimePoint date, TimePoint now, const icu::Locale& locale, const icu::TimeZone& zone, HourCycle hours);
    // The one-argument forms: now, in ICU's default locale (the interface language) and the local time
    // zone, with the desktop's clock setting.
    static std::string rowText(TimePoint date);
    static std::string readerText(
        TimePoint date, const icu::Locale& locale, const icu::TimeZone& zone, HourCycle hours);
    static std::string readerText(TimePoint date);

    // `org.gnome.desktop.interface clock-format` where that schema is installed, else the locale's.
    static HourCycle desktopHourCycle();
    // Told on the main loop when the desktop's clock setting changed: shown times are out of date.
    static sigc::signal<void()>& signalHourCycleChanged();
};

} // namespace trellisbay::ui
