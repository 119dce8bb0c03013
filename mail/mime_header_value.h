// Structured header values (Content-Type, Content-Disposition): the main value and its parameters,
// with RFC 2231 extended values and continuations.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace trellisbay::mail {

struct MIMEHeaderValue {
    std::string value; // the main value, trimmed and lower-cased
    std::map<std::string, std::string> parameters; // lower-case names, values without their quotes

    bool operator==(const MIMEHeaderValue&) const = default;

    static MIMEHeaderValue parse(std::string_view text);

    // One RFC 2231 extended value: the charset'language' prefix is dropped and the rest percent-decoded
    // as UTF-8; text that does not decode is kept as written.
    static std::string decodeExtendedValue(std::string_view text);

    // A token (a type, a parameter name, a transfer encoding) as it is compared: trimmed, its letters in
    // lower case. MIME tokens are ASCII, and only ASCII letters are case-folded.
    static std::string token(std::string_view text);
};

} // namespace trellisbay::mail
