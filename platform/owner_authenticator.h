// Proves that the person at the keyboard is the owner of the desktop session.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trellisbay::platform {

struct AuthResult {
    enum class Outcome {
        success,
        failed, // the system checked and said no
        cancelled, // the user or the system broke the check off
        unavailable, // the system cannot check the owner at all
    };
    Outcome outcome = Outcome::failed;
    std::string message; // the system's description when it did not succeed

    bool operator==(const AuthResult&) const = default;
};

class OwnerAuthenticator {
public:
    virtual ~OwnerAuthenticator() = default;

    // Nothing when the owner can be checked; otherwise why not.
    virtual std::optional<std::string> unavailableReason() const = 0;
    // Checks the typed password (or whatever else the system's stack asks for). Blocks: call it off
    // the main thread.
    virtual AuthResult authenticate(std::string_view password) = 0;
};

} // namespace trellisbay::platform
