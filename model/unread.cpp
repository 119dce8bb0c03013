#include "model/unread.h"

#include <limits>

#include <glib.h>

#include "model/text_trim.h"

namespace trellisbay::model {

namespace {

constexpr int maxDigits = 5; // so the largest number read is 99999

struct NumberMatch {
    bool found = false;
    bool asciiOnly = true;
    std::int64_t value = 0;
};

// The first "(" + 1 to 5 decimal digits + optional "+" + ")" in the text. Digits are those of any
// script, as a regular expression's \d would take them; only ASCII digits give a value.
NumberMatch findNumber(std::string_view text)
{
    const char* const end = text.data() + text.size();
    for (std::size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
        NumberMatch match;
        int digits = 0;
        const char* p = text.data() + open + 1;
        while (p < end) {
            gunichar c = g_utf8_get_char_validated(p, end - p);
            if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !g_unichar_isdigit(c))
                break;
            if (++digits > maxDigits)
                break;
            if (c >= '0' && c <= '9')
                match.value = match.value * 10 + (c - '0');
            else
                match.asciiOnly = false;
            p = g_utf8_next_char(p);
        }
        if (digits < 1 || digits > maxDigits)
            continue;
        if (p < end && *p == '+')
            ++p;
        if (p < end && *p == ')') {
            match.found = true;
            return match;
        }
    }
    return {};
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

Unread Unread::fromTitle(std::optional<std::string_view> title)
{
    if (!title)
        return none();
    const std::string_view trimmed = trimHorizontalSpace(*title);
    if (trimmed.empty())
        return none();

    // Digits of another script match but do not read; then the title counts as if nothing had matched.
    const NumberMatch match = findNumber(trimmed);
    if (match.found && match.asciiOnly)
        return match.value > 0 ? count(match.value) : none();

    if (startsWith(trimmed, "!"))
        return count(1);
    for (std::string_view marker : { "*", "\u2022", "\u25CF" }) {
        if (startsWith(trimmed, marker))
            return dot();
    }
    return none();
}

Unread Unread::total(std::span<const Unread> states)
{
    std::int64_t sum = 0;
    bool anyDot = false;
    for (const Unread& state : states) {
        // Counts come from servers and page titles; an enormous one saturates instead of overflowing.
        if (state.kind() == Kind::count && state.number() > 0
            && __builtin_add_overflow(sum, state.number(), &sum))
            sum = std::numeric_limits<std::int64_t>::max();
        else if (state.kind() == Kind::dot)
            anyDot = true;
    }
    if (sum > 0)
        return count(sum);
    return anyDot ? dot() : none();
}

} // namespace trellisbay::model
