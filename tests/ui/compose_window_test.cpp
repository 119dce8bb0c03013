// The compose window under Xvfb against the harness's SMTP server and Dovecot: a message sent with
// Ctrl+Return arrives at the server with its reply headers and lands in Sent; a refusal keeps the
// window, the draft and the error; the window cannot be closed or cancelled while it sends; without an
// account it says so and sends nothing.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "mail/mail_folder.h"
#include "mail/mailbox.h"
#include "model/keychain_store.h"
#include "support/dovecot_seed.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "ui/mail/compose_window.h"
#include "ui/mail/compose_windows.h"
#include "ui/mail/reply_drafts.h"
#include "ui_probe.h"

// Last: Xlib's macros clash with the declarations above.
#include "support/x_keyboard.h"

namespace trellisbay::ui {
namespace {

using namespace std::chrono_literals;
using trellisbay::testing::accessibleLabelIs;
using trellisbay::testing::spinUntil;
using trellisbay::testing::widgetsBelow;

// This program's own Dovecot user: its Sent folder is looked at.
constexpr const char* composeUser = "compose@localhost";

// Holds one window at a time in window_. The helpers search that window's widget tree, so open()
// has to come first. The lock test keeps its windows in a ComposeWindows instead and leaves
// window_ null.
class ComposeWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SMTP_PORT");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        // Set before a test opens a connection, so that the harness's own certificate authority is
        // accepted. The final 1 replaces a value already in the environment.
        setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
        trellisbay::testing::initGtkForTests();
    }
    void TearDown() override
    {
        // window_ is null when SetUp() ended early or the test never called open(). The drain
        // afterwards runs what the closed window left queued, while the fixture still exists.
        if (window_)
            window_->hide();
        window_.reset();
        trellisbay::testing::drainMainLoop();
    }

    static model::ServiceInstance service(const std::string& password)
    {
        auto instance = testing::dovecotService(composeUser, password);
        instance.name = "Compose mail";
        // The angle brackets are deliberate: they would be taken for a tag if the sender row read
        // its text as markup.
        instance.mail->displayName = "Ann <Tester>";
        // Confirms that the password is stored under this instance's id, so a later sign-in result
        // can be put down to the password the test chose.
        EXPECT_EQ(model::KeychainStore::mailPassword(instance.id), password);
        return instance;
    }
    static std::string goodPassword() { return *testing::peerSetting("TRELLISBAY_TEST_IMAP_PASSWORD"); }

    // Replaces the previous window, so a reference returned earlier dangles after a second call.
    // The signal is connected before the window is shown, so no finish goes uncounted, and the
    // call returns once the window is mapped.
    ComposeWindow& open(std::shared_ptr<mail::Mailbox> mailbox, ComposeDraft draft = {})
    {
        window_ = ComposeWindow::create(std::move(mailbox), std::move(draft));
        window_->signalFinished().connect([this] { ++finished_; });
        window_->present();
        EXPECT_TRUE(spinUntil([&] { return window_->get_mapped(); }, 10s));
        return *window_;
    }

    // The shown control that assistive technology knows by this name.
    GtkWidget* find(const std::string& label)
    {
        // The first match in tree order wins. gtk_widget_is_visible() also asks the ancestors, so
        // a control inside a hidden container is not found.
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(window_->gobj()))) {
            if (gtk_widget_is_visible(widget) && accessibleLabelIs(widget, label))
                return widget;
        }
        return nullptr;
    }
    // Unlike find(), a missing control fails the test here. The failure does not stop the test, so
    // the caller still receives null.
    GtkWidget* control(const std::string& label)
    {
        GtkWidget* widget = find(label);
        if (!widget)
            ADD_FAILURE() << "no control named " << label;
        return widget;
    }
    // A click: GtkButton's "activate" clicks only after an animation.
    static void click(GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); }
    // Can be called repeatedly: once the field is shown the button is named "Hide Bcc", so find()
    // returns null and a second call does not hide the field again.
    void showBcc()
    {
        if (GtkWidget* button = find("Show Bcc"))
            click(button);
    }
    // Takes the subtitle of the first action row in the window, or an empty string if there is
    // none.
    std::string sender()
    {
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(window_->gobj()))) {
            if (ADW_IS_ACTION_ROW(widget))
                return adw_action_row_get_subtitle(ADW_ACTION_ROW(widget));
        }
        return {};
    }
    // The field that assistive technology knows by this name (labels of the same text come after it).
    GtkEditable* field(const std::string& label)
    {
        GtkWidget* widget = control(label);
        // EXPECT_TRUE does not return on failure, so the same test is repeated before the cast.
        EXPECT_TRUE(widget && GTK_IS_EDITABLE(widget)) << label << " is no text field";
        return widget && GTK_IS_EDITABLE(widget) ? GTK_EDITABLE(widget) : nullptr;
    }
    // Replaces the whole text of the field and does not go through the keyboard.
    void type(const std::string& name, const std::string& text)
    {
        if (GtkEditable* editable = field(name))
            gtk_editable_set_text(editable, text.c_str());
    }
    bool sendEnabled() { return gtk_widget_is_sensitive(control("Send")); }
    std::string shownError()
    {
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(window_->gobj()))) {
            if (GTK_IS_LABEL(widget) && gtk_widget_is_visible(widget)
                && gtk_widget_has_css_class(widget, "compose-error")) {
                // This is the text as displayed, without markup, so an error message that was
                // parsed as markup would differ from error().
                const std::string text = gtk_label_get_text(GTK_LABEL(widget));
                EXPECT_TRUE(text.starts_with("⚠ ")) << text;
                // size() counts bytes, as substr() does. The sign takes more than one byte in
                // UTF-8, so a fixed count of two characters would cut through it.
                return text.substr(std::string("⚠ ").size());
            }
        }
        return {};
    }

    // The message the SMTP server took with this subject, and its envelope.
    static std::optional<std::pair<std::string, std::string>> received(const std::string& subject)
    {
        // The spool holds a message and its envelope as two files with the same stem, .eml and
        // .json. A message whose envelope is not there yet is passed over, so callers poll until
        // both exist.
        std::filesystem::path spool = *testing::peerSetting("TRELLISBAY_TEST_SMTP_SPOOL");
        for (const auto& entry : std::filesystem::directory_iterator(spool)) {
            if (entry.path().extension() != ".eml")
                continue;
            auto raw = testing::readFile(entry.path());
            // The line end is part of the search, so the subject "Lunch 12" does not match a
            // message called "Lunch 123".
            if (raw.find("Subject: " + subject + "\r\n") == std::string::npos)
                continue;
            auto envelope = entry.path();
            envelope.replace_extension(".json");
            if (!std::filesystem::exists(envelope))
                continue;
            return std::pair { raw, testing::readFile(envelope) };
        }
        return std::nullopt;
    }

    std::unique_ptr<ComposeWindow> window_;
    // Counts over all windows the test opens, not per window.
    int finished_ = 0;
};

TEST_F(ComposeWindowTest, AReplySentWithCtrlReturnArrivesWithItsHeadersAndLandsInSent)
{
    trellisbay::testing::XKeyboard keyboard;
    // Without XTest no real key press can be made. Under the harness that is a failure, since a
    // skip there would hide that the shortcut went untested.
    if (!keyboard.available()) {
        if (trellisbay::testing::underPeerHarness())
            FAIL() << "the harness's X display offers no XTest (libXtst.so.6 with XTestFakeKeyEvent)";
        GTEST_SKIP() << "needs an X display with the XTest extension";
    }
    auto mailbox = mail::Mailbox::create(service(goodPassword()));
    // The time in microseconds sets this message apart from those of earlier runs in the spool and
    // in Sent.
    const std::string subject = "Lunch " + std::to_string(g_get_real_time());
    mail::MailMessage original;
    original.subject = subject;
    original.from = { { "Bob", "bob@example.org" } };
    original.to = { { "Ann", "ann@example.org" }, { "Carl", "carl@example.org" } };
    original.messageID = "<lunch@example.org>";
    original.references = "<plans@example.org>";
    original.plainText = "Noon?";
    // The reply goes to everyone: Bob, who wrote, becomes To, and Carl moves from To to Cc. Ann's
    // address is the user's own, so it is left out of the recipients and becomes the sender.
    auto& window = open(mailbox, ReplyDrafts::make(original, true, "ann@example.org"));

    EXPECT_EQ(gtk_editable_get_text(field("To")), std::string("Bob <bob@example.org>"));
    EXPECT_EQ(gtk_editable_get_text(field("Cc")), std::string("Carl <carl@example.org>"));
    EXPECT_EQ(sender(), "Ann <Tester> <ann@example.org>");
    ASSERT_TRUE(sendEnabled());
    showBcc();
    type("Bcc", "dave@example.org");

    // The text view has the keyboard: Ctrl+Return must send, not break the line.
    keyboard.focus(window.get_surface()->gobj());
    GtkWidget* body = control("Message");
    gtk_widget_grab_focus(body);
    // Key presses made through XTest go to whichever X window has the focus, and GTK then hands
    // them to its own focus widget. Both must be settled before the press, or Ctrl+Return would
    // land elsewhere.
    ASSERT_TRUE(spinUntil([&] { return window.is_active() && gtk_widget_has_focus(body); }, 10s));
    trellisbay::testing::drainMainLoop();
    keyboard.press({ XK_Control_L }, XK_Return);
    // press() does not wait for the window to handle the key, so the start of the send is polled
    // as well.
    ASSERT_TRUE(spinUntil([&] { return window.isSending(); }, 10s));

    // While it sends, nothing closes the window.
    EXPECT_FALSE(sendEnabled());
    EXPECT_FALSE(window.get_deletable());
    window.close();
    window.cancel();
    keyboard.press({}, XK_Escape);
    EXPECT_TRUE(window.get_visible());

    ASSERT_TRUE(spinUntil([&] { return !window.isSending(); }, 30s));
    EXPECT_EQ(window.error(), std::nullopt);
    // The count must be exactly one: the close() and cancel() made during the send may not add a
    // finish of their own.
    ASSERT_TRUE(spinUntil([&] { return finished_ == 1; }, 10s));
    EXPECT_FALSE(window.get_visible());

    std::optional<std::pair<std::string, std::string>> message;
    // The assignment inside the condition keeps the message that ended the wait, so the spool need
    // not be read again.
    ASSERT_TRUE(spinUntil([&] { return (message = received("Re: " + subject)).has_value(); }, 10s));
    const auto& [raw, envelope] = *message;
    // Searching from one line end to the next proves a whole header line and not a part of
    // another. References is the original's own list followed by its Message-ID: plans first, then
    // lunch.
    EXPECT_NE(raw.find("\r\nIn-Reply-To: <lunch@example.org>\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nReferences: <plans@example.org> <lunch@example.org>\r\n"), std::string::npos);
    EXPECT_NE(raw.find("\r\nCc: \"Carl\" <carl@example.org>\r\n"), std::string::npos);
    EXPECT_EQ(raw.find("dave@"), std::string::npos) << "Bcc is never written into the message";
    // The blind recipient shows up only here, in the envelope, which is how the server knows to
    // deliver to Dave.
    EXPECT_NE(envelope.find("\"dave@example.org\""), std::string::npos) << envelope;
    EXPECT_NE(envelope.find("\"bob@example.org\""), std::string::npos) << envelope;
    EXPECT_NE(envelope.find(composeUser), std::string::npos) << envelope;

    // The mailbox files the copy in Sent.
    ASSERT_TRUE(spinUntil([&] { return !mailbox->folders().empty() && !mailbox->isLoading(); }, 30s));
    // The folder is dereferenced at once, so the folder list must have loaded, which the wait
    // above sees to.
    mailbox->setSelectedFolder(mailbox->folder(mail::MailFolder::Kind::sent)->raw);
    EXPECT_TRUE(spinUntil(
        [&] {
            // Each pass asks the server again, because the copy may be filed after an earlier
            // refresh. The inner wait holds back the look at the summaries until the refresh has
            // reported its end.
            bool refreshed = false;
            mailbox->refresh([&] { refreshed = true; });
            spinUntil([&] { return refreshed; }, 30s);
            for (const auto& summary : mailbox->summaries()) {
                if (summary.subject == "Re: " + subject)
                    return true;
            }
            return false;
        },
        30s));
}

TEST_F(ComposeWindowTest, ARefusedSendKeepsTheWindowTheDraftAndTheError)
{
    auto mailbox = mail::Mailbox::create(service("not the password"));
    ComposeDraft draft;
    draft.to = "bob@example.org";
    draft.subject = "Refused <b>bold</b>";
    draft.body = "Text\nthat stays";
    auto& window = open(mailbox, draft);
    window.send();
    // send() marks the window as sending before it returns, so no wait is needed here.
    ASSERT_TRUE(window.isSending());
    ASSERT_TRUE(spinUntil([&] { return !window.isSending(); }, 30s));

    ASSERT_TRUE(window.error().has_value());
    EXPECT_EQ(shownError(), *window.error());
    EXPECT_TRUE(window.error()->starts_with("Sign-in failed: ")) << *window.error();
    EXPECT_TRUE(window.get_visible());
    EXPECT_EQ(finished_, 0);
    // Markup in the subject and the line break in the body must come back unchanged, and the id
    // shows that it is still the same draft.
    const auto kept = window.draft();
    EXPECT_EQ(kept.id, draft.id);
    EXPECT_EQ(kept.to, draft.to);
    EXPECT_EQ(kept.subject, draft.subject);
    EXPECT_EQ(kept.body, draft.body);
    EXPECT_TRUE(sendEnabled());
    EXPECT_TRUE(window.get_deletable());

    // With the password put right the same window sends and closes.
    ASSERT_TRUE(model::KeychainStore::setMailPassword(goodPassword(), mailbox->instance().id));
    // The mailbox object is the one that was refused, so this send succeeds only if the password
    // is read from the keychain again.
    window.send();
    ASSERT_TRUE(spinUntil([&] { return finished_ == 1; }, 30s));
}

TEST_F(ComposeWindowTest, RecipientFieldsAreCheckedBeforeAnythingIsSent)
{
    auto mailbox = mail::Mailbox::create(service(goodPassword()));
    auto& window = open(mailbox);
    EXPECT_FALSE(sendEnabled()) << "an empty To";
    // `enabled` depends only on To holding something other than white space; the addresses
    // themselves are judged on sending. So "," enables the button and then yields an error, while
    // " \n " leaves it disabled. One bad entry spoils a list that also holds a good one, and
    // "dave@example" is refused for its domain without a dot. Cc and Bcc share one message.
    const struct Case {
        const char* to;
        const char* cc;
        const char* bcc;
        bool enabled;
        const char* error;
    } cases[] = {
        { " \n ", "", "", false, nullptr },
        { ",", "", "", true, "Check the addresses in “To”." },
        { "bob@example.org, no address", "", "", true, "Check the addresses in “To”." },
        { "\"Bob <bob@example.org>", "", "", true, "Check the addresses in “To”." },
        { "bob@example.org", "carl@", "", true, "Check the addresses in “Cc” and “Bcc”." },
        { "bob@example.org", "", "dave@example", true, "Check the addresses in “Cc” and “Bcc”." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        // The rows share one window, so all three fields are written each time; otherwise a bad
        // address from the row before would decide the result.
        type("To", c.to);
        type("Cc", c.cc);
        showBcc();
        type("Bcc", c.bcc);
        EXPECT_EQ(sendEnabled(), c.enabled);
        // Called directly, so the row with the disabled button is covered too. isSending() is read
        // without running the main loop, which shows that the refusal comes before a send begins.
        window.send();
        EXPECT_FALSE(window.isSending());
        if (c.error) {
            EXPECT_EQ(window.error(), c.error);
            EXPECT_EQ(shownError(), c.error);
        }
    }
}

TEST_F(ComposeWindowTest, WithoutAnAccountItSaysSoAndSendsNothing)
{
    auto instance = service(goodPassword());
    // Drops the account settings only; the rest of the instance remains.
    instance.mail.reset();
    // Two ways to have no account, no mailbox at all and a mailbox whose service lacks one, must
    // lead to the same message.
    const std::shared_ptr<mail::Mailbox> mailboxes[] = { nullptr, mail::Mailbox::create(instance) };
    for (const auto& mailbox : mailboxes) {
        SCOPED_TRACE(mailbox ? "a mailbox without account" : "no mailbox");
        ComposeDraft draft;
        draft.to = "bob@example.org";
        auto& window = open(mailbox, draft);
        const std::string expected
            = "This service has no mail account to send from. Set one up in the service’s settings.";
        // The error is there as soon as the window opens, before a send is tried.
        EXPECT_EQ(window.error(), expected);
        EXPECT_EQ(shownError(), expected);
        EXPECT_FALSE(sendEnabled());
        // Goes past the disabled button: send() itself must refuse as well.
        window.send();
        EXPECT_FALSE(window.isSending());
        window.cancel();
        EXPECT_TRUE(spinUntil([&] { return !window.get_visible(); }, 10s));
        window_.reset();
    }
}

TEST_F(ComposeWindowTest, EveryControlIsNamedAndBccCanBeShown)
{
    auto& window = open(mail::Mailbox::create(service(goodPassword())));
    for (const char* name : { "To", "Cc", "Subject", "Message", "Show Bcc", "Cancel", "Send" })
        EXPECT_NE(control(name), nullptr) << name;
    GtkWidget* bccButton = control("Show Bcc");
    // The visible text is shorter than the accessible name at first. After the click both read
    // "Hide Bcc".
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(bccButton)), std::string("Bcc"));
    click(bccButton);
    EXPECT_NE(control("Bcc"), nullptr);
    EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(bccButton)), std::string("Hide Bcc"));
    EXPECT_TRUE(accessibleLabelIs(bccButton, "Hide Bcc"));

    if (auto dir = trellisbay::testing::screenshotDir()) {
        type("To", "bob@example.org");
        type("Subject", "A look at the window");
        trellisbay::testing::drainMainLoop();
        GtkWidget* content = gtk_window_get_child(window.gobj());
        trellisbay::testing::Rendering(content).savePng(*dir / "compose_window.png");
    }
    // Cancelling reports through the same signal as a successful send.
    window.cancel();
    EXPECT_TRUE(spinUntil([&] { return finished_ == 1; }, 10s));
}

// Locking hides every open draft without closing it; unlocking brings each back as it was. A send
// that succeeds behind the lock still finishes its window.
TEST_F(ComposeWindowTest, TheLockHidesDraftsAndKeepsThem)
{
    auto mailbox = mail::Mailbox::create(service(goodPassword()));
    // Owns the windows it opens and lets go of each one that finishes, so `sending` must not be
    // touched once size() has dropped to 1. `idle` never finishes here, so its reference holds to
    // the end.
    ComposeWindows windows;
    ComposeDraft kept;
    kept.to = "bob@example.org";
    kept.subject = "Kept";
    kept.body = "Half a thought";
    auto& idle = windows.open(nullptr, mailbox, kept);
    ComposeDraft sent = kept;
    sent.subject = "Sent behind the lock " + std::to_string(g_get_real_time());
    auto& sending = windows.open(nullptr, mailbox, sent);
    ASSERT_TRUE(spinUntil([&] { return idle.get_mapped() && sending.get_mapped(); }, 10s));

    sending.send();
    ASSERT_TRUE(sending.isSending());
    // Locks while the message is still on its way, so the send has to complete in a hidden window.
    windows.setLocked(true);
    EXPECT_FALSE(idle.get_visible());
    EXPECT_FALSE(sending.get_visible());
    ASSERT_TRUE(spinUntil([&] { return windows.size() == 1; }, 30s)) << "the sent window finishes";
    EXPECT_TRUE(spinUntil([&] { return received(sent.subject).has_value(); }, 10s));
    // Gives anything queued by the finished send a chance to run, so that a window wrongly brought
    // back would be seen by the next check.
    trellisbay::testing::drainMainLoop();
    EXPECT_FALSE(idle.get_visible()) << "nothing shows itself behind the lock";

    windows.setLocked(false);
    // The old reference is used again: unlocking must show the same window and not a new one built
    // from the draft.
    ASSERT_TRUE(spinUntil([&] { return idle.get_mapped(); }, 10s));
    EXPECT_EQ(idle.draft().subject, "Kept");
    EXPECT_EQ(idle.draft().body, "Half a thought");
    EXPECT_EQ(windows.size(), 1u);

    // Opened while locked: out of sight until unlocked.
    windows.setLocked(true);
    auto& late = windows.open(nullptr, mailbox, kept);
    // A window that open() had scheduled to appear would do so during this drain, so the check
    // after it means something.
    trellisbay::testing::drainMainLoop();
    EXPECT_FALSE(late.get_visible());
    windows.setLocked(false);
    EXPECT_TRUE(spinUntil([&] { return late.get_mapped(); }, 10s));
}

} // namespace
} // namespace trellisbay::ui
