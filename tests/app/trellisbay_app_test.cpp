// The GTK application under Xvfb and the harness's session bus: test mode, closing the last window, and
// a second start that hands over to the first.
#include "app/trellisbay_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unicode/locid.h>

#include "app/instance_relauncher.h"
#include "model/app_settings.h"
#include "model/config_store.h"
#include "support/main_loop.h"
#include "support/test_env.h"

// Last: Xlib's macros clash with the declarations above.
#include "support/x_keyboard.h"

namespace trellisbay::app {
namespace {

// Mesa's GL driver leaks on unload, which the leak checker cannot attribute; the cairo renderer has none.
const bool kWithoutGl = [] {
    g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    return true;
}();

constexpr const char* kChildIdVariable = "TRELLISBAY_APP_TEST_SECOND_ID";
// Set for the child that TerminationFromOutsideWritesTheLastChange starts: the file where it notes each
// selection it makes.
// Set for the child that ARestartHandsTheNameToTheNewInstance starts: the id it takes over.
constexpr const char* kReplacementIdVariable = "TRELLISBAY_APP_TEST_REPLACEMENT_ID";
constexpr const char* kTerminatedNoteVariable = "TRELLISBAY_APP_TEST_TERMINATED_NOTE";
// Set for the child that TheChosenLanguageIsTheLocaleOfDatesToo starts: the language it chooses.
constexpr const char* kLanguageVariable = "TRELLISBAY_APP_TEST_LANGUAGE";

struct Made {
    int mainWindows = 0;
    int settingsWindows = 0;
};

class TestWindowFactory : public WindowFactory {
public:
    explicit TestWindowFactory(Made& made)
        : made_(made)
    {
    }

    std::unique_ptr<Gtk::Window> makeMainWindow(AppModel&, TrellisbayCommands&) override
    {
        ++made_.mainWindows;
        auto window = std::make_unique<Gtk::Window>();
        window->set_title("main");
        return window;
    }

    std::unique_ptr<Gtk::Window> makeSettingsWindow(AppModel&) override
    {
        ++made_.settingsWindows;
        auto window = std::make_unique<Gtk::Window>();
        window->set_title("settings");
        return window;
    }

private:
    Made& made_;
};

std::string uniqueId(const char* name)
{
    return std::string("de.pellworth.trellisbay.Test") + name + "P" + std::to_string(::getpid());
}

TrellisbayApp::Options optionsFor(const std::string& id, std::optional<bool> testMode)
{
    TrellisbayApp::Options options;
    options.applicationId = id;
    options.testMode = testMode;
    return options;
}

// Runs the application; `script` runs once after the first activation. A deadline ends a run that
// would otherwise never stop, as a failure.
int runApp(const Glib::RefPtr<TrellisbayApp>& app, std::function<void()> script)
{
    bool first = true;
    app->signal_activate().connect(
        [&] {
            if (!first)
                return;
            first = false;
            Glib::signal_idle().connect_once(script, Glib::PRIORITY_LOW);
        },
        true);
    auto deadline = Glib::signal_timeout().connect_seconds(
        [&] {
            ADD_FAILURE() << "the application did not stop";
            app->quit();
            return false;
        },
        60);
    const int status = app->run(0, nullptr);
    deadline.disconnect();
    return status;
}

// Runs `step` once the main loop has handled what is pending, the application's own idle work included.
void afterPending(std::function<void()> step)
{
    Glib::signal_idle().connect_once(std::move(step), Glib::PRIORITY_LOW);
}

class TrellisbayAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv(kChildIdVariable) || std::getenv(kTerminatedNoteVariable)
            || std::getenv(kReplacementIdVariable))
            GTEST_SKIP() << "a child instance runs only its own test";
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        TRELLISBAY_REQUIRE_PEER("DBUS_SESSION_BUS_ADDRESS");
        model::AppSettings::reset("keep-running");
    }

    Made made;
};

TEST_F(TrellisbayAppTest, TestModeStartsWithTheDefaultsAndWritesNothing)
{
    const auto configDirectory = model::ConfigStore::defaultDirectory();
    const bool existedBefore = std::filesystem::exists(configDirectory / "config.json");
    auto app = TrellisbayApp::create(
        std::make_unique<TestWindowFactory>(made), optionsFor(uniqueId("TestMode"), true));

    const int status = runApp(app, [&] {
        ASSERT_NE(app->model(), nullptr);
        const AppModel& appModel = *app->model();
        EXPECT_FALSE(appModel.store().has_value());
        EXPECT_TRUE(appModel.config().acceptedDisclaimer);
        EXPECT_EQ(appModel.config().realms.size(), 2u);
        ASSERT_NE(app->mainWindow(), nullptr);
        EXPECT_TRUE(app->mainWindow()->get_visible());
        app->quit();
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(made.mainWindows, 1);
    EXPECT_EQ(std::filesystem::exists(configDirectory / "config.json"), existedBefore);
}

TEST_F(TrellisbayAppTest, TestModeFollowsTheEnvironment)
{
    g_setenv("TRELLISBAY_TEST_MODE", "1", TRUE);
    EXPECT_TRUE(TrellisbayApp::isRunningTests());
    auto app = TrellisbayApp::create(
        std::make_unique<TestWindowFactory>(made), optionsFor(uniqueId("Environment"), std::nullopt));
    EXPECT_TRUE(app->testMode());
    g_unsetenv("TRELLISBAY_TEST_MODE");
    EXPECT_FALSE(TrellisbayApp::isRunningTests());
}

TEST_F(TrellisbayAppTest, WithKeepRunningOffClosingTheLastWindowQuits)
{
    model::AppSettings::setKeepRunning(false);
    auto app = TrellisbayApp::create(
        std::make_unique<TestWindowFactory>(made), optionsFor(uniqueId("Quit"), true));

    const int status = runApp(app, [&] {
        // The settings window is a window too: closing the main one alone does not quit.
        app->activate_action("preferences");
        ASSERT_NE(app->settingsWindow(), nullptr);
        app->mainWindow()->close();
        afterPending([&] {
            EXPECT_TRUE(app->settingsWindow()->get_visible());
            app->settingsWindow()->close();
            // Nothing else ends the run now: only the last window's closing can.
        });
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(made.settingsWindows, 1);
}

TEST_F(TrellisbayAppTest, WithKeepRunningOnTheAppStaysAndActivationShowsTheSameWindow)
{
    auto app = TrellisbayApp::create(
        std::make_unique<TestWindowFactory>(made), optionsFor(uniqueId("Keep"), true));
    bool checked = false;

    const int status = runApp(app, [&] {
        Gtk::Window* window = app->mainWindow();
        window->close();
        afterPending([&, window] {
            EXPECT_FALSE(window->get_visible());
            // Still running: a run without a hold would have ended before this step.
            app->activate();
            EXPECT_EQ(app->mainWindow(), window);
            EXPECT_TRUE(window->get_visible());
            checked = true;
            app->quit();
        });
    });

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(made.mainWindows, 1);
}

// A sheet is a window of its own that the application does not list: while it has the focus, the
// application is still in front (no lock timer, no notification for the service in view).
TEST_F(TrellisbayAppTest, ASheetWithTheFocusKeepsTheApplicationInFront)
{
    using trellisbay::testing::spinUntil;
    using namespace std::chrono_literals;
    auto app = TrellisbayApp::create(
        std::make_unique<TestWindowFactory>(made), optionsFor(uniqueId("Front"), true));
    bool checked = false;
    std::unique_ptr<Gtk::Window> sheet;

    const int status = runApp(app, [&] {
        trellisbay::testing::XKeyboard keyboard;
        if (!keyboard.available()) {
            ADD_FAILURE() << "the harness's X display offers no XTest";
            app->quit();
            return;
        }
        Gtk::Window* window = app->mainWindow();
        const bool mainInFront = spinUntil([&] { return window->get_mapped(); }, 10s) && [&] {
            keyboard.focus(window->get_surface()->gobj());
            return spinUntil([&] { return app->model()->isApplicationActive(); }, 10s);
        }();
        EXPECT_TRUE(mainInFront) << "the main window with the focus";
        sheet = std::make_unique<Gtk::Window>();
        sheet->set_transient_for(*window);
        sheet->set_modal(true);
        sheet->present();
        const bool sheetInFront = spinUntil([&] { return sheet->get_mapped(); }, 10s) && [&] {
            keyboard.focus(sheet->get_surface()->gobj());
            return spinUntil([&] { return sheet->is_active() && !window->is_active(); }, 10s);
        }();
        EXPECT_TRUE(sheetInFront) << "the sheet took the focus";
        afterPending([&] {
            EXPECT_TRUE(app->model()->isApplicationActive());
            checked = true;
            sheet.reset();
            app->quit();
        });
    });

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(checked);
}

TEST_F(TrellisbayAppTest, SecondStartRaisesTheFirstAndExits)
{
    const std::string id = uniqueId("Single");
    auto app = TrellisbayApp::create(std::make_unique<TestWindowFactory>(made), optionsFor(id, true));
    int activations = 0;
    bool shownBySecondStart = false;
    app->signal_activate().connect(
        [&] {
            if (++activations == 2)
                shownBySecondStart = app->mainWindow() && app->mainWindow()->get_visible();
        },
        true);
    int childStatus = -1;

    const int status = runApp(app, [&] {
        app->mainWindow()->set_visible(false);
        // The second instance is this test program again, running only the test below.
        std::vector<std::string> argv { "/proc/self/exe", "--gtest_filter=TrellisbayAppSecondInstance.*" };
        auto environment = Glib::listenv();
        std::vector<std::string> envp;
        for (const auto& name : environment)
            envp.push_back(name + "=" + Glib::getenv(name));
        envp.push_back(std::string(kChildIdVariable) + "=" + id);
        Glib::Pid pid {};
        Glib::spawn_async("", argv, envp, Glib::SpawnFlags::DO_NOT_REAP_CHILD, {}, &pid);
        Glib::signal_child_watch().connect(
            [&](Glib::Pid, int waitStatus) {
                childStatus = waitStatus;
                Glib::spawn_close_pid(pid);
                afterPending([&] { app->quit(); });
            },
            pid);
    });

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(g_spawn_check_wait_status(childStatus, nullptr)) << "wait status " << childStatus;
    EXPECT_EQ(activations, 2) << "the second start activates the first instance";
    EXPECT_TRUE(shownBySecondStart);
    EXPECT_EQ(made.mainWindows, 1);
}

// Started by SecondStartRaisesTheFirstAndExits only.
TEST(TrellisbayAppSecondInstance, HandsOverWithoutStartingUp)
{
    const char* id = std::getenv(kChildIdVariable);
    if (!id)
        GTEST_SKIP() << "runs as the second instance of another test";
    Made made;
    auto app = TrellisbayApp::create(std::make_unique<TestWindowFactory>(made), optionsFor(id, true));
    EXPECT_EQ(app->run(0, nullptr), 0);
    EXPECT_EQ(app->model(), nullptr) << "only the first instance builds a model";
    EXPECT_EQ(made.mainWindows, 0);
}

// "Restart now": the new instance takes the bus name over and this one quits, reporting nothing.
TEST_F(TrellisbayAppTest, ARestartHandsTheNameToTheNewInstance)
{
    using namespace std::chrono_literals;
    const std::string id = uniqueId("Replace");
    auto app = TrellisbayApp::create(std::make_unique<TestWindowFactory>(made), optionsFor(id, true));
    std::vector<std::string> failures;
    // The newcomer is this test program again, running only the test below.
    InstanceRelauncher relauncher({ "/proc/self/exe", "--gtest_filter=TrellisbayAppReplacement.*" });
    bool nameLost = false;
    g_signal_connect(app->gobj(), "name-lost", G_CALLBACK(+[](GApplication*, gpointer lost) -> gboolean {
        *static_cast<bool*>(lost) = true;
        return FALSE;
    }),
        &nameLost);
    const int status = runApp(app, [&] {
        g_setenv(kReplacementIdVariable, id.c_str(), TRUE);
        relauncher.relaunch([&](const std::string& message) { failures.push_back(message); });
        g_unsetenv(kReplacementIdVariable);
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(nameLost) << "the first instance ends because the new one took its name";
    EXPECT_TRUE(failures.empty()) << failures.front();
    // The newcomer ends its own run; its end, now that this instance has gone, is no failure to show.
    EXPECT_TRUE(trellisbay::testing::spinUntil([&] { return !relauncher.starting(); }, 30s));
}

// Started by ARestartHandsTheNameToTheNewInstance only.
TEST(TrellisbayAppReplacement, TakesOverAndEnds)
{
    const char* id = std::getenv(kReplacementIdVariable);
    if (!id)
        GTEST_SKIP() << "runs as the new instance of another test";
    Made made;
    auto app = TrellisbayApp::create(std::make_unique<TestWindowFactory>(made), optionsFor(id, true));
    app->signal_activate().connect([&] { Glib::signal_idle().connect_once([&] { app->quit(); }); }, true);
    char program[] = "trellisbay";
    char replace[] = "--gapplication-replace";
    char* argv[] = { program, replace, nullptr };
    EXPECT_EQ(app->run(2, argv), 0);
    EXPECT_NE(app->model(), nullptr) << "the new instance is the primary one";
}

TEST_F(TrellisbayAppTest, SigtermWritesThePendingChangeAndQuits)
{
    const auto configPath = model::ConfigStore::defaultDirectory() / "config.json";
    std::filesystem::remove(configPath);
    auto app = TrellisbayApp::create(
        std::make_unique<TestWindowFactory>(made), optionsFor(uniqueId("Sigterm"), false));
    std::optional<model::Uuid> chosen;

    const int status = runApp(app, [&] {
        AppModel& appModel = *app->model();
        ASSERT_TRUE(appModel.store().has_value());
        appModel.selectRealmAt(1);
        chosen = appModel.config().selectedRealmID;
        // Within this turn the save cannot have been written: it waits for the burst to end.
        EXPECT_FALSE(std::filesystem::exists(configPath));
        std::raise(SIGTERM);
    });

    EXPECT_EQ(status, 0);
    auto loaded = model::ConfigStore(model::ConfigStore::defaultDirectory()).load();
    ASSERT_EQ(loaded.status, model::ConfigStore::LoadStatus::loaded);
    EXPECT_EQ(loaded.config->selectedRealmID, chosen);
    std::filesystem::remove(configPath);
}

TEST_F(TrellisbayAppTest, TerminationFromOutsideWritesTheLastChange)
{
    // The program is this test binary again, running the test below in its own configuration folder; it
    // changes the selection every few milliseconds, so a change is pending whenever the signal comes.
    trellisbay::testing::ScratchDir scratch;
    const auto note = scratch.path() / "selected";
    std::vector<std::string> argv { "/proc/self/exe", "--gtest_filter=TrellisbayAppTerminated.*" };
    std::vector<std::string> envp;
    for (const auto& name : Glib::listenv())
        if (name != "XDG_CONFIG_HOME")
            envp.push_back(name + "=" + Glib::getenv(name));
    envp.push_back("XDG_CONFIG_HOME=" + scratch.path().string());
    envp.push_back(std::string(kTerminatedNoteVariable) + "=" + note.string());
    Glib::Pid pid {};
    Glib::spawn_async("", argv, envp, Glib::SpawnFlags::DO_NOT_REAP_CHILD, {}, &pid);
    std::optional<int> childStatus;
    Glib::signal_child_watch().connect(
        [&](Glib::Pid, int waitStatus) {
            childStatus = waitStatus;
            Glib::spawn_close_pid(pid);
        },
        pid);

    // A few changes made, then the signal from outside, as a session's end sends it.
    ASSERT_TRUE(trellisbay::testing::spinUntil([&] {
        return std::filesystem::exists(note) && trellisbay::testing::readFile(note).size() > 3 * 36;
    })) << "the child made no changes";
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(trellisbay::testing::spinUntil([&] { return childStatus.has_value(); }));
    EXPECT_TRUE(g_spawn_check_wait_status(*childStatus, nullptr)) << "wait status " << *childStatus;

    const std::string noted = trellisbay::testing::readFile(note);
    const auto last = model::Uuid::parse(noted.substr(noted.size() - 36));
    ASSERT_TRUE(last.has_value()) << noted;
    auto loaded = model::ConfigStore(scratch.path() / "trellisbay").load();
    ASSERT_EQ(loaded.status, model::ConfigStore::LoadStatus::loaded);
    EXPECT_EQ(loaded.config->selectedRealmID, last) << "the last change before the signal is on disk";
}

// Started by TerminationFromOutsideWritesTheLastChange only.
TEST(TrellisbayAppTerminated, ChangesTheSelectionUntilTerminated)
{
    const char* note = std::getenv(kTerminatedNoteVariable);
    if (!note)
        GTEST_SKIP() << "runs as the child of another test";
    Made made;
    auto app = TrellisbayApp::create(
        std::make_unique<TestWindowFactory>(made), optionsFor(uniqueId("Terminated"), false));
    std::string noted;
    int step = 0;
    app->signal_activate().connect([&] {
        Glib::signal_timeout().connect(
            [&] {
                AppModel& appModel = *app->model();
                appModel.selectRealmAt(++step % 2);
                // The note is written before anything else can run: it always names the newest change.
                noted += appModel.config().selectedRealmID->str();
                trellisbay::testing::writeFile(note, noted);
                return true;
            },
            15);
    });
    EXPECT_EQ(app->run(0, nullptr), 0);
}

TEST(TrellisbayAppLanguage, TheChosenLanguageIsTheLocaleOfDatesToo)
{
    // Each case in a process of its own, as the program prepares its locale once before GTK starts.
    const struct Case {
        const char* choice;
        const char* lang;
        const char* icuLanguage;
    } cases[] = {
        { "de", "C.UTF-8", "de" },
        { "de", "en_US.UTF-8", "de" },
        { "en", "de_DE.UTF-8", "en" },
        { "system", "de_DE.UTF-8", "de" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + " on " + c.lang);
        std::vector<std::string> argv { "/proc/self/exe", "--gtest_filter=TrellisbayAppLanguageChild.*" };
        std::vector<std::string> envp;
        for (const auto& name : Glib::listenv())
            if (name != "LANG" && name != "LANGUAGE" && name.rfind("LC_", 0) != 0)
                envp.push_back(name + "=" + Glib::getenv(name));
        envp.push_back(std::string("LANG=") + c.lang);
        envp.push_back(std::string(kLanguageVariable) + "=" + c.choice);
        envp.push_back(std::string("TRELLISBAY_APP_TEST_ICU_LANGUAGE=") + c.icuLanguage);
        int status = 0;
        std::string out;
        Glib::spawn_sync("", argv, envp, Glib::SpawnFlags::DEFAULT, {}, &out, nullptr, &status);
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << out;
    }
}

// Started by TheChosenLanguageIsTheLocaleOfDatesToo only.
TEST(TrellisbayAppLanguageChild, PreparesTheLocale)
{
    const char* choice = std::getenv(kLanguageVariable);
    if (!choice)
        GTEST_SKIP() << "runs as the child of another test";
    model::AppSettings::applyLanguage(model::fromRaw<model::AppLanguage>(choice).value());
    TrellisbayApp::prepareLocale();
    EXPECT_STREQ(icu::Locale::getDefault().getLanguage(), std::getenv("TRELLISBAY_APP_TEST_ICU_LANGUAGE"));
}

} // namespace
} // namespace trellisbay::app
