#include "mail/utf8.h"

#include <glib.h>
#include <memory>

#include <unicode/uchar.h>

namespace trellisbay::mail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Length of the maximal well-formed prefix of the sequence at pos, and the
// scalar when the sequence is complete (Unicode table 3-7).
struct Step {
    std::size_t length;
    char32_t scalar;
    bool valid;
};

Step decodeAt(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
        return { 1, lead, true };

    std::size_t need = 0;
    char32_t scalar = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        scalar = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        scalar = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        scalar = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return { 1, kReplacement, false };
    }

    std::size_t length = 1;
    for (std::size_t k = 0; k < need; ++k) {
        const std::size_t i = pos + 1 + k;
        if (i >= text.size())
            return { length, kReplacement, false };
        const unsigned char b = byte(i);
        const unsigned char lo = k == 0 ? low : 0x80;
        const unsigned char hi = k == 0 ? high : 0xBF;
        if (b < lo || b > hi)
            return { length, kReplacement, false };
        scalar = (scalar << 6) | (b & 0x3F);
        ++length;
    }
    return { length, scalar, true };
}

} // namespace

bool Utf8::isValid(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Step step = decodeAt(text, pos);
        if (!step.valid)
            return false;
        pos += step.length;
    }
    return true;
}

char32_t Utf8::next(std::string_view text, std::size_t& pos)
{
    const Step step = decodeAt(text, pos);
    pos += step.length;
    return step.scalar;
}

std::string Utf8::replaceInvalid(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Step step = decodeAt(text, pos);
        if (step.valid)
            out.append(text.substr(pos, step.length));
        else
            append(out, kReplacement);
        pos += step.length;
    }
    return out;
}

void Utf8::append(std::string& out, char32_t scalar)
{
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        scalar = kReplacement;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

bool Utf8::isWhiteSpace(char32_t scalar)
{
    return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

bool Utf8::isBlank(char32_t scalar)
{
    return scalar == '\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

bool Utf8::isASCII(std::string_view text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

std::string Utf8::upper(std::string_view text)
{
    if (isASCII(text)) {
        std::string result(text);
        for (char& c : result) {
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        }
        return result;
    }
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return std::string(text);
    std::unique_ptr<gchar, decltype(&g_free)> result(g_utf8_strup(text.data(), gssize(text.size())), &g_free);
    return result ? std::string(result.get()) : std::string(text);
}

std::string_view Utf8::prefix(std::string_view text, std::size_t count)
{
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count && pos < text.size(); ++i)
        next(text, pos);
    return text.substr(0, pos);
}

} // namespace trellisbay::mail
