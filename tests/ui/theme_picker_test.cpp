// The theme picker in the settings window: fourteen rows in order, bound both ways to the stored theme.
#include "ui/theme_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_model.h"
#include "model/app_settings.h"
#include "model/settings_keys.h"
#include "support/main_loop.h"
#include "ui/app_theme_modifier.h"
#include "ui/forms/settings_window.h"
#include "ui_probe.h"

namespace trellisbay::ui {
namespace {

using model::AppSettings;
using model::AppTheme;
using namespace std::chrono_literals;
using testing::spinUntil;

// Both tests work on the same stored theme setting, so the fixture puts it back to its default
// before and after each of them. A test can therefore assume that the system theme is selected
// when it starts.
class ThemePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display requirement stands before the GTK start because gtk_init ends the whole
        // process when it can open no display.
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        testing::initGtkForTests();
        AppSettings::reset(model::settings_keys::theme);
    }
    void TearDown() override
    {
        AppSettings::reset(model::settings_keys::theme);
        // Runs after the reset, so that main loop work still pending from this test does not spill
        // into the next one.
        testing::drainMainLoop();
    }

    // Reads the names from the row's list model instead of its widgets, so every entry is seen
    // without opening the popup. The index in the result is the row number that
    // adw_combo_row_set_selected takes.
    static std::vector<std::string> titles(const ThemePicker& picker)
    {
        GListModel* list = adw_combo_row_get_model(ADW_COMBO_ROW(picker.widget()));
        std::vector<std::string> result;
        for (guint i = 0; i < g_list_model_get_n_items(list); ++i) {
            // g_list_model_get_item hands over a reference, while the string still belongs to the
            // item. The text is therefore copied into the result before the unref.
            auto* item = GTK_STRING_OBJECT(g_list_model_get_item(list, i));
            result.emplace_back(gtk_string_object_get_string(item));
            g_object_unref(item);
        }
        return result;
    }
};

TEST_F(ThemePickerTest, ListsTheFourteenThemesAndStoresThePick)
{
    ThemePicker picker;
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(picker.widget())), "Theme");
    EXPECT_TRUE(testing::accessibleLabelIs(picker.widget(), "Theme"));
    const auto shown = titles(picker);
    EXPECT_EQ(shown,
        (std::vector<std::string> { "System", "Light", "Dark", "Slay", "Cocoa", "Hacker", "Tree", "Citrus",
            "Witchy", "HC Dark", "HC Light", "Pastel", "Latte", "Cyberpunk" }));
    EXPECT_EQ(picker.selected(), AppTheme::system);

    // Picking a row stores its theme; Cocoa is stored as "poo".
    const struct {
        guint row;
        // Rows count from 0, so the fourteen themes end at 13, Cyberpunk, and row 4 is Cocoa. Row
        // 0 comes last because it is already selected at the start; coming from row 9, picking it
        // is a real change.
        const char* stored;
    } picks[] = { { 4, "poo" }, { 13, "cyberpunk" }, { 9, "hcDark" }, { 0, "system" } };
    for (const auto& pick : picks) {
        adw_combo_row_set_selected(ADW_COMBO_ROW(picker.widget()), pick.row);
        // Checked without running the main loop: a pick has to be stored by the time the selection
        // call returns.
        EXPECT_EQ(model::rawText(AppSettings::theme()), pick.stored);
    }

    // A theme stored elsewhere (the menu) moves the selection.
    AppSettings::setTheme(AppTheme::latte);
    // In this direction the change may reach the picker through the main loop, hence the wait of
    // up to five seconds.
    EXPECT_TRUE(spinUntil([&] { return picker.selected() == AppTheme::latte; }, 5s));
    AppSettings::setTheme(AppTheme::cocoa);
    EXPECT_TRUE(spinUntil([&] { return picker.selected() == AppTheme::cocoa; }, 5s));
    // Following the setting writes nothing back.
    EXPECT_EQ(AppSettings::theme(), AppTheme::cocoa);
}

TEST_F(ThemePickerTest, SettingsWindowShowsThePickerInItsLookGroup)
{
    // Declared before the window, so it is destroyed after the window that was created with it.
    app::AppModel appModel(std::nullopt, model::AppConfig::makeDefault());
    auto window = SettingsWindow::create(appModel);
    // The window has to be on screen, since the check of the row's contents below counts mapped
    // widgets only.
    window->present();
    GtkWidget* picker = nullptr;
    for (GtkWidget* widget : testing::widgetsBelow(GTK_WIDGET(window->gobj())))
        if (ADW_IS_COMBO_ROW(widget)
            && std::string(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(widget))) == "Theme")
            picker = widget;
    ASSERT_TRUE(picker);
    GtkWidget* group = gtk_widget_get_ancestor(picker, ADW_TYPE_PREFERENCES_GROUP);
    ASSERT_TRUE(group);
    EXPECT_STREQ(adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(group)), "Look");

    // The row shows the chosen theme by its name and symbol, also when the menu chose it.
    const auto shown = [&] {
        // Joins icon names and label texts in tree order, each closed by a bar. An icon directly
        // followed by its label gives "tb-cup-symbolic|Cocoa|", so one search proves that both
        // belong to the same theme. Unmapped widgets are left out, because an entry that is not on
        // screen must not count as the shown choice.
        std::string texts;
        for (GtkWidget* widget : testing::widgetsBelow(picker))
            if (gtk_widget_get_mapped(widget) && GTK_IS_LABEL(widget))
                texts += std::string(gtk_label_get_text(GTK_LABEL(widget))) + "|";
            else if (gtk_widget_get_mapped(widget) && GTK_IS_IMAGE(widget)
                && gtk_image_get_icon_name(GTK_IMAGE(widget)))
                texts += std::string(gtk_image_get_icon_name(GTK_IMAGE(widget))) + "|";
        return texts;
    };
    // Row 2 is Dark. The setting is compared at once, but the row's own icon and label are waited
    // for.
    adw_combo_row_set_selected(ADW_COMBO_ROW(picker), 2);
    EXPECT_EQ(AppSettings::theme(), AppTheme::dark);
    EXPECT_TRUE(spinUntil(
        [&] { return shown().find("weather-clear-night-symbolic|Dark|") != std::string::npos; }, 5s))
        << shown();
    AppSettings::setTheme(AppTheme::cocoa);
    EXPECT_TRUE(spinUntil([&] { return shown().find("tb-cup-symbolic|Cocoa|") != std::string::npos; }, 5s))
        << shown();
    EXPECT_TRUE(gtk_widget_get_focusable(picker));
    window->hide();
}

} // namespace
} // namespace trellisbay::ui
