// The update feed is read from the network: any body must give a release or nothing, and the version rule
// must order whatever versions it names.
#include "app/update_feed.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

#define check(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "update_feed_fuzz: %s (line %d)\n", #condition, __LINE__);                  \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

constexpr std::string_view feedHost = "updates.pellworth.de";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace trellisbay::app;
    // The fetch stops at this size; nothing longer is ever parsed.
    if (size > 65536)
        return 0;
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    if (const std::optional<UpdateRelease> release = parseUpdateRecord(body)) {
        check(release->version.size() <= size && release->url.size() <= size);
        for (const std::string* address : { &release->url, release->page ? &*release->page : nullptr }) {
            if (address && isTrustedUpdateURL(*address, feedHost))
                check(address->starts_with("https:") && updateHost(*address) == feedHost);
        }
        check(!isNewerVersion(release->version, release->version));
        for (std::string_view current : { "0.1.0", "1.10", "" }) {
            const bool newer = isNewerVersion(release->version, current);
            check(!(newer && isNewerVersion(current, release->version)));
        }
    }

    // The body itself as a version and as an address.
    const std::vector<std::int64_t> components = versionComponents(body);
    for (std::int64_t component : components)
        check(component >= 0);
    check(components.size() <= size / 2 + 1);
    check(!isNewerVersion(body, body));
    if (isTrustedUpdateURL(body, feedHost))
        check(body.starts_with("https:"));
    return 0;
}
