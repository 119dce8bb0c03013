// The count shown on the application's launcher icon, for docks that show one.
#pragma once

#include <cstdint>
#include <optional>

namespace trellisbay::platform {

class LauncherBadge {
public:
    virtual ~LauncherBadge() = default;

    // Nothing hides the badge; a count shows it.
    virtual void setCount(std::optional<std::int64_t> count) = 0;
};

} // namespace trellisbay::platform
