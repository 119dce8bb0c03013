/*
 * Creates 128-bit identifiers from kernel randomness and converts them to and from text. Random
 * bytes come from getrandom, or from /dev/urandom when that call is missing, and the process
 * aborts if neither fills the buffer. Parsing accepts both letter cases while writing uses upper
 * case, so text may change its case on a round trip, but the bytes do not.
 */
#include "model/uuid.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <glib.h>
#include <sys/random.h>
#include <unistd.h>

namespace trellisbay::model {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isHyphenPosition(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

// /dev/urandom for kernels without getrandom(2); same pool, just slower to reach.
bool readUrandom(std::uint8_t* out, std::size_t size)
{
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done == size;
}

void fillRandom(std::uint8_t* out, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        // A call may deliver fewer bytes than asked for, so the loop continues behind those
        // already filled.
        ssize_t got = ::getrandom(out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOSYS && readUrandom(out + done, size - done))
                return;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    if (done == size)
        return;
    // Identities must never repeat; running on with guessable or zero bytes would be worse than stopping.
    std::fprintf(stderr, "trellisbay: the system's random source failed: %s\n", std::strerror(errno));
    std::abort();
}

} // namespace

Uuid Uuid::random()
{
    std::array<std::uint8_t, 16> bytes;
    fillRandom(bytes.data(), bytes.size());
    // The upper four bits are replaced and the lower four stay random: 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Only the top two bits are fixed, so 0xFF becomes 0xBF and this byte's first digit is 8, 9, A
    // or B.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes {};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-')
                return std::nullopt;
            continue;
        }
        int value = g_ascii_xdigit_value(text[i]);
        if (value < 0)
            return std::nullopt;
        // The first digit of a pair fills the upper half, the second the lower: "4F" gives 0x40,
        // then 0x4F. Without the four hyphens 32 digits remain, so the index ends at 15.
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return Uuid(bytes);
}

std::string Uuid::str() const
{
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Hyphens go before these bytes, after 8, 12, 16 and 20 digits, which gives the text
        // positions that isHyphenPosition checks.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(kHexDigits[bytes_[i] >> 4]);
        out.push_back(kHexDigits[bytes_[i] & 0x0F]);
    }
    return out;
}

bool Uuid::isNil() const
{
    for (auto byte : bytes_) {
        if (byte != 0)
            return false;
    }
    return true;
}

} // namespace trellisbay::model

std::size_t std::hash<trellisbay::model::Uuid>::operator()(const trellisbay::model::Uuid& id) const noexcept
{
    // The bytes are random already; folding them is enough.
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        high = (high << 8) | id.bytes()[i];
        low = (low << 8) | id.bytes()[i + 8];
    }
    // Multiplying one half first keeps the two apart; a plain XOR would give zero whenever both
    // halves are equal.
    return static_cast<std::size_t>(high ^ (low * 0x9E3779B97F4A7C15ULL));
}
