#include "mail/base64.h"

namespace trellisbay::mail {

namespace {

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
    return decodeDigits(digits);
}

std::optional<std::vector<std::uint8_t>> Base64::decodeLenient(std::string_view text)
{
    std::string digits;
    digits.reserve(text.size());
    bool padded = false;
    for (const char c : text) {
        if (c == '=') {
            padded = true;
            continue;
        }
        if (valueOf(c) < 0)
            continue;
        if (padded)
            return std::nullopt; // data after the padding: not one base64 text
        digits.push_back(c);
    }
    if (digits.size() % 4 == 1)
        return std::nullopt;
    return decodeDigits(digits);
}

} // namespace trellisbay::mail
