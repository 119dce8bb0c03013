/*
 * Shows one message of the mailbox, with its headers, attachments and body, and turns the buttons
 * into mailbox operations or drafts. open() records a numbered request and asks the mailbox for
 * the message; mailboxChanged() then compares that request with the mailbox's state and picks the
 * page: placeholder, loading or message. The request says what is wanted, while shownRequest_ and
 * the copy in shown_ say what is drawn. Reply, saving and remote content work from that copy,
 * whereas flagging and deleting work from summaries.
 */
#include "ui/mail/message_reader.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "mail/mailbox.h"
#include "model/i18n.h"
#include "platform/uri_launcher.h"
#include "ui/mail/display_text.h"
#include "ui/mail/message_dates.h"
#include "ui/mail/reply_drafts.h"
#include "ui/message_view.h"
#include "ui/view_template.h"
#include "web/alert.h"
#include "web/file_choosers.h"
#include "web/mail_body.h"

namespace trellisbay::ui {
namespace {

// The result points into the given vector, so it must not be kept across a change of the mailbox.
// Null when the UID is not listed.
const mail::MailSummary* findSummary(const std::vector<mail::MailSummary>& summaries, std::uint32_t uid)
{
    for (const auto& summary : summaries) {
        if (summary.uid == uid)
            return &summary;
    }
    return nullptr;
}

void setAccessibleLabel(Gtk::Widget& widget, const Glib::ustring& label)
{
    // The -1 ends the list of property and value pairs.
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void defaultChooseDestination(
    const std::string& suggestedName, std::function<void(std::optional<std::string>)> done)
{
    web::chooseSaveDestination(suggestedName, std::move(done));
}

void defaultShowError(const std::string& heading, const std::string& detail)
{
    web::presentAlert(
        web::Alert { heading, detail, {}, std::nullopt, std::nullopt }, [](web::AlertResult) {});
}

} // namespace

MessageReader* MessageReader::create(std::shared_ptr<mail::Mailbox> mailbox, Desktop desktop)
{
    return buildView<MessageReader>("/de/pellworth/trellisbay/ui/message_reader.ui", "message_reader",
        std::move(mailbox), std::move(desktop));
}

MessageReader::MessageReader(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
    std::shared_ptr<mail::Mailbox> mailbox, Desktop desktop)
    : Gtk::Box(box)
    , stack_(builder->get_widget<Gtk::Stack>("stack"))
    , placeholderSlot_(builder->get_widget<Gtk::Box>("placeholder_slot"))
    , subject_(builder->get_widget<Gtk::Label>("subject"))
    , reply_(builder->get_widget<Gtk::Button>("reply"))
    , replyAll_(builder->get_widget<Gtk::Button>("reply_all"))
    , flag_(builder->get_widget<Gtk::ToggleButton>("flag"))
    , delete_(builder->get_widget<Gtk::Button>("delete"))
    , from_(builder->get_widget<Gtk::Label>("from"))
    , to_(builder->get_widget<Gtk::Label>("to"))
    , ccLabel_(builder->get_widget<Gtk::Label>("cc_label"))
    , cc_(builder->get_widget<Gtk::Label>("cc"))
    , date_(builder->get_widget<Gtk::Label>("date"))
    , attachmentsScroller_(builder->get_widget<Gtk::ScrolledWindow>("attachments_scroller"))
    , attachments_(builder->get_widget<Gtk::Box>("attachments"))
    , remoteNotice_(builder->get_widget<Gtk::Box>("remote_notice"))
    , loadRemote_(builder->get_widget<Gtk::Button>("load_remote"))
    , bodySlot_(builder->get_widget<Gtk::Box>("body_slot"))
    , mailbox_(std::move(mailbox))
    , desktop_(std::move(desktop))
{
    // Launcher, destination chooser and error display have defaults; makeBody gets none here, and
    // fillBody() calls it for each message with HTML.
    if (!desktop_.launcher)
        desktop_.launcher = &platform::GioUriLauncher::shared();
    if (!desktop_.chooseDestination)
        desktop_.chooseDestination = defaultChooseDestination;
    if (!desktop_.showError)
        desktop_.showError = defaultShowError;

    placeholder_ = MessageView::create(tr("No message selected"),
        tr("Pictures and other remote content stay blocked until you allow them, so senders can’t see when "
           "you read their mail."),
        "mail-read-symbolic");
    placeholderSlot_->append(*Gtk::manage(placeholder_));

    reply_->signal_clicked().connect([this] { reply(false); });
    replyAll_->signal_clicked().connect([this] { reply(true); });
    delete_->signal_clicked().connect(sigc::mem_fun(*this, &MessageReader::deleteShown));
    loadRemote_->signal_clicked().connect(sigc::mem_fun(*this, &MessageReader::loadRemoteContent));
    // The toggled signal also fires when updateFlag() sets the button, and settingFlag_ keeps that
    // from being sent back to the mailbox as a user's wish. The summary is taken from the current
    // list; a message no longer listed is left alone.
    flag_->signal_toggled().connect([this] {
        if (settingFlag_ || !request_)
            return;
        const auto* summary = findSummary(mailbox_->summaries(), request_->uid);
        if (summary)
            mailbox_->setFlag("\\Flagged", flag_->get_active(), *summary);
    });
    mailboxConnection_
        = mailbox_->signalChanged().connect(sigc::mem_fun(*this, &MessageReader::mailboxChanged));
    showPlaceholder();
}

MessageReader::~MessageReader()
{
    // The mailbox is shared and may outlive the reader, so its signal must not reach a destroyed
    // object.
    mailboxConnection_.disconnect();
}

void MessageReader::setComposeHandler(std::function<void(const ComposeDraft&)> handler)
{
    composeHandler_ = std::move(handler);
}

void MessageReader::setDeleteHandler(std::function<void(const mail::MailSummary&)> handler)
{
    deleteHandler_ = std::move(handler);
}

void MessageReader::open(const mail::MailSummary& summary)
{
    // Recorded before the mailbox is asked, so a change signalled during the call already meets
    // the new request. The number tells apart two requests for one UID: opening UID 7 twice makes
    // requests 1 and 2, and the second is drawn anew.
    request_ = Request { summary.uid, mailbox_->selectedFolder(), summary, ++requests_ };
    shownRequest_.reset();
    mailbox_->open(summary);
    // Picks the page at once, without relying on the mailbox to signal.
    mailboxChanged();
}

// Forgets the request as well, so a message that arrives later is not shown. showPlaceholder()
// alone leaves the request waiting.
void MessageReader::clear()
{
    request_.reset();
    showPlaceholder();
}

// The stack's visible page is the only record of this state.
MessageReader::Showing MessageReader::showing() const
{
    auto page = stack_->get_visible_child_name();
    if (page == "message")
        return Showing::message;
    if (page == "loading")
        return Showing::loading;
    return Showing::nothing;
}

// While a message is loading there is a request but no shown UID.
std::optional<std::uint32_t> MessageReader::shownUID() const
{
    if (showing() != Showing::message || !request_)
        return std::nullopt;
    return request_->uid;
}

// Brings the reader in line with the mailbox. It may run any number of times for one request: the
// message is drawn once, and later runs only update the flag, clear the reader or change the
// waiting page.
void MessageReader::mailboxChanged()
{
    if (!request_)
        return;
    // After a folder change the same UID names another message.
    if (mailbox_->selectedFolder() != request_->folder) {
        clear();
        return;
    }
    const auto* summary = findSummary(mailbox_->summaries(), request_->uid);
    const auto& open = mailbox_->openMessage();
    // The mailbox may still hold the message of an earlier request, so both UID and folder must
    // match.
    bool arrived = open && open->uid == request_->uid && open->folder == request_->folder;
    // An empty list does not count as the message being gone: it stays, with the summary last
    // known. Only a list that has entries but lacks this UID leads on to clearing.
    if (arrived && (summary || mailbox_->summaries().empty())) {
        // Kept fresh so that deleteShown() passes on the latest summary.
        if (summary)
            request_->summary = *summary;
        // Drawing again on each change would rebuild the body and take back the user's permission
        // for remote content.
        if (shownRequest_ != request_->number) {
            shownRequest_ = request_->number;
            showMessage(open->message);
        }
        updateFlag(request_->summary);
        return;
    }
    if (shownRequest_ == request_->number) {
        // The message vanished from the list (deleted, or the folder reloaded without it).
        clear();
        return;
    }
    // The request survives even when nothing is loading, so a message arriving later is still
    // shown.
    if (mailbox_->isLoadingMessage())
        stack_->set_visible_child("loading");
    else
        showPlaceholder();
}

// Besides switching the page, this empties everything built for one message; showMessage() relies
// on it to start from a clean slate.
void MessageReader::showPlaceholder()
{
    shownRequest_.reset();
    shown_.reset();
    stack_->set_visible_child("placeholder");
    // The pointer is dropped together with its widget, so loadRemoteContent() finds no stale view.
    if (bodyView_) {
        bodySlot_->remove(bodyView_->widget());
        bodyView_ = nullptr;
    }
    // The first child is fetched anew each time because removal changes the list. This also takes
    // away the plain text view, which bodyView_ does not track.
    while (auto* child = bodySlot_->get_first_child())
        bodySlot_->remove(*child);
    while (auto* child = attachments_->get_first_child())
        attachments_->remove(*child);
}

// Needs a request to be set. The message must not be a reference into shown_, which is emptied
// before the message is read.
void MessageReader::showMessage(const mail::MailMessage& message)
{
    showPlaceholder();
    // Set after showPlaceholder(), which resets it.
    shownRequest_ = request_->number;
    shown_ = message;
    // Permission holds for one showing only; the next message starts blocked again.
    allowsRemoteContent_ = false;

    std::string subject = displayLine(message.subject);
    subject_->set_text(subject.empty() ? tr("(no subject)") : subject);
    from_->set_text(addressText(message.from));
    to_->set_text(addressText(message.to));
    ccLabel_->set_visible(!message.cc.empty());
    cc_->set_visible(!message.cc.empty());
    cc_->set_text(addressText(message.cc));

    // The message's own date goes first, then the one from the list; with neither, the line is
    // hidden.
    auto when = message.date ? message.date : request_->summary.date;
    date_->set_visible(when.has_value());
    if (when)
        date_->set_text(MessageDates::readerText(*when));

    fillAttachments(message);
    // Goes by the presence of an HTML body, not by whether that body refers to remote content.
    remoteNotice_->set_visible(message.html.has_value());
    fillBody(message);
    // Switched last, once all parts are filled.
    stack_->set_visible_child("message");
}

// Each button keeps only its index, which fits shown_ because that copy has the same attachments
// in the same order. The buttons are removed whenever shown_ is emptied.
void MessageReader::fillAttachments(const mail::MailMessage& message)
{
    attachmentsScroller_->set_visible(!message.attachments.empty());
    for (std::size_t index = 0; index < message.attachments.size(); ++index) {
        const auto& attachment = message.attachments[index];
        // The sender's name may hold a path or control characters; the label shows what would be saved.
        std::string name = attachment.saveName();
        std::string text = name + " (" + sizeText(attachment.data.size()) + ")";
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("mail-attachment-symbolic");
        auto* label = Gtk::make_managed<Gtk::Label>(text);
        // A "<" or "&" in a file name must appear as it is.
        label->set_use_markup(false);
        content->append(*icon);
        content->append(*label);
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_child(*content);
        button->set_tooltip_text(tr("Save attachment"));
        setAccessibleLabel(*button, Glib::ustring::compose(tr("Save attachment %1"), text));
        button->signal_clicked().connect([this, index] { saveAttachment(index); });
        attachments_->append(*button);
    }
}

// Uses the HTML view when the message has HTML and the desktop supplies a view; otherwise it falls
// back to the plain text, which may be empty.
void MessageReader::fillBody(const mail::MailMessage& message)
{
    if (message.html)
        bodyView_ = desktop_.makeBody(*desktop_.launcher);
    if (bodyView_) {
        bodySlot_->append(bodyView_->widget());
        bodyView_->show(*message.html, allowsRemoteContent_);
        return;
    }
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    auto* text = Gtk::make_managed<Gtk::TextView>();
    text->set_editable(false);
    text->set_cursor_visible(false);
    text->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    text->set_left_margin(16);
    text->set_right_margin(16);
    text->set_top_margin(16);
    text->set_bottom_margin(16);
    setAccessibleLabel(*text, tr("Message body"));
    // GTK text buffers take only UTF-8, so invalid bytes are replaced. The temporaries from
    // value_or() live until the call has returned, and the result is a new string to be freed.
    gchar* valid = g_utf8_make_valid(
        message.plainText.value_or("").data(), static_cast<gssize>(message.plainText.value_or("").size()));
    text->get_buffer()->set_text(valid);
    g_free(valid);
    scroller->set_child(*text);
    bodySlot_->append(*scroller);
}

void MessageReader::updateFlag(const mail::MailSummary& summary)
{
    bool flagged = summary.flags.contains("\\FLAGGED");
    // Guards set_active(), which runs the toggled handler before it returns if the state changes.
    settingFlag_ = true;
    flag_->set_active(flagged);
    settingFlag_ = false;
    const char* name = flagged ? tr("Remove flag") : tr("Flag");
    flag_->set_tooltip_text(name);
    setAccessibleLabel(*flag_, name);
}

// Renders the same HTML again with remote content allowed. Does nothing for a plain text message
// or when no message is shown.
void MessageReader::loadRemoteContent()
{
    if (!shown_ || !bodyView_ || !shown_->html)
        return;
    allowsRemoteContent_ = true;
    remoteNotice_->set_visible(false);
    bodyView_->show(*shown_->html, true);
}

void MessageReader::reply(bool toAll)
{
    if (!shown_ || !composeHandler_)
        return;
    const auto& account = mailbox_->instance().mail;
    // Without a mail account the user's own address is passed as an empty string.
    composeHandler_(ReplyDrafts::make(*shown_, toAll, account ? account->email : std::string()));
}

void MessageReader::deleteShown()
{
    if (!request_)
        return;
    // Copied because clear() drops the request that holds it. Clearing comes before the deletion,
    // so changes the mailbox signals meanwhile find no request; the handler is told last.
    mail::MailSummary summary = request_->summary;
    clear();
    mailbox_->deleteMessage(summary);
    if (deleteHandler_)
        deleteHandler_(summary);
}

void MessageReader::saveAttachment(std::size_t index)
{
    if (!shown_ || index >= shown_->attachments.size())
        return;
    // The bytes go with the request: the reader may show another message when the chooser answers.
    auto attachment = std::make_shared<mail::MailAttachment>(shown_->attachments[index]);
    // Copied so that the callback needs nothing of the reader, which may be gone when the chooser
    // answers.
    ShowError showError = desktop_.showError;
    desktop_.chooseDestination(
        attachment->saveName(), [attachment, showError](std::optional<std::string> path) {
            // No path means that no destination was chosen: nothing is written and no error
            // appears.
            if (!path)
                return;
            if (auto error = writeAtomically(*path, attachment->data))
                showError(tr("The attachment could not be saved"), *error);
        });
}

// GLib counts in steps of 1000 here, so 1500 bytes read as 1.5 kB.
std::string MessageReader::sizeText(std::size_t bytes)
{
    if (bytes == 0)
        return tr("Zero bytes");
    gchar* text = g_format_size(bytes);
    std::string result(text);
    g_free(text);
    return result;
}

// Names and addresses are each reduced to one line. An entry with a name reads "Ann <address>",
// one without just the address, and commas separate them; an empty list gives an empty string.
std::string MessageReader::addressText(const std::vector<mail::MailAddress>& addresses)
{
    std::string text;
    for (const auto& address : addresses) {
        if (!text.empty())
            text += ", ";
        std::string name = displayLine(address.name);
        std::string email = displayLine(address.email);
        text += name.empty() ? email : name + " <" + email + ">";
    }
    return text;
}

// The result is the error text, so an empty optional means success.
std::optional<std::string> MessageReader::writeAtomically(
    const std::string& path, const std::vector<std::uint8_t>& data)
{
    GError* error = nullptr;
    // A temporary file beside the target, synced and then renamed over it.
    gboolean written = g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(data.data()),
        static_cast<gssize>(data.size()),
        static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE),
        0644, &error);
    if (written)
        return std::nullopt;
    // Copied before g_clear_error() frees the original.
    std::string message = error ? error->message : tr("The file could not be written.");
    g_clear_error(&error);
    return message;
}

} // namespace trellisbay::ui
