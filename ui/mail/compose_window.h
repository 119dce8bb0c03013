// The window that writes and sends one plain-text message from a mail service's account. Send (and
// Ctrl+Return) checks the recipient fields and hands the message to the mailbox, which sends it over
// SMTP and files the copy in Sent. While a send runs the window can be neither cancelled nor closed; a
// failed send keeps the draft and shows the error; a sent message closes the window.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "mail/mail_error.h"
#include "mail/mailbox.h"
#include "ui/mail/compose_draft.h"

namespace trellisbay::ui {

class ComposeWindow : public Gtk::Window {
public:
    // `mailbox` may be null (a service without a mail account): the window then says so and sends
    // nothing.
    static std::unique_ptr<ComposeWindow> create(std::shared_ptr<mail::Mailbox> mailbox, ComposeDraft draft);

    ComposeWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
        std::shared_ptr<mail::Mailbox> mailbox, ComposeDraft draft);
    ~ComposeWindow() override;

    // The draft as the fields hold it now.
    ComposeDraft draft() const;
    bool isSending() const { return sending_; }
    // The last check or sending error, shown under the text; not cleared by a new attempt.
    const std::optional<std::string>& error() const { return error_; }

    // What Send and Ctrl+Return do; nothing while a send runs or while To is blank.
    void send();
    // What Cancel and Escape do: closes the window, dropping the draft, unless a send runs.
    void cancel();
    // Out of sight while the app is locked, keeping the draft and any send under way; shown again
    // when unlocked. A send that succeeds meanwhile still finishes the window.
    void setLocked(bool locked);

    // The message went out; the window closes next.
    sigc::signal<void()>& signalSent() { return sent_; }
    // The window was closed (sent or cancelled): the owner may let it go, outside this signal.
    sigc::signal<void()>& signalFinished() { return finished_; }

private:
    void finishSend(std::optional<mail::MailError> failure);
    void finish();
    void showError(const std::string& text);
    void setSending(bool sending);
    void updateActions();
    void setShowsBcc(bool shows);
    std::optional<model::MailAccount> account() const;

    // Template children.
    Gtk::Widget* fromRow_ = nullptr;
    Gtk::Widget* toRow_ = nullptr;
    Gtk::Widget* ccRow_ = nullptr;
    Gtk::Widget* bccRow_ = nullptr;
    Gtk::Widget* subjectRow_ = nullptr;
    Gtk::TextView* body_ = nullptr;
    Gtk::Label* errorLabel_ = nullptr;
    Gtk::Button* bccButton_ = nullptr;
    Gtk::Stack* sendFace_ = nullptr;
    Gtk::Spinner* sendSpinner_ = nullptr;

    // Owned: the send goes on through it even when the service is removed meanwhile.
    std::shared_ptr<mail::Mailbox> mailbox_;
    ComposeDraft draft_; // its id and reply headers; the texts live in the fields
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
    Glib::RefPtr<Gio::SimpleAction> sendAction_;
    Glib::RefPtr<Gio::SimpleAction> cancelAction_;
    bool sending_ = false;
    bool locked_ = false;
    bool showsBcc_ = false;
    std::optional<std::string> error_;
    sigc::signal<void()> sent_;
    sigc::signal<void()> finished_;
    sigc::connection closeRequest_;
    sigc::connection hidden_;
    // The mailbox's answer holds this weakly; it goes with the window.
    std::shared_ptr<ComposeWindow*> self_;
};

} // namespace trellisbay::ui
