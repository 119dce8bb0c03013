// The frame every form sheet shares: a modal window transient for the main window, of a fixed size, on
// the palette's background. Escape runs the sheet's cancel action, Return its default button (which
// does nothing while insensitive), and closing the window counts as cancelling. The owner's dismiss
// action runs once, on a later turn of the main loop, so the owner may destroy the sheet in it.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "ui/main_window.h"

namespace trellisbay::ui {

class SheetFrame : public Gtk::Window {
public:
    // A sheet class derived from this one, built on the shared window template.
    template <class Sheet, class... Args>
    static std::unique_ptr<Sheet> build(Gtk::Window& parent, std::function<void()> dismiss, Args&&... args)
    {
        ensureResources();
        auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/sheet_frame.ui");
        return std::unique_ptr<Sheet>(Gtk::Builder::get_widget_derived<Sheet>(
            builder, "sheet_frame", parent, std::move(dismiss), std::forward<Args>(args)...));
    }

    SheetFrame(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, Gtk::Window& parent,
        std::function<void()> dismiss);
    ~SheetFrame() override;

    // Hides the sheet and has the owner dismiss it. Later calls do nothing.
    void finish();
    bool finished() const { return finished_; }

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

    std::function<void()> dismiss_;
    std::function<void()> cancel_;
    bool finished_ = false;
    std::shared_ptr<SheetFrame*> alive_ = std::make_shared<SheetFrame*>(this);
};

} // namespace trellisbay::ui
