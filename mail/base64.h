#pragma once

// Base64 with the standard RFC 4648 alphabet and "=" padding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trellisbay::mail {

class Base64 {
public:
    Base64() = delete;

    // Encodes with "=" padding. With lineLength > 0 the output is cut into
    // lines of that many characters joined by CR LF, without a line end after
    // the last line (message bodies use 76); 0 gives one line (encoded words,
    // SASL credentials).
    static std::string encode(std::span<const std::uint8_t> data, std::size_t lineLength = 0);
    static std::string encode(std::string_view data, std::size_t lineLength = 0);

    // Strict: only alphabet characters, length a multiple of four, at most
    // two "=" and only at the end. Anything else gives nothing.
    static std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

    // For bodies: every character outside the alphabet (line breaks, blanks,
    // stray bytes) is ignored; missing final padding is accepted. Gives
    // nothing when what is left cannot be base64 (a lone trailing character,
    // data after the padding).
    static std::optional<std::vector<std::uint8_t>> decodeLenient(std::string_view text);
};

} // namespace trellisbay::mail
