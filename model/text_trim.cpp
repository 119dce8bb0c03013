#include "model/text_trim.h"

#include <glib.h>

namespace trellisbay::model {

namespace {

bool isHorizontalSpace(gunichar c)
{
    return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
}

bool isSpaceOrLineEnd(gunichar c)
{
    // g_unichar_isspace leaves out the vertical tab and NEXT LINE, which also end lines.
    return g_unichar_isspace(c) || c == 0x0B || c == 0x85;
}

// Invalid UTF-8 is never trimmed: the bytes stay for whoever reads the text next.
template <typename Predicate> std::string_view trim(std::string_view text, Predicate isTrimmed)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end) {
        gunichar c = g_utf8_get_char_validated(begin, end - begin);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !isTrimmed(c))
            break;
        begin = g_utf8_next_char(begin);
    }
    while (end > begin) {
        const char* last = end - 1;
        while (last > begin && (static_cast<unsigned char>(*last) & 0xC0) == 0x80)
            --last;
        gunichar c = g_utf8_get_char_validated(last, end - last);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !isTrimmed(c))
            break;
        end = last;
    }
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

} // namespace

std::string_view trimHorizontalSpace(std::string_view text)
{
    return trim(text, isHorizontalSpace);
}

std::string_view trimSpaceAndLineEnds(std::string_view text)
{
    return trim(text, isSpaceOrLineEnd);
}

} // namespace trellisbay::model
