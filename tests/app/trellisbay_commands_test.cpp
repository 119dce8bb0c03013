// The menu commands through the real model over a scratch config.json: the menu's items, titles and
// enabled states, what each command does, and the shortcuts reaching the application while a real web
// view has the keyboard focus under Xvfb.
#include "app/trellisbay_commands.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "app_model_fixture.h"
#include "model/app_settings.h"
#include "model/settings_keys.h"

// Last: Xlib's macros (None, Bool, Status) clash with the declarations above.
#include "support/x_keyboard.h"

namespace trellisbay::app::testing {
namespace {

using trellisbay::testing::drainMainLoop;
using trellisbay::testing::spinUntil;
using trellisbay::testing::XKeyboard;

// Mesa's GL driver leaks on unload, which the leak checker cannot attribute; the cairo renderer has
// none.
const bool kWithoutGl = [] {
    // The initialiser of this namespace-scope constant runs before main, so both variables are in
    // place before a test touches GTK. TRUE replaces a value inherited from the environment.
    g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    return true;
}();

// Swallows the request, so an update check can be given a launcher without a browser ever
// starting.
struct NoLauncher : platform::UriLauncher {
    void open(const std::string&) override { }
};

// Returns the label as the menu stores it, with its mnemonic escapes: a service named s_1 reads
// "s__1". An item without a label gives an empty string. The "s" format hands out a copy that the
// caller owns, so it is freed once the std::string has its own.
std::string label(GMenuModel* menu, int index)
{
    gchar* text = nullptr;
    if (!g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &text))
        return "";
    std::string result = text;
    g_free(text);
    return result;
}

// Reads the top level of the menu in its order; a section or submenu would count as one item and
// is not entered.
std::vector<std::string> labels(GMenuModel* menu)
{
    std::vector<std::string> result;
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i)
        result.push_back(label(menu, i));
    return result;
}

// Builds the commands over the base fixture's model and an update checker whose alerts the test
// answers itself. The commands are built from references to both, so they are the last to be made
// and the first to go, in SetUp, restart and TearDown alike. Tests act through the actions and
// then compare the model, the menus, the settings or the file on disk.
class TrellisbayCommandsTest : public AppModelFixture {
protected:
    void SetUp() override
    {
        // A skip inside the base SetUp returns from that function alone, so it has to be asked for
        // here before the rest is built.
        AppModelFixture::SetUp();
        if (IsSkipped())
            return;
        // Settings outlive a test: SwitchesFollowTheSettings, for one, ends with do-not-disturb
        // still on. Resetting the keys here keeps the tests independent of their order.
        for (const char* key : { model::settings_keys::theme, model::settings_keys::doNotDisturb,
                 model::settings_keys::notificationPopups, model::settings_keys::popupsSelectedRealmOnly,
                 model::settings_keys::appLock })
            model::AppSettings::reset(key);
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_HTTPS_PORT");
        UpdateChecker::Options options;
        options.currentVersion = "1.0";
        // The harness's server with a certificate this checker does not trust: every check fails
        // after a round trip, and a manual one's alert stays open until answered.
        options.feedURL = "https://localhost:"
            + *trellisbay::testing::peerSetting("TRELLISBAY_TEST_HTTPS_PORT") + "/feed.json";
        // Nothing is shown for an alert. Its answer callback is parked in pendingAlert, and a test
        // presses a button by calling that with the button's number.
        updates = std::make_unique<UpdateChecker>(
            options,
            [this](const web::Alert&, std::function<void(int)> done) { pendingAlert = std::move(done); },
            launcher, clock);
        makeCommands();
    }

    // Runs after a skipped SetUp too, when both pointers are still empty and the resets do
    // nothing.
    void TearDown() override
    {
        commands.reset();
        updates.reset();
        AppModelFixture::TearDown();
    }

    void makeCommands()
    {
        // Assigning the new object alone would construct it while the old one still lives; the
        // reset makes sure two sets of commands never share one model.
        commands.reset();
        TrellisbayCommands::ApplicationHooks hooks;
        hooks.showPreferences = [this] { ++preferencesShown; };
        hooks.quit = [this] { ++quitRequests; };
        commands = std::make_unique<TrellisbayCommands>(*appModel, *updates, std::move(hooks));
    }

    // Replaces the world in the middle of a test. The commands go before start and are rebuilt
    // after it, so that they are bound to the model appModel then points to. The update checker is
    // kept.
    void restart(model::AppConfig config)
    {
        commands.reset();
        start(std::move(config));
        makeCommands();
    }

    // A missing action fails the test, but the assertion returns from this helper alone and the
    // test body runs on. For a disabled action the activation is ignored by GIO, which several
    // tests rely on.
    void activate(const std::string& name)
    {
        auto action = commands->action(name);
        ASSERT_TRUE(action) << name;
        action->activate();
    }
    // The position counts from zero and travels as a 32-bit integer, the type that the 0 in a
    // detailed name such as app.select-service(0) parses to.
    void activate(const std::string& name, int index)
    {
        commands->action(name)->activate(Glib::Variant<gint32>::create(index));
    }
    void activate(const std::string& name, const Glib::VariantBase& target)
    {
        commands->action(name)->activate(target);
    }
    bool enabled(const std::string& name) const { return commands->action(name)->get_enabled(); }
    // For switches alone, whose state is a boolean. The theme action keeps a string and is read in
    // its own test.
    bool state(const std::string& name) const
    {
        bool value = false;
        commands->action(name)->get_state(value);
        return value;
    }

    // These three read the live menu afresh at every call, so a test can compare them before and
    // after a change.
    std::vector<std::string> serviceItems() const { return labels(commands->serviceItems()->gobj()); }
    std::vector<std::string> realmItems() const { return labels(commands->realmItems()->gobj()); }
    std::vector<std::string> realmCommands() const { return labels(commands->realmCommands()->gobj()); }

    // The declaration order follows the dependencies: launcher and clock are handed to updates,
    // and updates to commands. Members are destroyed in reverse, so the order holds even without
    // TearDown.
    NoLauncher launcher;
    StillClock clock;
    // Empty until an alert is raised, so tests wait for it to become non-null and clear it by hand
    // before they start another check.
    std::function<void(int)> pendingAlert;
    std::unique_ptr<UpdateChecker> updates;
    std::unique_ptr<TrellisbayCommands> commands;
    int preferencesShown = 0;
    int quitRequests = 0;
};

// First in the file: after a test that pauses and resumes realms with running sessions, XTest's key
// presses no longer reach the window in the same process (cause not found yet).
TEST_F(TrellisbayCommandsTest, ShortcutsReachTheApplicationPastAFocusedWebView)
{
    XKeyboard keyboard;
    if (!keyboard.available()) {
        // The harness's Xvfb carries XTest: without it there this test would pass by never running.
        if (trellisbay::testing::underPeerHarness())
            FAIL() << "the harness's X display offers no XTest (libXtst.so.6 with XTestFakeKeyEvent)";
        GTEST_SKIP() << "needs an X display with the XTest extension";
    }

    const std::string appId = "de.pellworth.trellisbay.test.keys" + std::to_string(getpid());
    auto app = Gtk::Application::create(appId, Gio::Application::Flags::NON_UNIQUE);
    // Registering runs the application's startup without entering its main loop, and a window can
    // be added only after startup. The test turns the loop itself through spinUntil.
    ASSERT_TRUE(app->register_application());
    commands->install(*app);

    appModel->syncSessions();
    auto session = appModel->sessions().session(id("a1"));
    ASSERT_TRUE(session);
    WebKitWebView* view = web::testing::webViewOf(*session);
    ASSERT_NE(view, nullptr);

    Gtk::Window window;
    window.set_default_size(640, 480);
    app->add_window(window);
    // The application's accelerators alone never fire while the page has the keyboard.
    commands->attachWindow(window);
    gtk_window_set_child(window.gobj(), GTK_WIDGET(view));
    window.present();
    // The window has a mapped surface to hand to the X server only once this has come true.
    ASSERT_TRUE(spinUntil([&] { return window.get_mapped(); }, 10s));
    // Two kinds of focus are needed: the X input focus brings key events to this window, and the
    // GTK focus inside the window passes them to the page. With one of them missing the test would
    // not show that shortcuts win over a focused page.
    keyboard.focus(window.get_surface()->gobj());
    gtk_widget_grab_focus(GTK_WIDGET(view));
    // The focus may sit on a widget inside the web view, so a descendant counts as well as the
    // view itself.
    auto viewHasFocus = [&] {
        GtkWidget* focus = gtk_window_get_focus(window.gobj());
        return focus && (focus == GTK_WIDGET(view) || gtk_widget_is_ancestor(focus, GTK_WIDGET(view)));
    };
    ASSERT_TRUE(spinUntil([&] { return window.is_active() && viewHasFocus(); }, 10s));
    drainMainLoop();

    // Ctrl+Tab, which a page would otherwise take for its own focus chain.
    keyboard.press({ XK_Control_L }, XK_Tab);
    EXPECT_TRUE(spinUntil([&] { return selection() == "A:a2"; }, 10s)) << selection();
    // Two steps back from a2 go to a1 and then wrap round to a4, the last service of the realm.
    keyboard.press({ XK_Control_L, XK_Shift_L }, XK_Tab);
    keyboard.press({ XK_Control_L, XK_Shift_L }, XK_Tab);
    EXPECT_TRUE(spinUntil([&] { return selection() == "A:a4"; }, 10s)) << selection();
    keyboard.press({ XK_Control_L }, XK_3);
    EXPECT_TRUE(spinUntil([&] { return selection() == "A:a3"; }, 10s)) << selection();
    // The 2 stands for position 1, the second realm. The key is a digit with both modifiers, so it
    // must not be taken for Ctrl+2, which would select a service.
    keyboard.press({ XK_Control_L, XK_Alt_L }, XK_2);
    EXPECT_TRUE(spinUntil([&] { return nameOf(config().selectedRealmID) == "B"; }, 10s));
    // A disabled command lets its key through to the page; the keys after it still arrive, in order.
    keyboard.press({ XK_Control_L, XK_Shift_L }, XK_l);
    keyboard.press({ XK_Control_L }, XK_n);
    EXPECT_TRUE(spinUntil([&] { return appModel->sheet() == AppSheet::addService(); }, 10s));
    // Ctrl+N was pressed after Ctrl+Shift+L and has already taken effect, so the lock key has been
    // dealt with by now. Without that wait an unlocked state could just mean an event still in the
    // queue.
    EXPECT_FALSE(appModel->lock().isLocked());
    // A settings action, which lives on the window rather than the application.
    keyboard.press({ XK_Control_L, XK_Shift_L }, XK_d);
    EXPECT_TRUE(spinUntil([&] { return model::AppSettings::doNotDisturb(); }, 10s));
    EXPECT_TRUE(viewHasFocus());

    // Takes the view out first, since destroying the window would dispose of its child too, while
    // the session still refers to the view.
    gtk_window_set_child(window.gobj(), nullptr);
    app->remove_window(window);
    window.destroy();
    drainMainLoop();
}

TEST_F(TrellisbayCommandsTest, NumbersTheFirstNineServicesAndRealmsWithEscapedNames)
{
    model::AppConfig world;
    auto& big = addRealm(world, "Big_Realm");
    // The reference big is used up before the next addRealm call, which may move the realms it
    // points into.
    for (int i = 1; i <= 12; ++i)
        addService(big, "s_" + std::to_string(i));
    for (int i = 2; i <= 10; ++i)
        addRealm(world, "r" + std::to_string(i));
    world.selectedRealmID = id("Big_Realm");
    restart(world);

    // Twelve services and ten realms, yet nine items each, one for every digit key from 1 to 9. In
    // a menu label a single underscore marks the mnemonic, so an underscore in a name has to be
    // doubled to be shown.
    EXPECT_EQ(serviceItems(),
        (std::vector<std::string> {
            "s__1", "s__2", "s__3", "s__4", "s__5", "s__6", "s__7", "s__8", "s__9" }));
    EXPECT_EQ(realmItems(),
        (std::vector<std::string> { "Big__Realm", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9" }));

    auto outcome = run([&] { activate("select-service", 0); });
    EXPECT_EQ(selection(), "Big_Realm:s_1");
    EXPECT_TRUE(outcome.saved);
    activate("select-service", 8);
    EXPECT_EQ(selection(), "Big_Realm:s_9");
    // Positions past the list select nothing.
    activate("select-service", 12);
    // Twelve services fill positions 0 to 11, so 12 is the first one past the end and s_9 stays
    // selected.
    EXPECT_EQ(selection(), "Big_Realm:s_9");
    activate("select-realm", 8);
    // Big_Realm has position 0 and r2 position 1, so position 8 is r9. It has no services, which
    // empties the service menu.
    EXPECT_EQ(nameOf(config().selectedRealmID), "r9");
    EXPECT_TRUE(serviceItems().empty());

    // A rename shows at once, escaped.
    appModel->updateConfig([&](model::AppConfig& c) { c.realms[0].name = "Big"; });
    EXPECT_EQ(realmItems().front(), "Big");
}

TEST_F(TrellisbayCommandsTest, ShortcutsFromOneTable)
{
    auto app = Gtk::Application::create(
        "de.pellworth.trellisbay.test.shortcuts", Gio::Application::Flags::NON_UNIQUE);
    commands->install(*app);
    struct Case {
        const char* accel;
        const char* action;
    };
    // The number in parentheses is the action's target and counts from zero: the key 1 gives 0 and
    // the key 9 gives 8. The order of modifiers in the text does not matter, as GTK parses it
    // before comparing.
    for (const auto& [accel, action] : std::vector<Case> {
             { "<Control>n", "app.add-service" },
             { "<Shift><Control>n", "app.new-realm" },
             { "<Control>r", "app.reload" },
             { "<Control>bracketleft", "app.go-back" },
             { "<Control>bracketright", "app.go-forward" },
             { "<Control>Tab", "app.next-service" },
             { "<Control><Shift>Tab", "app.previous-service" },
             { "<Control>1", "app.select-service(0)" },
             { "<Control>9", "app.select-service(8)" },
             { "<Control><Alt>1", "app.select-realm(0)" },
             { "<Control><Alt>9", "app.select-realm(8)" },
             { "<Control><Alt>comma", "app.service-settings" },
             { "<Shift><Control>d", "settings.do-not-disturb" },
             { "<Control><Shift>l", "app.lock" },
             { "<Control>comma", "app.preferences" },
             { "<Control>q", "app.quit" },
             { "<Control>w", "window.close" },
             { "F9", "view.show-sidebar" },
         }) {
        auto actions = app->get_actions_for_accel(accel);
        // Exactly one match also rules out that two commands share a shortcut.
        ASSERT_EQ(actions.size(), 1u) << accel;
        EXPECT_EQ(actions[0], action) << accel;
    }
    // The desktop's own screen lock stays with the desktop.
    EXPECT_TRUE(app->get_actions_for_accel("<Control><Alt>l").empty());
    EXPECT_TRUE(app->lookup_action("preferences"));
    // Settings actions sit in a group of their own under the prefix "settings", so the application
    // does not know the theme action by name.
    EXPECT_TRUE(commands->settingsActions()->has_action("theme"));
    EXPECT_FALSE(app->lookup_action("theme"));

    // Destroying the commands also takes their actions back out of the application, which outlives
    // them here.
    commands.reset();
    EXPECT_FALSE(app->lookup_action("reload"));
}

TEST_F(TrellisbayCommandsTest, RealmWithoutServices)
{
    model::AppConfig config = initial;
    config.selectedRealmID = id("C");
    config.selectedServiceID.reset();
    restart(config);

    EXPECT_TRUE(serviceItems().empty());
    EXPECT_FALSE(enabled("service-settings"));
    // With no service to act on, these must neither change the selection nor cause a write. The
    // dash in "C:-" stands for no selected service.
    auto outcome = run([&] {
        activate("next-service");
        activate("previous-service");
        activate("service-settings");
        activate("reload");
        activate("go-back");
    });
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(selection(), "C:-");
    EXPECT_FALSE(appModel->sheet());
}

TEST_F(TrellisbayCommandsTest, NextServiceWithOneServiceSelectsItAgain)
{
    model::AppConfig world;
    auto& only = addRealm(world, "Only");
    addService(only, "o1");
    world.selectedRealmID = id("Only");
    restart(world);

    // Stepping in either direction wraps round, and with a single service it lands where it began.
    activate("next-service");
    EXPECT_EQ(selection(), "Only:o1");
    activate("previous-service");
    EXPECT_EQ(selection(), "Only:o1");
    EXPECT_TRUE(enabled("service-settings"));
}

TEST_F(TrellisbayCommandsTest, MailServiceHasNoSessionButItsSettings)
{
    model::AppConfig config = initial;
    auto mail = makeService("inbox", "", "imap");
    config.realms[0].services.push_back(mail);
    config.selectedServiceID = mail.id;
    restart(config);
    appModel->syncSessions();
    ASSERT_FALSE(appModel->sessions().session(id("inbox")));

    // There is no session to reload or move through, so these three must simply do nothing.
    activate("reload");
    activate("go-back");
    activate("go-forward");
    ASSERT_TRUE(enabled("service-settings"));
    activate("service-settings");
    EXPECT_EQ(appModel->sheet(), AppSheet::editService(id("inbox")));
}

TEST_F(TrellisbayCommandsTest, RealmFlagItemsFlipOneFlagOfTheRealmTheyShow)
{
    // Flags before, the command, the titles expected before it, and the flags after. The titles
    // name what a click would do: a muted realm offers "Turn Notifications On". Each row flips one
    // flag and must leave the other as it was, so the second row goes from unmuted and paused to
    // muted and still paused.
    struct Case {
        bool muted, paused;
        const char* action;
        std::vector<std::string> titles;
        bool mutedAfter, pausedAfter;
    };
    for (const auto& c : std::vector<Case> {
             { true, false, "toggle-realm-notifications",
                 { "Turn Notifications On", "Pause Realm", "Edit Realm…" }, false, false },
             { false, true, "toggle-realm-notifications",
                 { "Turn Notifications Off", "Resume Realm", "Edit Realm…" }, true, true },
             { true, true, "toggle-realm-pause", { "Turn Notifications On", "Resume Realm", "Edit Realm…" },
                 true, false },
             { false, false, "toggle-realm-pause", { "Turn Notifications Off", "Pause Realm", "Edit Realm…" },
                 false, true },
         }) {
        SCOPED_TRACE(c.action + std::string(c.muted ? " muted" : "") + (c.paused ? " paused" : ""));
        model::AppConfig config = initial;
        config.realms[0].isMuted = c.muted;
        config.realms[0].isPaused = c.paused;
        restart(config);
        EXPECT_EQ(realmCommands(), c.titles);

        auto outcome = run([&] { activate(c.action); });
        EXPECT_TRUE(outcome.saved);
        EXPECT_EQ(realm("A").isMuted, c.mutedAfter);
        EXPECT_EQ(realm("A").isPaused, c.pausedAfter);
        // Read back from config.json, so a change that reached the model but not the file would
        // fail here.
        EXPECT_EQ(onDisk().realms[0].isMuted, c.mutedAfter);
        EXPECT_EQ(onDisk().realms[0].isPaused, c.pausedAfter);
        // The titles follow the new flags.
        EXPECT_EQ(realmCommands()[0], c.mutedAfter ? "Turn Notifications On" : "Turn Notifications Off");
        EXPECT_EQ(realmCommands()[1], c.pausedAfter ? "Resume Realm" : "Pause Realm");
    }
    // Realm A is still selected from the last row. Each of these commands replaces the sheet that
    // the one before it opened.
    activate("edit-realm");
    EXPECT_EQ(appModel->sheet(), AppSheet::editRealm(id("A")));
    activate("add-service");
    EXPECT_EQ(appModel->sheet(), AppSheet::addService());
    activate("new-realm");
    EXPECT_EQ(appModel->sheet(), AppSheet::newRealm());
}

TEST_F(TrellisbayCommandsTest, SwitchesFollowTheSettings)
{
    EXPECT_FALSE(state("do-not-disturb"));
    activate("do-not-disturb");
    EXPECT_TRUE(model::AppSettings::doNotDisturb());
    // The setting changes at once, but the action's state follows through the main loop, hence the
    // wait here and none above.
    EXPECT_TRUE(spinUntil([&] { return state("do-not-disturb"); }, 5s));

    activate("popups-selected-realm-only");
    EXPECT_TRUE(model::AppSettings::popupsSelectedRealmOnly());
    // Pop-ups off: the realm filter cannot be changed but keeps its value.
    model::AppSettings::setNotificationPopups(false);
    EXPECT_TRUE(spinUntil([&] { return !enabled("popups-selected-realm-only"); }, 5s));
    EXPECT_FALSE(state("notification-popups"));
    // The action is disabled now, so this activation must not flip the stored value from true to
    // false.
    activate("popups-selected-realm-only");
    EXPECT_TRUE(model::AppSettings::popupsSelectedRealmOnly());
    EXPECT_TRUE(state("popups-selected-realm-only"));
    activate("notification-popups");
    EXPECT_TRUE(spinUntil([&] { return enabled("popups-selected-realm-only"); }, 5s));
}

TEST_F(TrellisbayCommandsTest, ThemeChoiceListsEveryThemeAndStoresKnownOnes)
{
    auto themes = labels(commands->themeItems()->gobj());
    ASSERT_EQ(themes.size(), 14u);
    EXPECT_EQ(themes.front(), "System");
    EXPECT_EQ(themes[9], "HC Dark");
    EXPECT_EQ(themes.back(), "Cyberpunk");
    // Each item names the setting's action with the stored text as its target.
    gchar* action = nullptr;
    gchar* target = nullptr;
    // Item 4 is the Cocoa theme, whose stored text differs from its name, so this shows that the
    // target carries the stored text and not the label.
    ASSERT_TRUE(g_menu_model_get_item_attribute(
        commands->themeItems()->gobj(), 4, G_MENU_ATTRIBUTE_ACTION, "s", &action));
    ASSERT_TRUE(g_menu_model_get_item_attribute(
        commands->themeItems()->gobj(), 4, G_MENU_ATTRIBUTE_TARGET, "s", &target));
    EXPECT_STREQ(action, "settings.theme");
    EXPECT_STREQ(target, "poo");
    g_free(action);
    g_free(target);

    auto theme = commands->action("theme");
    theme->activate(Glib::Variant<Glib::ustring>::create("hcDark"));
    EXPECT_EQ(model::AppSettings::theme(), model::AppTheme::hcDark);
    // An unknown text is dropped and the theme chosen before it stays.
    theme->activate(Glib::Variant<Glib::ustring>::create("no-such-theme"));
    EXPECT_EQ(model::AppSettings::theme(), model::AppTheme::hcDark);
    // The Cocoa theme is stored as "poo".
    theme->activate(Glib::Variant<Glib::ustring>::create("poo"));
    EXPECT_EQ(model::AppSettings::theme(), model::AppTheme::cocoa);
    // Changed behind the menu's back, as another window could do; the action's state has to catch
    // up.
    model::AppSettings::setTheme(model::AppTheme::latte);
    EXPECT_TRUE(spinUntil(
        [&] {
            Glib::ustring value;
            theme->get_state(value);
            return value == "latte";
        },
        5s));
}

TEST_F(TrellisbayCommandsTest, LockOnlyWithTheAppLockOn)
{
    EXPECT_FALSE(enabled("lock"));
    activate("lock");
    EXPECT_FALSE(appModel->lock().isLocked());

    model::AppSettings::setAppLock(true);
    ASSERT_TRUE(spinUntil([&] { return enabled("lock"); }, 5s));
    activate("lock");
    EXPECT_TRUE(appModel->lock().isLocked());
    appModel->lock().setLocked(false);
    // SetUp resets this key too, but just for tests of this fixture.
    model::AppSettings::reset(model::settings_keys::appLock);
}

// Behind the lock cover nothing may open a sheet, a page or the user's data, and the menu shows no names.
TEST_F(TrellisbayCommandsTest, WhileLockedOnlyQuitAndTheSettingsSwitchesStayEnabled)
{
    model::AppSettings::setAppLock(true);
    // The lock command is itself in the list below, so it must be enabled before the first pass
    // over it.
    ASSERT_TRUE(spinUntil([&] { return enabled("lock"); }, 5s));
    const std::vector<std::string> guarded { "add-service", "new-realm", "reload", "go-back", "go-forward",
        "next-service", "previous-service", "select-service", "select-realm", "service-settings",
        "toggle-realm-notifications", "toggle-realm-pause", "edit-realm", "check-for-updates", "lock",
        "preferences",
        // The menus of services, groups and realms.
        "open-service-settings", "reload-service", "clear-service-data", "remove-service",
        "set-service-muted", "set-service-enabled", "move-service-to-group", "move-service-to-realm",
        "new-group", "rename-group", "remove-group", "move-group", "open-realm-settings", "delete-realm",
        "set-realm-muted", "set-realm-paused" };
    // The list is checked before, during and after the lock. Without this first pass a command
    // disabled for another reason would seem to be disabled by the lock.
    for (const auto& name : guarded)
        EXPECT_TRUE(enabled(name)) << name;

    activate("lock");
    ASSERT_TRUE(appModel->lock().isLocked());
    for (const auto& name : guarded)
        EXPECT_FALSE(enabled(name)) << name;
    for (const char* name : { "quit", "theme", "do-not-disturb", "notification-popups" })
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_TRUE(serviceItems().empty());
    EXPECT_TRUE(realmItems().empty());
    EXPECT_TRUE(realmCommands().empty());

    // A disabled action ignores activation: nothing opens, nothing is selected or saved.
    const std::string before = selection();
    auto outcome = run([&] {
        for (const char* name : { "add-service", "new-realm", "service-settings", "edit-realm", "preferences",
                 "next-service", "toggle-realm-pause" })
            activate(name);
        // Would otherwise move the selection, which is why it is compared with the one noted
        // before.
        activate("select-service", 1);
        using T = TrellisbayCommands::Targeted;
        // Every target has the arguments its action takes, so a command that does nothing is held
        // back by its disabled state and not by an unusable target.
        const struct {
            const char* name;
            Glib::VariantBase target;
        } targeted[] = {
            { T::openServiceSettings, T::target(id("a1")) },
            { T::removeService, T::target(id("a1")) },
            { T::setServiceMuted, T::target(id("a1"), true) },
            { T::moveServiceToRealm, T::target(id("a1"), id("B")) },
            { T::newGroup, T::target(id("A"), std::nullopt) },
            { T::moveGroup, T::target(id("A"), id("G1"), 1) },
            { T::deleteRealm, T::target(id("A")) },
            { T::setRealmPaused, T::target(id("A"), true) },
        };
        for (const auto& [name, target] : targeted)
            activate(name, target);
    });
    EXPECT_FALSE(outcome.saved);
    EXPECT_FALSE(appModel->sheet());
    // A command that asks before it deletes would leave its question here rather than a saved
    // change.
    EXPECT_FALSE(appModel->confirmation());
    EXPECT_EQ(selection(), before);
    EXPECT_EQ(preferencesShown, 0);
    activate("quit");
    EXPECT_EQ(quitRequests, 1);

    appModel->lock().setLocked(false);
    // Read without turning the main loop: unlocking enables the commands again at once.
    for (const auto& name : guarded)
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(serviceItems().empty());
    activate("preferences");
    EXPECT_EQ(preferencesShown, 1);
    model::AppSettings::reset(model::settings_keys::appLock);
}

TEST_F(TrellisbayCommandsTest, CheckForUpdatesDisabledWhileACheckRuns)
{
    EXPECT_TRUE(enabled("check-for-updates"));
    activate("check-for-updates");
    // The command returns at once and the check starts from the main loop.
    EXPECT_FALSE(updates->isChecking());
    // The alert arrives when the request has failed. The check still counts as running while it
    // waits for the answer, so the command stays disabled until the button is pressed.
    ASSERT_TRUE(spinUntil([&] { return pendingAlert != nullptr; }, 5s));
    EXPECT_TRUE(updates->isChecking());
    EXPECT_FALSE(enabled("check-for-updates"));
    pendingAlert(web::kFirstButton);
    EXPECT_FALSE(updates->isChecking());
    EXPECT_TRUE(enabled("check-for-updates"));

    // An automatic check counts too.
    pendingAlert = nullptr;
    updates->check(false);
    // Unlike the command, a direct call to check starts at once, so the action is disabled without
    // a turn of the main loop.
    EXPECT_FALSE(enabled("check-for-updates"));
    // An automatic check that fails ends by itself: nobody answers an alert here, and the command
    // still comes back.
    ASSERT_TRUE(spinUntil([&] { return !updates->isChecking(); }, 5s));
    EXPECT_TRUE(enabled("check-for-updates"));
}

} // namespace
} // namespace trellisbay::app::testing
