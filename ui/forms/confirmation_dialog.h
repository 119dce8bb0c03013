// The question before a destructive operation: its title names the service or realm in typographic
// quotation marks, one destructive button runs the operation on the id the question was asked for,
// "Cancel" (also Escape) runs nothing.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/app_model.h"
#include "app/app_sheet.h"

namespace trellisbay::ui {

class ConfirmationDialog : public Gtk::Window {
public:
    struct Texts {
        std::string title;
        std::string message;
        std::string button;
    };

    // The texts for a request; the name is looked up now, and is empty when nothing has that id.
    static Texts textsFor(const app::AppModel& model, const app::Confirmation& confirmation);

    static std::unique_ptr<ConfirmationDialog> create(app::AppModel& model, app::Confirmation confirmation);

    ConfirmationDialog(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
        app::AppModel& model, app::Confirmation confirmation);
    ~ConfirmationDialog() override;

    const app::Confirmation& confirmation() const { return confirmation_; }

    // After a response: the operation has run for the destructive one. The dialog hides itself.
    sigc::signal<void()>& signalAnswered() { return answered_; }

    // The response ids.
    static constexpr const char* cancelResponse = "cancel";
    static constexpr const char* confirmResponse = "confirm";

private:
    static void responded(GtkWidget* dialog, const char* response, ConfirmationDialog* self);

    // Borrowed: the model outlives every window.
    app::AppModel& model_;
    app::Confirmation confirmation_;
    sigc::signal<void()> answered_;
};

} // namespace trellisbay::ui
