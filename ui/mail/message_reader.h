// The reading column of the mail view: the header of the message the user last asked for (subject,
// addresses, date, attachments, the remote-content notice), its actions and its body; a spinner while
// it is fetched and a placeholder when nothing is open.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mail/mail_message.h"
#include "mail/mail_summary.h"
#include "ui/mail/compose_draft.h"

namespace trellisbay::mail {
class Mailbox;
}
namespace trellisbay::platform {
class UriLauncher;
}
namespace trellisbay::web {
class MailBody;
}

namespace trellisbay::ui {

class MessageView;

class MessageReader : public Gtk::Box {
public:
    // Asks where to save a file under a suggested name; `done` gets the path, or nothing on cancel.
    using ChooseDestination = std::function<void(
        const std::string& suggestedName, std::function<void(std::optional<std::string>)> done)>;
    // Tells the user that something failed.
    using ShowError = std::function<void(const std::string& heading, const std::string& detail)>;

    // The desktop the reader uses; empty members get the real ones (the save chooser, alerts and
    // the desktop's URI launcher).
    struct Desktop {
        // Makes the managed view of an HTML body; required. Null without a web engine: the plain text
        // part is shown instead.
        std::function<web::MailBody*(platform::UriLauncher& launcher)> makeBody;
        platform::UriLauncher* launcher = nullptr;
        ChooseDestination chooseDestination;
        ShowError showError;
    };

    enum class Showing { nothing, loading, message };

    // A managed view from its template.
    static MessageReader* create(std::shared_ptr<mail::Mailbox> mailbox, Desktop desktop);
    MessageReader(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
        std::shared_ptr<mail::Mailbox> mailbox, Desktop desktop);
    ~MessageReader() override;

    // Fetches the message of `summary` from the mailbox's shown folder and shows it when it arrives,
    // unless another message was asked for or the reader was cleared in the meantime.
    void open(const mail::MailSummary& summary);
    // Shows the placeholder and forgets what was asked for.
    void clear();

    // Reply and reply all hand their draft here.
    void setComposeHandler(std::function<void(const ComposeDraft&)> handler);
    // Told after "Delete" cleared the reader and asked the mailbox to delete the message.
    void setDeleteHandler(std::function<void(const mail::MailSummary&)> handler);

    Showing showing() const;
    // The UID of the message shown, when one is.
    std::optional<std::uint32_t> shownUID() const;
    // The body view of a shown HTML message; null otherwise.
    web::MailBody* bodyView() const { return bodyView_; }

    // A byte count as the file manager writes it; zero in words.
    static std::string sizeText(std::size_t bytes);
    // The addresses of a header row: "Name <address>" or the bare address, joined with ", ".
    static std::string addressText(const std::vector<mail::MailAddress>& addresses);
    // Writes `data` to a temporary file beside `path` that then replaces it; answers the error text.
    static std::optional<std::string> writeAtomically(
        const std::string& path, const std::vector<std::uint8_t>& data);

private:
    struct Request {
        std::uint32_t uid = 0;
        std::string folder;
        mail::MailSummary summary;
        std::uint64_t number = 0;
    };

    void mailboxChanged();
    void showPlaceholder();
    void showMessage(const mail::MailMessage& message);
    void fillAttachments(const mail::MailMessage& message);
    void fillBody(const mail::MailMessage& message);
    void updateFlag(const mail::MailSummary& summary);
    void saveAttachment(std::size_t index);
    void reply(bool toAll);
    void deleteShown();
    void loadRemoteContent();

    // Template children.
    Gtk::Stack* stack_ = nullptr;
    Gtk::Box* placeholderSlot_ = nullptr;
    Gtk::Label* subject_ = nullptr;
    Gtk::Button* reply_ = nullptr;
    Gtk::Button* replyAll_ = nullptr;
    Gtk::ToggleButton* flag_ = nullptr;
    Gtk::Button* delete_ = nullptr;
    Gtk::Label* from_ = nullptr;
    Gtk::Label* to_ = nullptr;
    Gtk::Label* ccLabel_ = nullptr;
    Gtk::Label* cc_ = nullptr;
    Gtk::Label* date_ = nullptr;
    Gtk::ScrolledWindow* attachmentsScroller_ = nullptr;
    Gtk::Box* attachments_ = nullptr;
    Gtk::Box* remoteNotice_ = nullptr;
    Gtk::Button* loadRemote_ = nullptr;
    Gtk::Box* bodySlot_ = nullptr;
    // Children made in code, owned by their parents.
    MessageView* placeholder_ = nullptr;
    web::MailBody* bodyView_ = nullptr;

    // Owned.
    std::shared_ptr<mail::Mailbox> mailbox_;
    Desktop desktop_;
    std::function<void(const ComposeDraft&)> composeHandler_;
    std::function<void(const mail::MailSummary&)> deleteHandler_;
    std::optional<Request> request_;
    std::uint64_t requests_ = 0;
    std::optional<std::uint64_t> shownRequest_; // the request whose message is on screen
    std::optional<mail::MailMessage> shown_;
    bool allowsRemoteContent_ = false;
    bool settingFlag_ = false; // the flag button follows the mailbox without acting
    sigc::connection mailboxConnection_;
};

} // namespace trellisbay::ui
