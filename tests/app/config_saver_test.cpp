// Saves written on a worker into a real folder: a burst becomes one write, the newest document wins,
// outcomes (failures too) arrive on the main loop in order, and a flush or the end writes what is
// pending.
#include "app/config_saver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/config_store.h"
#include "support/main_loop.h"
#include "support/test_env.h"

namespace trellisbay::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using trellisbay::testing::spinUntil;

class ConfigSaverTest : public ::testing::Test {
protected:
    std::optional<std::int64_t> versionOnDisk() const
    {
        auto loaded = store.load();
        if (!loaded.config)
            return std::nullopt;
        return loaded.config->version;
    }
    // Every atomic write puts a new file in place.
    ino_t inode() const
    {
        struct stat info { };
        return ::stat(store.configPath().c_str(), &info) == 0 ? info.st_ino : 0;
    }

    std::unique_ptr<ConfigSaver> makeSaver(std::chrono::milliseconds delay = ConfigSaver::defaultDelay)
    {
        return std::make_unique<ConfigSaver>(
            store, [this]() -> const model::AppConfig& { return document; },
            [this](const ConfigSaver::Outcome& outcome) {
                outcomes.push_back(outcome ? outcome->description : "ok");
                // What the disk holds as each outcome is told: never older than before.
                disk.push_back(versionOnDisk().value_or(-1));
            },
            delay);
    }

    trellisbay::testing::ScratchDir scratch;
    model::ConfigStore store { scratch.path() / "trellisbay" };
    model::AppConfig document = model::AppConfig::makeDefault();
    std::vector<std::string> outcomes;
    std::vector<std::int64_t> disk;
};

TEST_F(ConfigSaverTest, ABurstOfSavesIsOneWriteOfTheLastDocument)
{
    auto saver = makeSaver();
    for (std::int64_t version = 2; version <= 20; ++version) {
        document.version = version;
        saver->schedule();
    }
    EXPECT_TRUE(saver->isPending());
    EXPECT_FALSE(fs::exists(store.configPath())) << "nothing is written while the burst goes on";

    ASSERT_TRUE(spinUntil([&] { return !outcomes.empty(); }));
    EXPECT_EQ(versionOnDisk(), 20);
    const auto written = inode();
    // Had the burst been split, a second write would be under way or queued: flush waits for it.
    saver->flush();
    EXPECT_EQ(inode(), written);
    EXPECT_EQ(outcomes, (std::vector<std::string> { "ok" }));
}

TEST_F(ConfigSaverTest, TheNewestDocumentWinsAndOutcomesArriveInOrder)
{
    // No delay: each save goes to the worker on the next turn, while earlier ones may still be written.
    auto saver = makeSaver(0ms);
    for (std::int64_t version = 1; version <= 40; ++version) {
        document.version = version;
        saver->schedule();
        ASSERT_TRUE(spinUntil([&] { return !saver->isPending(); }));
    }
    saver->flush();
    EXPECT_EQ(versionOnDisk(), 40);
    ASSERT_FALSE(disk.empty());
    EXPECT_TRUE(std::is_sorted(disk.begin(), disk.end())) << "an older document landed after a newer one";
    EXPECT_EQ(disk.back(), 40);
    // Told on the main loop as they come: none is told twice or after the flush's own.
    const auto told = outcomes.size();
    trellisbay::testing::drainMainLoop();
    EXPECT_EQ(outcomes.size(), told);
}

TEST_F(ConfigSaverTest, AFailedWriteIsToldOnTheMainLoopAndALaterOneClearsIt)
{
    auto saver = makeSaver(0ms);
    // A file where the folder should be makes the write fail.
    trellisbay::testing::writeFile(store.directory(), "in the way");
    saver->schedule();
    EXPECT_TRUE(outcomes.empty()) << "nothing is told from inside schedule";
    ASSERT_TRUE(spinUntil([&] { return !outcomes.empty(); }));
    EXPECT_NE(outcomes.back(), "ok");
    EXPECT_NE(outcomes.back().find(store.directory().string()), std::string::npos) << outcomes.back();

    fs::remove(store.directory());
    saver->schedule();
    ASSERT_TRUE(spinUntil([&] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes.back(), "ok");
}

TEST_F(ConfigSaverTest, FlushAndTheEndWriteWhatIsPending)
{
    auto saver = makeSaver(1h);
    document.version = 7;
    saver->schedule();
    saver->flush();
    EXPECT_FALSE(saver->isPending());
    EXPECT_EQ(versionOnDisk(), 7);
    EXPECT_EQ(outcomes, (std::vector<std::string> { "ok" })) << "told before flush returns";

    saver->flush();
    EXPECT_EQ(outcomes.size(), 1u) << "nothing pending: nothing written or told";

    document.version = 8;
    saver->schedule();
    saver.reset();
    EXPECT_EQ(versionOnDisk(), 8);
    EXPECT_EQ(outcomes.size(), 1u) << "the owner is going away: not told";
}

} // namespace
} // namespace trellisbay::app
