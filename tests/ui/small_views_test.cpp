// The shared small views under Xvfb: badges, message panels, service and realm icons, as a user sees
// and hears them (rendered colours, texts shown as given, accessible names).
#include <gtest/gtest.h>

#include <string>

#include "model/app_settings.h"
#include "model/service_type.h"
#include "model/settings_keys.h"
#include "support/main_loop.h"
#include "ui/app_theme_modifier.h"
#include "ui/message_view.h"
#include "ui/realm_icon.h"
#include "ui/service_icon.h"
#include "ui/unread_badge.h"
#include "ui_probe.h"

namespace trellisbay::ui {
namespace {

using model::AppSettings;
using model::AppTheme;
using model::Unread;
using namespace std::chrono_literals;
using testing::accessibleLabelIs;
using testing::bytesOf;
using testing::near;
using testing::Rendering;
using testing::show;
using testing::spinUntil;

// A shown window holding one row of widgets under test.
class Stage {
public:
    // GtkWindow is a toplevel that GTK itself holds a reference to, so the ref_sink here adds a
    // second one for this class. The window pointer therefore stays valid until the destructor,
    // even if the window is closed earlier.
    Stage()
        : window_(GTK_WIDGET(g_object_ref_sink(gtk_window_new())))
        , row_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0))
    {
        // The margin leaves drawn background around the children, which the samples just outside a
        // widget need. Start alignment keeps the row at its natural size instead of stretching it
        // over the 480 by 320 window, so a 34 pixel icon measures 34.
        row_->set_margin(10);
        row_->set_halign(Gtk::Align::START);
        row_->set_valign(Gtk::Align::START);
        gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(row_->gobj()));
        gtk_window_set_default_size(GTK_WINDOW(window_), 480, 320);
        gtk_window_present(GTK_WINDOW(window_));
    }
    ~Stage()
    {
        // Destroying drops GTK's own reference and takes the row and its children down; the unref
        // then gives up the one taken in the constructor. Widget pointers obtained from the row
        // must not be used after this.
        gtk_window_destroy(GTK_WINDOW(window_));
        g_object_unref(window_);
    }

    Gtk::Box& row() { return *row_; }
    GtkWidget* window() const { return window_; }

    // Waits until GTK has laid out and drawn the new children.
    bool settled()
    {
        // The test is only for a mapped window and a row wider than zero, so an empty row runs
        // into the timeout. Once a first child has been laid out it holds at once, which is why
        // colour checks after a later change spin on the pixel itself.
        return spinUntil(
            [&] {
                return gtk_widget_get_mapped(window_) && gtk_widget_get_width(GTK_WIDGET(row_->gobj())) > 0;
            },
            10s);
    }

    // The colour at a point of a child, in window coordinates.
    std::array<int, 3> pixel(Gtk::Widget& child, double x, double y)
    {
        // A new rendering is made on each call, so a caller polling inside spinUntil sees the
        // present state and not an old picture.
        Rendering rendering(window_);
        double wx = 0, wy = 0;
        // The child must sit in this window for the translation to work. The point may lie outside
        // the child: y = -2 is two pixels above its top. Fractions are cut off afterwards, so 20.5
        // reads pixel 20.
        gtk_widget_translate_coordinates(child.gobj(), window_, x, y, &wx, &wy);
        return rendering.at(static_cast<int>(wx), static_cast<int>(wy));
    }

private:
    GtkWidget* window_;
    // Not owned here: the row is a managed widget that lives as long as the window holds it.
    Gtk::Box* row_;
};

class SmallViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTK cannot start without a display, so this check comes before the initialisation. The
        // theme is fixed to light before the modifier is installed because the expected colours
        // are taken from the light palette.
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        testing::initGtkForTests();
        AppSettings::setTheme(model::AppTheme::light);
        AppThemeModifier::install();
        testing::drainMainLoop();
    }
    void TearDown() override
    {
        // The theme is an application setting that outlives a single test, and the realm icon test
        // ends with the hacker theme set.
        AppSettings::reset(model::settings_keys::theme);
        testing::drainMainLoop();
    }
};

int naturalWidth(Gtk::Widget& widget)
{
    // A height of -1 means no constraint. Both baselines go into the same variable because neither
    // is used.
    int minimum = 0, natural = 0, baseline = 0;
    widget.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    return natural;
}

GtkWidget* firstVisible(GtkWidget* root, GType type)
{
    // The visibility asked for is the widget's own flag, so a label hidden by its badge is passed
    // over even though it is still in the tree. A null result is how the badge test proves that no
    // text is shown.
    for (GtkWidget* widget : testing::widgetsBelow(root))
        if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type) && gtk_widget_get_visible(widget))
            return widget;
    return nullptr;
}

TEST_F(SmallViewsTest, BadgeShowsCappedCountsAndSpeaksTheWholeNumber)
{
    // 999 is the last count written out; 1000 becomes "999+" while the spoken text keeps the full
    // number. A count of 0 is still a visible badge, unlike Unread::none(). The dot comes last, so
    // the label has to be hidden after having been in use.
    const struct {
        Unread unread;
        const char* shown; // nullptr: a dot
        const char* spoken;
    } cases[] = {
        { Unread::count(0), "0", "0 unread" },
        { Unread::count(7), "7", "7 unread" },
        { Unread::count(999), "999", "999 unread" },
        { Unread::count(1000), "999+", "1000 unread" },
        { Unread::count(1500), "999+", "1500 unread" },
        { Unread::dot(), nullptr, "New activity" },
    };
    Stage stage;
    auto* badge = UnreadBadge::create();
    stage.row().append(*badge);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoken);
        // The same badge goes through every state, as a sidebar row updates in place.
        badge->show(c.unread, false);
        EXPECT_TRUE(badge->get_visible());
        GtkWidget* label = firstVisible(GTK_WIDGET(badge->gobj()), GTK_TYPE_LABEL);
        if (c.shown) {
            ASSERT_TRUE(label);
            EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), c.shown);
            EXPECT_TRUE(accessibleLabelIs(label, c.spoken));
        } else {
            EXPECT_FALSE(label);
            // The dot is the badge's last child and the count its first; the colour test below
            // relies on the same order.
            GtkWidget* dot = gtk_widget_get_last_child(GTK_WIDGET(badge->gobj()));
            EXPECT_TRUE(gtk_widget_get_visible(dot));
            EXPECT_TRUE(accessibleLabelIs(dot, c.spoken));
            EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(dot)), GTK_ACCESSIBLE_ROLE_IMG);
        }
    }
}

TEST_F(SmallViewsTest, NothingUnreadTakesNoSpaceAndMutedMarksAreGrey)
{
    Stage stage;
    auto* spacer = Gtk::make_managed<Gtk::Label>("Mail");
    stage.row().append(*spacer);
    // Measured before the badge joins the row, as the baseline for the two comparisons below. The
    // row has no spacing, so any extra width comes from the badge.
    const int alone = naturalWidth(stage.row());
    auto* badge = UnreadBadge::create(Unread::none(), false);
    stage.row().append(*badge);
    EXPECT_FALSE(badge->get_visible());
    EXPECT_EQ(naturalWidth(stage.row()), alone);
    badge->show(Unread::count(3), false);
    EXPECT_GT(naturalWidth(stage.row()), alone);

    const auto palette = model::palette(AppTheme::light);
    const struct {
        Unread unread;
        bool muted;
        model::Color fill;
    } cases[] = {
        { Unread::count(88), false, palette.accent },
        { Unread::count(88), true, palette.secondaryText },
        { Unread::dot(), false, palette.accent },
        { Unread::dot(), true, palette.secondaryText },
    };
    // Neighbouring cases differ in fill, going accent, grey, accent, grey, so a badge that failed
    // to repaint on show() would be caught at the next step.
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.unread.kind() == Unread::Kind::dot ? "dot" : "count") + (c.muted ? ", muted" : ""));
        badge->show(c.unread, c.muted);
        ASSERT_TRUE(stage.settled());
        GtkWidget* mark = c.unread.kind() == Unread::Kind::dot
            ? gtk_widget_get_last_child(GTK_WIDGET(badge->gobj()))
            : gtk_widget_get_first_child(GTK_WIDGET(badge->gobj()));
        Gtk::Widget* wrapped = Glib::wrap(mark);
        // A new style reaches the picture only after the main loop has run, so the colour is
        // polled instead of being read once.
        EXPECT_TRUE(spinUntil(
            [&] {
                // Left of the digits, in the capsule's padding (widget coordinates start at the content
                // box); the dot's centre.
                const double x = c.unread.kind() == Unread::Kind::dot ? 4 : -3;
                return near(stage.pixel(*wrapped, x, gtk_widget_get_height(mark) / 2.0), bytesOf(c.fill));
            },
            5s))
            << show(stage.pixel(*wrapped, -3, gtk_widget_get_height(mark) / 2.0)) << " wanted "
            << show(bytesOf(c.fill));
    }
    // The dot is 8 by 8.
    EXPECT_EQ(gtk_widget_get_width(gtk_widget_get_last_child(GTK_WIDGET(badge->gobj()))), 8);
    // The loop ended on a dot case, so the dot is still shown and has a real size to measure.
    EXPECT_EQ(gtk_widget_get_height(gtk_widget_get_last_child(GTK_WIDGET(badge->gobj()))), 8);
}

TEST_F(SmallViewsTest, MessageViewShowsItsTextsAsGivenAndHoldsTheActions)
{
    Stage stage;
    // Texts that would be markup, or broken markup, must come out character for character.
    const std::string title = "<b>R&D</b> “Lab” & co";
    const std::string message = "Page <i>failed</i>: 5 < 6 && a=\"b\"";
    auto* view = MessageView::create(title, message, "envelope.fill");
    auto* action = Gtk::make_managed<Gtk::Button>("Open settings");
    view->actions().append(*action);
    stage.row().append(*view);
    ASSERT_TRUE(stage.settled());

    std::vector<std::string> texts;
    // A button's caption is itself a GtkLabel, so labels inside buttons are left out; otherwise
    // "Open settings" would be counted as one of the view's texts. The comparison below also fixes
    // the order, title before message.
    for (GtkWidget* widget : testing::widgetsBelow(GTK_WIDGET(view->gobj())))
        if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)
            && !gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON)) {
            EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(widget)));
            texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
        }
    EXPECT_EQ(texts, (std::vector<std::string> { title, message }));
    EXPECT_EQ(action->get_parent(), &view->actions());
    // The symbol is drawn large in the accent colour, and it is decoration only.
    auto* image = GTK_IMAGE(firstVisible(GTK_WIDGET(view->gobj()), GTK_TYPE_IMAGE));
    ASSERT_TRUE(image);
    EXPECT_EQ(gtk_image_get_pixel_size(image), 44);
    EXPECT_STREQ(gtk_image_get_icon_name(image), "mail-unread-symbolic");
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(image)), GTK_ACCESSIBLE_ROLE_PRESENTATION);

    // A later state replaces the texts in place; an empty explanation takes no line.
    view->show("Paused", "", "pause");
    // "pause" has no icon of its own here and falls back to the dashed symbol, while a full icon
    // theme name is used as it is. The image pointer from before is read again, so the view has to
    // update the same widget.
    EXPECT_STREQ(gtk_image_get_icon_name(image), "tb-app-dashed-symbolic");
    view->show("Paused", "", "media-playback-pause-symbolic");
    EXPECT_STREQ(gtk_image_get_icon_name(image), "media-playback-pause-symbolic");
    texts.clear();
    for (GtkWidget* widget : testing::widgetsBelow(GTK_WIDGET(view->gobj())))
        if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)
            && !gtk_widget_get_ancestor(widget, GTK_TYPE_BUTTON))
            texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    EXPECT_EQ(texts, (std::vector<std::string> { "Paused" }));
}

TEST_F(SmallViewsTest, ServiceIconsWearTheirCategoryColourAndGreyWhenDimmed)
{
    Stage stage;
    const auto* mail = model::ServiceType::find("imap");
    ASSERT_TRUE(mail);
    auto* icon = ServiceIcon::create(*mail, 34, false);
    stage.row().append(*icon);
    ASSERT_TRUE(stage.settled());

    EXPECT_EQ(icon->get_width(), 34);
    EXPECT_EQ(icon->get_height(), 34);
    auto* image = GTK_IMAGE(gtk_widget_get_first_child(GTK_WIDGET(icon->gobj())));
    // The symbol is half the icon's size: 34 / 2 = 17.
    EXPECT_EQ(gtk_image_get_pixel_size(image), 17);
    EXPECT_EQ(
        gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(icon->gobj())), GTK_ACCESSIBLE_ROLE_PRESENTATION);

    // Near the bottom edge the gradient ends in the category colour itself; the corner is rounded off.
    const auto mailBrown = bytesOf(model::colorFromHex("804926"));
    const auto background = bytesOf(model::palette(AppTheme::light).background);
    // Row 32 of 34 is close to the end of the gradient but not quite there, hence the tolerance of
    // 8 around (128, 73, 38).
    EXPECT_TRUE(spinUntil([&] { return near(stage.pixel(*icon, 17, 32), mailBrown, 8); }, 5s))
        << show(stage.pixel(*icon, 17, 32));
    EXPECT_TRUE(near(stage.pixel(*icon, 0, 0), background, 8)) << show(stage.pixel(*icon, 0, 0));

    icon->show(*mail, 34, true);
    EXPECT_TRUE(spinUntil(
        [&] {
            // Grey means channels within 2 of each other, whatever the shade. The undimmed brown
            // fails clearly, since 128 - 73 = 55.
            const auto c = stage.pixel(*icon, 17, 32);
            return std::abs(c[0] - c[1]) <= 2 && std::abs(c[1] - c[2]) <= 2 && !near(c, mailBrown, 8);
        },
        5s))
        << show(stage.pixel(*icon, 17, 32));
}

TEST_F(SmallViewsTest, RealmIconsSayTheirNameRingWhenSelectedAndGreyWhenPaused)
{
    Stage stage;
    model::Realm realm;
    realm.name = "R&D <lab>";
    realm.colorHex = "3D9BE9";
    realm.symbol = "house.fill";
    auto* icon = RealmIcon::create(realm, 34, false);
    // The ring is drawn outside the icon's own box, so it needs this free space around it.
    icon->set_margin(8);
    stage.row().append(*icon);
    ASSERT_TRUE(stage.settled());

    EXPECT_TRUE(accessibleLabelIs(GTK_WIDGET(icon->gobj()), "R&D <lab>"));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(icon->gobj())), GTK_ACCESSIBLE_ROLE_IMG);
    auto* image = GTK_IMAGE(gtk_widget_get_last_child(GTK_WIDGET(icon->gobj())));
    EXPECT_EQ(gtk_image_get_pixel_size(image), 15);
    EXPECT_STREQ(gtk_image_get_icon_name(image), "user-home-symbolic");

    const auto palette = model::palette(AppTheme::light);
    // Two pixels above the circle's top lies the ring, if any.
    const auto ring = [&] { return stage.pixel(*icon, 17, -2); };
    const auto blue = bytesOf(model::colorFromHex("3D9BE9"));
    EXPECT_TRUE(spinUntil([&] { return near(stage.pixel(*icon, 17, 32), blue, 10); }, 5s))
        << show(stage.pixel(*icon, 17, 32));
    // Checked only after the blue has appeared. On an undrawn icon the background colour would
    // prove nothing about a missing ring.
    EXPECT_TRUE(near(ring(), bytesOf(palette.background))) << show(ring());

    icon->show(realm, 34, true);
    // The sample at -2 falls inside the ring and the one at -4 just beyond it, so together they
    // bound its thickness from outside.
    EXPECT_TRUE(spinUntil([&] { return near(ring(), bytesOf(palette.accent), 6); }, 5s)) << show(ring());
    // Nothing beyond the ring's outer edge, 3 px out.
    EXPECT_TRUE(near(stage.pixel(*icon, 17, -4), bytesOf(palette.background)))
        << show(stage.pixel(*icon, 17, -4));

    realm.isPaused = true;
    // A colour that cannot be parsed falls back to 4C9A5A. color() reports that plain green even
    // while the icon is paused; the grey appears only in the drawing, where (76, 154, 90) would
    // fail the channel test.
    realm.colorHex = "not hex";
    icon->show(realm, 34, false);
    EXPECT_EQ(icon->color(), model::colorFromHex("4C9A5A"));
    EXPECT_TRUE(spinUntil(
        [&] {
            const auto c = stage.pixel(*icon, 17, 32);
            return std::abs(c[0] - c[1]) <= 2 && std::abs(c[1] - c[2]) <= 2;
        },
        5s))
        << show(stage.pixel(*icon, 17, 32));
    // A theme change recolours the ring of a selected icon.
    icon->show(realm, 34, true);
    realm.isPaused = false;
    icon->show(realm, 34, true);
    // No show() follows, so the icon has to pick up the new accent by itself while the main loop
    // runs.
    AppSettings::setTheme(model::AppTheme::hacker);
    EXPECT_TRUE(
        spinUntil([&] { return near(ring(), bytesOf(model::palette(AppTheme::hacker).accent), 6); }, 5s))
        << show(ring());
}

} // namespace
} // namespace trellisbay::ui

namespace trellisbay::ui {
namespace {

// Lists make and end these views by the hundred, mostly before any window shows them.
TEST_F(SmallViewsTest, ViewsLiveAndEndWithTheirParent)
{
    model::Realm realm;
    realm.name = "Work";
    auto* box = Gtk::make_managed<Gtk::Box>();
    for (int i = 0; i < 50; ++i) {
        // The parity of i alternates the flag, so each icon type is built 25 times in either
        // state.
        box->append(*ServiceIcon::create(model::ServiceType::catalog().front(), 26, i % 2 == 0));
        box->append(*RealmIcon::create(realm, 34, i % 2 == 0));
        box->append(*UnreadBadge::create(Unread::count(i), false));
        box->append(*MessageView::create("Title", "Message", "globe"));
    }
    int children = 0;
    for (Gtk::Widget* child = box->get_first_child(); child; child = child->get_next_sibling())
        ++children;
    // 50 rounds of four views make 200, so each append must have added exactly one child.
    EXPECT_EQ(children, 200);
    // The first child is fetched anew on every pass, because a managed widget may be gone once the
    // box has let go of it.
    while (Gtk::Widget* child = box->get_first_child())
        box->remove(*child);
    // The box was never given a parent that would end it, so the test deletes it directly.
    delete box;
}

} // namespace
} // namespace trellisbay::ui
