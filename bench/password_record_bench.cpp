// What one check of the application password costs: the PBKDF2 derivation (310,000 iterations of
// HMAC-SHA256), which runs on a worker for every unlock attempt and every new password.
#include <benchmark/benchmark.h>

#include "app/password_record.h"

namespace {

using namespace trellisbay::app;

void BM_MakePasswordRecord(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(makePasswordRecord("correct horse battery staple"));
}
BENCHMARK(BM_MakePasswordRecord)->Unit(benchmark::kMillisecond);

void BM_PasswordMatches(benchmark::State& state)
{
    const auto record = makePasswordRecord("correct horse battery staple");
    for (auto _ : state)
        benchmark::DoNotOptimize(passwordMatches("correct horse battery stapler", *record));
}
BENCHMARK(BM_PasswordMatches)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
