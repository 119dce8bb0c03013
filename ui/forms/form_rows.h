// Small helpers for the libadwaita rows of the form sheets, which gtkmm does not wrap.
#pragma once

#include <adwaita.h>
#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/app_config.h"

namespace trellisbay::ui::form_rows {

// The accessible name of a control, as assistive technology reads it.
void name(GtkWidget* widget, const std::string& text);
inline void name(Gtk::Widget& widget, const std::string& text)
{
    name(widget.gobj(), text);
}

// The template object `id` as a widget; the template must hold it.
GtkWidget* widget(const Glib::RefPtr<Gtk::Builder>& builder, const char* id);

// Names the buttons that libadwaita 1.2 puts into a row (a password row's show/hide button) after their
// tooltips, which GTK 4.8 does not read as names, and keeps the names following them.
void nameRowButtons(GtkWidget* row);

// A row title from data or translation, never read as markup; also its accessible name.
void setTitle(GtkWidget* row, const std::string& title);

std::string text(GtkWidget* editable);
void setText(GtkWidget* editable, const std::string& text);

// Fills a combo row with plain-text entries and selects one (out of range: the first).
void setChoices(GtkWidget* comboRow, const std::vector<std::string>& titles, guint selected);
guint selected(GtkWidget* comboRow);
// The same with a symbolic icon before each entry (icon names, one per title).
void setChoicesWithIcons(GtkWidget* comboRow, const std::vector<std::string>& titles,
    const std::vector<std::string>& icons, guint selected);
// Fills a realm picker with the realms in stored order, each with its symbol, and selects `chosen`
// (gone or none: the first). Returns the realms' ids in the picker's order.
std::vector<model::Uuid> setRealmChoices(
    GtkWidget* comboRow, const std::vector<model::Realm>& realms, const std::optional<model::Uuid>& chosen);

// Runs `action` after each change of an editable's text, or a combo row's selection, for as long as
// the widget lives.
void onTextChanged(GtkWidget* editable, std::function<void()> action);
void onSelected(GtkWidget* comboRow, std::function<void()> action);
void onActive(Gtk::Switch& toggle, std::function<void()> action);

// Marks a field whose text cannot be stored.
void markInvalid(GtkWidget* widget, bool invalid);

// A message over the window of `from` with one "OK" button; the caller does not wait for it.
void alert(Gtk::Widget& from, const std::string& heading, const std::string& body);
// The password could not be stored: nothing was changed, and the form stays open.
void keychainFailureAlert(Gtk::Widget& from);

} // namespace trellisbay::ui::form_rows
