// The open compose windows of the main window. They outlive the mail view that opened them, so a
// switch of service never loses a draft, and they are out of sight while the app is locked.
#pragma once

#include <gtkmm.h>

#include <list>
#include <memory>

#include "mail/mailbox.h"
#include "ui/mail/compose_draft.h"

namespace trellisbay::ui {

class ComposeWindow;

class ComposeWindows {
public:
    ComposeWindows();
    ~ComposeWindows();
    ComposeWindows(const ComposeWindows&) = delete;
    ComposeWindows& operator=(const ComposeWindows&) = delete;

    // Opens a window for the draft over `parent` (may be null); while locked it waits out of sight.
    ComposeWindow& open(Gtk::Window* parent, std::shared_ptr<mail::Mailbox> mailbox, ComposeDraft draft);
    // Hides every window with its draft and any send under way, or shows them all again.
    void setLocked(bool locked);

    std::size_t size() const { return windows_.size(); }

private:
    std::list<std::unique_ptr<ComposeWindow>> windows_;
    bool locked_ = false;
    // Idle removals hold this weakly: they must not outlive the owner.
    std::shared_ptr<ComposeWindows*> self_;
};

} // namespace trellisbay::ui
