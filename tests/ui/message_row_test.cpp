// Rows of the message list under Xvfb, bound to items: the texts and marks each summary shows, what
// assistive technology hears, the date of today and of other days in the user's locale and clock, and
// an update of the item changing the same row in place.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "support/main_loop.h"
#include "ui/app_theme_modifier.h"
#include "ui/mail/message_dates.h"
#include "ui/mail/message_row.h"
#include "ui_probe.h"

namespace trellisbay::ui {
namespace {

using namespace std::chrono_literals;
using mail::MailAddress;
using mail::MailSummary;
using trellisbay::testing::accessibleLabelIs;
using trellisbay::testing::widgetsBelow;

// Treats the fields as UTC, with no zone or daylight saving applied. sys_days counts whole days
// from the epoch, so hours and minutes add directly: utc(2026, 12, 31, 13, 5) is the instant that
// reads 14:05 in Berlin, one hour ahead in winter.
std::chrono::system_clock::time_point utc(int year, unsigned month, unsigned day, int hour, int minute)
{
    using namespace std::chrono;
    return sys_days { std::chrono::year { year } / std::chrono::month { month } / std::chrono::day { day } }
    + hours { hour } + minutes { minute };
}

// Each test gets its own window holding one row. The row tests bind items and read the widgets
// back through shown() and hasClass(). The two date tables call MessageDates directly, yet still
// pass through this SetUp.
class MessageRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        trellisbay::testing::initGtkForTests();
        AppThemeModifier::install();
        window_ = std::make_unique<Gtk::Window>();
        window_->set_default_size(360, 120);
        row_ = MessageRow::create();
        window_->set_child(*row_);
        window_->present();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp ended early, so the window may not exist. GTK
        // keeps its own hold on toplevel windows, so destroy() must come before the C++ object is
        // dropped.
        if (window_)
            window_->destroy();
        window_.reset();
    }

    // The texts of the visible labels, in order, then the visible marks.
    std::vector<std::string> shown() const
    {
        // Filled in one pass over the tree, so a mark stands between the texts just where it
        // stands in the row: a flagged message gives Ann, [emoji-flags-symbolic], Hi.
        std::vector<std::string> texts;
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(row_->gobj()))) {
            // True only if the widget and all its parents are visible, so a label inside a hidden
            // box is left out too. A visible label with empty text still counts and adds an empty
            // string.
            if (!gtk_widget_is_visible(widget))
                continue;
            if (GTK_IS_LABEL(widget))
                texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
            else if (GTK_IS_IMAGE(widget))
                texts.push_back(std::string("[") + gtk_image_get_icon_name(GTK_IMAGE(widget)) + "]");
        }
        return texts;
    }
    // With onDot true only the widget styled message-unread-dot is looked at, with false only the
    // others. This keeps the state of the dot apart from that of the name, as both are told by
    // class names.
    bool hasClass(const char* name, bool onDot) const
    {
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(row_->gobj()))) {
            const bool dot = gtk_widget_has_css_class(widget, "message-unread-dot");
            if (dot == onDot && gtk_widget_has_css_class(widget, name))
                return true;
        }
        return false;
    }

    std::unique_ptr<Gtk::Window> window_;
    // Not owned here: the window holds the row as its child, so the pointer is good only until
    // TearDown destroys the window.
    MessageRow* row_ = nullptr;
};

TEST_F(MessageRowTest, SummariesShowTheirTextsMarksAndAccessibleNames)
{
    const MailAddress ann { "Ann", "ann@example.org" };
    // A case without flags is unread. None sets a date, so the expected texts hold no time that
    // would change with the day of the run. The label joins only the parts that exist: with no
    // recipient it is "Out", not ", Out".
    const struct Case {
        const char* name;
        MailSummary summary;
        bool showsRecipient;
        std::vector<std::string> shown;
        const char* label;
        bool unread;
    } cases[] = {
        { "unread from a named sender", { .uid = 1, .subject = "Hello", .from = ann }, false,
            { "Ann", "Hello" }, "Ann, Hello, unread", true },
        { "read and flagged", { .uid = 2, .subject = "Hi", .from = ann, .flags = { "\\SEEN", "\\FLAGGED" } },
            false, { "Ann", "[emoji-flags-symbolic]", "Hi" }, "Ann, Hi, flagged", false },
        { "a sender without a name shows the address",
            { .uid = 3,
                .subject = "x",
                .from = MailAddress { "", "bob@example.org" },
                .flags = { "\\SEEN" } },
            false, { "bob@example.org", "x" }, "bob@example.org, x", false },
        { "no sender", { .uid = 4, .subject = "x", .flags = { "\\SEEN" } }, false, { "Unknown sender", "x" },
            "Unknown sender, x", false },
        { "an empty subject", { .uid = 5, .from = ann, .flags = { "\\SEEN" } }, false,
            { "Ann", "(no subject)" }, "Ann, (no subject)", false },
        { "a subject of spaces stays", { .uid = 6, .subject = "   ", .from = ann, .flags = { "\\SEEN" } },
            false, { "Ann", "   " }, "Ann,    ", false },
        { "in Sent the first recipient",
            { .uid = 7,
                .subject = "Out",
                .from = ann,
                .to = { { "", "carl@example.org" }, { "Dora", "dora@example.org" } },
                .flags = { "\\SEEN" } },
            true, { "carl@example.org", "Out" }, "carl@example.org, Out", false },
        { "in Sent without recipients the name is empty",
            { .uid = 8, .subject = "Out", .from = ann, .flags = { "\\SEEN" } }, true, { "", "Out" }, "Out",
            false },
        { "the server's attachment keyword",
            { .uid = 9, .subject = "Files", .from = ann, .flags = { "\\SEEN", "$HASATTACHMENT" } }, false,
            { "Ann", "[mail-attachment-symbolic]", "Files" }, "Ann, Files, with attachments", false },
        { "names and subjects are text, on one line",
            { .uid = 10,
                .subject = "<b>Bold</b>\r\nBcc: x",
                .from = MailAddress { "R&D\n_Team", "rd@x.org" } },
            false, { "R&D _Team", "<b>Bold</b> Bcc: x" }, "R&D _Team, <b>Bold</b> Bcc: x, unread", true },
    };
    // All cases go through the same row without unbinding between them, so a mark left over from
    // the case before would show up: the flag of the second case has to be gone in the third.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = MessageItem::create({ c.summary, c.showsRecipient });
        row_->bind(item);
        // Read straight after bind() with no turn of the main loop, so binding has to fill the row
        // before it returns.
        EXPECT_EQ(shown(), c.shown);
        EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(row_->gobj()), c.label));
        EXPECT_EQ(hasClass("read", true), !c.unread);
        EXPECT_EQ(hasClass("unread", false), c.unread) << "the name is semibold while unread";
    }
}

TEST_F(MessageRowTest, AnUpdateOfTheItemChangesTheSameRowInPlace)
{
    MailSummary summary { .uid = 42, .subject = "Report", .from = MailAddress { "Ann", "ann@example.org" } };
    auto item = MessageItem::create({ summary, false });
    int changes = 0;
    item->signalChanged().connect([&] { ++changes; });
    row_->bind(item);
    EXPECT_EQ(shown(), (std::vector<std::string> { "Ann", "Report" }));

    summary.flags = { "\\SEEN", "\\FLAGGED" };
    item->show({ summary, false });
    // Two flags arrived in one show(), and listeners hear of it once.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(row_->item(), item);
    EXPECT_EQ(item->uid(), 42u);
    EXPECT_EQ(shown(), (std::vector<std::string> { "Ann", "[emoji-flags-symbolic]", "Report" }));
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(row_->gobj()), "Ann, Report, flagged"));
    EXPECT_TRUE(hasClass("read", true));

    item->show({ summary, false });
    EXPECT_EQ(changes, 1) << "the same state tells nothing";

    // Opening the message found attachments.
    item->show({ summary, false, true });
    // The third field alone brings the attachment mark; the flags still lack the server's keyword.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(row_->gobj()), "Ann, Report, flagged, with attachments"));

    // An unbound row no longer follows the item.
    row_->unbind();
    summary.subject = "Changed";
    // Differs from the state before in both the subject and the attachment field, so the row would
    // show it twice over if it still listened. Unbinding also leaves the last texts standing
    // instead of clearing them.
    item->show({ summary, false });
    EXPECT_EQ(shown(),
        (std::vector<std::string> {
            "Ann", "[mail-attachment-symbolic]", "[emoji-flags-symbolic]", "Report" }));
}

TEST_F(MessageRowTest, DatesShowTheTimeTodayAndDayAndMonthOtherwise)
{
    // The caller owns the zone. ICU answers an unknown name with GMT rather than null, in which
    // case the times below would come out an hour early.
    std::unique_ptr<icu::TimeZone> berlin(icu::TimeZone::createTimeZone("Europe/Berlin"));
    // Passed in rather than read from the clock, so the results don't depend on the day of the
    // run. Today in Berlin runs from 23:00 UTC on the 30th to 23:00 UTC on the 31st, which is why
    // 23:30 on the 30th reads 00:30.
    const auto now = utc(2026, 12, 31, 15, 0); // 16:00 in Berlin
    using Hours = MessageDates::HourCycle;
    const struct Case {
        const char* name;
        std::chrono::system_clock::time_point date;
        const char* locale;
        Hours hours;
        const char* text;
    } cases[] = {
        { "today, 24 hours", utc(2026, 12, 31, 13, 5), "de_DE", Hours::twentyFour, "14:05" },
        { "today, 12 hours", utc(2026, 12, 31, 13, 5), "en_US", Hours::twelve, "2:05\u202fPM" },
        { "today, the desktop's 24 hours in a 12-hour locale", utc(2026, 12, 31, 13, 5), "en_US",
            Hours::twentyFour, "14:05" },
        { "today, the locale's own clock", utc(2026, 12, 31, 13, 5), "en_US", Hours::locale, "2:05\u202fPM" },
        { "early today in Berlin, yesterday in UTC", utc(2026, 12, 30, 23, 30), "de_DE", Hours::twentyFour,
            "00:30" },
        { "yesterday, German order", utc(2026, 12, 30, 12, 0), "de_DE", Hours::twentyFour, "30. Dez." },
        { "yesterday, American order", utc(2026, 12, 30, 12, 0), "en_US", Hours::twelve, "Dec 30" },
        { "yesterday, British order", utc(2026, 12, 30, 12, 0), "en_GB", Hours::twentyFour, "30 Dec" },
        { "a year ago, no year shown", utc(2025, 12, 31, 12, 0), "en_US", Hours::twelve, "Dec 31" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MessageDates::rowText(c.date, now, icu::Locale(c.locale), *berlin, c.hours), c.text);
    }
}

TEST_F(MessageRowTest, TheReaderDateIsInTheWordsAndOrderOfTheLanguage)
{
    std::unique_ptr<icu::TimeZone> berlin(icu::TimeZone::createTimeZone("Europe/Berlin"));
    using Hours = MessageDates::HourCycle;
    const auto date = utc(2026, 12, 31, 13, 5); // 14:05 in Berlin
    // The locale decides words and order, the hour cycle only the clock: German with twelve hours
    // keeps "Do., 31. Dez. 2026" and changes 14:05 to 2:05 PM. No current time is passed, so
    // weekday, year and time appear whatever the day.
    const struct Case {
        const char* locale;
        Hours hours;
        const char* text;
    } cases[] = {
        { "de", Hours::twentyFour, "Do., 31. Dez. 2026, 14:05" },
        { "de", Hours::locale, "Do., 31. Dez. 2026, 14:05" },
        { "de", Hours::twelve, "Do., 31. Dez. 2026, 2:05\u202fPM" },
        { "en_US", Hours::locale, "Thu, Dec 31, 2026, 2:05\u202fPM" },
        { "en_US", Hours::twentyFour, "Thu, Dec 31, 2026, 14:05" },
        { "en_GB", Hours::twentyFour, "Thu, 31 Dec 2026, 14:05" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(MessageDates::readerText(date, icu::Locale(c.locale), *berlin, c.hours), c.text);
    }
}

TEST_F(MessageRowTest, TheRowFollowsTheDesktopClockSetting)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    // g_settings_new() aborts the whole process when a schema is missing, so it is looked up
    // first. The default source itself is null when no schemas are installed.
    GSettingsSchema* schema
        = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
    if (!schema)
        GTEST_SKIP() << "the desktop's interface schema is not installed";
    // Only its existence mattered; the lookup returned a reference that has to be given back.
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_string(settings, "clock-format", "12h");
    EXPECT_EQ(MessageDates::desktopHourCycle(), MessageDates::HourCycle::twelve);
    g_settings_set_string(settings, "clock-format", "24h");
    EXPECT_EQ(MessageDates::desktopHourCycle(), MessageDates::HourCycle::twentyFour);

    // A message of this instant shows the time of day in the row and its accessible name, and follows
    // the setting while it is shown.
    MailSummary summary { .uid = 1,
        .subject = "Now",
        .from = MailAddress { "Ann", "ann@example.org" },
        .date = std::chrono::system_clock::now(),
        .flags = { "\\SEEN" } };
    row_->bind(MessageItem::create({ summary, false }));
    // Expects name, date and subject, in that order. With any other count it gives a text without
    // a colon, so the check below fails instead of reading past the end.
    auto date = [&] {
        const auto texts = shown();
        return texts.size() == 3 ? texts[1] : std::string("(no date)");
    };
    const std::string twentyFour = date();
    EXPECT_NE(twentyFour.find(':'), std::string::npos) << twentyFour;
    // The M of AM or PM tells the two clocks apart: 14:05 has none, 2:05 PM has one.
    EXPECT_EQ(twentyFour.find('M'), std::string::npos) << twentyFour;
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(row_->gobj()), "Ann, Now, " + twentyFour));
    // The row is not bound again; the change has to reach it through the setting's own
    // notification, which needs the main loop to turn. Hence the wait, which reads the label
    // afresh on each try.
    g_settings_set_string(settings, "clock-format", "12h");
    EXPECT_TRUE(trellisbay::testing::spinUntil([&] { return date().find('M') != std::string::npos; }, 10s))
        << date();
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(row_->gobj()), "Ann, Now, " + date()));
    g_object_unref(settings);
}

} // namespace
} // namespace trellisbay::ui
