// The application password's record: a random salt and a PBKDF2-HMAC-SHA256 hash of the password, never
// the password itself. Deriving takes a noticeable moment by design: call these off the main loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/secret_store.h"

namespace trellisbay::app {

inline constexpr std::size_t passwordSaltSize = 16;
inline constexpr std::size_t passwordHashSize = 32;
inline constexpr std::size_t passwordRecordSize = passwordSaltSize + passwordHashSize;
inline constexpr int passwordIterations = 310'000;

// Fills the buffer with secure random bytes; false when the generator could not.
using RandomBytes = std::function<bool(std::span<std::uint8_t>)>;

// The system's secure generator (OpenSSL's DRBG, seeded by the kernel).
bool secureRandomBytes(std::span<std::uint8_t> out);

// PBKDF2 with HMAC-SHA256 over the password's UTF-8 bytes as given (no normalisation, no trimming);
// 32 bytes, or nothing when the derivation failed.
std::optional<platform::SecretBytes> derivePasswordHash(
    std::string_view password, std::span<const std::uint8_t> salt);

// A new 48-byte record with a fresh salt; nothing when the generator or the derivation failed, so that no
// record with a predictable salt is ever stored.
std::optional<platform::SecretBytes> makePasswordRecord(
    std::string_view password, const RandomBytes& random = secureRandomBytes);

// Whether the password is the one the record was made from. A record of any other length than 48 bytes
// never matches; the comparison takes the same time wherever the hashes differ.
bool passwordMatches(std::string_view password, std::span<const std::uint8_t> record);

} // namespace trellisbay::app
