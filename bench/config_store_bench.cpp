// Cost of reading and writing a large configuration: 20 realms of 50 services each.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include <glib.h>

#include "model/config_json.h"
#include "model/config_store.h"

namespace {

using namespace trellisbay::model;

// Builds a fixed mix from the loop counters, so the shape is the same on each run while the group
// ids are random. The divisors overlap: service 0 gets every optional part, service 1 none, and
// service 30 is a mail service with a group and a tenant but no address of its own.
AppConfig largeConfig()
{
    AppConfig config;
    config.acceptedDisclaimer = true;
    for (int r = 0; r < 20; ++r) {
        Realm realm;
        realm.name = "Realm " + std::to_string(r);
        realm.colorHex = "3D9BE9";
        for (int g = 0; g < 4; ++g)
            realm.groups.push_back(ServiceGroup { Uuid::random(), "Group " + std::to_string(g), g % 2 == 0 });
        for (int s = 0; s < 50; ++s) {
            ServiceInstance service;
            service.typeID = s % 5 == 0 ? "imap" : "slack";
            service.name = "Service " + std::to_string(r) + "." + std::to_string(s);
            // Seventeen services of a realm are grouped, and all four groups get some: services 0,
            // 3, 6 and 9 land in groups 0, 3, 2 and 1. The groups must exist by now, as their ids
            // are read here.
            if (s % 3 == 0)
                service.groupID = realm.groups[static_cast<std::size_t>(s % 4)].id;
            if (s % 4 == 0)
                service.customURL = "https://intranet.example.org/apps/" + std::to_string(s) + "?lang=de";
            if (s % 6 == 0)
                service.tenant = "contoso";
            if (s % 7 == 0)
                service.userAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";
            service.notificationPreview = s % 2 ? NotificationPreview::full : NotificationPreview::senderOnly;
            // Same test as for the type above, so just the imap services carry an account: ten in
            // each realm.
            if (s % 5 == 0) {
                service.mail = MailAccount { "Jana Weiß", "jana@example.org", "jana", "imap.example.org", 993,
                    "smtp.example.org", 465, 10 };
            }
            realm.services.push_back(service);
        }
        realm.sanitize();
        config.realms.push_back(realm);
    }
    // Ids are read from the realms as stored, after sanitize() and the copy, so that the selection
    // names entries of the finished document.
    config.selectedRealmID = config.realms[3].id;
    config.selectedServiceID = config.realms[3].services[7].id;
    return config;
}

// Owns a fresh temporary folder for one benchmark run; declared before the store that uses it, it
// is removed after that store is gone.
class ScratchFolder {
public:
    ScratchFolder()
    {
        gchar* made = g_dir_make_tmp("trellisbay-bench-XXXXXX", nullptr);
        if (!made)
            throw std::runtime_error("cannot make a scratch folder");
        path_ = made;
        g_free(made);
    }
    ~ScratchFolder()
    {
        // The overload with an error code does not throw for a file system error, which would end
        // the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void BM_Encode(benchmark::State& state)
{
    AppConfig config = largeConfig();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = encodeConfig(config);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["document_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state)
{
    // Encoded once outside the timed loop, so the figure holds decoding alone.
    std::string text = encodeConfig(largeConfig());
    for (auto _ : state) {
        ConfigDecoding decoding = decodeConfig(text);
        if (!decoding.config)
            state.SkipWithError(decoding.error.c_str());
        benchmark::DoNotOptimize(decoding);
    }
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

// Includes fsync of the file and the folder, as every save of the application does.
void BM_Save(benchmark::State& state)
{
    ScratchFolder scratch;
    ConfigStore store(scratch.path() / "trellisbay");
    AppConfig config = largeConfig();
    for (auto _ : state) {
        if (auto error = store.save(config))
            state.SkipWithError(error->description.c_str());
    }
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state)
{
    ScratchFolder scratch;
    ConfigStore store(scratch.path() / "trellisbay");
    // A failed save leaves nothing to load, so the benchmark ends before its loop.
    if (auto error = store.save(largeConfig())) {
        state.SkipWithError(error->description.c_str());
        return;
    }
    for (auto _ : state) {
        ConfigStore::LoadResult result = store.load();
        if (result.status != ConfigStore::LoadStatus::loaded)
            state.SkipWithError(result.problem.c_str());
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
