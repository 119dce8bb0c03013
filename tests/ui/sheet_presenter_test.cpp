// The windows the main window shows for the model's requests, over a real model on a scratch store and a
// real parent window under Xvfb: each kind's builder, the confirmations and their operations, the
// first run's disclaimer and lock offer, and nothing shown while the application is locked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/trellisbay_commands.h"
#include "app/update_checker.h"
#include "platform/uri_launcher.h"
#include "sheet_probe.h"
#include "ui/forms/confirmation_dialog.h"
#include "ui/forms/disclaimer_text.h"
#include "ui/forms/realm_form.h"
#include "ui/forms/sheet_frame.h"
#include "ui/forms/sheet_presenter.h"
#include "ui/main_window.h"

namespace trellisbay::ui {
namespace {

using app::AppSheet;
using app::Confirmation;
using model::AppSettings;
using namespace std::chrono_literals;
using trellisbay::testing::spinUntil;

// Each test puts settings and model into the state it needs, then calls present() to make a
// presenter on appModel and parent_. Requests are set on the model and the windows are read back
// from the presenter, so both directions between the two are covered.
class SheetPresenterTest : public testing::SheetFixture {
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function. Without this
        // check the code below would go on to make a window with no display or model behind it.
        if (IsSkipped() || HasFailure())
            return;
        // The offer was made on this account; the tests of the first run undo that.
        AppSettings::setOfferedAppLock(true);
        parent_ = std::make_unique<Gtk::Window>();
        parent_->set_default_size(640, 480);
        parent_->present();
        // The parent has to be mapped before a test starts, because sheets stay hidden over a
        // parent that is not on screen.
        ASSERT_TRUE(spinUntil([&] { return parent_->get_mapped(); }, 10s));
    }

    void TearDown() override
    {
        // The presenter was made on the parent window and the model, so it goes before both. The
        // base TearDown comes last; it also puts the lock settings back for the next test.
        presenter_.reset();
        parent_.reset();
        SheetFixture::TearDown();
    }

    // Builders that record what they were asked for and make a plain sheet titled by the kind.
    SheetBuilders probes()
    {
        SheetBuilders builders;
        // Pointers to the builder fields let one loop fill all six. lockSetup has another
        // signature and is set separately.
        const std::pair<SheetBuilders::Build*, const char*> kinds[] = {
            { &builders.addService, "addService" },
            { &builders.editService, "editService" },
            { &builders.newRealm, "newRealm" },
            { &builders.editRealm, "editRealm" },
            { &builders.newGroup, "newGroup" },
            { &builders.editGroup, "editGroup" },
        };
        for (const auto& [build, name] : kinds)
            *build = [this, title = std::string(name)](const AppSheet& request) {
                // Every call is recorded, so the size of built_ tells how often builders ran as
                // well as for what.
                built_.push_back(request);
                auto sheet = SheetFrame::createForm(300, 150);
                sheet->set_title(title);
                return std::unique_ptr<Gtk::Window>(std::move(sheet));
            };
        // The completion callback is kept in offerDone_ instead of being run, so the test decides
        // when the lock setup is finished.
        builders.lockSetup = [this](std::function<void()> done) {
            offerDone_ = std::move(done);
            auto sheet = SheetFrame::createForm(300, 150, SheetFrame::Dismissal::refused);
            sheet->set_title("lockSetup");
            return std::unique_ptr<Gtk::Window>(std::move(sheet));
        };
        return builders;
    }

    // Called again, this constructs the new presenter before the assignment destroys the old one,
    // and references returned earlier then dangle. A test that also replaces the model resets
    // presenter_ itself first.
    SheetPresenter& present(SheetBuilders builders)
    {
        presenter_ = std::make_unique<SheetPresenter>(*appModel, *parent_, std::move(builders));
        presenter_->setQuit([this] { ++quits_; });
        return *presenter_;
    }

    // Shown on screen: mapped, not just made.
    static bool onScreen(Gtk::Window* window)
    {
        // Runs the main loop for up to 10 seconds until the window is mapped; a null window fails
        // at once.
        return window && trellisbay::testing::spinUntil([&] { return window->get_mapped(); }, 10s);
    }
    // Reads the visible flag without running the main loop, so it checks what the presenter did
    // within the call just made. Null also counts as not shown, which is why tests of a hidden
    // window first assert that it exists.
    static bool shown(Gtk::Window* window) { return window && window->get_visible(); }

    // Null when no confirmation is up. heading() dereferences the result, so it needs an open
    // confirmation.
    ConfirmationDialog* dialog() const
    {
        return dynamic_cast<ConfirmationDialog*>(presenter_->confirmation());
    }
    std::string heading() const
    {
        return adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(dialog()->gobj()));
    }

    // Declared before presenter_, so that destruction in reverse order also drops the presenter
    // first.
    std::unique_ptr<Gtk::Window> parent_;
    std::unique_ptr<SheetPresenter> presenter_;
    std::vector<AppSheet> built_;
    // Empty until the lockSetup builder has run.
    std::function<void()> offerDone_;
    int quits_ = 0;
};

TEST_F(SheetPresenterTest, EveryKindOfSheetOpensItsBuildersWindowAndClosingClearsTheRequest)
{
    struct Case {
        AppSheet request;
        const char* title;
    };
    const Case cases[] = {
        { AppSheet::addService(), "addService" },
        { AppSheet::editService(id("a1")), "editService" },
        { AppSheet::newRealm(), "newRealm" },
        { AppSheet::editRealm(id("B")), "editRealm" },
        { AppSheet::newGroup(id("A"), id("a3")), "newGroup" },
        { AppSheet::editGroup(id("A"), id("G1")), "editGroup" },
    };
    auto& presenter = present(probes());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Cleared for each case, so a size of 1 below means exactly one build for this request.
        built_.clear();
        appModel->setSheet(c.request);
        // Nothing runs the main loop between the request and this check: the builder must have
        // been called before setSheet returned.
        ASSERT_EQ(built_.size(), 1u);
        EXPECT_EQ(built_.front(), c.request);
        Gtk::Window* window = presenter.sheet();
        ASSERT_TRUE(onScreen(window));
        EXPECT_EQ(window->get_title(), c.title);
        EXPECT_EQ(window->get_transient_for(), parent_.get());
        EXPECT_TRUE(window->get_modal());
        // Closes from the window's side, as a user would; the presenter has to carry that back to
        // the model's request.
        window->close();
        EXPECT_FALSE(shown(window));
        EXPECT_FALSE(appModel->sheet().has_value()) << "closing clears the request";
        EXPECT_EQ(presenter.sheet(), nullptr);
    }

    // A new request replaces the open sheet; a kind without a builder shows nothing.
    appModel->setSheet(AppSheet::newRealm());
    Gtk::Window* first = presenter.sheet();
    // The newRealm request is still set here, so this tests replacement without a close in
    // between.
    appModel->setSheet(AppSheet::addService());
    EXPECT_FALSE(shown(first));
    EXPECT_EQ(presenter.sheet()->get_title(), "addService");
    auto withoutService = probes();
    withoutService.addService = nullptr;
    presenter.setBuilders(withoutService);
    // Opening newRealm first makes the next call a real change of request, and the null sheet
    // after it shows that the open window was taken down too.
    appModel->setSheet(AppSheet::newRealm());
    appModel->setSheet(AppSheet::addService());
    EXPECT_EQ(presenter.sheet(), nullptr);
}

TEST_F(SheetPresenterTest, TheFormsOpenForTheirRequestsAndAVanishedRealmGetsTheNewRealmForm)
{
    auto& presenter = present(SheetBuilders::forms(*appModel));
    appModel->setSheet(AppSheet::editRealm(id("B")));
    auto* sheet = dynamic_cast<SheetFrame*>(presenter.sheet());
    ASSERT_TRUE(onScreen(sheet));
    auto* form = dynamic_cast<RealmForm*>(sheet->form());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->editing());
    EXPECT_EQ(form->name(), "B");

    // A random id names no realm in the configuration. The form then opens for creating: editing()
    // is false and the button reads "Create".
    appModel->setSheet(AppSheet::editRealm(model::Uuid::random()));
    sheet = dynamic_cast<SheetFrame*>(presenter.sheet());
    ASSERT_TRUE(onScreen(sheet));
    form = dynamic_cast<RealmForm*>(sheet->form());
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(sheet->confirmButton().get_label(), "Create");
    type(*sheet, "Fresh");
    click(&sheet->confirmButton());
    // The new realm is appended, so it is the last one stored.
    EXPECT_EQ(config().realms.back().name, "Fresh");
    EXPECT_FALSE(appModel->sheet().has_value()) << "a save closes the sheet and clears the request";

    appModel->setSheet(AppSheet::newGroup(id("A"), id("a1")));
    sheet = dynamic_cast<SheetFrame*>(presenter.sheet());
    ASSERT_TRUE(onScreen(sheet));
    type(*sheet, "Team");
    pressReturnInName(*sheet);
    EXPECT_EQ(realm("A").groups.back().name, "Team");
    // Realm A stores a1, a2, a3, a4. The last service having the new group's id means that a1
    // joined the group and moved to the end; otherwise a4 with its group G2 would still be last.
    EXPECT_EQ(realm("A").services.back().groupID, realm("A").groups.back().id);
    EXPECT_FALSE(appModel->sheet().has_value());
}

TEST_F(SheetPresenterTest, ConfirmationsRunTheirOperationOnThePresentedIdAndCancelRunsNothing)
{
    struct Case {
        Confirmation request;
        const char* title;
        const char* button;
        std::function<bool()> done;
    };
    // Clearing data keeps the service but gives it another dataStoreID, so the old one is noted
    // here for comparison. The done lambdas run only after the confirming click.
    const auto b1Store = realm("B").services.front().dataStoreID;
    const Case cases[] = {
        { Confirmation::deleteService(id("a1")), "Remove “a1”?", "Remove",
            [&] { return !appModel->service(id("a1")); } },
        { Confirmation::clearData(id("b1")), "Sign out of “b1”?", "Sign out and delete data",
            [&] { return appModel->service(id("b1"))->dataStoreID != b1Store; } },
        { Confirmation::deleteRealm(id("C")), "Delete the realm “C”?", "Delete realm",
            [&] {
                return realmNames() == std::vector<std::string> { "A", "B" };
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Dropped before the fixture starts over, because it was made on the current model.
        presenter_.reset();
        reset();
        present(probes());
        const auto before = config();
        // Both dismissals run in the same world, since neither may change the configuration. The
        // "Escape" pass calls close() on the dialog and sends no key.
        for (const char* how : { "Cancel", "Escape" }) {
            appModel->setConfirmation(c.request);
            ASSERT_TRUE(onScreen(dialog()));
            EXPECT_EQ(heading(), c.title);
            EXPECT_EQ(dialog()->get_transient_for(), parent_.get());
            if (std::string(how) == "Cancel")
                click(button(*dialog(), "Cancel"));
            else
                dialog()->close();
            EXPECT_FALSE(appModel->confirmation().has_value()) << how;
            EXPECT_TRUE(sameConfig(config(), before)) << how << " runs nothing";
        }
        appModel->setConfirmation(c.request);
        ASSERT_TRUE(onScreen(dialog()));
        // Kept in a variable because dialog() follows the presenter's current confirmation, which
        // is over after the click.
        Gtk::Window* shownDialog = dialog();
        click(button(*dialog(), c.button));
        EXPECT_TRUE(c.done());
        EXPECT_FALSE(appModel->confirmation().has_value());
        EXPECT_FALSE(shown(shownDialog));
    }
}

TEST_F(SheetPresenterTest, AConfirmationForSomethingGoneShowsAnEmptyName)
{
    present(probes());
    appModel->deleteService(id("b2"));
    appModel->setConfirmation(Confirmation::deleteService(id("b2")));
    ASSERT_TRUE(onScreen(dialog()));
    screenshot(*dialog(), "confirmation");
    EXPECT_EQ(heading(), "Remove “”?");
    // Taken after b2 was deleted, so the comparison covers the Remove click alone, which must do
    // nothing for an id that is gone.
    const auto before = config();
    click(button(*dialog(), "Remove"));
    EXPECT_TRUE(sameConfig(config(), before));
    EXPECT_FALSE(appModel->confirmation().has_value());

    appModel->setConfirmation(Confirmation::deleteRealm(model::Uuid::random()));
    EXPECT_EQ(heading(), "Delete the realm “”?");
    // Names are inserted as they are: neither markup nor a format.
    appModel->updateConfig([](model::AppConfig& config) { config.realms[1].name = "<b>%s & %d</b>"; });
    // realms[1] is B, so this request picks up the name just set. The confirmation for the random
    // id is still open and is replaced without an answer.
    appModel->setConfirmation(Confirmation::deleteRealm(id("B")));
    EXPECT_EQ(heading(), "Delete the realm “<b>%s & %d</b>”?");
}

TEST_F(SheetPresenterTest, TheDisclaimerBlocksUntilAcceptedAndTheLockOfferFollowsOnce)
{
    // Both first-run conditions are set before the presenter exists, so it has to find them when
    // it is made and not through a later change.
    AppSettings::setOfferedAppLock(false);
    appModel->updateConfig([](model::AppConfig& config) { config.acceptedDisclaimer = false; });
    // Puts the missing acceptance on disk now, so that the acceptance read back later must come
    // from a save made on accepting.
    appModel->flush();
    auto& presenter = present(probes());
    auto* disclaimer = dynamic_cast<SheetFrame*>(presenter.disclaimer());
    ASSERT_TRUE(onScreen(disclaimer));
    screenshot(*disclaimer, "disclaimer");
    EXPECT_EQ(presenter.lockOffer(), nullptr) << "the offer waits for the acceptance";
    for (const auto& point : DisclaimerText::points()) {
        // An empty text would match any empty label in showsText, so the next check would prove
        // nothing.
        EXPECT_STRNE(point.text, "");
        EXPECT_TRUE(showsText(*disclaimer, point.text)) << point.text;
    }
    EXPECT_EQ(DisclaimerText::points().size(), 5u);

    // Neither Escape nor a close request closes it; a sheet asked for meanwhile waits behind it.
    EXPECT_FALSE(pressKey(*disclaimer, GDK_KEY_Escape));
    disclaimer->close();
    EXPECT_TRUE(shown(disclaimer));
    auto* cancel = named<Gtk::Button>(*disclaimer, "Cancel");
    EXPECT_TRUE(!cancel || !cancel->is_drawable()) << "the disclaimer has no Cancel";
    appModel->setSheet(AppSheet::newRealm());
    // The waiting sheet is built at once and only kept hidden. The assertion is needed because
    // shown() is false for null as well.
    ASSERT_NE(presenter.sheet(), nullptr);
    EXPECT_FALSE(shown(presenter.sheet()));

    click(named<Gtk::Button>(*disclaimer, "Quit"));
    // The quit handler here only counts, so the same disclaimer stays open and can be accepted
    // next.
    EXPECT_EQ(quits_, 1);
    EXPECT_FALSE(config().acceptedDisclaimer) << "quitting records nothing";

    // Return accepts; a button takes a key press with a short pressed look first.
    pressReturnOnWindow(*disclaimer);
    ASSERT_TRUE(spinUntil([&] { return config().acceptedDisclaimer; }, 10s));
    // No flush() is called in between: accepting has to save by itself.
    EXPECT_TRUE(onDisk().acceptedDisclaimer);
    EXPECT_FALSE(shown(disclaimer));
    EXPECT_EQ(presenter.disclaimer(), nullptr);

    // Then the offer, once, before the waiting sheet.
    ASSERT_TRUE(onScreen(presenter.lockOffer()));
    EXPECT_FALSE(shown(presenter.sheet()));
    presenter.lockOffer()->close();
    EXPECT_TRUE(shown(presenter.lockOffer())) << "the offer is not dismissed by a close request";
    ASSERT_TRUE(offerDone_);
    // Plays the end of the lock setup, which records the offer, closes its window and lets the
    // waiting sheet through.
    offerDone_();
    EXPECT_TRUE(AppSettings::offeredAppLock());
    EXPECT_EQ(presenter.lockOffer(), nullptr);
    EXPECT_TRUE(onScreen(presenter.sheet())) << "the waiting sheet comes last";

    // A restart shows neither.
    present(probes());
    // Read through presenter_, as the reference taken above belongs to the presenter that was just
    // replaced.
    EXPECT_EQ(presenter_->disclaimer(), nullptr);
    EXPECT_EQ(presenter_->lockOffer(), nullptr);
}

TEST_F(SheetPresenterTest, TheOfferNeverShowsWhileTheLockIsOn)
{
    AppSettings::setOfferedAppLock(false);
    // The offer is still due at this point, so the lock being on is the only thing that holds it
    // back.
    AppSettings::setAppLock(true);
    auto& presenter = present(probes());
    EXPECT_EQ(presenter.lockOffer(), nullptr);
    // Turned off before the offer was made: it shows then.
    AppSettings::setAppLock(false);
    ASSERT_TRUE(spinUntil([&] { return presenter.lockOffer() != nullptr; }, 10s));
    ASSERT_TRUE(onScreen(presenter.lockOffer()));
    // Turning the lock on closes it by itself.
    AppSettings::setAppLock(true);
    EXPECT_TRUE(spinUntil([&] { return presenter.lockOffer() == nullptr; }, 10s));
    // Marked as made before the lock goes off; in the other order, turning it off would bring the
    // offer up again as it did above.
    AppSettings::setOfferedAppLock(true);
    AppSettings::setAppLock(false);

    // A configuration that lost its acceptance shows the disclaimer again, and no offer after it.
    appModel->updateConfig([](model::AppConfig& config) { config.acceptedDisclaimer = false; });
    ASSERT_TRUE(onScreen(presenter.disclaimer()));
    pressReturnOnWindow(*presenter.disclaimer());
    ASSERT_TRUE(spinUntil([&] { return presenter.disclaimer() == nullptr; }, 10s));
    EXPECT_EQ(presenter.lockOffer(), nullptr);
}

TEST_F(SheetPresenterTest, NothingIsShownWhileLockedAndAHiddenSheetComesBackOnUnlocking)
{
    // The real forms are used because the test needs a name field whose text must survive the
    // hiding.
    auto& presenter = present(SheetBuilders::forms(*appModel));
    appModel->setSheet(AppSheet::editGroup(id("A"), id("G1")));
    auto* sheet = dynamic_cast<SheetFrame*>(presenter.sheet());
    ASSERT_TRUE(onScreen(sheet));
    type(*sheet, "Half typed");

    appModel->lock().setLocked(true);
    EXPECT_FALSE(shown(sheet)) << "an open sheet is hidden at once";
    EXPECT_TRUE(appModel->sheet().has_value()) << "hiding is not closing";
    // Asked for while locked: made, never shown.
    appModel->setConfirmation(Confirmation::deleteRealm(id("C")));
    ASSERT_NE(presenter.confirmation(), nullptr);
    EXPECT_FALSE(shown(presenter.confirmation()));
    appModel->updateConfig([](model::AppConfig& config) { config.acceptedDisclaimer = false; });
    ASSERT_NE(presenter.disclaimer(), nullptr);
    EXPECT_FALSE(shown(presenter.disclaimer()));
    // Lets pending work run, so that a window presented late would be mapped by the check below.
    trellisbay::testing::drainMainLoop();
    EXPECT_FALSE(sheet->get_mapped() || presenter.confirmation()->get_mapped()
        || presenter.disclaimer()->get_mapped());

    // Unlocked: the first run's sheet first, then what was open, with what was typed.
    appModel->lock().setLocked(false);
    ASSERT_TRUE(onScreen(presenter.disclaimer()));
    // The unlocked sheet still waits behind the disclaimer.
    EXPECT_FALSE(shown(sheet));
    pressReturnOnWindow(*presenter.disclaimer());
    ASSERT_TRUE(spinUntil([&] { return presenter.disclaimer() == nullptr; }, 10s));
    ASSERT_TRUE(onScreen(sheet));
    // The very same window returns, not a rebuilt one, which is how the typed text is kept.
    EXPECT_EQ(sheet, presenter.sheet());
    EXPECT_EQ(testing::SheetFixture::nameField(*sheet)
            ? std::string(gtk_editable_get_text(GTK_EDITABLE(testing::SheetFixture::nameField(*sheet))))
            : "",
        "Half typed");
    EXPECT_TRUE(onScreen(presenter.confirmation()));

    // A parent that is not on screen shows nothing either.
    parent_->set_visible(false);
    // Hiding the parent hides the sheet within the call; presenting it again brings the same sheet
    // back.
    EXPECT_FALSE(shown(sheet));
    parent_->present();
    EXPECT_TRUE(onScreen(sheet));
}

TEST_F(SheetPresenterTest, TheMainWindowShowsTheDisclaimerAndTheRealmAndGroupForms)
{
    appModel->updateConfig([](model::AppConfig& config) { config.acceptedDisclaimer = false; });
    // Needed only to construct the commands; its alert callback does nothing.
    app::UpdateChecker updates(
        app::UpdateChecker::Options {}, [](const web::Alert&, std::function<void(int)>) {},
        platform::GioUriLauncher::shared(), platform::SystemClock::shared());
    app::TrellisbayCommands commands(*appModel, updates);
    auto window = MainWindow::create(*appModel, commands);
    EXPECT_FALSE(shown(window->sheets().disclaimer())) << "nothing over a window that is not on screen";
    window->present();
    Gtk::Window* disclaimer = window->sheets().disclaimer();
    ASSERT_TRUE(onScreen(disclaimer));
    EXPECT_EQ(disclaimer->get_transient_for(), window.get());
    pressReturnOnWindow(*disclaimer);
    ASSERT_TRUE(spinUntil([&] { return window->sheets().disclaimer() == nullptr; }, 10s));

    for (const auto& request : { AppSheet::newRealm(), AppSheet::editRealm(id("A")),
             AppSheet::newGroup(id("A"), std::nullopt), AppSheet::editGroup(id("A"), id("G2")) }) {
        appModel->setSheet(request);
        auto* sheet = dynamic_cast<SheetFrame*>(window->sheets().sheet());
        ASSERT_TRUE(onScreen(sheet));
        EXPECT_EQ(sheet->get_transient_for(), window.get());
        // True means that a shortcut took Escape, unlike on the disclaimer, and the request is
        // cleared with it.
        EXPECT_TRUE(pressKey(*sheet, GDK_KEY_Escape));
        EXPECT_FALSE(appModel->sheet().has_value());
    }
    // The service sheets and the lock offer come from their own builders, which the window hands in.
    appModel->setSheet(AppSheet::addService());
    ASSERT_TRUE(onScreen(window->sheets().sheet()));
    EXPECT_EQ(window->sheets().sheet()->get_transient_for(), window.get());
    // The opposite direction to a close: clearing the request in the model takes the window down.
    appModel->setSheet(std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return window->sheets().sheet() == nullptr; }, 10s));
    // GTK holds its own reference to a toplevel, so the window is destroyed explicitly, while the
    // commands and the update checker it was built on still exist.
    window->destroy();
}

} // namespace
} // namespace trellisbay::ui
