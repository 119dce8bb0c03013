// Cost of the shared small views that lists build by the hundred, and of switching the theme with a
// window open. Needs a display: run under tests/env/run-with-peers with GSETTINGS_BACKEND=memory and
// GSETTINGS_SCHEMA_DIR pointing at the build's compiled schema.
#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "model/app_settings.h"
#include "model/service_type.h"
#include "ui/app_theme_modifier.h"
#include "ui/service_icon.h"
#include "ui/unread_badge.h"

namespace {

using namespace trellisbay;

bool started()
{
    static const bool ok = [] {
        if (!g_getenv("DISPLAY"))
            return false;
        gtk_init();
        adw_init();
        Gtk::init_gtkmm_internals();
        ui::AppThemeModifier::install();
        return true;
    }();
    return ok;
}

// Views live in a parent, as in a list; the parent ends them after the run.
Gtk::Box& parent()
{
    static auto* box = new Gtk::Box();
    return *box;
}

void place(Gtk::Widget* view)
{
    parent().append(*view);
}

void clearParent()
{
    while (Gtk::Widget* child = parent().get_first_child())
        parent().remove(*child);
}

void drain()
{
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

void BadgeFromTemplate(benchmark::State& state)
{
    if (!started())
        return state.SkipWithError("no display");
    for (auto _ : state) {
        auto* badge = ui::UnreadBadge::create(model::Unread::count(12), false);
        benchmark::DoNotOptimize(badge);
        place(badge);
    }
    clearParent();
}
BENCHMARK(BadgeFromTemplate);

void BadgeUpdateInPlace(benchmark::State& state)
{
    if (!started())
        return state.SkipWithError("no display");
    auto* badge = ui::UnreadBadge::create();
    parent().append(*badge);
    std::int64_t n = 0;
    for (auto _ : state)
        badge->show(model::Unread::count(++n % 1500), false);
    parent().remove(*badge);
}
BENCHMARK(BadgeUpdateInPlace);

// From writing the setting to the next frame of a window holding 200 badges and icons.
void ThemeSwitchWithOpenWindow(benchmark::State& state)
{
    if (!started())
        return state.SkipWithError("no display");
    auto* window = new Gtk::Window();
    auto* box = Gtk::make_managed<Gtk::FlowBox>();
    for (int i = 0; i < 100; ++i) {
        box->append(*ui::UnreadBadge::create(model::Unread::count(i), i % 2 == 0));
        box->append(*ui::ServiceIcon::create(
            model::ServiceType::catalog()[static_cast<std::size_t>(i) % 10], 26, false));
    }
    window->set_child(*box);
    window->present();
    drain();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        const gint64 before = gdk_frame_clock_get_frame_counter(clock);
        model::AppSettings::setTheme(dark ? model::AppTheme::hacker : model::AppTheme::latte);
        while (gdk_frame_clock_get_frame_counter(clock) <= before)
            g_main_context_iteration(nullptr, TRUE);
    }
    delete window;
    drain();
}
BENCHMARK(ThemeSwitchWithOpenWindow)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
