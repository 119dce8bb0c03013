// What the main window shows while the app lock is shut: the prompt of the method in force, the
// lock's last error and, where the password cannot be had, the reset that removes everything. The
// checks themselves belong to the lock; this view starts them and shows their outcome.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/app_model.h"

namespace trellisbay::ui {

class LockView : public Gtk::Box {
public:
    // A managed view from its template.
    static LockView* create(app::AppModel& model);

    LockView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model);
    ~LockView() override;

    // As new each time the application locks: an empty field, no reset question, typing goes to the
    // field.
    void start();

    // Return in the field and the "Unlock" button.
    void submit();

private:
    void render();
    // A check or the pause after a wrong password runs.
    bool busy() const;

    // Borrowed: the model outlives every window.
    app::AppModel& model_;

    // Template children.
    Gtk::Label* title_ = nullptr;
    Gtk::Label* explanation_ = nullptr;
    Gtk::Stack* pages_ = nullptr;
    Gtk::PasswordEntry* password_ = nullptr;
    Gtk::Button* unlock_ = nullptr;
    Gtk::Button* reset_ = nullptr;
    Gtk::Label* confirmTitle_ = nullptr;
    Gtk::Label* confirmMessage_ = nullptr;
    Gtk::Button* cancelReset_ = nullptr;
    Gtk::Button* removeEverything_ = nullptr;
    Gtk::Label* error_ = nullptr;

    // Session-password checks still out; the lock itself counts only application-password checks.
    int systemChecks_ = 0;
    // Answers of the lock hold this weakly; it goes with the view.
    std::shared_ptr<LockView*> self_;
};

} // namespace trellisbay::ui
