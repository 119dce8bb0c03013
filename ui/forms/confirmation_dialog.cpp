/*
 * Asks about one destructive request and runs it on the model if the user confirms. The request is
 * copied into the dialog at creation, and both the wording and the operation are chosen from that
 * copy by its kind. A response reaches responded() through a GObject signal, which calls the model
 * first and then tells the owner through answered_.
 */
#include "ui/forms/confirmation_dialog.h"

#include <adwaita.h>

#include "model/i18n.h"
#include "ui/main_window.h"

namespace trellisbay::ui {

using app::Confirmation;

ConfirmationDialog::Texts ConfirmationDialog::textsFor(
    const app::AppModel& model, const Confirmation& confirmation)
{
    // Stays empty when the id is not found, and the title then reads “Remove “”?” instead of
    // failing.
    std::string name;
    if (confirmation.kind == Confirmation::Kind::deleteRealm) {
        for (const auto& realm : model.config().realms)
            if (realm.id == confirmation.id) {
                name = realm.name;
                break;
            }
    } else if (auto service = model.service(confirmation.id)) {
        name = service->name;
    }
    // The name is an inserted value, never part of the format.
    const auto titled = [&](const char* format) { return std::string(Glib::ustring::sprintf(format, name)); };
    switch (confirmation.kind) {
    case Confirmation::Kind::deleteService:
        // For a service named "Mail" this gives “Remove “Mail”?”. A name such as "100%" comes out
        // unchanged, since only the translated text is read as a format.
        return { titled(tr("Remove “%s”?")),
            tr("Its cookies, cache and saved sign-in are deleted from this computer. Your account at the "
               "service is not affected."),
            tr("Remove") };
    case Confirmation::Kind::clearData:
        return { titled(tr("Sign out of “%s”?")),
            tr("All cookies, cache and local data of this service are deleted. You will have to sign in "
               "again."),
            tr("Sign out and delete data") };
    case Confirmation::Kind::deleteRealm:
        return { titled(tr("Delete the realm “%s”?")),
            tr("All services in it are removed, along with their cookies, cache and saved sign-ins on this "
               "computer."),
            tr("Delete realm") };
    }
    // Reached only by a kind that has no case above; its heading, message and button would be
    // empty. A new kind needs a case here and in responded().
    return {};
}

std::unique_ptr<ConfirmationDialog> ConfirmationDialog::create(
    app::AppModel& model, Confirmation confirmation)
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/confirmation_dialog.ui");
    return std::unique_ptr<ConfirmationDialog>(Gtk::Builder::get_widget_derived<ConfirmationDialog>(
        builder, "confirmation_dialog", model, confirmation));
}

ConfirmationDialog::ConfirmationDialog(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>&,
    app::AppModel& model, Confirmation confirmation)
    : Gtk::Window(window)
    , model_(model)
    , confirmation_(confirmation)
{
    // The class wraps the window as a plain Gtk::Window, so the template's root must be an
    // AdwMessageDialog for this cast to hold.
    auto* dialog = ADW_MESSAGE_DIALOG(gobj());
    const auto texts = textsFor(model_, confirmation_);
    adw_message_dialog_set_heading(dialog, texts.title.c_str());
    adw_message_dialog_set_body(dialog, texts.message.c_str());
    adw_message_dialog_add_response(dialog, cancelResponse, tr("Cancel"));
    adw_message_dialog_add_response(dialog, confirmResponse, texts.button.c_str());
    // The response has to be added before its appearance can be set, as it is looked up by id.
    adw_message_dialog_set_response_appearance(dialog, confirmResponse, ADW_RESPONSE_DESTRUCTIVE);
    g_signal_connect(dialog, "response", G_CALLBACK(responded), this);
}

ConfirmationDialog::~ConfirmationDialog()
{
    // This is a raw C connection that knows nothing of the C++ object's life. Without the
    // disconnect, a response during teardown could reach a destroyed self.
    g_signal_handlers_disconnect_by_data(gobj(), this);
}

// Static because GObject calls it as a C function, with the dialog object as the last argument.
// Any response id other than confirmResponse, closing included, runs no operation.
void ConfirmationDialog::responded(GtkWidget*, const char* response, ConfirmationDialog* self)
{
    // The id of the question asked, whatever the model asks by now.
    if (g_strcmp0(response, confirmResponse) == 0) {
        switch (self->confirmation_.kind) {
        case Confirmation::Kind::deleteService:
            self->model_.deleteService(self->confirmation_.id);
            break;
        case Confirmation::Kind::clearData:
            self->model_.clearServiceData(self->confirmation_.id);
            break;
        case Confirmation::Kind::deleteRealm:
            self->model_.deleteRealm(self->confirmation_.id);
            break;
        }
    }
    // Emitted for every response, cancelled or confirmed, and only after the model call has
    // returned.
    self->answered_.emit();
}

} // namespace trellisbay::ui
