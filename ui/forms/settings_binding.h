// Combo rows bound to GSettings keys through a mapping: the row's position is the key's value in a fixed
// list, both ways, so a change from anywhere (the menu, another window, the lock) moves the row and a
// pick writes the key at once. No hand-synced state.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

namespace trellisbay::ui {

// A string key with <choices>; position i stands for choices[i]. With `resetFirst` picking the first
// entry removes the user's value instead of writing it (the first entry is then the schema's default).
void bindComboToChoices(
    GtkWidget* comboRow, const char* key, std::vector<std::string> choices, bool resetFirst = false);

// An int64 key; position i stands for values[i]. A stored value off the list shows as the first entry
// not below it (the last one when all are below), and is written only when the user picks a row.
void bindComboToNumbers(GtkWidget* comboRow, const char* key, std::vector<std::int64_t> values);

// A string list model of the titles, for a combo row.
void setComboTitles(GtkWidget* comboRow, const std::vector<std::string>& titles);

} // namespace trellisbay::ui
