/*
 * Runs the mailbox's operations as jobs that copy what they need on the main loop, talk to the
 * server on a worker and come back to the main loop to change fields. Since the user may switch
 * folders or open another message meanwhile, each job that touches the list or the open message
 * remembers its folder, UID or generation and compares it with the current state before applying
 * its result. The setters announce real changes only, so completions may call them freely. Sending
 * goes over SMTP instead and may then file a copy through an IMAP job.
 */
#include "mail/mailbox.h"

#include <algorithm>
#include <glib.h>

#include "mail/smtp_client.h"
#include "mail/utf8.h"
#include "mail/wiped_text.h"
#include "model/keychain_store.h"
#include "platform/main_loop.h"

namespace trellisbay::mail {
namespace {

// No error gives an empty string, which setError still stores as an error, being different from
// nullopt.
std::string describe(const std::optional<MailError>& error)
{
    return error ? error->errorDescription() : std::string();
}

// The pointer leads into the vector and holds only until the vector is next changed. A UID is
// unique within one folder, so callers first make sure the list belongs to the folder they mean.
MailSummary* findSummary(std::vector<MailSummary>& summaries, std::uint32_t uid)
{
    auto found = std::find_if(
        summaries.begin(), summaries.end(), [uid](const MailSummary& summary) { return summary.uid == uid; });
    return found == summaries.end() ? nullptr : &*found;
}

} // namespace

// The constructor is private, which rules out make_shared. Shared ownership is required, because
// jobs reach the mailbox through weak_from_this.
std::shared_ptr<Mailbox> Mailbox::create(model::ServiceInstance instance, Timing timing)
{
    return std::shared_ptr<Mailbox>(new Mailbox(std::move(instance), timing));
}

Mailbox::Mailbox(model::ServiceInstance instance, Timing timing)
    : instance_(std::move(instance))
    , timing_(timing)
{
}

// The token is shared with the running jobs, so it outlives the mailbox and they can still look at
// it.
Mailbox::~Mailbox()
{
    stopPolling();
    // Jobs still waiting on the network end at once; their results find no mailbox and are dropped.
    cancel_->cancel();
}

model::MailAccount Mailbox::account() const
{
    // A service without an account fails on the empty host name, before any connection.
    return instance_.mail.value_or(model::MailAccount {});
}

// Jobs already running keep the account they copied at their start; only later ones use the new
// instance.
void Mailbox::setInstance(model::ServiceInstance instance)
{
    if (instance == instance_)
        return;
    instance_ = std::move(instance);
    notify();
}

// Changes the name only. The old list stays in place until the caller runs a refresh.
void Mailbox::setSelectedFolder(std::string folder)
{
    if (folder == selectedFolder_)
        return;
    selectedFolder_ = std::move(folder);
    notify();
}

void Mailbox::clearOpenMessage()
{
    // Raised even when nothing is open, since an open may still be running. That open then no
    // longer counts as the latest and will not reset the loading flag, so it is reset here.
    ++openGeneration_;
    bool changed = openMessage_.has_value() || isLoadingMessage_;
    openMessage_.reset();
    isLoadingMessage_ = false;
    if (changed)
        notify();
}

// Without a known UIDNEXT the next check has nothing to compare with and just records the new
// account's value, announcing no mail. Empty folders make the next refresh list them again.
void Mailbox::forgetAccount()
{
    knownUIDNext_.reset();
    if (!folders_.empty()) {
        folders_.clear();
        notify();
    }
}

void Mailbox::setError(std::optional<std::string> error)
{
    if (error == error_)
        return;
    error_ = std::move(error);
    notify();
}

void Mailbox::setLoading(bool loading)
{
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    notify();
}

void Mailbox::setLoadingMessage(bool loading)
{
    if (loading == isLoadingMessage_)
        return;
    isLoadingMessage_ = loading;
    notify();
}

// Counts below 1 become "none", so 0 and a negative count are the same state and moving between
// them notifies nobody.
void Mailbox::setUnread(std::int64_t count)
{
    auto state = count < 1 ? model::Unread::none() : model::Unread::count(count);
    if (state == unread_)
        return;
    unread_ = state;
    notify();
    if (onUnreadChange)
        onUnreadChange();
}

// With several folders of one kind the first in the list wins. The result is a copy, so a job can
// carry it to the worker. Before the folders have been listed there is no match.
std::optional<MailFolder> Mailbox::folder(MailFolder::Kind role) const
{
    for (const auto& folder : folders_) {
        if (folder.kind() == role)
            return folder;
    }
    return std::nullopt;
}

// The frame of every IMAP job. `commands` runs on the worker and must use only what it captured,
// never the mailbox; `finished` runs on the main loop and gets either a result or an error. A
// MailError thrown by any command ends the job and becomes that error.
template <typename Result>
void Mailbox::withSession(std::function<Result(IMAPSession&)> commands,
    std::function<void(Mailbox&, std::optional<Result>, std::optional<MailError>)> finished)
{
    // Weak, so that a slow job does not keep a closed mailbox alive.
    std::weak_ptr<Mailbox> weak = weak_from_this();
    auto deliver = [weak, finished](std::optional<Result> result, std::optional<MailError> error) {
        platform::runOnMainLoop(
            [weak, finished, result = std::move(result), error = std::move(error)]() mutable {
                // A result for a mailbox that has gone away is dropped.
                if (auto self = weak.lock())
                    finished(*self, std::move(result), std::move(error));
            });
    };
    // Looked up before the worker starts; a missing password takes the same way back through the
    // main loop as any other failure, so callers have one path to handle.
    auto password = model::KeychainStore::mailPassword(instance_.id);
    if (!password) {
        deliver(std::nullopt, MailError(MailError::Kind::noPassword));
        return;
    }
    // Everything the worker needs is copied or shared here, because the fields belong to the main
    // loop. The password sits behind a shared pointer, so copies of the closure share one text
    // instead of duplicating it.
    platform::runOnWorker([account = account(), secret = std::make_shared<WipedText>(std::move(*password)),
                              timeout = timing_.socketTimeout, cancel = cancel_, commands, deliver] {
        std::unique_ptr<IMAPSession> session;
        try {
            session = IMAPSession::connect(account, secret->text, timeout, cancel);
        } catch (const MailError& error) {
            // No session exists yet, so there is nothing to log out of or close.
            deliver(std::nullopt, error);
            return;
        }
        std::optional<Result> result;
        std::optional<MailError> failure;
        try {
            result = commands(*session);
        } catch (const MailError& error) {
            failure = error;
        }
        // The outcome is known now; saying goodbye must not delay it. After a refusal the dialogue
        // is still in step and LOGOUT is worth a short try; after anything else the connection is
        // of no further use.
        bool inStep = !failure || failure->kind() == MailError::Kind::server;
        // This moves `failure` away, which is why `inStep` is worked out beforehand.
        deliver(std::move(result), std::move(failure));
        if (inStep)
            session->logout();
        else
            session->socket().close();
    });
}

// The new-mail check in mailbox_polling.cpp is a mail job too.
template void Mailbox::withSession<Mailbox::CheckResult>(std::function<CheckResult(IMAPSession&)>,
    std::function<void(Mailbox&, std::optional<CheckResult>, std::optional<MailError>)>);

// Loads the selected folder's newest summaries and, whatever folder that is, the INBOX status for
// the unread count. The folder list is fetched only while none is held. One failing command
// discards the whole load and leaves the old list standing.
void Mailbox::refresh(std::function<void()> done)
{
    // Counted, because refreshes can overlap: with two running, the first to end brings the count
    // from 2 to 1 and loading stays on; the second brings it to 0 and turns it off.
    ++refreshesRunning_;
    setLoading(true);
    std::string folder = selectedFolder_;
    bool listFolders = folders_.empty();
    withSession<FolderLoad>(
        [folder, listFolders, newest = timing_.newestCount](IMAPSession& session) {
            FolderLoad load;
            if (listFolders)
                load.folders = session.listFolders();
            // SELECT must come first: it sets the folder the fetch reads from and returns the
            // message count that the fetch takes to find the newest ones.
            std::int64_t exists = session.select(folder);
            load.summaries = session.fetchSummaries(exists, static_cast<std::int64_t>(newest));
            load.inbox = session.status("INBOX");
            return load;
        },
        [folder, listFolders, done](
            Mailbox& self, std::optional<FolderLoad> load, std::optional<MailError> error) {
            if (load) {
                // Of two overlapping first refreshes, the one that ends first fills the folders
                // and the other leaves them.
                if (self.folders_.empty() && listFolders)
                    self.folders_ = std::move(load->folders);
                // The list of a folder no longer shown would replace the shown folder's.
                if (folder == self.selectedFolder_) {
                    // List and folder name change together; other jobs rely on the pair to decide
                    // whether a UID in the list is theirs.
                    self.summaries_ = std::move(load->summaries);
                    self.summariesFolder_ = folder;
                }
                self.notify();
                self.setUnread(load->inbox.unseen);
                // UIDNEXT 0 means the server did not say; it is never taken as known.
                if (!self.knownUIDNext_ && load->inbox.uidNext > 0)
                    self.knownUIDNext_ = load->inbox.uidNext;
                self.setError(std::nullopt);
            } else {
                self.setError(describe(error));
            }
            // A refresh of the old folder that ends after a folder change: the new one still runs.
            self.setLoading(--self.refreshesRunning_ > 0);
            if (done)
                done();
        });
}

// Fetches the body and marks the message seen in the same session. The generation decides who may
// set the open message, the error and the loading flag: if opens 4 and 5 overlap, 4 finds the
// counter at 5 and leaves all three to 5.
void Mailbox::open(const MailSummary& summary, std::function<void()> done)
{
    setLoadingMessage(true);
    std::uint64_t generation = ++openGeneration_;
    std::string folder = selectedFolder_;
    std::uint32_t uid = summary.uid;
    // Taken from the summary as it was when opened. The flags are stored in upper case, so the
    // lookup has to be too.
    bool wasSeen = summary.flags.contains("\\SEEN");
    withSession<std::string>(
        [folder, uid, wasSeen](IMAPSession& session) {
            session.select(folder);
            std::string raw = session.fetchBody(uid);
            // Done after the fetch, so a message whose body could not be read is not marked seen.
            if (!wasSeen)
                session.store(uid, "\\Seen", true);
            return raw;
        },
        [folder, uid, wasSeen, generation, done](
            Mailbox& self, std::optional<std::string> raw, std::optional<MailError> error) {
            bool latest = generation == self.openGeneration_;
            if (raw) {
                if (latest)
                    self.openMessage_ = OpenMessage { uid, MailMessage::parse(*raw), folder };
                // The server marked it seen either way; a summary of another folder is not this one.
                if (!wasSeen && folder == self.selectedFolder_ && folder == self.summariesFolder_) {
                    // The list may have been reloaded meanwhile and no longer hold this message;
                    // then neither flag nor count is touched.
                    if (auto* found = findSummary(self.summaries_, uid)) {
                        found->flags.insert("\\SEEN");
                        // The unread count covers INBOX alone. Opening an unseen message there
                        // takes 3 to 2, and never goes below 0.
                        if (folder == "INBOX")
                            self.setUnread(std::max<std::int64_t>(self.unread_.number() - 1, 0));
                    }
                }
                self.notify();
                if (latest)
                    self.setError(std::nullopt);
            } else if (latest) {
                self.setError(describe(error));
            }
            if (latest)
                self.setLoadingMessage(false);
            if (done)
                done();
        });
}

void Mailbox::setFlag(
    const std::string& flag, bool on, const MailSummary& summary, std::function<void()> done)
{
    // The wrapper allows an empty `done`; storeFlag calls its own without testing it.
    storeFlag(flag, on, summary, [done](bool) {
        if (done)
            done();
    });
}

// Sets or clears one flag on the server first and in the list only after that succeeded, so a
// failure needs no undoing. `done` must be callable and learns whether the STORE took effect, even
// when the summary has left the list.
void Mailbox::storeFlag(
    const std::string& flag, bool on, const MailSummary& summary, std::function<void(bool)> done)
{
    std::string folder = selectedFolder_;
    std::uint32_t uid = summary.uid;
    withSession<bool>(
        [folder, uid, flag, on](IMAPSession& session) {
            session.select(folder);
            session.store(uid, flag, on);
            return true;
        },
        [folder, uid, flag, on, done](Mailbox& self, std::optional<bool> ok, std::optional<MailError> error) {
            if (ok) {
                // After a folder change the same UID names another message.
                auto* found = folder == self.selectedFolder_ && folder == self.summariesFolder_
                    ? findSummary(self.summaries_, uid)
                    : nullptr;
                if (found) {
                    // The server gets the flag as the caller wrote it; the list keeps upper case,
                    // the form that the lookups for "\\SEEN" expect.
                    if (on)
                        found->flags.insert(Utf8::upper(flag));
                    else
                        found->flags.erase(Utf8::upper(flag));
                    self.notify();
                }
            } else {
                self.setError(describe(error));
            }
            done(ok.has_value());
        });
}

// Works from the flags of the summary passed in, not from the list. With 3 unread, marking an
// unseen message as seen gives 2, and marking a seen one as unseen gives 4.
void Mailbox::toggleSeen(const MailSummary& summary, std::function<void()> done)
{
    bool seen = summary.flags.contains("\\SEEN");
    bool inInbox = selectedFolder_ == "INBOX"; // the folder of the message, whatever is shown later
    std::weak_ptr<Mailbox> weak = weak_from_this();
    storeFlag("\\Seen", !seen, summary, [weak, seen, inInbox, done](bool stored) {
        auto self = weak.lock();
        if (!self)
            return;
        // Only a STORE that took effect moves the count; a failed one leaves the badge as it was.
        if (stored && inInbox)
            self->setUnread(std::max<std::int64_t>(self->unread_.number() + (seen ? 1 : -1), 0));
        if (done)
            done();
    });
}

// Moves the message to the trash folder. If no trash is known, or the message already lies in it,
// it is flagged as deleted instead. Either way its line leaves the list once the server has
// agreed, while a failure leaves the list as it is.
void Mailbox::deleteMessage(const MailSummary& summary, std::function<void()> done)
{
    std::string folder = selectedFolder_;
    // Looked up here because the worker must not read the folder list.
    auto trash = this->folder(MailFolder::Kind::trash);
    std::uint32_t uid = summary.uid;
    withSession<bool>(
        [folder, trash, uid](IMAPSession& session) {
            session.select(folder);
            if (trash && trash->raw != folder)
                session.move(uid, trash->raw);
            else
                session.store(uid, "\\Deleted", true);
            return true;
        },
        [folder, uid, done](Mailbox& self, std::optional<bool> ok, std::optional<MailError> error) {
            if (!ok) {
                self.setError(describe(error));
            } else if (folder == self.selectedFolder_ && folder == self.summariesFolder_) {
                // After a folder change the same UID names another message, which stays.
                std::erase_if(self.summaries_, [uid](const MailSummary& line) { return line.uid == uid; });
                // The folder is compared as well as the UID, since the open message may come from
                // another folder with the same number.
                if (self.openMessage_ && self.openMessage_->uid == uid && self.openMessage_->folder == folder)
                    self.openMessage_.reset();
                self.notify();
            }
            if (done)
                done();
        });
}

// Matches a domain itself or a host below it, ignoring case. For "imap.gmail.com" the lengths are
// 14 and 9, so the character at index 4 must be a dot, and it is.
bool Mailbox::serverFilesSentCopy(const std::string& imapHost)
{
    gchar* lower = g_utf8_strdown(imapHost.c_str(), -1);
    std::string host(lower);
    // GLib allocates the lowered string; it is freed once the copy is made.
    g_free(lower);
    // On a label boundary only: "notgmail.com" is somebody else's server.
    for (std::string_view domain : { "gmail.com", "googlemail.com" }) {
        if (host == domain)
            return true;
        if (host.size() > domain.size() && host.ends_with(domain)
            && host[host.size() - domain.size() - 1] == '.')
            return true;
    }
    return false;
}

// Does not use withSession: this job speaks SMTP, and its outcome must reach the caller even when
// the mailbox has gone, where withSession would drop it. `done` must be callable.
void Mailbox::send(OutgoingMail mail, std::function<void(std::optional<MailError>)> done)
{
    std::weak_ptr<Mailbox> weak = weak_from_this();
    auto password = model::KeychainStore::mailPassword(instance_.id);
    if (!password) {
        platform::runOnMainLoop([done] { done(MailError(MailError::Kind::noPassword)); });
        return;
    }
    platform::runOnWorker([weak, mail = std::move(mail), account = account(),
                              secret = std::make_shared<WipedText>(std::move(*password)),
                              timeout = timing_.socketTimeout, cancel = cancel_, done] {
        std::optional<std::string> raw;
        std::optional<MailError> failure;
        try {
            // Returns the raw message as well, so that the copy filed later can be made from it.
            raw = SMTPClient(timeout, cancel).send(mail, account, secret->text);
        } catch (const MailError& error) {
            failure = error;
        }
        platform::runOnMainLoop([weak, raw = std::move(raw), failure = std::move(failure),
                                    imapHost = account.imapHost, done]() mutable {
            if (failure) {
                done(failure);
                return;
            }
            auto self = weak.lock();
            // `raw` is set whenever there was no failure, so it can be read here. Without a living
            // mailbox no copy is filed, but the caller still hears of the success.
            if (self && !serverFilesSentCopy(imapHost))
                self->fileSentCopy(std::move(*raw));
            // Filing the copy may still fail; the message itself has gone out.
            done(std::nullopt);
        });
    });
}

// Appends the message to the sent folder, whose name is known only once the folders are listed. If
// they are not, a refresh runs first and `file` follows when it ends, successful or not. Where no
// sent folder turns up, nothing is appended.
void Mailbox::fileSentCopy(std::string raw)
{
    std::weak_ptr<Mailbox> weak = weak_from_this();
    auto file = [weak, raw = std::move(raw)]() mutable {
        auto self = weak.lock();
        if (!self)
            return;
        // `raw` is moved out, so `file` may run only once; both paths below call it a single time.
        if (auto sent = self->folder(MailFolder::Kind::sent))
            self->appendMessage(sent->raw, std::move(raw), [](std::optional<MailError>) {});
    };
    if (folders_.empty())
        refresh(std::move(file));
    else
        file();
}

// Needs no SELECT, because APPEND names its target folder itself. The error goes to `done` alone
// and does not appear as the mailbox's error.
void Mailbox::appendMessage(
    const std::string& folder, std::string raw, std::function<void(std::optional<MailError>)> done)
{
    withSession<bool>(
        [folder, raw = std::move(raw)](IMAPSession& session) {
            session.append(raw, folder);
            return true;
        },
        [done](Mailbox&, std::optional<bool>, std::optional<MailError> error) { done(error); });
}

} // namespace trellisbay::mail
