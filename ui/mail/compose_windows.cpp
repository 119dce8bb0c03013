/*
 * Owns the open compose windows and passes the lock state on to them. A finished window is removed
 * from the list, and so destroyed, in an idle callback after its signal has returned.
 */
#include "ui/mail/compose_windows.h"

#include <algorithm>

#include "ui/mail/compose_window.h"

namespace trellisbay::ui {

ComposeWindows::ComposeWindows()
    : self_(std::make_shared<ComposeWindows*>(this))
{
}

ComposeWindows::~ComposeWindows()
{
    *self_ = nullptr;
}

ComposeWindow& ComposeWindows::open(
    Gtk::Window* parent, std::shared_ptr<mail::Mailbox> mailbox, ComposeDraft draft)
{
    auto window = ComposeWindow::create(std::move(mailbox), std::move(draft));
    if (parent)
        window->set_transient_for(*parent);
    // Taken before the pointer is moved into the list. The idle callback compares this address and
    // never follows it.
    ComposeWindow* raw = window.get();
    std::weak_ptr<ComposeWindows*> weak = self_;
    window->signalFinished().connect([weak, raw] {
        // Not inside the window's own hide.
        Glib::signal_idle().connect_once([weak, raw] {
            auto owner = weak.lock();
            if (!owner || !*owner)
                return;
            (*owner)->windows_.remove_if(
                [raw](const std::unique_ptr<ComposeWindow>& held) { return held.get() == raw; });
        });
    });
    windows_.push_back(std::move(window));
    // Comes before present(), so a window opened while locked is marked hidden and appears at the
    // unlock.
    raw->setLocked(locked_);
    if (!locked_)
        raw->present();
    return *raw;
}

void ComposeWindows::setLocked(bool locked)
{
    locked_ = locked;
    for (const auto& window : windows_)
        window->setLocked(locked);
}

} // namespace trellisbay::ui
