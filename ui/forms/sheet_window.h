// The window every form sheet lies in: modal over its parent, of a fixed size, on the palette's
// background, the form above a divider and a row of buttons: "Cancel" (Escape) and the confirming
// button (Return), which is disabled while the form's input is not acceptable.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

namespace trellisbay::ui {

class SheetWindow : public Gtk::Window {
public:
    enum class Dismissal {
        // Cancel, Escape and a close request dismiss it.
        cancellable,
        // Nothing the user does closes it (the disclaimer): no Cancel, Escape does nothing, a close
        // request is refused. Its owner takes it down.
        refused,
    };

    // A new sheet `width` pixels wide and `height` high (-1: as high as its content).
    static std::unique_ptr<SheetWindow> create(
        int width, int height, Dismissal dismissal = Dismissal::cancellable);

    SheetWindow(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, int width, int height,
        Dismissal dismissal);

    // The form above the divider; the window's widget tree owns it.
    void setForm(Gtk::Widget& form);
    Gtk::Widget* form() const { return form_; }

    void setConfirmLabel(const char* label);
    // While false the confirming button and Return do nothing.
    void setAcceptable(bool acceptable);
    bool acceptable() const;
    // Runs on the confirming button and on Return while the input is acceptable.
    void setOnConfirm(std::function<void()> confirm) { onConfirm_ = std::move(confirm); }
    // What the confirming button does; the forms' text fields call it on Return.
    void confirm();
    // A button at the leading end of the button row, before the spacer.
    Gtk::Button& addLeadingButton(const char* label);

    Gtk::Button& cancelButton() const { return *cancel_; }
    Gtk::Button& confirmButton() const { return *confirm_; }

    // Hides the sheet and tells signalDismissed, as Cancel does; refused sheets too, since their owner
    // calls it.
    void dismiss();
    // After the sheet went away by Cancel, Escape, a close request or dismiss. The owner may delete it
    // only in a later turn of the main loop.
    sigc::signal<void()>& signalDismissed() { return dismissed_; }

private:
    bool closeRequested();

    Dismissal dismissal_;
    // Template children, owned by the window.
    Gtk::Box* formSlot_ = nullptr;
    Gtk::Box* leadingButtons_ = nullptr;
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* confirm_ = nullptr;
    Gtk::Widget* form_ = nullptr;

    std::function<void()> onConfirm_;
    sigc::signal<void()> dismissed_;
};

} // namespace trellisbay::ui
