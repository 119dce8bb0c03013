// The web deck shows the selected service's view in front, hides the others unless they capture media, and
// moves the focus only when the selection changed.
#include "web/web_deck.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "web_test_support.h"

namespace trellisbay::web {
namespace {

using testing::siteInstance;
using testing::spinUntil;

// Three sessions with real views in one deck, inside a window that is shown, since focus can only
// be checked there. The sessions are shared with the deck through its contents, and the fixture's
// own pointers keep them alive after a deck has let them go.
class WebDeckTest : public testing::WebTest {
protected:
    void SetUp() override
    {
        testing::WebTest::SetUp();
        // A skip or a fatal failure in the base only returns from the base's own SetUp. Without
        // this check the code below would go on with a factory that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        a = std::make_shared<ServiceSession>(siteInstance("http://a.test/"), *factory);
        b = std::make_shared<ServiceSession>(siteInstance("http://b.test/"), *factory);
        c = std::make_shared<ServiceSession>(siteInstance("http://a.test/title.html"), *factory);
        window = std::make_unique<Gtk::Window>();
        // A managed widget belongs to its container, so `deck` is a plain pointer that must not be
        // used once the window has dropped its child.
        deck = Gtk::make_managed<WebDeck>();
        window->set_default_size(800, 600);
        window->set_child(*deck);
        window->present();
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp returned early, and then there is no window.
        if (window) {
            window->unset_child();
            window->hide();
        }
    }

    static GtkWidget* view(const std::shared_ptr<ServiceSession>& session)
    {
        return GTK_WIDGET(session->webView());
    }
    GtkWidget* deckWidget() const { return GTK_WIDGET(deck->gobj()); }
    // The focus may sit on the view itself or on a widget inside it; both count.
    bool focused(const std::shared_ptr<ServiceSession>& session)
    {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->gobj()));
        return focus && (focus == view(session) || gtk_widget_is_ancestor(focus, view(session)));
    }
    // No value for `visible` means that nothing is selected. The last value is the corner radius.
    WebDeck::Contents contents(std::optional<model::Uuid> visible, std::set<model::Uuid> capturing = {})
    {
        return { { a, b, c }, visible, std::move(capturing), 10 };
    }

    std::unique_ptr<Gtk::Window> window;
    WebDeck* deck = nullptr;
    std::shared_ptr<ServiceSession> a, b, c;
};

TEST_F(WebDeckTest, ShowsTheSelectedViewInFrontAndFocusesIt)
{
    deck->update(contents(a->instance().id));
    for (const auto& session : { a, b, c })
        EXPECT_EQ(gtk_widget_get_parent(view(session)), deckWidget());
    EXPECT_TRUE(gtk_widget_get_visible(view(a)));
    EXPECT_FALSE(gtk_widget_get_visible(view(b)));
    EXPECT_FALSE(gtk_widget_get_visible(view(c)));
    // GTK draws children in sibling order, so the last child is the one on top.
    EXPECT_EQ(gtk_widget_get_last_child(deckWidget()), view(a));
    EXPECT_TRUE(spinUntil([&] { return focused(a); }));
    // The corner radius of 10 needs clipping, or the views would paint over the rounded corners.
    // With a radius of 0 the overflow is visible again, as the next test checks.
    EXPECT_EQ(deck->get_overflow(), Gtk::Overflow::HIDDEN);

    // Switching: B comes to the front and takes the focus; A, in a call, stays unhidden underneath.
    deck->update(contents(b->instance().id, { a->instance().id }));
    // Three states side by side: B is selected, A is hidden by neither rule because it captures,
    // and C is neither selected nor capturing.
    EXPECT_TRUE(gtk_widget_get_visible(view(b)));
    EXPECT_TRUE(gtk_widget_get_visible(view(a)));
    EXPECT_FALSE(gtk_widget_get_visible(view(c)));
    EXPECT_EQ(gtk_widget_get_last_child(deckWidget()), view(b));
    EXPECT_TRUE(spinUntil([&] { return focused(b); }));

    // The same selection again does not take the focus back from elsewhere.
    gtk_widget_grab_focus(view(c));
    // C was hidden by the last update, and a hidden widget cannot hold the focus, so it is shown
    // by hand first.
    gtk_widget_set_visible(view(c), TRUE);
    gtk_widget_grab_focus(view(c));
    ASSERT_TRUE(focused(c));
    deck->update(contents(b->instance().id, { a->instance().id }));
    trellisbay::testing::drainMainLoop();
    // Asks only that B has not taken the focus, not that C still has it, since this update may
    // hide C again.
    EXPECT_FALSE(focused(b));
}

TEST_F(WebDeckTest, NoSelectionHidesAllButCapturingViewsAndKeepsTheOrder)
{
    deck->update(contents(b->instance().id));
    ASSERT_EQ(deck->lastVisible(), b->instance().id);
    // Remembers the children as pointers from back to front, so the later comparison notices a
    // moved view as well as a missing one.
    std::vector<GtkWidget*> order;
    for (GtkWidget* child = gtk_widget_get_first_child(deckWidget()); child;
         child = gtk_widget_get_next_sibling(child))
        order.push_back(child);

    // C captures without being selected, so it is shown but must not be brought to the front.
    WebDeck::Contents none = contents(std::nullopt, { c->instance().id });
    none.cornerRadius = 0;
    deck->update(none);
    EXPECT_EQ(deck->lastVisible(), std::nullopt);
    EXPECT_FALSE(gtk_widget_get_visible(view(a)));
    EXPECT_FALSE(gtk_widget_get_visible(view(b)));
    EXPECT_TRUE(gtk_widget_get_visible(view(c)));
    std::vector<GtkWidget*> after;
    for (GtkWidget* child = gtk_widget_get_first_child(deckWidget()); child;
         child = gtk_widget_get_next_sibling(child))
        after.push_back(child);
    EXPECT_EQ(after, order);
    EXPECT_EQ(deck->get_overflow(), Gtk::Overflow::VISIBLE);
}

TEST_F(WebDeckTest, DetachesViewsOfSessionsThatLeftAndTakesViewsFromElsewhere)
{
    // C's view sits in some other container first.
    Gtk::Box elsewhere;
    // A GTK widget has one parent at most, so the deck has to take the view out of this box before
    // it can add it.
    gtk_box_append(GTK_BOX(elsewhere.gobj()), view(c));
    deck->update(contents(c->instance().id));
    EXPECT_EQ(gtk_widget_get_parent(view(c)), deckWidget());
    EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(elsewhere.gobj())), nullptr);

    // A session replaced under the same id brings a new view; the old one leaves as a stray.
    auto replacement = std::make_shared<ServiceSession>(a->instance(), *factory);
    // The replacement has the same id but another view, so comparing ids alone would leave the old
    // view in place. The fixture still holds the old session, which is why its view can be asked
    // for its parent afterwards.
    deck->update({ { replacement, b, c }, a->instance().id, {}, 10 });
    EXPECT_EQ(gtk_widget_get_parent(view(a)), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(view(replacement)), deckWidget());
    EXPECT_EQ(gtk_widget_get_last_child(deckWidget()), view(replacement));
    EXPECT_TRUE(gtk_widget_get_visible(view(replacement)));
}

} // namespace
} // namespace trellisbay::web
