// The mail passwords and the app lock's password record, kept in the desktop's secret store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "model/uuid.h"
#include "platform/secret_store.h"

namespace trellisbay::model {

enum class AppPasswordState {
    present,
    absent,
    unavailable, // the store could not say (missing, locked, failed): not the same as absent
};

// A set of functions around the secret store with one process-wide cache of the mail passwords read or
// written in this run. Safe from any thread: the cache has its own lock, which is never held while the
// store is asked, so two callers that miss at the same time may both read the store.
class KeychainStore {
public:
    KeychainStore() = delete;

    static constexpr const char* mailService = "de.pellworth.trellisbay.mail";
    static constexpr const char* lockService = "de.pellworth.trellisbay.lock";
    static constexpr const char* appPasswordAccount = "app-password";

    // The store every later call uses: the libsecret one until another is set, and again after nullptr.
    // Empties the cache.
    static void setSecretStore(std::shared_ptr<platform::SecretStore> store);

    static platform::SecretQuery query(std::string service, std::string account);
    // The data of the matching item; nothing when there is none or the store cannot be read.
    static std::optional<platform::SecretBytes> readData(
        const std::string& service, const std::string& account);

    // Nothing when no password is stored, the store cannot be read or the data is not UTF-8 text.
    static std::optional<std::string> mailPassword(const Uuid& serviceId);
    // Whether the store accepted the password; a failure leaves the cached password as it was.
    static bool setMailPassword(const std::string& password, const Uuid& serviceId);
    static void removeMailPassword(const Uuid& serviceId);

    static bool saveAppPassword(std::span<const std::uint8_t> record);
    // True only for present; the app lock should prefer appPasswordState, which tells an outage apart.
    static bool hasAppPassword();
    static AppPasswordState appPasswordState();
    static void removeAppPassword();
};

} // namespace trellisbay::model
