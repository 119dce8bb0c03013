// The service settings sheet on a real model over a scratch config.json and the harness's keyring:
// editing a copy, saving it, moving the service between groups and realms, the data actions and a
// service that is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_model_fixture.h"
#include "model/keychain_store.h"
#include "support/main_loop.h"
#include "ui/form_probe.h"
#include "ui/forms/service_fields.h"
#include "ui/forms/service_settings_sheet.h"

namespace trellisbay::ui {
namespace {

using namespace trellisbay::testing;
using namespace std::chrono_literals;

// Drives the sheet as a user would, through widgets looked up by name, and checks the outcome in
// the model, the keyring and the written configuration. The fixture holds a parent window and at
// most one sheet. open() replaces the sheet and sets the dismissal count back to zero, so a wait
// for a count of one concerns the sheet opened last. Saving, cancelling, closing and the data
// buttons all end a sheet through that same callback. The lookup helpers dereference the sheet, so
// a test has to call open() first.
class ServiceSettingsSheetTest : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before anything is built on the model.
        if (IsSkipped() || HasFailure())
            return;
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        initGtkForTests();
        parent_ = std::make_unique<Gtk::Window>();
        parent_->present();
    }

    void TearDown() override
    {
        // The sheet goes before its parent window, and both go before the base tears down, because
        // the sheet was given references to the window and the model. Draining the loop in between
        // lets work queued by the closing windows run first.
        closeAlerts();
        sheet_.reset();
        // TearDown also runs when SetUp returned early, and then there is no window.
        if (parent_)
            parent_->destroy();
        parent_.reset();
        drainMainLoop();
        AppModelFixture::TearDown();
    }

    void open(const model::Uuid& serviceID)
    {
        sheet_.reset();
        // Cleared after the old sheet is destroyed, so a dismissal reported on its way out cannot
        // count for the new one.
        dismissed_ = 0;
        auto window = makeServiceSettingsSheet(*parent_, *appModel, serviceID, [this] { ++dismissed_; });
        window->present();
        // Ownership passes from the factory's window pointer to sheet_. The static cast is not
        // checked at run time and relies on the factory building a ServiceSettingsSheet.
        sheet_.reset(static_cast<ServiceSettingsSheet*>(window.release()));
        ASSERT_TRUE(spinUntil([&] { return sheet_->get_mapped(); }, 10s));
    }

    // A name that matches nothing records a failure and still returns null. Where absence is an
    // expected outcome, use hasControl().
    GtkWidget* field(const std::string& name) const
    {
        GtkWidget* widget = shownField(GTK_WIDGET(sheet_->gobj()), name);
        EXPECT_NE(widget, nullptr) << "no field named " << name;
        return widget;
    }
    GtkWidget* toggle(const std::string& name) const
    {
        GtkWidget* widget = shownOfType(GTK_WIDGET(sheet_->gobj()), name, GTK_TYPE_SWITCH);
        EXPECT_NE(widget, nullptr) << "no switch named " << name;
        return widget;
    }
    GtkWidget* control(const std::string& name) const
    {
        GtkWidget* widget = shownNamed(GTK_WIDGET(sheet_->gobj()), name);
        EXPECT_NE(widget, nullptr) << "no control named " << name;
        return widget;
    }
    bool hasControl(const std::string& name) const
    {
        return shownNamed(GTK_WIDGET(sheet_->gobj()), name) != nullptr;
    }

    void saveAndWait()
    {
        // Checked first, so that a form that refuses its input fails here and not as a timeout.
        ASSERT_TRUE(sheet_->saveButton().is_sensitive());
        pressReturn(sheet_->gobj());
        // The count has to be exactly 1: a callback that fired twice before the next look would
        // fail the wait.
        ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 30s));
    }

    std::unique_ptr<Gtk::Window> parent_;
    std::unique_ptr<ServiceSettingsSheet> sheet_;
    int dismissed_ = 0;
};

TEST_F(ServiceSettingsSheetTest, EditsACopyThatOnlySaveHandsToTheModel)
{
    open(id("a1"));
    EXPECT_EQ(sheet_->title(), "a1");
    EXPECT_EQ(chosenIn(control("Realm")), "A");
    EXPECT_EQ(choicesOf(control("Group")), (std::vector<std::string> { "No group", "G1", "G2" }));
    EXPECT_EQ(chosenIn(control("Group")), "No group");
    EXPECT_TRUE(hasControl("Sign out and delete data\u2026"));
    EXPECT_TRUE(hasControl("Remove service\u2026"));
    screenshot(GTK_WIDGET(sheet_->gobj()), "service-settings");

    typeInto(field("Name"), "Renamed");
    EXPECT_EQ(sheet_->title(), "Renamed") << "the header follows the name";
    // A name of blanks only counts as empty and blocks saving.
    typeInto(field("Name"), " ");
    EXPECT_FALSE(sheet_->saveButton().is_sensitive());
    // A valid edit is back in place before Cancel, so the comparison below would show it if
    // cancelling saved.
    typeInto(field("Name"), "Renamed");
    click(control("Cancel"));
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));
    EXPECT_EQ(config().realms, initial.realms) << "cancel drops every edit";

    // Only the name: the service keeps its realm, group and place.
    open(id("a3"));
    typeInto(field("Name"), "a3 renamed");
    saveAndWait();
    // Entries read ID/group, or the ID alone without a group. They follow the ID and not the name,
    // so a3 still appears as a3, in third place.
    EXPECT_EQ(layout("A"), (std::vector<std::string> { "a1", "a2/G1", "a3/G1", "a4/G2" }));
    EXPECT_EQ(appModel->service(id("a3"))->name, "a3 renamed");

    // Another group of the same realm: moved into it, last of the realm.
    open(id("a1"));
    ASSERT_TRUE(pick(control("Group"), "G1"));
    gtk_switch_set_active(GTK_SWITCH(toggle("Private session")), TRUE);
    saveAndWait();
    // From first place without a group, a1 goes behind a3, the last service of G1, and stays ahead
    // of a4 in G2. That is also why the file check below looks at index 2.
    EXPECT_EQ(layout("A"), (std::vector<std::string> { "a2/G1", "a3/G1", "a1/G1", "a4/G2" }));
    EXPECT_TRUE(appModel->service(id("a1"))->isEphemeral);
    EXPECT_TRUE(onDisk().realms.front().services.at(2).isEphemeral) << "written to config.json";
}

TEST_F(ServiceSettingsSheetTest, AnotherRealmResetsTheGroupAndTheSelectionFollowsTheService)
{
    open(id("a2"));
    EXPECT_EQ(chosenIn(control("Group")), "G1");
    ASSERT_TRUE(pick(control("Realm"), "C"));
    EXPECT_FALSE(hasControl("Group")) << "realm C has no groups";
    EXPECT_EQ(sheet_->groupID(), std::nullopt);
    ASSERT_TRUE(pick(control("Realm"), "A"));
    // The earlier G1 is not remembered: leaving the realm cleared the group, and coming back
    // starts without one.
    EXPECT_EQ(chosenIn(control("Group")), "No group");
    ASSERT_TRUE(pick(control("Realm"), "C"));
    saveAndWait();
    EXPECT_EQ(layout("C"), (std::vector<std::string> { "a2" }));
    EXPECT_EQ(selection(), "A:a1") << "a service that was not selected leaves the selection alone";

    // The selection reads realm:service and is A:a1 at this point. Moving a1 itself must change
    // the realm half only, and a1 lands behind b1 and b2.
    open(id("a1"));
    ASSERT_TRUE(pick(control("Realm"), "B"));
    saveAndWait();
    EXPECT_EQ(layout("B"), (std::vector<std::string> { "b1", "b2", "a1" }));
    EXPECT_EQ(selection(), "B:a1") << "the selected service stays selected in its new realm";
}

TEST_F(ServiceSettingsSheetTest, DataActionsHandOverToTheConfirmation)
{
    open(id("b1"));
    click(control("Remove service\u2026"));
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));
    EXPECT_EQ(appModel->confirmation(), std::optional(app::Confirmation::deleteService(id("b1"))));
    EXPECT_TRUE(appModel->service(id("b1")).has_value()) << "nothing is removed before the confirmation";
    // Leaves no request pending, so the check further down can only see what the second button
    // sets.
    appModel->setConfirmation(std::nullopt);

    open(id("b2"));
    // Left unsaved, to show that the data button does not save on its way out.
    typeInto(field("Name"), "dropped");
    click(control("Sign out and delete data\u2026"));
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));
    EXPECT_EQ(appModel->confirmation(), std::optional(app::Confirmation::clearData(id("b2"))));
    EXPECT_EQ(appModel->service(id("b2"))->name, "b2") << "edits before the button are dropped";
}

TEST_F(ServiceSettingsSheetTest, AServiceThatIsGoneIsSaidSoAndTheSheetCloses)
{
    // A random ID matches no configured service, so the sheet starts in its vanished state.
    open(model::Uuid::random());
    EXPECT_TRUE(sheet_->showsVanished());
    screenshot(GTK_WIDGET(sheet_->gobj()), "service-vanished");
    EXPECT_TRUE(hasControl("Close"));
    EXPECT_FALSE(hasControl("Save"));
    ASSERT_TRUE(pressEscape(sheet_->gobj()));
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));

    // Removed while the sheet is open: the sheet says so instead of saving into nothing.
    open(id("b1"));
    typeInto(field("Name"), "too late");
    appModel->deleteService(id("b1"));
    // No main loop runs between the deletion and this check, so the sheet has to react within the
    // model's own call.
    EXPECT_TRUE(sheet_->showsVanished());
    click(control("Close"));
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));
    EXPECT_FALSE(appModel->service(id("b1")).has_value());
}

TEST_F(ServiceSettingsSheetTest, AMailPasswordIsStoredOnlyWhenTyped)
{
    auto config = initial;
    auto mail = makeService("m1", "", "imap");
    mail.mail = model::MailAccount {};
    mail.mail->email = "ann@example.org";
    mail.mail->imapHost = "IMAP.GMX.NET";
    mail.mail->smtpHost = "mail.gmx.net";
    mail.mail->imapPort = 143;
    mail.mail->smtpPort = 587;
    mail.mail->checkInterval = 2;
    // Off, so that no mailbox reaches out to the provider meanwhile.
    mail.isEnabled = false;
    config.realms.at(1).services.push_back(mail);
    start(config);
    // The password is kept in the keyring under the service's ID and is no part of the
    // configuration passed to start().
    ASSERT_TRUE(model::KeychainStore::setMailPassword("old password", mail.id));
    const auto inKeyring = [&] {
        auto data = model::KeychainStore::readData(model::KeychainStore::mailService, mail.id.str());
        return data ? std::string(data->begin(), data->end()) : std::string("(none)");
    };

    open(mail.id);
    EXPECT_FALSE(hasControl("Sign out and delete data\u2026")) << "mail services have no website data";
    EXPECT_TRUE(hasControl("Remove service\u2026"));
    EXPECT_FALSE(hasControl("Privacy") || hasControl("User agent"));
    EXPECT_EQ(chosenIn(control("Provider")), "GMX") << "servers in other letter case still match";
    EXPECT_EQ(textOf(field("IMAP port")), "143");
    EXPECT_EQ(chosenIn(control("Check for new mail")), "every 2 min");
    EXPECT_TRUE(sheet_->saveButton().is_sensitive()) << "an empty new password keeps the stored one";
    // Changes an unrelated field only, so the checks after saving show that password, port and
    // interval survive a save that did not touch them.
    typeInto(field("Your name"), "Ann");
    saveAndWait();
    EXPECT_EQ(inKeyring(), "old password");
    EXPECT_EQ(appModel->service(mail.id)->mail->displayName, "Ann");
    EXPECT_EQ(appModel->service(mail.id)->mail->imapPort, 143) << "the provider's ports are not rewritten";
    EXPECT_EQ(appModel->service(mail.id)->mail->checkInterval, 2);

    open(mail.id);
    typeInto(field("New password"), "new password");
    typeInto(field("SMTP port"), "65536");
    EXPECT_FALSE(sheet_->saveButton().is_sensitive()) << "ports end at 65535";
    // A port in range is needed again before saveAndWait(), which insists on a sensitive save
    // button.
    typeInto(field("SMTP port"), "465");
    typeInto(field("SMTP server"), "  smtp.example.org \n");
    saveAndWait();
    EXPECT_EQ(inKeyring(), "new password");
    EXPECT_EQ(appModel->service(mail.id)->mail->smtpHost, "smtp.example.org") << "stored trimmed";
    // The entry lies in the harness's keyring and not in the model, so it would outlast this test.
    model::KeychainStore::removeMailPassword(mail.id);
}

} // namespace
} // namespace trellisbay::ui
