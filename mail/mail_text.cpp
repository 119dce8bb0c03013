#include "mail/mail_text.h"

#include <algorithm>

namespace trellisbay::mail {

// CR, LF and NUL are single bytes that never occur inside a multi-byte UTF-8
// sequence, and every scalar above U+007F starts with a byte of 0x80 or more,
// so these work on bytes without decoding.

std::string MailText::flattenLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            if (!inRun)
                out.push_back(' ');
            inRun = true;
        } else {
            out.push_back(c);
            inRun = false;
        }
    }
    return out;
}

bool MailText::needsEncodedWord(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte >= 0x80;
    });
}

bool MailText::containsNonASCII(std::string_view text)
{
    return std::any_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string MailText::quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace trellisbay::mail
