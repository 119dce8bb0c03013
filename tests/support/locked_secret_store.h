// A keyring that refuses every request, as a locked or unreachable one does. Only unit tests fake this
// seam; the others use the harness's Secret Service.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/secret_store.h"

namespace trellisbay::testing {

class LockedSecretStore final : public platform::SecretStore {
protected:
    platform::SecretReadResult readItem(const platform::SecretQuery&) override
    {
        return { platform::SecretStatus::unavailable, {}, "the keyring is locked" };
    }
    platform::SecretResult writeItem(
        const platform::SecretQuery&, std::span<const std::uint8_t>, const std::string&) override
    {
        return { platform::SecretStatus::unavailable, "the keyring is locked" };
    }
    platform::SecretResult removeItem(const platform::SecretQuery&) override
    {
        return { platform::SecretStatus::unavailable, "the keyring is locked" };
    }
};

} // namespace trellisbay::testing
