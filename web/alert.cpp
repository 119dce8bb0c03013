/*
 * Shows message dialogs without blocking and reports the chosen button through a callback.
 * presentAlert() gives each button an id made from its index, and onResponse() turns the id back
 * into a result number. A heap-allocated PendingAlert carries the callback and the entry from one
 * to the other. The three panel functions are thin wrappers that fix the buttons and translate the
 * result for their callers.
 */
#include "web/alert.h"

#include <adwaita.h>

#include <memory>

#include "model/i18n.h"

namespace trellisbay::web {

namespace {

// Belongs to the "response" handler's connection, which deletes it when the handler goes away;
// onResponse() must not free it.
struct PendingAlert {
    std::function<void(AlertResult)> done;
    GtkWidget* entry = nullptr; // owned by the dialog
};

// The index is zero-based: the second button gets "button1", which onResponse() turns into 1000 +
// 1 = 1001.
std::string responseId(std::size_t index)
{
    return "button" + std::to_string(index);
}

// Prefers the active window to the first visible one; null when neither exists, which leaves the
// dialog without a parent.
GtkWindow* parentWindow()
{
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* active = nullptr;
    GtkWindow* visible = nullptr;
    for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        // Another alert is no home for a new one.
        if (ADW_IS_MESSAGE_DIALOG(window) || !gtk_widget_get_visible(GTK_WIDGET(window)))
            continue;
        if (!active && gtk_window_is_active(window))
            active = window;
        if (!visible)
            visible = window;
    }
    // Frees only the list; the windows in it are borrowed.
    g_list_free(toplevels);
    return active ? active : visible;
}

void onResponse(AdwMessageDialog* dialog, const char* response, gpointer data)
{
    auto* pending = static_cast<PendingAlert*>(data);
    // Empty after the first answer, or when the caller passed no callback.
    if (!pending->done)
        return;
    AlertResult result;
    const std::string id = response ? response : "";
    const char* prefix = "button";
    // An id that does not start with the prefix counts as the close button. The 6 is the length of
    // "button", so "button2" leaves "2".
    if (id.rfind(prefix, 0) == 0)
        result.button = kFirstButton + std::stoi(id.substr(6));
    else
        result.button = kFirstButton + std::stoi(adw_message_dialog_get_close_response(dialog) + 6);
    if (pending->entry)
        result.entryText = gtk_editable_get_text(GTK_EDITABLE(pending->entry));
    // Exactly once, even if the dialog answered twice.
    auto done = std::move(pending->done);
    pending->done = nullptr;
    done(std::move(result));
}

} // namespace

GtkWindow* presentAlert(const Alert& alert, std::function<void(AlertResult)> done)
{
    GtkWindow* parent = parentWindow();
    GtkWidget* widget = adw_message_dialog_new(parent, nullptr, nullptr);
    AdwMessageDialog* dialog = ADW_MESSAGE_DIALOG(widget);
    // Set as plain text: page text must never be read as markup.
    adw_message_dialog_set_heading_use_markup(dialog, FALSE);
    adw_message_dialog_set_body_use_markup(dialog, FALSE);
    adw_message_dialog_set_heading(dialog, alert.heading.c_str());
    adw_message_dialog_set_body(dialog, alert.body.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

    std::vector<std::string> buttons = alert.buttons;
    // From here on there is at least one button, so size() - 1 below cannot wrap around.
    if (buttons.empty())
        buttons.emplace_back(tr("OK"));
    for (std::size_t i = 0; i < buttons.size(); ++i)
        adw_message_dialog_add_response(dialog, responseId(i).c_str(), buttons[i].c_str());
    adw_message_dialog_set_default_response(dialog, responseId(0).c_str());
    // With three buttons and no cancelButton this is 2, the last one; an index of 7 is also cut
    // down to 2.
    const std::size_t cancel = std::min(alert.cancelButton.value_or(buttons.size() - 1), buttons.size() - 1);
    adw_message_dialog_set_close_response(dialog, responseId(cancel).c_str());

    auto* pending = new PendingAlert { std::move(done), nullptr };
    // An empty text still makes a field; only a missing one leaves it out.
    if (alert.entryText) {
        pending->entry = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(pending->entry), alert.entryText->c_str());
        // Enter in the field answers with the default response, the first button.
        gtk_entry_set_activates_default(GTK_ENTRY(pending->entry), TRUE);
        adw_message_dialog_set_extra_child(dialog, pending->entry);
    }
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(onResponse), pending,
        [](gpointer data, GClosure*) { delete static_cast<PendingAlert*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    return GTK_WINDOW(dialog);
}

void alertPanel(
    const std::optional<std::string>& title, const std::string& message, std::function<void()> done)
{
    presentAlert({ title.value_or(tr("Trellisbay")), message, { tr("OK") }, std::nullopt, std::nullopt },
        [done = std::move(done)](AlertResult) {
            if (done)
                done();
        });
}

void confirmPanel(
    const std::optional<std::string>& title, const std::string& message, std::function<void(bool)> done)
{
    // Cancel has index 1, so Escape or closing the dialog yields 1001 and the callback gets false.
    presentAlert({ title.value_or(tr("Trellisbay")), message, { tr("OK"), tr("Cancel") }, 1, std::nullopt },
        [done = std::move(done)](AlertResult result) {
            if (done)
                done(result.button == kFirstButton);
        });
}

void promptPanel(const std::optional<std::string>& title, const std::string& prompt,
    const std::optional<std::string>& defaultText, std::function<void(std::optional<std::string>)> done)
{
    // The default text falls back to an empty one, not to nullopt, so the field is there in any
    // case.
    presentAlert(
        { title.value_or(tr("Trellisbay")), prompt, { tr("OK"), tr("Cancel") }, 1, defaultText.value_or("") },
        [done = std::move(done)](AlertResult result) {
            if (!done)
                return;
            // OK on an empty field gives an empty string, while cancelling gives nullopt, so the
            // caller can tell them apart.
            if (result.button == kFirstButton)
                done(std::move(result.entryText));
            else
                done(std::nullopt);
        });
}

} // namespace trellisbay::web
