/*
 * Builds and checks records laid out as salt, then hash. makePasswordRecord and passwordMatches
 * both go through derivePasswordHash, so changing its digest or iteration count makes records
 * created earlier stop matching. No state is kept between calls, and failures come back as false
 * or an empty optional.
 */
#include "app/password_record.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace trellisbay::app {

bool secureRandomBytes(std::span<std::uint8_t> out)
{
    // RAND_bytes takes an int count, so a larger size would be garbled by the cast below.
    if (out.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::optional<platform::SecretBytes> derivePasswordHash(
    std::string_view password, std::span<const std::uint8_t> salt)
{
    if (password.size() > static_cast<std::size_t>(INT_MAX)
        || salt.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    platform::SecretBytes hash(passwordHashSize);
    // OpenSSL reads a null pointer of length 0 as "no password", which is what an empty text is.
    const int ok = PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
        static_cast<int>(salt.size()), passwordIterations, EVP_sha256(), static_cast<int>(hash.size()),
        hash.data());
    if (ok != 1)
        return std::nullopt;
    return hash;
}

std::optional<platform::SecretBytes> makePasswordRecord(std::string_view password, const RandomBytes& random)
{
    platform::SecretBytes record(passwordRecordSize);
    // A view into the record, not a copy: the generator fills bytes 0 to 15 in place, and the hash
    // later lands in bytes 16 to 47.
    const std::span<std::uint8_t> salt(record.data(), passwordSaltSize);
    if (!random || !random(salt))
        return std::nullopt;
    auto hash = derivePasswordHash(password, salt);
    if (!hash)
        return std::nullopt;
    std::copy(hash->begin(), hash->end(), record.begin() + passwordSaltSize);
    return record;
}

bool passwordMatches(std::string_view password, std::span<const std::uint8_t> record)
{
    // Must come before the split, since first() and subspan() are undefined on a span shorter than
    // 16 bytes.
    if (record.size() != passwordRecordSize)
        return false;
    const auto salt = record.first(passwordSaltSize);
    const auto expected = record.subspan(passwordSaltSize);
    auto derived = derivePasswordHash(password, salt);
    if (!derived)
        return false;
    // Visits every byte, so the time does not tell where the first difference lies.
    return CRYPTO_memcmp(expected.data(), derived->data(), passwordHashSize) == 0;
}

} // namespace trellisbay::app
