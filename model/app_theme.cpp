/*
 * Holds the data of the colour themes and turns hexadecimal colour text into a Color. One table,
 * kThemes, feeds the picker order, the stored texts, the titles, the symbols and the light or dark
 * appearance; the two other arrays are derived from it at compile time, so they cannot drift
 * apart. The nine colours of a theme live apart from that table, in palette(). resolved() replaces
 * system by a concrete theme and has to run before palette() if the colours are to follow a dark
 * desktop.
 */
#include "model/app_theme.h"

#include <charconv>
#include <cstdint>

#include "model/i18n.h"

namespace trellisbay::model {

namespace {

struct ThemeInfo {
    AppTheme theme;
    std::string_view raw;
    const char* title;
    std::string_view symbol;
    std::optional<ColorScheme> scheme;
};

constexpr auto kLight = ColorScheme::light;
constexpr auto kDark = ColorScheme::dark;

// The rows must stand in the order of the AppTheme enumerators, because info() uses the enumerator
// as index: cocoa is 4 and finds the fifth row, stored as "poo". Two swapped rows would compile
// and give each theme the other's title, symbol and scheme. The row order is also the picker
// order. A new theme needs an enumerator, a row at the same position, the three array sizes raised
// and a case in palette().
constexpr std::array<ThemeInfo, 14> kThemes { {
    { AppTheme::system, "system", N_("System"), "circle.lefthalf.striped.horizontal", std::nullopt },
    { AppTheme::light, "light", N_("Light"), "sun.max.fill", kLight },
    { AppTheme::dark, "dark", N_("Dark"), "moon.stars.fill", kDark },
    { AppTheme::slay, "slay", N_("Slay"), "sparkles", kLight },
    { AppTheme::cocoa, "poo", N_("Cocoa"), "cup.and.saucer.fill", kDark },
    { AppTheme::hacker, "hacker", N_("Hacker"), "terminal.fill", kDark },
    { AppTheme::tree, "tree", N_("Tree"), "tree.fill", kLight },
    { AppTheme::citrus, "citrus", N_("Citrus"), "sun.horizon.fill", kLight },
    { AppTheme::witchy, "witchy", N_("Witchy"), "moon.haze.fill", kDark },
    { AppTheme::hcDark, "hcDark", N_("HC Dark"), "circle.lefthalf.filled.inverse", kDark },
    { AppTheme::hcLight, "hcLight", N_("HC Light"), "circle.lefthalf.filled", kLight },
    { AppTheme::pastel, "pastel", N_("Pastel"), "paintpalette.fill", kLight },
    { AppTheme::latte, "latte", N_("Latte"), "mug.fill", kLight },
    { AppTheme::cyberpunk, "cyberpunk", N_("Cyberpunk"), "bolt.fill", kDark },
} };

// Filled by a lambda that runs during compilation, so a change of kThemes carries over without a
// second list to edit.
constexpr std::array<AppTheme, 14> kOrder = [] {
    std::array<AppTheme, 14> order {};
    for (std::size_t i = 0; i < kThemes.size(); ++i)
        order[i] = kThemes[i].theme;
    return order;
}();

// The stored texts and names in the shape every settings enumeration has.
constexpr std::array<EnumCase<AppTheme>, 14> kCases = [] {
    std::array<EnumCase<AppTheme>, 14> cases {};
    for (std::size_t i = 0; i < kThemes.size(); ++i)
        cases[i] = { kThemes[i].theme, kThemes[i].raw, kThemes[i].title };
    return cases;
}();

const ThemeInfo& info(AppTheme theme)
{
    // There is no range check, so the argument has to be one of the declared enumerators.
    return kThemes[static_cast<std::size_t>(theme)];
}

constexpr Color rgb(double red, double green, double blue)
{
    return { red, green, blue, 1 };
}
constexpr Color rgba(double red, double green, double blue, double alpha)
{
    return { red, green, blue, alpha };
}
constexpr Color kWhite = rgb(1, 1, 1);
constexpr Color kBlack = rgb(0, 0, 0);
constexpr Color white(double alpha)
{
    return rgba(1, 1, 1, alpha);
}
constexpr Color black(double alpha)
{
    return rgba(0, 0, 0, alpha);
}

} // namespace

// Works in three steps: strips # signs at both ends, reads the rest as one hexadecimal number, and
// splits its low 24 bits into bytes. F9A4B4 gives 249, 164 and 180, so red is 249 / 255, about
// 0.976. Short text is just a small number: FFF is 0x000FFF and gives red 0, green 15 and blue 255
// out of 255. With eight digits the first two are dropped.
Color colorFromHex(std::string_view text)
{
    constexpr std::uint64_t kFallback = 0x4C9A5A;
    while (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '#')
        text.remove_suffix(1);

    std::uint64_t value = kFallback;
    if (!text.empty()) {
        // As an unsigned integer parser reads it: one "+" may lead, and "-" only before zero.
        std::string_view digits = text;
        bool negative = false;
        // from_chars takes no sign for an unsigned type, so one is removed by hand; a second sign
        // then stops the parse and leads to the fallback.
        if (digits.front() == '+' || digits.front() == '-') {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        std::uint64_t parsed = 0;
        const auto* end = digits.data() + digits.size();
        const auto [stop, error] = std::from_chars(digits.data(), end, parsed, 16);
        // The whole text has to be consumed: "12G4" stops at G, and a lone "+" leaves nothing to
        // read. More than 64 bits reports an error instead of wrapping. In each of these cases
        // value keeps the fallback.
        const bool whole = !digits.empty() && error == std::errc() && stop == end;
        if (whole && !(negative && parsed != 0))
            value = parsed;
    }
    return rgb(static_cast<double>((value >> 16) & 0xFF) / 255.0,
        static_cast<double>((value >> 8) & 0xFF) / 255.0, static_cast<double>(value & 0xFF) / 255.0);
}

std::span<const AppTheme> allAppThemes()
{
    return kOrder;
}

std::span<const EnumCase<AppTheme>> enumCases(AppTheme)
{
    return kCases;
}

std::optional<AppTheme> appThemeFromRaw(std::string_view raw)
{
    return fromRaw<AppTheme>(raw);
}

AppTheme appThemeOrSystem(std::string_view raw)
{
    return appThemeFromRaw(raw).value_or(AppTheme::system);
}

const char* titleKey(AppTheme theme)
{
    return info(theme).title;
}

std::string_view symbolName(AppTheme theme)
{
    return info(theme).symbol;
}

std::optional<ColorScheme> colorScheme(AppTheme theme)
{
    return info(theme).scheme;
}

AppTheme resolved(AppTheme theme, ColorScheme systemScheme)
{
    if (theme != AppTheme::system)
        return theme;
    return systemScheme == ColorScheme::dark ? AppTheme::dark : AppTheme::light;
}

bool usesRoundedFont(AppTheme theme)
{
    return theme == AppTheme::slay;
}

ThemePalette palette(AppTheme theme)
{
    // The values fill ThemePalette by position, in the order background, surface, surfaceRaised,
    // text, secondaryText, accent, border, destructive, onAccent. All nine have the same type, so
    // two swapped entries compile without complaint.
    switch (theme) {
    case AppTheme::system:
    case AppTheme::light:
        return { rgb(0.965, 0.975, 0.992), kWhite, rgb(0.94, 0.955, 0.98), rgb(0.12, 0.14, 0.17),
            rgb(0.36, 0.4, 0.47), rgb(0.16, 0.42, 0.82), black(0.13), rgb(0.78, 0.15, 0.18), kWhite };
    case AppTheme::dark:
        return { rgb(0.075, 0.09, 0.12), rgb(0.105, 0.125, 0.16), rgb(0.15, 0.18, 0.23),
            rgb(0.91, 0.93, 0.96), rgb(0.66, 0.7, 0.76), rgb(0.42, 0.66, 1), white(0.15), rgb(1, 0.38, 0.42),
            rgb(0.05, 0.07, 0.1) };
    case AppTheme::slay:
        return { rgb(1, 0.88, 0.95), rgb(1, 0.95, 0.985), rgb(0.99, 0.75, 0.89), rgb(0.34, 0.05, 0.22),
            rgb(0.55, 0.18, 0.39), rgb(0.88, 0.08, 0.53), rgba(0.75, 0.13, 0.47, 0.3), rgb(0.72, 0.02, 0.23),
            kWhite };
    case AppTheme::cocoa:
        return { rgb(0.2, 0.14, 0.09), rgb(0.28, 0.19, 0.12), rgb(0.38, 0.27, 0.16), rgb(0.96, 0.88, 0.72),
            rgb(0.78, 0.67, 0.49), rgb(0.82, 0.57, 0.22), rgba(0.72, 0.51, 0.28, 0.45), rgb(1, 0.43, 0.3),
            rgb(0.2, 0.14, 0.09) };
    case AppTheme::hacker:
        return { rgb(0.008, 0.024, 0.012), rgb(0.025, 0.065, 0.035), rgb(0.045, 0.105, 0.06),
            rgb(0.24, 1, 0.42), rgb(0.47, 0.79, 0.55), rgb(0, 0.9, 0.42), rgba(0.12, 0.82, 0.35, 0.55),
            rgb(1, 0.3, 0.4), kBlack };
    case AppTheme::tree:
        return { rgb(0.93, 0.94, 0.82), rgb(0.98, 0.97, 0.89), rgb(0.86, 0.89, 0.7), rgb(0.15, 0.22, 0.09),
            rgb(0.32, 0.39, 0.23), rgb(0.35, 0.52, 0.15), rgba(0.34, 0.42, 0.2, 0.48), rgb(0.64, 0.2, 0.15),
            kWhite };
    case AppTheme::citrus:
        return { rgb(1, 0.98, 0.78), rgb(1, 1, 0.92), rgb(0.89, 0.97, 0.55), rgb(0.17, 0.25, 0.05),
            rgb(0.36, 0.43, 0.12), rgb(0.43, 0.62, 0), rgba(0.55, 0.64, 0.08, 0.55), rgb(0.72, 0.18, 0.1),
            rgb(0.1, 0.15, 0.02) };
    case AppTheme::witchy:
        return { rgb(0.075, 0.035, 0.12), rgb(0.11, 0.055, 0.18), rgb(0.18, 0.085, 0.28), rgb(0.94, 0.86, 1),
            rgb(0.74, 0.64, 0.84), rgb(0.66, 0.36, 0.91), rgba(0.58, 0.34, 0.76, 0.55), rgb(1, 0.36, 0.57),
            kWhite };
    case AppTheme::hcDark:
        return { kBlack, rgb(0.02, 0.02, 0.02), rgb(0.08, 0.08, 0.08), kWhite, rgb(0.88, 0.88, 0.88),
            rgb(0, 0.85, 1), white(0.88), rgb(1, 0.32, 0.32), kBlack };
    case AppTheme::hcLight:
        // Background and surface are both white, so a card stands out by its nearly opaque border,
        // not by its fill.
        return { kWhite, kWhite, rgb(0.93, 0.93, 0.93), kBlack, rgb(0.14, 0.14, 0.14), rgb(0, 0.2, 0.72),
            black(0.88), rgb(0.69, 0, 0.1), kWhite };
    case AppTheme::pastel:
        return { rgb(0.97, 0.94, 1), rgb(1, 0.98, 0.99), rgb(0.89, 0.95, 1), rgb(0.24, 0.21, 0.31),
            rgb(0.42, 0.38, 0.49), rgb(0.55, 0.46, 0.82), rgba(0.63, 0.55, 0.76, 0.46), rgb(0.74, 0.34, 0.44),
            kWhite };
    case AppTheme::latte:
        // The border is opaque here, while the other themes use a translucent one that blends with
        // what lies beneath.
        return { rgb(0.902, 0.914, 0.937), rgb(0.937, 0.945, 0.961), rgb(0.863, 0.878, 0.91),
            rgb(0.298, 0.31, 0.412), rgb(0.424, 0.435, 0.522), rgb(0.533, 0.224, 0.937),
            rgb(0.737, 0.753, 0.8), rgb(0.824, 0.059, 0.224), kWhite };
    case AppTheme::cyberpunk:
        return { rgb(0.004, 0.004, 0.169), rgb(0.027, 0.031, 0.22), rgb(0.055, 0.059, 0.29),
            rgb(0.82, 0.969, 1), rgb(0.02, 0.851, 0.91), rgb(1, 0.165, 0.427), rgba(0.02, 0.851, 0.91, 0.5),
            rgb(0.988, 0.933, 0.039), kWhite };
    }
    // Reached only by a value that is no enumerator; the light case returns at once, so the call
    // does not recurse further.
    return palette(AppTheme::light);
}

} // namespace trellisbay::model
