// What the sidebar costs when the model changes: an unread change in a realm of 50 services, from the
// mailbox's new count to the one row redrawn in place, and a switch between two realms of 50 services,
// which fills the list afresh (items, row widgets from their templates). Each is measured beside the
// same change without the view, so that the view's own share shows. The views sit in a shown window. Needs a
// display: run under tests/env/run-with-peers with GSETTINGS_BACKEND=memory and GSETTINGS_SCHEMA_DIR pointing
// at the build's compiled schema:
//
//   tests/env/run-with-peers build/release/bench/sidebar_bench
#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_lock.h"
#include "app/app_model.h"
#include "app/deferred_sessions.h"
#include "app/trellisbay_commands.h"
#include "mail/mail_center.h"
#include "platform/clock.h"
#include "platform/owner_authenticator.h"
#include "platform/uri_launcher.h"
#include "ui/app_theme_modifier.h"
#include "ui/realm_bar.h"
#include "ui/sidebar_view.h"

namespace {

using namespace trellisbay;

class Accepting final : public platform::OwnerAuthenticator {
public:
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    platform::AuthResult authenticate(std::string_view) override
    {
        return { platform::AuthResult::Outcome::success, {} };
    }
};

void drain()
{
    while (g_main_context_iteration(nullptr, FALSE)) { }
}

// Two realms of 50 services, every fifth a mail service whose count the benchmark sets; the rest have
// no address and so no web view. Half of each realm lies in two groups.
struct World {
    static constexpr int servicesPerRealm = 50;

    World()
    {
        char scratch[] = "/tmp/trellisbay-sidebar-bench-XXXXXX";
        root = g_mkdtemp(scratch);
        app::DeferredSessions::Options stores;
        stores.stores.dataRoot = root + "/data";
        stores.stores.cacheRoot = root + "/cache";
        model::AppConfig config;
        for (int r = 0; r < 2; ++r) {
            model::Realm realm;
            realm.name = "Realm " + std::to_string(r);
            for (const char* name : { "Chat", "Work" }) {
                model::ServiceGroup group;
                group.name = name;
                realm.groups.push_back(group);
            }
            for (int s = 0; s < servicesPerRealm; ++s) {
                model::ServiceInstance service;
                service.name = "Service " + std::to_string(s);
                if (s >= servicesPerRealm / 2)
                    service.groupID = realm.groups[s % 2].id;
                if (s % 5 == 0) {
                    service.typeID = "imap";
                    model::MailAccount account;
                    account.email = account.username = "bench@localhost";
                    // Nothing listens there: the first check fails on its worker and changes no count.
                    account.imapHost = account.smtpHost = "127.0.0.1";
                    account.imapPort = account.smtpPort = 9;
                    service.mail = account;
                } else {
                    service.typeID = "custom";
                }
                realm.services.push_back(service);
            }
            config.realms.push_back(std::move(realm));
        }
        config.selectedRealmID = config.realms[0].id;
        config.selectedServiceID = config.realms[0].services[1].id;
        realms[0] = config.realms[0].id;
        realms[1] = config.realms[1].id;
        // A mail service of the realm's own section.
        target = config.realms[0].services[10].id;

        app::AppModel::Parts parts;
        parts.makeSessions = [stores] { return std::make_unique<app::DeferredSessions>(stores); };
        parts.makeMail = [] { return std::make_unique<mail::MailCenter>(); };
        parts.makeLock = [] {
            app::AppLock::Dependencies dependencies;
            dependencies.authenticator = std::make_shared<Accepting>();
            return std::make_unique<app::AppLock>(std::move(dependencies));
        };
        model = std::make_unique<app::AppModel>(std::nullopt, std::move(config), std::move(parts));
        model->syncSessions();
        commands = std::make_unique<app::TrellisbayCommands>(*model, updates);

        window = std::make_unique<Gtk::Window>();
        window->set_default_size(280, 900);
        sidebar = ui::SidebarView::create(*model, *commands);
        window->set_child(*sidebar);
        window->present();
        drain();
    }

    ~World()
    {
        window->destroy();
        window.reset();
        commands.reset();
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string root;
    app::UpdateChecker updates { app::UpdateChecker::Options {},
        [](const web::Alert&, std::function<void(int)>) {}, platform::GioUriLauncher::shared(),
        platform::SystemClock::shared() };
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<app::TrellisbayCommands> commands;
    std::unique_ptr<Gtk::Window> window;
    ui::SidebarView* sidebar = nullptr;
    model::Uuid realms[2];
    model::Uuid target;
};

World* world()
{
    static World* made = []() -> World* {
        if (!g_getenv("DISPLAY"))
            return nullptr;
        gtk_init();
        adw_init();
        Gtk::init_gtkmm_internals();
        ui::AppThemeModifier::install();
        return new World();
    }();
    return made;
}

// Counts the list's inserts and removes while a benchmark runs: an unread change must make none.
struct StoreChanges {
    explicit StoreChanges(World& w)
    {
        connection = w.sidebar->items()->signal_items_changed().connect(
            [this](guint, guint removed, guint added) { changed += removed + added; });
    }
    ~StoreChanges() { connection.disconnect(); }
    std::int64_t changed = 0;
    sigc::connection connection;
};

// What the window shows while a benchmark runs: the same model change costs the model and the menus
// without a view, plus the realm bar with it alone, plus the list with the whole sidebar. The
// differences are the views' own share.
enum View { none = 0, realmBarOnly = 1, sidebar = 2 };

void show(World& w, int view)
{
    w.window->unset_child();
    w.sidebar = nullptr;
    if (view == realmBarOnly)
        w.window->set_child(*ui::RealmBar::create(*w.model));
    if (view == sidebar) {
        w.sidebar = ui::SidebarView::create(*w.model, *w.commands);
        w.window->set_child(*w.sidebar);
    }
    drain();
}

void label(benchmark::State& state)
{
    static const char* const names[] = { "model and menus", "+ realm bar", "+ sidebar list" };
    state.SetLabel(names[state.range(0)]);
}

void UnreadChange(benchmark::State& state)
{
    World* w = world();
    if (!w)
        return state.SkipWithError("no display");
    if (w->model->config().selectedRealmID != w->realms[0])
        w->model->selectRealm(w->realms[0]);
    show(*w, static_cast<int>(state.range(0)));
    auto mailbox = w->model->mail().mailbox(w->target);
    if (!mailbox)
        return state.SkipWithError("no mailbox");
    std::unique_ptr<StoreChanges> changes;
    if (w->sidebar)
        changes = std::make_unique<StoreChanges>(*w);
    std::int64_t n = 0;
    for (auto _ : state)
        mailbox->setUnread(++n % 500 + 1);
    if (changes)
        state.counters["list changes"] = static_cast<double>(changes->changed);
    label(state);
    drain();
}
BENCHMARK(UnreadChange)->Arg(none)->Arg(realmBarOnly)->Arg(sidebar)->Unit(benchmark::kMicrosecond);

// The same change with the sidebar, drawn: the row's new badge laid out and the next frame rendered.
void UnreadChangeDrawn(benchmark::State& state)
{
    World* w = world();
    if (!w)
        return state.SkipWithError("no display");
    show(*w, sidebar);
    auto mailbox = w->model->mail().mailbox(w->target);
    if (!mailbox)
        return state.SkipWithError("no mailbox");
    std::int64_t n = 0;
    for (auto _ : state) {
        mailbox->setUnread(++n % 500 + 1);
        drain();
    }
}
BENCHMARK(UnreadChangeDrawn)->Unit(benchmark::kMicrosecond);

// A switch between the two realms: the model's selection, the menus, and with the sidebar the list
// filled afresh (items and row widgets from their templates). The layout and drawing that follow are
// left out of the timing.
void SwitchRealms(benchmark::State& state)
{
    World* w = world();
    if (!w)
        return state.SkipWithError("no display");
    show(*w, static_cast<int>(state.range(0)));
    int next = w->model->config().selectedRealmID == w->realms[0] ? 1 : 0;
    for (auto _ : state) {
        w->model->selectRealm(w->realms[next]);
        state.PauseTiming();
        drain();
        state.ResumeTiming();
        next = 1 - next;
    }
    if (w->sidebar)
        state.counters["rows"] = static_cast<double>(w->sidebar->items()->get_n_items());
    label(state);
}
BENCHMARK(SwitchRealms)->Arg(none)->Arg(realmBarOnly)->Arg(sidebar)->Unit(benchmark::kMillisecond);

// The same with the sidebar, until the new rows are laid out and drawn.
void SwitchRealmsDrawn(benchmark::State& state)
{
    World* w = world();
    if (!w)
        return state.SkipWithError("no display");
    show(*w, sidebar);
    int next = w->model->config().selectedRealmID == w->realms[0] ? 1 : 0;
    for (auto _ : state) {
        w->model->selectRealm(w->realms[next]);
        drain();
        next = 1 - next;
    }
}
BENCHMARK(SwitchRealmsDrawn)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
