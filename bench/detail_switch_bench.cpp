// Switching the detail pane between two running services: from the change of selection until the
// window has painted a frame with the other page in front. Needs a display and the harness's web
// server: run under tests/env/run-with-peers with GSETTINGS_BACKEND=memory and GSETTINGS_SCHEMA_DIR
// pointing at the build's compiled schema.
#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app_model.h"
#include "app/deferred_sessions.h"
#include "app/trellisbay_commands.h"
#include "platform/clock.h"
#include "platform/uri_launcher.h"
#include "ui/detail_view.h"

namespace {

using namespace trellisbay;

bool started()
{
    // The static runs its initialiser once, so later calls reuse the answer and the toolkits are
    // set up a single time. No Gtk::Application does it here, hence the gtkmm step by hand, after
    // GTK itself.
    static const bool ok = [] {
        if (!g_getenv("DISPLAY") || !g_getenv("TRELLISBAY_TEST_HTTP_PORT"))
            return false;
        gtk_init();
        adw_init();
        Gtk::init_gtkmm_internals();
        return true;
    }();
    return ok;
}

// Runs the main loop until `done` holds; false after 30 s.
template <class Done> bool spin(Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Checked before each turn, so a condition that already holds runs no turn; the blocking turn
    // below sleeps until a source is ready.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

model::ServiceInstance site(const std::string& name, const std::string& address)
{
    model::ServiceInstance service;
    service.typeID = "custom";
    service.name = name;
    service.customURL = address;
    service.blocksTrackers = false;
    return service;
}

void SwitchBetweenTwoRunningServices(benchmark::State& state)
{
    if (!started())
        return state.SkipWithError("needs a display and the harness's web server");

    char scratchTemplate[] = "/tmp/trellisbay-bench-XXXXXX";
    const std::filesystem::path scratch = g_mkdtemp(scratchTemplate);
    app::DeferredSessions::Options stores;
    stores.stores.dataRoot = scratch / "data";
    stores.stores.cacheRoot = scratch / "cache";

    model::AppConfig config = model::AppConfig::makeDefault();
    auto& realm = config.realms.front();
    realm.services.push_back(site("one", "http://a.test/index.html"));
    realm.services.push_back(site("two", "http://b.test/index.html"));
    // Indexes 0 and 1 name the two sites as long as the default realm starts without services.
    const model::Uuid ids[] = { realm.services[0].id, realm.services[1].id };
    config.selectedRealmID = realm.id;
    config.selectedServiceID = ids[0];

    app::AppModel::Parts parts;
    parts.makeSessions = [stores] {
        auto sessions = std::make_unique<app::DeferredSessions>(stores);
        // started() has made sure the port variable is set; a null here could not be appended to
        // the string.
        sessions->setProxyForTesting(
            std::string("http://127.0.0.1:") + g_getenv("TRELLISBAY_TEST_HTTP_PORT"));
        return sessions;
    };
    auto appModel = std::make_unique<app::AppModel>(std::nullopt, config, std::move(parts));
    app::UpdateChecker updates { app::UpdateChecker::Options {},
        [](const web::Alert&, std::function<void(int)>) {}, platform::GioUriLauncher::shared(),
        platform::SystemClock::shared() };
    auto commands = std::make_unique<app::TrellisbayCommands>(*appModel, updates);

    auto* window = new Gtk::Window();
    window->set_default_size(1100, 720);
    auto* view = ui::DetailView::create(*appModel, *commands);
    window->set_child(*view);
    window->present();
    appModel->syncSessions();
    for (const auto& id : ids) {
        auto session = appModel->sessions().session(id);
        // isLoading() alone could also pass for a session that has not begun a load, so an address
        // is asked for as well.
        if (!session || !spin([&] { return !session->uri().empty() && !session->isLoading(); }))
            return state.SkipWithError("the pages did not load");
    }

    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj()));
    int paints = 0;
    // Swapped, so the handler gets the counter's address as its first argument. The counter is a
    // local, so the handler must be disconnected on each way out from here on.
    const gulong handler
        = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &paints);
    // Starts at 1 because ids[0] is selected already: the rounds pick 1, 0, 1 and so on, each a
    // real change.
    int next = 1;
    double selectSeconds = 0;
    for (auto _ : state) {
        // Taken before the selection, so a frame painted earlier cannot end the wait: with 7 here,
        // the count must reach 8 and the deck must show the new page.
        const int before = paints;
        const auto start = std::chrono::steady_clock::now();
        appModel->select(ids[next]);
        selectSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The deck moves at once; the pane is painted in the next frame.
        if (!spin([&] { return view->deck().lastVisible() == ids[next] && paints > before; })) {
            g_signal_handler_disconnect(clock, handler);
            return state.SkipWithError("no frame after the switch");
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        next = 1 - next;
    }

    // The part of the switch that runs at once, before the frame: the model's change and the pane's update.
    state.counters["select_ms"] = benchmark::Counter(selectSeconds * 1000
        / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)));
    g_signal_handler_disconnect(clock, handler);
    // Taken down in reverse order of making: the window with its view, then the commands built on
    // the model, then the model.
    window->destroy();
    delete window;
    commands.reset();
    appModel.reset();
    // Runs what the teardown left queued, without waiting for more, before the folder is removed.
    while (g_main_context_iteration(nullptr, FALSE)) { }
    std::filesystem::remove_all(scratch);
}
// Manual time: the figure is what SetIterationTime was given, so the bookkeeping between rounds is
// left out.
BENCHMARK(SwitchBetweenTwoRunningServices)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
