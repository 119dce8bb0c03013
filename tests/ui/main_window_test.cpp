// The main window, the root view and the settings window, built from the resource bundle under Xvfb.
#include "ui/main_window.h"

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <string>
#include <vector>

#include "app/app_model.h"
#include "app/trellisbay_commands.h"
#include "app/update_checker.h"
#include "model/app_settings.h"
#include "support/main_loop.h"
#include "support/test_env.h"
#include "ui/detail_view.h"
#include "ui/forms/settings_window.h"
#include "ui/root_view.h"
#include "ui/sidebar_view.h"
#include "ui/ui_probe.h"
#include "web/web_deck.h"
#include "window_parts.h"

namespace trellisbay::ui {
namespace {

using model::AppConfig;
using model::AppSettings;

// Mesa's GL driver leaks on unload, which the leak checker cannot attribute; the cairo renderer has none.
const bool kWithoutGl = [] {
    // This initializer runs before main, so both variables are in the environment before gtk_init
    // reads them. The constant exists for this side effect; its value is not read.
    g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    return true;
}();

// Depth first, with a widget ahead of its children and siblings in order. The walk follows GTK's
// own widget tree, so it also meets the inner parts of composite widgets and whatever is hidden;
// callers filter for themselves.
void collect(GtkWidget* widget, std::vector<GtkWidget*>& into)
{
    into.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        collect(child, into);
}

// The pointers are borrowed, with no reference held: the list is a snapshot to use before the tree
// changes.
std::vector<GtkWidget*> allWidgets(Gtk::Widget& root)
{
    std::vector<GtkWidget*> widgets;
    collect(root.gobj(), widgets);
    return widgets;
}

// The first row whose title matches exactly, or null. Hidden rows are found too, which lets a test
// hold a row before it is first shown.
GtkWidget* rowTitled(Gtk::Widget& root, const std::string& title)
{
    for (GtkWidget* widget : allWidgets(root))
        if (ADW_IS_PREFERENCES_ROW(widget)
            && title == adw_preferences_row_get_title(ADW_PREFERENCES_ROW(widget)))
            return widget;
    return nullptr;
}

// Looks at each label's own visible flag, not at its ancestors': a visible label inside a hidden
// container is still listed.
std::vector<std::string> shownLabels(Gtk::Widget& root)
{
    std::vector<std::string> texts;
    for (GtkWidget* widget : allWidgets(root))
        if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
            texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// One menu item; an attribute the item lacks is an empty string.
struct MenuEntry {
    std::string label;
    std::string action;
};

// Flattens sections and submenus into one list in menu order, so a check can look for a label
// without knowing how deep it sits.
void collectMenu(GMenuModel* menu, std::vector<MenuEntry>& into)
{
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        gchar* label = nullptr;
        gchar* action = nullptr;
        // Format "s" hands out a copy, which is freed below. The pointer stays null when the item
        // has no such string attribute.
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        // An item that merely links a section often has neither attribute: it adds no entry, yet
        // its contents are still collected below.
        if (label || action)
            into.push_back({ label ? label : "", action ? action : "" });
        g_free(label);
        g_free(action);
        for (const char* kind : { G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU })
            if (GMenuModel* linked = g_menu_model_get_item_link(menu, i, kind)) {
                // The link comes with a reference of its own, released once the recursion has read
                // it.
                collectMenu(linked, into);
                g_object_unref(linked);
            }
    }
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The display is required ahead of gtk_init, which ends the process when it cannot open
        // one.
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        // A local static, so the libraries are initialized by the first test that gets here and
        // shared by the later ones in the process.
        static const bool started = [] {
            gtk_init();
            adw_init();
            // Registers gtkmm's wrapper classes, which Glib::wrap needs; no Gtk::Application is
            // created here to do it.
            Gtk::init_gtkmm_internals();
            // A realm name that is not valid markup would show up here as a warning of GTK's. Warnings
            // of other libraries (WebKit says it runs without GL here) are not ours to fail on.
            g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
            g_log_set_fatal_mask(
                "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
            return true;
        }();
        (void)started;
    }

    // Awkward on purpose: one name is full of markup characters and one colour cannot be parsed.
    // "Home" has three default services, the other realm none added.
    static AppConfig twoRealms()
    {
        AppConfig config;
        model::Realm lab;
        lab.name = "R&D <lab>";
        model::Realm home;
        home.name = "Home";
        home.colorHex = "not a colour";
        config.realms = { lab, home };
        // The assignment above copied the realms, so the services must be added to the copy inside
        // the config, not to `home`.
        config.realms[1].services.resize(3);
        return config;
    }
};

TEST_F(MainWindowTest, WindowHasTheTitleSizesAndTheRootView)
{
    app::AppModel appModel(std::nullopt, twoRealms());
    WindowParts parts(appModel);
    auto window = MainWindow::create(appModel, parts.commands);

    EXPECT_EQ(window->get_title(), "Trellisbay");
    int width = 0, height = 0;
    window->get_default_size(width, height);
    EXPECT_EQ(width, 1320);
    EXPECT_EQ(height, 840);
    // The same two variables now take the minimum size, replacing the default size checked above.
    window->get_size_request(width, height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 560);
    EXPECT_TRUE(ADW_IS_APPLICATION_WINDOW(window->gobj()));

    // The split view: the sidebar column beside the detail column, the sidebar within its bounds.
    GtkWidget* content = adw_application_window_get_content(ADW_APPLICATION_WINDOW(window->gobj()));
    // Wrapping an object that already has a C++ instance returns that instance, so the cast
    // succeeds only if the content really is the RootView.
    auto* root = dynamic_cast<RootView*>(Glib::wrap(content));
    ASSERT_NE(root, nullptr);
    GtkPaned* split = nullptr;
    for (GtkWidget* widget : allWidgets(*root))
        if (GTK_IS_PANED(widget))
            split = GTK_PANED(widget);
    ASSERT_NE(split, nullptr);
    // is_ancestor asks whether its argument contains the caller: each view must lie somewhere
    // inside its side of the split.
    EXPECT_TRUE(root->sidebar().is_ancestor(*Glib::wrap(gtk_paned_get_start_child(split))));
    EXPECT_TRUE(root->detail().is_ancestor(*Glib::wrap(gtk_paned_get_end_child(split))));
    EXPECT_EQ(gtk_paned_get_position(split), RootView::kSidebarWidth);
    // No main loop runs between setting and reading, so the upper bound has to be applied as the
    // position changes, not at a later layout.
    gtk_paned_set_position(split, 600);
    EXPECT_EQ(gtk_paned_get_position(split), RootView::kSidebarMaxWidth);

    // Hidden and shown again through the window's action, as F9 and the header bar's button do.
    GtkWidget* column = gtk_paned_get_start_child(split);
    // Activation returns false when no such action is reachable from the window, hence the
    // assertion. The first call hides the column and the second brings it back; the detail view's
    // button must be visible exactly in between.
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window->gobj()), "view.show-sidebar", nullptr));
    EXPECT_FALSE(gtk_widget_get_visible(column));
    EXPECT_TRUE(root->detail().showSidebarButton().get_visible()) << "the way back";
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window->gobj()), "view.show-sidebar", nullptr));
    EXPECT_TRUE(gtk_widget_get_visible(column));
    EXPECT_FALSE(root->detail().showSidebarButton().get_visible());
}

// The template's static items name commands that exist, and the sections filled by id show the model.
TEST_F(MainWindowTest, PrimaryMenuIsTheTemplateWithTheModelsSections)
{
    app::AppModel appModel(std::nullopt, twoRealms());
    WindowParts parts(appModel);
    auto window = MainWindow::create(appModel, parts.commands);
    // Opened as a user opens it, on screen.
    window->present();
    // A popover can only open over a mapped window, and mapping happens in the main loop.
    ASSERT_TRUE(trellisbay::testing::spinUntil([&] { return window->get_mapped(); }));

    GMenuModel* menu = nullptr;
    for (GtkWidget* widget : allWidgets(*window))
        if (GTK_IS_MENU_BUTTON(widget) && gtk_menu_button_get_primary(GTK_MENU_BUTTON(widget))) {
            // The button gets its menu when it first opens.
            EXPECT_EQ(gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(widget)), nullptr);
            // The model is read straight after the popup, so it must be set during that call. The
            // pointer is borrowed from the button and stays in use after the popdown.
            gtk_menu_button_popup(GTK_MENU_BUTTON(widget));
            menu = gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(widget));
            gtk_menu_button_popdown(GTK_MENU_BUTTON(widget));
        }
    ASSERT_NE(menu, nullptr);
    std::vector<MenuEntry> entries;
    collectMenu(menu, entries);

    std::vector<std::string> labels;
    for (const auto& entry : entries) {
        labels.push_back(entry.label);
        if (entry.action.empty())
            continue;
        // "settings.do-not-disturb" splits at index 8 into the group "settings" and the name
        // "do-not-disturb". Both groups are looked up by bare name in the same commands object.
        const auto dot = entry.action.find('.');
        ASSERT_NE(dot, std::string::npos) << entry.action;
        const std::string group = entry.action.substr(0, dot);
        EXPECT_TRUE(group == "app" || group == "settings") << entry.action;
        EXPECT_TRUE(parts.commands.action(entry.action.substr(dot + 1)))
            << entry.label << ": " << entry.action;
    }
    for (const char* label :
        { "Add Service…", "Reload", "Service Settings…", "R&D <lab>", "Home", "Turn Notifications Off",
            "Cyberpunk", "Pop-ups Only from Selected Realm", "Preferences", "Lock Trellisbay", "_Quit" })
        EXPECT_TRUE(contains(labels, label)) << label;

    // Filled in place: a new realm shows without a new window.
    appModel.updateConfig([](AppConfig& config) { config.realms.emplace_back().name = "Third"; });
    // The same model pointer is walked again with no main loop turn after the update, so the realm
    // section must follow the config synchronously.
    entries.clear();
    collectMenu(menu, entries);
    labels.clear();
    for (const auto& entry : entries)
        labels.push_back(entry.label);
    EXPECT_TRUE(contains(labels, "Third"));

    // The window carries the settings actions, so that the menu's switches resolve.
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window->gobj()), "settings.do-not-disturb", nullptr));
    // The settings are static state that outlives this window, so the changed key is reset for the
    // tests that follow.
    EXPECT_TRUE(AppSettings::doNotDisturb());
    AppSettings::reset("do-not-disturb");
}

TEST_F(MainWindowTest, RootViewShowsAFailedSaveUntilASaveSucceeds)
{
    trellisbay::testing::ScratchDir scratch;
    const auto directory = scratch.path() / "trellisbay";
    app::AppModel appModel(model::ConfigStore(directory), std::nullopt);
    WindowParts parts(appModel);
    auto window = MainWindow::create(appModel, parts.commands);
    window->present();
    // Compares the beginning only, since the reason after the colon depends on the system.
    auto errorShown = [&] {
        for (const auto& text : shownLabels(*window))
            if (text.starts_with("Changes could not be saved: "))
                return true;
        return false;
    };
    EXPECT_FALSE(errorShown());

    // The write runs on a worker: its outcome reaches the view through the main loop.
    trellisbay::testing::writeFile(directory, "in the way");
    appModel.save(false);
    EXPECT_TRUE(trellisbay::testing::spinUntil(errorShown));

    // With the file gone the path is free again and the same save can succeed. The message counts
    // as gone once its label is removed or hidden.
    std::filesystem::remove(directory);
    appModel.save(false);
    EXPECT_TRUE(trellisbay::testing::spinUntil([&] { return !errorShown(); }));
}

TEST_F(MainWindowTest, SettingsWindowStoresTheChoices)
{
    // Clears what earlier tests stored: the checks below rely on the defaults, index 0 in both
    // lists and the switch on.
    for (const char* key : { "language", "dock-badge", "keep-running" })
        AppSettings::reset(key);
    app::AppModel appModel(std::nullopt, twoRealms());
    auto window = SettingsWindow::create(appModel);

    GtkWidget* language = rowTitled(*window, "Language");
    GtkWidget* badge = rowTitled(*window, "App icon badge counts");
    // Still hidden at this point, but rowTitled finds it regardless.
    GtkWidget* restartNote = rowTitled(*window, "Takes effect after a restart.");
    ASSERT_TRUE(language && ADW_IS_COMBO_ROW(language));
    ASSERT_TRUE(badge && ADW_IS_COMBO_ROW(badge));
    ASSERT_TRUE(restartNote);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(language)), 0u);
    EXPECT_EQ(adw_combo_row_get_selected(ADW_COMBO_ROW(badge)), 0u);
    EXPECT_EQ(g_list_model_get_n_items(adw_combo_row_get_model(ADW_COMBO_ROW(badge))), 3u);
    EXPECT_FALSE(gtk_widget_get_visible(restartNote));

    // Index 2 stores German and reveals the restart note; going back to index 0 stores the system
    // language and hides the note again.
    adw_combo_row_set_selected(ADW_COMBO_ROW(language), 2);
    EXPECT_EQ(AppSettings::language(), model::AppLanguage::de);
    EXPECT_TRUE(gtk_widget_get_visible(restartNote));
    adw_combo_row_set_selected(ADW_COMBO_ROW(language), 0);
    EXPECT_EQ(AppSettings::language(), model::AppLanguage::system);
    EXPECT_FALSE(gtk_widget_get_visible(restartNote));

    adw_combo_row_set_selected(ADW_COMBO_ROW(badge), 1);
    EXPECT_EQ(AppSettings::dockBadge(), model::DockBadge::currentRealm);

    GtkWidget* keepRunning = nullptr;
    // This switch is identified by its accessible label rather than by a row title.
    for (GtkWidget* widget : allWidgets(*window))
        if (GTK_IS_SWITCH(widget)
            && trellisbay::testing::accessibleLabelIs(widget, "Keep running when the window is closed"))
            keepRunning = widget;
    ASSERT_NE(keepRunning, nullptr);
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(keepRunning)));
    // Checks both directions: the switch writes the setting, then a change of the setting moves
    // the switch. The last step also leaves the setting on.
    gtk_switch_set_active(GTK_SWITCH(keepRunning), FALSE);
    EXPECT_FALSE(AppSettings::keepRunning());
    AppSettings::setKeepRunning(true);
    EXPECT_TRUE(gtk_switch_get_active(GTK_SWITCH(keepRunning)));
}

} // namespace
} // namespace trellisbay::ui
