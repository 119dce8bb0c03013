// The add-service sheet on a real model over a scratch config.json and the harness's keyring: the
// catalogue search, adding web and mail services as a user would, and what a failure leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_model_fixture.h"
#include "model/keychain_store.h"
#include "support/locked_secret_store.h"
#include "support/main_loop.h"
#include "support/translations.h"
#include "ui/form_probe.h"
#include "ui/forms/add_service_sheet.h"
#include "ui/forms/mail_account_fields.h"
#include "ui/forms/new_service_form.h"
#include "ui/forms/service_card.h"
#include "ui/forms/service_fields.h"
#include "ui/forms/service_settings_sheet.h"
#include "web/user_agent.h"

// Last: Xlib's macros clash with the declarations above.
#include "support/x_keyboard.h"

namespace trellisbay::ui {
namespace {

using namespace trellisbay::testing;
using namespace std::chrono_literals;

// Keeps one mapped sheet over a visible parent window and counts its dismissals. SetUp opens the
// first sheet; a test that needs another calls open() again, which replaces the sheet and starts
// the count from zero. The mail tests derive from this fixture.
class AddServiceSheetTest : public app::testing::AppModelFixture {
protected:
    void SetUp() override
    {
        AppModelFixture::SetUp();
        // A skip or a fatal failure in the base SetUp ends only that function, so it has to be
        // asked for here before anything is built on the model.
        if (IsSkipped() || HasFailure())
            return;
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        initGtkForTests();
        parent_ = std::make_unique<Gtk::Window>();
        parent_->set_default_size(900, 700);
        parent_->present();
        open();
    }

    void TearDown() override
    {
        // googletest runs TearDown after a skipped or failed SetUp too, so each step has to cope
        // with windows that were never made.
        closeAlerts();
        // The secret store is set on the class and would outlast this fixture: a locked store put
        // in by one test must not reach the next.
        model::KeychainStore::setSecretStore(nullptr);
        // The sheet was made with the parent window and the model, so it goes before both the
        // parent and the base fixture's clean-up.
        sheet_.reset();
        if (parent_)
            parent_->destroy();
        parent_.reset();
        // Runs what the closed windows have left queued before the base fixture cleans up.
        drainMainLoop();
        AppModelFixture::TearDown();
    }

    void open()
    {
        // The count is zeroed only after the old sheet is gone, so nothing that sheet reports on
        // its way out counts for the new one.
        sheet_.reset();
        dismissed_ = 0;
        window_ = makeAddServiceSheet(*parent_, *appModel, [this] { ++dismissed_; });
        window_->present();
        // The factory returns a plain window. Ownership moves to sheet_ and window_ is empty from
        // here on, so there is one owner. The cast is not checked at run time: the factory has to
        // make an AddServiceSheet.
        sheet_.reset(static_cast<AddServiceSheet*>(window_.release()));
        ASSERT_TRUE(spinUntil([&] { return sheet_->get_mapped(); }, 10s));
    }

    GtkWidget* root() const { return GTK_WIDGET(sheet_->gobj()); }
    // A missing field is recorded as a failure with its name, and null is returned; the calling
    // test is not stopped by it.
    GtkWidget* field(const std::string& name) const
    {
        GtkWidget* widget = shownField(root(), name);
        EXPECT_NE(widget, nullptr) << "no field named " << name;
        return widget;
    }
    GtkWidget* toggle(const std::string& name) const
    {
        // Asks for the widget type as well as the name, because callers cast the result to
        // GtkSwitch.
        GtkWidget* widget = shownOfType(root(), name, GTK_TYPE_SWITCH);
        EXPECT_NE(widget, nullptr) << "no switch named " << name;
        return widget;
    }
    GtkWidget* control(const std::string& name) const
    {
        GtkWidget* widget = shownNamed(root(), name);
        EXPECT_NE(widget, nullptr) << "no control named " << name;
        return widget;
    }
    static bool sameConfig(const model::AppConfig& a, const model::AppConfig& b)
    {
        // Compares the realms and the two selections only; a difference in another part of the
        // configuration goes unnoticed.
        return a.realms == b.realms && a.selectedRealmID == b.selectedRealmID
            && a.selectedServiceID == b.selectedServiceID;
    }
    // Names the type of the focused widget for failure messages, so a focus that went astray can
    // be found from the log.
    std::string focusName() const
    {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(sheet_->gobj()));
        return focus ? G_OBJECT_TYPE_NAME(focus) : "nothing";
    }
    // Also false while the catalogue is shown, since there is no form then.
    bool addEnabled() const { return sheet_->form() && sheet_->form()->addButton().is_sensitive(); }

    void search(const std::string& text) { sheet_->searchEntry().set_text(text); }

    // The form is expected right after the click, without waiting. The assertions end this helper
    // alone, not the test that called it.
    void chooseCard(const std::string& typeID)
    {
        auto* card = sheet_->card(typeID);
        ASSERT_NE(card, nullptr);
        click(GTK_WIDGET(card->gobj()));
        ASSERT_NE(sheet_->form(), nullptr);
    }

    // The service that the last add stored: found in the model by name.
    std::optional<model::ServiceInstance> added(const std::string& name) const
    {
        // The first match in realm order is returned, as a copy, so a test needs a name that no
        // other service bears. The comparison is exact: " Team chat " is found only with its
        // blanks.
        for (const auto& realm : config().realms)
            for (const auto& service : realm.services)
                if (service.name == name)
                    return service;
        return std::nullopt;
    }

    std::unique_ptr<Gtk::Window> parent_;
    // Holds the new sheet only between the factory call and the hand-over to sheet_ in open().
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<AddServiceSheet> sheet_;
    // Dismissals since the last open(). A finished add and Escape both raise it, so tests wait for
    // exactly 1.
    int dismissed_ = 0;
};

TEST_F(AddServiceSheetTest, SearchFiltersTheCatalogueByNameOrSummaryIgnoringCase)
{
    std::vector<std::string> everything;
    for (const auto& type : model::ServiceType::catalog())
        everything.push_back(type.id);
    // With an empty search the whole catalogue is shown. Only the number is compared here; the
    // fixed parts of the order are checked by the category list and by "custom" coming last.
    EXPECT_EQ(sheet_->shownTypeIDs().size(), everything.size());
    EXPECT_EQ(sheet_->shownCategories(),
        (std::vector<std::string> {
            "Messaging", "Work", "Mail", "Calendar", "Social", "Open protocols", "Other" }));
    EXPECT_EQ(sheet_->shownTypeIDs().back(), "custom");
    screenshot(root(), "add-service-catalogue");

    struct Case {
        const char* search;
        std::vector<std::string> categories;
        std::vector<std::string> types;
    };
    // "workspace" is not part of the name Slack, so that hit comes from the summary. " slack"
    // finds nothing because the blank counts as part of the search text. A category without a hit
    // disappears along with its cards, hence the empty lists.
    for (const auto& [text, categories, types] : {
             Case { "workspace", { "Work" }, { "slack" } },
             Case { "WORKSPACE", { "Work" }, { "slack" } },
             Case { "SLACK", { "Work" }, { "slack" } },
             Case { " slack", {}, {} },
             Case { "zzzz", {}, {} },
             Case { "CALENDAR", { "Calendar" }, { "outlookCalendar", "googleCalendar", "icloudCalendar" } },
         }) {
        search(text);
        EXPECT_EQ(sheet_->shownCategories(), categories) << text;
        EXPECT_EQ(sheet_->shownTypeIDs(), types) << text;
    }

    // Return in the search opens the first card shown; back keeps the search, a new form starts afresh.
    search("slack");
    // Emits the entry's own signal in place of a key press; the test with the X keyboard covers
    // the real key.
    g_signal_emit_by_name(sheet_->searchEntry().gobj(), "activate");
    ASSERT_NE(sheet_->form(), nullptr);
    EXPECT_EQ(sheet_->form()->service().typeID, "slack");
    typeInto(field("Name"), "Typed before going back");
    // Kept to show that going back discards the form: choosing the card again must give another id
    // and the standard name "Slack", not the text typed above.
    const auto firstID = sheet_->form()->service().id;
    click(shownNamed(root(), "Back"));
    EXPECT_EQ(sheet_->form(), nullptr);
    EXPECT_EQ(sheet_->searchEntry().get_text(), "slack");
    chooseCard("slack");
    EXPECT_EQ(sheet_->form()->service().name, "Slack");
    EXPECT_NE(sheet_->form()->service().id, firstID);
    EXPECT_EQ(dismissed_, 0);
}

TEST_F(AddServiceSheetTest, AddsAWebServiceToTheChosenRealmWithReturn)
{
    chooseCard("slack");
    // A copy of the service as the form first offers it, taken before anything is typed, so the
    // checks below are about the defaults.
    const auto fresh = sheet_->form()->service();
    EXPECT_TRUE(
        fresh.isEnabled && !fresh.isMuted && fresh.showsBadge && !fresh.isEphemeral && fresh.blocksTrackers);
    EXPECT_EQ(fresh.notificationPreview, model::NotificationPreview::senderOnly);
    EXPECT_EQ(fresh.mediaPolicy, model::MediaPolicy::ask);
    // The service and its data store are identified separately; a new service must not use one id
    // for both.
    EXPECT_NE(fresh.id, fresh.dataStoreID);
    EXPECT_EQ(fresh.variantID, std::optional<std::string>("web"));

    GtkWidget* realm = control("Realm");
    EXPECT_EQ(choicesOf(realm), (std::vector<std::string> { "A", "B", "C" }));
    EXPECT_EQ(chosenIn(realm), "A") << "the selected realm comes first";
    EXPECT_TRUE(addEnabled());

    // Blank names and unusable own addresses keep "Add" from running, by button and by Return alike.
    struct Step {
        const char* control;
        const char* text;
        bool enabled;
    };
    for (const auto& [name, text, enabled] :
        { Step { "Name", "   ", false }, Step { "Name", " Team chat ", true },
            Step { "Own address (optional)", "ftp://files.example.org", false },
            Step { "Own address (optional)", "HTTP://chat.example.org", true },
            Step { "Own address (optional)", "", true } }) {
        typeInto(field(name), text);
        EXPECT_EQ(addEnabled(), enabled) << name << " = \"" << text << "\"";
        if (!enabled) {
            pressReturn(sheet_->gobj());
            EXPECT_FALSE(added(" Team chat ").has_value());
        }
    }
    // An http address is accepted, but with a warning. The warning must follow the field and
    // disappear once the address is cleared.
    typeInto(field("Own address (optional)"), "http://chat.example.org");
    EXPECT_NE(shownNamed(root(), "Not encrypted: everything you send can be read on the way."), nullptr);
    typeInto(field("Own address (optional)"), "");
    EXPECT_EQ(shownNamed(root(), "Not encrypted: everything you send can be read on the way."), nullptr);
    const char* agentHint = gtk_widget_get_tooltip_text(field("User agent"));
    EXPECT_NE(std::string(agentHint ? agentHint : "").find(web::kDefaultUserAgent), std::string::npos)
        << "the hint names what an empty field sends";
    // A line break would end the header line that carries the user agent, so the form has to
    // refuse the text and not pass it on.
    typeInto(field("User agent"), "Agent/1\nX-Injected: 1");
    EXPECT_FALSE(addEnabled()) << "a user agent with a line break is refused";
    // The blanks around it are dropped on the way to the model, which ends up with "Agent/1". The
    // name is treated differently and keeps its blanks.
    typeInto(field("User agent"), "  Agent/1  ");
    // The switch is the reverse of the stored flag: notifications off means isMuted is true.
    gtk_switch_set_active(GTK_SWITCH(toggle("Show notifications")), FALSE);
    // B is not the preselected realm, so finding the service there proves that the picker decides,
    // and not the current selection.
    ASSERT_TRUE(pick(realm, "B"));
    ASSERT_TRUE(addEnabled());
    screenshot(root(), "new-web-service");

    pressReturn(sheet_->gobj());
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));
    const auto service = added(" Team chat ");
    ASSERT_TRUE(service.has_value()) << "the name goes to the model as typed";
    EXPECT_EQ(appModel->realmContainingService(service->id)->id, id("B"));
    EXPECT_EQ(config().selectedServiceID, service->id);
    EXPECT_EQ(service->userAgent, std::optional<std::string>("Agent/1"));
    EXPECT_TRUE(service->isMuted);
    EXPECT_EQ(service->customURL, std::optional<std::string>(""));
    bool onDiskToo = false;
    // Looks for a service equal in all that its comparison covers, not just one of the same name,
    // so a setting lost in writing would show.
    for (const auto& stored : onDisk().realms)
        for (const auto& s : stored.services)
            onDiskToo = onDiskToo || s == *service;
    EXPECT_TRUE(onDiskToo) << "config.json holds the new service";
}

// Return on a card, as the X server delivers it, opens the form with the keyboard in its first field.
TEST_F(AddServiceSheetTest, ReturnOnACardOpensTheFormWithTheFocusInIt)
{
    XKeyboard keyboard;
    // Under the harness a missing XTest is a failure, so this test cannot drop out unnoticed
    // there; elsewhere it is only skipped.
    if (!keyboard.available()) {
        if (underPeerHarness())
            FAIL() << "the harness's X display offers no XTest (libXtst.so.6 with XTestFakeKeyEvent)";
        GTEST_SKIP() << "needs an X display with the XTest extension";
    }
    // The X server sends keys to the window with the input focus, so the sheet has to have it, and
    // be active, before the first press.
    keyboard.focus(sheet_->get_surface()->gobj());
    ASSERT_TRUE(spinUntil([&] { return sheet_->is_active(); }, 10s));
    // On a card, and in the search field, where Return chooses the first card left.
    for (const char* typeID : { "slack", "custom", "" }) {
        SCOPED_TRACE(typeID);
        // From the second round on, the form opened by the round before is still there and has to
        // be left first.
        if (sheet_->form())
            click(control("Back"));
        // The empty id stands for the search field. That round has to come last: going back keeps
        // the search text, which would still filter the cards in a round after it.
        if (*typeID) {
            auto* card = sheet_->card(typeID);
            ASSERT_NE(card, nullptr);
            ASSERT_TRUE(card->grab_focus());
        } else {
            search("linkedin");
            ASSERT_TRUE(sheet_->searchEntry().grab_focus());
        }
        keyboard.press({}, XK_Return);
        ASSERT_TRUE(spinUntil([&] { return sheet_->form() != nullptr; }, 10s));
        GtkWidget* fields = GTK_WIDGET(sheet_->form()->fields().gobj());
        // The focus may arrive after the form does, so it is waited for. It is looked for anywhere
        // below the fields, because GTK gives it to the text widget inside an entry and not to the
        // entry itself.
        EXPECT_TRUE(spinUntil(
            [&] {
                GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(sheet_->gobj()));
                return focus && gtk_widget_is_ancestor(focus, fields);
            },
            10s))
            << "the focus is on a " << focusName();
    }
}

TEST_F(AddServiceSheetTest, TheCustomWebsiteNeedsAnAddressAndEscapeAddsNothing)
{
    chooseCard("custom");
    EXPECT_EQ(shownNamed(root(), "Type"), nullptr) << "one variant: no type picker";
    EXPECT_FALSE(addEnabled());
    typeInto(field("Address"), "chat.example.org");
    EXPECT_TRUE(addEnabled()) << "https:// goes in front of a bare host";
    // A copy from before Escape, with the form complete and ready to add, so a service stored by
    // mistake would show as a difference.
    const auto before = config();
    ASSERT_TRUE(pressEscape(sheet_->gobj()));
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));
    EXPECT_TRUE(sameConfig(config(), before));

    // open() has set the count back to zero, so the 1 awaited below belongs to this second sheet,
    // closed with no form open.
    open();
    ASSERT_TRUE(pressEscape(sheet_->gobj())) << "Escape in the catalogue closes the sheet too";
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));
}

// Every web entry of the catalogue is added from its card and then edited in its settings sheet, as a
// user would; the mail entries are the mail tests' below.
TEST_F(AddServiceSheetTest, EveryWebEntryOfTheCatalogueIsAddedAndEdited)
{
    // Counts the entries actually tried. Without the check on it after the loop, a catalogue with
    // no web entries would pass.
    int web = 0;
    for (const auto& type : model::ServiceType::catalog()) {
        if (type.kind != model::ServiceType::Kind::web)
            continue;
        SCOPED_TRACE(type.id);
        ++web;
        // The sheet of the round before has been dismissed by its add, so each entry starts from a
        // new sheet and a count of zero.
        open();
        chooseCard(type.id);
        // The type id makes the name unique, which the lookup by name relies on both here and in
        // the check of the file below.
        const std::string name = "Copy of " + type.id;
        typeInto(field("Name"), name);
        // Entries without a standard address, and any website, need one.
        if (!addEnabled())
            typeInto(field("Address"), "https://chat.example.org");
        ASSERT_TRUE(addEnabled());
        pressReturn(sheet_->gobj());
        ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 10s));
        const auto service = added(name);
        ASSERT_TRUE(service.has_value());
        EXPECT_EQ(service->typeID, type.id);
        EXPECT_EQ(config().selectedServiceID, service->id);

        // Declared before the settings sheet because the callback writes to it: locals are
        // destroyed in reverse order, so the counter outlives the sheet.
        int edited = 0;
        auto settings = makeServiceSettingsSheet(*parent_, *appModel, service->id, [&] { ++edited; });
        settings->present();
        ASSERT_TRUE(spinUntil([&] { return settings->get_mapped(); }, 10s));
        // The fixture's lookups search the add sheet, so the settings sheet needs a root of its
        // own.
        GtkWidget* settingsRoot = GTK_WIDGET(settings->gobj());
        GtkWidget* nameField = shownField(settingsRoot, "Name");
        ASSERT_NE(nameField, nullptr);
        typeInto(nameField, name + " edited");
        GtkWidget* save = shownNamed(settingsRoot, "Save");
        ASSERT_NE(save, nullptr);
        click(save);
        ASSERT_TRUE(spinUntil([&] { return edited == 1; }, 10s));
        // Asks the model again, since `service` is a copy from before the edit and still has the
        // old name.
        EXPECT_EQ(appModel->service(service->id)->name, name + " edited");
        EXPECT_EQ(appModel->service(service->id)->typeID, type.id);
    }
    EXPECT_GT(web, 10);
    // Checked after the last edit and not inside the loop, so an entry that a later save dropped
    // from the file is noticed too. For the type "slack" the name looked for is "Copy of slack
    // edited".
    bool allOnDisk = true;
    for (const auto& type : model::ServiceType::catalog())
        if (type.kind == model::ServiceType::Kind::web)
            allOnDisk = allOnDisk && [&] {
                for (const auto& realm : onDisk().realms)
                    for (const auto& service : realm.services)
                        if (service.name == "Copy of " + type.id + " edited")
                            return true;
                return false;
            }();
    EXPECT_TRUE(allOnDisk) << "config.json holds every edited service";
}

// Adds what the mail tests share: a form filled in up to the point where "Add" is enabled, and a
// direct look into the keyring under the service's id.
class AddMailServiceTest : public AddServiceSheetTest {
protected:
    // Fills in a complete mail account of a known provider, password included.
    void fillMailForm(const std::string& password)
    {
        chooseCard("imap");
        EXPECT_FALSE(addEnabled());
        GtkWidget* provider = control("Provider");
        EXPECT_EQ(chosenIn(provider), "Other");
        EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(field("IMAP port"))), std::string("993"));
        EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(field("SMTP port"))), std::string("465"));
        EXPECT_FALSE(gtk_widget_get_sensitive(control("Test connection"))) << "no IMAP server yet";
        // Choosing a provider fills in both servers but no personal data, so "Add" still waits for
        // the address, the user name and the password.
        ASSERT_TRUE(pick(provider, "GMX"));
        EXPECT_EQ(textOf(field("IMAP server")), "imap.gmx.net");
        EXPECT_EQ(textOf(field("SMTP server")), "mail.gmx.net");
        typeInto(field("Email address"), "ann@example.org");
        typeInto(field("User name"), "ann@example.org");
        EXPECT_FALSE(addEnabled()) << "a new mail service needs its password";
        // Each refusal is tested with a single thing wrong. Port 0 is typed before the password,
        // so once the password is there the port is the only obstacle, and putting 993 back must
        // enable "Add".
        typeInto(field("IMAP port"), "0");
        typeInto(field("Password"), password);
        EXPECT_FALSE(addEnabled()) << "port 0";
        typeInto(field("IMAP port"), "993");
        EXPECT_TRUE(addEnabled());
        screenshot(root(), "new-mail-service");
    }

    // Reads the entry stored under the service's id, past the form and the model. Nothing found
    // gives nullopt, which differs from a stored but empty password.
    static std::optional<std::string> inKeyring(const model::Uuid& id)
    {
        auto data = model::KeychainStore::readData(model::KeychainStore::mailService, id.str());
        if (!data)
            return std::nullopt;
        return std::string(data->begin(), data->end());
    }
};

TEST_F(AddMailServiceTest, StoresThePasswordInTheKeyringAndAddsTheService)
{
    fillMailForm("s3cret pw");
    // Noted while the form is still there. The stored service keeps the id it had in the form, and
    // the keyring entry is filed under that id.
    const auto serviceId = sheet_->form()->service().id;
    click(control("Add"));
    ASSERT_TRUE(spinUntil([&] { return dismissed_ == 1; }, 30s));
    const auto service = appModel->service(serviceId);
    ASSERT_TRUE(service.has_value());
    ASSERT_TRUE(service->mail.has_value());
    EXPECT_EQ(service->mail->imapHost, "imap.gmx.net");
    EXPECT_EQ(service->mail->email, "ann@example.org");
    EXPECT_EQ(appModel->realmContainingService(serviceId)->id, id("A"));
    EXPECT_EQ(inKeyring(serviceId), std::optional<std::string>("s3cret pw"));
    // The keyring is not part of the scratch configuration, so the test takes its own entry out
    // again.
    model::KeychainStore::removeMailPassword(serviceId);
}

TEST_F(AddMailServiceTest, AFailedAddRemovesThePasswordAgain)
{
    fillMailForm("stored then removed");
    // The target has to be a realm the test can delete; A, the selected one, is left alone.
    ASSERT_TRUE(pick(control("Realm"), "C"));
    const auto serviceId = sheet_->form()->service().id;
    click(control("Add"));
    // The realm goes while the password is being stored.
    appModel->deleteRealm(id("C"));
    ASSERT_TRUE(spinUntil([&] { return !shownAlerts().empty(); }, 30s));
    EXPECT_EQ(shownAlerts().front().heading, "The service could not be added.");
    EXPECT_FALSE(appModel->service(serviceId).has_value());
    EXPECT_EQ(dismissed_, 0) << "the sheet stays open";
    // The alert does not prove that the password is gone already, so its removal is waited for
    // separately.
    EXPECT_TRUE(spinUntil([&] { return !inKeyring(serviceId).has_value(); }, 30s))
        << "no password without a service";
}

TEST_F(AddMailServiceTest, AKeychainFailureKeepsTheSheetOpenWithItsAlert)
{
    fillMailForm("never stored");
    // Put in only after the form is complete, so the add is what meets the locked keyring.
    // TearDown takes it out again.
    model::KeychainStore::setSecretStore(std::make_shared<trellisbay::testing::LockedSecretStore>());
    const auto before = config();
    click(control("Add"));
    ASSERT_TRUE(spinUntil([&] { return !shownAlerts().empty(); }, 30s));
    const auto alert = shownAlerts().front();
    EXPECT_EQ(alert.heading, "The password could not be saved in the keyring.");
    EXPECT_EQ(alert.body,
        "Nothing was changed. Check that the keyring of your desktop session is unlocked and try again.");
    // The password is stored before the service is added, so a refusal at that point must leave
    // the realms and the selection untouched.
    EXPECT_TRUE(sameConfig(config(), before));
    EXPECT_EQ(dismissed_, 0);
    ASSERT_NE(sheet_->form(), nullptr);
    EXPECT_EQ(sheet_->form()->fields().password(), "never stored") << "everything typed stays";
    EXPECT_TRUE(addEnabled()) << "the user may try again";
}

TEST_F(AddMailServiceTest, TheSheetSpeaksGerman)
{
    ASSERT_TRUE(useBuildCatalogues()) << "TRELLISBAY_LOCALEDIR is not set";
    // Has to come before switchLanguage(), which sets whatever domain is current once more.
    textdomain("trellisbay");
    switchLanguage("de");
    // The sheet from SetUp got its texts before the switch, so a new one is needed to see the
    // German ones.
    open();
    EXPECT_EQ(sheet_->get_title(), "Dienst hinzuf\u00fcgen");
    EXPECT_NE(shownNamed(root(), "Suchen"), nullptr);
    EXPECT_NE(shownNamed(root(), "Abbrechen"), nullptr);
    screenshot(root(), "add-service-catalogue-de");
    chooseCard("imap");
    for (const char* name : { "Bereich", "Anbieter", "E-Mail-Adresse", "Passwort", "Verbindung testen",
             "Benachrichtigungen zeigen", "Zur\u00fcck", "Hinzuf\u00fcgen" })
        EXPECT_NE(shownNamed(root(), name), nullptr) << name;
    EXPECT_NE(shownField(root(), "IMAP-Server"), nullptr);
    screenshot(root(), "new-mail-service-de");
    // LANGUAGE belongs to the whole process; left at "de" it would break the English texts that
    // other tests compare.
    switchLanguage(nullptr);
}

} // namespace
} // namespace trellisbay::ui
