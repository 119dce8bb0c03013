// Opening a 10 MB message with attachments: the time until the reader shows it beside the mail engine's
// fetch and parse alone, against the harness's Dovecot on a display. Run by hand, ideally from a build
// without sanitizers:
//
//   tests/env/run-with-peers build/release/bench/message_reader_bench
#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>
#include <memory>
#include <string>

#include "app/web_engine_loader.h"
#include "mail/mailbox.h"
#include "support/dovecot_seed.h"
#include "support/test_env.h"
#include "ui/mail/message_reader.h"
#include "web/web_engine.h"

using namespace trellisbay;

namespace {

// Two benchmarks open the same message from one shared mailbox: EngineFetch stops when the open
// callback has fired, ReaderShown when the reader reports the message as showing. Both start from
// setup(), which on its first call prepares GTK, the web engine and its content rules, delivers
// the message and looks up its summary. The waits go through spin, which turns the GLib main loop
// until a condition holds or time runs out.
constexpr const char* user = "bench@localhost";

void spin(const std::function<bool()>& done)
{
    // GLib's monotonic clock counts microseconds, so this is two minutes. Nothing is returned on a
    // timeout; a caller that cares has to check the state itself.
    const gint64 end = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
}

// About 10 MB: a short text part and three attachments of random-looking bytes in base64.
std::string largeMessage()
{
    std::string raw
        = "From: Ann <ann@example.org>\r\nTo: bench@example.org\r\nSubject: large\r\nMIME-Version: 1.0\r\n"
          "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
          "Content-Type: text/plain; charset=utf-8\r\n\r\nThree files.\r\n";
    std::string line;
    // 37 and 64 share no factor, so the first 64 characters are all different and the last 12
    // repeat the start: index 0 gives A, 1 gives l, 2 gives K. 76 characters decode to 57 bytes
    // without padding, so the line can be repeated any number of times.
    for (int i = 0; i < 76; ++i)
        line += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 37) % 64];
    line += "\r\n";
    for (int file = 0; file < 3; ++file) {
        raw += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
               "filename=\"part"
            + std::to_string(file) + ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        // The size counted is the encoded one. At 78 bytes a line with its CRLF, 43,590 lines make
        // 3,400,020 bytes per file, about 10.2 MB for the three.
        for (std::size_t size = 0; size < 3'400'000; size += line.size())
            raw += line;
    }
    raw += "--b--\r\n";
    return raw;
}

struct Setup {
    std::shared_ptr<mail::Mailbox> mailbox;
    mail::MailSummary summary;
    web::WebEngine* engine = nullptr;
    std::shared_ptr<web::ContentRules> blocker;
    std::function<web::MailBody*(platform::UriLauncher&)> makeBody() const
    {
        // Captures copies of the two members instead of this, so the function stays usable when
        // the Setup is moved or copied, and it shares ownership of the content rules.
        return [engine = engine, blocker = blocker](
                   platform::UriLauncher& launcher) { return engine->makeMailBody(blocker, launcher); };
    }
};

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
            std::filesystem::path(g_get_tmp_dir()) / ("reader-bench-" + std::to_string(getpid())));
        s.blocker->prepare();
        spin([&] { return s.blocker->isReady(); });
        testing::deliverRaw(user, "INBOX", largeMessage());
        s.mailbox = mail::Mailbox::create(testing::dovecotService(user));
        bool done = false;
        s.mailbox->refresh([&] { done = true; });
        spin([&] { return done; });
        // Matched by subject, since the inbox may hold other mail. If several match, the last one
        // in the list is taken.
        for (const auto& summary : s.mailbox->summaries()) {
            if (summary.subject == "large")
                s.summary = summary;
        }
        return s;
    }();
    return made;
}

void EngineFetch(benchmark::State& state)
{
    auto& s = setup();
    for (auto _ : state) {
        bool done = false;
        s.mailbox->open(s.summary, [&] { done = true; });
        spin([&] { return done; });
        if (!s.mailbox->openMessage())
            state.SkipWithError("the message did not open");
    }
    state.counters["bytes"] = static_cast<double>(s.summary.size);
}
BENCHMARK(EngineFetch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void ReaderShown(benchmark::State& state)
{
    auto& s = setup();
    Gtk::Window window;
    window.set_default_size(800, 600);
    window.present();
    for (auto _ : state) {
        auto* reader = ui::MessageReader::create(s.mailbox, { s.makeBody(), nullptr, {}, {} });
        window.set_child(*reader);
        // The mailbox outlives each round's reader, so the message opened before is dropped first
        // and the reader has to wait for a new one.
        s.mailbox->clearOpenMessage();
        reader->open(s.summary);
        spin([&] { return reader->showing() == ui::MessageReader::Showing::message; });
        window.unset_child();
    }
}
BENCHMARK(ReaderShown)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
