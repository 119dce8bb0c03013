// The main window's content over a real model: the first showing starts the sessions, the selected
// service's view is the one shown, and nothing beneath the lock cover takes input.
#include <gtest/gtest.h>

#include "app/app_model_fixture.h"
#include "app/window_start_up.h"
#include "support/main_loop.h"
#include "ui/root_view.h"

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
            view_ = Gtk::make_managed<RootView>(*appModel);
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
            AppModelFixture::TearDown();
        }

        web::WebDeck* deck() const
        {
            auto* overlay = dynamic_cast<Gtk::Overlay*>(view_->get_first_child());
            return overlay ? dynamic_cast<web::WebDeck*>(overlay->get_child()) : nullptr;
        }

        std::unique_ptr<Gtk::Window> window_;
        RootView* view_ = nullptr;
    };

    TEST_F(RootViewTest, FirstShowingStartsTheSessionsAndShowsTheSelectedService)
    {
        EXPECT_TRUE(running().empty()) << "nothing runs before the window is shown";
        const auto& blocker = appModel->sessions().factory().contentBlocker();
        EXPECT_FALSE(blocker->started());
        EXPECT_FALSE(appModel->orphanCleanupDone());
        window_->present();
        ASSERT_TRUE(spinUntil([&] { return !running().empty(); }, 30s));
        EXPECT_TRUE(blocker->started());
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
        appModel->lock().setLocked(true);
        EXPECT_EQ(deck()->lastVisible(), std::nullopt);
        EXPECT_FALSE(deck()->get_sensitive());
        EXPECT_FALSE(deck()->get_can_target());
        appModel->lock().setLocked(false);
        EXPECT_EQ(deck()->lastVisible(), id("a1"));
        EXPECT_TRUE(deck()->get_sensitive());
    }

}  // namespace
}  // namespace trellisbay::ui
