// The two fields of a new application password and the note below them: the rule, a mismatch once
// something is typed again, or that storing failed (which hides the other two).
#pragma once

#include <gtkmm.h>

#include <string>

namespace trellisbay::ui {

class AppPasswordFields : public Gtk::Box {
public:
    // A managed view from its template.
    static AppPasswordFields* create();

    AppPasswordFields(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder);

    std::string password() const;
    std::string repeated() const;
    // Long enough and the same twice.
    bool acceptable() const;

    // The last attempt to store failed; stays so for the fields' life.
    void setFailed();
    bool failed() const { return failed_; }

    // Typing in either field.
    sigc::signal<void()>& signalChanged() { return changed_; }

    GtkWidget* passwordRow() const { return password_; }
    GtkWidget* repeatedRow() const { return repeated_; }
    Gtk::Label& note() const { return *note_; }

private:
    void render();

    // Template children.
    GtkWidget* password_ = nullptr;
    GtkWidget* repeated_ = nullptr;
    Gtk::Label* note_ = nullptr;

    bool failed_ = false;
    sigc::signal<void()> changed_;
};

} // namespace trellisbay::ui
