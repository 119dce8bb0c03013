#include "ui/mail/display_text.h"

#include <glib.h>

namespace trellisbay::ui {
namespace {

bool breaksTheLine(gunichar c)
{
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return true;
    switch (c) {
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0x202a: // embeddings and overrides
    case 0x202b:
    case 0x202c:
    case 0x202d:
    case 0x202e:
    case 0x2066: // isolates
    case 0x2067:
    case 0x2068:
    case 0x2069:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string displayLine(std::string_view text)
{
    // A NUL would end the walk below early; it is a control character like the others.
    std::string copy(text);
    for (char& c : copy) {
        if (c == '\0')
            c = '\n';
    }
    gchar* valid = g_utf8_make_valid(copy.data(), static_cast<gssize>(copy.size()));
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
        if (breaksTheLine(g_utf8_get_char(p))) {
            if (!inRun)
                out.push_back(' ');
            inRun = true;
        } else {
            out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
            inRun = false;
        }
    }
    g_free(valid);
    return out;
}

} // namespace trellisbay::ui
