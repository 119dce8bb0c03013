/*
 * Fills widgets from the mail account of a borrowed service and writes the user's edits back to
 * it. An edit goes through editAccount, which stores a changed copy, refreshes the test controls
 * and tells the owner; showAccount carries values the other way, with updating_ set so that the
 * signals this raises are not taken for edits. Picking a provider uses both in turn. The
 * connection test works on copies and reaches the view again through a weak handle, so it can
 * outlast the view. The typed password stays apart from the account, in password_.
 */
#include "ui/forms/mail_account_fields.h"

#include <adwaita.h>
#include <glib.h>

#include <algorithm>
#include <array>

#include "mail/mail_center.h"
#include "model/i18n.h"
#include "model/keychain_store.h"
#include "platform/main_loop.h"
#include "ui/forms/form_rows.h"
#include "ui/forms/mail_preset.h"
#include "ui/forms/service_forms.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace rows = form_rows;

namespace {

// In minutes. A stored interval that is not listed here is added to the row by showAccount.
constexpr std::array<std::int64_t, 5> kIntervals { 1, 5, 15, 30, 60 };

std::string intervalTitle(std::int64_t minutes)
{
    // The cast makes the argument match %lld on platforms where std::int64_t is a plain long. The
    // buffer belongs to the caller, so it is copied before g_free.
    char* text = g_strdup_printf(tr("every %lld min"), static_cast<long long>(minutes));
    std::string result = text;
    g_free(text);
    return result;
}

} // namespace

// Returns a reference to one shared function object, built on first use. Assigning through the
// reference therefore replaces the tester for later tests of every form in the process.
MailAccountFields::Tester& MailAccountFields::tester()
{
    static Tester shared = [](model::MailAccount account, std::string password,
                               std::function<void(std::optional<std::string>)> done) {
        mail::MailCenter::testConnection(std::move(account), std::move(password), std::move(done));
    };
    return shared;
}

MailAccountFields* MailAccountFields::create(
    model::ServiceInstance& service, bool isNew, std::function<void()> changed)
{
    return buildView<MailAccountFields>("/de/pellworth/trellisbay/ui/mail_account_fields.ui",
        "mail_account_fields", service, isNew, std::move(changed));
}

MailAccountFields::MailAccountFields(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
    model::ServiceInstance& service, bool isNew, std::function<void()> changed)
    : Gtk::Box(box)
    , service_(service)
    , isNew_(isNew)
    , changed_(std::move(changed))
    , providerRow_(rows::widget(builder, "provider_row"))
    , nameRow_(rows::widget(builder, "name_row"))
    , emailRow_(rows::widget(builder, "email_row"))
    , usernameRow_(rows::widget(builder, "username_row"))
    , passwordRow_(rows::widget(builder, "password_row"))
    , note_(builder->get_widget<Gtk::Label>("preset_note"))
    , imapHost_(builder->get_widget<Gtk::Entry>("imap_host"))
    , imapPort_(builder->get_widget<Gtk::Entry>("imap_port"))
    , smtpHost_(builder->get_widget<Gtk::Entry>("smtp_host"))
    , smtpPort_(builder->get_widget<Gtk::Entry>("smtp_port"))
    , intervalRow_(rows::widget(builder, "interval_row"))
    , testButton_(builder->get_widget<Gtk::Button>("test_button"))
    , spinner_(builder->get_widget<Gtk::Spinner>("test_spinner"))
    , result_(builder->get_widget<Gtk::Label>("test_result"))
{
    rows::setTitle(providerRow_, tr("Provider"));
    rows::setTitle(nameRow_, tr("Your name"));
    rows::setTitle(emailRow_, tr("Email address"));
    rows::setTitle(usernameRow_, tr("User name"));
    gtk_widget_set_tooltip_text(usernameRow_, tr("usually the email address"));
    // The stored password is never shown here. For an existing account an empty field means "keep
    // it", and testConnection reads it that way too.
    rows::setTitle(passwordRow_, isNew_ ? tr("Password") : tr("New password"));
    rows::nameRowButtons(passwordRow_);
    if (!isNew_)
        gtk_widget_set_tooltip_text(passwordRow_, tr("Leave empty to keep the stored password."));
    // The rows' titles stand for their host fields, which carry the names for assistive technology.
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(rows::widget(builder, "imap_row")), tr("IMAP server"));
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(rows::widget(builder, "smtp_row")), tr("SMTP server"));
    rows::name(*imapHost_, tr("IMAP server"));
    rows::name(*smtpHost_, tr("SMTP server"));
    rows::name(*imapPort_, tr("IMAP port"));
    rows::name(*smtpPort_, tr("SMTP port"));
    rows::setTitle(intervalRow_, tr("Check for new mail"));
    testButton_->set_label(tr("Test connection"));
    rows::name(*testButton_, tr("Test connection"));

    std::vector<std::string> providers;
    for (const auto& preset : MailPreset::all())
        providers.push_back(preset.label);
    // The fields are filled and the provider is selected before the handlers below are connected,
    // so building the view neither edits the service nor runs changed_.
    showAccount();
    // Starts on the last entry, "other"; the loop below moves the selection to the detected
    // provider.
    rows::setChoices(providerRow_, providers, static_cast<guint>(providers.size() - 1));
    // The provider the stored servers belong to; choosing it changes nothing (applyPreset's guard).
    preset_ = MailPreset::detect(account());
    for (std::size_t i = 0; i < MailPreset::all().size(); ++i)
        if (MailPreset::all()[i].id == preset_)
            adw_combo_row_set_selected(ADW_COMBO_ROW(providerRow_), static_cast<guint>(i));
    showPresetNote();
    showTest();

    rows::onSelected(providerRow_, [this] { providerPicked(); });
    rows::onSelected(intervalRow_, [this] { intervalPicked(); });
    rows::onTextChanged(nameRow_, [this] {
        if (!updating_)
            editAccount([&](auto& account) { account.displayName = rows::text(nameRow_); });
    });
    rows::onTextChanged(emailRow_, [this] {
        if (!updating_)
            editAccount([&](auto& account) { account.email = rows::text(emailRow_); });
    });
    rows::onTextChanged(usernameRow_, [this] {
        if (!updating_)
            editAccount([&](auto& account) { account.username = rows::text(usernameRow_); });
    });
    // The password is no part of the account, so it bypasses editAccount and tells the owner
    // directly. It needs no updating_ check because showAccount leaves this row alone.
    rows::onTextChanged(passwordRow_, [this] {
        password_ = rows::text(passwordRow_);
        if (changed_)
            changed_();
    });
    imapHost_->signal_changed().connect([this] {
        if (!updating_)
            editAccount([&](auto& account) {
                // The account gets the form that storedHost returns, while the entry keeps what
                // was typed.
                account.imapHost = service_forms::storedHost(imapHost_->get_text().raw());
            });
    });
    smtpHost_->signal_changed().connect([this] {
        if (!updating_)
            editAccount([&](auto& account) {
                account.smtpHost = service_forms::storedHost(smtpHost_->get_text().raw());
            });
    });
    imapPort_->signal_changed().connect([this] { portEdited(*imapPort_, true); });
    smtpPort_->signal_changed().connect([this] { portEdited(*smtpPort_, false); });
    testButton_->signal_clicked().connect(sigc::mem_fun(*this, &MailAccountFields::testConnection));
}

MailAccountFields::~MailAccountFields() = default;

// Returns a copy. A service without a mail account reads as a default one, and nothing is stored
// until editAccount writes the copy back.
model::MailAccount MailAccountFields::account() const
{
    return service_.mail.value_or(model::MailAccount {});
}

// Every change to the account passes through here. The first edit also gives a service without an
// account one of its own. The test button is refreshed because it depends on the IMAP host, and
// changed_ comes last so that the owner sees the stored edit.
void MailAccountFields::editAccount(const std::function<void(model::MailAccount&)>& edit)
{
    auto account = this->account();
    edit(account);
    service_.mail = account;
    showTest();
    if (changed_)
        changed_();
}

void MailAccountFields::showAccount()
{
    const auto shown = account();
    // Setting a text raises the same signal as typing. Without the flag the handlers would treat
    // these values as edits and run changed_ for them.
    updating_ = true;
    rows::setText(nameRow_, shown.displayName);
    rows::setText(emailRow_, shown.email);
    rows::setText(usernameRow_, shown.username);
    imapHost_->set_text(shown.imapHost);
    smtpHost_->set_text(shown.smtpHost);
    imapPort_->set_text(std::to_string(shown.imapPort));
    smtpPort_->set_text(std::to_string(shown.smtpPort));
    // Validity is worked out here as well, since portEdited returns early while updating_ is set.
    imapPortValid_ = service_forms::isValidPort(shown.imapPort);
    smtpPortValid_ = service_forms::isValidPort(shown.smtpPort);
    rows::markInvalid(GTK_WIDGET(imapPort_->gobj()), !imapPortValid_);
    rows::markInvalid(GTK_WIDGET(smtpPort_->gobj()), !smtpPortValid_);

    // An interval outside the offered ones stays as stored until the user picks another.
    intervals_.assign(kIntervals.begin(), kIntervals.end());
    // With 10 stored, the list becomes 1, 5, 15, 30, 60, 10 and position 5 is selected. intervals_
    // keeps the order of the row's titles, so intervalPicked can use the position as an index.
    if (std::find(intervals_.begin(), intervals_.end(), shown.checkInterval) == intervals_.end())
        intervals_.push_back(shown.checkInterval);
    std::vector<std::string> titles;
    for (auto minutes : intervals_)
        titles.push_back(intervalTitle(minutes));
    const auto at = std::find(intervals_.begin(), intervals_.end(), shown.checkInterval) - intervals_.begin();
    rows::setChoices(intervalRow_, titles, static_cast<guint>(at));
    updating_ = false;
}

void MailAccountFields::providerPicked()
{
    if (updating_)
        return;
    const guint index = rows::selected(providerRow_);
    if (index >= MailPreset::all().size())
        return;
    preset_ = MailPreset::all()[index].id;
    applyPreset(preset_);
    showPresetNote();
}

// "other" leaves the servers alone, and so does the provider the account already matches, which
// preserves ports set by hand. With GMX's two hosts and IMAP port 143, choosing GMX keeps 143;
// coming from other hosts, it sets both hosts and the ports 993 and 465.
void MailAccountFields::applyPreset(const std::string& id)
{
    if (id == MailPreset::other || MailPreset::detect(account()) == id)
        return;
    const auto* preset = MailPreset::find(id);
    if (!preset)
        return;
    editAccount([&](auto& account) {
        account.imapHost = preset->imap;
        // 993 and 465 are the standard ports for IMAP and mail submission with TLS from the first
        // byte.
        account.imapPort = 993;
        account.smtpHost = preset->smtp;
        account.smtpPort = 465;
    });
    // Reads the account just stored, so it has to follow editAccount. It brings the new hosts and
    // ports into the entries and clears their error marks.
    showAccount();
}

void MailAccountFields::intervalPicked()
{
    // showAccount replaces the row's choices, which can move the selection without the user.
    if (updating_)
        return;
    const guint index = rows::selected(intervalRow_);
    if (index < intervals_.size())
        editAccount([&](auto& account) { account.checkInterval = intervals_[index]; });
}

// A text that is no port is not stored: the account keeps the last valid number, while the flag
// turns portsAcceptable() false. Typing 70000 digit by digit stores 7, 70, 700 and 7000, then
// rejects the last step and leaves 7000. changed_ is called directly in that case, because
// editAccount, which otherwise does it, is skipped.
void MailAccountFields::portEdited(Gtk::Entry& entry, bool imap)
{
    if (updating_)
        return;
    const auto port = service_forms::parsePort(entry.get_text().raw());
    (imap ? imapPortValid_ : smtpPortValid_) = port.has_value();
    rows::markInvalid(GTK_WIDGET(entry.gobj()), !port);
    if (port)
        editAccount([&](auto& account) { (imap ? account.imapPort : account.smtpPort) = *port; });
    else if (changed_)
        changed_();
}

void MailAccountFields::showPresetNote()
{
    const auto* preset = MailPreset::find(preset_);
    const bool hasNote = preset && preset->note;
    // The table holds the notes untranslated, so they are translated here.
    note_->set_text(hasNote ? tr(preset->note) : "");
    note_->set_visible(hasNote);
}

void MailAccountFields::showTest()
{
    // The SMTP host may be empty, but both port fields must hold valid ports.
    testButton_->set_sensitive(!testing_ && !account().imapHost.empty() && portsAcceptable());
    spinner_->set_visible(testing_);
    spinner_->set_spinning(testing_);
    result_->set_visible(testResult_.has_value());
    if (!testResult_)
        return;
    result_->set_text(*testResult_);
    // Success is recognised by its text, so this string has to stay identical to the one
    // finishTest stores; otherwise a good connection would appear in the error style.
    const bool connected = *testResult_ == tr("Connected.");
    if (connected) {
        result_->remove_css_class("error");
        result_->add_css_class("dim-label");
    } else {
        result_->remove_css_class("dim-label");
        result_->add_css_class("error");
    }
}

void MailAccountFields::testConnection()
{
    if (testing_)
        return;
    // Set before any work starts and cleared by finishTest; until then further calls return at the
    // top.
    testing_ = true;
    testResult_.reset();
    showTest();
    // A snapshot: edits made while the test runs do not affect it.
    auto account = this->account();
    // A new account has no stored password to fall back on, so even an empty field is tested as it
    // is.
    if (!password_.empty() || isNew_) {
        runTest(std::move(account), password_);
        return;
    }
    // The stored password comes from the secret store, which may block: read it on a worker.
    std::weak_ptr<MailAccountFields*> self = self_;
    // Copied here because the worker must not touch the view or its service.
    const model::Uuid id = service_.id;
    platform::runOnWorker([self, id, account = std::move(account)]() mutable {
        // With no stored password the test still runs, with an empty one.
        auto stored = model::KeychainStore::mailPassword(id).value_or("");
        // The handle is locked on the main loop, where the widgets live. If the view has gone, the
        // test is not started.
        platform::runOnMainLoop([self, account = std::move(account), stored = std::move(stored)]() mutable {
            if (auto view = self.lock())
                (*view)->runTest(std::move(account), std::move(stored));
        });
    });
}

// The tester has to call back on the main loop, since finishTest touches widgets, and it has to
// call back at all: testing_ stays set until it does.
void MailAccountFields::runTest(model::MailAccount account, std::string password)
{
    std::weak_ptr<MailAccountFields*> self = self_;
    tester()(std::move(account), std::move(password), [self](std::optional<std::string> failure) {
        if (auto view = self.lock())
            (*view)->finishTest(std::move(failure));
    });
}

void MailAccountFields::finishTest(std::optional<std::string> failure)
{
    testResult_ = failure ? *failure : std::string(tr("Connected."));
    // Cleared before showTest, which would otherwise leave the button disabled and the spinner
    // turning.
    testing_ = false;
    showTest();
}

} // namespace trellisbay::ui
