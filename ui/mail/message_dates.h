// The date of a message-list row: the time of day for a message of today, else day and abbreviated
// month, in the order of the user's locale. Times follow the desktop's 12/24-hour setting.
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
    // Now, in the process's locale and time zone, with the desktop's clock setting.
    static std::string rowText(TimePoint date);

    // `org.gnome.desktop.interface clock-format` where that schema is installed, else the locale's.
    static HourCycle desktopHourCycle();
    // Told on the main loop when the desktop's clock setting changed: shown times are out of date.
    static sigc::signal<void()>& signalHourCycleChanged();
};

} // namespace trellisbay::ui
