// The lock screen over a real model and a real app lock: the application password through the harness's
// keyring, the login password through PAM stacks of the test's own, typed and submitted as a user would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/app_model_fixture.h"
#include "model/app_settings.h"
#include "model/keychain_store.h"
#include "model/settings_keys.h"
#include "platform/owner_authenticator_pam.h"
#include "support/main_loop.h"
#include "ui/lock_view.h"
#include "ui/ui_probe.h"

namespace trellisbay::ui {
namespace {

using trellisbay::testing::spinUntil;
using namespace std::chrono_literals;

// Runs the lock view in a window of its own over a model built for the test, with PAM stacks that
// live in a scratch folder. A test calls startLocked() first, since view_ is null until then and
// the lookup helpers read it. It then types and submits through the widgets and spins the main
// loop until the lock reports an outcome, because checks finish asynchronously. Settings and
// keyring outlast a test, so both are cleared before and after each one.
class LockViewTest : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so this one
        // has to look for it before it relies on the desktop.
        if (IsSkipped() || HasFailure())
            return;
        for (const char* key : { model::settings_keys::appLock, model::settings_keys::lockMethod })
            model::AppSettings::reset(key);
        model::KeychainStore::removeAppPassword();
        // pam_exec hands the typed password to the script on standard input. The "gated" stack holds
        // its answer until the test opens the gate, so that a check is certainly running meanwhile.
        writeScript("check-password", "IFS= read -r typed\n[ \"$typed\" = \"open sesame\" ]\n");
        // The script polls for the gate file every 20 ms and reads the password only afterwards.
        // The path is in single quotes so that the shell takes it as one word.
        writeScript("gated-check",
            "while [ ! -e '" + gate().string()
                + "' ]; do sleep 0.02; done\nIFS= read -r typed\n[ \"$typed\" = \"open sesame\" ]\n");
        stack("password", "check-password");
        stack("gated", "gated-check");
        // The refusal comes from the auth step alone; account would let anybody through. With this
        // stack no login password opens the lock.
        writeFile(pamDir_.path() / "deny", "auth required pam_deny.so\naccount required pam_permit.so\n");
    }

    void TearDown() override
    {
        // The window goes before the base fixture takes down the model, because the view inside it
        // was built on that model.
        if (window_)
            window_->destroy();
        window_.reset();
        model::KeychainStore::removeAppPassword();
        for (const char* key : { model::settings_keys::appLock, model::settings_keys::lockMethod })
            model::AppSettings::reset(key);
        AppModelFixture::TearDown();
    }

    // The file whose existence lets "gated-check" go on. Nothing creates it until a test writes
    // it, and once there it stays, so later checks in the same test run straight through.
    std::filesystem::path gate() const { return pamDir_.path() / "gate"; }

    static void writeFile(const std::filesystem::path& path, const std::string& text)
    {
        trellisbay::testing::writeFile(path, text);
    }

    // The script needs the interpreter line and the executable mode because pam_exec runs the file
    // itself.
    void writeScript(const std::string& name, const std::string& body)
    {
        const auto path = pamDir_.path() / name;
        writeFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }

    // success=1 jumps over one line; any other result is ignored and falls to the next. For "open
    // sesame" the script exits 0, pam_deny is skipped and pam_permit accepts. For "wrong" it exits
    // 1 and the requisite pam_deny ends the stack with a refusal. expose_authtok is what puts the
    // password on the script's standard input.
    void stack(const std::string& name, const std::string& script)
    {
        writeFile(pamDir_.path() / name,
            "auth [success=1 default=ignore] pam_exec.so quiet expose_authtok "
                + (pamDir_.path() / script).string()
                + "\nauth requisite pam_deny.so\nauth required pam_permit.so\naccount required "
                  "pam_permit.so\n");
    }

    // A model whose lock asks PAM with the stack `service` of the test's folder, shown locked.
    void startLocked(const std::string& service, std::chrono::milliseconds pause = 0ms)
    {
        // Only the lock is replaced; the model keeps the other parts of the harness's desktop. The
        // clock is lent as a pointer into that desktop.
        auto parts = desktop->parts();
        parts.makeLock = [this, service, pause] {
            app::AppLock::Dependencies dependencies;
            dependencies.authenticator
                = std::make_shared<platform::PamAuthenticator>(service, pamDir_.path().string(), "nobody");
            dependencies.clock = &desktop->clock;
            dependencies.wrongPasswordPause = pause;
            return std::make_unique<app::AppLock>(std::move(dependencies));
        };
        // Old window first, then the old model, then the new one: the view must not outlive its
        // model, and two models never share the store. This lets a test call startLocked()
        // repeatedly.
        if (window_)
            window_->destroy();
        window_.reset();
        appModel.reset();
        appModel = std::make_unique<app::AppModel>(store, initial, std::move(parts));
        appModel->lock().setLocked(true);
        window_ = std::make_unique<Gtk::Window>();
        view_ = LockView::create(*appModel);
        window_->set_child(*view_);
        window_->set_default_size(720, 540);
        window_->present();
        // The helpers ask for drawable widgets, which a window not yet mapped does not have. A
        // failure here ends only this helper, not the calling test.
        ASSERT_TRUE(spinUntil([&] { return view_->get_mapped(); }, 10s));
    }

    // False stands for a refused password as well as for no answer within 30 seconds.
    bool setAppPassword(const std::string& password)
    {
        std::optional<bool> answer;
        appModel->lock().setAppPassword(password, [&](bool ok) { answer = ok; });
        return spinUntil([&] { return answer.has_value(); }, 30s) && *answer;
    }

    // The first widget in tree order with both the name and the type; a label with the same name
    // is passed over. Hidden widgets are found too, so tests combine this with shown().
    template <typename T> T* named(const char* accessibleName) const
    {
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(view_->gobj()))) {
            if (trellisbay::testing::accessibleLabelIs(widget, accessibleName))
                if (auto* found = dynamic_cast<T*>(Glib::wrap(widget)))
                    return found;
        }
        return nullptr;
    }

    Gtk::PasswordEntry* field() const
    {
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(view_->gobj())))
            if (GTK_IS_PASSWORD_ENTRY(widget))
                return dynamic_cast<Gtk::PasswordEntry*>(Glib::wrap(widget));
        return nullptr;
    }

    // Typing and Return, as the keyboard would hand them to the field.
    void type(const std::string& text) { field()->set_text(text); }
    // Emitted whatever the state of the Unlock button, so it is the view that has to refuse a
    // Return at the wrong time.
    void pressReturn() { g_signal_emit_by_name(field()->gobj(), "activate"); }

    // A pointer click: an insensitive button takes none.
    static void click(Gtk::Button* button)
    {
        ASSERT_NE(button, nullptr);
        // Emitting the signal by name would reach the handlers of an insensitive button too, so
        // the check is made here.
        if (button->is_sensitive())
            g_signal_emit_by_name(button->gobj(), "clicked");
    }

    // GtkPasswordEntry hands the focus to a text widget inside it, so a descendant of the field
    // counts as well.
    bool focusInField() const
    {
        Gtk::Widget* focus = window_->get_focus();
        return focus && (focus == field() || focus->is_ancestor(*field()));
    }

    // Compares the whole text, and only of labels that are drawable: a message set on a hidden
    // label does not count.
    bool labelShows(const std::string& text) const
    {
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(view_->gobj())))
            if (GTK_IS_LABEL(widget) && gtk_label_get_text(GTK_LABEL(widget)) == text
                && gtk_widget_is_drawable(widget))
                return true;
        return false;
    }

    // Null reads as not shown, so a button that was never built and one that is hidden give the
    // same answer.
    bool shown(Gtk::Widget* widget) const { return widget && widget->is_drawable(); }

    trellisbay::testing::ScratchDir pamDir_;
    std::unique_ptr<Gtk::Window> window_;
    // Not deleted by the fixture; good only as long as window_, which has it as its child.
    LockView* view_ = nullptr;
};

TEST_F(LockViewTest, TheApplicationPasswordOpensAfterAWrongOneAndItsPause)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    // PAM refuses everybody here, so only the application password can open the lock. The pause
    // must be long enough for the checks made between the error and the next try.
    startLocked("deny", 500ms);
    ASSERT_TRUE(setAppPassword("correct horse"));
    // The password was set after the view came up, so the lock is closed and the view started once
    // more before anything is checked.
    appModel->lock().setLocked(true);
    view_->start();
    ASSERT_EQ(app::currentLockMethod(), app::LockMethod::appPassword);

    auto* unlock = named<Gtk::Button>("Unlock");
    ASSERT_NE(unlock, nullptr);
    EXPECT_TRUE(focusInField()) << "typing goes to the password at once";
    EXPECT_TRUE(shown(named<Gtk::Button>("Forgot password?")));
    EXPECT_FALSE(unlock->get_sensitive()) << "nothing to submit yet";
    pressReturn();
    EXPECT_FALSE(appModel->lock().isChecking()) << "Return with an empty field starts nothing";

    type("wrong");
    EXPECT_TRUE(unlock->get_sensitive());
    pressReturn();
    EXPECT_EQ(field()->get_text(), "") << "the typed password is gone at once";
    ASSERT_TRUE(appModel->lock().isChecking());

    // Return while the check runs, and again during the pause: neither submits nor loses the text.
    type("correct horse");
    // The button needs text and no running check; the field is filled again, so it is the check
    // that keeps it insensitive.
    EXPECT_FALSE(unlock->get_sensitive());
    pressReturn();
    EXPECT_EQ(field()->get_text(), "correct horse");
    ASSERT_TRUE(spinUntil([&] { return appModel->lock().lastError().has_value(); }, 30s));
    EXPECT_EQ(*appModel->lock().lastError(), "Wrong password.");
    EXPECT_TRUE(labelShows("Wrong password."));
    EXPECT_TRUE(appModel->lock().isChecking()) << "the pause holds the next try back";
    pressReturn();
    EXPECT_EQ(field()->get_text(), "correct horse");
    EXPECT_FALSE(unlock->get_sensitive());
    EXPECT_TRUE(appModel->lock().isLocked());

    ASSERT_TRUE(spinUntil([&] { return !appModel->lock().isChecking(); }, 10s));
    EXPECT_TRUE(unlock->get_sensitive());
    // Submits the text typed during the first check, without retyping it.
    pressReturn();
    EXPECT_EQ(field()->get_text(), "");
    EXPECT_TRUE(spinUntil([&] { return !appModel->lock().isLocked(); }, 30s));
    EXPECT_EQ(appModel->lock().lastError(), std::nullopt);
}

TEST_F(LockViewTest, TheLoginPasswordGoesToPamAndOnlyAnUncheckableDesktopOffersTheReset)
{
    struct Case {
        const char* service;
        const char* password;
        bool opens;
        bool offersReset;
    };
    // The second row differs by a trailing space. The script reads with an empty IFS, which keeps
    // that space, so the row fails unless something on the way trims the password.
    const Case cases[] = {
        { "password", "open sesame", true, false },
        { "password", "open sesame ", false, false },
        { "deny", "open sesame", false, false },
        // Neither a stack of that name nor "other": PAM cannot check anybody.
        { "no-such-service", "open sesame", false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.service << " / " << c.password);
        // A new model and window for each row, so no error or offered reset carries over from the
        // row before.
        startLocked(c.service);
        ASSERT_EQ(app::currentLockMethod(), app::LockMethod::system);
        EXPECT_TRUE(focusInField());
        // Looked up while still hidden; the same pointer is used below once the button appears.
        auto* reset = named<Gtk::Button>("Remove all data and unlock…");
        EXPECT_FALSE(shown(reset)) << "no reset before the desktop said it cannot check";
        EXPECT_FALSE(shown(named<Gtk::Button>("Forgot password?")));

        type(c.password);
        click(named<Gtk::Button>("Unlock"));
        // Either outcome ends the wait, so a row that goes the wrong way fails at the next line
        // instead of running out the 30 seconds.
        ASSERT_TRUE(spinUntil(
            [&] { return !appModel->lock().isLocked() || appModel->lock().lastError().has_value(); }, 30s));
        EXPECT_EQ(appModel->lock().isLocked(), !c.opens);
        if (c.opens)
            continue;
        EXPECT_TRUE(labelShows(*appModel->lock().lastError())) << "the reason is on screen";
        EXPECT_EQ(shown(reset), c.offersReset);
        if (!c.offersReset)
            continue;
        if (auto dir = trellisbay::testing::screenshotDir()) {
            auto* window = GTK_WIDGET(window_->gobj());
            spinUntil([&] { return trellisbay::testing::Rendering(window).valid(); });
            trellisbay::testing::Rendering(window).savePng(*dir / "lock-view.png");
        }

        // The way out: asked first, cancelled once, then confirmed.
        click(reset);
        auto* remove = named<Gtk::Button>("Remove everything");
        auto* cancel = named<Gtk::Button>("Cancel");
        ASSERT_TRUE(shown(remove));
        click(cancel);
        EXPECT_FALSE(shown(remove));
        EXPECT_TRUE(appModel->lock().isLocked()) << "cancelling removes nothing";
        EXPECT_TRUE(focusInField());
        // The question is asked a second time with the same two buttons, so the pointers found
        // above still serve.
        click(reset);
        click(remove);
        // Checked without spinning the main loop: the removal and the unlocking have to happen
        // within the click.
        EXPECT_FALSE(appModel->lock().isLocked());
        EXPECT_FALSE(model::AppSettings::appLock());
        const auto& realms = appModel->config().realms;
        EXPECT_TRUE(std::none_of(realms.begin(), realms.end(), [](const auto& r) { return r.name == "A"; }))
            << "the old realms are gone";
    }
}

// The gate stays closed while the second password is typed, so the first check cannot end between
// two assertions. Had the Return or the click submitted anything, the field would have been
// emptied.
TEST_F(LockViewTest, ReturnDuringALoginPasswordCheckKeepsTheTextAndSubmitsNothing)
{
    startLocked("gated");
    type("wrong guess");
    pressReturn();
    EXPECT_EQ(field()->get_text(), "");
    EXPECT_FALSE(named<Gtk::Button>("Unlock")->get_sensitive()) << "a check is running";

    type("open sesame");
    pressReturn();
    click(named<Gtk::Button>("Unlock"));
    EXPECT_EQ(field()->get_text(), "open sesame") << "kept for the next try";

    // The gated check answers no; only then does Return submit what was kept.
    writeFile(gate(), "");
    // The button comes back only when the first check has ended and the field still holds text.
    ASSERT_TRUE(spinUntil([&] { return named<Gtk::Button>("Unlock")->get_sensitive(); }, 30s));
    // Still locked although the right password is in the field: the end of a check submits nothing
    // by itself.
    EXPECT_TRUE(appModel->lock().isLocked());
    EXPECT_EQ(field()->get_text(), "open sesame");
    pressReturn();
    EXPECT_TRUE(spinUntil([&] { return !appModel->lock().isLocked(); }, 30s));
}

} // namespace
} // namespace trellisbay::ui
