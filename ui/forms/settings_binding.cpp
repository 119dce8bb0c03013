/*
 * Translates between a combo row's selected position and the value of a GSettings key. Each
 * binding gets its own heap-allocated list, which the mapping functions receive as `data` and
 * which GSettings frees through the given callback when the binding ends. Reading always yields a
 * position, while writing may decline by returning null, which leaves the key untouched.
 */
#include "ui/forms/settings_binding.h"

#include <adwaita.h>

#include "model/app_settings.h"

namespace trellisbay::ui {

namespace {

// The key is kept beside the values because the mapping function is not told which key it serves,
// and a reset needs it.
struct Choices {
    std::string key;
    std::vector<std::string> raws;
    bool resetFirst = false;
};

struct Numbers {
    std::vector<std::int64_t> values;
};

gboolean choiceToPosition(GValue* value, GVariant* variant, gpointer data)
{
    const auto& choices = *static_cast<Choices*>(data);
    const std::string stored = g_variant_get_string(variant, nullptr);
    for (std::size_t i = 0; i < choices.raws.size(); ++i)
        if (choices.raws[i] == stored) {
            g_value_set_uint(value, static_cast<guint>(i));
            return TRUE;
        }
    // A stored string that is not in the list shows as the first entry; the key itself is not
    // changed by that.
    g_value_set_uint(value, 0);
    return TRUE;
}

GVariant* positionToChoice(const GValue* value, const GVariantType*, gpointer data)
{
    const auto& choices = *static_cast<Choices*>(data);
    const guint position = g_value_get_uint(value);
    // Covers a row without a selection, whose position is GTK_INVALID_LIST_POSITION.
    if (position >= choices.raws.size())
        return nullptr;
    if (position == 0 && choices.resetFirst) {
        // Nothing is written; the key goes back to its default, which names the first entry.
        g_settings_reset(model::AppSettings::gsettings(), choices.key.c_str());
        return nullptr;
    }
    return g_variant_new_string(choices.raws[position].c_str());
}

// Expects the values in ascending order. With 5, 10 and 30, a stored 7 shows as position 1 and a
// stored 60 as position 2; an empty list gives 0.
gboolean numberToPosition(GValue* value, GVariant* variant, gpointer data)
{
    const auto& values = static_cast<Numbers*>(data)->values;
    const std::int64_t stored = g_variant_get_int64(variant);
    guint position = values.empty() ? 0 : static_cast<guint>(values.size() - 1);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] >= stored) {
            position = static_cast<guint>(i);
            break;
        }
    g_value_set_uint(value, position);
    return TRUE;
}

GVariant* positionToNumber(const GValue* value, const GVariantType*, gpointer data)
{
    const auto& values = static_cast<Numbers*>(data)->values;
    const guint position = g_value_get_uint(value);
    if (position >= values.size())
        return nullptr;
    return g_variant_new_int64(values[position]);
}

} // namespace

void setComboTitles(GtkWidget* comboRow, const std::vector<std::string>& titles)
{
    std::vector<const char*> pointers;
    for (const auto& title : titles)
        pointers.push_back(title.c_str());
    // GTK reads the array up to this null. It copies the strings, so the titles need not outlive
    // the call.
    pointers.push_back(nullptr);
    GtkStringList* list = gtk_string_list_new(pointers.data());
    adw_combo_row_set_model(ADW_COMBO_ROW(comboRow), G_LIST_MODEL(list));
    // The row holds its own reference to the model by now.
    g_object_unref(list);
}

void bindComboToChoices(
    GtkWidget* comboRow, const char* key, std::vector<std::string> choices, bool resetFirst)
{
    // Binding sets the row from the key at once, and it lasts as long as the row. It also makes
    // the row insensitive while the key is not writable.
    g_settings_bind_with_mapping(model::AppSettings::gsettings(), key, comboRow, "selected",
        G_SETTINGS_BIND_DEFAULT, choiceToPosition, positionToChoice,
        new Choices { key, std::move(choices), resetFirst },
        [](gpointer data) { delete static_cast<Choices*>(data); });
}

void bindComboToNumbers(GtkWidget* comboRow, const char* key, std::vector<std::int64_t> values)
{
    g_settings_bind_with_mapping(model::AppSettings::gsettings(), key, comboRow, "selected",
        G_SETTINGS_BIND_DEFAULT, numberToPosition, positionToNumber, new Numbers { std::move(values) },
        [](gpointer data) { delete static_cast<Numbers*>(data); });
}

} // namespace trellisbay::ui
