// The live state of one mail service and the operations the mail views call on it. Every operation
// that talks to the server is a mail job: a fresh IMAP connection on a worker thread, a few commands,
// LOGOUT; its result is applied on the main loop. All fields live on the main loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sigc++/sigc++.h>
#include <string>
#include <vector>

#include "mail/cancel_token.h"
#include "mail/imap_session.h"
#include "mail/mail_error.h"
#include "mail/mail_folder.h"
#include "mail/mail_message.h"
#include "mail/mail_summary.h"
#include "mail/outgoing_mail.h"
#include "model/app_config.h"
#include "model/unread.h"
#include "platform/clock.h"

namespace trellisbay::mail {

// Durations (and the list length) that tests and benchmarks change; the product uses the defaults.
struct MailTiming {
    std::chrono::milliseconds socketTimeout = MailSocket::jobTimeout;
    std::chrono::milliseconds minute { 60000 }; // one minute of a check interval
    std::chrono::milliseconds tick { 15000 }; // how often a waiting poller looks at the clock
    const platform::Clock* clock = &platform::SystemClock::shared();
    std::size_t newestCount = 100; // how many of a folder's newest messages a refresh lists
};

class Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
    using Timing = MailTiming;

    struct OpenMessage {
        std::uint32_t uid = 0;
        MailMessage message;
        std::string folder; // the raw name of the folder the message was fetched from
        bool operator==(const OpenMessage&) const = default;
    };

    struct FolderLoad {
        std::vector<MailFolder> folders;
        std::vector<MailSummary> summaries;
        IMAPSession::Status inbox;
    };

    struct CheckResult {
        IMAPSession::Status inbox;
        std::vector<MailSummary> fresh; // highest UID first
    };

    static std::shared_ptr<Mailbox> create(model::ServiceInstance instance, Timing timing = {});
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    const model::ServiceInstance& instance() const { return instance_; }
    const std::vector<MailFolder>& folders() const { return folders_; }
    const std::string& selectedFolder() const { return selectedFolder_; }
    const std::vector<MailSummary>& summaries() const { return summaries_; }
    // The folder the summaries were loaded from: until a refresh of a newly selected folder ends
    // they are still the old folder's, whose UIDs name other messages in the new one.
    const std::string& summariesFolder() const { return summariesFolder_; }
    bool isLoading() const { return isLoading_; }
    const std::optional<std::string>& error() const { return error_; }
    model::Unread unread() const { return unread_; }
    const std::optional<OpenMessage>& openMessage() const { return openMessage_; }
    bool isLoadingMessage() const { return isLoadingMessage_; }
    std::optional<std::uint32_t> knownUIDNext() const { return knownUIDNext_; }

    void setInstance(model::ServiceInstance instance);
    void setSelectedFolder(std::string folder);
    // Forgets the open message, and drops the result of any open still running, so that a message of
    // another folder with the same UID never shows the old body.
    void clearOpenMessage();
    // The account changed: forget what was learnt of the old one.
    void forgetAccount();

    // Told after any observable field changed.
    sigc::signal<void()>& signalChanged() { return changed_; }
    std::function<void(Mailbox&, const MailSummary&)> onNewMail;
    std::function<void()> onUnreadChange;

    // Operations; `done` runs on the main loop when the operation has ended.
    // A refresh that ends after the folder changed keeps its folders and unread count but not its list.
    void refresh(std::function<void()> done = {});
    // Only the open asked for last sets the open message; an earlier one that ends later still marks
    // its summary seen but leaves the open message alone.
    void open(const MailSummary& summary, std::function<void()> done = {});
    void toggleSeen(const MailSummary& summary, std::function<void()> done = {});
    void setFlag(
        const std::string& flag, bool on, const MailSummary& summary, std::function<void()> done = {});
    void deleteMessage(const MailSummary& summary, std::function<void()> done = {});
    // The only operation that reports its failure to the caller.
    void send(OutgoingMail mail, std::function<void(std::optional<MailError>)> done);
    void setUnread(std::int64_t count);
    std::optional<MailFolder> folder(MailFolder::Kind role) const;

    // New-mail polling: a check at once, then one per check interval, counted on a clock that keeps
    // running while the machine sleeps.
    void startPolling();
    void stopPolling();
    bool isPolling() const { return pollGeneration_ != 0 && polling_; }
    void checkNow(std::function<void()> done = {});
    static std::chrono::minutes checkInterval(const model::ServiceInstance& instance);

    // Whether the sent copy is left to the server (Google files it itself).
    static bool serverFilesSentCopy(const std::string& imapHost);

private:
    Mailbox(model::ServiceInstance instance, Timing timing);

    template <typename Result>
    void withSession(std::function<Result(IMAPSession&)> commands,
        std::function<void(Mailbox&, std::optional<Result>, std::optional<MailError>)> finished);
    void storeFlag(
        const std::string& flag, bool on, const MailSummary& summary, std::function<void(bool)> done);
    void appendMessage(
        const std::string& folder, std::string raw, std::function<void(std::optional<MailError>)> done);
    void fileSentCopy(std::string raw);
    void scheduleNextCheck(std::uint64_t generation);
    void setError(std::optional<std::string> error);
    void setLoading(bool loading);
    void setLoadingMessage(bool loading);
    model::MailAccount account() const;
    void notify() { changed_.emit(); }

    model::ServiceInstance instance_;
    Timing timing_;
    std::vector<MailFolder> folders_;
    std::string selectedFolder_ = "INBOX";
    std::vector<MailSummary> summaries_;
    std::string summariesFolder_;
    bool isLoading_ = false;
    int refreshesRunning_ = 0; // loading until the last of overlapping refreshes has ended
    std::optional<std::string> error_;
    model::Unread unread_;
    std::optional<OpenMessage> openMessage_;
    bool isLoadingMessage_ = false;
    std::uint64_t openGeneration_ = 0; // the latest open; a result of an older one is stale
    std::optional<std::uint32_t> knownUIDNext_;
    std::shared_ptr<CancelToken> cancel_ = std::make_shared<CancelToken>();
    sigc::signal<void()> changed_;
    std::uint64_t pollGeneration_ = 0;
    bool polling_ = false;
    unsigned pollSource_ = 0;
};

} // namespace trellisbay::mail
