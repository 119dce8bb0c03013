// The sidebar under Xvfb over a real model on a scratch config.json: the sections of the selected realm,
// the selection bound both ways, folding, the folded groups' totals, reordering by drop and by Alt+Up
// and Alt+Down, the context menus, and a list that changes in place rather than being filled again.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_model_fixture.h"
#include "app/trellisbay_commands.h"
#include "menu_probe.h"
#include "platform/clock.h"
#include "platform/uri_launcher.h"
#include "ui/app_theme_modifier.h"
#include "ui/realm_bar.h"
#include "ui/service_row.h"
#include "ui/sidebar_view.h"
#include "ui_probe.h"
#include "web/web_page_support.h"

namespace trellisbay::ui {
namespace {

using Lines = std::vector<std::string>;
using model::Unread;
using trellisbay::testing::accessibleLabelIs;
using trellisbay::testing::menuLines;
using trellisbay::testing::spinUntil;
using trellisbay::testing::widgetsBelow;

// One items-changed of the list's store: "at 3: -0 +1".
struct StoreEvents {
    Lines events;
    void record(guint position, guint removed, guint added)
    {
        events.push_back("at " + std::to_string(position) + ": -" + std::to_string(removed) + " +"
            + std::to_string(added));
    }
};

class SidebarViewTest : public app::testing::AppModelFixture {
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
        window_->set_default_size(280, 640);
        window_->present();
        build();
    }
    void TearDown() override
    {
        if (window_)
            window_->destroy();
        window_.reset();
        commands_.reset();
        AppModelFixture::TearDown();
    }

    // A new sidebar (and commands) over the model as it is now.
    void build()
    {
        window_->unset_child();
        sidebar_ = nullptr;
        commands_.reset();
        commands_ = std::make_unique<app::TrellisbayCommands>(*appModel, updates_);
        sidebar_ = SidebarView::create(*appModel, *commands_);
        window_->set_child(*sidebar_);
        ASSERT_TRUE(spinUntil([&] { return sidebar_->get_mapped() && sidebar_->get_height() > 0; }));
    }

    // A fresh model over the fixture's world changed by `edit`, and a sidebar on it.
    void reopen(const std::function<void(model::AppConfig&)>& edit)
    {
        window_->unset_child();
        sidebar_ = nullptr;
        commands_.reset();
        auto config = initial;
        edit(config);
        start(config);
        build();
    }

    const Glib::RefPtr<SidebarItem> itemAt(guint i) const { return sidebar_->items()->get_item(i); }
    std::optional<guint> positionOfItem(const std::string& name) const
    {
        for (guint i = 0; i < sidebar_->items()->get_n_items(); ++i)
            if (itemAt(i)->id() == id(name))
                return i;
        return std::nullopt;
    }

    // The list as a person reads it: "= A" for the realm's header with its status mark's help text,
    // "- G1" for an open group, "+ G1 (5)" for a folded one with its badge, "  a1 *" for the selected row.
    Lines shown() const
    {
        Lines lines;
        auto& list = sidebar_->list();
        for (guint i = 0; i < sidebar_->items()->get_n_items(); ++i) {
            auto item = itemAt(i);
            auto* row = list.get_row_at_index(static_cast<int>(i));
            if (!row) {
                lines.push_back("? no row");
                continue;
            }
            std::string line;
            std::string marks;
            std::vector<std::string> labels;
            for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(row->gobj()))) {
                if (!gtk_widget_is_visible(widget))
                    continue;
                if (GTK_IS_LABEL(widget) && gtk_widget_has_css_class(widget, "unread-badge"))
                    marks += " (" + std::string(gtk_label_get_text(GTK_LABEL(widget))) + ")";
                else if (GTK_IS_LABEL(widget))
                    labels.push_back(gtk_label_get_text(GTK_LABEL(widget)));
                else if (gtk_widget_has_css_class(widget, "unread-dot"))
                    marks += " (•)";
                else if (GTK_IS_IMAGE(widget) && item->kind() == SidebarItem::Kind::realm)
                    if (const char* help = gtk_widget_get_tooltip_text(widget))
                        marks += " [" + std::string(help) + "]";
            }
            const std::string name = labels.empty() ? "?" : labels.front();
            switch (item->kind()) {
            case SidebarItem::Kind::realm:
                line = "= " + name;
                break;
            case SidebarItem::Kind::group:
                line = (item->group().collapsed ? "+ " : "- ") + name;
                break;
            case SidebarItem::Kind::service:
                line = "  " + name;
                break;
            }
            line += marks;
            if (row->is_selected())
                line += " *";
            lines.push_back(line);
        }
        return lines;
    }

    Gtk::ListBoxRow& row(const std::string& name) const
    {
        auto* found = sidebar_->rowFor(id(name));
        if (!found)
            throw std::runtime_error("no row " + name);
        return *found;
    }

    // Runs the row's shortcut bound to `trigger`, as pressing those keys on the focused row does.
    static ::testing::AssertionResult press(Gtk::Widget& widget, const char* trigger)
    {
        GtkShortcutTrigger* wanted = gtk_shortcut_trigger_parse_string(trigger);
        GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
        bool ran = false;
        for (guint i = 0; !ran && i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
                auto* shortcuts = G_LIST_MODEL(controller);
                for (guint k = 0; !ran && k < g_list_model_get_n_items(shortcuts); ++k) {
                    auto* shortcut = static_cast<GtkShortcut*>(g_list_model_get_item(shortcuts, k));
                    if (gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut), wanted))
                        ran = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                            GTK_SHORTCUT_ACTION_EXCLUSIVE, widget.gobj(), nullptr);
                    g_object_unref(shortcut);
                }
            }
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        g_object_unref(wanted);
        if (ran)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no shortcut " << trigger;
    }

    // Emits the drop of a dragged service on the row's drop target, above or below its middle.
    static bool drop(Gtk::ListBoxRow& onto, const model::Uuid& dragged, bool lowerHalf)
    {
        // Where the pointer is counts: a row made by the last change has its size after the next layout.
        EXPECT_TRUE(spinUntil([&] { return onto.get_height() > 0; }));
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(onto.gobj()));
        GtkDropTarget* target = nullptr;
        for (guint i = 0; !target && i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
            if (GTK_IS_DROP_TARGET(controller))
                target = GTK_DROP_TARGET(controller);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        EXPECT_NE(target, nullptr);
        if (!target)
            return false;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_STRING);
        g_value_set_string(&value, dragged.str().c_str());
        gboolean accepted = FALSE;
        const double y = lowerHalf ? onto.get_height() - 1.0 : 1.0;
        g_signal_emit_by_name(target, "drop", &value, 4.0, y, &accepted);
        g_value_unset(&value);
        return accepted;
    }

    bool expanded(Gtk::Widget& widget, bool value)
    {
        char* error = gtk_test_accessible_check_state(
            GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, value ? TRUE : FALSE);
        if (error)
            ADD_FAILURE() << error;
        g_free(error);
        return !error;
    }

    void screenshot(const std::string& name)
    {
        if (auto dir = trellisbay::testing::screenshotDir()) {
            trellisbay::testing::drainMainLoop();
            trellisbay::testing::Rendering(GTK_WIDGET(window_->gobj())).savePng(*dir / name);
        }
    }

    // Never asked to check.
    app::UpdateChecker updates_ { app::UpdateChecker::Options {},
        [](const web::Alert&, std::function<void(int)>) {}, platform::GioUriLauncher::shared(),
        platform::SystemClock::shared() };
    std::unique_ptr<app::TrellisbayCommands> commands_;
    std::unique_ptr<Gtk::Window> window_;
    SidebarView* sidebar_ = nullptr;
};

TEST_F(SidebarViewTest, SectionsFollowTheSelectedRealm)
{
    const std::string paused = "[Paused: no service in this realm is running]";
    const std::string muted = "[Notifications are off for this realm]";
    const struct Case {
        const char* name;
        std::function<void(model::AppConfig&)> edit;
        Lines shown;
        const char* emptyText; // nullptr: no empty state
    } cases[] = {
        { "own section, then the groups in their order", [](auto&) {},
            { "= A", "  a1 *", "- G1", "  a2", "  a3", "- G2", "  a4" }, nullptr },

        { "groups without services, under the empty state",
            [](auto& c) {
                c.realms[0].services.clear();
                c.realms[0].name = "Q_&<i>\"";
            },
            { "= Q_&<i>\"", "- G1", "- G2" }, "Add Slack, Teams, mail and more to “Q_&<i>\"”." },
        { "all grouped: the realm's header stands alone",
            [&](auto& c) { serviceIn(c, "a1").groupID = id("G2"); },
            { "= A", "- G1", "  a2", "  a3", "- G2", "  a1 *", "  a4" }, nullptr },
        { "a group id naming no group stays in the realm's own section",
            [&](auto& c) { serviceIn(c, "a3").groupID = model::Uuid(); },
            { "= A", "  a1 *", "  a3", "- G1", "  a2", "- G2", "  a4" }, nullptr },
        { "paused and muted shows the pause alone",
            [](auto& c) {
                c.realms[0].isPaused = true;
                c.realms[0].isMuted = true;
            },
            { "= A " + paused, "  a1 *", "- G1", "  a2", "  a3", "- G2", "  a4" }, nullptr },
        { "muted",
            [](auto& c) {
                c.realms[0].isMuted = true;
                c.realms[0].groups.clear();
                for (auto& s : c.realms[0].services)
                    s.groupID.reset();
            },
            { "= A " + muted, "  a1 *", "  a2", "  a3", "  a4" }, nullptr },
        { "a folded group lists no rows", [](auto& c) { c.realms[0].groups[0].isCollapsed = true; },
            { "= A", "  a1 *", "+ G1", "- G2", "  a4" }, nullptr },
        { "a selected service of another realm highlights nothing",
            [&](auto& c) { c.selectedServiceID = id("b1"); },
            { "= A", "  a1", "- G1", "  a2", "  a3", "- G2", "  a4" }, nullptr },
        { "an empty realm", [&](auto& c) { c.selectedRealmID = id("C"); }, { "= C" },
            "Add Slack, Teams, mail and more to “C”." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reopen(c.edit);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(sidebar_->emptyState().get_visible(), c.emptyText != nullptr);
        if (c.emptyText) {
            EXPECT_EQ(sidebar_->emptyText().get_text(), c.emptyText);
        }
        // The realm bar and the add button are there and work in every case.
        EXPECT_TRUE(sidebar_->realmBar().get_visible());
        EXPECT_TRUE(sidebar_->addButton().is_sensitive());
    }
    screenshot("sidebar-empty-realm.png");

    // Without any realm (the model fills in its default ones at start, a later change can remove them)
    // the list is empty and no empty state shows.
    reopen([](auto&) {});
    appModel->updateConfig([](model::AppConfig& c) { c.realms.clear(); });
    EXPECT_EQ(shown(), Lines {});
    EXPECT_FALSE(sidebar_->emptyState().get_visible());
    EXPECT_TRUE(sidebar_->addButton().is_sensitive());

    reopen([](auto&) {});
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(sidebar_->list().gobj()), "Services"));
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(row("A").gobj()), "A"));
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(row("G1").gobj()), "G1"));
    EXPECT_TRUE(expanded(row("G1"), true));
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(row("a1").gobj()), "a1"));
    EXPECT_FALSE(row("A").get_selectable());
    EXPECT_FALSE(row("G1").get_selectable());
    screenshot("sidebar.png");
}

TEST_F(SidebarViewTest, SelectionIsTheModelsBothWays)
{
    // The arrow keys: Down from a1 passes the group's header, which takes no selection, to a2.
    row("a1").grab_focus();
    g_signal_emit_by_name(
        sidebar_->list().gobj(), "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, 1, FALSE, FALSE);
    EXPECT_EQ(selection(), "A:a1") << "a header selects nothing";
    g_signal_emit_by_name(
        sidebar_->list().gobj(), "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, 1, FALSE, FALSE);
    EXPECT_EQ(selection(), "A:a2");
    EXPECT_EQ(shown(), (Lines { "= A", "  a1", "- G1", "  a2 *", "  a3", "- G2", "  a4" }));
    EXPECT_EQ(onDisk().selectedServiceID, id("a2"));

    // The model's selection shows, also one made in another realm.
    appModel->select(id("a4"));
    EXPECT_EQ(shown(), (Lines { "= A", "  a1", "- G1", "  a2", "  a3", "- G2", "  a4 *" }));
    appModel->select(id("b2"));
    EXPECT_EQ(shown(), (Lines { "= B", "  b1", "  b2 *" }));
    // Back through the realm bar: whichever service the model shows is the one highlighted.
    sidebar_->realmBar().buttonFor(id("A"))->activate();
    EXPECT_TRUE(spinUntil([&] { return shown().front() == "= A"; }));
    Lines marked;
    for (const auto& line : shown())
        if (line.ends_with(" *"))
            marked.push_back(line.substr(2, line.size() - 4));
    EXPECT_EQ(marked, Lines { nameOf(config().selectedServiceID) });

    // Reordering, folding and unread changes rebuild rows but keep the model's selection.
    appModel->select(id("a3"));
    appModel->moveServices(id("A"), id("G1"), { 1 }, 0);
    EXPECT_EQ(selection(), "A:a3");
    EXPECT_EQ(shown(), (Lines { "= A", "  a1", "- G1", "  a3 *", "  a2", "- G2", "  a4" }));
    appModel->setGroupCollapsed(id("G1"), id("A"), true);
    EXPECT_EQ(selection(), "A:a3") << "a folded row is no cleared selection";
    EXPECT_EQ(shown(), (Lines { "= A", "  a1", "+ G1", "- G2", "  a4" }));
    // Selecting a service of a folded group opens it.
    appModel->select(id("a2"));
    EXPECT_EQ(shown(), (Lines { "= A", "  a1", "- G1", "  a3", "  a2 *", "- G2", "  a4" }));

    // Clearing the list's selection clears the model's and saves it.
    const auto outcome = run([&] { sidebar_->list().unselect_all(); });
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(selection(), "A:-");
    EXPECT_FALSE(onDisk().selectedServiceID.has_value());
}

TEST_F(SidebarViewTest, FoldingGoesThroughTheModelAndSurvivesARestart)
{
    // Return or Space on the focused header: the list activates its cursor row.
    row("G1").grab_focus();
    EXPECT_TRUE(run([&] {
        g_signal_emit_by_name(sidebar_->list().gobj(), "activate-cursor-row");
        EXPECT_TRUE(spinUntil([&] { return realm("A").groups[0].isCollapsed; }));
    }).saved);
    EXPECT_EQ(shown(), (Lines { "= A", "  a1 *", "+ G1", "- G2", "  a4" }));
    EXPECT_TRUE(expanded(row("G1"), false));
    EXPECT_TRUE(onDisk().realms[0].groups[0].isCollapsed);

    // A new model over the stored file shows the group folded.
    auto stored = onDisk();
    window_->unset_child();
    sidebar_ = nullptr;
    commands_.reset();
    start(stored);
    build();
    EXPECT_EQ(shown(), (Lines { "= A", "  a1 *", "+ G1", "- G2", "  a4" }));

    // A click, or an assistive technology's press, activates the row itself.
    row("G1").activate();
    EXPECT_TRUE(spinUntil([&] { return !realm("A").groups[0].isCollapsed; }));
    EXPECT_EQ(shown(), (Lines { "= A", "  a1 *", "- G1", "  a2", "  a3", "- G2", "  a4" }));
    EXPECT_TRUE(expanded(row("G1"), true));
    EXPECT_FALSE(onDisk().realms[0].groups[0].isCollapsed);
}

TEST_F(SidebarViewTest, AFoldedGroupShowsItsTotal)
{
    // G1 holds two mail services with counts and a page that shows a dot.
    const auto mailService = [&](const std::string& name) {
        auto service = makeService(name, "G1", "imap");
        model::MailAccount account;
        account.email = account.username = name + "@localhost";
        // Nothing listens there: the mailbox's checks fail and leave the counts set here.
        account.imapHost = "127.0.0.1";
        account.imapPort = 9;
        account.smtpHost = "127.0.0.1";
        account.smtpPort = 9;
        service.mail = account;
        return service;
    };
    reopen([&](model::AppConfig& c) {
        auto page = makeService("w1", "G1", "custom");
        page.customURL = "http://a.test/title.html";
        page.blocksTrackers = false;
        c.realms[0].services = { makeService("a1"), mailService("m1"), mailService("m2"), page };
        c.realms[0].groups[0].isCollapsed = true;
        c.selectedServiceID = id("a1");
    });
    appModel->syncSessions();
    auto session = appModel->sessions().session(id("w1"));
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(web::testing::waitForPage(*session, "title.html"));
    const auto setUnread = [&](std::int64_t m1, std::int64_t m2, const std::string& title) {
        appModel->mail().mailbox(id("m1"))->setUnread(m1);
        appModel->mail().mailbox(id("m2"))->setUnread(m2);
        ASSERT_EQ(
            web::testing::runInPage(web::testing::webViewOf(*session), "document.title = '" + title + "'; return 1;"), "1");
        ASSERT_TRUE(spinUntil([&] { return session->unread() == Unread::fromTitle(title); })) << title;
    };

    const struct Case {
        const char* name;
        std::int64_t m1, m2;
        const char* title;
        bool m1Badge;
        bool folded;
        Lines shown;
    } cases[] = {
        { "3 + 2 + a dot", 3, 2, "\u2022 Chat", true, true, { "= A", "  a1 *", "+ G1 (5)", "- G2" } },
        { "only a dot", 0, 0, "\u2022 Chat", true, true, { "= A", "  a1 *", "+ G1 (•)", "- G2" } },
        { "the only unread service has its badge off", 3, 0, "Chat", false, true,
            { "= A", "  a1 *", "+ G1", "- G2" } },
        { "open: the rows show their own", 3, 2, "\u2022 Chat", true, false,
            { "= A", "  a1 *", "- G1", "  m1 (3)", "  m2 (2)", "  w1 (•)", "- G2" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m1 = *appModel->service(id("m1"));
        if (m1.showsBadge != c.m1Badge) {
            m1.showsBadge = c.m1Badge;
            appModel->updateService(m1);
        }
        appModel->setGroupCollapsed(id("G1"), id("A"), c.folded);
        setUnread(c.m1, c.m2, c.title);
        EXPECT_TRUE(spinUntil([&] { return shown() == c.shown; })) << ::testing::PrintToString(shown());
    }
    appModel->setGroupCollapsed(id("G1"), id("A"), true);
    screenshot("sidebar-folded-total.png");
}

TEST_F(SidebarViewTest, DropReordersWithinTheSectionOnly)
{
    // x2 stands after a grouped service in the stored order.
    reopen([&](model::AppConfig& c) {
        c.realms[0].services = { makeService("x1"), makeService("g1", "G1"), makeService("x2") };
        c.selectedServiceID = id("x1");
    });
    EXPECT_EQ(shown(), (Lines { "= A", "  x1 *", "  x2", "- G1", "  g1", "- G2" }));

    // Dragging the second service of the section above the first swaps the two.
    EXPECT_TRUE(run([&] { EXPECT_TRUE(drop(row("x1"), id("x2"), false)); }).saved);
    EXPECT_EQ(shown(), (Lines { "= A", "  x2", "  x1 *", "- G1", "  g1", "- G2" }));
    const auto stored = onDisk().realms[0];
    std::vector<std::string> ungrouped, grouped;
    for (const auto& service : stored.services)
        (service.groupID ? grouped : ungrouped).push_back(nameOf(service.id));
    EXPECT_EQ(ungrouped, (Lines { "x2", "x1" }));
    EXPECT_EQ(grouped, (Lines { "g1" }));
    EXPECT_EQ(selection(), "A:x1");

    // Another section's row, or the place the row already has, takes nothing.
    EXPECT_FALSE(run([&] { EXPECT_FALSE(drop(row("g1"), id("x1"), false)); }).saved);
    EXPECT_FALSE(run([&] { EXPECT_FALSE(drop(row("x1"), id("g1"), true)); }).saved);
    EXPECT_FALSE(run([&] { EXPECT_FALSE(drop(row("x2"), id("x1"), true)); }).saved);
    // Below the last row.
    EXPECT_TRUE(run([&] { EXPECT_TRUE(drop(row("x1"), id("x2"), true)); }).saved);
    EXPECT_EQ(shown(), (Lines { "= A", "  x1 *", "  x2", "- G1", "  g1", "- G2" }));
}

TEST_F(SidebarViewTest, AltUpAndDownMoveTheFocusedRowAndKeepTheFocus)
{
    auto& a3 = row("a3");
    a3.grab_focus();
    EXPECT_TRUE(run([&] { EXPECT_TRUE(press(a3, "<Alt>Up")); }).saved);
    EXPECT_EQ(shown(), (Lines { "= A", "  a1 *", "- G1", "  a3", "  a2", "- G2", "  a4" }));
    EXPECT_EQ(layout("A"), (Lines { "a1", "a3/G1", "a2/G1", "a4/G2" }));
    EXPECT_EQ(onDisk().realms[0].services[1].id, id("a3"));
    // The moved row keeps the keyboard focus, so the keys can be pressed again.
    auto* focus = window_->get_focus();
    EXPECT_EQ(focus, sidebar_->rowFor(id("a3")));

    // At the section's top nothing moves and nothing is written.
    EXPECT_FALSE(run([&] { EXPECT_TRUE(press(*sidebar_->rowFor(id("a3")), "<Alt>Up")); }).saved);
    EXPECT_EQ(layout("A"), (Lines { "a1", "a3/G1", "a2/G1", "a4/G2" }));

    EXPECT_TRUE(run([&] { EXPECT_TRUE(press(*sidebar_->rowFor(id("a3")), "<Alt>Down")); }).saved);
    EXPECT_EQ(layout("A"), (Lines { "a1", "a2/G1", "a3/G1", "a4/G2" }));
    EXPECT_EQ(onDisk().realms[0].services[2].id, id("a3"));
    // A section's bottom, and a section of one.
    EXPECT_FALSE(run([&] { EXPECT_TRUE(press(*sidebar_->rowFor(id("a3")), "<Alt>Down")); }).saved);
    EXPECT_FALSE(run([&] { EXPECT_TRUE(press(row("a1"), "<Alt>Up")); }).saved);
    EXPECT_EQ(selection(), "A:a1");
}

TEST_F(SidebarViewTest, ListChangesInPlace)
{
    // A mail service in the realm's own section, whose count the test sets.
    reopen([&](model::AppConfig& c) {
        auto mail = makeService("m1", "", "imap");
        model::MailAccount account;
        account.email = account.username = "m1@localhost";
        account.imapHost = account.smtpHost = "127.0.0.1";
        account.imapPort = account.smtpPort = 9;
        mail.mail = account;
        c.realms[0].services.insert(c.realms[0].services.begin() + 1, mail);
    });
    appModel->syncSessions();
    StoreEvents store;
    sidebar_->items()->signal_items_changed().connect(sigc::mem_fun(store, &StoreEvents::record));
    const auto itemsNow = [&] {
        std::vector<SidebarItem*> items;
        for (guint i = 0; i < sidebar_->items()->get_n_items(); ++i)
            items.push_back(itemAt(i).get());
        return items;
    };
    const auto before = itemsNow();
    auto* m1Row = sidebar_->rowFor(id("m1"));
    auto* m1View = m1Row->get_child();
    ASSERT_TRUE(dynamic_cast<ServiceRow*>(m1View));

    // An unread change redraws that row alone, in the same widgets.
    appModel->mail().mailbox(id("m1"))->setUnread(3);
    EXPECT_TRUE(spinUntil([&] { return accessibleLabelIs(GTK_WIDGET(m1Row->gobj()), "m1, 3 unread"); }));
    // The row alone carries the name: a screen reader reads it once.
    EXPECT_FALSE(
        gtk_test_accessible_has_property(GTK_ACCESSIBLE(m1View->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL));
    EXPECT_EQ(sidebar_->rowFor(id("m1")), m1Row);
    EXPECT_EQ(store.events, Lines {});
    EXPECT_EQ(itemsNow(), before);

    // A renamed service: its item changes, the list does not.
    auto a2 = *appModel->service(id("a2"));
    a2.name = "Renamed";
    appModel->updateService(a2);
    EXPECT_EQ(store.events, Lines {});
    EXPECT_EQ(itemsNow(), before);
    EXPECT_EQ(shown()[4], "  Renamed");

    // A new service: one item, at the end of the realm's own section, and it is selected.
    auto added = makeService("n1");
    appModel->addService(added, id("A"));
    EXPECT_EQ(store.events, (Lines { "at 3: -0 +1" }));
    EXPECT_EQ(shown(),
        (Lines { "= A", "  a1", "  m1 (3)", "  n1 *", "- G1", "  Renamed", "  a3", "- G2", "  a4" }));
    auto withNew = before;
    withNew.insert(withNew.begin() + 3, itemAt(3).get());
    EXPECT_EQ(itemsNow(), withNew);

    // Removed: one item goes.
    store.events.clear();
    appModel->deleteService(id("a4"));
    EXPECT_EQ(store.events, (Lines { "at 8: -1 +0" }));

    // Into another group: the same item, taken out and put back at its new place.
    store.events.clear();
    auto* a1 = itemAt(1).get();
    appModel->moveServiceToGroup(id("a1"), id("G2"));
    EXPECT_EQ(store.events, (Lines { "at 1: -1 +0", "at 7: -0 +1" }));
    EXPECT_EQ(itemAt(7).get(), a1);
    EXPECT_EQ(shown().back(), "  a1");

    // Groups swapped, then one removed: the headers keep their items, the removed group's services
    // join the realm's own section.
    auto* g1 = sidebar_->items()->get_item(*positionOfItem("G1")).get();
    appModel->moveGroup(id("G1"), id("A"), 1);
    EXPECT_EQ(shown(), (Lines { "= A", "  m1 (3)", "  n1 *", "- G2", "  a1", "- G1", "  Renamed", "  a3" }));
    EXPECT_EQ(itemAt(4).get(), a1);
    EXPECT_EQ(itemAt(5).get(), g1);
    appModel->deleteGroup(id("G2"), id("A"));
    EXPECT_EQ(shown(), (Lines { "= A", "  m1 (3)", "  n1 *", "  a1", "- G1", "  Renamed", "  a3" }));
    EXPECT_EQ(itemAt(3).get(), a1);

    // Only another realm fills the list afresh.
    store.events.clear();
    appModel->selectRealm(id("B"));
    EXPECT_EQ(store.events, (Lines { "at 0: -7 +0", "at 0: -0 +3" }));
}

TEST_F(SidebarViewTest, ContextMenusAreTheRowsAndHeadersMenus)
{
    const auto popoverOf = [](Gtk::ListBoxRow& row) -> GtkWidget* {
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(row.gobj())))
            if (GTK_IS_POPOVER_MENU(widget))
                return widget;
        return nullptr;
    };
    const struct Case {
        const char* row;
        std::string first;
    } cases[] = {
        { "a2", "Settings…" },
        { "a4", "Settings…" },
        { "G2", "Rename “G2”…" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto& target = row(c.row);
        // A row's popover is made when its menu first opens.
        EXPECT_EQ(popoverOf(target), nullptr);
        // The Menu key and Shift+F10.
        EXPECT_TRUE(press(target, "Menu|<Shift>F10"));
        GtkWidget* popover = popoverOf(target);
        ASSERT_NE(popover, nullptr);
        EXPECT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(popover); }));
        auto menu = Glib::wrap(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover)), true);
        EXPECT_EQ(menuLines(menu).front(), c.first);
        gtk_popover_popdown(GTK_POPOVER(popover));
    }
    auto menu = Glib::wrap(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popoverOf(row("G2")))), true);
    EXPECT_EQ(menuLines(menu), (Lines { "Rename “G2”…", "Move up", "--", "Remove group" }));
    EXPECT_EQ(selection(), "A:a1") << "opening a menu selects nothing";
    EXPECT_EQ(popoverOf(row("A")), nullptr) << "the realm's own section has no menu";
}

TEST_F(SidebarViewTest, KeyboardReachesEveryPartAndAddAsksForTheSheet)
{
    // Tab from the window's start: the realm bar, the list, the add button, in this order.
    Lines reached;
    window_->set_focus(*sidebar_->realmBar().buttonFor(id("A")));
    for (int i = 0; i < 12; ++i) {
        Gtk::Widget* focus = window_->get_focus();
        std::string part = "?";
        for (Gtk::Widget* w = focus; w; w = w->get_parent()) {
            if (w == &sidebar_->realmBar())
                part = "realm bar";
            else if (w == &sidebar_->list())
                part = "list";
            else if (w == &sidebar_->addButton())
                part = "add";
            if (part != "?")
                break;
        }
        if (reached.empty() || reached.back() != part)
            reached.push_back(part);
        if (part == "add")
            break;
        window_->child_focus(Gtk::DirectionType::TAB_FORWARD);
    }
    EXPECT_EQ(reached, (Lines { "realm bar", "list", "add" }));

    auto& add = sidebar_->addButton();
    EXPECT_EQ(add.get_tooltip_text(), "Add a service to this realm (Ctrl+N)");
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(add.gobj()), "Add a service to this realm (Ctrl+N)"));
    add.activate();
    EXPECT_TRUE(spinUntil([&] { return appModel->sheet() == app::AppSheet::addService(); }));

    // Never disabled, also with no realm at all.
    reopen([](auto& c) { c.realms.clear(); });
    appModel->setSheet(std::nullopt);
    EXPECT_TRUE(sidebar_->addButton().is_sensitive());
    sidebar_->addButton().activate();
    EXPECT_TRUE(spinUntil([&] { return appModel->sheet() == app::AppSheet::addService(); }));
}

} // namespace
} // namespace trellisbay::ui
