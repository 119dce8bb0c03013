#pragma once

// Decoders for message text: charsets with fixed fallbacks, RFC 2047 encoded
// words and quoted-printable. Pure functions; none of them fails.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trellisbay::mail {

class MIMEText {
public:
    MIMEText() = delete;

    // Bytes to UTF-8 text. Tries, in order: the named charset (when given
    // and known; surrounding quotes and spaces are ignored) accepting every
    // byte, strict UTF-8, Windows-1252, and UTF-8 with U+FFFD for every
    // ill-formed sequence. An empty or unknown name acts as no name.
    static std::string decode(std::string_view data, std::optional<std::string_view> charset = std::nullopt);
    static std::string decode(
        std::span<const std::uint8_t> data, std::optional<std::string_view> charset = std::nullopt);

    // Decodes every RFC 2047 encoded word (B and Q) in a header text; white
    // space between two adjacent encoded words is dropped, everything else
    // stays. Malformed words stay as written. Commas, quotes and angle
    // brackets mean nothing here, so it is safe on an unstructured header
    // (Subject) and on a single display name.
    static std::string decodeEncodedWords(std::string_view text);

    // The same decoding for one display name (phrase) of an address list.
    // Split the list first, then decode each name: a decoded name may hold
    // commas or angle brackets that must not split the list.
    static std::string decodeDisplayName(std::string_view name);

    // Quoted-printable to bytes. Soft line breaks (=LF, =CRLF) vanish, =XX in
    // either case gives the byte, every broken escape is kept as written.
    // With underscoreAsSpace (Q encoded words) "_" becomes a space.
    static std::vector<std::uint8_t> decodeQuotedPrintable(
        std::span<const std::uint8_t> data, bool underscoreAsSpace = false);
    static std::vector<std::uint8_t> decodeQuotedPrintable(
        std::string_view data, bool underscoreAsSpace = false);
};

} // namespace trellisbay::mail
