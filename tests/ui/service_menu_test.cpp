// The menus of services, groups and realms over a real model: what each offers in which state, and
// every item run through the application's command it names, with what it did to the model and to
// config.json.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "app/app_model_fixture.h"
#include "app/trellisbay_commands.h"
#include "menu_probe.h"
#include "platform/clock.h"
#include "platform/uri_launcher.h"
#include "ui/realm_menu.h"
#include "ui/service_menu.h"

namespace trellisbay::ui {
namespace {

using app::AppSheet;
using app::Confirmation;
using Lines = std::vector<std::string>;
using trellisbay::testing::choose;
using trellisbay::testing::menuLines;

// Each test builds a menu from the model, picks an item by its label path with choose(), and looks
// at the model or config.json afterwards. An item reaches the model only through the actions
// installed here, so the commands must sit on the same appModel the menu was built from.
class MenusTest : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        // A skip or failure in the base SetUp only returns from that function, so it has to be
        // asked for here before appModel is used.
        if (IsSkipped() || HasFailure())
            return;
        installActions();
    }

    void TearDown() override
    {
        // The commands were built on *appModel, so they go before the base fixture takes its world
        // down.
        dropCommands();
        AppModelFixture::TearDown();
    }

    // The commands as the application installs them, on one registered application for the whole run:
    // an application id stays exported on the bus once registered.
    void installActions()
    {
        dropCommands();
        // The static is initialised once and holds its reference for the rest of the process, so
        // later tests and every restart() reuse the same registered application. If registration
        // failed, the empty pointer is kept as well and the assertion below fails for each test.
        static const auto application = [] {
            auto created
                = Gtk::Application::create("de.pellworth.trellisbay.test.menus" + std::to_string(getpid()),
                    Gio::Application::Flags::NON_UNIQUE);
            return created->register_application() ? created : Glib::RefPtr<Gtk::Application> {};
        }();
        ASSERT_TRUE(application);
        actions = application;
        // Made anew for the current appModel: commands from before a restart would still refer to
        // the previous model.
        commands = std::make_unique<app::TrellisbayCommands>(*appModel, updates);
        commands->install(*actions);
    }

    // Resetting empty pointers does nothing, so this may be called before the first install and
    // twice in a row. The application itself lives on in the static of installActions().
    void dropCommands()
    {
        commands.reset();
        actions.reset();
    }

    // A fresh model on a changed copy of the fixture's world.
    void restart(const std::function<void(model::AppConfig&)>& edit)
    {
        // A copy of the untouched starting config, so edits do not add up: a second restart() in
        // the same test no longer sees what the first one changed.
        auto config = initial;
        edit(config);
        dropCommands();
        start(config);
        installActions();
    }

    // Never asked to check.
    app::UpdateChecker updates { app::UpdateChecker::Options {},
        [](const web::Alert&, std::function<void(int)>) {}, platform::GioUriLauncher::shared(),
        platform::SystemClock::shared() };
    // Members are destroyed in reverse order, so commands goes first, while the application and
    // the update checker it was given still exist.
    Glib::RefPtr<Gtk::Application> actions;
    std::unique_ptr<app::TrellisbayCommands> commands;
};

TEST_F(MenusTest, ServiceMenuOffersWhatAppliesToTheService)
{
    // In these lines " >" ends the label of a submenu, two spaces indent what is inside it, and
    // "--" is a separator between sections. a1 lives in realm A, which is why only B and C are
    // offered as places to move to.
    const Lines web { "Settings…", "Reload", "Mute", "Turn off", "Move to group >", "  No group", "  G1",
        "  G2", "  --", "  New group…", "Move to realm >", "  B", "  C", "--", "Sign out and delete data…",
        "Remove…" };
    EXPECT_EQ(menuLines(ServiceMenu::build(*appModel, id("a1"))), web);

    // A mail service has no page to reload and no website data to delete; a muted, turned-off one
    // offers the way back; a realm without groups still offers a new one.
    restart([&](model::AppConfig& config) {
        // A reference into the config being edited; a copy would leave the restarted model
        // unchanged.
        auto& b1 = serviceIn(config, "b1");
        b1.typeID = "imap";
        b1.isMuted = true;
        b1.isEnabled = false;
    });
    EXPECT_EQ(menuLines(ServiceMenu::build(*appModel, id("b1"))),
        (Lines { "Settings…", "Unmute", "Turn on", "Move to group >", "  No group", "  --", "  New group…",
            "Move to realm >", "  A", "  C", "--", "Remove…" }));

    // With one realm there is nowhere to move to; names with mnemonic marks are shown as typed.
    restart([&](model::AppConfig& config) {
        // Keeps realm A alone, so the whole "Move to realm" submenu goes rather than being shown
        // empty.
        config.realms.resize(1);
        config.realms[0].groups[0].name = "G_1";
    });
    // GTK reads a single underscore in a menu label as a mnemonic mark and a doubled one as a
    // literal underscore, so the group G_1 must be in the menu as "G__1".
    EXPECT_EQ(menuLines(ServiceMenu::build(*appModel, id("a1"))),
        (Lines { "Settings…", "Reload", "Mute", "Turn off", "Move to group >", "  No group", "  G__1", "  G2",
            "  --", "  New group…", "--", "Sign out and delete data…", "Remove…" }));

    // An id the model does not know gives an empty menu, not a null one: the result is
    // dereferenced here.
    EXPECT_EQ(ServiceMenu::build(*appModel, model::Uuid::random())->get_n_items(), 0);
}

TEST_F(MenusTest, EveryServiceItemRunsItsOperation)
{
    // path holds the labels from the outermost menu inwards, and saves says whether choosing the
    // item must write config.json. Items that only open a sheet or ask for confirmation must not
    // write.
    const struct Case {
        const char* name;
        Lines path;
        std::function<void()> check;
        bool saves;
    } cases[] = {
        { "settings", { "Settings…" }, [&] { EXPECT_EQ(appModel->sheet(), AppSheet::editService(id("a1"))); },
            false },
        { "mute", { "Mute" }, [&] { EXPECT_TRUE(onDisk().realms[0].services[0].isMuted); }, true },
        { "turn off", { "Turn off" }, [&] { EXPECT_FALSE(onDisk().realms[0].services[0].isEnabled); }, true },
        { "into a group", { "Move to group", "G2" },
            [&] {
                // a1 starts first and ungrouped. Joining G2 puts it behind a4, the service already
                // there, so its place in the realm's order changes along with its group.
                EXPECT_EQ(layout("A"), (Lines { "a2/G1", "a3/G1", "a4/G2", "a1/G2" }));
            },
            true },
        { "no group for an ungrouped service", { "Move to group", "No group" },
            [&] {
                // This is the starting layout. a1 has no group to leave, so the choice changes
                // nothing and must not cause a save either.
                EXPECT_EQ(layout("A"), (Lines { "a1", "a2/G1", "a3/G1", "a4/G2" }));
            },
            false },
        { "new group", { "Move to group", "New group…" },
            [&] { EXPECT_EQ(appModel->sheet(), AppSheet::newGroup(id("A"), id("a1"))); }, false },
        { "to another realm", { "Move to realm", "B" },
            [&] {
                // The service lands behind those already in B and without a group.
                EXPECT_EQ(layout("B"), (Lines { "b1", "b2", "a1" }));
                EXPECT_EQ(selection(), "A:a1") << "moving does not change the selection";
            },
            true },
        { "sign out", { "Sign out and delete data…" },
            [&] { EXPECT_EQ(appModel->confirmation(), Confirmation::clearData(id("a1"))); }, false },
        { "remove", { "Remove…" },
            [&] {
                EXPECT_EQ(appModel->confirmation(), Confirmation::deleteService(id("a1")));
                EXPECT_TRUE(appModel->service(id("a1"))) << "nothing goes before the user confirms";
            },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same world. The commands are dropped before reset() and
        // installed after it, and the menu is built later still, so nothing from the previous
        // case's model is used.
        dropCommands();
        reset();
        installActions();
        const auto menu = ServiceMenu::build(*appModel, id("a1"));
        const auto outcome = run([&] { EXPECT_TRUE(choose(*actions, menu, c.path)); });
        EXPECT_EQ(outcome.saved, c.saves);
        c.check();
    }
}

TEST_F(MenusTest, ItemsOfAMenuThatOutlivedItsServiceDoNothing)
{
    // Built while a1 still exists; its items go on naming a1 after the service is deleted.
    const auto menu = ServiceMenu::build(*appModel, id("a1"));
    appModel->deleteService(id("a1"));
    // Starts the loop with no confirmation pending, so one found below can only have come from an
    // item.
    appModel->setConfirmation(std::nullopt);
    for (const Lines& path : { Lines { "Settings…" }, Lines { "Mute" }, Lines { "Move to realm", "B" },
             Lines { "Remove…" }, Lines { "Reload" } }) {
        SCOPED_TRACE(path.back());
        // choose() still has to succeed: the item is there and can be activated. That nothing
        // happens must come from the command finding no such service.
        const auto outcome = run([&] { EXPECT_TRUE(choose(*actions, menu, path)); });
        EXPECT_FALSE(outcome.saved);
        EXPECT_FALSE(appModel->sheet());
        EXPECT_FALSE(appModel->confirmation());
    }
}

TEST_F(MenusTest, GroupMenuMovesOnlyWhereANeighbourIsAndRunsItsItems)
{
    // G1 is the first of A's two groups and G2 the last, so each has a neighbour on one side only
    // and gets one move item.
    EXPECT_EQ(menuLines(GroupMenu::build(*appModel, id("G1"), id("A"))),
        (Lines { "Rename “G1”…", "Move down", "--", "Remove group" }));
    EXPECT_EQ(menuLines(GroupMenu::build(*appModel, id("G2"), id("A"))),
        (Lines { "Rename “G2”…", "Move up", "--", "Remove group" }));
    EXPECT_EQ(GroupMenu::build(*appModel, id("G1"), id("B"))->get_n_items(), 0) << "G1 is not B's";

    auto menu = GroupMenu::build(*appModel, id("G1"), id("A"));
    EXPECT_TRUE(choose(*actions, menu, { "Rename “G1”…" }));
    EXPECT_EQ(appModel->sheet(), AppSheet::editGroup(id("A"), id("G1")));

    // The menu from before the rename sheet is used again, and run() reports whether the move was
    // written to disk.
    EXPECT_TRUE(run([&] { EXPECT_TRUE(choose(*actions, menu, { "Move down" })); }).saved);
    EXPECT_EQ(groupsOf("A"), (Lines { "G2", "G1" }));
    EXPECT_EQ(onDisk().realms[0].groups[0].id, id("G2"));

    // Now last, G1 offers only the way up.
    menu = GroupMenu::build(*appModel, id("G1"), id("A"));
    EXPECT_EQ(menuLines(menu), (Lines { "Rename “G1”…", "Move up", "--", "Remove group" }));
    EXPECT_TRUE(run([&] { EXPECT_TRUE(choose(*actions, menu, { "Remove group" })); }).saved);
    EXPECT_EQ(groupsOf("A"), (Lines { "G2" }));
    // a2 and a3 lose their group but keep their places; a4 in G2 is untouched.
    EXPECT_EQ(layout("A"), (Lines { "a1", "a2", "a3", "a4/G2" })) << "its services stay, ungrouped";

    // A realm's only group has nowhere to move.
    EXPECT_EQ(menuLines(GroupMenu::build(*appModel, id("G2"), id("A"))),
        (Lines { "Rename “G2”…", "--", "Remove group" }));
}

TEST_F(MenusTest, RealmMenuReadsTheRealmsStateAndRunsItsItems)
{
    const Lines plain { "Edit “A”…", "Turn notifications off", "Pause realm", "New group…", "--",
        "Delete realm…" };
    EXPECT_EQ(menuLines(RealmMenu::build(*appModel, id("A"))), plain);
    // The manage menu is given no realm, yet it must list A's items unchanged and add one section
    // with "New realm…".
    Lines manage = plain;
    manage.insert(manage.end(), { "--", "New realm…" });
    EXPECT_EQ(menuLines(RealmMenu::buildManage(*appModel)), manage);

    // This one menu serves all choices down to the pause, although the realm's state changes in
    // between.
    const auto menu = RealmMenu::build(*appModel, id("A"));
    EXPECT_TRUE(choose(*actions, menu, { "Edit “A”…" }));
    EXPECT_EQ(appModel->sheet(), AppSheet::editRealm(id("A")));
    EXPECT_TRUE(choose(*actions, menu, { "New group…" }));
    // No service goes along here, unlike in the service menu, where the new group is meant to take
    // in the service the menu belongs to.
    EXPECT_EQ(appModel->sheet(), AppSheet::newGroup(id("A"), std::nullopt));
    EXPECT_TRUE(choose(*actions, menu, { "Delete realm…" }));
    EXPECT_EQ(appModel->confirmation(), Confirmation::deleteRealm(id("A")));
    EXPECT_EQ(config().realms.size(), 3u) << "nothing goes before the user confirms";

    auto outcome = run([&] { EXPECT_TRUE(choose(*actions, menu, { "Turn notifications off" })); });
    EXPECT_TRUE(outcome.saved);
    EXPECT_TRUE(onDisk().realms[0].isMuted);
    outcome = run([&] { EXPECT_TRUE(choose(*actions, menu, { "Pause realm" })); });
    EXPECT_TRUE(outcome.saved);
    EXPECT_TRUE(onDisk().realms[0].isPaused);

    // Rebuilt on the new state, the items read the other way round and undo it.
    const auto again = RealmMenu::build(*appModel, id("A"));
    EXPECT_EQ(menuLines(again),
        (Lines {
            "Edit “A”…", "Turn notifications on", "Resume realm", "New group…", "--", "Delete realm…" }));
    EXPECT_TRUE(choose(*actions, again, { "Turn notifications on" }));
    EXPECT_TRUE(choose(*actions, again, { "Resume realm" }));
    EXPECT_FALSE(onDisk().realms[0].isMuted);
    EXPECT_FALSE(onDisk().realms[0].isPaused);
}

} // namespace
} // namespace trellisbay::ui
