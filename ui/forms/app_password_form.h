// The sheet that sets or changes the application password. Save stores it through the app lock (the key
// derivation runs on a worker); while that runs both buttons are off and the sheet stays, so nothing is
// submitted twice and nothing is left half done behind a closed sheet.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/app_model.h"

namespace trellisbay::ui {

class AppPasswordFields;

class AppPasswordForm : public Gtk::Window {
public:
    // A modal sheet over `parent`, shown at once. When it closes it calls `closed` with whether a
    // password was stored, and deletes itself in a later turn.
    static AppPasswordForm* open(Gtk::Window& parent, app::AppModel& model, std::function<void(bool)> closed);

    AppPasswordForm(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model);
    ~AppPasswordForm() override;

    // Save (Return); does nothing while the input is not acceptable or a store runs.
    void save();
    bool storing() const { return storing_; }
    AppPasswordFields& fields() const { return *fields_; }
    Gtk::Button& saveButton() const { return *save_; }
    Gtk::Button& cancelButton() const { return *cancel_; }

private:
    void render();
    void finish(bool saved);

    // Borrowed: the model outlives every window.
    app::AppModel& model_;
    // Template children.
    Gtk::Button* cancel_ = nullptr;
    Gtk::Button* save_ = nullptr;
    AppPasswordFields* fields_ = nullptr;

    bool storing_ = false;
    bool saved_ = false;
    std::function<void(bool)> closed_;
    // The lock's answer holds this weakly.
    std::shared_ptr<AppPasswordForm*> self_;
};

} // namespace trellisbay::ui
