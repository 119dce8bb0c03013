#include "ui/forms/sheet_frame.h"

#include <adwaita.h>

#include "platform/main_loop.h"
#include "ui/app_theme_modifier.h"

namespace trellisbay::ui {

SheetFrame::SheetFrame(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>&, Gtk::Window& parent,
    std::function<void()> dismiss)
    : Gtk::Window(window)
    , dismiss_(std::move(dismiss))
{
    AppThemeModifier::install();
    set_transient_for(parent);
    set_modal(true);
    set_resizable(false);
    set_hide_on_close(false);

    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::LOCAL);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            cancel();
            return true;
        })));
    add_controller(shortcuts);

    signal_close_request().connect(
        [this] {
            cancel();
            return true;
        },
        false);
}

SheetFrame::~SheetFrame() = default;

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
    std::weak_ptr<SheetFrame*> alive = alive_;
    platform::runWhenIdle([alive, dismiss = dismiss_] {
        if (alive.lock() && dismiss)
            dismiss();
    });
}

} // namespace trellisbay::ui
