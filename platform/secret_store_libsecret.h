// SecretStore on the freedesktop Secret Service (gnome-keyring and others) through libsecret.
#pragma once

#include <chrono>
#include <mutex>

#include "platform/secret_store.h"

typedef struct _SecretService SecretService;

namespace trellisbay::platform {

// Items carry the schema name below and the string attributes "service" and "account"; new items go into
// the default collection and keep their data as an "application/octet-stream" secret.
//
// The store never asks the user anything: a locked keyring, or anything else that would need a prompt,
// answers unavailable instead of waiting for a dialog. Every call gives up after `deadline`.
class SecretStoreLibsecret final : public SecretStore {
public:
    static constexpr const char* schemaName = "de.pellworth.trellisbay.Secret";

    explicit SecretStoreLibsecret(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    ~SecretStoreLibsecret() override;
    SecretStoreLibsecret(const SecretStoreLibsecret&) = delete;
    SecretStoreLibsecret& operator=(const SecretStoreLibsecret&) = delete;

protected:
    SecretReadResult readItem(const SecretQuery& query) override;
    SecretResult writeItem(
        const SecretQuery& query, std::span<const std::uint8_t> data, const std::string& label) override;
    SecretResult removeItem(const SecretQuery& query) override;

private:
    class Call;

    std::chrono::milliseconds deadline_;
    std::mutex mutex_; // guards service_ only; never held across a call to the service
    SecretService* service_ = nullptr; // owned; opened on first use, dropped after a failure
};

} // namespace trellisbay::platform
