/*
 * Keeps a combo row and the stored theme in step in both directions. A pick by the user runs
 * picked(), which hands the theme to the modifier; the modifier's change signal runs follow(),
 * which moves the selection. The following_ flag keeps the second path from setting off the first.
 * A row stands for the theme at the same place in allAppThemes(), except in the item factory,
 * which goes by title.
 */
#include "ui/theme_picker.h"

#include <string>
#include <vector>

#include "model/i18n.h"
#include "ui/app_theme_modifier.h"
#include "ui/main_window.h"
#include "ui/symbol_icons.h"

namespace trellisbay::ui {

using model::AppTheme;

namespace {

// The theme of the row at a position of the picker's list.
AppTheme themeAt(guint position)
{
    // Positions past the end read as the system theme. That includes GTK_INVALID_LIST_POSITION,
    // the largest guint, which the row reports when nothing is selected.
    const auto themes = model::allAppThemes();
    return position < themes.size() ? themes[position] : AppTheme::system;
}

// The inverse of themeAt() for listed themes; a theme that is not in the list gives the first row.
guint positionOf(AppTheme theme)
{
    const auto themes = model::allAppThemes();
    for (guint i = 0; i < themes.size(); ++i)
        if (themes[i] == theme)
            return i;
    return 0;
}

} // namespace

ThemePicker::ThemePicker()
{
    ensureResources();
    auto builder = Gtk::Builder::create_from_resource("/de/pellworth/trellisbay/ui/theme_picker.ui");
    row_ = GTK_WIDGET(gtk_builder_get_object(builder->gobj(), "theme_picker"));
    // The builder drops its own reference when it goes out of scope here; this one keeps the row
    // alive until the destructor.
    g_object_ref_sink(row_);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row_), GTK_ACCESSIBLE_PROPERTY_LABEL, tr("Theme"), -1);

    std::vector<std::string> titles;
    for (AppTheme theme : model::allAppThemes())
        titles.emplace_back(tr(model::titleKey(theme)));
    // Collected only once all titles are in place: a growing vector moves its strings, which can
    // leave earlier c_str() pointers dangling. The final null ends the array for GTK.
    std::vector<const char*> pointers;
    for (const auto& title : titles)
        pointers.push_back(title.c_str());
    pointers.push_back(nullptr);
    GtkStringList* list = gtk_string_list_new(pointers.data());

    auto* combo = ADW_COMBO_ROW(row_);
    GtkExpression* expression = gtk_property_expression_new(GTK_TYPE_STRING_OBJECT, nullptr, "string");
    adw_combo_row_set_expression(combo, expression);
    gtk_expression_unref(expression);
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(setupItem), nullptr);
    g_signal_connect(factory, "bind", G_CALLBACK(bindItem), nullptr);
    adw_combo_row_set_factory(combo, factory);
    g_object_unref(factory);
    adw_combo_row_set_model(combo, G_LIST_MODEL(list));
    g_object_unref(list);

    auto& modifier = AppThemeModifier::install();
    // Selects the stored theme before "selected" is connected below, so that building the row does
    // not count as a pick.
    follow();
    modifier.signalChanged().connect(sigc::mem_fun(*this, &ThemePicker::follow));
    rowObject_ = Glib::wrap(G_OBJECT(row_), true);
    rowObject_->connect_property_changed("selected", sigc::mem_fun(*this, &ThemePicker::picked));
}

ThemePicker::~ThemePicker()
{
    rowObject_.reset();
    g_object_unref(row_);
}

AppTheme ThemePicker::selected() const
{
    return themeAt(adw_combo_row_get_selected(ADW_COMBO_ROW(row_)));
}

void ThemePicker::follow()
{
    // Setting the selection notifies "selected" before the call returns, so picked() runs while
    // the flag is up and stores nothing.
    following_ = true;
    adw_combo_row_set_selected(ADW_COMBO_ROW(row_), positionOf(AppThemeModifier::install().theme()));
    following_ = false;
}

void ThemePicker::picked()
{
    if (following_)
        return;
    const guint position = adw_combo_row_get_selected(ADW_COMBO_ROW(row_));
    // Without this check themeAt() would turn an empty selection into the system theme and store
    // it.
    if (position == GTK_INVALID_LIST_POSITION)
        return;
    AppThemeModifier::install().setTheme(themeAt(position));
}

void ThemePicker::setupItem(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    // The name says it; the symbol is decoration.
    GtkWidget* image = GTK_WIDGET(
        g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr));
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // bindItem() finds the two by position: image first, then label.
    gtk_box_append(GTK_BOX(box), image);
    gtk_box_append(GTK_BOX(box), label);
    gtk_list_item_set_child(item, box);
}

void ThemePicker::bindItem(GtkSignalListItemFactory*, GtkListItem* item, gpointer)
{
    GtkWidget* box = gtk_list_item_get_child(item);
    GtkWidget* image = gtk_widget_get_first_child(box);
    GtkWidget* label = gtk_widget_get_next_sibling(image);
    // The row itself shows the chosen item from a list of one, so the item says which theme it is.
    const char* title = gtk_string_object_get_string(GTK_STRING_OBJECT(gtk_list_item_get_item(item)));
    AppTheme theme = AppTheme::system;
    // Compares translated titles, so they have to differ between themes: of two equal ones the
    // later would win. Without a match the item shows the system theme.
    for (AppTheme candidate : model::allAppThemes())
        if (std::string_view(tr(model::titleKey(candidate))) == title)
            theme = candidate;
    // The lookup returns a string_view, which does not promise a terminating null, hence the
    // temporary string for the C call.
    gtk_image_set_from_icon_name(
        GTK_IMAGE(image), std::string(iconForSymbol(model::symbolName(theme))).c_str());
    gtk_label_set_text(GTK_LABEL(label), tr(model::titleKey(theme)));
}

} // namespace trellisbay::ui
