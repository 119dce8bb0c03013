/*
 * Reads the release record from JSON text, checks addresses against the feed's host and orders
 * version numbers. The functions work on their arguments alone and keep no state;
 * isTrustedUpdateURL() builds on updateHost(), and isNewerVersion() on versionComponents().
 */
#include "app/update_feed.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace trellisbay::app {

std::optional<UpdateRelease> parseUpdateRecord(std::string_view body)
{
    try {
        // Malformed text, a missing key and a wrong type all throw and end in the one handler, so
        // a numeric page rejects the whole record, while a null page just stays empty.
        const auto json = nlohmann::json::parse(body);
        UpdateRelease release;
        release.version = json.at("version").get<std::string>();
        release.url = json.at("url").get<std::string>();
        if (json.contains("page") && !json["page"].is_null())
            release.page = json["page"].get<std::string>();
        return release;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> updateHost(std::string_view address)
{
    GError* error = nullptr;
    // The copy supplies the terminating null that g_uri_parse needs and a string_view does not
    // promise.
    GUri* uri = g_uri_parse(std::string(address).c_str(), G_URI_FLAGS_ENCODED, &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::optional<std::string> host;
    if (!g_uri_get_userinfo(uri) && g_uri_get_host(uri))
        host = g_uri_get_host(uri);
    g_uri_unref(uri);
    return host;
}

bool isTrustedUpdateURL(std::string_view address, std::string_view feedHost)
{
    // The scheme test is case-sensitive, and an empty feedHost matches nothing.
    if (!address.starts_with("https:") || feedHost.empty())
        return false;
    auto host = updateHost(address);
    return host && *host == feedHost;
}

std::vector<std::int64_t> versionComponents(std::string_view text)
{
    std::vector<std::int64_t> components;
    while (!text.empty()) {
        // Without a dot, find returns npos and end becomes the whole length; the second clamp then
        // empties text instead of stepping past its end.
        std::size_t end = std::min(text.find('.'), text.size());
        std::string_view piece = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Empty pieces add no component: 1..2 gives 1, 2.
        if (piece.empty())
            continue;
        std::int64_t value = 0;
        bool valid = true;
        std::size_t digits = 0;
        while (digits < piece.size() && g_ascii_isdigit(piece[digits])) {
            if (__builtin_mul_overflow(value, 10, &value)
                || __builtin_add_overflow(value, piece[digits] - '0', &value))
                valid = false;
            ++digits;
        }
        // A run of digits of another script stops the ASCII run too and reads as 0.
        if (digits < piece.size()) {
            gunichar next = g_utf8_get_char_validated(
                piece.data() + digits, static_cast<gssize>(piece.size() - digits));
            if (next != static_cast<gunichar>(-1) && next != static_cast<gunichar>(-2)
                && g_unichar_isdigit(next))
                valid = false;
        }
        components.push_back(valid && digits > 0 ? value : 0);
    }
    return components;
}

bool isNewerVersion(std::string_view offered, std::string_view current)
{
    auto a = versionComponents(offered);
    auto b = versionComponents(current);
    // The first difference decides, and a missing component counts as 0: 1.10 beats 1.9, while 1.2
    // equals 1.2.0 and 2.0-beta equals 2.0.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::int64_t x = i < a.size() ? a[i] : 0;
        std::int64_t y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

} // namespace trellisbay::app
