// The settings window over a real model and app lock: every switch and choice bound to its key both
// ways, the lock's method row driven through the real keyring and PAM, the locked placeholder, the
// restart that fails, the notification row, and the About texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_lock.h"
#include "app/trellisbay_app.h"
#include "model/i18n.h"
#include "support/translations.h"
#include "ui/forms/about_page.h"
#include "ui/forms/app_password_fields.h"
#include "ui/forms/app_password_form.h"
#include "ui/forms/disclaimer_text.h"
#include "ui/forms/general_page.h"
#include "ui/forms/privacy_page.h"
#include "ui/forms/settings_window.h"
#include "ui/settings_fixture.h"

namespace trellisbay::ui {
namespace {

using app::LockMethod;
using model::AppSettings;
using trellisbay::testing::drainMainLoop;
using trellisbay::testing::spinUntil;
using namespace std::chrono_literals;
namespace keys = model::settings_keys;

// Opens the settings window over a real model and works both ends of each binding: a test writes a
// setting and looks at the widget, then operates the widget and reads the setting back. Settings
// outlive a single test, so the fixture resets its keys before and after each one, on top of the
// lock keys its base class handles. open() replaces the window in window_, and root() and the
// lookups built on it need that window to exist. Results that arrive later, such as password
// checks, failed restarts and authorization answers, are awaited by running the main loop.
class SettingsWindowTest : public testing::SettingsFixture {
protected:
    static constexpr const char* kKeys[] = { keys::notificationPopups, keys::popupsSelectedRealmOnly,
        keys::doNotDisturb, keys::keepRunning, keys::checkForUpdates, keys::language, keys::dockBadge };

    void SetUp() override
    {
        SettingsFixture::SetUp();
        for (const char* key : kKeys)
            AppSettings::reset(key);
    }

    void TearDown() override
    {
        // The window was built on the model, so it goes before the base class tears down.
        // Resetting the keys afterwards means no page is left to react to the changes.
        window_.reset();
        for (const char* key : kKeys)
            AppSettings::reset(key);
        SettingsFixture::TearDown();
    }

    SettingsWindow& open(SettingsWindow::Options options = {})
    {
        // create() runs before the assignment drops the previous window, so for a moment both
        // exist. Tests that need the old one gone first reset window_ themselves.
        window_ = SettingsWindow::create(*appModel, std::move(options));
        window_->present();
        // ASSERT macros work only in functions that return nothing, so a timeout here is recorded
        // and the caller still gets the window.
        EXPECT_TRUE(spinUntil([&] { return window_->get_mapped(); }, 10s));
        return *window_;
    }

    GtkWidget* root() const { return GTK_WIDGET(window_->gobj()); }

    // Returns the first match or null. Hidden rows are found too: the restart test looks up its
    // note before the note is shown.
    GtkWidget* rowTitled(const std::string& title) const
    {
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(root()))
            if (ADW_IS_PREFERENCES_ROW(widget)
                && title == adw_preferences_row_get_title(ADW_PREFERENCES_ROW(widget)))
                return widget;
        return nullptr;
    }

    // A click on the button that shows `label`, as in a dialog's row of responses.
    static void clickLabelled(GtkWidget* root, const std::string& label)
    {
        // A button without a text label gives null here, which must not reach the string
        // comparison, so it is tested first.
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(root))
            if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))
                && label == gtk_button_get_label(GTK_BUTTON(widget))) {
                click(widget);
                return;
            }
        ADD_FAILURE() << "no button " << label;
    }

    guint selected(GtkWidget* combo) const { return adw_combo_row_get_selected(ADW_COMBO_ROW(combo)); }
    static void pick(GtkWidget* combo, guint position)
    {
        adw_combo_row_set_selected(ADW_COMBO_ROW(combo), position);
    }

    // Compares the raw stored string, without the conversions of AppSettings. The text belongs to
    // the variant, so it is copied before the reference is released.
    bool keyIs(const char* key, const std::string& raw) const
    {
        GVariant* value = g_settings_get_value(AppSettings::gsettings(), key);
        const std::string stored = g_variant_get_string(value, nullptr);
        g_variant_unref(value);
        return stored == raw;
    }

    std::unique_ptr<SettingsWindow> window_;
};

TEST_F(SettingsWindowTest, EverySwitchFollowsItsKeyAndWritesIt)
{
    open();
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] {
        { "Show notification pop-ups", keys::notificationPopups },
        { "Only from the selected realm", keys::popupsSelectedRealmOnly },
        { "Do not disturb", keys::doNotDisturb },
        { "Keep running when the window is closed", keys::keepRunning },
        { "Lock when the screen saver starts", keys::lockOnScreenSaver },
        { "Check automatically", keys::checkForUpdates },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GtkWidget* toggle = named(root(), c.name, GTK_TYPE_SWITCH);
        ASSERT_TRUE(toggle && GTK_IS_SWITCH(toggle));
        // The starting value is read from the key and not assumed. With true, for example, the key
        // goes to false and the switch must turn off; then the switch is turned on and the key
        // must read true again. Each case thus leaves its key as it found it.
        const bool initial = g_settings_get_boolean(AppSettings::gsettings(), c.key);
        EXPECT_EQ(gtk_switch_get_active(GTK_SWITCH(toggle)), initial);
        g_settings_set_boolean(AppSettings::gsettings(), c.key, !initial);
        // No main loop runs between the write and this check, so the binding has to act within the
        // write itself.
        EXPECT_EQ(gtk_switch_get_active(GTK_SWITCH(toggle)), !initial) << "another writer moves the switch";
        gtk_switch_set_active(GTK_SWITCH(toggle), initial);
        EXPECT_EQ(g_settings_get_boolean(AppSettings::gsettings(), c.key), initial)
            << "the switch writes at once";
    }

    // Without pop-ups the realm choice is greyed out and keeps its value.
    GtkWidget* realmOnly = rowTitled("Only from the selected realm");
    // Set to true before the pop-ups go off, so that a value lost through greying out would show.
    // The checks below look at the key and at the switch separately.
    AppSettings::setPopupsSelectedRealmOnly(true);
    AppSettings::setNotificationPopups(false);
    EXPECT_FALSE(gtk_widget_get_sensitive(realmOnly));
    EXPECT_TRUE(AppSettings::popupsSelectedRealmOnly());
    AppSettings::setNotificationPopups(true);
    EXPECT_TRUE(gtk_widget_get_sensitive(realmOnly));
    EXPECT_TRUE(
        gtk_switch_get_active(GTK_SWITCH(named(root(), "Only from the selected realm", GTK_TYPE_SWITCH))));
}

TEST_F(SettingsWindowTest, EveryChoiceFollowsItsKeyAndWritesIt)
{
    open();
    GtkWidget* language = named(root(), "Language", ADW_TYPE_COMBO_ROW);
    GtkWidget* badge = named(root(), "App icon badge counts", ADW_TYPE_COMBO_ROW);
    GtkWidget* lockAfter = named(root(), "Lock after", ADW_TYPE_COMBO_ROW);
    ASSERT_TRUE(language && badge && lockAfter);
    // One entry for each value in the minutes list further down.
    EXPECT_EQ(g_list_model_get_n_items(adw_combo_row_get_model(ADW_COMBO_ROW(lockAfter))), 5u);

    struct TextCase {
        GtkWidget* row;
        const char* key;
        // The string at index i is what the row stores for position i, so this order has to match
        // the order of the row.
        std::vector<std::string> raws;
    };
    for (const auto& c : { TextCase { language, keys::language, { "system", "en", "de" } },
             TextCase { badge, keys::dockBadge, { "all", "currentRealm", "off" } } }) {
        SCOPED_TRACE(c.key);
        // SetUp reset both keys, so the first entry stands for the schema's default.
        EXPECT_EQ(selected(c.row), 0u);
        // Starts at 2 because the row already shows 0: each write, to 2, 1 and then 0, has to move
        // the selection.
        for (guint i : { 2u, 1u, 0u }) {
            g_settings_set_string(AppSettings::gsettings(), c.key, c.raws[i].c_str());
            EXPECT_EQ(selected(c.row), i) << c.raws[i];
        }
        // The key is back at the first string here, so picking 1, 2 and 0 changes it each time.
        for (guint i : { 1u, 2u, 0u }) {
            pick(c.row, i);
            EXPECT_TRUE(keyIs(c.key, c.raws[i])) << c.raws[i];
        }
    }
    // "Same as the system" removes the user's value rather than storing one.
    pick(language, 2);
    pick(language, 0);
    // Gives null when the user has set nothing. keyIs() could not tell that apart from a stored
    // value equal to the default, since it reads the effective value.
    GVariant* user = g_settings_get_user_value(AppSettings::gsettings(), keys::language);
    EXPECT_EQ(user, nullptr);
    if (user)
        g_variant_unref(user);

    // A new badge mode redraws the badge at once.
    const auto badgesBefore = desktop->record->badgeCounts.size();
    pick(badge, 2);
    // Only growth is asked for, so more than one redraw for a pick is accepted.
    EXPECT_GT(desktop->record->badgeCounts.size(), badgesBefore);

    const std::vector<std::int64_t> minutes { 0, 1, 5, 15, 60 };
    EXPECT_EQ(selected(lockAfter), 2u) << "5 minutes by default";
    for (guint i = 0; i < minutes.size(); ++i) {
        AppSettings::setLockAfterMinutes(minutes[i]);
        EXPECT_EQ(selected(lockAfter), i);
    }
    // The loop above ended on 60 minutes, so picking positions 1, 3 and 0 has to store 1, 15 and
    // 0.
    for (guint i : { 1u, 3u, 0u }) {
        pick(lockAfter, i);
        EXPECT_EQ(AppSettings::lockAfterMinutes(), minutes[i]);
    }
    // 30 lies between 15 and 60, so the row moves to position 4. That move answers the key and is
    // no pick by the user: if it were written back, 30 would become 60.
    AppSettings::setLockAfterMinutes(30);
    EXPECT_EQ(selected(lockAfter), 4u) << "a value off the list shows as the next longer one";
    EXPECT_EQ(AppSettings::lockAfterMinutes(), 30) << "and stays stored until the user picks";
}

// The method row over the real lock: each pick, cancelled or done, and the row shows what is stored.
TEST_F(SettingsWindowTest, TheLockMethodRowFollowsTheLock)
{
    open();
    GtkWidget* method = named(root(), "App lock", ADW_TYPE_COMBO_ROW);
    ASSERT_TRUE(method && ADW_IS_COMBO_ROW(method));
    PrivacyPage* privacy = window_->privacy();
    const auto rowsShown = [&] {
        // In order: change the password, lock after, lock now. The first belongs to the
        // application password alone, the other two to either kind of lock, so the login password
        // gives false, true, true.
        return std::vector<bool> { shown(named(root(), "Change password…", ADW_TYPE_ACTION_ROW)),
            shown(rowTitled("Lock after")), shown(named(root(), "Lock now", GTK_TYPE_BUTTON)) };
    };
    // Position 0 is off, 1 the login password and 2 the application password.
    EXPECT_EQ(selected(method), 0u);
    EXPECT_EQ(rowsShown(), (std::vector<bool> { false, false, false })) << "with the lock off only the row";

    // The application password: the sheet, cancelled, leaves everything as it was.
    pick(method, 2);
    ASSERT_NE(privacy->passwordForm(), nullptr);
    privacy->passwordForm()->close();
    // The page lets go of its form only after the close has been worked through, so the loop runs
    // until the pointer is null. The drain after it lets the row return to the stored method
    // before it is read.
    ASSERT_TRUE(spinUntil([&] { return privacy->passwordForm() == nullptr; }, 10s));
    drainMainLoop();
    EXPECT_EQ(selected(method), 0u);
    EXPECT_FALSE(AppSettings::appLock());

    // Saved, it is in force.
    pick(method, 2);
    ASSERT_NE(privacy->passwordForm(), nullptr);
    // This reference points into the form, which the page drops once saving succeeds, so it must
    // not be used after the wait below.
    auto& fields = privacy->passwordForm()->fields();
    type(fields.passwordRow(), "sechs6");
    type(fields.repeatedRow(), "sechs6");
    privacy->passwordForm()->save();
    ASSERT_TRUE(spinUntil([&] { return privacy->passwordForm() == nullptr; }, 30s));
    drainMainLoop();
    EXPECT_EQ(selected(method), 2u);
    EXPECT_EQ(app::currentLockMethod(), LockMethod::appPassword);
    EXPECT_EQ(rowsShown(), (std::vector<bool> { true, true, true }));

    // The login password: refused, nothing changes; accepted, the app password is gone.
    for (const std::string& typed : { std::string("guess"), std::string(testing::kLoginPassword) }) {
        SCOPED_TRACE(typed);
        pick(method, 1);
        ASSERT_NE(privacy->loginPrompt(), nullptr);
        type(privacy->loginField(), typed);
        clickLabelled(privacy->loginPrompt(), "Turn On");
        ASSERT_TRUE(spinUntil(
            [&] {
                // The two rounds end differently: a refused password shows in the failure text, an
                // accepted one in the stored method. Waiting on the method for the wrong password
                // would only run into the timeout.
                return typed == testing::kLoginPassword ? AppSettings::lockMethod() == "system"
                                                        : !privacy->loginFailure().empty();
            },
            30s));
        drainMainLoop();
    }
    EXPECT_EQ(selected(method), 1u);
    EXPECT_TRUE(AppSettings::appLock());
    EXPECT_EQ(model::KeychainStore::appPasswordState(), model::AppPasswordState::absent);
    EXPECT_EQ(rowsShown(), (std::vector<bool> { false, true, true }));

    // Off, at once and without a question.
    pick(method, 0);
    // Checked before the loop runs again, so the key has to change within the pick. The row and
    // its neighbours are read only after the drain.
    EXPECT_FALSE(AppSettings::appLock());
    drainMainLoop();
    EXPECT_EQ(selected(method), 0u);
    EXPECT_EQ(rowsShown(), (std::vector<bool> { false, false, false }));
}

TEST_F(SettingsWindowTest, WhileLockedOnlyThePlaceholderShows)
{
    // Turning the lock on does not lock: the pages are still there until the button is clicked.
    AppSettings::setAppLock(true);
    open();
    ASSERT_FALSE(window_->showsPlaceholder());
    click(named(root(), "Lock now", GTK_TYPE_BUTTON));
    ASSERT_TRUE(appModel->lock().isLocked());
    EXPECT_TRUE(window_->showsPlaceholder());
    int switches = 0;
    bool placeholder = false;
    for (GtkWidget* widget : trellisbay::testing::widgetsBelow(root())) {
        // Hidden controls count as well, so zero means that the pages are out of the widget tree
        // and not merely covered.
        switches += GTK_IS_SWITCH(widget) || ADW_IS_COMBO_ROW(widget) ? 1 : 0;
        placeholder = placeholder
            || (ADW_IS_STATUS_PAGE(widget)
                && std::string(adw_status_page_get_title(ADW_STATUS_PAGE(widget))) == "Trellisbay is locked");
    }
    EXPECT_EQ(switches, 0) << "nothing to read or change";
    EXPECT_TRUE(placeholder);

    // Unlocking in the main window brings the pages back in the open window.
    appModel->lock().setLocked(false);
    EXPECT_FALSE(window_->showsPlaceholder());
    EXPECT_NE(named(root(), "Lock now", GTK_TYPE_BUTTON), nullptr);
}

// The new instance cannot start, or ends before it takes over: this one says so and keeps running.
TEST_F(SettingsWindowTest, AFailedRestartIsReported)
{
    // The first command names a program that does not exist, so starting it fails. The second
    // starts and ends at once with a failure status.
    const std::vector<std::vector<std::string>> commands {
        { "/nonexistent/trellisbay", "--gapplication-replace" }, { "false" }
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front());
        // The round before left another language stored. Without the reset the note could already
        // be showing when the new window opens.
        AppSettings::reset(keys::language);
        open({ command });
        GtkWidget* note = rowTitled("Takes effect after a restart.");
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(shown(note));
        // The note appears for a language other than the one in use since start-up. Started in
        // German, the test picks English at position 1; otherwise it picks German at position 2.
        const auto other = app::TrellisbayApp::startupLanguage() == model::AppLanguage::de ? "en" : "de";
        pick(named(root(), "Language", ADW_TYPE_COMBO_ROW), std::string(other) == "de" ? 2 : 1);
        ASSERT_TRUE(shown(note));
        click(named(root(), "Restart now", GTK_TYPE_BUTTON));
        ASSERT_TRUE(spinUntil(
            [&] {
                // The subtitle may be null while nothing has been reported, so that is tested
                // before a string is made of it.
                const char* subtitle = adw_action_row_get_subtitle(ADW_ACTION_ROW(note));
                return subtitle && std::string(subtitle).starts_with("Trellisbay could not be restarted.");
            },
            30s));
        EXPECT_TRUE(window_->get_visible());
        EXPECT_TRUE(gtk_widget_get_sensitive(named(root(), "Restart now", GTK_TYPE_BUTTON)))
            << "it may be tried again";
    }
}

TEST_F(SettingsWindowTest, TheNotificationRowOffersWhatTheDesktopHas)
{
    trellisbay::testing::ScratchDir bin;
    // Copied at once, because the text g_getenv returns may no longer be valid after g_setenv. The
    // copy is also what the end of the test restores.
    const std::string path = g_getenv("PATH") ? g_getenv("PATH") : "";
    struct Case {
        const char* name;
        bool denied;
        bool panel;
    };
    const Case cases[] {
        { "allowed", false, true },
        { "denied without a panel", true, false },
        { "denied with a panel", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the program left by an earlier case. Removing a file that is not there is no
        // error.
        std::filesystem::remove(bin.path() / "gnome-control-center");
        if (c.panel) {
            // The file also has to be made executable, as a PATH lookup passes over files that are
            // not.
            trellisbay::testing::writeFile(bin.path() / "gnome-control-center", "#!/bin/sh\nexit 0\n");
            ::chmod((bin.path() / "gnome-control-center").c_str(), 0755);
        }
        g_setenv("PATH", (bin.path().string() + ":" + path).c_str(), TRUE);
        // Holds the answers back in the record for the test to give itself. The list is emptied
        // before the window opens, so the wait below ends only on a question asked from here on.
        desktop->record->deferAuthorization = true;
        desktop->record->pendingAuthorizations.clear();
        open();
        // Showing the page asks the desktop again.
        ASSERT_TRUE(spinUntil([&] { return !desktop->record->pendingAuthorizations.empty(); }, 10s));
        // The list is swapped for an empty one before any answer is given, so a question asked in
        // response cannot change the vector being walked.
        for (auto& answer : std::exchange(desktop->record->pendingAuthorizations, {}))
            answer(c.denied ? platform::NotificationCenter::Authorization::denied
                            : platform::NotificationCenter::Authorization::authorized);
        drainMainLoop();
        EXPECT_EQ(shown(named(root(), "Send Test Notification", GTK_TYPE_BUTTON)), !c.denied);
        // Takes both conditions: allowed with a panel and denied without one must each hide the
        // button, and only the third case shows it.
        EXPECT_EQ(shown(named(root(), "Open Notification Settings", GTK_TYPE_BUTTON)), c.denied && c.panel);
        // The test button serves as a way to its row. It is found even in the denied cases, where
        // it is hidden.
        GtkWidget* status = named(root(), "Send Test Notification", GTK_TYPE_BUTTON);
        GtkWidget* row = gtk_widget_get_ancestor(status, ADW_TYPE_ACTION_ROW);
        const char* subtitle = adw_action_row_get_subtitle(ADW_ACTION_ROW(row));
        EXPECT_EQ(std::string(subtitle ? subtitle : ""),
            c.denied ? "Turned off for Trellisbay in the desktop settings." : "");
        // The page goes before the next case changes PATH and the recorded questions.
        window_.reset();
    }
    // PATH belongs to the whole process and would otherwise still name the scratch folder in later
    // tests.
    g_setenv("PATH", path.c_str(), TRUE);
    desktop->record->deferAuthorization = false;
}

TEST_F(SettingsWindowTest, AboutShowsVersionPointsAndLicence)
{
    open();
    std::vector<std::string> labels;
    // The search starts at the About page, so labels on other pages cannot satisfy the checks.
    GtkWidget* about = window_->about()->gobj();
    for (GtkWidget* widget : trellisbay::testing::widgetsBelow(about))
        if (GTK_IS_LABEL(widget))
            labels.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    const auto has = [&](const std::string& text) {
        // Matches whole labels. The licence name stands inside a longer text, so it is searched
        // for as a part further down.
        return std::find(labels.begin(), labels.end(), text) != labels.end();
    };
    EXPECT_TRUE(has("Trellisbay"));
    EXPECT_TRUE(has(std::string("Version ") + TRELLISBAY_VERSION));
    EXPECT_EQ(AboutPage::versionText(""), "Version dev");
    const auto points = DisclaimerText::points();
    ASSERT_EQ(points.size(), 5u);
    for (const auto& point : points) {
        EXPECT_STRNE(point.text, "");
        // The points hold the source text and the page shows it translated, so it goes through
        // tr() before the comparison.
        EXPECT_TRUE(has(tr(point.text))) << point.text;
    }
    bool licence = false;
    for (const auto& label : labels)
        licence = licence || label.find("GNU General Public License") != std::string::npos;
    EXPECT_TRUE(licence);
    EXPECT_NE(named(about, "Check for Updates…"), nullptr);
}

// For a person to look at: each page as drawn, in English and in German, when TRELLISBAY_SCREENSHOT_DIR
// names a folder.
TEST_F(SettingsWindowTest, PagesAsDrawn)
{
    const auto dir = trellisbay::testing::screenshotDir();
    if (!dir)
        GTEST_SKIP() << "TRELLISBAY_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(trellisbay::testing::useBuildCatalogues());
    for (const char* language : { "en", "de" }) {
        // Switched before open(), so that the window is built in the language to be drawn.
        trellisbay::testing::switchLanguage(language);
        // With the lock on, the privacy page also has its dependent rows to draw. The explicit
        // unlock matters in the second round, as the first one ends locked and would leave only
        // the placeholder.
        AppSettings::setAppLock(true);
        appModel->lock().setLocked(false);
        open();
        for (const char* page : { "general", "privacy", "about" }) {
            adw_preferences_window_set_visible_page_name(ADW_PREFERENCES_WINDOW(root()), page);
            drainMainLoop();
            // The condition is never true, so this simply runs the loop for 300 ms to let the page
            // settle. The result is ignored on purpose.
            spinUntil([] { return false; }, 300ms);
            trellisbay::testing::Rendering(root()).savePng(
                *dir / (std::string("settings-") + page + "-" + language + ".png"));
        }
        // Locking with the window open swaps the pages for the placeholder, which is the last
        // picture for each language.
        appModel->lock().setLocked(true);
        drainMainLoop();
        spinUntil([] { return false; }, 300ms);
        trellisbay::testing::Rendering(root()).savePng(
            *dir / (std::string("settings-locked-") + language + ".png"));
        window_.reset();
    }
    trellisbay::testing::switchLanguage(nullptr);
}

} // namespace
} // namespace trellisbay::ui
