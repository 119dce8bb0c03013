// Themes applied to open windows under Xvfb: the rendered colours, the appearance asked of libadwaita,
// the desktop's appearance followed by `system`, and the rounded type of Slay.
#include "ui/app_theme_modifier.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "model/app_settings.h"
#include "model/settings_keys.h"
#include "support/main_loop.h"
#include "ui/main_window.h"
#include "ui/message_view.h"
#include "ui/realm_icon.h"
#include "ui/service_icon.h"
#include "ui/theme_picker.h"
#include "ui/theme_styles.h"
#include "ui/unread_badge.h"
#include "ui_probe.h"

namespace trellisbay::ui {
namespace {

using model::AppSettings;
using model::AppTheme;
using namespace std::chrono_literals;
using testing::bytesOf;
using testing::near;
using testing::Rendering;
using testing::show;
using testing::spinUntil;

// A window with what the themes colour: a header bar, a label, a prominent button, a card, a badge,
// icons and a message, and the theme picker.
class ThemedWindow {
public:
    // The reference taken here belongs to this class and is separate from the one GTK keeps for a
    // toplevel until gtk_window_destroy(). It keeps the pointer valid up to the destructor's
    // g_object_unref().
    ThemedWindow()
        : window_(GTK_WIDGET(g_object_ref_sink(adw_window_new())))
    {
        // The size must leave bare background near the bottom right corner, because seen() samples
        // the window colour there.
        gtk_window_set_default_size(GTK_WINDOW(window_), 720, 520);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        content->append(*Gtk::manage(Glib::wrap(adw_header_bar_new())));

        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        row->set_margin(12);
        label = Gtk::make_managed<Gtk::Label>("Label text");
        row->append(*label);
        button = Gtk::make_managed<Gtk::Button>("Save");
        button->set_size_request(120, 40);
        applyProminentButton(*button);
        row->append(*button);
        row->append(*UnreadBadge::create(model::Unread::count(1500), false));
        row->append(*UnreadBadge::create(model::Unread::count(3), true));
        row->append(*UnreadBadge::create(model::Unread::dot(), false));
        model::Realm realm;
        realm.name = "Work";
        realm.colorHex = "3D9BE9";
        row->append(*RealmIcon::create(realm, 34, true));
        realm.symbol = "house.fill";
        realm.colorHex = "F9A4B4";
        row->append(*RealmIcon::create(realm, 34, false));
        // One icon per category, the last one dimmed.
        std::set<model::ServiceType::Category> shown;
        // insert() reports true only for the first type of a category, so later types of that
        // category add no icon. The size is read after the insertion: the seventh new category is
        // the one that makes it 7 and passes true.
        for (const auto& type : model::ServiceType::catalog())
            if (shown.insert(type.category).second)
                row->append(*ServiceIcon::create(type, 26, shown.size() == 7));
        content->append(*row);

        auto* cardText = Gtk::make_managed<Gtk::Label>("A card on the surface");
        card = makeCard(*cardText, 12);
        card->set_margin(12);
        content->append(*card);

        auto* list = Gtk::make_managed<Gtk::ListBox>();
        list->add_css_class("boxed-list");
        list->set_margin(12);
        gtk_list_box_append(list->gobj(), picker.widget());
        content->append(*list);

        auto* message
            = MessageView::create("Nothing selected", "Choose a service in the sidebar.", "app.dashed");
        auto* action = Gtk::make_managed<Gtk::Button>("Add a service");
        message->actions().append(*action);
        content->append(*message);
        // AdwWindow takes its content through this call and does not support
        // gtk_window_set_child() or a separate titlebar. That is why the header bar sits in the
        // box as its first child.
        adw_window_set_content(ADW_WINDOW(window_), GTK_WIDGET(content->gobj()));
        gtk_window_present(GTK_WINDOW(window_));
    }
    ~ThemedWindow()
    {
        // Destroying takes the window off the screen and drops GTK's reference, while the last
        // unref frees the object. In the other order the destroy call would rest on a reference
        // this class no longer holds.
        gtk_window_destroy(GTK_WINDOW(window_));
        g_object_unref(window_);
    }

    GtkWidget* window() const { return window_; }

    // These three point at managed widgets owned by the window's widget tree, so they are valid
    // only while the window lives.
    Gtk::Label* label = nullptr;
    Gtk::Button* button = nullptr;
    Gtk::Box* card = nullptr;
    // Held by value, so it still exists while the destructor body takes the window down, and is
    // destroyed after that.
    ThemePicker picker;

private:
    GtkWidget* window_;
};

class AppThemeModifierTest : public ::testing::Test {
protected:
    // Both the stored theme and the desktop's colour scheme go back to their defaults before
    // install(), so a test does not start from what an earlier one left.
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("DISPLAY");
        testing::initGtkForTests();
        AppSettings::reset(model::settings_keys::theme);
        // GLib aborts the program if this schema is not installed.
        desktop_ = g_settings_new("org.gnome.desktop.interface");
        g_settings_reset(desktop_, "color-scheme");
        AppThemeModifier::install();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown() even when SetUp() ended early, and then desktop_ is still
        // null.
        if (desktop_) {
            g_settings_reset(desktop_, "color-scheme");
            g_object_unref(desktop_);
        }
        AppSettings::reset(model::settings_keys::theme);
        // Lets work queued by the resets run now instead of in the middle of the next test.
        testing::drainMainLoop();
    }

    // The window's background away from every child, the label's colour and the button's fill.
    struct Seen {
        // Colours are byte triples, so a rendered pixel and a palette entry can be compared
        // directly. They are filled in only when rendered is true, which is why matches() looks at
        // that flag first.
        std::array<int, 3> background, text, button, buttonText, card;
        bool rendered = false;
    };

    // Takes a fresh picture on each call, so it can be polled. Fills are read from pixels, but
    // text colours come from the style context, because antialiased glyph edges blend into what
    // lies behind them.
    static Seen seen(const ThemedWindow& window)
    {
        Seen result;
        Rendering rendering(window.window());
        if (!rendering.valid())
            return result;
        result.rendered = true;
        GdkRGBA text;
        gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(window.label->gobj())), &text);
        result.text = bytesOf({ text.red, text.green, text.blue, 1 });
        // In a rendering of 720 by 520 this is the point (690, 490).
        result.background = rendering.at(rendering.width() - 30, rendering.height() - 30);
        // Right of the button's label, inside its fill (widget coordinates start at the content box).
        double x = 0, y = 0;
        // The point is given in the button's own coordinates and translated to the window's, which
        // the rendering uses. A button reporting 100 by 30 is sampled at its (96, 15).
        gtk_widget_translate_coordinates(GTK_WIDGET(window.button->gobj()), window.window(),
            window.button->get_width() - 4, window.button->get_height() / 2.0, &x, &y);
        result.button = rendering.at(static_cast<int>(x), static_cast<int>(y));
        GdkRGBA label;
        gtk_style_context_get_color(
            gtk_widget_get_style_context(gtk_widget_get_first_child(GTK_WIDGET(window.button->gobj()))),
            &label);
        result.buttonText = bytesOf({ label.red, label.green, label.blue, 1 });
        gtk_widget_translate_coordinates(GTK_WIDGET(window.card->gobj()), window.window(),
            window.card->get_width() - 20, window.card->get_height() / 2.0, &x, &y);
        result.card = rendering.at(static_cast<int>(x), static_cast<int>(y));
        return result;
    }

    // Compares with near() instead of equality, so slight rounding in the rendering does not fail
    // a theme. The button's fill stands for the accent colour.
    static bool matches(const Seen& seen, const model::ThemePalette& p)
    {
        return seen.rendered && near(seen.background, bytesOf(p.background))
            && near(seen.text, bytesOf(p.text)) && near(seen.button, bytesOf(p.accent));
    }

    static std::string describe(const Seen& seen)
    {
        return "background " + show(seen.background) + ", text " + show(seen.text) + ", button "
            + show(seen.button);
    }

    static std::string describe(const model::ThemePalette& p)
    {
        return "background " + show(bytesOf(p.background)) + ", text " + show(bytesOf(p.text)) + ", button "
            + show(bytesOf(p.accent)) + " labelled " + show(bytesOf(p.onAccent)) + ", card "
            + show(bytesOf(p.surface));
    }

    // An owned reference, given back in TearDown().
    GSettings* desktop_ = nullptr;
};

TEST_F(AppThemeModifierTest, EveryThemeRecoloursEveryOpenWindowAtOnce)
{
    ThemedWindow first;
    ThemedWindow second;
    AdwStyleManager* manager = adw_style_manager_get_default();
    // Waiting for the second window is enough here: the poll below also needs a valid rendering of
    // the first.
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(second.window()); }, 10s));

    for (AppTheme theme : model::allAppThemes()) {
        SCOPED_TRACE(std::string(model::rawText(theme)));
        AppSettings::setTheme(theme);
        const auto palette = model::palette(theme);
        // The new styles reach the windows through the main loop, so the result is polled. Both
        // windows must match in the same pass; one that lags behind keeps the wait going until it
        // times out.
        EXPECT_TRUE(
            spinUntil([&] { return matches(seen(first), palette) && matches(seen(second), palette); }, 10s))
            << "first: " << describe(seen(first)) << "\nsecond: " << describe(seen(second))
            << "\nwanted: " << describe(palette);
        // install() is called again just for the instance it returns, which must already know the
        // new theme.
        EXPECT_EQ(AppThemeModifier::install().theme(), theme);

        // An empty scheme means the theme leaves the choice to the desktop, so nothing may be
        // forced on libadwaita.
        const auto scheme = model::colorScheme(theme);
        const AdwColorScheme asked = adw_style_manager_get_color_scheme(manager);
        if (!scheme)
            EXPECT_EQ(asked, ADW_COLOR_SCHEME_DEFAULT);
        else
            EXPECT_EQ(asked,
                *scheme == model::ColorScheme::dark ? ADW_COLOR_SCHEME_FORCE_DARK
                                                    : ADW_COLOR_SCHEME_FORCE_LIGHT);
        // SetUp() reset the desktop, which counts as light, so light is the appearance to resolve
        // against. `system` resolves to a light theme and expects false, while `cocoa` stays
        // itself and expects true. Resolving first also gives a theme that has a scheme, so the
        // optional can be dereferenced.
        EXPECT_EQ(adw_style_manager_get_dark(manager),
            *model::colorScheme(model::resolved(theme, model::ColorScheme::light))
                == model::ColorScheme::dark);
        // The picker in the window shows the stored theme.
        EXPECT_EQ(first.picker.selected(), theme);

        if (auto dir = testing::screenshotDir()) {
            Rendering(first.window())
                .savePng(*dir / ("theme-" + std::string(model::rawText(theme)) + ".png"));
        }
    }
}

TEST_F(AppThemeModifierTest, SystemFollowsTheDesktopAppearanceWithoutForcingOne)
{
    ASSERT_TRUE(desktop_);
    ThemedWindow window;
    AdwStyleManager* manager = adw_style_manager_get_default();
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(window.window()); }, 10s));

    // A forced theme first, so that `system` must give the appearance back to the desktop.
    AppSettings::setTheme(AppTheme::cocoa);
    ASSERT_TRUE(spinUntil([&] { return matches(seen(window), model::palette(AppTheme::cocoa)); }, 10s));
    EXPECT_TRUE(adw_style_manager_get_dark(manager));

    AppSettings::setTheme(AppTheme::system);
    // Each row flips the appearance of the one before it, so a window that missed a change cannot
    // pass on its old colours. Dark comes twice so that both "default" and "prefer-light" are
    // reached from dark.
    const struct {
        const char* desktop;
        AppTheme shown;
    } cases[] = {
        { "prefer-dark", AppTheme::dark },
        { "default", AppTheme::light },
        { "prefer-dark", AppTheme::dark },
        { "prefer-light", AppTheme::light },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        g_settings_set_string(desktop_, "color-scheme", c.desktop);
        const auto palette = model::palette(c.shown);
        EXPECT_TRUE(spinUntil([&] { return matches(seen(window), palette); }, 10s))
            << describe(seen(window)) << "\nwanted: " << describe(palette);
        // shownTheme() is the theme `system` currently stands for; theme() remains `system`, as
        // the last line of this test checks.
        EXPECT_EQ(AppThemeModifier::install().shownTheme(), c.shown);
        // Has to hold in the dark rows too: the dark look must come from the desktop and not from
        // a forced scheme.
        EXPECT_EQ(adw_style_manager_get_color_scheme(manager), ADW_COLOR_SCHEME_DEFAULT);
        EXPECT_EQ(adw_style_manager_get_dark(manager), c.shown == AppTheme::dark);
    }

    // From a forced theme to another, and back to the desktop's choice.
    AppSettings::setTheme(AppTheme::hacker);
    ASSERT_TRUE(spinUntil([&] { return matches(seen(window), model::palette(AppTheme::hacker)); }, 10s));
    AppSettings::setTheme(AppTheme::system);
    // The last row left the desktop at "prefer-light", hence the light palette.
    EXPECT_TRUE(spinUntil([&] { return matches(seen(window), model::palette(AppTheme::light)); }, 10s))
        << describe(seen(window));
    EXPECT_EQ(AppThemeModifier::install().theme(), AppTheme::system);
}

TEST_F(AppThemeModifierTest, OnlySlaySetsTextInARoundedFace)
{
    ThemedWindow window;
    // Reads the family the styles ask for, not the font file Pango finds for it, so the check does
    // not depend on the font being installed. The family may be null, which std::string cannot be
    // built from.
    const auto family = [&] {
        PangoContext* context = gtk_widget_get_pango_context(GTK_WIDGET(window.label->gobj()));
        const char* name = pango_font_description_get_family(pango_context_get_font_description(context));
        return std::string(name ? name : "");
    };
    // Slay is entered twice and left twice, for `system` and for `dark`, so a rounded face that
    // stays behind after a change is noticed.
    for (AppTheme theme :
        { AppTheme::light, AppTheme::slay, AppTheme::system, AppTheme::slay, AppTheme::dark }) {
        SCOPED_TRACE(std::string(model::rawText(theme)));
        AppSettings::setTheme(theme);
        const bool rounded = theme == AppTheme::slay;
        // One condition serves both directions: the family must name Quicksand under Slay and must
        // not under the others.
        EXPECT_TRUE(
            spinUntil([&] { return (family().find("Quicksand") != std::string::npos) == rounded; }, 10s))
            << family();
    }
}

} // namespace
} // namespace trellisbay::ui
