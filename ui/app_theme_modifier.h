// Applies the stored colour theme to every window of the display: one style provider redefines
// libadwaita's named colours and the palette's nine colours (tb_background … tb_on_accent), and the
// style manager is asked for the theme's light or dark appearance. A change of the "theme" setting or of
// the desktop's appearance recolours every open window at once.
#pragma once

#include <adwaita.h>
#include <gtkmm.h>

#include "model/app_theme.h"

namespace trellisbay::ui {

class AppThemeModifier : public sigc::trackable {
public:
    // The modifier of the default display, made and installed on first use; lives until the process
    // ends. Call it wherever a window is built: the first call of a process does the work.
    static AppThemeModifier& install();

    AppThemeModifier(const AppThemeModifier&) = delete;
    AppThemeModifier& operator=(const AppThemeModifier&) = delete;

    // The theme read from the setting (unknown text: system), and the one whose palette is drawn.
    model::AppTheme theme() const { return theme_; }
    model::AppTheme shownTheme() const { return shown_; }
    model::ThemePalette palette() const { return model::palette(shown_); }
    // Stores the choice; every window follows when the setting reports the change.
    void setTheme(model::AppTheme theme);

    // After the palette, appearance or font changed.
    sigc::signal<void()>& signalChanged() { return changed_; }

    // The style sheet that carries a shown theme.
    static std::string styleSheet(model::AppTheme shown);

private:
    explicit AppThemeModifier(const Glib::RefPtr<Gdk::Display>& display);

    void update();
    static void settingChanged(GSettings*, const char*, gpointer self);
    static void appearanceChanged(GObject*, GParamSpec*, gpointer self);

    // Owned.
    Glib::RefPtr<Gtk::CssProvider> provider_;
    // Borrowed: the style manager and the settings object live as long as the process.
    AdwStyleManager* styleManager_ = nullptr;
    model::AppTheme theme_ = model::AppTheme::system;
    model::AppTheme shown_ = model::AppTheme::light;
    std::string loadedSheet_;
    bool updating_ = false;
    sigc::signal<void()> changed_;
};

} // namespace trellisbay::ui
