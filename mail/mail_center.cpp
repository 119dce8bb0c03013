/*
 * Keeps a map from service id to mailbox in step with the configured mail services. sync() drops
 * mailboxes whose service is gone, refreshes those that stay, creates the rest and then tells the
 * listeners. Mailboxes report through one shared callback record that the setters fill.
 * testConnection() touches none of this state and does its network work on a worker.
 */
#include "mail/mail_center.h"

#include "mail/wiped_text.h"
#include "platform/main_loop.h"

namespace trellisbay::mail {

MailCenter::MailCenter(Mailbox::Timing timing)
    : timing_(timing)
{
}

MailCenter::~MailCenter()
{
    // A caller of mailbox() may still hold a mailbox after the map is gone, so each one is told to
    // stop polling here.
    for (auto& [id, mailbox] : mailboxes_)
        mailbox->stopPolling();
}

void MailCenter::setOnNewMail(std::function<void(Mailbox&, const MailSummary&)> callback)
{
    callbacks_->onNewMail = std::move(callback);
}

void MailCenter::setOnUnreadChange(std::function<void()> callback)
{
    callbacks_->onUnreadChange = std::move(callback);
}

std::shared_ptr<Mailbox> MailCenter::mailbox(const model::Uuid& serviceId) const
{
    auto found = mailboxes_.find(serviceId);
    return found == mailboxes_.end() ? nullptr : found->second;
}

void MailCenter::sync(const std::vector<model::ServiceInstance>& mailServices)
{
    std::map<model::Uuid, const model::ServiceInstance*> wanted;
    for (const auto& instance : mailServices)
        wanted.emplace(instance.id, &instance); // a repeated id keeps its first instance

    bool changed = false;
    for (auto it = mailboxes_.begin(); it != mailboxes_.end();) {
        if (!wanted.contains(it->first)) {
            it->second->stopPolling();
            it = mailboxes_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }

    for (const auto& [id, instance] : wanted) {
        if (auto existing = mailbox(id)) {
            // The old account is compared before setInstance() hands over the new one; afterwards
            // the change could go unnoticed.
            bool sameAccount = existing->instance().mail == instance->mail;
            existing->setInstance(*instance);
            if (!sameAccount) {
                existing->forgetAccount();
                existing->startPolling();
            }
            continue;
        }
        auto created = Mailbox::create(*instance, timing_);
        std::weak_ptr<Callbacks> callbacks = callbacks_;
        // The callback is looked up at each report, so one set later also reaches mailboxes that
        // already exist.
        created->onNewMail = [callbacks](Mailbox& mailbox, const MailSummary& summary) {
            if (auto held = callbacks.lock(); held && held->onNewMail)
                held->onNewMail(mailbox, summary);
        };
        created->onUnreadChange = [callbacks] {
            if (auto held = callbacks.lock(); held && held->onUnreadChange)
                held->onUnreadChange();
        };
        mailboxes_.emplace(id, created);
        created->startPolling();
        changed = true;
    }
    // Emitted once, after the map is final; a changed account alone does not count.
    if (changed)
        mailboxesChanged_.emit();
    if (callbacks_->onUnreadChange)
        callbacks_->onUnreadChange();
}

void MailCenter::testConnection(model::MailAccount account, std::string password,
    std::function<void(std::optional<std::string>)> done, Mailbox::Timing timing)
{
    // Copies of the job share this one secret rather than each holding the password.
    auto secret = std::make_shared<WipedText>(std::move(password));
    platform::runOnWorker([account = std::move(account), secret, done, timing] {
        std::optional<std::string> failure;
        try {
            auto session = IMAPSession::connect(account, secret->text, timing.socketTimeout);
            session->logout();
            // Reached only when the IMAP sign-in and logout did not throw.
            MailSocket smtp(account.smtpHost, account.smtpPort,
                std::min(timing.socketTimeout, MailSocket::reachabilityTimeout));
            smtp.open();
            smtp.close();
        } catch (const MailError& error) {
            failure = error.errorDescription();
        }
        platform::runOnMainLoop([done, failure] { done(failure); });
    });
}

} // namespace trellisbay::mail
