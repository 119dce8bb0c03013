#pragma once

// The allow-list of character sets a message may name, and strict decoding
// by name. A name from a message never reaches iconv unless it is on the list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trellisbay::mail {

class Charsets {
public:
    Charsets() = delete;

    // The canonical name of a known charset or alias, ignoring case
    // ("latin1" → "ISO-8859-1"); nothing for an unknown name.
    static std::optional<std::string> canonicalName(std::string_view name);

    // Decodes the bytes with the named charset to UTF-8. Nothing when the
    // name is unknown or some byte sequence is invalid in that charset.
    static std::optional<std::string> decode(std::string_view data, std::string_view name);

    // Windows-1252 to UTF-8; every byte is accepted (the five bytes the code
    // page leaves undefined map to the C1 controls of the same value).
    static std::string decodeWindows1252(std::string_view data);

    // Every canonical name on the list.
    static std::vector<std::string> knownNames();
};

} // namespace trellisbay::mail
