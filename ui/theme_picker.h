// The choice of the fourteen colour themes, each shown by its name and symbol, bound to the stored
// theme: picking a row stores it, and a theme stored elsewhere (the menu) moves the selection.
#pragma once

#include <adwaita.h>
#include <gtkmm.h>

#include "model/app_theme.h"

namespace trellisbay::ui {

class ThemePicker : public sigc::trackable {
public:
    ThemePicker();
    ~ThemePicker();
    ThemePicker(const ThemePicker&) = delete;
    ThemePicker& operator=(const ThemePicker&) = delete;

    // The row to place in a preferences group; owned by this picker until a parent takes it.
    GtkWidget* widget() const { return row_; }

    // The theme the selected row shows.
    model::AppTheme selected() const;

private:
    void follow();
    void picked();
    static void setupItem(GtkSignalListItemFactory*, GtkListItem* item, gpointer);
    static void bindItem(GtkSignalListItemFactory*, GtkListItem* item, gpointer);

    // Owned reference to the row.
    GtkWidget* row_ = nullptr;
    Glib::RefPtr<Glib::Object> rowObject_;
    bool following_ = false;
};

} // namespace trellisbay::ui
