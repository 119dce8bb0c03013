// The colour themes: their stored texts, names, symbols, appearance and the nine colours of each.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "model/enum_table.h"

namespace trellisbay::model {

// An sRGB colour with components from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    bool operator==(const Color&) const = default;
};

// A colour from hexadecimal text such as "F9A4B4" or "#F9A4B4"; never fails: text that does not
// parse gives the fallback green 4C9A5A. Only the low 24 bits count, and short forms are not expanded.
Color colorFromHex(std::string_view text);

// The nine colours every themed view draws with.
struct ThemePalette {
    Color background; // windows and panes
    Color surface; // panels and cards on the background
    Color surfaceRaised; // elements raised above a surface
    Color text;
    Color secondaryText;
    Color accent; // tint of controls, prominent fills, unread marks
    Color border; // card outlines
    Color destructive;
    Color onAccent; // text on an accent fill

    bool operator==(const ThemePalette&) const = default;
};

enum class AppTheme {
    system,
    light,
    dark,
    slay,
    cocoa,
    hacker,
    tree,
    citrus,
    witchy,
    hcDark,
    hcLight,
    pastel,
    latte,
    cyberpunk,
};

enum class ColorScheme { light, dark };

// Every theme, in the order the picker lists them.
std::span<const AppTheme> allAppThemes();

// The texts stored in the "theme" setting (rawText, fromRaw of enum_table.h); the Cocoa theme is stored
// as "poo", for compatibility with configurations written before it was renamed.
std::span<const EnumCase<AppTheme>> enumCases(AppTheme);
// Exact, case-sensitive; nothing for unknown text ("cocoa" included).
std::optional<AppTheme> appThemeFromRaw(std::string_view raw);
// What a reader of the setting uses: unknown text counts as `system`.
AppTheme appThemeOrSystem(std::string_view raw);

// The English display name, a localisation key (translate with tr()).
const char* titleKey(AppTheme theme);
// The stored symbol name of the theme's icon (see ui/symbol_icons.h).
std::string_view symbolName(AppTheme theme);
// The appearance the theme asks for; nothing for `system`, which follows the desktop.
std::optional<ColorScheme> colorScheme(AppTheme theme);
// The theme whose palette is drawn: `system` becomes `dark` or `light` after the desktop's scheme.
AppTheme resolved(AppTheme theme, ColorScheme systemScheme);
// Whether text is set in a rounded typeface.
bool usesRoundedFont(AppTheme theme);
// The theme's colours; `system` asked directly gives the light palette.
ThemePalette palette(AppTheme theme);

} // namespace trellisbay::model
