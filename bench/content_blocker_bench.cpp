// Cost of the content blocker's rule lists: both compiled into an empty store (a first run), and both
// loaded again from a store that holds them (what a lookup of saved lists would cost instead).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <string>

#include "web/content_blocker.h"

namespace {

namespace fs = std::filesystem;
using trellisbay::web::ContentBlocker;

fs::path scratchFolder()
{
    // GLib gives null when it cannot make the folder; a fixed name under the temporary folder then
    // takes its place, and g_free accepts the null.
    gchar* made = g_dir_make_tmp("trellisbay-blocker-bench-XXXXXX", nullptr);
    fs::path folder = made ? made : fs::temp_directory_path() / "trellisbay-blocker-bench";
    g_free(made);
    return folder;
}

// `done` is a reference because a callback run by the loop sets it; each turn sleeps until a
// source is ready.
void spinUntil(const bool& done)
{
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
}

void BM_CompileBothCold(benchmark::State& state)
{
    const fs::path root = scratchFolder();
    int round = 0;
    for (auto _ : state) {
        // A folder per round, root/0, root/1 and so on, keeps lists compiled in one round from
        // being found by the next; removing it is not timed.
        const fs::path folder = root / std::to_string(round++);
        ContentBlocker blocker(folder);
        blocker.prepare();
        while (!blocker.isReady())
            g_main_context_iteration(nullptr, TRUE);
        if (!blocker.trackers() || !blocker.remoteContent())
            state.SkipWithError("a list failed to compile");
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
    fs::remove_all(root);
}
BENCHMARK(BM_CompileBothCold)->Unit(benchmark::kMillisecond);

void BM_LoadBothWarm(benchmark::State& state)
{
    const fs::path folder = scratchFolder();
    {
        // Fills the store once, untimed; the block ends the blocker before the folder is opened
        // again below.
        ContentBlocker blocker(folder);
        blocker.prepare();
        while (!blocker.isReady())
            g_main_context_iteration(nullptr, TRUE);
    }
    // Shared by both callbacks of one round: pending goes 2, 1, 0 and the last sets done. It lives
    // on the stack, so the round must not end before both have answered.
    struct Load {
        int pending = 2;
        int loaded = 0;
        bool done = false;
    };
    for (auto _ : state) {
        WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
        Load load;
        for (const char* id :
            { ContentBlocker::kTrackersIdentifier, ContentBlocker::kRemoteContentIdentifier }) {
            webkit_user_content_filter_store_load(
                store, id, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* l = static_cast<Load*>(data);
                    WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
                        WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
                    // A failed load gives null and still counts down below, so the wait ends and
                    // `loaded` stays under 2. The finish call hands over a reference, released
                    // here.
                    if (filter) {
                        ++l->loaded;
                        webkit_user_content_filter_unref(filter);
                    }
                    l->done = --l->pending == 0;
                },
                &load);
        }
        spinUntil(load.done);
        g_object_unref(store);
        if (load.loaded != 2)
            state.SkipWithError("a saved list failed to load");
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_LoadBothWarm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
