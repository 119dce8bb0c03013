// The application password's rule, the password sheet and the one-time lock offer, over a real app lock
// with the harness's keyring and a PAM stack for the login password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_lock.h"
#include "platform/secret_store.h"
#include "support/locked_secret_store.h"
#include "support/translations.h"
#include "ui/forms/app_password_fields.h"
#include "ui/forms/app_password_form.h"
#include "ui/forms/app_password_rule.h"
#include "ui/forms/lock_setup_view.h"
#include "ui/settings_fixture.h"

namespace trellisbay::ui {
namespace {

using app::LockMethod;
using model::AppSettings;
using trellisbay::testing::drainMainLoop;
using trellisbay::testing::spinUntil;
using namespace std::chrono_literals;

// Joins n copies of the text; with n at 0 or below the result is empty.
std::string times(const std::string& text, int n)
{
    std::string result;
    for (int i = 0; i < n; ++i)
        result += text;
    return result;
}

// Characters as people see them, whatever the bytes and code points.
TEST(AppPasswordRule, CountsGraphemeClusters)
{
    // One visible letter made of two code points: a plain e and a combining accent.
    const std::string eAcuteDecomposed = "e\u0301";
    // Four people held together by three zero-width joiners: seven code points, one cluster.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    const std::string hanDecomposed = "\u1112\u1161\u11AB"; // 한 as three jamo
    const std::string flagDe = "\U0001F1E9\U0001F1EA";
    struct Case {
        std::string text;
        std::size_t clusters;
    };
    // Two flags in a row are four regional indicators, which pair up from the left into two
    // clusters; with "ab" that makes 4.
    const std::vector<Case> cases {
        { "", 0 }, { "abcd", 4 }, { times(eAcuteDecomposed, 3), 3 }, { times(eAcuteDecomposed, 4), 4 },
        { "caf\u00E9", 4 }, { family, 1 }, { times(family, 4), 4 }, { times(hanDecomposed, 2), 2 },
        { "\uD55C\uAD6D", 2 }, { flagDe + flagDe + "ab", 4 },
        { "\U0001F44D\U0001F3FD", 1 }, // thumbs up with a skin tone
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.clusters) << c.text;

    // The minimum is four clusters: three decomposed letters are six code points and too short.
    EXPECT_FALSE(passwordAcceptable(times(eAcuteDecomposed, 3), times(eAcuteDecomposed, 3)));
    EXPECT_TRUE(passwordAcceptable(times(eAcuteDecomposed, 4), times(eAcuteDecomposed, 4)));
    // Three families are 21 code points but only three clusters, so they are too short as well.
    EXPECT_FALSE(passwordAcceptable(times(family, 3), times(family, 3)));
    // One side is spelled in jamo and the other in whole syllables. Both count four clusters and
    // are equal in normal form, so the pair is accepted.
    EXPECT_TRUE(passwordAcceptable(times(hanDecomposed, 4), times("\uD55C", 4)));
}

TEST(AppPasswordRule, ComparesInOneNormalFormAndSaysTheFirstProblem)
{
    EXPECT_TRUE(samePassword("Cafe\u0301!", "Caf\u00E9!"));
    EXPECT_EQ(normalizedText("Cafe\u0301!"), "Caf\u00E9!");
    // Normalizing joins a letter with its accent but does not remove the accent, so a plain e
    // stays a different password.
    EXPECT_FALSE(samePassword("Cafe!", "Caf\u00E9!"));

    struct Case {
        const char* password;
        const char* repeated;
        bool failed;
        PasswordNote note;
    };
    // The cases show the order of precedence. A failed store wins over everything, even a matching
    // pair. A mismatch is reported only once something has been typed again, and otherwise the
    // note states the rule.
    const Case cases[] {
        { "abc", "abc", false, PasswordNote::rule },
        { "abcdef", "", false, PasswordNote::rule }, // nothing typed again yet
        { "abcdef", "x", false, PasswordNote::mismatch },
        { "Cafe\u0301!", "Caf\u00E9!", false, PasswordNote::rule },
        { "abcdef", "x", true, PasswordNote::storeFailed },
        { "abcd", "abcd", true, PasswordNote::storeFailed },
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordNote(c.password, c.repeated, c.failed), c.note)
            << c.password << " / " << c.repeated;
}

// Adds a parent window, made on first use, and a way to try a password on the real lock.
class AppPasswordFormTest : public testing::SettingsFixture {
protected:
    void TearDown() override
    {
        // Null when the test never asked for a parent, for example after a skip.
        if (parent_)
            parent_->destroy();
        parent_.reset();
        SettingsFixture::TearDown();
    }

    Gtk::Window& parent()
    {
        if (!parent_) {
            parent_ = std::make_unique<Gtk::Window>();
            parent_->present();
        }
        return *parent_;
    }

    // Locks first, so an earlier success cannot count, then waits for the answer before looking at
    // the lock. A wrong password therefore leaves the app locked; the next call does not mind, as
    // it locks again anyway.
    bool unlocksWith(const std::string& password)
    {
        appModel->lock().setLocked(true);
        bool answered = false;
        appModel->lock().unlockWithPassword(password, [&] { answered = true; });
        return spinUntil([&] { return answered; }, 30s) && !appModel->lock().isLocked();
    }

    std::unique_ptr<Gtk::Window> parent_;
};

TEST_F(AppPasswordFormTest, SavesOnceInNormalFormCAndBothFormsUnlock)
{
    // Records each call of the callback, so the list shows both how often the sheet reported its
    // closing and with what result.
    std::vector<bool> closed;
    // The test gets a plain pointer and does not delete the form; once the close has been
    // reported, the pointer is not used again.
    AppPasswordForm* form
        = AppPasswordForm::open(parent(), *appModel, [&](bool saved) { closed.push_back(saved); });
    auto& fields = form->fields();
    EXPECT_FALSE(form->saveButton().get_sensitive());
    EXPECT_EQ(fields.note().get_text(),
        "At least 4 characters. If you forget it, the only way back in is to remove all Trellisbay data.");

    // Typed decomposed once and precomposed once: the same password.
    type(fields.passwordRow(), "Cafe\u0301 au lait");
    type(fields.repeatedRow(), "x");
    EXPECT_EQ(fields.note().get_text(), "The passwords do not match.");
    EXPECT_FALSE(form->saveButton().get_sensitive());
    type(fields.repeatedRow(), "Caf\u00E9 au lait");
    ASSERT_TRUE(form->saveButton().get_sensitive());

    // Save, then Return and Save again and a close while the store runs: none of them acts.
    click(GTK_WIDGET(form->saveButton().gobj()));
    ASSERT_TRUE(form->storing());
    EXPECT_FALSE(form->saveButton().get_sensitive());
    EXPECT_FALSE(form->cancelButton().get_sensitive());
    // Three further ways in while the first store is still running: the default action, a direct
    // call of save() and closing the window.
    form->activate_default();
    form->save();
    form->close();
    EXPECT_TRUE(form->get_visible()) << "the sheet waits for its store";

    ASSERT_TRUE(spinUntil([&] { return !closed.empty(); }, 30s));
    // Gives a second close, had one been queued, the chance to arrive before the list is compared.
    drainMainLoop();
    EXPECT_EQ(closed, std::vector<bool> { true }) << "one store, one close";
    EXPECT_TRUE(AppSettings::appLock());
    EXPECT_EQ(app::currentLockMethod(), LockMethod::appPassword);
    EXPECT_FALSE(appModel->lock().isLocked()) << "setting a password does not lock";

    // The first field was typed decomposed, yet both spellings must open the lock, while the one
    // without the accent must not.
    EXPECT_TRUE(unlocksWith("Caf\u00E9 au lait"));
    EXPECT_TRUE(unlocksWith("Cafe\u0301 au lait"));
    EXPECT_FALSE(unlocksWith("Cafe au lait"));
}

TEST_F(AppPasswordFormTest, EscapeClosesWithoutStoring)
{
    std::vector<bool> closed;
    AppPasswordForm* form
        = AppPasswordForm::open(parent(), *appModel, [&](bool saved) { closed.push_back(saved); });
    // A valid, matching pair, so Save would be possible and only the way of closing keeps the
    // password from being stored.
    type(form->fields().passwordRow(), "abcd");
    type(form->fields().repeatedRow(), "abcd");
    // Activates the window's close action in place of a press of Escape.
    gtk_widget_activate_action(GTK_WIDGET(form->gobj()), "window.close", nullptr);
    ASSERT_TRUE(spinUntil([&] { return !closed.empty(); }, 10s));
    EXPECT_EQ(closed, std::vector<bool> { false });
    EXPECT_FALSE(AppSettings::appLock());
    EXPECT_EQ(model::KeychainStore::appPasswordState(), model::AppPasswordState::absent);
}

// The keyring refuses the record: the sheet stays with its fields, says only that, and may try again.
TEST_F(AppPasswordFormTest, AKeyringThatRefusesKeepsTheSheetAndSaysSo)
{
    // From here on the keyring refuses to store, until the original behaviour is put back below.
    model::KeychainStore::setSecretStore(std::make_shared<trellisbay::testing::LockedSecretStore>());
    std::vector<bool> closed;
    AppPasswordForm* form
        = AppPasswordForm::open(parent(), *appModel, [&](bool saved) { closed.push_back(saved); });
    auto& fields = form->fields();
    type(fields.passwordRow(), "abcd");
    type(fields.repeatedRow(), "abcd");
    click(GTK_WIDGET(form->saveButton().gobj()));
    // Waits for the end of the store and not for a close, because a refused store must not close
    // the sheet.
    ASSERT_TRUE(spinUntil([&] { return !form->storing(); }, 30s));
    model::KeychainStore::setSecretStore(nullptr);

    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(form->get_visible());
    EXPECT_EQ(fields.password(), "abcd");
    EXPECT_EQ(fields.note().get_text(), "The password could not be saved in the keyring.");
    EXPECT_FALSE(AppSettings::appLock());
    type(fields.repeatedRow(), "abce");
    EXPECT_EQ(fields.note().get_text(), "The password could not be saved in the keyring.")
        << "the failure hides the mismatch";
    type(fields.repeatedRow(), "abcd");
    // The button goes by the two passwords alone: the earlier failure still fills the note but
    // does not block another try.
    EXPECT_TRUE(form->saveButton().get_sensitive()) << "and Save may try again";
    form->close();
    drainMainLoop();
}

// Each choice of the offer, Continue, and what is then in force.
TEST_F(AppPasswordFormTest, LockSetUpPutsEachChoiceInForce)
{
    struct Case {
        const char* name;
        // Without a value the case stands for the choice of no lock at all.
        std::optional<LockMethod> choice;
        std::string first; // the password, or the login password
        bool accepted; // Continue ends the offer
        bool lockOn;
    };
    const Case cases[] {
        { "no lock", std::nullopt, "", true, false },
        { "application password", LockMethod::appPassword, "k\u00F6nig", true, true },
        { "wrong login password", LockMethod::system, "guess", false, false },
        { "login password", LockMethod::system, testing::kLoginPassword, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted round leaves its lock settings and perhaps a password behind, so each round
        // begins without either.
        for (const char* key : kLockKeys)
            AppSettings::reset(key);
        model::KeychainStore::removeAppPassword();
        int done = 0;
        auto sheet = makeLockSetupView(parent(), *appModel, [&] { ++done; });
        sheet->present();
        // Glib::wrap gives back the C++ object that belongs to the content widget; the cast yields
        // null if that is not the expected view, which the next check catches.
        auto* view
            = dynamic_cast<LockSetupView*>(Glib::wrap(adw_window_get_content(ADW_WINDOW(sheet->gobj()))));
        ASSERT_NE(view, nullptr);
        // The show/hide buttons of libadwaita's password rows, of the fields and of the login, are named
        // after their tooltips and follow them.
        std::vector<GtkWidget*> reveals;
        for (GtkWidget* widget : trellisbay::testing::widgetsBelow(GTK_WIDGET(sheet->gobj())))
            if (GTK_IS_BUTTON(widget) && gtk_widget_get_tooltip_text(widget)
                && std::string(gtk_widget_get_tooltip_text(widget)) == "Show Text") {
                reveals.push_back(widget);
                EXPECT_TRUE(trellisbay::testing::accessibleLabelIs(widget, "Show Text"));
            }
        // Two from the password fields and one from the login row, which is found although that
        // row is hidden at this point.
        ASSERT_EQ(reveals.size(), 3u);
        g_signal_emit_by_name(reveals.front(), "clicked");
        EXPECT_TRUE(trellisbay::testing::accessibleLabelIs(reveals.front(), "Hide Text"));
        // The second click hides the text again, so the round goes on from the state the sheet
        // opened in.
        g_signal_emit_by_name(reveals.front(), "clicked");

        // It opens on the application password with its fields; Continue waits for the rule.
        EXPECT_EQ(view->choice(), LockMethod::appPassword);
        EXPECT_TRUE(view->fields().get_visible());
        EXPECT_FALSE(view->continueButton().get_sensitive());
        // Tried before any choice is made: the offer has to stay until Continue ends it.
        sheet->close();
        drainMainLoop();
        EXPECT_TRUE(sheet->get_visible()) << "the offer cannot be dismissed";

        view->choose(c.choice);
        EXPECT_EQ(view->fields().get_visible(), c.choice == LockMethod::appPassword);
        EXPECT_EQ(shown(view->loginPasswordRow()), c.choice == LockMethod::system);
        if (c.choice == LockMethod::appPassword) {
            // "kön" is four bytes in UTF-8 but three characters, so a rule that counted bytes
            // would let it through.
            type(view->fields().passwordRow(), "k\u00F6n");
            type(view->fields().repeatedRow(), "k\u00F6n");
            EXPECT_FALSE(view->continueButton().get_sensitive()) << "three characters are too few";
            type(view->fields().passwordRow(), c.first);
            type(view->fields().repeatedRow(), c.first);
        } else if (c.choice == LockMethod::system) {
            type(view->loginPasswordRow(), c.first);
        }
        // A wrong login password does not disable Continue, since only the check after the click
        // can tell that it is wrong.
        ASSERT_TRUE(view->continueButton().get_sensitive());
        click(GTK_WIDGET(view->continueButton().gobj()));
        // Choosing no lock has nothing to store or check, so it must be finished when the click
        // returns; the other choices run on and are waited for.
        if (c.choice) {
            EXPECT_TRUE(view->busy());
            EXPECT_FALSE(view->continueButton().get_sensitive()) << "no second submit while it runs";
            ASSERT_TRUE(spinUntil([&] { return !view->busy(); }, 30s));
        }
        // A refused login password must not end the offer, and an accepted choice must end it
        // exactly once.
        EXPECT_EQ(done, c.accepted ? 1 : 0);
        EXPECT_EQ(AppSettings::appLock(), c.lockOn);
        if (c.lockOn) {
            EXPECT_EQ(app::currentLockMethod(), *c.choice);
        }
        // Only the application password leaves a record in the keyring; with the login password
        // nothing of the kind is stored, even when the lock is on.
        EXPECT_EQ(model::KeychainStore::appPasswordState() == model::AppPasswordState::present,
            c.choice == LockMethod::appPassword);
        if (!c.accepted) {
            EXPECT_TRUE(view->loginNote().get_visible());
            EXPECT_EQ(view->loginNote().get_text(), "The login password was not accepted.");
            EXPECT_TRUE(sheet->get_visible());
        } else {
            // Lets the finished offer close completely before the next round opens its own.
            drainMainLoop();
        }
    }
}

// For a person to look at: the offer and the sheet as drawn, in English and in German, when
// TRELLISBAY_SCREENSHOT_DIR names a folder.
TEST_F(AppPasswordFormTest, SheetsAsDrawn)
{
    const auto dir = trellisbay::testing::screenshotDir();
    if (!dir)
        GTEST_SKIP() << "TRELLISBAY_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(trellisbay::testing::useBuildCatalogues());
    for (const std::string language : { "en", "de" }) {
        // Comes before the sheets are built, because their texts are looked up while they are
        // being made.
        trellisbay::testing::switchLanguage(language.c_str());
        auto sheet = makeLockSetupView(parent(), *appModel, [] {});
        sheet->present();
        // The condition is never true, so this runs the main loop for the full half second and
        // gives the sheet time to be laid out and drawn.
        spinUntil([] { return false; }, 500ms);
        trellisbay::testing::Rendering(GTK_WIDGET(sheet->gobj()))
            .savePng(*dir / ("lock-setup-" + language + ".png"));
        AppPasswordForm* form = AppPasswordForm::open(parent(), *appModel, [](bool) {});
        // The two texts differ, so the picture shows the mismatch note and not just the rule.
        type(form->fields().passwordRow(), "abcdef");
        type(form->fields().repeatedRow(), "abc");
        spinUntil([] { return false; }, 500ms);
        trellisbay::testing::Rendering(GTK_WIDGET(form->gobj()))
            .savePng(*dir / ("app-password-" + language + ".png"));
        form->close();
        drainMainLoop();
    }
    // Leaves the language as the locale has it for the tests that run afterwards in the same
    // process.
    trellisbay::testing::switchLanguage(nullptr);
}

} // namespace
} // namespace trellisbay::ui
