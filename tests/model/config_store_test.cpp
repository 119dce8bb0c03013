/*
 * Exercises ConfigStore against real directories, checking file modes, exact bytes and the names
 * left behind as well as the returned status. The tests follow one cycle: save writes config.json,
 * load classifies what is there as missing, loaded or unreadable, and keepUnreadable moves a bad
 * file to a name stamped with seconds so that the next load finds nothing. Small helpers supply a
 * fixed clock, file modes and sorted listings, and each test works in its own ScratchDir. The
 * failure tests take away permissions or block the path and check that old data survives. The last
 * test forks a writer, kills it at varying moments and compares the surviving file with a document
 * rebuilt from its version number.
 */
#include "model/config_store.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <gtest/gtest.h>

#include "model/config_json.h"
#include "support/file_permissions.h"
#include "support/test_env.h"

namespace trellisbay::model {
namespace {

namespace fs = std::filesystem;
using testing::runObeyingPermissions;
using testing::ScratchDir;

constexpr std::int64_t kSeconds = 1767225600;
// The extra 750 ms tells truncation from rounding: a set-aside name must carry 1767225600, while
// rounding to the nearest second would give 1767225601.
const auto kFixedTime
    = std::chrono::system_clock::time_point(std::chrono::milliseconds(kSeconds * 1000 + 750));

// The store takes its time from the lambda, so set-aside names are predictable and two calls fall
// in the same second.
ConfigStore fixedClockStore(const fs::path& directory)
{
    return ConfigStore(directory, [] { return kFixedTime; });
}

// Gives the permission bits together with setuid, setgid and sticky. lstat looks at the path
// itself, so a symbolic link would not be followed. If the call fails, the test is marked failed
// and the zeroed struct yields 0.
unsigned mode(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Lists hidden names too, which is how stray temporary files show up in the comparisons.
std::vector<std::string> entries(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no order, so without the sort the comparisons with literal vectors
    // would depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

bool isTempName(const std::string& name)
{
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The trailing dot keeps config.json itself and names such as .config.jsonx from matching.
    return name.rfind(".config.json.", 0) == 0;
}

// Needs makeDefault to supply at least one realm, because realms[0] is used without a check.
AppConfig sampleConfig()
{
    AppConfig config = AppConfig::makeDefault();
    ServiceInstance service;
    service.typeID = "custom";
    service.name = "Wiki";
    service.customURL = "https://wiki.example/start";
    config.realms[0].services.push_back(service);
    config.selectedRealmID = config.realms[0].id;
    return config;
}

// Restores the umask when the test ends, also on failure.
class UmaskGuard {
public:
    // umask sets the new mask and returns the old one in a single call. The mask belongs to the
    // whole process, so leaving it changed would affect later tests.
    explicit UmaskGuard(mode_t mask)
        : previous_(::umask(mask))
    {
    }
    ~UmaskGuard() { ::umask(previous_); }

private:
    mode_t previous_;
};

// --- loading and saving --------------------------------------------------------------------------------

TEST(ConfigStore, DefaultDirectoryIsInTheUserConfigDir)
{
    // The expected parent comes from GLib, not a literal path, so the test holds wherever the
    // environment puts the user's config directory.
    EXPECT_EQ(ConfigStore::defaultDirectory(), fs::path(g_get_user_config_dir()) / "trellisbay");
}

TEST(ConfigStore, FirstSaveCreatesAPrivateFolderAndFile)
{
    ScratchDir scratch;
    const fs::path directory = scratch.path() / "config" / "trellisbay";
    ConfigStore store(directory);
    // An absent directory counts as missing, not as an error; neither level of the path exists
    // yet.
    EXPECT_EQ(store.load().status, ConfigStore::LoadStatus::missing);

    AppConfig config = sampleConfig();
    {
        UmaskGuard permissive(0); // the modes must not depend on the caller's umask
        ASSERT_EQ(store.save(config), std::nullopt);
    }
    // The intermediate folder is checked as well, since the save has to create both levels and
    // both must be private.
    EXPECT_EQ(mode(scratch.path() / "config"), 0700u);
    EXPECT_EQ(mode(directory), 0700u);
    EXPECT_EQ(mode(store.configPath()), 0600u);
    EXPECT_EQ(entries(directory), std::vector<std::string> { "config.json" });
    EXPECT_EQ(testing::readFile(store.configPath()), encodeConfig(config));

    ConfigStore::LoadResult loaded = store.load();
    ASSERT_EQ(loaded.status, ConfigStore::LoadStatus::loaded);
    ASSERT_TRUE(loaded.config);
    EXPECT_EQ(loaded.config->realms, config.realms);
    EXPECT_EQ(loaded.config->selectedRealmID, config.selectedRealmID);
}

TEST(ConfigStore, ExistingFolderKeepsItsModeAndAnOldFileBecomesPrivate)
{
    ScratchDir scratch;
    // Sets modes explicitly, so the starting point does not depend on the umask: the folder must
    // stay 0755 while the file goes from 0644 to 0600.
    fs::permissions(scratch.path(), fs::perms(0755));
    testing::writeFile(scratch.path() / "config.json", "{}");
    fs::permissions(scratch.path() / "config.json", fs::perms(0644));

    ConfigStore store(scratch.path());
    ASSERT_EQ(store.save(sampleConfig()), std::nullopt);
    EXPECT_EQ(mode(scratch.path()), 0755u);
    EXPECT_EQ(mode(store.configPath()), 0600u);
}

TEST(ConfigStore, LeftoverTemporaryFilesAreIgnoredAndRemovedOnSave)
{
    ScratchDir scratch;
    ConfigStore store(scratch.path());
    ASSERT_EQ(store.save(sampleConfig()), std::nullopt);
    // The name has the temporary prefix and the content is cut off mid-array, as an interrupted
    // save could leave it. notes.txt is the control: cleaning up must not touch unrelated files.
    testing::writeFile(scratch.path() / ".config.json.Ab12Cd", "{\"realms\": [");
    testing::writeFile(scratch.path() / "notes.txt", "kept");

    EXPECT_EQ(store.load().status, ConfigStore::LoadStatus::loaded);
    ASSERT_EQ(store.save(sampleConfig()), std::nullopt);
    EXPECT_EQ(entries(scratch.path()), (std::vector<std::string> { "config.json", "notes.txt" }));
}

// One way to make config.json unloadable. make receives the full path of the file, not the folder,
// so it can also create something that is not a regular file.
struct UnreadableCase {
    const char* name;
    std::function<void(const fs::path&)> make; // puts something at the config.json path
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string junk(std::size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

TEST(ConfigStore, UnreadableFilesAreReportedAndSetAsideUnchanged)
{
    auto text = [](std::string bytes) {
        // Captures the bytes by value because the inner lambda is stored in the table and runs
        // after the outer call has returned.
        return [bytes](const fs::path& path) { testing::writeFile(path, bytes); };
    };
    std::string full = testing::readFile(std::string(TRELLISBAY_TEST_DATA_DIR) + "/config/full.json");
    // Covers bad syntax, valid JSON of the wrong shape, great size, deep nesting and things that
    // are not files. The FIFO has no writer, so a load that did an ordinary blocking open or read
    // on it would hang the test.
    const UnreadableCase cases[] = {
        { "invalid JSON", text("{\"realms\": [}") },
        { "a JSON array", text("[{\"realms\": []}]") },
        { "empty file", text("") },
        { "truncated", text(full.substr(0, full.size() / 2)) },
        { "wrong types", text(R"({"acceptedDisclaimer": "yes"})") },
        { "service without dataStoreID",
            text(R"({"realms":[{"name":"W","services":[{"typeID":"t","name":"n"}]}]})") },
        { "50 MB of junk", text(junk(50u << 20)) },
        { "a million open brackets", text(std::string(1'000'000, '[')) },
        { "a directory", [](const fs::path& path) { fs::create_directory(path); } },
        { "a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        ConfigStore store = fixedClockStore(scratch.path());
        c.make(store.configPath());
        // Only a regular file has bytes to compare. Reading the FIFO here would block, so for it
        // and the directory only the move is checked.
        const bool regular = fs::is_regular_file(store.configPath());
        const std::string before = regular ? testing::readFile(store.configPath()) : "";

        ConfigStore::LoadResult result = store.load();
        EXPECT_EQ(result.status, ConfigStore::LoadStatus::unreadable);
        EXPECT_FALSE(result.config);
        EXPECT_FALSE(result.problem.empty());

        ASSERT_EQ(store.keepUnreadable(), std::nullopt);
        const std::string setAside = "config-unreadable-" + std::to_string(kSeconds) + ".json";
        // The listing must hold this one name: config.json has gone, and neither load nor
        // keepUnreadable has left anything else.
        EXPECT_EQ(entries(scratch.path()), std::vector<std::string> { setAside });
        if (regular) {
            EXPECT_EQ(testing::readFile(scratch.path() / setAside), before);
        }
        EXPECT_EQ(store.load().status, ConfigStore::LoadStatus::missing);
    }
}

TEST(ConfigStore, SetAsideNameUsesTheWholeSecondsOfNow)
{
    ScratchDir scratch;
    ConfigStore store(scratch.path());
    testing::writeFile(store.configPath(), "[]");
    // Truncates to whole seconds as the name should, so the two readings bracket the stamp even if
    // the second changes during the call.
    auto secondsNow = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const auto before = secondsNow();
    ASSERT_EQ(store.keepUnreadable(), std::nullopt);
    const auto after = secondsNow();

    std::vector<std::string> names = entries(scratch.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string prefix = "config-unreadable-";
    ASSERT_EQ(names[0].rfind(prefix, 0), 0u) << names[0];
    // The 5 is the length of ".json". For config-unreadable-1767225600.json, 33 characters less 18
    // for the prefix and 5 for the suffix leave 10 digits. The suffix itself is confirmed on the
    // next line.
    std::string digits = names[0].substr(prefix.size(), names[0].size() - prefix.size() - 5);
    ASSERT_EQ(names[0].substr(names[0].size() - 5), ".json");
    ASSERT_FALSE(digits.empty());
    EXPECT_NE(digits[0], '0');
    // stoll alone would accept a sign and stop quietly at a decimal point, so the digits are
    // checked before the value is compared.
    EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
    EXPECT_GE(std::stoll(digits), before);
    EXPECT_LE(std::stoll(digits), after);
}

TEST(ConfigStore, KeepUnreadableWithoutAFileDoesNothing)
{
    ScratchDir scratch;
    EXPECT_EQ(fixedClockStore(scratch.path()).keepUnreadable(), std::nullopt);
    EXPECT_TRUE(entries(scratch.path()).empty());
    // Here the folder is absent too; the call must succeed without creating it.
    EXPECT_EQ(fixedClockStore(scratch.path() / "never-made").keepUnreadable(), std::nullopt);
    EXPECT_FALSE(fs::exists(scratch.path() / "never-made"));
}

TEST(ConfigStore, SecondSetAsideInTheSameSecondFailsAndOverwritesNothing)
{
    ScratchDir scratch;
    ConfigStore store = fixedClockStore(scratch.path());
    testing::writeFile(store.configPath(), "first unreadable");
    ASSERT_EQ(store.keepUnreadable(), std::nullopt);
    // With the clock fixed, the second file would get the same name as the first. A plain POSIX
    // rename would silently replace the earlier file, so the store has to refuse and leave both in
    // place.
    testing::writeFile(store.configPath(), "second unreadable");

    std::optional<StoreError> error = store.keepUnreadable();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->description.empty());
    const fs::path first = scratch.path() / ("config-unreadable-" + std::to_string(kSeconds) + ".json");
    EXPECT_EQ(testing::readFile(first), "first unreadable");
    EXPECT_EQ(testing::readFile(store.configPath()), "second unreadable");
    EXPECT_EQ(entries(scratch.path()).size(), 2u);
}

// --- failures ------------------------------------------------------------------------------------------

TEST(ConfigStore, FailedSaveReportsAndKeepsTheOldFile)
{
    ScratchDir scratch;
    const std::string old = "{\"version\": 1}\n";

    struct Case {
        const char* name;
        // Gets a root folder made for this case alone. The directory returned need not exist.
        std::function<fs::path(const fs::path&)> prepare; // gives the store's directory
    };
    const Case cases[] = {
        { "read-only folder",
            [&](const fs::path& root) {
                fs::path directory = root / "ro";
                fs::create_directory(directory);
                testing::writeFile(directory / "config.json", old);
                // Mode 0500 still allows listing and reading, so the checks afterwards can look
                // inside, but no entry can be created, renamed or removed.
                fs::permissions(directory, fs::perms(0500));
                return directory;
            } },
        { "missing folder below a read-only one",
            [&](const fs::path& root) {
                fs::path parent = root / "ro-parent";
                fs::create_directory(parent);
                fs::permissions(parent, fs::perms(0500));
                return parent / "trellisbay";
            } },
        { "folder path names a file",
            [&](const fs::path& root) {
                testing::writeFile(root / "a-file", old);
                return root / "a-file" / "trellisbay";
            } },
        { "config.json is a directory",
            [&](const fs::path& root) {
                fs::path directory = root / "dir-in-the-way";
                // The folder is writable here, so a save may get as far as a temporary file before
                // the directory at config.json stops it. The temporary-name check below matters
                // most for this case.
                fs::create_directories(directory / "config.json");
                return directory;
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path root = scratch.path() / c.name;
        fs::create_directory(root);
        const fs::path directory = c.prepare(root);
        // Taken before the save, to decide whether there is old content to compare. It is true
        // only for the read-only folder case.
        const bool hadFile = fs::is_regular_file(directory / "config.json");

        // The callback turns the result into text, with an empty string standing for success, so
        // an empty description means the save went through when it should not have.
        std::string description = runObeyingPermissions([&] {
            auto error = ConfigStore(directory).save(sampleConfig());
            return error ? error->description : std::string();
        });
        EXPECT_FALSE(description.empty()) << "the save must fail";
        EXPECT_NE(description.find("could not be saved"), std::string::npos) << description;
        if (hadFile) {
            EXPECT_EQ(testing::readFile(directory / "config.json"), old);
        }
        if (fs::is_directory(directory)) {
            for (const auto& name : entries(directory))
                EXPECT_FALSE(isTempName(name)) << name;
        }
    }
    EXPECT_FALSE(
        fs::exists(scratch.path() / "missing folder below a read-only one" / "ro-parent" / "trellisbay"));
}

TEST(ConfigStore, SetAsideInAReadOnlyFolderFailsAndKeepsTheFile)
{
    ScratchDir scratch;
    const fs::path directory = scratch.path() / "ro";
    fs::create_directory(directory);
    testing::writeFile(directory / "config.json", "[]");
    fs::permissions(directory, fs::perms(0500));

    std::string description = runObeyingPermissions([&] {
        auto error = fixedClockStore(directory).keepUnreadable();
        return error ? error->description : std::string();
    });
    EXPECT_FALSE(description.empty());
    // The original name must be the only entry, so a failed move leaves no copy and no half-made
    // target.
    EXPECT_EQ(entries(directory), std::vector<std::string> { "config.json" });
}

// --- crash safety --------------------------------------------------------------------------------------

Uuid derivedId(std::int64_t generation, std::uint8_t index)
{
    // Bytes 0 to 7 hold the generation, lowest byte first, and byte 15 the index; the rest stay
    // zero. Generation 258 starts with 2, 1. The same inputs give the same id, which lets the
    // parent process rebuild what the child wrote.
    std::array<std::uint8_t, 16> bytes {};
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(generation >> (8 * i));
    bytes[15] = index;
    return Uuid(bytes);
}

// Sizes vary from one generation to the next so that a torn write would show.
AppConfig generation(std::int64_t n)
{
    AppConfig config;
    config.version = n;
    const int realms = 1 + static_cast<int>(n % 7);
    for (int r = 0; r < realms; ++r) {
        Realm realm;
        realm.id = derivedId(n, static_cast<std::uint8_t>(r));
        realm.name = "Realm " + std::to_string(n) + "/" + std::to_string(r);
        for (int s = 0; s < static_cast<int>((n + r) % 9); ++s) {
            ServiceInstance service;
            service.id = derivedId(n, static_cast<std::uint8_t>(100 + r * 10 + s));
            service.dataStoreID = derivedId(n, static_cast<std::uint8_t>(200 + r * 10 + s));
            service.typeID = "custom";
            service.name = std::string(static_cast<std::size_t>(1 + (n * 31 + s) % 200), 'x');
            realm.services.push_back(service);
        }
        config.realms.push_back(realm);
    }
    return config;
}

TEST(ConfigStore, KillingAWriterAtAnyMomentLeavesAWholeDocument)
{
    ScratchDir scratch;
    ConfigStore store(scratch.path());
    // Puts a whole document in place first, so each writer replaces an existing file.
    ASSERT_EQ(store.save(generation(0)), std::nullopt);

    std::mt19937 random(20261231);
    // Microseconds to wait between the child's first finished save and the kill, spreading the
    // kills over different stages of later saves.
    std::uniform_int_distribution<int> delay(0, 4000);
    for (int round = 1; round <= 200; ++round) {
        SCOPED_TRACE(round);
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop, so it cannot return into the test framework; only the
        // signal ends it.
        if (child == 0) {
            // Says when the first save is through, so every round writes something before the kill.
            for (std::int64_t n = round * 1'000'000LL;; ++n) {
                store.save(generation(n));
                if (started[1] >= 0) {
                    [[maybe_unused]] auto written = ::write(started[1], "s", 1);
                    ::close(started[1]);
                    // Marks the pipe as used, so the later passes only save.
                    started[1] = -1;
                }
            }
        }
        ::close(started[1]);
        char byte = 0;
        // The parent has closed its own write end, so if the child dies before its first save,
        // read returns 0 and the assertion fails instead of waiting forever.
        ASSERT_EQ(::read(started[0], &byte, 1), 1);
        ::close(started[0]);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Confirms that a signal ended the child, so the round really interrupted a running
        // writer.
        ASSERT_TRUE(WIFSIGNALED(status));

        ConfigStore::LoadResult result = store.load();
        ASSERT_EQ(result.status, ConfigStore::LoadStatus::loaded) << result.problem;
        const std::int64_t version = result.config->version;
        // Each round numbers its documents from its own million: round 3 starts at 3000000. A
        // lower version would mean that the file still came from an earlier round and this child's
        // finished save was lost.
        ASSERT_GE(version, round * 1'000'000LL);
        // Compares every byte, so a mixture of two generations fails even if it happens to parse.
        ASSERT_EQ(testing::readFile(store.configPath()), encodeConfig(generation(version)));
        ASSERT_EQ(mode(store.configPath()), 0600u);
        // A kill can strand a temporary file, so those names are allowed here, but nothing else
        // is.
        for (const auto& name : entries(scratch.path()))
            ASSERT_TRUE(name == "config.json" || isTempName(name)) << name;
    }

    // One undisturbed save must clear whatever the killed writers left.
    ASSERT_EQ(store.save(generation(1)), std::nullopt);
    EXPECT_EQ(entries(scratch.path()), std::vector<std::string> { "config.json" });
}

} // namespace
} // namespace trellisbay::model
