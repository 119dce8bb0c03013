// Helpers shared by the tests: scratch folders and the peers started by tests/env.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trellisbay::testing {

// A fresh folder below the system's temporary directory, removed again with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The value of an environment variable that tests/env/run-with-peers exports, or nothing.
std::optional<std::string> peerSetting(const char* name);

// True when the tests run under tests/env/run-with-peers: then a missing peer is a failure, not a skip.
bool underPeerHarness();

// A port on loopback that nothing listens on.
int closedPort();

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace trellisbay::testing

// Skips a test that needs a peer when it runs outside the harness; fails it inside.
#define TRELLISBAY_REQUIRE_PEER(variable)                                                                    \
    do {                                                                                                     \
        if (!::trellisbay::testing::peerSetting(variable)) {                                                 \
            if (::trellisbay::testing::underPeerHarness())                                                   \
                FAIL() << "the harness did not provide " variable;                                           \
            GTEST_SKIP() << variable " is not set; run the tests through tests/env/run-with-peers";          \
        }                                                                                                    \
    } while (false)
