// The main window's content over a real model: the first showing starts the sessions, the selected
// service's view is the one shown, and nothing beneath the lock cover takes input.
#include <gtest/gtest.h>

#include "app/app_model_fixture.h"
#include "app/deferred_sessions.h"
#include "app/window_start_up.h"
#include "support/main_loop.h"
#include "ui/detail_view.h"
#include "ui/root_view.h"
#include "ui/sidebar_view.h"
#include "web/web_deck.h"
#include "window_parts.h"

namespace trellisbay::ui {
namespace {

using trellisbay::testing::spinUntil;
using namespace std::chrono_literals;

class RootViewTest : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        window_ = std::make_unique<Gtk::Window>();
        parts_ = std::make_unique<WindowParts>(*appModel);
        view_ = RootView::create(*appModel, parts_->commands);
        window_->set_child(*view_);
        window_->set_default_size(800, 600);
        // As the application does for its main window; the view itself starts nothing.
        app::startWhenFirstMapped(*window_, *appModel);
    }

    void TearDown() override
    {
        if (window_)
            window_->destroy();
        window_.reset();
        parts_.reset();
        AppModelFixture::TearDown();
    }

    // The first widget of type T below `root`, depth first.
    template <typename T> static T* find(Gtk::Widget& root)
    {
        for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = dynamic_cast<T*>(child))
                return found;
            if (auto* found = find<T>(*child))
                return found;
        }
        return nullptr;
    }

    Gtk::PasswordEntry* passwordField() const { return find<Gtk::PasswordEntry>(*view_); }

    // The layer over the split view that holds the password field.
    Gtk::Widget* cover() const
    {
        Gtk::Widget* widget = passwordField();
        while (widget && !dynamic_cast<Gtk::Overlay*>(widget->get_parent()))
            widget = widget->get_parent();
        return widget;
    }

    // The widget a click in the middle of the window lands on.
    Gtk::Widget* underThePointer() const
    {
        return window_->pick(
            window_->get_width() / 2.0, window_->get_height() / 2.0, Gtk::PickFlags::DEFAULT);
    }

    static bool within(const Gtk::Widget* widget, Gtk::Widget& ancestor)
    {
        return widget && (widget == &ancestor || widget->is_ancestor(ancestor));
    }

    web::WebDeck* deck() const { return find<web::WebDeck>(*view_); }

    // Waits until the window has begun a frame after the next one: what was shown or hidden before the
    // call has been laid out by then.
    bool waitForNextFrame() const
    {
        GdkFrameClock* clock = gdk_surface_get_frame_clock(window_->get_surface()->gobj());
        const gint64 start = gdk_frame_clock_get_frame_counter(clock);
        window_->queue_draw();
        return spinUntil([&] { return gdk_frame_clock_get_frame_counter(clock) > start + 1; }, 10s);
    }

    std::unique_ptr<WindowParts> parts_;
    std::unique_ptr<Gtk::Window> window_;
    RootView* view_ = nullptr;
};

TEST_F(RootViewTest, FirstShowingStartsTheSessionsAndShowsTheSelectedService)
{
    EXPECT_TRUE(running().empty()) << "nothing runs before the window is shown";
    auto* sessions = dynamic_cast<app::DeferredSessions*>(&appModel->sessions());
    ASSERT_NE(sessions, nullptr);
    EXPECT_FALSE(sessions->engineLoaded()) << "the web engine waits for the first session";
    EXPECT_FALSE(appModel->orphanCleanupDone());
    window_->present();
    ASSERT_TRUE(spinUntil([&] { return !running().empty(); }, 30s));
    EXPECT_TRUE(sessions->engineLoaded());
    EXPECT_TRUE(sessions->contentRules()->started());
    ASSERT_TRUE(appModel->store());
    EXPECT_TRUE(appModel->orphanCleanupDone());
    ASSERT_NE(deck(), nullptr);
    EXPECT_TRUE(spinUntil([&] { return deck()->lastVisible() == id("a1"); }, 10s));

    appModel->select(id("a2"));
    EXPECT_TRUE(spinUntil([&] { return deck()->lastVisible() == id("a2"); }, 10s));
}

TEST_F(RootViewTest, TheLockCoverTakesEverythingAndGivesItBack)
{
    window_->present();
    ASSERT_TRUE(spinUntil([&] { return deck() && deck()->lastVisible() == id("a1"); }, 30s));
    // The lock screen is made when the app first locks: while open there is nothing of it to show.
    EXPECT_EQ(passwordField(), nullptr) << "no cover while open";
    EXPECT_TRUE(within(underThePointer(), *deck()));

    // Locked and unlocked twice: the second round starts from what the first one left.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        appModel->lock().setLocked(true);
        EXPECT_EQ(deck()->lastVisible(), std::nullopt);
        EXPECT_FALSE(deck()->is_sensitive());
        EXPECT_FALSE(view_->sidebar().is_sensitive());
        ASSERT_TRUE(spinUntil([&] { return cover()->get_mapped(); }, 10s)) << "the cover is on screen";
        ASSERT_TRUE(waitForNextFrame());
        EXPECT_TRUE(passwordField()->is_drawable());
        EXPECT_TRUE(within(underThePointer(), *cover())) << "a click lands on the cover";
        EXPECT_TRUE(within(window_->get_focus(), *passwordField())) << "typing goes to the password";

        appModel->lock().setLocked(false);
        EXPECT_EQ(deck()->lastVisible(), id("a1"));
        EXPECT_TRUE(deck()->is_sensitive());
        EXPECT_TRUE(view_->sidebar().is_sensitive());
        EXPECT_FALSE(cover()->get_visible());
        EXPECT_TRUE(within(underThePointer(), *deck())) << "a click reaches the service again";
    }
}

} // namespace
} // namespace trellisbay::ui
