// The Privacy page of the settings window: the app lock's method, when it locks, locking now, what the
// application keeps on this computer, and removing all of it. The lock is changed only through AppLock
// and the password sheet; the method row always shows the lock's stored state, so a cancelled or failed
// change leaves it where it was.
#pragma once

#include <adwaita.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/app_lock.h"
#include "app/app_model.h"

namespace trellisbay::ui {

class AppPasswordForm;

// The page (an AdwPreferencesPage) is owned by the preferences window that takes it and goes with it.
class PrivacyPage : public Gtk::Widget {
public:
    static PrivacyPage* create(app::AppModel& model);

    PrivacyPage(BaseObjectType* page, const Glib::RefPtr<Gtk::Builder>& builder, app::AppModel& model);
    ~PrivacyPage() override;

    // Off (none), the login password or the application password, from "app-lock" and "lock-method".
    static std::optional<app::LockMethod> storedChoice();

    // What is open on top, for the keyboard and for tests: the password sheet, the login prompt and its
    // field, the removal question.
    AppPasswordForm* passwordForm() const { return passwordForm_; }
    GtkWidget* loginPrompt() const { return loginPrompt_; }
    GtkWidget* loginField() const { return loginField_; }
    GtkWidget* eraseQuestion() const { return eraseQuestion_; }
    // The last refusal of the login password; empty when none.
    const std::string& loginFailure() const { return loginFailure_; }

private:
    void render();
    void picked();
    void askLoginPassword();
    void loginAnswered(const char* response);
    void showPasswordForm();
    void askErase();
    Gtk::Window* window();

    // Borrowed: the model outlives every window.
    app::AppModel& model_;
    // Template children.
    GtkWidget* lockChoice_ = nullptr;
    GtkWidget* changePassword_ = nullptr;
    GtkWidget* screenSaverRow_ = nullptr;
    GtkWidget* lockAfter_ = nullptr;
    GtkWidget* lockNowRow_ = nullptr;
    GtkWidget* lockNow_ = nullptr;
    GtkWidget* erase_ = nullptr;

    // Open on top; each goes when it closes.
    AppPasswordForm* passwordForm_ = nullptr;
    GtkWidget* loginPrompt_ = nullptr;
    GtkWidget* loginField_ = nullptr;
    GtkWidget* eraseQuestion_ = nullptr;
    std::string loginFailure_;
    bool following_ = false;

    Glib::RefPtr<Glib::Object> choiceObject_;
    sigc::connection settingsChanged_;
    // Answers of the lock and of the sheets hold this weakly.
    std::shared_ptr<PrivacyPage*> self_;
};

} // namespace trellisbay::ui
