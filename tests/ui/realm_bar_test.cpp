// The realm bar under Xvfb over a real model: one button per realm in stored order, named after the
// realm, the selected one marked; pressing selects; every change of the model moves, adds, removes or
// redraws buttons in place, and the "Manage realms" menu follows.
#include <gtest/gtest.h>

#include "app/app_model_fixture.h"
#include "menu_probe.h"
#include "ui/app_theme_modifier.h"
#include "ui/realm_bar.h"
#include "ui_probe.h"
#include "web/web_page_support.h"

namespace trellisbay::ui {
namespace {

using Lines = std::vector<std::string>;
using trellisbay::testing::accessibleLabelIs;
using trellisbay::testing::menuLines;
using trellisbay::testing::spinUntil;

class RealmBarTest : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        trellisbay::testing::initGtkForTests();
        AppModelFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        AppThemeModifier::install();
        window_ = std::make_unique<Gtk::Window>();
        bar_ = RealmBar::create(*appModel);
        window_->set_child(*bar_);
        window_->set_default_size(260, 60);
        window_->present();
        ASSERT_TRUE(spinUntil([&] { return bar_->get_mapped() && bar_->get_width() > 0; }));
    }
    void TearDown() override
    {
        if (window_)
            window_->destroy();
        window_.reset();
        AppModelFixture::TearDown();
    }

    // The realms of the buttons, in the order they stand, by accessible name; the selected in brackets.
    Lines buttons() const
    {
        Lines shown;
        Gtk::Widget* first = nullptr;
        for (const auto& realm : config().realms)
            if (auto* button = bar_->buttonFor(realm.id)) {
                first = button->get_parent()->get_first_child();
                break;
            }
        for (Gtk::Widget* child = first; child; child = child->get_next_sibling()) {
            std::string name = "?";
            for (const auto& realm : config().realms)
                if (bar_->buttonFor(realm.id) == child
                    && accessibleLabelIs(GTK_WIDGET(child->gobj()), realm.name))
                    name = realm.name;
            shown.push_back(child->has_css_class("selected") ? "[" + name + "]" : name);
        }
        return shown;
    }

    std::unique_ptr<Gtk::Window> window_;
    RealmBar* bar_ = nullptr;
};

TEST_F(RealmBarTest, ButtonsStandInStoredOrderAndPressingSelects)
{
    EXPECT_EQ(buttons(), (Lines { "[A]", "B", "C" }));
    auto* b = bar_->buttonFor(id("B"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get_tooltip_text(), "B (Ctrl+Alt+2)");
    EXPECT_TRUE(b->get_focusable()) << "reachable from the keyboard";

    // Activating is what Return or Space does; the button answers on a later turn of the main loop.
    b->activate();
    EXPECT_TRUE(spinUntil([&] { return selection() == "B:b1"; })) << selection();
    EXPECT_EQ(buttons(), (Lines { "A", "[B]", "C" }));
    EXPECT_EQ(menuLines(bar_->manageMenu()).front(), "Edit “B”…");

    // Pressing the selected realm again keeps it; the click's own signal says the press is over.
    int clicks = 0;
    b->signal_clicked().connect([&] { ++clicks; }, false);
    b->activate();
    EXPECT_TRUE(spinUntil([&] { return clicks == 1; }));
    EXPECT_EQ(selection(), "B:b1");
    EXPECT_EQ(buttons(), (Lines { "A", "[B]", "C" }));

    // Selection made elsewhere (the shortcuts, the model) shows too.
    appModel->selectRealmAt(2);
    EXPECT_EQ(buttons(), (Lines { "A", "B", "[C]" }));
    EXPECT_EQ(menuLines(bar_->manageMenu()).front(), "Edit “C”…");

    if (auto dir = trellisbay::testing::screenshotDir()) {
        trellisbay::testing::drainMainLoop();
        trellisbay::testing::Rendering(GTK_WIDGET(window_->gobj())).savePng(*dir / "realm-bar.png");
    }
}

TEST_F(RealmBarTest, ChangesOfTheRealmsUpdateTheButtonsInPlace)
{
    auto* a = bar_->buttonFor(id("A"));
    auto* b = bar_->buttonFor(id("B"));
    auto* c = bar_->buttonFor(id("C"));
    auto manage = bar_->manageMenu();

    // Renamed.
    auto renamed = config().realms[1];
    renamed.name = "Bee_<i>";
    appModel->updateRealm(renamed);
    EXPECT_EQ(bar_->buttonFor(id("B")), b);
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(b->gobj()), "Bee_<i>"));
    EXPECT_EQ(b->get_tooltip_text(), "Bee_<i> (Ctrl+Alt+2)");

    // Moved: the buttons follow the stored order; their help texts their new places.
    appModel->updateConfig([](model::AppConfig& config) { std::swap(config.realms[0], config.realms[2]); });
    EXPECT_EQ(buttons(), (Lines { "C", "Bee_<i>", "[A]" }));
    EXPECT_EQ(bar_->buttonFor(id("A")), a);
    EXPECT_EQ(bar_->buttonFor(id("C")), c);
    EXPECT_EQ(a->get_tooltip_text(), "A (Ctrl+Alt+3)");

    // Inserted.
    appModel->updateConfig([](model::AppConfig& config) {
        model::Realm realm;
        realm.name = "D";
        config.realms.insert(config.realms.begin() + 1, realm);
    });
    EXPECT_EQ(buttons(), (Lines { "C", "D", "Bee_<i>", "[A]" }));

    // Removed: the selection moves to the first realm.
    appModel->deleteRealm(id("A"));
    EXPECT_EQ(bar_->buttonFor(id("A")), nullptr);
    EXPECT_EQ(buttons(), (Lines { "[C]", "D", "Bee_<i>" }));
    EXPECT_EQ(bar_->buttonFor(id("B")), b);
    EXPECT_EQ(bar_->buttonFor(id("C")), c);
    EXPECT_EQ(bar_->manageMenu(), manage) << "the menu model is kept and changed in place";
    EXPECT_EQ(menuLines(manage).front(), "Edit “C”…");

    // Paused and muted realms keep their buttons; the menu reads their new state.
    appModel->setRealmFlags(id("C"), true, true);
    EXPECT_EQ(bar_->buttonFor(id("C")), c);
    EXPECT_EQ(menuLines(manage),
        (Lines { "Edit “C”…", "Turn notifications on", "Resume realm", "New group…", "--", "Delete realm…",
            "--", "New realm…" }));
}

TEST_F(RealmBarTest, ContextMenuIsTheRealmsMenuAsItIsWhenOpened)
{
    auto* b = bar_->buttonFor(id("B"));
    const auto popoverOf = [](Gtk::Button& button) -> GtkWidget* {
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(button.gobj())))
            if (GTK_IS_POPOVER_MENU(widget))
                return widget;
        return nullptr;
    };
    // The popover is made when the menu first opens.
    EXPECT_EQ(popoverOf(*b), nullptr);

    appModel->setRealmFlags(id("B"), true, std::nullopt);
    // What a right click and the Menu key run.
    bar_->popupRealmMenu(id("B"));
    GtkWidget* popover = popoverOf(*b);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(popover); }));
    auto model = Glib::wrap(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover)), true);
    EXPECT_EQ(menuLines(model),
        (Lines { "Edit “B”…", "Turn notifications on", "Pause realm", "New group…", "--", "Delete realm…" }));
    gtk_popover_popdown(GTK_POPOVER(popover));
    EXPECT_EQ(selection(), "A:a1") << "opening the menu selects nothing";
}

TEST_F(RealmBarTest, TheFirstNineRealmsNameTheirShortcut)
{
    appModel->updateConfig([](model::AppConfig& config) {
        for (int i = 4; i <= 11; ++i) {
            model::Realm realm;
            realm.name = "R" + std::to_string(i);
            config.realms.push_back(realm);
        }
    });
    const auto& realms = config().realms;
    ASSERT_EQ(realms.size(), 11u);
    EXPECT_EQ(bar_->buttonFor(realms[8].id)->get_tooltip_text(), "R9 (Ctrl+Alt+9)");
    EXPECT_EQ(bar_->buttonFor(realms[9].id)->get_tooltip_text(), "R10");
    EXPECT_EQ(bar_->buttonFor(realms[10].id)->get_tooltip_text(), "R11");

    // The strip scrolls; the menu button stays in the window.
    Gtk::Widget* manage = bar_->get_last_child();
    ASSERT_NE(manage, nullptr);
    graphene_point_t origin { 0, 0 }, placed {};
    ASSERT_TRUE(gtk_widget_compute_point(manage->gobj(), GTK_WIDGET(window_->gobj()), &origin, &placed));
    EXPECT_LE(placed.x + manage->get_width(), window_->get_width());
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(manage->gobj()), "Manage realms"));
}

TEST_F(RealmBarTest, OnlyRealmsOtherThanTheSelectedOneShowTheirUnreadDot)
{
    // A (selected): t1. B: u1. C: v1 with its badge off.
    const auto page = [&](const std::string& name) {
        auto service = makeService(name, "", "custom");
        service.customURL = "http://a.test/title.html";
        service.blocksTrackers = false;
        return service;
    };
    auto world = initial;
    world.realms[0].groups.clear();
    world.realms[0].services = { page("t1") };
    world.realms[1].services = { page("u1") };
    world.realms[2].services = { page("v1") };
    world.realms[2].services[0].showsBadge = false;
    world.selectedServiceID = id("t1");
    window_->unset_child();
    start(world);
    bar_ = RealmBar::create(*appModel);
    window_->set_child(*bar_);
    appModel->syncSessions();
    const auto setTitle = [&](const std::string& name, const std::string& title) {
        auto running = appModel->sessions().session(id(name));
        ASSERT_NE(running, nullptr) << name;
        ASSERT_TRUE(web::testing::waitForPage(*running, "title.html")) << name;
        ASSERT_EQ(web::testing::runInPage(
                      web::testing::webViewOf(*running), "document.title = '" + title + "'; return 1;"),
            "1");
        ASSERT_TRUE(spinUntil([&] { return running->unread() == model::Unread::fromTitle(title); })) << title;
    };
    const auto dots = [&] {
        Lines shown;
        for (const char* realm : { "A", "B", "C" })
            if (bar_->showsDot(id(realm)))
                shown.push_back(realm);
        return shown;
    };
    EXPECT_EQ(dots(), Lines {});

    setTitle("t1", "(4) Chat");
    setTitle("v1", "(9) Chat");
    setTitle("u1", "(1) Chat");
    EXPECT_TRUE(spinUntil([&] { return dots() == Lines { "B" }; }))
        << "the selected realm and a badge turned off show none";
    setTitle("u1", "\u2022 Chat");
    EXPECT_EQ(dots(), Lines { "B" }) << "a dot looks like a count";
    if (auto dir = trellisbay::testing::screenshotDir()) {
        // The new bar is drawn once its first frame has been.
        EXPECT_TRUE(
            spinUntil([&] { return trellisbay::testing::Rendering(GTK_WIDGET(window_->gobj())).valid(); }));
        trellisbay::testing::Rendering(GTK_WIDGET(window_->gobj())).savePng(*dir / "realm-bar-dot.png");
    }

    appModel->selectRealm(id("B"));
    EXPECT_EQ(dots(), Lines { "A" });
    setTitle("t1", "Chat");
    EXPECT_TRUE(spinUntil([&] { return dots().empty(); }));
}

} // namespace
} // namespace trellisbay::ui
