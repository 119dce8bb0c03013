// The theme table: stored texts, appearance, resolution of `system`, and colours from hex text.
#include "model/app_theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace trellisbay::model {
namespace {

// Scales channels from 0 to 255 down to 0 to 1, with full opacity: 15 becomes 15/255, about 0.059.
Color bytes(int red, int green, int blue)
{
    return { red / 255.0, green / 255.0, blue / 255.0, 1 };
}

TEST(AppThemeTest, StoredTextsRoundTripAndCocoaIsStoredAsPoo)
{
    std::set<std::string> seen;
    for (AppTheme theme : allAppThemes()) {
        const std::string raw(rawText(theme));
        // The insertion reports false for a text already seen, so two themes sharing a stored text
        // would fail here.
        EXPECT_TRUE(seen.insert(raw).second) << raw;
        EXPECT_EQ(appThemeFromRaw(raw), theme) << raw;
    }
    EXPECT_EQ(seen.size(), 14u);
    EXPECT_EQ(allAppThemes().front(), AppTheme::system);
    EXPECT_EQ(allAppThemes().back(), AppTheme::cyberpunk);

    // The stored text and the title are separate things. Changing the stored one would lose the
    // choice of users who have it saved.
    EXPECT_EQ(rawText(AppTheme::cocoa), "poo");
    EXPECT_EQ(appThemeFromRaw("poo"), AppTheme::cocoa);
    EXPECT_STREQ(titleKey(AppTheme::cocoa), "Cocoa");
    EXPECT_EQ(symbolName(AppTheme::cocoa), "cup.and.saucer.fill");
    // Unknown, differently cased and the display name itself all read as `system`.
    for (const char* raw : { "cocoa", "Dark", "", "hcdark", " dark" }) {
        // The strict reader gives no value for these texts, while the lenient one turns the same
        // input into `system`.
        EXPECT_FALSE(appThemeFromRaw(raw)) << raw;
        EXPECT_EQ(appThemeOrSystem(raw), AppTheme::system) << raw;
    }
}

TEST(AppThemeTest, AppearanceAndResolution)
{
    // Lists the dark themes by hand. A theme outside this set must report a light scheme, so a new
    // dark theme has to be added here.
    const std::set<AppTheme> dark { AppTheme::dark, AppTheme::cocoa, AppTheme::hacker, AppTheme::witchy,
        AppTheme::hcDark, AppTheme::cyberpunk };
    for (AppTheme theme : allAppThemes()) {
        const auto scheme = colorScheme(theme);
        // `system` has no appearance of its own; the desktop's scheme decides, as checked after
        // the loop.
        if (theme == AppTheme::system) {
            EXPECT_FALSE(scheme);
            continue;
        }
        // Has to stop the test on failure, because the next line dereferences the value.
        ASSERT_TRUE(scheme) << rawText(theme);
        EXPECT_EQ(*scheme == ColorScheme::dark, dark.contains(theme)) << rawText(theme);
        // Every theme but `system` shows itself whatever the desktop does.
        EXPECT_EQ(resolved(theme, ColorScheme::dark), theme);
        EXPECT_EQ(resolved(theme, ColorScheme::light), theme);
        EXPECT_EQ(usesRoundedFont(theme), theme == AppTheme::slay);
    }
    EXPECT_EQ(resolved(AppTheme::system, ColorScheme::dark), AppTheme::dark);
    EXPECT_EQ(resolved(AppTheme::system, ColorScheme::light), AppTheme::light);
    EXPECT_FALSE(usesRoundedFont(AppTheme::system));
    // Asked directly, without being resolved first, `system` gives the light palette.
    EXPECT_EQ(palette(AppTheme::system), palette(AppTheme::light));
}

TEST(AppThemeTest, PalettesAreDistinctAndKeepTheirParticularValues)
{
    std::set<std::string> backgrounds;
    for (AppTheme theme : allAppThemes()) {
        if (theme == AppTheme::system)
            continue;
        const auto p = palette(theme);
        // Joins the three channels into one text so that a set can count the distinct backgrounds.
        backgrounds.insert(std::to_string(p.background.red) + std::to_string(p.background.green)
            + std::to_string(p.background.blue));
        // Text stays readable on the background: opaque colours, clearly apart.
        for (const Color* color : { &p.background, &p.text, &p.accent, &p.onAccent })
            EXPECT_EQ(color->alpha, 1) << rawText(theme);
        // Adds up the differences of the three channels, from 0 for equal colours to 3 for black
        // against white. A sum above 1 is a simple check for contrast, not a perceptual measure.
        const auto distance = [](const Color& a, const Color& b) {
            return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
        };
        EXPECT_GT(distance(p.text, p.background), 1.0) << rawText(theme);
    }
    // The 14 themes without `system`, so no two may share a background.
    EXPECT_EQ(backgrounds.size(), 13u);

    const auto cyberpunk = palette(AppTheme::cyberpunk);
    // The border is the secondary text colour at half opacity, so the two have to change together.
    EXPECT_EQ(cyberpunk.border,
        (Color {
            cyberpunk.secondaryText.red, cyberpunk.secondaryText.green, cyberpunk.secondaryText.blue, 0.5 }));
    EXPECT_EQ(palette(AppTheme::cocoa).onAccent, palette(AppTheme::cocoa).background);
    EXPECT_EQ(palette(AppTheme::hacker).onAccent, (Color { 0, 0, 0, 1 }));
    EXPECT_EQ(palette(AppTheme::hcDark).onAccent, (Color { 0, 0, 0, 1 }));
    EXPECT_EQ(palette(AppTheme::latte).border.alpha, 1);
    EXPECT_EQ(palette(AppTheme::light).border, (Color { 0, 0, 0, 0.13 }));
}

TEST(AppThemeTest, ColoursFromHexText)
{
    const Color pink = bytes(0xF9, 0xA4, 0xB4);
    // The colour given for text that cannot be read as a number.
    const Color fallback = bytes(0x4C, 0x9A, 0x5A);
    // The cases pin down the reading: "#" is dropped at both ends but not in the middle, one sign
    // may lead, and blanks or a "0x" prefix are refused. Minus is accepted for zero alone. Sixteen
    // hex digits still fit into 64 bits, and a seventeenth makes the text invalid.
    const struct {
        const char* text;
        Color color;
    } cases[] = {
        { "F9A4B4", pink },
        { "#F9A4B4", pink },
        { "##F9A4B4#", pink },
        { "f9a4b4", pink },
        { "+F9A4B4", pink },
        // Short forms are not expanded: F00 is the number 0xF00.
        { "F00", bytes(0, 15, 0) },
        // Only the low 24 bits count.
        { "FF00FF00", bytes(0, 0xFF, 0) },
        { "FFFFFFFFFFFFFFFF", bytes(0xFF, 0xFF, 0xFF) },
        { "-0", bytes(0, 0, 0) },
        { "-000", bytes(0, 0, 0) },
        { "", fallback },
        { "#", fallback },
        { "###", fallback },
        { "xyz", fallback },
        { " F9A4B4", fallback },
        { "F9A4B4 ", fallback },
        { "0xF9A4B4", fallback },
        { "++F9A4B4", fallback },
        { "+-1", fallback },
        { "-1", fallback },
        { "-", fallback },
        { "+", fallback },
        { "F9A4#B4", fallback },
        // One more digit than 64 bits hold.
        { "10000000000000000", fallback },
    };
    // The quotes in the message make leading and trailing blanks visible.
    for (const auto& c : cases)
        EXPECT_EQ(colorFromHex(c.text), c.color) << '"' << c.text << '"';
}

} // namespace
} // namespace trellisbay::model
