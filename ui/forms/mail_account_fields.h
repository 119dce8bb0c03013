// The two sections of a mail service's account: provider, sender, user name and password, then the
// servers, the check interval and the connection test. They edit the mail account of the service copy
// that the surrounding fields own; the password stays in its field until the sheet stores it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/app_config.h"

namespace trellisbay::ui {

class MailAccountFields : public Gtk::Box {
public:
    // The connection test: account, password, and where the answer goes (nothing: connected). The real
    // one signs in on a worker with the mail engine's limits and answers on the main loop.
    using Tester = std::function<void(
        model::MailAccount, std::string, std::function<void(std::optional<std::string>)>)>;
    // The tester every form uses; tests may wrap the real one to watch its answers.
    static Tester& tester();

    // A managed view editing `service` (which outlives it); `changed` runs after every edit.
    static MailAccountFields* create(
        model::ServiceInstance& service, bool isNew, std::function<void()> changed);

    MailAccountFields(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
        model::ServiceInstance& service, bool isNew, std::function<void()> changed);
    ~MailAccountFields() override;

    const std::string& password() const { return password_; }
    // Both port fields hold a port (1 to 65535).
    bool portsAcceptable() const { return imapPortValid_ && smtpPortValid_; }
    const std::string& preset() const { return preset_; }

    // The test of the values of this moment; its answer is dropped when the view has gone.
    void testConnection();
    bool isTesting() const { return testing_; }
    const std::optional<std::string>& testResult() const { return testResult_; }

private:
    model::MailAccount account() const;
    void editAccount(const std::function<void(model::MailAccount&)>& edit);
    void showAccount();
    void providerPicked();
    void applyPreset(const std::string& id);
    void intervalPicked();
    void portEdited(Gtk::Entry& entry, bool imap);
    void showPresetNote();
    void showTest();
    void runTest(model::MailAccount account, std::string password);
    void finishTest(std::optional<std::string> failure);

    // Borrowed: owned by the surrounding fields, which outlive this view.
    model::ServiceInstance& service_;
    const bool isNew_;
    std::function<void()> changed_;

    // Template children.
    GtkWidget* providerRow_ = nullptr;
    GtkWidget* nameRow_ = nullptr;
    GtkWidget* emailRow_ = nullptr;
    GtkWidget* usernameRow_ = nullptr;
    GtkWidget* passwordRow_ = nullptr;
    Gtk::Label* note_ = nullptr;
    Gtk::Entry* imapHost_ = nullptr;
    Gtk::Entry* imapPort_ = nullptr;
    Gtk::Entry* smtpHost_ = nullptr;
    Gtk::Entry* smtpPort_ = nullptr;
    GtkWidget* intervalRow_ = nullptr;
    Gtk::Button* testButton_ = nullptr;
    Gtk::Spinner* spinner_ = nullptr;
    Gtk::Label* result_ = nullptr;

    std::string password_;
    std::string preset_ = "other";
    std::vector<std::int64_t> intervals_;
    bool imapPortValid_ = true;
    bool smtpPortValid_ = true;
    bool updating_ = false;
    bool testing_ = false;
    std::optional<std::string> testResult_;
    // Answers of the test hold this weakly; it goes with the view.
    std::shared_ptr<MailAccountFields*> self_ = std::make_shared<MailAccountFields*>(this);
};

} // namespace trellisbay::ui
