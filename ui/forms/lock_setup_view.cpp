/*
 * Offers the choice between an app password, the login password and no lock, and applies it
 * through the model's lock. Toggles and typing lead to render(), which derives visibility and
 * sensitivity from choice(), canContinue() and busy_. submit() either ends at once for no lock or
 * sets busy_ and waits for an answer, which arrives in finished(). Success calls done_, while
 * failure shows a note and lets the user try again.
 */
#include "ui/forms/lock_setup_view.h"

#include <adwaita.h>

#include <string>
#include <utility>

#include "model/i18n.h"
#include "ui/forms/app_password_fields.h"
#include "ui/forms/form_rows.h"
#include "ui/forms/sheet_frame.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

using app::LockMethod;

namespace {

void setAccessibleName(GtkWidget* widget, const char* name)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

// The row labels its check button (its activatable widget) with the title; a name of the check's own
// would be read out as well, the title twice.
void nameRow(const Glib::RefPtr<Gtk::Builder>& builder, const char* row, const char* title)
{
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(gtk_builder_get_object(builder->gobj(), row)), title);
}

} // namespace

LockSetupView* LockSetupView::create(app::AppModel& model, std::function<void()> done)
{
    return buildView<LockSetupView>(
        "/de/pellworth/trellisbay/ui/lock_setup_view.ui", "lock_setup_view", model, std::move(done));
}

LockSetupView::LockSetupView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
    app::AppModel& model, std::function<void()> done)
    : Gtk::Box(box)
    , model_(model)
    , done_(std::move(done))
    , appPasswordChoice_(builder->get_widget<Gtk::CheckButton>("app_password_choice"))
    , systemChoice_(builder->get_widget<Gtk::CheckButton>("system_choice"))
    , noLockChoice_(builder->get_widget<Gtk::CheckButton>("no_lock_choice"))
    , loginBox_(builder->get_widget<Gtk::Box>("login_box"))
    , loginPassword_(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "login_password")))
    , loginNote_(builder->get_widget<Gtk::Label>("login_note"))
    , continue_(builder->get_widget<Gtk::Button>("continue"))
    , fields_(AppPasswordFields::create())
    , self_(std::make_shared<LockSetupView*>(this))
{
    builder->get_widget<Gtk::Label>("title")->set_text(tr("Lock Trellisbay?"));
    builder->get_widget<Gtk::Label>("explanation")
        ->set_text(
            tr("Locked, Trellisbay hides every service until it is unlocked: at every start, and when the "
               "screen saver starts or the computer sleeps. You can change this any time in Settings → "
               "Privacy."));
    adw_preferences_group_set_title(
        ADW_PREFERENCES_GROUP(gtk_builder_get_object(builder->gobj(), "choices")), tr("Unlock with"));
    nameRow(builder, "app_password_row", tr("Trellisbay password"));
    nameRow(builder, "system_row", tr("Login password"));
    nameRow(builder, "no_lock_row", tr("No lock"));
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(loginPassword_), tr("Login password"));
    setAccessibleName(loginPassword_, tr("Login password"));
    form_rows::nameRowButtons(loginPassword_);
    continue_->set_label(tr("Continue"));
    setAccessibleName(GTK_WIDGET(continue_->gobj()), tr("Continue"));
    builder->get_widget<Gtk::Box>("fields_slot")->append(*fields_);

    // Preselected before the toggle handlers are connected, so the first render() is the one at
    // the end of the constructor.
    appPasswordChoice_->set_active(true);
    for (auto* check : { appPasswordChoice_, systemChoice_, noLockChoice_ })
        check->signal_toggled().connect(sigc::mem_fun(*this, &LockSetupView::render));
    fields_->signalChanged().connect(sigc::mem_fun(*this, &LockSetupView::render));
    // Typing removes the note about a refused password, which no longer fits the new text.
    g_signal_connect_swapped(loginPassword_, "changed", G_CALLBACK(+[](LockSetupView* view) {
        view->loginNote_->set_visible(false);
        view->render();
    }),
        this);
    continue_->signal_clicked().connect(sigc::mem_fun(*this, &LockSetupView::submit));
    // Return in any field is Continue: the sheet makes the button its default.
    signal_realize().connect([this] {
        // The window is known only once the view sits in one, hence the wait for realize. With
        // another kind of root no default is set.
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            window->set_default_widget(*continue_);
    });
    loginNote_->set_visible(false);
    render();
}

LockSetupView::~LockSetupView() = default;

std::optional<LockMethod> LockSetupView::choice() const
{
    if (appPasswordChoice_->get_active())
        return LockMethod::appPassword;
    if (systemChoice_->get_active())
        return LockMethod::system;
    // With no button active the result is the same as for "No lock", so callers cannot tell the
    // two apart.
    return std::nullopt;
}

void LockSetupView::choose(std::optional<LockMethod> choice)
{
    if (!choice)
        noLockChoice_->set_active(true);
    else if (*choice == LockMethod::system)
        systemChoice_->set_active(true);
    else
        appPasswordChoice_->set_active(true);
}

bool LockSetupView::canContinue() const
{
    // Blocks a second submission while an answer is pending.
    if (busy_)
        return false;
    const auto chosen = choice();
    if (!chosen)
        return true;
    if (*chosen == LockMethod::appPassword)
        return fields_->acceptable();
    // Tests the first character only, so any text counts, blanks included; the password itself is
    // judged in enableSystemLock's answer.
    return *gtk_editable_get_text(GTK_EDITABLE(loginPassword_)) != '\0';
}

void LockSetupView::render()
{
    const auto chosen = choice();
    // An empty optional equals neither method, so "No lock" hides both password areas.
    fields_->set_visible(chosen == LockMethod::appPassword);
    loginBox_->set_visible(chosen == LockMethod::system);
    continue_->set_sensitive(canContinue());
    // The choices are locked while busy because finished() asks choice() again to decide which
    // failure to show; it must still be the one submitted.
    for (auto* check : { appPasswordChoice_, systemChoice_, noLockChoice_ })
        check->set_sensitive(!busy_);
}

void LockSetupView::submit()
{
    if (!canContinue())
        return;
    const auto chosen = choice();
    if (!chosen) {
        // done_ may take the sheet down, and this view with it, so no member is touched
        // afterwards.
        if (done_)
            done_();
        return;
    }
    // Set before the lock is called, so that an answer given at once still finds busy_ true and
    // can clear it.
    busy_ = true;
    render();
    // self_ does not own the view, it only marks its lifetime: the shared pointer dies with the
    // view. An answer arriving later fails to lock the weak pointer and is dropped.
    auto answer = [self = std::weak_ptr<LockSetupView*>(self_)](bool ok) {
        if (auto view = self.lock())
            (*view)->finished(ok);
    };
    if (*chosen == LockMethod::appPassword) {
        model_.lock().setAppPassword(fields_->password(), std::move(answer));
        return;
    }
    // Copied before the field is cleared, since the returned pointer belongs to the field.
    const std::string password = gtk_editable_get_text(GTK_EDITABLE(loginPassword_));
    // Clearing emits "changed", which hides the old note and renders; busy_ keeps Continue off
    // meanwhile.
    gtk_editable_set_text(GTK_EDITABLE(loginPassword_), "");
    model_.lock().enableSystemLock(password, std::move(answer));
}

void LockSetupView::finished(bool ok)
{
    busy_ = false;
    if (ok) {
        // Rendered before done_ runs, because the view may not exist afterwards.
        render();
        if (done_)
            done_();
        return;
    }
    if (choice() == LockMethod::appPassword) {
        fields_->setFailed();
    } else {
        loginNote_->set_text(tr("The login password was not accepted."));
        // Submitting emptied the login field, so the note stays until the user types, and Continue
        // stays greyed out until then.
        loginNote_->set_visible(true);
    }
    render();
}

// The caller owns the returned sheet and has to close it from `done`; nothing in this view closes
// it.
std::unique_ptr<Gtk::Window> makeLockSetupView(
    Gtk::Window& parent, app::AppModel& model, std::function<void()> done)
{
    // Only a choice ends the offer; its owner takes the sheet down then.
    auto* view = LockSetupView::create(model, std::move(done));
    auto sheet = SheetFrame::createRefusing(parent, *view);
    sheet->set_title(tr("App lock"));
    return sheet;
}

} // namespace trellisbay::ui
