// Opens an address in the application the desktop chose for it (the default browser for web pages).
#pragma once

#include <string>

namespace trellisbay::platform {

class UriLauncher {
public:
    virtual ~UriLauncher() = default;
    virtual void open(const std::string& uri) = 0;
};

// Through GIO: the portal inside a sandbox, the desktop's default handler otherwise.
class GioUriLauncher final : public UriLauncher {
public:
    void open(const std::string& uri) override;
    static GioUriLauncher& shared();
};

} // namespace trellisbay::platform
