// The window every sheet lies in: modal over its parent, of a fixed size, on the palette's background.
// Escape runs the sheet's cancel action and closing the window counts as cancelling, unless the sheet
// refuses both. A sheet either brings its whole content (a class derived from this one) or is a form
// sheet: the form above a divider and a row of buttons, "Cancel" (Escape) and the confirming button
// (Return), which is disabled while the form's input is not acceptable.
//
// Finishing hides the sheet: signalDismissed tells at once, and the owner's dismiss action runs once, on
// a later turn of the main loop, so the owner may destroy the sheet in it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "ui/main_window.h"

namespace trellisbay::ui {

class SheetFrame : public Gtk::Window {
public:
    enum class Dismissal {
        // Cancel, Escape and a close request dismiss it.
        cancellable,
        // Nothing the user does closes it (the disclaimer, the lock offer): no Cancel, Escape does
        // nothing, a close request is refused. Its owner takes it down.
        refused,
    };

    // A sheet class derived from this one, built on the shared window template.
    template <class Sheet, class... Args>
    static std::unique_ptr<Sheet> build(Gtk::Window& parent, std::function<void()> dismiss, Args&&... args)
    {
        ensureResources();
        auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/sheet_frame.ui");
        return std::unique_ptr<Sheet>(Gtk::Builder::get_widget_derived<Sheet>(
            builder, "sheet_frame", parent, std::move(dismiss), std::forward<Args>(args)...));
    }

    // A form sheet `width` pixels wide and `height` high (-1: as high as its content); whoever shows it
    // makes it transient for a window.
    static std::unique_ptr<SheetFrame> createForm(
        int width, int height, Dismissal dismissal = Dismissal::cancellable);

    // A sheet of `content`, which the window keeps; it refuses to be closed by the user.
    static std::unique_ptr<SheetFrame> createRefusing(Gtk::Window& parent, Gtk::Widget& content);

    // Without a parent, whoever shows the sheet makes it transient for a window.
    SheetFrame(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Window* parent,
        std::function<void()> dismiss, Dismissal dismissal = Dismissal::cancellable);
    SheetFrame(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Window& parent,
        std::function<void()> dismiss)
        : SheetFrame(window, builder, &parent, std::move(dismiss))
    {
    }
    ~SheetFrame() override;

    // Hides the sheet and tells the owner. Later calls do nothing until the sheet is shown again.
    void finish();
    bool finished() const { return finished_; }
    sigc::signal<void()>& signalDismissed() { return dismissed_; }

    // Of a form sheet: the form above the divider, which the window's widget tree owns.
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
    Gtk::Button& cancelButton() const { return *cancelButton_; }
    Gtk::Button& confirmButton() const { return *confirm_; }

protected:
    // The sheet's whole content, replacing the former one; the window keeps it.
    void setContent(Gtk::Widget& content);
    void setFixedSize(int width, int height);
    // Escape and the window's close; finish when none is set.
    void setCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
    // The button that Return activates.
    void setDefaultButton(Gtk::Button* button);

    // For answers that arrive later: null once the sheet is gone.
    std::weak_ptr<SheetFrame*> alive() const { return alive_; }

private:
    void cancel();
    void holdForm(const Glib::RefPtr<Gtk::Builder>& form);

    Dismissal dismissal_;
    std::function<void()> dismiss_;
    std::function<void()> cancel_;
    bool finished_ = false;
    sigc::signal<void()> dismissed_;

    // Of a form sheet: template children, owned by the window.
    Gtk::Box* formSlot_ = nullptr;
    Gtk::Box* leadingButtons_ = nullptr;
    Gtk::Button* cancelButton_ = nullptr;
    Gtk::Button* confirm_ = nullptr;
    Gtk::Widget* form_ = nullptr;
    std::function<void()> onConfirm_;

    std::shared_ptr<SheetFrame*> alive_ = std::make_shared<SheetFrame*>(this);
};

} // namespace trellisbay::ui
