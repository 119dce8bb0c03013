// Owner authentication through PAM for the user running the application.
#pragma once

#include <optional>
#include <string>

#include "platform/owner_authenticator.h"

namespace trellisbay::platform {

class PamAuthenticator final : public OwnerAuthenticator {
public:
    // `service` names the file in /etc/pam.d (a missing one falls back to "other"); `configDir`
    // replaces /etc/pam.d, for tests; `user` defaults to the user running the process.
    explicit PamAuthenticator(std::string service = "trellisbay", std::optional<std::string> configDir = {},
        std::optional<std::string> user = {});

    std::optional<std::string> unavailableReason() const override;
    AuthResult authenticate(std::string_view password) override;

private:
    std::string service_;
    std::optional<std::string> configDir_;
    std::optional<std::string> user_;
};

} // namespace trellisbay::platform
