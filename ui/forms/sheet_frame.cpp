#include "ui/forms/sheet_frame.h"

#include <adwaita.h>

#include "model/i18n.h"
#include "platform/main_loop.h"
#include "ui/app_theme_modifier.h"
#include "ui/forms/form_rows.h"
#include "ui/theme_styles.h"

namespace trellisbay::ui {

namespace {

std::unique_ptr<SheetFrame> bareFrame(Gtk::Window* parent, SheetFrame::Dismissal dismissal)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/sheet_frame.ui");
    return std::unique_ptr<SheetFrame>(Gtk::Builder::get_widget_derived<SheetFrame>(
        builder, "sheet_frame", parent, std::function<void()>(), dismissal));
}

} // namespace

std::unique_ptr<SheetFrame> SheetFrame::createForm(int width, int height, Dismissal dismissal)
{
    auto sheet = bareFrame(nullptr, dismissal);
    sheet->holdForm(Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/sheet_form.ui"));
    sheet->setFixedSize(width, height);
    return sheet;
}

std::unique_ptr<SheetFrame> SheetFrame::createRefusing(Gtk::Window& parent, Gtk::Widget& content)
{
    auto sheet = bareFrame(&parent, Dismissal::refused);
    sheet->setContent(content);
    return sheet;
}

SheetFrame::SheetFrame(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>&, Gtk::Window* parent,
    std::function<void()> dismiss, Dismissal dismissal)
    : Gtk::Window(window)
    , dismissal_(dismissal)
    , dismiss_(std::move(dismiss))
{
    AppThemeModifier::install();
    if (parent)
        set_transient_for(*parent);
    set_modal(true);
    set_resizable(false);
    set_hide_on_close(false);

    if (dismissal_ == Dismissal::cancellable) {
        auto shortcuts = Gtk::ShortcutController::create();
        shortcuts->set_scope(Gtk::ShortcutScope::LOCAL);
        shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
            Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                cancel();
                return true;
            })));
        add_controller(shortcuts);
    }

    // A sheet shown again after it finished is a sheet again.
    signal_show().connect([this] { finished_ = false; });
    // Handled here in both cases: GTK neither hides nor destroys the window on its own.
    signal_close_request().connect(
        [this] {
            if (dismissal_ == Dismissal::cancellable)
                cancel();
            return true;
        },
        false);
}

SheetFrame::~SheetFrame() = default;

void SheetFrame::holdForm(const Glib::RefPtr<Gtk::Builder>& form)
{
    formSlot_ = form->get_widget<Gtk::Box>("form_slot");
    leadingButtons_ = form->get_widget<Gtk::Box>("leading_buttons");
    cancelButton_ = form->get_widget<Gtk::Button>("cancel");
    confirm_ = form->get_widget<Gtk::Button>("confirm");
    setContent(*form->get_widget<Gtk::Box>("sheet_form"));
    applyProminentButton(*confirm_);

    cancelButton_->set_label(tr("Cancel"));
    form_rows::name(*cancelButton_, tr("Cancel"));
    cancelButton_->set_visible(dismissal_ == Dismissal::cancellable);
    cancelButton_->signal_clicked().connect(sigc::mem_fun(*this, &SheetFrame::cancel));
    confirm_->signal_clicked().connect(sigc::mem_fun(*this, &SheetFrame::confirm));
    // Return confirms wherever the focus is on nothing that takes Return itself. Text fields call
    // confirm() instead of activating the default: with the button insensitive, GTK would hand the
    // activation back to the focused field.
    setDefaultButton(confirm_);
}

void SheetFrame::setContent(Gtk::Widget& content)
{
    adw_window_set_content(ADW_WINDOW(gobj()), content.gobj());
}

void SheetFrame::setFixedSize(int width, int height)
{
    set_size_request(width, height);
    set_default_size(width, height);
}

void SheetFrame::setDefaultButton(Gtk::Button* button)
{
    set_default_widget(*button);
}

void SheetFrame::setForm(Gtk::Widget& form)
{
    if (form_)
        formSlot_->remove(*form_);
    form_ = &form;
    form.set_vexpand(true);
    formSlot_->append(form);
}

void SheetFrame::setConfirmLabel(const char* label)
{
    confirm_->set_label(label);
    form_rows::name(*confirm_, label);
}

void SheetFrame::setAcceptable(bool acceptable)
{
    confirm_->set_sensitive(acceptable);
}

bool SheetFrame::acceptable() const
{
    return confirm_->get_sensitive();
}

Gtk::Button& SheetFrame::addLeadingButton(const char* label)
{
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->set_use_underline(false);
    form_rows::name(*button, label);
    leadingButtons_->append(*button);
    return *button;
}

void SheetFrame::confirm()
{
    if (acceptable() && onConfirm_)
        onConfirm_();
}

void SheetFrame::cancel()
{
    if (finished_)
        return;
    if (cancel_)
        cancel_();
    else
        finish();
}

void SheetFrame::finish()
{
    if (finished_)
        return;
    finished_ = true;
    set_visible(false);
    dismissed_.emit();
    if (!dismiss_)
        return;
    std::weak_ptr<SheetFrame*> alive = alive_;
    platform::runWhenIdle([alive, dismiss = dismiss_] {
        if (alive.lock() && dismiss)
            dismiss();
    });
}

} // namespace trellisbay::ui
