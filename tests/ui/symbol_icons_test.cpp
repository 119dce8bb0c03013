// Every symbol name that the catalogue, realms and themes store draws as an icon the display has.
#include "ui/symbol_icons.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/app_config.h"
#include "model/app_theme.h"
#include "model/service_type.h"
#include "ui/main_window.h"
#include "ui_probe.h"

namespace trellisbay::ui {
namespace {

class SymbolIconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        testing::initGtkForTests();
        ensureResources();
        installSymbolIcons();
    }
};

// The symbols a realm can be given in the realm form, besides the defaults.
const char* const kRealmSymbols[] = { "briefcase.fill", "house.fill", "heart.fill", "person.2.fill",
    "graduationcap.fill", "building.2.fill", "gamecontroller.fill", "leaf.fill", "star.fill", "hammer.fill",
    "airplane", "music.note" };

// The marks the service rows and the realm bar draw, and the detail pane's buttons and messages.
const char* const kViewSymbols[] = { "bell.slash", "eye.slash", "video.fill", "video.slash.fill", "mic.fill",
    "mic.slash.fill", "ellipsis.circle", "pause.circle.fill", "bell.slash.fill", "plus", "chevron.left",
    "chevron.right", "arrow.clockwise", "arrow.up.right.square", "bell", "exclamationmark.triangle.fill",
    "link.badge.plus", "pause.circle", "power", "bubble.left.and.bubble.right" };

TEST_F(SymbolIconsTest, EveryStoredSymbolHasItsOwnIconOnTheDisplay)
{
    std::set<std::string> symbols(std::begin(kRealmSymbols), std::end(kRealmSymbols));
    for (const auto& type : model::ServiceType::catalog())
        symbols.insert(type.symbol);
    for (const auto& realm : model::AppConfig::makeDefault().realms)
        symbols.insert(realm.symbol);
    symbols.insert(model::Realm {}.symbol);
    symbols.insert(std::begin(kViewSymbols), std::end(kViewSymbols));
    for (auto theme : model::allAppThemes())
        symbols.insert(std::string(model::symbolName(theme)));

    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    for (const auto& symbol : symbols) {
        SCOPED_TRACE(symbol);
        const std::string icon(iconForSymbol(symbol));
        // Known symbols never fall back, except the one that is drawn as the fallback itself.
        if (symbol != "app.dashed") {
            EXPECT_NE(icon, fallbackSymbolIcon());
        }
        EXPECT_TRUE(theme->has_icon(icon)) << icon;
    }
    EXPECT_EQ(symbols.size(), symbolIcons().size());
}

TEST_F(SymbolIconsTest, UnknownNamesDrawTheFallbackAndEveryBundledIconIsUsed)
{
    for (const char* unknown : { "", "no.such.symbol", "Briefcase.fill", "briefcase.fill ", "../../etc" })
        EXPECT_EQ(iconForSymbol(unknown), fallbackSymbolIcon()) << unknown;
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    EXPECT_TRUE(theme->has_icon(std::string(fallbackSymbolIcon())));

    std::set<std::string> used;
    for (const auto& entry : symbolIcons())
        used.insert(std::string(entry.icon));
    char** files = g_resources_enumerate_children(
        "/de/pellworth/trellisbay/icons/scalable/actions", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    ASSERT_TRUE(files);
    int bundled = 0;
    for (char** file = files; *file; ++file) {
        std::string name(*file);
        ASSERT_TRUE(name.ends_with("-symbolic.svg")) << name;
        name.resize(name.size() - 4);
        EXPECT_TRUE(used.contains(name)) << name << " is bundled but no symbol uses it";
        ++bundled;
    }
    g_strfreev(files);
    EXPECT_GE(bundled, 20);
}

} // namespace
} // namespace trellisbay::ui
