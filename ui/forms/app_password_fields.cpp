/*
 * Keeps a note label in step with two password rows. Every edit in either row runs render() and
 * then emits changed_, so listeners hear of it after the note is up to date. The verdicts come
 * from the functions of app_password_rule, and the texts are read from the rows each time. The one
 * thing remembered here is failed_.
 */
#include "ui/forms/app_password_fields.h"

#include <adwaita.h>

#include "model/i18n.h"
#include "ui/forms/app_password_rule.h"
#include "ui/forms/form_rows.h"
#include "ui/view_template.h"

namespace trellisbay::ui {

namespace {

// The returned text belongs to the widget and may change with the next edit, so it is copied into
// the string.
std::string textOf(GtkWidget* row)
{
    return gtk_editable_get_text(GTK_EDITABLE(row));
}

} // namespace

AppPasswordFields* AppPasswordFields::create()
{
    return buildView<AppPasswordFields>(
        "/de/pellworth/trellisbay/ui/app_password_fields.ui", "app_password_fields");
}

AppPasswordFields::AppPasswordFields(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Box(box)
    , password_(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "password")))
    , repeated_(GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "repeated")))
    , note_(builder->get_widget<Gtk::Label>("note"))
{
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(password_), tr("Password"));
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(repeated_), tr("Repeat"));
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(password_), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Password"), -1);
    gtk_accessible_update_property(
        GTK_ACCESSIBLE(repeated_), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Repeat"), -1);
    for (GtkWidget* row : { password_, repeated_ })
        form_rows::nameRowButtons(row);
    // The swapped connection passes this as the handler's first argument. The unary plus turns the
    // lambda into the plain function pointer that G_CALLBACK can cast.
    for (GtkWidget* row : { password_, repeated_ })
        g_signal_connect_swapped(row, "changed", G_CALLBACK(+[](AppPasswordFields* fields) {
            fields->render();
            fields->changed_.emit();
        }),
            this);
    // Both rows start empty, which counts as "not repeated yet", so the note opens with the rule.
    render();
}

std::string AppPasswordFields::password() const
{
    return textOf(password_);
}

std::string AppPasswordFields::repeated() const
{
    return textOf(repeated_);
}

bool AppPasswordFields::acceptable() const
{
    return passwordAcceptable(password(), repeated());
}

// Affects the note alone: acceptable() does not look at failed_, so the same input can be
// submitted again. It does not emit changed_ either.
void AppPasswordFields::setFailed()
{
    failed_ = true;
    render();
}

void AppPasswordFields::render()
{
    const auto note = passwordNote(password(), repeated(), failed_);
    std::string text;
    switch (note) {
    case PasswordNote::storeFailed:
        text = tr("The password could not be saved in the keyring.");
        break;
    case PasswordNote::mismatch:
        text = tr("The passwords do not match.");
        break;
    case PasswordNote::rule: {
        // The %d needs an int, hence the cast from size_t. With the minimum of 4 the text begins
        // "At least 4 characters". The buffer is allocated by GLib and freed once copied.
        gchar* rule
            = g_strdup_printf(tr("At least %d characters. If you forget it, the only way back in is to "
                                 "remove all Trellisbay data."),
                static_cast<int>(minimumPasswordLength));
        text = rule;
        g_free(rule);
        break;
    }
    }
    note_->set_text(text);
    // The rule reads as a quiet footer; a problem in the error colour.
    note_->remove_css_class(note == PasswordNote::rule ? "error" : "dim-label");
    // Mirrors the condition above: going from a mismatch back to the rule takes "error" off and
    // puts "dim-label" on, so the label does not carry both.
    note_->add_css_class(note == PasswordNote::rule ? "dim-label" : "error");
}

} // namespace trellisbay::ui
