#include "web/text_helper.h"

#include <climits>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "model/text_trim.h"

namespace trellisbay::web {

namespace {

// Walks at most `limit` grapheme clusters; answers the byte offset reached and how many were passed.
// An ICU failure falls back to a code point walk so that a cut never splits a UTF-8 sequence.
std::pair<std::size_t, std::size_t> walkCharacters(std::string_view text, std::size_t limit)
{
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        text = text.substr(0, static_cast<std::size_t>(INT32_MAX));
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status))
        ubrk_setUText(breaks, utext, &status);
    std::size_t offset = 0;
    std::size_t passed = 0;
    if (U_SUCCESS(status)) {
        ubrk_first(breaks);
        while (passed < limit) {
            int32_t next = ubrk_next(breaks);
            if (next == UBRK_DONE)
                break;
            offset = static_cast<std::size_t>(next);
            ++passed;
        }
    } else {
        while (passed < limit && offset < text.size()) {
            ++offset;
            while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
                ++offset;
            ++passed;
        }
    }
    ubrk_close(breaks);
    utext_close(utext);
    return { offset, passed };
}

} // namespace

std::optional<std::string> nonEmptyTrimmed(std::string_view text)
{
    std::string_view trimmed = model::trimSpaceAndLineEnds(text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::string cutToCharacters(std::string_view text, std::size_t limit)
{
    // Every character takes at least one byte.
    if (text.size() <= limit)
        return std::string(text);
    return std::string(text.substr(0, walkCharacters(text, limit).first));
}

std::size_t countCharacters(std::string_view text, std::size_t limit)
{
    return walkCharacters(text, limit + 1).second;
}

} // namespace trellisbay::web
