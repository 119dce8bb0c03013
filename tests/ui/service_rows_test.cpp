// Service rows and group headers under Xvfb, bound to items made from a real model: the second line,
// the marks, the badge and what assistive technology hears, all following the item in place.
#include <gtest/gtest.h>

#include "app/app_model_fixture.h"
#include "model/settings_keys.h"
#include "ui/app_theme_modifier.h"
#include "ui/group_header_row.h"
#include "ui/service_row.h"
#include "ui_probe.h"

namespace trellisbay::ui {
namespace {

using model::Unread;
using trellisbay::testing::accessibleLabelIs;
using trellisbay::testing::spinUntil;
using trellisbay::testing::widgetsBelow;

// Rows are put into a real, presented window, because visibility and layout are part of what is
// tested. The static helpers read back what a user would see, and the tests change the items or
// the model rather than the widgets.
class ServiceRowsTest : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        // Comes before GTK is initialised, which needs a display to open.
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        trellisbay::testing::initGtkForTests();
        AppModelFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        AppThemeModifier::install();
        window_ = std::make_unique<Gtk::Window>();
        // A managed widget belongs to its parent once it is added, so box_ is a plain pointer that
        // is valid only as long as the window's contents are.
        box_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        window_->set_child(*box_);
        window_->set_default_size(320, 200);
        // gtk_widget_is_visible() also asks every ancestor, and a window is not visible until it
        // is presented. Without this the helpers below would find no text and no marks.
        window_->present();
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp returned early, and then there is no window. GTK keeps its
        // own reference to a toplevel, so it is destroyed explicitly. That happens before the base
        // TearDown because a row may refer to the model.
        if (window_)
            window_->destroy();
        window_.reset();
        AppModelFixture::TearDown();
    }

    // The texts of the row's visible labels, in order.
    static std::vector<std::string> shownTexts(Gtk::Widget& row)
    {
        std::vector<std::string> texts;
        // Since ancestors count too, a label inside a hidden badge is left out even if its own
        // visible flag is set.
        for (GtkWidget* widget : widgetsBelow(row.gobj()))
            if (GTK_IS_LABEL(widget) && gtk_widget_is_visible(widget))
                texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
        return texts;
    }

    // The visible images' icon names and whether they are drawn as a live call.
    static std::vector<std::string> shownMarks(Gtk::Widget& row)
    {
        std::vector<std::string> marks;
        // Only images that store an icon name are read: for other kinds gtk_image_get_icon_name()
        // returns null, which must not be put into a std::string.
        for (GtkWidget* widget : widgetsBelow(row.gobj()))
            if (GTK_IS_IMAGE(widget) && gtk_widget_is_visible(widget)
                && gtk_image_get_storage_type(GTK_IMAGE(widget)) == GTK_IMAGE_ICON_NAME) {
                std::string mark = gtk_image_get_icon_name(GTK_IMAGE(widget));
                if (gtk_widget_has_css_class(widget, "capture-active"))
                    mark += " (red)";
                marks.push_back(mark);
            }
        return marks;
    }

    // Counts a class only on a widget that is really shown, so a styled widget that is hidden, or
    // sits in a hidden parent, does not pass for a visible state.
    static bool hasVisibleClass(Gtk::Widget& root, const char* name)
    {
        for (GtkWidget* widget : widgetsBelow(root.gobj()))
            if (gtk_widget_is_visible(widget) && gtk_widget_has_css_class(widget, name))
                return true;
        return false;
    }

    std::unique_ptr<Gtk::Window> window_;
    Gtk::Box* box_ = nullptr;
};

TEST_F(ServiceRowsTest, SecondLineTellsTheStateTheTenantOrTheVariant)
{
    model::MailAccount account;
    account.email = "ann@mail.test";
    // edit changes a copy of a1, and shown lists the visible labels from the name on. A single
    // entry therefore means that the row has no second line at all.
    const struct Case {
        const char* name;
        std::function<void(model::ServiceInstance&)> edit;
        std::vector<std::string> shown;
    } cases[] = {
        { "a type with one variant", [](auto&) {}, { "a1" } },
        { "turned off, with a tenant",
            [](auto& s) {
                // Being turned off wins over the tenant, so "contoso" must not appear.
                s.isEnabled = false;
                s.tenant = "contoso";
            },
            { "a1", "Turned off" } },
        { "turned off mail service",
            [&](auto& s) {
                s.typeID = "imap";
                s.mail = account;
                s.isEnabled = false;
            },
            { "a1", "Turned off" } },
        { "mail with an account",
            [&](auto& s) {
                // For a mail service the account's address is the second line, and a tenant that
                // happens to be set is not looked at.
                s.typeID = "imap";
                s.mail = account;
                s.tenant = "ignored";
            },
            { "a1", "ann@mail.test" } },
        { "mail without an account", [](auto& s) { s.typeID = "imap"; }, { "a1" } },
        { "a tenant, trimmed",
            [](auto& s) {
                s.typeID = "teams";
                s.tenant = " \tcontoso\n";
            },
            { "a1", "contoso" } },
        { "a blank tenant falls back to the variant",
            [](auto& s) {
                // Trimming " \n " leaves nothing, so the tenant counts as unset and the variant's
                // title is shown instead. With a one-variant type, as in a later case, even that
                // is left out.
                s.typeID = "teams";
                s.tenant = " \n ";
                s.variantID = "personal";
            },
            { "a1", "Personal" } },
        { "an unknown variant is the first one",
            [](auto& s) {
                // No variant has the id "gone", so the title shown is that of the type's first
                // variant.
                s.typeID = "teams";
                s.variantID = "gone";
            },
            { "a1", "Work or school" } },
        { "a blank tenant of a one-variant type", [](auto& s) { s.tenant = "  "; }, { "a1" } },
        { "names are shown as typed", [](auto& s) { s.name = "<b>R&D</b> _x"; }, { "<b>R&D</b> _x" } },
    };
    auto* row = ServiceRow::create();
    box_->append(*row);
    const auto& realm = config().realms[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so neither the model nor the next case sees the change.
        // The row is the only thing carried over, and text left from the previous case would show
        // up in the comparison.
        auto service = realm.services[0];
        c.edit(service);
        // One row goes through every case, as a list row is rebound.
        row->bind(SidebarItem::forService(
            service.id, realm.id, ServiceRowState::of(service, realm, Unread::none())));
        EXPECT_EQ(shownTexts(*row), c.shown);
    }
}

TEST_F(ServiceRowsTest, MarksBadgeAndSpokenNameFollowTheItemInPlace)
{
    // The first fields are the inputs from which the row state is computed; marks, badgeMuted,
    // texts and spoken are what must come of them.
    const struct Case {
        const char* name;
        bool serviceMuted;
        bool realmMuted;
        bool privateSession;
        Unread unread;
        // The two devices are marked separately, but the red is shared: with the camera muted and
        // the microphone live both marks are red, and with both muted neither is.
        CaptureState camera;
        CaptureState microphone;
        std::vector<std::string> marks;
        // Muting the service or its realm mutes the badge, but only the service's own mute adds a
        // mark to the row.
        bool badgeMuted;
        std::vector<std::string> texts;
        // The spoken text keeps the exact number where the badge is capped: 1000 unread shows
        // "999+" and is read as "1000 unread". A dot has no text to show and is read as "new
        // activity".
        const char* spoken;
    } cases[] = {
        { "plain", false, false, false, Unread::none(), CaptureState::none, CaptureState::none, {}, false,
            { "a1" }, "a1" },
        { "three unread", false, false, false, Unread::count(3), CaptureState::none, CaptureState::none, {},
            false, { "a1", "3" }, "a1, 3 unread" },
        { "capped", false, false, false, Unread::count(1000), CaptureState::none, CaptureState::none, {},
            false, { "a1", "999+" }, "a1, 1000 unread" },
        { "a dot", false, false, false, Unread::dot(), CaptureState::none, CaptureState::none, {}, false,
            { "a1" }, "a1, new activity" },
        { "muted service", true, false, false, Unread::count(2), CaptureState::none, CaptureState::none,
            { "notifications-disabled-symbolic" }, true, { "a1", "2" }, "a1, 2 unread" },
        { "muted realm", false, true, false, Unread::count(2), CaptureState::none, CaptureState::none, {},
            true, { "a1", "2" }, "a1, 2 unread" },
        { "private", false, false, true, Unread::none(), CaptureState::none, CaptureState::none,
            { "view-conceal-symbolic" }, false, { "a1" }, "a1" },
        { "camera muted, microphone live", false, false, false, Unread::none(), CaptureState::muted,
            CaptureState::active,
            { "camera-disabled-symbolic (red)", "audio-input-microphone-symbolic (red)" }, false, { "a1" },
            "a1" },
        { "both muted", false, false, false, Unread::none(), CaptureState::muted, CaptureState::muted,
            { "camera-disabled-symbolic", "microphone-disabled-symbolic" }, false, { "a1" }, "a1" },
        { "camera live alone", false, false, false, Unread::none(), CaptureState::active, CaptureState::none,
            { "camera-web-symbolic (red)" }, false, { "a1" }, "a1" },
    };
    auto item = SidebarItem::forService(id("a1"), id("A"), {});
    auto* row = ServiceRow::create();
    box_->append(*row);
    // Bound once, before the loop. From here on only the item is given new states, so the row has
    // to follow the item's change signal.
    row->bind(item);
    int changes = 0;
    item->signalChanged().connect([&] { ++changes; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = config().realms[0].services[0];
        auto realm = config().realms[0];
        service.isMuted = c.serviceMuted;
        service.isEphemeral = c.privateSession;
        realm.isMuted = c.realmMuted;
        const auto state = ServiceRowState::of(service, realm, c.unread, c.camera, c.microphone);
        const int before = changes;
        item->show(state);
        // Shown twice on purpose: the first call may signal a change, the second brings an equal
        // state and must stay silent, so the counter rises by one at most.
        item->show(state);
        EXPECT_LE(changes - before, 1) << "the same state tells nothing";
        EXPECT_EQ(shownMarks(*row).size() >= c.marks.size(), true);
        auto marks = shownMarks(*row);
        // The first mark is the service icon's own symbol.
        marks.erase(marks.begin());
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(hasVisibleClass(*row, "muted"), c.badgeMuted);
        EXPECT_EQ(shownTexts(*row), c.texts);
        // What the list row around it reads; the view itself has no name, which would be read twice.
        EXPECT_EQ(item->property_accessible_label().get_value(), c.spoken);
        EXPECT_FALSE(
            gtk_test_accessible_has_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL));
    }
    EXPECT_EQ(row->item(), item);

    // Runs only when a screenshot directory is given; the checks above do not depend on it.
    if (auto dir = trellisbay::testing::screenshotDir()) {
        // A muted service with a count, in a private session, in a call, below a plain one.
        auto* other = ServiceRow::create();
        box_->prepend(*other);
        other->bind(SidebarItem::forService(id("a2"), id("A"),
            ServiceRowState::of(config().realms[0].services[1], config().realms[0], Unread::count(12))));
        auto service = config().realms[0].services[0];
        service.isMuted = true;
        service.isEphemeral = true;
        service.tenant = "contoso";
        item->show(ServiceRowState::of(
            service, config().realms[0], Unread::count(1000), CaptureState::muted, CaptureState::active));
        // Lets the pending work of the main loop finish, so the picture shows the states just set.
        trellisbay::testing::drainMainLoop();
        trellisbay::testing::Rendering(GTK_WIDGET(window_->gobj())).savePng(*dir / "service-rows.png");
    }
}

// A list makes its rows before the first frame: the marks and the badge are made only once a row has
// one to show, in their places, and the name has the same room without a badge whether none was ever
// made or the one made has nothing to show any more.
TEST_F(ServiceRowsTest, MarksAndBadgeAreMadeWhenFirstShownWithoutMovingTheName)
{
    auto item = SidebarItem::forService(id("a1"), id("A"), {});
    auto* row = ServiceRow::create();
    box_->append(*row);
    row->bind(item);
    const auto service = config().realms[0].services[0];
    const auto realm = config().realms[0];
    const auto showState = [&](model::ServiceInstance shown, Unread unread) {
        item->show(ServiceRowState::of(shown, realm, unread));
    };
    // Finds the widget whether or not it is visible, unlike hasVisibleClass(), so null means that
    // it was never made and not merely that it is hidden.
    const auto made = [&](const char* cssClass) {
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(row->gobj())))
            if (gtk_widget_has_css_class(widget, cssClass))
                return widget;
        // The cast gives both returns the same type; a bare nullptr would make the lambda's return
        // type ambiguous.
        return static_cast<GtkWidget*>(nullptr);
    };
    // Hidden images are counted too. A result of 1 thus shows that no mark has been made yet.
    const auto images = [&] {
        int count = 0;
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(row->gobj())))
            count += GTK_IS_IMAGE(widget) ? 1 : 0;
        return count;
    };
    GtkWidget* name = nullptr;
    for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(row->gobj())))
        if (GTK_IS_LABEL(widget) && !name)
            name = widget;
    ASSERT_TRUE(name);
    // Two frames after a change its layout is done.
    const auto laidOut = [&] {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window_->gobj()));
        if (!clock)
            return false;
        // If the counter stands at 10, the wait ends at 12. A window without a frame clock, as
        // before it is realised, gives false instead.
        const gint64 wanted = gdk_frame_clock_get_frame_counter(clock) + 2;
        gtk_widget_queue_draw(GTK_WIDGET(window_->gobj()));
        return spinUntil([&] {
            // An idle window draws no frames and its counter would stand still, so a redraw is
            // asked for on every check until the wanted frame is reached.
            gtk_widget_queue_draw(GTK_WIDGET(window_->gobj()));
            return gdk_frame_clock_get_frame_counter(clock) >= wanted;
        });
    };

    showState(service, Unread::none());
    // Before the first allocation the width is 0, which would make a useless reference value for
    // the comparisons below.
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_width(name) > 0; }));
    ASSERT_TRUE(laidOut());
    EXPECT_EQ(images(), 1) << "only the service icon's symbol";
    EXPECT_FALSE(made("unread-badge"));
    EXPECT_FALSE(made("unread-dot"));
    // The width of the name while no badge exists. It must shrink when the badge appears and come
    // back to exactly this value when the badge has nothing to show.
    const int room = gtk_widget_get_width(name);
    // The icon stands at the start, 26 wide, the name 10 after it: the spare width is the name's.
    const auto xIn = [&](GtkWidget* widget) {
        // The widget's own origin is translated into the row's coordinates, so positions can be
        // compared however deeply a widget is nested: 26 for the icon plus the gap of 10 puts the
        // name at 36.
        graphene_point_t origin { 0, 0 }, placed {};
        EXPECT_TRUE(gtk_widget_compute_point(widget, GTK_WIDGET(row->gobj()), &origin, &placed));
        return placed.x;
    };
    GtkWidget* icon = gtk_widget_get_first_child(GTK_WIDGET(row->gobj()));
    EXPECT_EQ(xIn(icon), 0);
    EXPECT_EQ(gtk_widget_get_width(icon), 26);
    EXPECT_EQ(xIn(name), 36);

    showState(service, Unread::count(3));
    ASSERT_TRUE(laidOut());
    // Kept for the order check at the end, which looks for this same widget after the badge has
    // been emptied and filled again.
    GtkWidget* count = made("unread-badge");
    ASSERT_TRUE(count);
    EXPECT_LT(gtk_widget_get_width(name), room);
    EXPECT_EQ(images(), 1);

    showState(service, Unread::none());
    ASSERT_TRUE(laidOut());
    EXPECT_EQ(gtk_widget_get_width(name), room);

    // Marks made after the badge stand before it.
    auto marked = service;
    marked.isMuted = true;
    showState(marked, Unread::count(3));
    ASSERT_TRUE(laidOut());
    std::vector<std::string> order;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(row->gobj())); child;
         child = gtk_widget_get_next_sibling(child)) {
        // A popover may be a child widget of the row without taking a place in it, so it is left
        // out of the order, as are hidden children.
        if (!gtk_widget_get_visible(child) || GTK_IS_POPOVER(child))
            continue;
        // Only the row's direct children are walked. A mark is an image itself, whereas the
        // service icon's image lies inside a wrapper, which ends up in the last branch as "icon".
        if (GTK_IS_IMAGE(child))
            order.push_back(gtk_image_get_icon_name(GTK_IMAGE(child)));
        else if (gtk_widget_is_ancestor(count, child))
            order.push_back("badge");
        else if (gtk_widget_is_ancestor(name, child))
            order.push_back("name");
        else
            order.push_back("icon");
    }
    EXPECT_EQ(
        order, (std::vector<std::string> { "icon", "name", "notifications-disabled-symbolic", "badge" }));
}

TEST_F(ServiceRowsTest, RowStateComesFromTheModelAndDimsTurnedOffAndPausedServices)
{
    auto* row = ServiceRow::create();
    box_->append(*row);
    // Reads the service and its realm from the model on each call, so a change made between two
    // calls shows in the row. The result says whether anything visible in the row is dimmed.
    const auto rowFor = [&](const std::string& name) {
        const auto service = *appModel->service(id(name));
        const auto realm = *appModel->realmContainingService(id(name));
        row->bind(
            SidebarItem::forService(service.id, realm.id, ServiceRowState::of(*appModel, service, realm)));
        return hasVisibleClass(*row, "dimmed");
    };
    EXPECT_FALSE(rowFor("a1"));

    // An edited copy has no effect until updateService() hands it back to the model.
    auto service = *appModel->service(id("a1"));
    service.isEnabled = false;
    appModel->updateService(service);
    EXPECT_TRUE(rowFor("a1"));
    EXPECT_EQ(shownTexts(*row), (std::vector<std::string> { "a1", "Turned off" }));

    // Pauses realm B only; b1 itself stays turned on, so its row must be dimmed without the
    // "Turned off" line.
    appModel->setRealmFlags(id("B"), std::nullopt, true);
    EXPECT_TRUE(rowFor("b1"));
    EXPECT_EQ(shownTexts(*row), (std::vector<std::string> { "b1" })) << "paused, not turned off";
}

TEST_F(ServiceRowsTest, GroupHeaderFoldsThroughTheModelAndSaysSo)
{
    // Looks the group up again by id each time and copies name and folded state into the item, so
    // no position or reference from before a change is reused.
    const auto itemFromModel = [&](const Glib::RefPtr<SidebarItem>& item) {
        const auto position = appModel->groupIndex(id("G1"), id("A"));
        const auto& group = config().realms[position->realm].groups[position->group];
        GroupHeaderState state;
        state.name = group.name;
        state.collapsed = group.isCollapsed;
        item->show(state);
    };
    auto item = SidebarItem::forGroup(id("G1"), id("A"), {});
    itemFromModel(item);
    auto* header = GroupHeaderRow::create(*appModel);
    box_->append(*header);
    header->bind(item);
    // Closes the circle: activating the header changes the model, the model signals, the item
    // takes the new state and the header shows it. The header is never told directly.
    appModel->signalStructureChanged().connect([&](const app::ConfigChange&) { itemFromModel(item); });

    const auto expanded = [&](bool value) {
        // GTK returns null when the state matches and otherwise a newly allocated description,
        // which goes into the failure message and must be freed. g_free() accepts null, so both
        // outcomes share one path.
        char* error = gtk_test_accessible_check_state(
            GTK_ACCESSIBLE(header->gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, value ? TRUE : FALSE);
        const bool ok = !error;
        if (error)
            ADD_FAILURE() << error;
        g_free(error);
        return ok;
    };
    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(header->gobj()), "G1"));
    EXPECT_TRUE(expanded(true));
    EXPECT_TRUE(header->get_focusable() || header->get_focus_on_click()) << "reachable from the keyboard";

    // Activating is what Return or Space does; the button answers on a later turn of the main loop.
    const auto collapsed = [&] { return realm("A").groups[0].isCollapsed; };
    EXPECT_TRUE(run([&] {
        header->activate();
        // The wait has to be inside run(): activate() returns before the button has answered, and
        // the save would otherwise fall outside the span that is watched.
        EXPECT_TRUE(spinUntil(collapsed));
    }).saved);
    EXPECT_EQ(groupsOf("A"), (std::vector<std::string> { "G1(collapsed)", "G2" }));
    EXPECT_TRUE(expanded(false));
    header->activate();
    // The same activation must unfold the group again, and the wait is needed here too because the
    // answer comes later.
    EXPECT_TRUE(spinUntil([&] { return !collapsed(); }));
    EXPECT_EQ(groupsOf("A"), (std::vector<std::string> { "G1", "G2" }));
    EXPECT_TRUE(expanded(true));
    EXPECT_FALSE(onDisk().realms[0].groups[0].isCollapsed);
}

} // namespace
} // namespace trellisbay::ui
