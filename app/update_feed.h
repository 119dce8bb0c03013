// The record of the update feed and the version rule, apart from the fetch so that outside text can be read
// without a network or a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellisbay::app {

struct UpdateRelease {
    std::string version;
    std::string url;
    std::optional<std::string> page;
    bool operator==(const UpdateRelease&) const = default;
};

// {"version": text, "url": text, "page": text or null or left out}; nothing for anything else. The addresses
// are not checked here.
std::optional<UpdateRelease> parseUpdateRecord(std::string_view body);

// The host of an address in its percent-encoded form; nothing when it does not parse or carries user
// information ("https://feed.host@elsewhere/" names elsewhere, and must not pass as ours).
std::optional<std::string> updateHost(std::string_view address);

// https on `feedHost`, without user information in the address.
bool isTrustedUpdateURL(std::string_view address, std::string_view feedHost);

// "1.10.0-beta" → 1, 10, 0: the leading ASCII digits of each dot-separated piece; a piece without them, or
// too large to hold, counts as 0.
std::vector<std::int64_t> versionComponents(std::string_view text);
bool isNewerVersion(std::string_view offered, std::string_view current);

} // namespace trellisbay::app
