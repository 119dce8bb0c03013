#pragma once

// UTF-8 scanning shared by the mail text code: validation, stepping through
// scalars, and the two kinds of white space mail headers distinguish.

#include <cstddef>
#include <string>
#include <string_view>

namespace trellisbay::mail {

class Utf8 {
public:
    Utf8() = delete;

    // Well-formed UTF-8: no overlong forms, surrogates or values above
    // U+10FFFF, no truncated sequence. NUL bytes are allowed.
    static bool isValid(std::string_view text);

    // Decodes the scalar at pos and moves pos behind it. An ill-formed
    // sequence gives U+FFFD and moves pos past its maximal valid prefix
    // (at least one byte), so a loop always ends.
    static char32_t next(std::string_view text, std::size_t& pos);

    // UTF-8 with every ill-formed sequence replaced by U+FFFD.
    static std::string replaceInvalid(std::string_view text);

    static void append(std::string& out, char32_t scalar);

    // Unicode White_Space (line breaks included).
    static bool isWhiteSpace(char32_t scalar);

    // Tab and the space separators (general category Zs); no line breaks.
    static bool isBlank(char32_t scalar);

    // No byte above 0x7F.
    static bool isASCII(std::string_view text);
    // Unicode upper case ("ß" becomes "SS"); ASCII text takes a fast path, ill-formed text is kept.
    static std::string upper(std::string_view text);
    // The first `count` scalars of the text.
    static std::string_view prefix(std::string_view text, std::size_t count);
};

} // namespace trellisbay::mail
