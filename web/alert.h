// Message dialogs shared by the sessions, the pop-ups, the update check and the mail views.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace trellisbay::web {

// Results of the buttons, in the order they were added.
inline constexpr int kFirstButton = 1000;
inline constexpr int kSecondButton = 1001;
inline constexpr int kThirdButton = 1002;

struct Alert {
    std::string heading; // plain text, never markup
    std::string body; // plain text, never markup
    std::vector<std::string> buttons; // at least one; "OK" when empty
    // The button answered for Escape or closing the dialog; the last button when not given.
    std::optional<std::size_t> cancelButton;
    // A text field below the body, filled with this text.
    std::optional<std::string> entryText;
};

struct AlertResult {
    int button = kFirstButton;
    std::string entryText; // the field's text when the alert had one
};

// Shows the alert as a modal dialog of the application's active window, else of its first visible
// window, else on its own; calls `done` exactly once with the chosen button. The main loop keeps running.
// Answers the dialog, so that a caller (or a test) can find it again.
GtkWindow* presentAlert(const Alert& alert, std::function<void(AlertResult)> done);

// A page's alert(), confirm() and prompt(): the title defaults to the product name.
void alertPanel(
    const std::optional<std::string>& title, const std::string& message, std::function<void()> done);
void confirmPanel(
    const std::optional<std::string>& title, const std::string& message, std::function<void(bool)> done);
void promptPanel(const std::optional<std::string>& title, const std::string& prompt,
    const std::optional<std::string>& defaultText, std::function<void(std::optional<std::string>)> done);

} // namespace trellisbay::web
