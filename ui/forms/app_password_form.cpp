/*
 * Runs a password window that owns itself, from open() until it deletes itself after closing.
 * save() hands the password to the lock and the answer arrives in a callback, with storing_
 * marking the time between. Cancel, Escape and a successful store all lead to the close request
 * handler, which either refuses or calls finish(). saved_ carries the outcome to the closed
 * callback.
 */
#include "ui/forms/app_password_form.h"

#include <adwaita.h>

#include <utility>

#include "model/i18n.h"
#include "ui/forms/app_password_fields.h"
#include "ui/main_window.h"

namespace trellisbay::ui {

namespace {

void setAccessibleName(Gtk::Widget& widget, const char* name)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

} // namespace

// The resources must be registered before the builder can load the template. The caller gets a
// plain pointer for use while the sheet is open and must not delete it.
AppPasswordForm* AppPasswordForm::open(
    Gtk::Window& parent, app::AppModel& model, std::function<void(bool)> closed)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/app_password_form.ui");
    auto* form = Gtk::Builder::get_widget_derived<AppPasswordForm>(builder, "app_password_form", model);
    form->closed_ = std::move(closed);
    form->set_transient_for(parent);
    form->Gtk::Window::present();
    gtk_widget_grab_focus(form->fields_->passwordRow());
    return form;
}

AppPasswordForm::AppPasswordForm(
    BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model)
    : Gtk::Window(window)
    , model_(model)
    , cancel_(builder->get_widget<Gtk::Button>("cancel"))
    , save_(builder->get_widget<Gtk::Button>("save"))
    , fields_(AppPasswordFields::create())
    , self_(std::make_shared<AppPasswordForm*>(this))
{
    set_title(tr("Trellisbay password"));
    builder->get_widget<Gtk::Box>("fields_slot")->append(*fields_);
    cancel_->set_label(tr("Cancel"));
    save_->set_label(tr("Save"));
    setAccessibleName(*cancel_, tr("Cancel"));
    setAccessibleName(*save_, tr("Save"));
    set_default_widget(*save_);

    cancel_->signal_clicked().connect([this] { close(); });
    save_->signal_clicked().connect(sigc::mem_fun(*this, &AppPasswordForm::save));
    fields_->signalChanged().connect(sigc::mem_fun(*this, &AppPasswordForm::render));

    auto escape = Gtk::ShortcutController::create();
    escape->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape), Gtk::NamedAction::create("window.close")));
    add_controller(escape);

    // The false at the end connects ahead of the default handler. Returning true then stops the
    // close, and returning false lets it go on.
    signal_close_request().connect(
        [this] {
            // Closing waits for a running store: its answer belongs to this sheet.
            if (storing_)
                return true;
            finish(saved_);
            return false;
        },
        false);
    render();
}

AppPasswordForm::~AppPasswordForm() = default;

void AppPasswordForm::save()
{
    if (storing_ || !fields_->acceptable())
        return;
    // Set before the store starts, so a second Return is turned away by the check above.
    storing_ = true;
    render();
    // The callback holds a weak reference to self_, which dies with the form, so an answer that
    // arrives later finds nothing to lock and returns.
    model_.lock().setAppPassword(
        fields_->password(), [self = std::weak_ptr<AppPasswordForm*>(self_)](bool ok) {
            auto form = self.lock();
            if (!form)
                return;
            AppPasswordForm& sheet = **form;
            // Must be cleared before close(), as the close request is refused while it is true.
            sheet.storing_ = false;
            if (ok) {
                sheet.saved_ = true;
                sheet.close();
                return;
            }
            // setFailed() redraws the note but emits no change, so the render() after it is what
            // turns the buttons back on.
            sheet.fields_->setFailed();
            sheet.render();
        });
}

// Runs after each edit and whenever storing_ changes. Save needs acceptable input as well, Cancel
// only that no store is running.
void AppPasswordForm::render()
{
    save_->set_sensitive(!storing_ && fields_->acceptable());
    cancel_->set_sensitive(!storing_);
}

void AppPasswordForm::finish(bool saved)
{
    // Taken out of the member so that the callback runs at most once. It is called in this turn,
    // while the form still exists.
    auto closed = std::exchange(closed_, nullptr);
    // The sheet goes in a later turn: this runs inside its own close request.
    Glib::signal_idle().connect_once([this] { delete this; });
    if (closed)
        closed(saved);
}

} // namespace trellisbay::ui
