// The user agent that service sessions send by default.
#pragma once

namespace trellisbay::web {

// Sent when the instance has no user agent of its own.
inline constexpr const char* kDefaultUserAgent
    = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/26.0 Safari/605.1.15";

} // namespace trellisbay::web
