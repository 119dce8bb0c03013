#include "ui/forms/sheet_window.h"

#include <adwaita.h>

#include "model/i18n.h"
#include "ui/app_theme_modifier.h"
#include "ui/main_window.h"
#include "ui/theme_styles.h"

namespace trellisbay::ui {

namespace {

void setAccessibleName(Gtk::Widget& widget, const char* name)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

} // namespace

std::unique_ptr<SheetWindow> SheetWindow::create(int width, int height, Dismissal dismissal)
{
    ensureResources();
    AppThemeModifier::install();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/sheet_window.ui");
    return std::unique_ptr<SheetWindow>(
        Gtk::Builder::get_widget_derived<SheetWindow>(builder, "sheet_window", width, height, dismissal));
}

SheetWindow::SheetWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, int width,
    int height, Dismissal dismissal)
    : Gtk::Window(window)
    , dismissal_(dismissal)
    , formSlot_(builder->get_widget<Gtk::Box>("form_slot"))
    , leadingButtons_(builder->get_widget<Gtk::Box>("leading_buttons"))
    , cancel_(builder->get_widget<Gtk::Button>("cancel"))
    , confirm_(builder->get_widget<Gtk::Button>("confirm"))
{
    set_default_size(width, height);
    set_size_request(width, height);
    applyProminentButton(*confirm_);

    cancel_->set_label(tr("Cancel"));
    setAccessibleName(*cancel_, tr("Cancel"));
    cancel_->set_visible(dismissal_ == Dismissal::cancellable);
    cancel_->signal_clicked().connect(sigc::mem_fun(*this, &SheetWindow::dismiss));
    confirm_->signal_clicked().connect(sigc::mem_fun(*this, &SheetWindow::confirm));
    // Return confirms wherever the focus is on nothing that takes Return itself. Text fields call
    // confirm() instead of activating the default: with the button insensitive, GTK would hand the
    // activation back to the focused field.
    set_default_widget(*confirm_);

    if (dismissal_ == Dismissal::cancellable) {
        auto shortcuts = Gtk::ShortcutController::create();
        shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
            Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                dismiss();
                return true;
            })));
        add_controller(shortcuts);
    }
    signal_close_request().connect(sigc::mem_fun(*this, &SheetWindow::closeRequested), false);
}

void SheetWindow::setForm(Gtk::Widget& form)
{
    if (form_)
        formSlot_->remove(*form_);
    form_ = &form;
    form.set_vexpand(true);
    formSlot_->append(form);
}

void SheetWindow::setConfirmLabel(const char* label)
{
    confirm_->set_label(label);
    setAccessibleName(*confirm_, label);
}

void SheetWindow::setAcceptable(bool acceptable)
{
    confirm_->set_sensitive(acceptable);
}

bool SheetWindow::acceptable() const
{
    return confirm_->get_sensitive();
}

Gtk::Button& SheetWindow::addLeadingButton(const char* label)
{
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->set_use_underline(false);
    setAccessibleName(*button, label);
    leadingButtons_->append(*button);
    return *button;
}

void SheetWindow::confirm()
{
    if (acceptable() && onConfirm_)
        onConfirm_();
}

void SheetWindow::dismiss()
{
    if (!get_visible())
        return;
    set_visible(false);
    dismissed_.emit();
}

bool SheetWindow::closeRequested()
{
    // Handled here in both cases: GTK neither hides nor destroys the window on its own.
    if (dismissal_ == Dismissal::cancellable)
        dismiss();
    return true;
}

} // namespace trellisbay::ui
