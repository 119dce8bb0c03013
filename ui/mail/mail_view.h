// The built-in mail client of one mail service: the folder chooser, "Check for new mail" and "New
// message" over the message list of the shown folder, beside the reader of the message the user last
// asked for. It owns no mail logic: it follows the mailbox's state and calls its operations. The list
// is a model of message items brought to each new state of the mailbox in place.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mail/mailbox.h"
#include "model/uuid.h"
#include "ui/mail/compose_draft.h"
#include "ui/mail/folder_choices.h"
#include "ui/mail/message_item.h"
#include "ui/mail/message_reader.h"

namespace trellisbay::ui {

class MessageRow;

class MailView : public Gtk::Box {
public:
    // Where new and reply drafts go: the owner opens them; nothing happens without a handler.
    using ComposeHandler = std::function<void(const ComposeDraft&)>;

    // A managed view from its template. The desktop is the reader's (its body maker is required).
    static MailView* create(std::shared_ptr<mail::Mailbox> mailbox, MessageReader::Desktop desktop);

    MailView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
        std::shared_ptr<mail::Mailbox> mailbox, MessageReader::Desktop desktop);
    ~MailView() override;

    void setComposeHandler(ComposeHandler handler) { composeHandler_ = std::move(handler); }

    // What the user does, as the controls do it.
    void chooseFolder(const std::string& raw);
    void checkForNewMail();
    void newMessage();
    // Selects the row of `uid` (none: nothing), which opens its message.
    void select(std::optional<std::uint32_t> uid);
    // The row menu's items; the summary is looked up by UID in the shown list.
    void toggleSeen(std::uint32_t uid);
    void toggleFlag(std::uint32_t uid);
    void deleteMessage(std::uint32_t uid);

    // What the view shows.
    const Glib::RefPtr<Gio::ListStore<MessageItem>>& messages() const { return messages_; }
    const std::vector<FolderChoice>& folderChoices() const { return choices_; }
    std::optional<std::uint32_t> selection() const { return selection_; }
    MessageReader& reader() { return *reader_; }
    // The row menu of a message, as it would open now.
    Glib::RefPtr<Gio::Menu> rowMenu(std::uint32_t uid) const;
    // Rows the list's factory has made so far: it recycles them while the list scrolls.
    std::size_t rowsMade() const { return rowsMade_; }

private:
    void start();
    void refresh();
    void mailboxChanged();
    void updateFolders();
    void updateList();
    void updateStatus();
    void selectionChanged();
    void pickedFolder();
    void compose(const ComposeDraft& draft);
    void setupRow(const Glib::RefPtr<Gtk::ListItem>& item);
    void bindRow(const Glib::RefPtr<Gtk::ListItem>& item);
    void unbindRow(const Glib::RefPtr<Gtk::ListItem>& item);
    const mail::MailSummary* shownSummary(std::uint32_t uid) const;
    // Whether the mailbox's summaries are the shown folder's: after a folder change they are the old
    // folder's until its refresh ends.
    bool listIsCurrent() const;

    // Template children.
    Gtk::DropDown* folders_ = nullptr;
    Gtk::Button* check_ = nullptr;
    Gtk::Button* compose_ = nullptr;
    Gtk::Label* error_ = nullptr;
    Gtk::ListView* list_ = nullptr;
    Gtk::Spinner* listSpinner_ = nullptr;
    Gtk::Label* empty_ = nullptr;
    Gtk::Box* readerSlot_ = nullptr;
    // Made in code, owned by its parent.
    MessageReader* reader_ = nullptr;

    // Owned.
    std::shared_ptr<mail::Mailbox> mailbox_;
    Glib::RefPtr<Gtk::StringList> folderNames_; // raw names of the choices, the drop-down's model
    std::vector<FolderChoice> choices_;
    Glib::RefPtr<Gio::ListStore<MessageItem>> messages_;
    Glib::RefPtr<Gtk::SingleSelection> selectionModel_;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    ComposeHandler composeHandler_;
    std::optional<std::uint32_t> selection_;
    std::string listFolder_; // the folder whose messages the list holds
    std::set<std::uint32_t> withAttachments_; // opened messages of the shown folder that have some
    std::string startedFor_; // the service id the start task last ran for
    bool following_ = false; // the controls follow the mailbox without acting
    std::size_t rowsMade_ = 0;
    // The view starts mailbox operations and forgets them: their results reach it only through this
    // connection, which ends with the view.
    sigc::connection mailboxConnection_;
};

} // namespace trellisbay::ui
