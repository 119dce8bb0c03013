// The one-time offer of the app lock after the first start: the application password, the login
// password (checked by PAM, so it is typed here) or no lock, then Continue. There is no way out but a
// choice and Continue; `done` runs once the choice is in force.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/app_lock.h"
#include "app/app_model.h"

namespace trellisbay::ui {

class AppPasswordFields;

class LockSetupView : public Gtk::Box {
public:
    // A managed view from its template.
    static LockSetupView* create(app::AppModel& model, std::function<void()> done);

    LockSetupView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model,
        std::function<void()> done);
    ~LockSetupView() override;

    // None means no lock.
    std::optional<app::LockMethod> choice() const;
    void choose(std::optional<app::LockMethod> choice);

    // Continue (Return); does nothing while it is disabled.
    void submit();
    bool busy() const { return busy_; }
    Gtk::Button& continueButton() const { return *continue_; }
    AppPasswordFields& fields() const { return *fields_; }
    GtkWidget* loginPasswordRow() const { return loginPassword_; }
    Gtk::Label& loginNote() const { return *loginNote_; }

private:
    void render();
    bool canContinue() const;
    void finished(bool ok);

    // Borrowed: the model outlives every window.
    app::AppModel& model_;
    std::function<void()> done_;

    // Template children.
    Gtk::CheckButton* appPasswordChoice_ = nullptr;
    Gtk::CheckButton* systemChoice_ = nullptr;
    Gtk::CheckButton* noLockChoice_ = nullptr;
    Gtk::Box* loginBox_ = nullptr;
    GtkWidget* loginPassword_ = nullptr;
    Gtk::Label* loginNote_ = nullptr;
    Gtk::Button* continue_ = nullptr;
    AppPasswordFields* fields_ = nullptr;

    bool busy_ = false;
    // The lock's answers hold this weakly.
    std::shared_ptr<LockSetupView*> self_;
};

// The offer as a modal sheet over `parent`, not yet shown. It refuses to close until Continue has put a
// choice in force; then it calls `done`, and its owner takes it down.
std::unique_ptr<Gtk::Window> makeLockSetupView(
    Gtk::Window& parent, app::AppModel& model, std::function<void()> done);

} // namespace trellisbay::ui
