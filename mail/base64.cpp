/*
 * Converts bytes to base64 text and back, with two readers that differ in what they tolerate. The
 * encoder builds one unbroken string first and cuts it into lines afterwards, so the line length
 * has no effect on the digits. The strict reader checks the whole text before handing its digits
 * to decodeDigits, while the lenient one classifies and decodes in a single pass through its own
 * lookup table. Both give an empty vector for empty text, which is distinct from the "nothing"
 * that reports a failure.
 */
#include "mail/base64.h"

#include <array>

namespace trellisbay::mail {

namespace {

// The position of a character is its six-bit value. The lenient table is built from this string,
// but valueOf spells out the same order as ranges, so the two have to agree.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Decodes alphabet characters only; count % 4 must not be 1.
std::vector<std::uint8_t> decodeDigits(std::string_view digits)
{
    std::vector<std::uint8_t> out;
    out.reserve(digits.size() / 4 * 3 + 2);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : digits) {
        // Bits already written out stay in the buffer and are shifted off the top; the mask below
        // picks out the current byte. "TWE" (19, 22, 4) gives 'M' after the second digit with 4
        // bits left over, then 'a' with 2 left over, which are dropped.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(valueOf(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace

std::string Base64::encode(std::span<const std::uint8_t> data, std::size_t lineLength)
{
    std::string encoded;
    encoded.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        encoded.push_back(kAlphabet[(v >> 18) & 63]);
        encoded.push_back(kAlphabet[(v >> 12) & 63]);
        encoded.push_back(kAlphabet[(v >> 6) & 63]);
        encoded.push_back(kAlphabet[v & 63]);
    }
    // Zero, one or two bytes remain here. One byte fills two digits and two bytes fill three, so
    // "M" becomes "TQ==" and "Ma" becomes "TWE=".
    if (i + 1 == data.size()) {
        const std::uint32_t v = data[i] << 16;
        encoded.push_back(kAlphabet[(v >> 18) & 63]);
        encoded.push_back(kAlphabet[(v >> 12) & 63]);
        encoded.append("==");
    } else if (i + 2 == data.size()) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        encoded.push_back(kAlphabet[(v >> 18) & 63]);
        encoded.push_back(kAlphabet[(v >> 12) & 63]);
        encoded.push_back(kAlphabet[(v >> 6) & 63]);
        encoded.push_back('=');
    }
    if (lineLength == 0 || encoded.size() <= lineLength)
        return encoded;

    std::string lines;
    lines.reserve(encoded.size() + encoded.size() / lineLength * 2);
    for (std::size_t pos = 0; pos < encoded.size(); pos += lineLength) {
        if (pos > 0)
            lines.append("\r\n");
        // append stops at the end of the string, so the last line may be short: 58 bytes encode to
        // 80 characters, cut into 76 and 4.
        lines.append(encoded, pos, lineLength);
    }
    return lines;
}

std::string Base64::encode(std::string_view data, std::size_t lineLength)
{
    return encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
        lineLength);
}

std::optional<std::vector<std::uint8_t>> Base64::decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view digits = text.substr(0, text.size() - padding);
    for (const char c : digits) {
        if (valueOf(c) < 0)
            return std::nullopt; // also a third "=" or one in the middle
    }
    // A multiple of four less zero, one or two "=" leaves a remainder of 0, 3 or 2, never the 1
    // that decodeDigits rules out.
    return decodeDigits(digits);
}

std::optional<std::vector<std::uint8_t>> Base64::decodeLenient(std::string_view text)
{
    static const auto table = [] {
        std::array<signed char, 256> t {};
        t.fill(-1);
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        t['='] = -2;
        return t;
    }();
    // One pass over the text into a buffer sized for the most it can hold: attachments are the
    // bulk of large messages, and this is where reading them spends its time.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    // Writes through this pointer are not bounds-checked and rely on the size above: 7 digits
    // reserve 6 bytes and write 5.
    std::uint8_t* o = out.data();
    std::uint32_t buffer = 0;
    int count = 0;
    bool padded = false;
    for (const char c : text) {
        const int v = table[static_cast<unsigned char>(c)];
        if (v >= 0) {
            if (padded)
                return std::nullopt;
            buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
            if (++count == 4) {
                *o++ = static_cast<std::uint8_t>(buffer >> 16);
                *o++ = static_cast<std::uint8_t>(buffer >> 8);
                *o++ = static_cast<std::uint8_t>(buffer);
                count = 0;
                buffer = 0;
            }
        } else if (v == -2) {
            // Padding is remembered but not counted, so "TQ", "TQ=" and "TQ==" all read as "M".
            padded = true;
        }
    }
    if (count == 1)
        return std::nullopt;
    // Two digits hold 12 bits, of which the low 4 are filler; three hold 18, with 2 of filler.
    if (count == 2)
        *o++ = static_cast<std::uint8_t>(buffer >> 4);
    else if (count == 3) {
        *o++ = static_cast<std::uint8_t>(buffer >> 10);
        *o++ = static_cast<std::uint8_t>(buffer >> 2);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace trellisbay::mail
