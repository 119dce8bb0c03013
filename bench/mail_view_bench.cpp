// A folder of 10,000 messages in the mail view, against the harness's Dovecot on a display: the mail
// engine's own fetch of the summaries beside the time until the view shows its first rows (engine and
// view together, and the view alone on a loaded mailbox), the memory the list takes, and how many rows the
// list's factory makes while the whole list is scrolled through. Run by hand, ideally from a build
// without sanitizers:
//
//   tests/env/run-with-peers build/release/bench/mail_view_bench
#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/web_engine_loader.h"
#include "mail/mailbox.h"
#include "support/dovecot_seed.h"
#include "support/test_env.h"
#include "ui/mail/mail_view.h"
#include "web/web_engine.h"

using namespace trellisbay;

namespace {

constexpr const char* user = "mailbench@localhost";
constexpr const char* folder = "Bulk";
constexpr std::size_t messages = 10000;

void spin(const std::function<bool()>& done)
{
    const gint64 end = g_get_monotonic_time() + 300 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
}

struct Setup {
    model::ServiceInstance service;
    web::WebEngine* engine = nullptr;
    std::shared_ptr<web::ContentRules> blocker;
    std::function<web::MailBody*(platform::UriLauncher&)> makeBody() const
    {
        return [engine = engine, blocker = blocker](
                   platform::UriLauncher& launcher) { return engine->makeMailBody(blocker, launcher); };
    }
};

mail::MailTiming wholeFolder()
{
    mail::MailTiming timing;
    timing.newestCount = messages;
    return timing;
}

Setup& setup()
{
    static Setup made = [] {
        g_setenv("SSL_CERT_FILE", testing::peerSetting("TRELLISBAY_TEST_CA_FILE")->c_str(), TRUE);
        gtk_init();
        adw_init();
        Gtk::init_gtkmm_internals();
        Setup s;
        s.engine = app::loadWebEngine().engine;
        s.blocker = s.engine->makeContentRules(
            std::filesystem::path(g_get_tmp_dir()) / ("mail-view-bench-" + std::to_string(getpid())));
        s.blocker->prepare();
        spin([&] { return s.blocker->isReady(); });
        for (std::size_t i = 0; i < messages; ++i) {
            testing::deliverRaw(user, folder,
                "From: Sender " + std::to_string(i % 97) + " <sender" + std::to_string(i % 97)
                    + "@example.org>\r\nTo: bench@example.org\r\nSubject: Message number " + std::to_string(i)
                    + " about the harbour\r\nDate: Thu, 31 Dec 2026 10:00:00 +0100\r\nContent-Type: "
                      "text/plain\r\n\r\nBody.\r\n");
        }
        s.service = testing::dovecotService(user);
        // The first select indexes the new files; that is the server's cost, not the engine's.
        auto warm = mail::Mailbox::create(s.service, wholeFolder());
        warm->setSelectedFolder(folder);
        bool done = false;
        warm->refresh([&] { done = true; });
        spin([&] { return done; });
        return s;
    }();
    return made;
}

std::shared_ptr<mail::Mailbox> bulkMailbox()
{
    auto mailbox = mail::Mailbox::create(setup().service, wholeFolder());
    mailbox->setSelectedFolder(folder);
    return mailbox;
}

bool refreshed(mail::Mailbox& mailbox)
{
    bool done = false;
    mailbox.refresh([&] { done = true; });
    spin([&] { return done; });
    return mailbox.summaries().size() == messages;
}

// Until the window's next frame has been painted.
// A mailbox that holds the whole folder; the benchmark is skipped when it does not load.
std::shared_ptr<mail::Mailbox> loadedMailbox(benchmark::State& state)
{
    auto mailbox = bulkMailbox();
    if (refreshed(*mailbox))
        return mailbox;
    state.SkipWithError("the folder did not load");
    return nullptr;
}

// The benchmarks' window, at the size of a main window's detail pane.
void present(Gtk::Window& window)
{
    window.set_default_size(1000, 700);
    window.present();
}

void waitForFrame(Gtk::Window& window)
{
    bool painted = false;
    GdkFrameClock* clock = window.get_frame_clock()->gobj();
    gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](bool* flag) { *flag = true; }), &painted);
    window.queue_draw();
    spin([&] { return painted; });
    g_signal_handler_disconnect(clock, handler);
}

// Until a frame was painted with rows in the list.
void waitForRows(Gtk::Window& window, ui::MailView& view)
{
    spin([&] { return view.rowsMade() > 0 && view.get_mapped(); });
    waitForFrame(window);
}

// The scroller of the message list (the folder chooser's popover holds a list of its own).
Gtk::ScrolledWindow* listScroller(Gtk::Widget& widget)
{
    if (dynamic_cast<Gtk::Popover*>(&widget))
        return nullptr;
    if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(&widget)) {
        if (dynamic_cast<Gtk::ListView*>(scroller->get_child()))
            return scroller;
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = listScroller(*child))
            return found;
    }
    return nullptr;
}

// Resident memory of the process (mallinfo does not see the sanitizers' allocator).
std::size_t residentBytes()
{
    std::size_t pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu %zu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void EngineFetch(benchmark::State& state)
{
    for (auto _ : state) {
        auto mailbox = bulkMailbox();
        if (!refreshed(*mailbox))
            state.SkipWithError("the folder did not load");
    }
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(EngineFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The user's wait: the view on screen, the start task's refresh, the rows drawn.
void FirstRowsShownWithFetch(benchmark::State& state)
{
    auto& s = setup();
    Gtk::Window window;
    present(window);
    for (auto _ : state) {
        auto mailbox = bulkMailbox();
        auto* view = ui::MailView::create(mailbox, { s.makeBody(), nullptr, {}, {} });
        window.set_child(*view);
        spin([&] { return view->messages()->get_n_items() == messages; });
        waitForRows(window, *view);
        state.PauseTiming();
        window.unset_child();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstRowsShownWithFetch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The view's own share: a mailbox that holds the folder already, as after switching back to it.
void FirstRowsShownViewOnly(benchmark::State& state)
{
    auto& s = setup();
    auto mailbox = loadedMailbox(state);
    if (!mailbox)
        return;
    Gtk::Window window;
    present(window);
    std::size_t heap = 0;
    for (auto _ : state) {
        const auto before = residentBytes();
        auto* view = ui::MailView::create(mailbox, { s.makeBody(), nullptr, {}, {} });
        window.set_child(*view);
        waitForRows(window, *view);
        state.PauseTiming();
        heap = residentBytes() - before;
        // The start task's refresh, so that the next round starts from a quiet mailbox.
        spin([&] { return !mailbox->isLoading(); });
        window.unset_child();
        state.ResumeTiming();
    }
    state.counters["rss_MiB"] = static_cast<double>(heap) / (1024.0 * 1024.0);
    state.counters["rss_B_per_msg"] = static_cast<double>(heap) / static_cast<double>(messages);
}
BENCHMARK(FirstRowsShownViewOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Scrolling from the first message to the last: the factory recycles its rows.
void ScrollWholeList(benchmark::State& state)
{
    auto& s = setup();
    auto mailbox = loadedMailbox(state);
    if (!mailbox)
        return;
    Gtk::Window window;
    present(window);
    auto* view = ui::MailView::create(mailbox, { s.makeBody(), nullptr, {}, {} });
    window.set_child(*view);
    waitForRows(window, *view);
    spin([&] { return !mailbox->isLoading(); });
    Gtk::ScrolledWindow* scroller = listScroller(*view);
    std::size_t made = 0;
    std::size_t before = view->rowsMade();
    for (auto _ : state) {
        auto adjustment = scroller ? scroller->get_vadjustment() : Glib::RefPtr<Gtk::Adjustment>();
        if (!adjustment) {
            state.SkipWithError("no scroller");
            return;
        }
        adjustment->set_value(0);
        while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper()) {
            adjustment->set_value(adjustment->get_value() + adjustment->get_page_size());
            waitForFrame(window);
        }
        made = view->rowsMade();
    }
    state.counters["rows_before"] = static_cast<double>(before);
    state.counters["rows_made"] = static_cast<double>(made);
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(ScrollWholeList)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
