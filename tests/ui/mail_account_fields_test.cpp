// The mail account fields under Xvfb, their connection test against the harness's Dovecot and SMTP
// server over TLS, and the provider presets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "model/keychain_store.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "ui/form_probe.h"
#include "ui/forms/mail_account_fields.h"

namespace trellisbay::ui {
namespace {

using namespace trellisbay::testing;
using namespace std::chrono_literals;

// Shows the account fields in a window and drives them as a user would, while the tests read the
// results back from service_, which the form edits in place. show() must come before any lookup,
// and service_ survives a second show(), so a new form starts from what the last one left. The
// connection tester is a shared slot that a test may replace; SetUp keeps its content and TearDown
// puts it back.
class MailAccountFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        initGtkForTests();
        tester_ = MailAccountFields::tester();
    }

    void TearDown() override
    {
        // The form is closed before the tester is restored, and the main loop is drained last so
        // that callbacks still queued run now and not in the next test.
        close();
        MailAccountFields::tester() = tester_;
        drainMainLoop();
    }

    // Replaces a form already on screen. The wait matters because field() and control() find only
    // widgets that are visible.
    void show(bool isNew)
    {
        close();
        window_ = std::make_unique<Gtk::Window>();
        fields_ = MailAccountFields::create(service_, isNew, [this] { ++changes_; });
        window_->set_child(*fields_);
        window_->present();
        ASSERT_TRUE(spinUntil([&] { return fields_->get_mapped(); }, 10s));
    }

    // Harmless when nothing is shown. The pointer is cleared because the fields live in the
    // window.
    void close()
    {
        if (window_)
            window_->destroy();
        window_.reset();
        fields_ = nullptr;
    }

    // Accepts editable widgets only, so a label of the same name is not taken for the field. A
    // missing field records a failure and returns null without ending the test.
    GtkWidget* field(const std::string& name) const
    {
        GtkWidget* widget = shownField(GTK_WIDGET(fields_->gobj()), name);
        EXPECT_NE(widget, nullptr) << "no field named " << name;
        return widget;
    }
    GtkWidget* control(const std::string& name) const
    {
        GtkWidget* widget = shownNamed(GTK_WIDGET(fields_->gobj()), name);
        EXPECT_NE(widget, nullptr) << "no control named " << name;
        return widget;
    }

    // The account of the harness's mail peers.
    static model::MailAccount peerAccount()
    {
        // The settings are dereferenced unchecked, so a test calls this only after its
        // TRELLISBAY_REQUIRE_PEER lines.
        model::MailAccount account;
        account.email = "tester@example.org";
        account.username = *peerSetting("TRELLISBAY_TEST_IMAP_USER");
        account.imapHost = "localhost";
        account.imapPort = std::stoi(*peerSetting("TRELLISBAY_TEST_IMAP_PORT"));
        account.smtpHost = "localhost";
        account.smtpPort = std::stoi(*peerSetting("TRELLISBAY_TEST_SMTP_PORT"));
        return account;
    }

    // Clicks "Test connection" and waits for its outcome.
    std::optional<std::string> runTest()
    {
        GtkWidget* button = control("Test connection");
        EXPECT_TRUE(gtk_widget_get_sensitive(button));
        click(button);
        EXPECT_TRUE(fields_->isTesting());
        EXPECT_FALSE(gtk_widget_get_sensitive(button)) << "one test at a time";
        // The previous outcome has to be cleared at the start; otherwise a loop of tests could
        // read the result of the round before.
        EXPECT_FALSE(fields_->testResult().has_value());
        EXPECT_TRUE(spinUntil([&] { return !fields_->isTesting(); }, 90s));
        return fields_->testResult();
    }

    MailAccountFields::Tester tester_;
    model::ServiceInstance service_;
    std::unique_ptr<Gtk::Window> window_;
    MailAccountFields* fields_ = nullptr;
    int changes_ = 0;
};

TEST_F(MailAccountFieldsTest, ConnectionTestAgainstTheRealServers)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SMTP_PORT");
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
    // OpenSSL takes its trusted certificates from this file, which lets the harness's own
    // authority vouch for the servers. It must be set before the first connection.
    setenv("SSL_CERT_FILE", peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
    const std::string password = *peerSetting("TRELLISBAY_TEST_IMAP_PASSWORD");
    service_.typeID = "imap";
    service_.mail = peerAccount();

    struct Case {
        const char* what;
        std::string password;
        std::optional<std::int64_t> smtpPort;
        std::string expectedStart; // of the shown text
        bool connected;
    };
    // Only the start of the text is compared, as the rest may vary. The last row uses the right
    // password, so the port is the only thing wrong in it.
    const Case cases[] {
        { "right password", password, std::nullopt, "Connected.", true },
        { "wrong password", "wrong", std::nullopt, "Sign-in failed: ", false },
        { "closed SMTP port", password, 1, "Connection refused", false },
    };
    show(true);
    for (const auto& c : cases) {
        auto account = peerAccount();
        if (c.smtpPort)
            account.smtpPort = *c.smtpPort;
        // Typed in every round, even when the port is the usual one, because all rows share one
        // form and would inherit the previous row's values.
        typeInto(field("SMTP port"), std::to_string(account.smtpPort));
        typeInto(field("Password"), c.password);
        const auto result = runTest();
        ASSERT_TRUE(result.has_value()) << c.what;
        // rfind from position 0 can match only at the very start, so 0 means "begins with" and
        // anything else gives npos.
        EXPECT_EQ(result->rfind(c.expectedStart, 0), 0u) << c.what << ": " << *result;
        GtkWidget* shown = nullptr;
        // The label must carry the whole result, not just the expected start.
        for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(fields_->gobj())))
            if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)
                && *result == gtk_label_get_text(GTK_LABEL(widget)))
                shown = widget;
        ASSERT_NE(shown, nullptr) << c.what << ": the outcome is shown as it is";
        EXPECT_EQ(gtk_widget_has_css_class(shown, "error"), !c.connected) << c.what;
    }

    // An existing service with an empty password field tests with the password in the keyring.
    ASSERT_TRUE(model::KeychainStore::setMailPassword(password, service_.id));
    // The last row left port 1 in the service, so the working account is put back before the form
    // is shown again.
    service_.mail = peerAccount();
    show(false);
    EXPECT_NE(shownNamed(GTK_WIDGET(fields_->gobj()), "New password"), nullptr);
    EXPECT_EQ(runTest(), std::optional<std::string>("Connected."));
    // The keyring outlasts the test, so the entry is taken out again.
    model::KeychainStore::removeMailPassword(service_.id);
}

TEST_F(MailAccountFieldsTest, AnAnswerAfterTheFormClosedGoesNowhere)
{
    TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_IMAP_PORT");
    setenv("SSL_CERT_FILE", peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), 1);
    service_.typeID = "imap";
    service_.mail = peerAccount();
    // The real test, watched: the answer is seen here before the form would get it.
    std::optional<std::string> answered;
    // A separate flag is needed because an empty answer is itself an answer: it means that the
    // connection worked.
    bool answeredAtAll = false;
    // Runs the real tester and records its answer before passing it on to the form. It writes to
    // this test's local variables, so the test has to wait for the answer before it returns.
    MailAccountFields::tester() = [this, &answered, &answeredAtAll](model::MailAccount account,
                                      std::string password,
                                      std::function<void(std::optional<std::string>)> done) {
        tester_(std::move(account), std::move(password), [&answered, &answeredAtAll, done](auto failure) {
            answered = failure;
            answeredAtAll = true;
            done(failure);
        });
    };
    show(true);
    typeInto(field("Password"), "wrong");
    click(control("Test connection"));
    ASSERT_TRUE(fields_->isTesting());
    // The form goes away while its test is still running; the answer then arrives at a callback
    // whose form is closed.
    close();
    ASSERT_TRUE(spinUntil([&] { return answeredAtAll; }, 90s));
    EXPECT_TRUE(answered.has_value()) << "the wrong password failed, and the closed form was not touched";
}

TEST_F(MailAccountFieldsTest, ProvidersFillServersOnlyWhenTheyChange)
{
    // The service has no mail account yet, which shows whether merely opening the form creates
    // one.
    service_.typeID = "imap";
    show(true);
    EXPECT_FALSE(service_.mail.has_value()) << "nothing is written before an edit";
    GtkWidget* provider = control("Provider");
    EXPECT_EQ(choicesOf(provider),
        (std::vector<std::string> { "IONOS", "GMX", "mailbox.org", "Posteo", "Gmail", "Other" }));
    EXPECT_EQ(chosenIn(provider), "Other");

    ASSERT_TRUE(pick(provider, "GMX"));
    ASSERT_TRUE(service_.mail.has_value());
    EXPECT_EQ(service_.mail->imapHost, "imap.gmx.net");
    EXPECT_EQ(service_.mail->smtpHost, "mail.gmx.net");
    EXPECT_NE(shownNamed(GTK_WIDGET(fields_->gobj()), "IMAP server"), nullptr);
    // The note must be the exact text, curly apostrophe included, in a label that is visible
    // together with all its ancestors.
    bool noteShown = false;
    for (GtkWidget* widget : widgetsBelow(GTK_WIDGET(fields_->gobj())))
        noteShown = noteShown
            || (GTK_IS_LABEL(widget) && shown(widget)
                && std::string(gtk_label_get_text(GTK_LABEL(widget)))
                    == "Turn on IMAP access in GMX\u2019s settings first.");
    EXPECT_TRUE(noteShown);

    // Ports unlike the preset ones, so that a preset applied again would show.
    typeInto(field("IMAP port"), "143");
    typeInto(field("SMTP port"), "587");
    ASSERT_TRUE(pick(provider, "Other"));
    EXPECT_EQ(service_.mail->imapHost, "imap.gmx.net") << "Other keeps the servers";
    // "Other" in between does not count as a change of provider: 143 and 587 stay. Only the
    // different provider picked next brings 993 and 465.
    ASSERT_TRUE(pick(provider, "GMX"));
    EXPECT_EQ(service_.mail->imapPort, 143) << "the same provider again keeps the ports";
    EXPECT_EQ(service_.mail->smtpPort, 587);
    ASSERT_TRUE(pick(provider, "Posteo"));
    EXPECT_EQ(service_.mail->imapHost, "posteo.de");
    EXPECT_EQ(service_.mail->imapPort, 993);
    EXPECT_EQ(service_.mail->smtpPort, 465);

    // Ports outside 1 to 65535 and text that is no number are not stored.
    for (const char* text : { "0", "65536", "99x", "" }) {
        // A refused text leaves the last good port in place: after "99x" the account still has
        // 993, not 99.
        typeInto(field("IMAP port"), text);
        EXPECT_FALSE(fields_->portsAcceptable()) << text;
        EXPECT_EQ(service_.mail->imapPort, 993) << text;
    }
    // The upper end of the range is itself accepted, and a good value clears the earlier refusal.
    typeInto(field("IMAP port"), "65535");
    EXPECT_TRUE(fields_->portsAcceptable());
    EXPECT_EQ(service_.mail->imapPort, 65535);

    // Blanks are trimmed before storing, so three spaces count as no server.
    typeInto(field("IMAP server"), "   ");
    EXPECT_EQ(service_.mail->imapHost, "");
    EXPECT_FALSE(gtk_widget_get_sensitive(control("Test connection"))) << "no server to test";
}

} // namespace
} // namespace trellisbay::ui
