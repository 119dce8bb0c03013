/*
 * Lets the JSON library quote the text, then rewrites the finished literal byte by byte, so the
 * backslashes added here are not escaped again.
 */
#include "web/script_text.h"

#include <nlohmann/json.hpp>

namespace trellisbay::web {

std::string scriptStringLiteral(std::string_view text)
{
    // Non-ASCII stays raw UTF-8, which the three-byte match below relies on; the replace handler
    // keeps invalid bytes from throwing.
    const std::string json
        = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(json.size() + 16);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '>') {
            out += "\\u003e";
        } else if (c == '&') {
            out += "\\u0026";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80'
            && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // With the loop's own step this passes all three bytes, E2 80 A8 or E2 80 A9.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace trellisbay::web
