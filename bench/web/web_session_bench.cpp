// Web session latencies and memory, on real web views: run by hand on a display (or under
// tests/env/run-with-peers), ideally from a build without sanitizers.
//
//   web_session_bench --benchmark_filter=Notification
//   web_session_bench --benchmark_filter='^MemorySites/10/'
// Run each memory case in a process of its own (as bench/web/memory_vs_chromium.sh does): WebKit lets the web
// process of a dropped view end only some time after the next view has started, so a case run after another
// would count that one's processes too.
#include <adwaita.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render_device.h"
#include "web/service_session.h"
#include "web/web_deck.h"
#include "web/web_session_factory.h"

using namespace trellisbay;

namespace {

void spinUntil(const std::function<bool()>& done)
{
    const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    // Wakes the loop now and then for conditions no event announces (time, processes ending).
    const guint tick = g_timeout_add(
        20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

struct Desktop {
    Desktop()
    {
        platform::preferCpuRendererWithoutGpu(); // as the application does
        gtk_init();
        adw_init();
        Gtk::init_gtkmm_internals();
        char scratch[] = "/tmp/trellisbay-bench-XXXXXX";
        root = g_mkdtemp(scratch);
        factory = std::make_unique<web::WebSessionFactory>(root + "/data", root + "/cache");
    }
    std::string root;
    std::unique_ptr<web::WebSessionFactory> factory;
};

Desktop& desktop()
{
    static Desktop instance;
    return instance;
}

model::ServiceInstance privateInstance()
{
    model::ServiceInstance instance;
    instance.typeID = "custom";
    instance.customURL = "about:blank";
    instance.isEphemeral = true;
    instance.blocksTrackers = false;
    return instance;
}

// A window holding a deck, as the main window does.
struct DeckWindow {
    DeckWindow()
    {
        deck = Gtk::make_managed<web::WebDeck>();
        window.set_default_size(1000, 700);
        window.set_child(*deck);
        window.present();
    }
    ~DeckWindow() { window.unset_child(); }

    // GTK is set up before the window member is made (a case run first in its process crashed in GTK).
    Desktop& ready = desktop();
    Gtk::Window window;
    web::WebDeck* deck = nullptr;
};

// A page of its own origin with the bridge, without any server.
std::unique_ptr<web::ServiceSession> openPage(const std::string& body)
{
    auto session = std::make_unique<web::ServiceSession>(privateInstance(), *desktop().factory);
    const std::string html
        = "<!doctype html><html><head><title>bench</title></head><body>" + body + "</body></html>";
    webkit_web_view_load_html(session->webView(), html.c_str(), "http://bench.test/");
    spinUntil([&] {
        const char* uri = webkit_web_view_get_uri(session->webView());
        return uri && std::string(uri) == "http://bench.test/"
            && !webkit_web_view_is_loading(session->webView());
    });
    return session;
}

// From the page's `new Notification()` to the session's callback: the page stamps the wall-clock time
// into the title, the callback reads the clock again.
void NotificationToCallback(benchmark::State& state)
{
    auto session = openPage("<p>notifications</p>");
    double latency = -1;
    session->setOnNotification(
        [&](web::ServiceSession&, const std::string&, const std::string& title, const std::string&) {
            latency = static_cast<double>(g_get_real_time()) / 1000.0 - std::stod(title);
        });
    const char* script = "new Notification(String(performance.timeOrigin + performance.now()), {body: 'b'})";
    for (auto _ : state) {
        latency = -1;
        webkit_web_view_evaluate_javascript(
            session->webView(), script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        spinUntil([&] { return latency >= 0; });
        state.SetIterationTime(latency / 1000.0);
    }
}
BENCHMARK(NotificationToCallback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// From selecting a service in the deck to its view drawn on screen.
void SelectToShown(benchmark::State& state)
{
    DeckWindow deckWindow;
    web::WebDeck* deck = deckWindow.deck;
    std::vector<std::shared_ptr<web::ServiceSession>> sessions;
    for (int i = 0; i < 5; ++i)
        sessions.push_back(
            std::shared_ptr<web::ServiceSession>(openPage("<h1>service " + std::to_string(i) + "</h1>")));
    web::WebDeck::Contents contents { { sessions.begin(), sessions.end() }, sessions[0]->instance().id, {},
        10 };
    deck->update(contents);

    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(deckWindow.window.gobj()));
    std::size_t next = 1;
    for (auto _ : state) {
        auto& shown = sessions[next % sessions.size()];
        ++next;
        bool painted = false;
        const gulong handler = g_signal_connect(clock, "after-paint",
            G_CALLBACK(+[](GdkFrameClock*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &painted);
        const gint64 start = g_get_monotonic_time();
        contents.visibleID = shown->instance().id;
        deck->update(contents);
        spinUntil([&] { return painted && gtk_widget_get_mapped(GTK_WIDGET(shown->webView())); });
        state.SetIterationTime(static_cast<double>(g_get_monotonic_time() - start) / 1e6);
        g_signal_handler_disconnect(clock, handler);
    }
    deck->update({});
}
BENCHMARK(SelectToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// This process and every process below it (WebKit's web and network processes and their sandboxes).
std::vector<pid_t> ourProcesses()
{
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close != std::string::npos)
                parents[pid] = static_cast<pid_t>(std::atoi(line.c_str() + close + 4));
        }
        closedir(proc);
    }
    std::vector<pid_t> ours;
    for (const auto& [pid, parent] : parents) {
        bool below = pid == getpid();
        for (pid_t up = parent; !below && up > 1; up = parents[up])
            below = up == getpid();
        if (below)
            ours.push_back(pid);
    }
    return ours;
}

std::string processName(pid_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// What a process is to the sessions: this process (the application's own), a web process, the network
// process, or a helper (WebKit's sandbox launcher and D-Bus proxies).
std::string processKind(pid_t pid)
{
    if (pid == getpid())
        return "ui";
    const std::string name = processName(pid);
    if (name.rfind("WebKitWebProces", 0) == 0)
        return "web";
    if (name.rfind("WebKitNetworkPr", 0) == 0)
        return "network";
    return "other";
}

struct Usage {
    int processes = 0;
    double pss = 0; // MiB, shared pages divided among the processes that map them
    double uss = 0; // MiB, pages of this process alone: what ending it would give back
};

// What a process holds alone (private pages, MiB), by mapping: the libraries' own (their data written at
// load, mostly relocated pointers), the heaps and anonymous memory; the `top` largest, to stderr.
void printPrivateByMapping(pid_t pid, std::size_t top = 12)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, double> kib;
    std::string mapping;
    for (std::string line; std::getline(smaps, line);) {
        const auto colon = line.find(':');
        const auto space = line.find(' ');
        if (space != std::string::npos && (colon == std::string::npos || colon > space)) {
            // "start-end perms offset dev inode [name]": the name is whatever follows the inode.
            std::istringstream header(line);
            std::string range, perms, offset, dev, inode;
            header >> range >> perms >> offset >> dev >> inode;
            mapping.clear();
            std::getline(header >> std::ws, mapping);
            if (mapping.empty())
                mapping = "[anonymous]";
            continue;
        }
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
            kib[mapping] += std::stod(line.substr(colon + 1));
    }
    std::vector<std::pair<double, std::string>> sorted;
    double libraries = 0, total = 0;
    for (const auto& [name, size] : kib) {
        sorted.emplace_back(size, name);
        total += size;
        if (name.find(".so") != std::string::npos)
            libraries += size;
    }
    std::sort(sorted.rbegin(), sorted.rend());
    std::fprintf(stderr, "  %d %s alone: %.1f MiB, of it %.1f MiB in libraries' own pages\n", pid,
        processName(pid).c_str(), total / 1024, libraries / 1024);
    for (std::size_t i = 0; i < sorted.size() && i < top; ++i)
        std::fprintf(stderr, "    %7.2f MiB  %s\n", sorted[i].first / 1024, sorted[i].second.c_str());
}

// Memory of ourProcesses() by kind, from /proc/<pid>/smaps_rollup. With TRELLISBAY_BENCH_PSS_DETAIL set,
// each process's share is printed to stderr; with TRELLISBAY_BENCH_WEB_PROCESS_DETAIL set, what the last web
// process holds alone, by mapping.
std::map<std::string, Usage> memoryByKind()
{
    std::map<std::string, Usage> kinds;
    pid_t lastWebProcess = 0;
    for (pid_t pid : ourProcesses()) {
        if (processKind(pid) == "web")
            lastWebProcess = pid;
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        double pss = 0, uss = 0;
        for (std::string line; std::getline(rollup, line);) {
            if (line.rfind("Pss:", 0) == 0)
                pss = std::stod(line.substr(4)) / 1024.0;
            else if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
                uss += std::stod(line.substr(line.find(':') + 1)) / 1024.0;
        }
        Usage& kind = kinds[processKind(pid)];
        ++kind.processes;
        kind.pss += pss;
        kind.uss += uss;
        if (std::getenv("TRELLISBAY_BENCH_PSS_DETAIL"))
            std::fprintf(
                stderr, "  %d %s: PSS %.1f MiB, USS %.1f MiB\n", pid, processName(pid).c_str(), pss, uss);
    }
    if (lastWebProcess && std::getenv("TRELLISBAY_BENCH_WEB_PROCESS_DETAIL"))
        printPrivateByMapping(lastWebProcess);
    return kinds;
}

using Sessions = std::vector<std::shared_ptr<web::ServiceSession>>;

// Sends every session's requests to the harness's web server, which answers for any host name.
bool reachHarnessSites(benchmark::State& state)
{
    const char* port = std::getenv("TRELLISBAY_TEST_HTTP_PORT");
    if (!port) {
        state.SkipWithError("run under tests/env/run-with-peers");
        return false;
    }
    desktop().factory->setProxyForTesting(std::string("http://127.0.0.1:") + port);
    return true;
}

void waitUntilLoaded(const Sessions& sessions)
{
    for (const auto& session : sessions)
        spinUntil([&] { return !webkit_web_view_is_loading(session->webView()); });
}

// A service's page on its own site: 2,000 elements from the harness's web server.
std::string sitePage(const std::string& site)
{
    return "http://" + site + ".test/_nodes/2000";
}

// The same page reached through a detour, as a sign-in through a provider of another site goes: the page
// sends the user to the provider's small page, which sends them back. bench/web/memory_vs_chromium.sh opens
// the same address in Chromium (a provider host of its own: Chromium would take a real one to https).
std::string detourTo(const std::string& page)
{
    gchar* back = g_uri_escape_string(page.c_str(), nullptr, FALSE);
    gchar* provider = g_uri_escape_string(
        (std::string("http://signin-provider.test/_nodes/20?then=") + back).c_str(), nullptr, FALSE);
    const std::string address = page + "?then=" + provider;
    g_free(provider);
    g_free(back);
    return address;
}

// `count` services in the deck, the first one shown, each on its own site (`prefix` and its number), started
// at the address `start` gives for its page; answers once every view shows its page.
Sessions openSites(DeckWindow& window, const std::string& prefix, int count,
    const std::function<std::string(const std::string&)>& start = sitePage)
{
    Sessions sessions;
    std::vector<std::string> pages;
    for (int i = 1; i <= count; ++i) {
        pages.push_back(sitePage(prefix + std::to_string(i)));
        auto instance = privateInstance();
        instance.customURL = start(prefix + std::to_string(i));
        sessions.push_back(std::make_shared<web::ServiceSession>(instance, *desktop().factory));
        sessions.back()->loadHome();
    }
    window.deck->update({ { sessions.begin(), sessions.end() }, sessions[0]->instance().id, {}, 10 });
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        WebKitWebView* view = sessions[i]->webView();
        spinUntil([&] {
            const char* uri = webkit_web_view_get_uri(view);
            return uri && uri == pages[i] && !webkit_web_view_is_loading(view);
        });
    }
    return sessions;
}

// Settles as long as the Chromium side of bench/web/memory_vs_chromium.sh does.
void settle()
{
    const gint64 settled = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    spinUntil([&] { return g_get_monotonic_time() >= settled; });
}

void countMemory(benchmark::State& state, std::size_t services)
{
    Usage total;
    for (const auto& [kind, usage] : memoryByKind()) {
        total.pss += usage.pss;
        total.uss += usage.uss;
        state.counters[kind + "_MiB"] = usage.pss;
        if (kind == "web")
            state.counters["web_processes"] = usage.processes;
    }
    state.counters["PSS_MiB"] = total.pss;
    state.counters["USS_MiB"] = total.uss;
    state.counters["per_service_MiB"] = total.pss / static_cast<double>(services);
}

// N services with a small page each, as the deck holds them (one shown, the others hidden).
void Memory(benchmark::State& state)
{
    DeckWindow window;
    for (auto _ : state) {
        Sessions sessions;
        for (int i = 0; i < state.range(0); ++i)
            sessions.push_back(std::shared_ptr<web::ServiceSession>(
                openPage("<h1>service " + std::to_string(i) + "</h1><p>" + std::string(2000, 'x') + "</p>")));
        window.deck->update({ { sessions.begin(), sessions.end() }, sessions[0]->instance().id, {}, 10 });
        for (int i = 0; i < 20; ++i)
            g_main_context_iteration(nullptr, FALSE);
        countMemory(state, sessions.size());
        window.deck->update({});
    }
}
BENCHMARK(Memory)->Arg(1)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// N services, each its own site with a page of 2,000 elements from the harness's web server (through its
// proxy), as bench/web/memory_vs_chromium.sh loads the same pages into Chromium.
void MemorySites(benchmark::State& state)
{
    if (!reachHarnessSites(state))
        return;
    DeckWindow window;
    for (auto _ : state) {
        Sessions sessions = openSites(window, "mem", static_cast<int>(state.range(0)));
        settle();
        countMemory(state, sessions.size());
        window.deck->update({});
    }
}
BENCHMARK(MemorySites)->Arg(1)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same N services after each went through a sign-in provider of another site and back to its page.
void MemoryDetours(benchmark::State& state)
{
    if (!reachHarnessSites(state))
        return;
    DeckWindow window;
    for (auto _ : state) {
        Sessions sessions = openSites(window, "mem", static_cast<int>(state.range(0)),
            [](const std::string& site) { return detourTo(sitePage(site)); });
        settle();
        countMemory(state, sessions.size());
        window.deck->update({});
    }
}
BENCHMARK(MemoryDetours)->Arg(1)->Arg(5)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// Three services whose pages each go on to N other sites in turn: each view keeps one web process, however
// many sites it visits (WebKit's spare process for the next new one comes on top).
void CrossSiteNavigations(benchmark::State& state)
{
    if (!reachHarnessSites(state))
        return;
    DeckWindow window;
    for (auto _ : state) {
        Sessions sessions = openSites(window, "cross", 3);
        for (int site = 1; site <= state.range(0); ++site) {
            for (std::size_t i = 0; i < sessions.size(); ++i) {
                const std::string next
                    = "http://site" + std::to_string(site) + "-" + std::to_string(i) + ".test/_nodes/2000";
                webkit_web_view_load_uri(sessions[i]->webView(), next.c_str());
            }
            waitUntilLoaded(sessions);
        }
        settle();
        countMemory(state, sessions.size());
        window.deck->update({});
    }
}
BENCHMARK(CrossSiteNavigations)->Arg(0)->Arg(1)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
