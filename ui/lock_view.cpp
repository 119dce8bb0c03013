/*
 * Shows the locked screen as two stack pages, "unlock" with the password field and "confirm" with
 * the question before everything is removed. submit() hands the typed password to the model's
 * lock. What comes of it is read back by render(), which the lock's signals, edits in the field
 * and the end of a system check all run. render() rebuilds the changing texts, the button states
 * and the error from the current state, so it may be called at any time and in any order.
 */
#include "ui/lock_view.h"

#include <string>

#include "app/app_lock.h"
#include "model/i18n.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace {

// GTK reads the properties as a variable argument list, so the closing -1 is needed to end it.
void setAccessibleName(Gtk::Widget& widget, const char* name)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

} // namespace

LockView* LockView::create(app::AppModel& model)
{
    return buildView<LockView>("/de/pellworth/trellisbay/ui/lock_view.ui", "lock_view", model);
}

LockView::LockView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model)
    : Gtk::Box(box)
    , model_(model)
    , title_(builder->get_widget<Gtk::Label>("title"))
    , explanation_(builder->get_widget<Gtk::Label>("explanation"))
    , pages_(builder->get_widget<Gtk::Stack>("pages"))
    , password_(builder->get_widget<Gtk::PasswordEntry>("password"))
    , unlock_(builder->get_widget<Gtk::Button>("unlock"))
    , reset_(builder->get_widget<Gtk::Button>("reset"))
    , confirmTitle_(builder->get_widget<Gtk::Label>("confirm_title"))
    , confirmMessage_(builder->get_widget<Gtk::Label>("confirm_message"))
    , cancelReset_(builder->get_widget<Gtk::Button>("cancel_reset"))
    , removeEverything_(builder->get_widget<Gtk::Button>("remove_everything"))
    , error_(builder->get_widget<Gtk::Label>("error"))
    , self_(std::make_shared<LockView*>(this))
{
    title_->set_text(tr("Trellisbay is locked"));
    explanation_->set_text(tr("Services keep running. Notifications show no content until you unlock."));
    unlock_->set_label(tr("Unlock"));
    setAccessibleName(*unlock_, tr("Unlock"));
    confirmTitle_->set_text(tr("Remove all Trellisbay data from this computer?"));
    confirmMessage_->set_text(tr("Without the password, this is the only way back in. Every realm, service, "
                                 "session and saved password is deleted. Your accounts at the services are "
                                 "not affected."));
    cancelReset_->set_label(tr("Cancel"));
    setAccessibleName(*cancelReset_, tr("Cancel"));
    removeEverything_->set_label(tr("Remove everything"));
    setAccessibleName(*removeEverything_, tr("Remove everything"));

    // GtkPasswordEntry answers Return with "activate", which gtkmm does not wrap.
    g_signal_connect_swapped(
        password_->gobj(), "activate", G_CALLBACK(+[](LockView* view) { view->submit(); }), this);
    password_->signal_changed().connect(sigc::mem_fun(*this, &LockView::render));
    unlock_->signal_clicked().connect(sigc::mem_fun(*this, &LockView::submit));
    // Focus lands on Cancel, so a Return pressed straight after the question appears goes back
    // instead of deleting.
    reset_->signal_clicked().connect([this] {
        pages_->set_visible_child("confirm");
        cancelReset_->grab_focus();
    });
    cancelReset_->signal_clicked().connect([this] {
        pages_->set_visible_child("unlock");
        password_->grab_focus();
    });
    removeEverything_->signal_clicked().connect([this] {
        // Everything goes first; then the lock opens, and the window shows the default realms.
        model_.removeEverything();
        model_.lock().turnOff();
    });

    // A window that opens already locked maps the view only later: typing goes to the field at once.
    signal_map().connect([this] {
        // With the confirmation page in front the focus is left alone, since the password field is
        // then on the hidden page.
        if (pages_->get_visible_child_name() == "unlock")
            password_->grab_focus();
    });

    auto& lock = model_.lock();
    lock.signalLastErrorChanged().connect(sigc::mem_fun(*this, &LockView::render));
    lock.signalCheckingChanged().connect(sigc::mem_fun(*this, &LockView::render));
    lock.signalCannotCheckOwnerChanged().connect(sigc::mem_fun(*this, &LockView::render));
    // Runs last because it calls render(), which touches every control looked up and labelled
    // above.
    start();
}

LockView::~LockView() = default;

void LockView::start()
{
    password_->set_text("");
    pages_->set_visible_child("unlock");
    // Called outright, since clearing a field that was already empty need not report a change.
    render();
    password_->grab_focus();
}

// Joins two sources: this view's own count of system checks and the lock's state for application
// passwords. submit() returns while either holds, so it raises systemChecks_ only from zero.
bool LockView::busy() const
{
    return systemChecks_ > 0 || model_.lock().isChecking();
}

void LockView::submit()
{
    // Return while a check or its pause runs keeps what was typed for the next try.
    if (busy())
        return;
    // Copied out before the field is cleared below. Return reaches this method even when the
    // button is insensitive, so the empty case is tested here as well.
    std::string password = password_->get_text();
    if (password.empty())
        return;
    // The typed password does not outlive its submission in the field.
    password_->set_text("");
    auto& lock = model_.lock();
    // The application password has no callback here: its progress and outcome arrive through the
    // lock's signals connected in the constructor.
    if (app::currentLockMethod() == app::LockMethod::appPassword) {
        lock.unlockWithPassword(password);
        render();
        return;
    }
    // Raised before the call, so that an answer given from within unlock() finds a count to lower.
    // The other order could show the view as busy after the check had ended.
    ++systemChecks_;
    render();
    // The callback carries no result; render() reads the outcome from the lock. If the view is
    // gone, self_ went with it, the weak pointer no longer locks and the answer is dropped.
    lock.unlock(password, [self = std::weak_ptr<LockView*>(self_)] {
        if (auto view = self.lock()) {
            --(*view)->systemChecks_;
            (*view)->render();
        }
    });
}

void LockView::render()
{
    const auto& lock = model_.lock();
    // Asked anew at each render, so a changed lock method switches the placeholder, the accessible
    // name and the reset button together.
    const bool appPassword = app::currentLockMethod() == app::LockMethod::appPassword;
    const char* fieldName = appPassword ? tr("Trellisbay password") : tr("Login password");
    password_->property_placeholder_text() = fieldName;
    setAccessibleName(*password_, fieldName);

    // A forgotten application password, and a desktop that cannot check its owner, both leave the
    // reset as the only way in.
    reset_->set_visible(appPassword || lock.cannotCheckOwner());
    const char* resetText = appPassword ? tr("Forgot password?") : tr("Remove all data and unlock…");
    reset_->set_label(resetText);
    setAccessibleName(*reset_, resetText);
    // The reset can lose its reason while its question is on screen, for example when the owner
    // can be checked again. The view then returns to the password page, so the question does not
    // outlive its button.
    if (!reset_->get_visible() && pages_->get_visible_child_name() == "confirm")
        pages_->set_visible_child("unlock");

    // Each edit of the field comes through here: the first character enables the button, and
    // deleting the last one disables it.
    unlock_->set_sensitive(!busy() && !password_->get_text().empty());

    error_->set_text(lock.lastError().value_or(""));
    error_->set_visible(lock.lastError().has_value());
}

} // namespace trellisbay::ui
