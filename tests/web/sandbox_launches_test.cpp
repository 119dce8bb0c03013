// Telling from the process table whether one of WebKit's sandboxes is still being started.
#include "web/sandbox_launches.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace trellisbay::web {
namespace {

// Builds a made-up process table in a scratch directory, laid out like Linux's /proc with one stat
// file per process, and asks sandboxStarting whether a launch below a given pid is still under
// way. Each case pairs a table with the expected answer, and the parameterised test turns it into
// files, adds entries that must be skipped and compares. A separate plain test asks about the
// running test process itself.
struct Process {
    pid_t pid;
    pid_t parent;
    std::string name;
    // As in a stat file: S is sleeping, Z is a process that has ended but has not been reaped by
    // its parent.
    char state = 'S';
};

struct Case {
    const char* what;
    std::vector<Process> table;
    bool starting;
};

constexpr pid_t kUs = 100;

class SandboxLaunchesTest : public ::testing::TestWithParam<Case> { };

TEST_P(SandboxLaunchesTest, ReadsTheProcessTable)
{
    trellisbay::testing::ScratchDir proc;
    const auto entry = [&](const std::string& name) {
        std::filesystem::create_directories(proc.path() / name);
        return proc.path() / name / "stat";
    };
    for (const Process& process : GetParam().table) {
        // The process { 201, 200, "a) (b c" } becomes "201 (a) (b c) S 200 1 1 ...". The name ends
        // at the last closing parenthesis; reading up to the first would take the state and parent
        // from the wrong place.
        trellisbay::testing::writeFile(entry(std::to_string(process.pid)),
            std::to_string(process.pid) + " (" + process.name + ") " + process.state + " "
                + std::to_string(process.parent) + " 1 1 0 -1 4194560 100 0 0 0\n");
    }
    // Entries of the table that are no processes.
    trellisbay::testing::writeFile(entry("self"), "garbage");
    // The numeric name makes this look like a process, so only its content can rule it out.
    trellisbay::testing::writeFile(entry("42"), "42 no parenthesis");
    EXPECT_EQ(sandboxStarting(kUs, proc.path()), GetParam().starting) << GetParam().what;
}

// Linux cuts process names to 15 characters, hence "WebKitWebProces" and "WebKitNetworkPr".
INSTANTIATE_TEST_SUITE_P(Tables, SandboxLaunchesTest,
    ::testing::Values(Case { "nothing below us", { { kUs, 1, "app" } }, false },
        Case { "a launcher still binding folders", { { 200, kUs, "bwrap" } }, true },
        Case { "its namespace's first process still binding",
            { { 200, kUs, "bwrap" }, { 201, 200, "bwrap" } }, true },
        Case { "the web process runs",
            { { 200, kUs, "bwrap" }, { 201, 200, "bwrap" }, { 202, 201, "WebKitWebProces" } }, false },
        Case { "one of two launches still binding",
            { { 200, kUs, "bwrap" }, { 201, 200, "bwrap" }, { 202, 201, "xdg-dbus-proxy" },
                { 300, kUs, "bwrap" }, { 301, 300, "bwrap" } },
            true },
        Case { "an ended launcher", { { 200, kUs, "bwrap", 'Z' } }, false },
        Case { "a launch that failed: its inner launcher ended",
            { { 200, kUs, "bwrap" }, { 201, 200, "bwrap", 'Z' } }, false },
        Case { "another program's launcher", { { 200, 7, "bwrap" }, { 201, 200, "bwrap" } }, false },
        Case { "a program whose name holds parentheses and spaces",
            { { 200, kUs, "bwrap" }, { 201, 200, "a) (b c" } }, false },
        Case { "a program of ours not a launcher", { { 200, kUs, "WebKitNetworkPr" } }, false }));

TEST(SandboxLaunches, ThisProcessStartsNoSandbox)
{
    EXPECT_FALSE(sandboxStarting(getpid()));
}

} // namespace
} // namespace trellisbay::web
