// What one page notification, one selection change and one unread change cost the application model in
// a large configuration: 20 realms of 50 services, a fifth of them mail services whose mailboxes carry
// unread counts, saved to a scratch folder. The notifier posts to a counting notification centre and
// the launcher badge only counts, so the figures are the model's own routing, signalling and badge work;
// the signals each event emits are counted by kind. Run by hand from a build without sanitizers:
//
//   app_model_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/app_lock.h"
#include "app/app_model.h"
#include "app/deferred_sessions.h"
#include "app/notifier.h"
#include "mail/mail_center.h"
#include "platform/launcher_badge.h"
#include "platform/notification_center.h"
#include "platform/owner_authenticator.h"

using namespace trellisbay;
using namespace std::chrono_literals;

// Every allocation of the process is counted, so that a copy of the configuration in an event's path
// (thousands of strings) would show as allocations per event.
namespace {
std::atomic<std::int64_t> allocations { 0 };
}

// Out of line, so that the compiler does not pair an inlined malloc with a delete elsewhere.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    ++allocations;
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* memory) noexcept
{
    std::free(memory);
}
__attribute__((noinline)) void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

void reportAllocations(benchmark::State& state, std::int64_t before)
{
    state.counters["allocs/event"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

// The model's signals by kind, counted while a benchmark runs.
struct SignalCount {
    std::int64_t structure = 0;
    std::int64_t selection = 0;
    std::int64_t config = 0;
    std::int64_t unread = 0;
    std::int64_t unreadServices = 0;

    void report(benchmark::State& state, const SignalCount& before) const
    {
        const auto per = [&](std::int64_t now, std::int64_t then) {
            return benchmark::Counter(
                static_cast<double>(now - then) / static_cast<double>(state.iterations()));
        };
        state.counters["structure/event"] = per(structure, before.structure);
        state.counters["selection/event"] = per(selection, before.selection);
        state.counters["config/event"] = per(config, before.config);
        state.counters["unread/event"] = per(unread, before.unread);
        state.counters["unreadIds/event"] = per(unreadServices, before.unreadServices);
    }
};

class CountingCenter final : public platform::NotificationCenter {
public:
    bool isAvailable() const override { return true; }
    void queryAuthorization(AuthorizationHandler done) override { done(Authorization::authorized); }
    void add(const Notification&) override { ++added; }
    void withdraw(const std::string&) override { }
    void setClickHandler(ClickHandler) override { }
    void activateApplication() override { }
    std::int64_t added = 0;
};

class CountingBadge final : public platform::LauncherBadge {
public:
    void setCount(std::optional<std::int64_t>) override { ++updates; }
    std::int64_t updates = 0;
};

class Accepting final : public platform::OwnerAuthenticator {
public:
    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    platform::AuthResult authenticate(std::string_view) override
    {
        return { platform::AuthResult::Outcome::success, {} };
    }
};

// Moves on by a minute per reading, so the notifier's rate limit never refuses.
class RunningClock final : public platform::Clock {
public:
    double wallSeconds() const override { return 1.0e9; }
    std::chrono::nanoseconds steady() const override { return now += 61s; }
    mutable std::chrono::nanoseconds now = 0s;
};

struct World {
    static constexpr int realms = 20;
    static constexpr int servicesPerRealm = 50;

    World()
    {
        char scratch[] = "/tmp/trellisbay-bench-XXXXXX";
        root = g_mkdtemp(scratch);
        app::DeferredSessions::Options stores;
        stores.stores.dataRoot = root + "/data";
        stores.stores.cacheRoot = root + "/cache";

        model::AppConfig config;
        for (int r = 0; r < realms; ++r) {
            model::Realm realm;
            realm.name = "Realm " + std::to_string(r);
            for (int s = 0; s < servicesPerRealm; ++s) {
                model::ServiceInstance service;
                service.name = "Service " + std::to_string(s);
                if (s % 5 == 0) {
                    service.typeID = "imap";
                    model::MailAccount account;
                    account.email = account.username = "bench@localhost";
                    // Nothing listens there: the first check fails on its worker and changes no count.
                    account.imapHost = "127.0.0.1";
                    account.imapPort = 9;
                    service.mail = account;
                } else {
                    // No address: no web view, as for a service whose page has not loaded.
                    service.typeID = "custom";
                }
                realm.services.push_back(service);
            }
            config.realms.push_back(std::move(realm));
        }
        config.selectedRealmID = config.realms[0].id;
        config.selectedServiceID = config.realms[0].services[0].id;
        target = config.realms.back().services.back().id;

        auto centre = std::make_unique<CountingCenter>();
        centreCount = &centre->added;
        notifier = std::make_unique<app::Notifier>(std::move(centre), clock);

        app::AppModel::Parts parts;
        parts.makeSessions = [stores] { return std::make_unique<app::DeferredSessions>(stores); };
        parts.makeMail = [] { return std::make_unique<mail::MailCenter>(); };
        parts.makeLock = [this] {
            app::AppLock::Dependencies dependencies;
            dependencies.authenticator = std::make_shared<Accepting>();
            dependencies.clock = &clock;
            return std::make_unique<app::AppLock>(std::move(dependencies));
        };
        parts.notifier = notifier.get();
        auto badge = std::make_unique<CountingBadge>();
        badgeCount = &badge->updates;
        parts.launcherBadge = std::move(badge);
        model = std::make_unique<app::AppModel>(
            model::ConfigStore(root + "/config"), std::move(config), std::move(parts));
        model->signalStructureChanged().connect([this](const app::ConfigChange&) { ++signals.structure; });
        model->signalSelectionChanged().connect([this] { ++signals.selection; });
        model->signalConfigChanged().connect([this] { ++signals.config; });
        model->signalUnreadChanged().connect([this](const std::vector<model::Uuid>& services) {
            ++signals.unread;
            signals.unreadServices += static_cast<std::int64_t>(services.size());
        });
        model->syncSessions();
        std::int64_t n = 0;
        for (const auto& [id, mailbox] : model->mail().mailboxes())
            mailbox->setUnread(++n % 7);
    }

    ~World()
    {
        model.reset();
        notifier.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string root;
    RunningClock clock;
    std::unique_ptr<app::Notifier> notifier;
    std::unique_ptr<app::AppModel> model;
    model::Uuid target;
    std::int64_t* centreCount = nullptr;
    std::int64_t* badgeCount = nullptr;
    SignalCount signals;
};

World& world()
{
    static World instance;
    return instance;
}

// A page notification of the last service of the last realm: found, filtered, worded and posted.
void BM_PageNotification(benchmark::State& state)
{
    World& w = world();
    const auto before = *w.centreCount;
    const auto allocated = allocations.load();
    for (auto _ : state)
        w.model->pageNotification(w.target, "Ann", "Lunch at noon?", std::string("n1"));
    reportAllocations(state, allocated);
    if (*w.centreCount - before != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("a notification was not posted");
    state.SetLabel(std::to_string(World::realms * World::servicesPerRealm) + " services");
}
BENCHMARK(BM_PageNotification)->Unit(benchmark::kMicrosecond);

// The user picks a service of another realm, back and forth between the first and the last realm: the
// selection told, its save put off to the end of the burst, delivered notifications cleared and the
// badge counted again.
void BM_SelectionChange(benchmark::State& state)
{
    World& w = world();
    const model::Uuid targets[] = { w.model->config().realms.front().services[1].id, w.target };
    const SignalCount before = w.signals;
    const auto allocated = allocations.load();
    // Across runs too, so that every select moves the selection.
    static std::size_t next = 0;
    for (auto _ : state)
        w.model->select(targets[next++ % 2]);
    reportAllocations(state, allocated);
    w.signals.report(state, before);
    if (w.signals.selection - before.selection != static_cast<std::int64_t>(state.iterations()))
        state.SkipWithError("a selection was not told");
}
BENCHMARK(BM_SelectionChange)->Unit(benchmark::kMicrosecond);

// One mailbox's unread count changes, as a poll finds it: the model reads every service again, tells the
// one that changed and sets the launcher badge.
void BM_MailboxUnreadChange(benchmark::State& state)
{
    World& w = world();
    auto mailbox = w.model->mail().mailboxes().begin()->second;
    const SignalCount before = w.signals;
    const auto allocated = allocations.load();
    std::int64_t count = 100;
    for (auto _ : state)
        mailbox->setUnread(++count % 2 ? 101 : 102);
    reportAllocations(state, allocated);
    w.signals.report(state, before);
    state.SetLabel("badge " + w.model->dockBadgeText());
}
BENCHMARK(BM_MailboxUnreadChange)->Unit(benchmark::kMicrosecond);

// A change written at once, as on quitting: the document copied on the main loop, encoded and written
// atomically (fsync included) on the worker, the outcome back on the main loop.
void BM_ChangeAndFlush(benchmark::State& state)
{
    World& w = world();
    const auto allocated = allocations.load();
    std::int64_t step = 0;
    for (auto _ : state) {
        w.model->selectRealmAt(++step % 2);
        w.model->flush();
    }
    reportAllocations(state, allocated);
    if (w.model->saveError())
        state.SkipWithError(w.model->saveError()->c_str());
}
BENCHMARK(BM_ChangeAndFlush)->Unit(benchmark::kMillisecond);

// The badge counted again with nothing changed: every realm's services read and the launcher set.
void BM_UnreadChange(benchmark::State& state)
{
    World& w = world();
    const auto allocated = allocations.load();
    for (auto _ : state)
        w.model->updateDockBadge();
    reportAllocations(state, allocated);
    benchmark::DoNotOptimize(w.model->dockBadgeText());
    state.SetLabel("badge " + w.model->dockBadgeText());
}
BENCHMARK(BM_UnreadChange)->Unit(benchmark::kMicrosecond);

// What the realm bar asks for on each redraw: the count of every realm.
void BM_RealmCounts(benchmark::State& state)
{
    World& w = world();
    const auto allocated = allocations.load();
    for (auto _ : state)
        for (const auto& realm : w.model->config().realms)
            benchmark::DoNotOptimize(w.model->unreadCount(realm));
    reportAllocations(state, allocated);
}
BENCHMARK(BM_RealmCounts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
