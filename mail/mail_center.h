// One mailbox per mail service of the configuration, kept in line with it; forwards the mailboxes'
// new-mail and unread reports to the owner.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "mail/mailbox.h"
#include "model/uuid.h"

namespace trellisbay::mail {

class MailCenter {
public:
    explicit MailCenter(Mailbox::Timing timing = {});
    ~MailCenter();
    MailCenter(const MailCenter&) = delete;
    MailCenter& operator=(const MailCenter&) = delete;

    // Creates, updates and removes mailboxes so that there is one per given mail service.
    void sync(const std::vector<model::ServiceInstance>& mailServices);
    std::shared_ptr<Mailbox> mailbox(const model::Uuid& serviceId) const;
    const std::map<model::Uuid, std::shared_ptr<Mailbox>>& mailboxes() const { return mailboxes_; }

    void setOnNewMail(std::function<void(Mailbox&, const MailSummary&)> callback);
    void setOnUnreadChange(std::function<void()> callback);
    // Told when mailboxes were added or removed.
    sigc::signal<void()>& signalMailboxesChanged() { return mailboxesChanged_; }

    // Signs in to IMAP, logs out, then only opens a TLS connection to the SMTP server. `done` gets
    // nothing on success, else the failure's text; it runs on the main loop.
    static void testConnection(model::MailAccount account, std::string password,
        std::function<void(std::optional<std::string>)> done, Mailbox::Timing timing = {});

private:
    struct Callbacks {
        std::function<void(Mailbox&, const MailSummary&)> onNewMail;
        std::function<void()> onUnreadChange;
    };

    Mailbox::Timing timing_;
    std::map<model::Uuid, std::shared_ptr<Mailbox>> mailboxes_;
    // Mailboxes reach the callbacks through a weak reference: after the centre is gone they do nothing.
    std::shared_ptr<Callbacks> callbacks_ = std::make_shared<Callbacks>();
    sigc::signal<void()> mailboxesChanged_;
};

} // namespace trellisbay::mail
