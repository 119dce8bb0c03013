/*
 * Builds a style sheet of named colours from a theme's palette and keeps it loaded in one style
 * provider for the display. The constructor installs the providers, connects to the theme setting
 * and to the style manager's dark flag, then runs a first update. From then on both signals lead
 * to update(), which reads the setting again, sets the appearance, works out the shown theme and
 * reloads the sheet only if its text differs. Listeners are told last, when the stored state is
 * complete.
 */
#include "ui/app_theme_modifier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/app_settings.h"
#include "model/settings_keys.h"
#include "ui/main_window.h"
#include "ui/symbol_icons.h"

namespace trellisbay::ui {

using model::AppTheme;
using model::Color;
using model::ThemePalette;

namespace {

// Above the style sheet of the views, which holds the light palette for views shown before any theme is
// applied.
constexpr guint kPriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1;

// Clamps before scaling, so an out-of-range component still gives 0 to 255; 0.5 becomes 127.5 and
// rounds to 128.
int channel(double component)
{
    return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0));
}

std::string css(const Color& color)
{
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d, %d, %d, %.3g)", channel(color.red), channel(color.green),
        channel(color.blue), color.alpha);
    return text;
}

// Readable text on a fill: black on light colours, white on dark ones.
Color textOn(const Color& fill)
{
    // Weighs green most and blue least, and ignores the fill's alpha: pure yellow gives 0.9278 and
    // gets black text, pure red gives 0.2126 and gets white.
    const double luminance = 0.2126 * fill.red + 0.7152 * fill.green + 0.0722 * fill.blue;
    return luminance > 0.6 ? Color { 0, 0, 0, 0.85 } : Color { 1, 1, 1, 1 };
}

Color withAlpha(Color color, double alpha)
{
    color.alpha = alpha;
    return color;
}

void define(std::string& sheet, const char* name, const Color& color)
{
    sheet += "@define-color ";
    sheet += name;
    sheet += ' ';
    sheet += css(color);
    sheet += ";\n";
}

} // namespace

std::string AppThemeModifier::styleSheet(AppTheme shown)
{
    const ThemePalette p = model::palette(shown);
    std::string sheet;
    define(sheet, "tb_background", p.background);
    define(sheet, "tb_surface", p.surface);
    define(sheet, "tb_surface_raised", p.surfaceRaised);
    define(sheet, "tb_text", p.text);
    define(sheet, "tb_secondary_text", p.secondaryText);
    define(sheet, "tb_accent", p.accent);
    define(sheet, "tb_border", p.border);
    define(sheet, "tb_destructive", p.destructive);
    define(sheet, "tb_on_accent", p.onAccent);

    // libadwaita's named colours, from which all of its widgets are drawn.
    define(sheet, "accent_color", p.accent);
    define(sheet, "accent_bg_color", p.accent);
    define(sheet, "accent_fg_color", p.onAccent);
    define(sheet, "destructive_color", p.destructive);
    define(sheet, "destructive_bg_color", p.destructive);
    // The palette has a text colour for the accent only, so the one on destructive fills is
    // computed.
    define(sheet, "destructive_fg_color", textOn(p.destructive));
    define(sheet, "error_color", p.destructive);
    define(sheet, "error_bg_color", p.destructive);
    define(sheet, "error_fg_color", textOn(p.destructive));
    define(sheet, "window_bg_color", p.background);
    define(sheet, "window_fg_color", p.text);
    define(sheet, "view_bg_color", p.surface);
    define(sheet, "view_fg_color", p.text);
    define(sheet, "headerbar_bg_color", p.background);
    define(sheet, "headerbar_fg_color", p.text);
    define(sheet, "headerbar_border_color", p.text);
    define(sheet, "headerbar_backdrop_color", p.background);
    define(sheet, "headerbar_shade_color", p.border);
    define(sheet, "card_bg_color", p.surface);
    define(sheet, "card_fg_color", p.text);
    define(sheet, "card_shade_color", p.border);
    define(sheet, "dialog_bg_color", p.background);
    define(sheet, "dialog_fg_color", p.text);
    define(sheet, "popover_bg_color", p.surfaceRaised);
    define(sheet, "popover_fg_color", p.text);
    define(sheet, "shade_color", withAlpha(p.border, std::min(1.0, p.border.alpha * 0.5)));

    // Loading a sheet replaces the provider's whole content, so leaving this rule out is enough to
    // drop the rounded font when another theme follows.
    if (model::usesRoundedFont(shown)) {
        // The first rounded face the system has; the bundled package list installs Quicksand.
        sheet += "window, popover { font-family: \"Quicksand\", \"Nunito\", \"Comfortaa\", \"M PLUS Rounded "
                 "1c\", "
                 "\"Varela Round\", sans-serif; }\n";
    }
    return sheet;
}

AppThemeModifier& AppThemeModifier::install()
{
    // Never deleted, so the raw pointer handed to the signal handlers as user data stays valid.
    // The default display must be open by the first call.
    static AppThemeModifier* const modifier = new AppThemeModifier(Gdk::Display::get_default());
    return *modifier;
}

AppThemeModifier::AppThemeModifier(const Glib::RefPtr<Gdk::Display>& display)
    : provider_(Gtk::CssProvider::create())
    , styleManager_(adw_style_manager_get_default())
{
    ensureResources();
    auto views = Gtk::CssProvider::create();
    views->load_from_resource("/de/pellworth/trellisbay/views.css");
    Gtk::StyleContext::add_provider_for_display(display, views, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    Gtk::StyleContext::add_provider_for_display(display, provider_, kPriority);
    installSymbolIcons();
    // The one place that reads the setting and follows it.
    g_signal_connect(model::AppSettings::gsettings(),
        (std::string("changed::") + model::settings_keys::theme).c_str(), G_CALLBACK(settingChanged), this);
    g_signal_connect(styleManager_, "notify::dark", G_CALLBACK(appearanceChanged), this);
    // The signals report only later changes, so the starting state is applied here. No sheet is
    // loaded yet, so this call always fills the provider.
    update();
}

// Leaves theme_ alone: it changes in update(), by the same path as a change made outside this
// class.
void AppThemeModifier::setTheme(AppTheme theme)
{
    model::AppSettings::setTheme(theme);
}

void AppThemeModifier::settingChanged(GSettings*, const char*, gpointer self)
{
    static_cast<AppThemeModifier*>(self)->update();
}

void AppThemeModifier::appearanceChanged(GObject*, GParamSpec*, gpointer self)
{
    static_cast<AppThemeModifier*>(self)->update();
}

void AppThemeModifier::update()
{
    // Forcing an appearance notifies "dark" at once; the outer call finishes the work.
    if (updating_)
        return;
    updating_ = true;
    const AppTheme previous = theme_;
    theme_ = model::AppSettings::theme();
    // The chosen theme sets the appearance, so that `system` never forces one.
    AdwColorScheme scheme = ADW_COLOR_SCHEME_DEFAULT;
    // No value means the theme follows the desktop, and the default scheme stays.
    if (auto wanted = model::colorScheme(theme_))
        scheme = *wanted == model::ColorScheme::dark ? ADW_COLOR_SCHEME_FORCE_DARK
                                                     : ADW_COLOR_SCHEME_FORCE_LIGHT;
    // Must come before the dark flag is read below, which then reflects a forced appearance as
    // well as the desktop's own.
    adw_style_manager_set_color_scheme(styleManager_, scheme);
    const auto systemScheme
        = adw_style_manager_get_dark(styleManager_) ? model::ColorScheme::dark : model::ColorScheme::light;
    const AppTheme shown = model::resolved(theme_, systemScheme);
    std::string sheet = styleSheet(shown);
    // Compared before shown_ is overwritten and the sheet moved away. Going from system, shown as
    // light, to light itself changes theme_ but not the sheet: listeners are told, nothing is
    // reloaded.
    const bool changed = previous != theme_ || shown != shown_ || sheet != loadedSheet_;
    shown_ = shown;
    if (sheet != loadedSheet_) {
        provider_->load_from_data(sheet);
        loadedSheet_ = std::move(sheet);
    }
    // Cleared before emitting, so a listener that changes the theme gets a full nested update
    // instead of an early return.
    updating_ = false;
    if (changed)
        changed_.emit();
}

} // namespace trellisbay::ui
