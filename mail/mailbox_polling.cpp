// New-mail polling of a mailbox: a check at once, then one per check interval.
#include "mail/mailbox.h"

#include <glib.h>

namespace trellisbay::mail {
namespace {

// A waiting poller looks at the clock now and then instead of sleeping the whole interval in one
// timer: the main loop's timers stop while the machine sleeps, the clock we compare with does not.
struct PollWait {
    std::weak_ptr<Mailbox> mailbox;
    std::uint64_t generation = 0;
    std::chrono::nanoseconds due {};
    const platform::Clock* clock = nullptr;
};

} // namespace

std::chrono::minutes Mailbox::checkInterval(const model::ServiceInstance& instance)
{
    if (!instance.mail)
        return std::chrono::minutes(5);
    // The value comes from a file the user may have edited: at least 1 minute, at most a week.
    std::int64_t minutes = instance.mail->checkInterval;
    if (minutes < 2)
        return std::chrono::minutes(1);
    return std::chrono::minutes(std::min<std::int64_t>(minutes, 7 * 24 * 60));
}

void Mailbox::startPolling()
{
    stopPolling();
    polling_ = true;
    std::uint64_t generation = ++pollGeneration_;
    std::weak_ptr<Mailbox> weak = weak_from_this();
    checkNow([weak, generation] {
        if (auto self = weak.lock())
            self->scheduleNextCheck(generation);
    });
}

void Mailbox::stopPolling()
{
    // A check that is running finishes and applies its result; no further one starts.
    polling_ = false;
    ++pollGeneration_;
    if (pollSource_) {
        g_source_remove(pollSource_);
        pollSource_ = 0;
    }
}

void Mailbox::scheduleNextCheck(std::uint64_t generation)
{
    if (!polling_ || generation != pollGeneration_)
        return;
    auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(
        timing_.minute * checkInterval(instance_).count());
    auto* wait
        = new PollWait { weak_from_this(), generation, timing_.clock->steady() + interval, timing_.clock };
    auto tick = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(interval), timing_.tick);
    pollSource_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(tick.count(), 1)),
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<PollWait*>(data);
            auto self = pending->mailbox.lock();
            if (!self || !self->polling_ || self->pollGeneration_ != pending->generation)
                return G_SOURCE_REMOVE;
            if (pending->clock->steady() < pending->due)
                return G_SOURCE_CONTINUE;
            self->pollSource_ = 0;
            std::weak_ptr<Mailbox> weak = self;
            std::uint64_t next = pending->generation;
            self->checkNow([weak, next] {
                if (auto mailbox = weak.lock())
                    mailbox->scheduleNextCheck(next);
            });
            return G_SOURCE_REMOVE;
        },
        wait, [](gpointer data) { delete static_cast<PollWait*>(data); });
}

void Mailbox::checkNow(std::function<void()> done)
{
    std::optional<std::uint32_t> known = knownUIDNext_;
    withSession<CheckResult>(
        [known](IMAPSession& session) {
            CheckResult result;
            result.inbox = session.status("INBOX");
            // UIDNEXT 0 is "unknown"; only a real increase means new mail.
            if (known && *known > 0 && result.inbox.uidNext > *known) {
                session.select("INBOX");
                result.fresh = session.fetchSummariesSince(*known);
            }
            return result;
        },
        [done](Mailbox& self, std::optional<CheckResult> result, std::optional<MailError> error) {
            if (!result) {
                self.setError(error ? error->errorDescription() : std::string());
                if (done)
                    done();
                return;
            }
            self.setUnread(result->inbox.unseen);
            if (result->inbox.uidNext > 0)
                self.knownUIDNext_ = result->inbox.uidNext;
            for (auto it = result->fresh.rbegin(); it != result->fresh.rend(); ++it) {
                if (!it->flags.contains("\\SEEN") && self.onNewMail)
                    self.onNewMail(self, *it);
            }
            auto finish = [weak = self.weak_from_this(), done] {
                if (auto mailbox = weak.lock())
                    mailbox->setError(std::nullopt);
                if (done)
                    done();
            };
            if (!result->fresh.empty() && self.selectedFolder_ == "INBOX")
                self.refresh(finish);
            else
                finish();
        });
}

} // namespace trellisbay::mail
