/*
 * Builds a compose window from its template, fills it from a draft and sends the result through
 * the mailbox. send() validates the fields, marks the window as sending and passes the message on;
 * the mailbox answers through finishSend(), which either shows the error and leaves the fields
 * alone or signals success and closes. The sending flag governs the actions and the close request
 * together, so it is changed through setSending(). Closing hides the window, and that hide tells
 * the owner it has finished.
 */
#include "ui/mail/compose_window.h"

#include <adwaita.h>

#include "mail/mail_address.h"
#include "mail/outgoing_mail.h"
#include "model/i18n.h"
#include "model/text_trim.h"
#include "ui/app_theme_modifier.h"
#include "ui/main_window.h"

namespace trellisbay::ui {

namespace {

// The rows are kept as plain widgets and reached through GTK's C interface, so each row passed
// here must implement GtkEditable.
std::string entryText(Gtk::Widget* row)
{
    return gtk_editable_get_text(GTK_EDITABLE(row->gobj()));
}

void setEntryText(Gtk::Widget* row, const std::string& text)
{
    gtk_editable_set_text(GTK_EDITABLE(row->gobj()), text.c_str());
}

void setAccessibleLabel(Gtk::Widget* widget, const char* label)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

} // namespace

std::unique_ptr<ComposeWindow> ComposeWindow::create(
    std::shared_ptr<mail::Mailbox> mailbox, ComposeDraft draft)
{
    // Has to come before the builder, which throws when it cannot find the resource path.
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/compose_window.ui");
    // A window has no parent widget to own it, so the caller's unique_ptr does.
    return std::unique_ptr<ComposeWindow>(Gtk::Builder::get_widget_derived<ComposeWindow>(
        builder, "compose_window", std::move(mailbox), std::move(draft)));
}

ComposeWindow::ComposeWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
    std::shared_ptr<mail::Mailbox> mailbox, ComposeDraft draft)
    : Gtk::Window(window)
    , fromRow_(builder->get_widget<Gtk::Widget>("from_row"))
    , toRow_(builder->get_widget<Gtk::Widget>("to_row"))
    , ccRow_(builder->get_widget<Gtk::Widget>("cc_row"))
    , bccRow_(builder->get_widget<Gtk::Widget>("bcc_row"))
    , subjectRow_(builder->get_widget<Gtk::Widget>("subject_row"))
    , body_(builder->get_widget<Gtk::TextView>("body"))
    , errorLabel_(builder->get_widget<Gtk::Label>("error"))
    , bccButton_(builder->get_widget<Gtk::Button>("bcc_button"))
    , sendFace_(builder->get_widget<Gtk::Stack>("send_face"))
    , sendSpinner_(builder->get_widget<Gtk::Spinner>("send_spinner"))
    , mailbox_(std::move(mailbox))
    , draft_(std::move(draft))
    , self_(std::make_shared<ComposeWindow*>(this))
{
    AppThemeModifier::install();

    // Send and cancel are kept as members because updateActions() enables and disables them. The
    // Bcc toggle is available at all times, so no handle to it is needed.
    actions_ = Gio::SimpleActionGroup::create();
    sendAction_ = actions_->add_action("send", sigc::mem_fun(*this, &ComposeWindow::send));
    cancelAction_ = actions_->add_action("cancel", sigc::mem_fun(*this, &ComposeWindow::cancel));
    actions_->add_action("toggle-bcc", [this] { setShowsBcc(!showsBcc_); });
    insert_action_group("compose", actions_);

    // Captured before the focused field sees them: the text view would take Ctrl+Return as a line break.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    shortcuts->add_shortcut(
        Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Control>Return|<Control>KP_Enter"),
            Gtk::NamedAction::create("compose.send")));
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape), Gtk::NamedAction::create("compose.cancel")));
    add_controller(shortcuts);

    // With a display name the sender reads as the name followed by the address in angle brackets,
    // otherwise as the address alone. Without an account the line stays empty.
    const auto account = this->account();
    std::string sender;
    if (account) {
        sender = account->displayName.empty() ? account->email
                                              : account->displayName + " <" + account->email + ">";
    }
    adw_action_row_set_subtitle(ADW_ACTION_ROW(fromRow_->gobj()), sender.c_str());

    // Filled before the "changed" handler is connected below; updateActions() is then called once,
    // when everything is in place.
    setEntryText(toRow_, draft_.to);
    setEntryText(ccRow_, draft_.cc);
    setEntryText(bccRow_, draft_.bcc);
    setEntryText(subjectRow_, draft_.subject);
    body_->get_buffer()->set_text(draft_.body);
    // A reply is written above the quote.
    body_->get_buffer()->place_cursor(body_->get_buffer()->begin());
    // Comes after the fields are filled, because it looks at the text of the Bcc row to decide
    // whether the row may be hidden.
    setShowsBcc(false);

    g_signal_connect_swapped(
        toRow_->gobj(), "changed", G_CALLBACK(+[](ComposeWindow* self) { self->updateActions(); }), this);
    // The final false connects this ahead of GTK's own handler, which would go on to close the
    // window. Returning true stops the request here.
    closeRequest_ = signal_close_request().connect(
        [this] {
            // Refused while sending: the message is on its way and its outcome must be seen here.
            return sending_;
        },
        false);
    // The owner learns of a closed window through this handler, which is why setLocked() has to
    // block it while it hides the window for another reason.
    hidden_ = signal_hide().connect([this] { finished_.emit(); });

    if (!account)
        showError(tr("This service has no mail account to send from. Set one up in the service’s settings."));
    updateActions();
    // A draft that already names a recipient, such as a reply, goes straight to the text;
    // otherwise the address is asked for first.
    if (draft_.to.empty())
        toRow_->grab_focus();
    else
        body_->grab_focus();
}

ComposeWindow::~ComposeWindow()
{
    *self_ = nullptr;
    // The window base destroys the window after this: its hide must not reach the owner.
    closeRequest_.disconnect();
    hidden_.disconnect();
    // This handler was connected through the C interface with the window as its data, so it is
    // removed by that data.
    g_signal_handlers_disconnect_by_data(toRow_->gobj(), this);
}

// Read from the mailbox on each call, so changed settings count at once. A returned value also
// proves that mailbox_ is not null, which send() relies on when it uses the pointer.
std::optional<model::MailAccount> ComposeWindow::account() const
{
    if (!mailbox_ || !mailbox_->instance().mail || mailbox_->instance().mail->email.empty())
        return std::nullopt;
    return mailbox_->instance().mail;
}

// Starts from a copy of the stored draft so that the reply headers, which have no field in the
// window, are carried along; the visible fields then replace its texts.
ComposeDraft ComposeWindow::draft() const
{
    ComposeDraft draft = draft_;
    draft.to = entryText(toRow_);
    draft.cc = entryText(ccRow_);
    draft.bcc = entryText(bccRow_);
    draft.subject = entryText(subjectRow_);
    draft.body = body_->get_buffer()->get_text(true);
    return draft;
}

// Repeats the conditions of updateActions(), because a direct call does not pass through the
// action's enabled state. Nothing is changed until every check has passed, so a refused attempt
// leaves the fields as they were.
void ComposeWindow::send()
{
    if (sending_)
        return;
    const auto current = draft();
    if (model::trimSpaceAndLineEnds(current.to).empty())
        return;
    const auto account = this->account();
    if (!account) {
        showError(tr("This service has no mail account to send from. Set one up in the service’s settings."));
        return;
    }
    // An unreadable list and an empty one are both refused for To. A text of only a comma, for
    // instance, passes the blank test above but must still yield an address here.
    auto to = mail::MailAddress::parseList(current.to);
    if (!to || to->empty()) {
        showError(tr("Check the addresses in “To”."));
        return;
    }
    auto cc = mail::MailAddress::parseList(current.cc);
    auto bcc = mail::MailAddress::parseList(current.bcc);
    // Unlike To, these two may be empty; only a list that cannot be parsed stops the message.
    if (!cc || !bcc) {
        showError(tr("Check the addresses in “Cc” and “Bcc”."));
        return;
    }
    mail::OutgoingMail mail;
    mail.from = { account->displayName, account->email };
    mail.to = std::move(*to);
    mail.cc = std::move(*cc);
    mail.bcc = std::move(*bcc);
    // The texts go as typed; the message writer keeps every header on its line.
    mail.subject = current.subject;
    mail.body = current.body;
    mail.inReplyTo = current.inReplyTo;
    mail.references = current.references;

    // Set before the mailbox is called: if the answer came from within that call, the other order
    // would mark the window as sending after it had finished.
    setSending(true);
    std::weak_ptr<ComposeWindow*> weak = self_;
    mailbox_->send(std::move(mail), [weak](std::optional<mail::MailError> failure) {
        // Two tests are needed: the shared cell may be gone, or it may still exist with its
        // pointer set to null by the destructor.
        auto self = weak.lock();
        if (self && *self)
            (*self)->finishSend(std::move(failure));
    });
}

void ComposeWindow::finishSend(std::optional<mail::MailError> failure)
{
    // Must come first, since the close request made by finish() is refused for as long as sending_
    // is true.
    setSending(false);
    if (failure) {
        showError(failure->errorDescription());
        return;
    }
    sent_.emit();
    finish();
}

void ComposeWindow::finish()
{
    // A window hidden by the lock gets no hide of its own: the owner hears it directly.
    if (locked_)
        finished_.emit();
    else
        close();
}

void ComposeWindow::setLocked(bool locked)
{
    // A repeated state does nothing, so an unlock does not raise a window that was never hidden.
    if (locked == locked_)
        return;
    locked_ = locked;
    if (locked) {
        // Hidden, not closed: its hide would finish the window and drop the draft.
        hidden_.block();
        set_visible(false);
        hidden_.unblock();
    } else {
        present();
    }
}

void ComposeWindow::cancel()
{
    // A direct call gets here even while the cancel action is disabled.
    if (sending_)
        return;
    close();
}

void ComposeWindow::showError(const std::string& text)
{
    // error() returns the bare text; the warning sign belongs to the label alone.
    error_ = text;
    // The server's words are data: shown as text, never as markup.
    errorLabel_->set_text("⚠ " + text);
    errorLabel_->set_visible(true);
}

// Switches everything that shows or enforces a running send. The flag is set first because
// updateActions() reads it at the end.
void ComposeWindow::setSending(bool sending)
{
    sending_ = sending;
    sendFace_->set_visible_child(sending ? "spinner" : "label");
    sendSpinner_->set_spinning(sending);
    set_deletable(!sending);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_BUSY, sending, -1);
    updateActions();
}

void ComposeWindow::updateActions()
{
    // Uses the same trimming as send(), so a To field holding only spaces disables the action just
    // as it would stop the method.
    const bool toGiven = !model::trimSpaceAndLineEnds(entryText(toRow_)).empty();
    sendAction_->set_enabled(!sending_ && toGiven && account().has_value());
    cancelAction_->set_enabled(!sending_);
}

// The row stays visible while it holds text, even when asked to hide, so recipients who would
// receive the message are not out of sight. The button's label and accessible name still follow
// the request.
void ComposeWindow::setShowsBcc(bool shows)
{
    showsBcc_ = shows;
    bccRow_->set_visible(shows || !entryText(bccRow_).empty());
    bccButton_->set_label(shows ? tr("Hide Bcc") : tr("Bcc"));
    setAccessibleLabel(bccButton_, shows ? tr("Hide Bcc") : tr("Show Bcc"));
}

} // namespace trellisbay::ui
