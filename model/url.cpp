#include "model/url.h"

#include <glib.h>

namespace trellisbay::model {

namespace {

// Encoded: parts stay as written. Non-DNS: the host is not decoded and turned into punycode, so it keeps
// its percent-encoded form. Relaxed: addresses from pages may hold stray spaces or bad escapes.
constexpr GUriFlags parseFlags
    = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS | G_URI_FLAGS_PARSE_RELAXED);

std::optional<std::string> take(gchar* part)
{
    if (!part)
        return std::nullopt;
    std::string value(part);
    g_free(part);
    return value;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated(text);

    gchar* scheme = nullptr;
    gchar* userinfo = nullptr;
    gchar* host = nullptr;
    gint port = -1;
    gchar* path = nullptr;
    gchar* query = nullptr;
    gchar* fragment = nullptr;
    if (!g_uri_split(terminated.c_str(), parseFlags, &scheme, &userinfo, &host, &port, &path, &query,
            &fragment, nullptr))
        return std::nullopt;

    Url url;
    url.scheme = take(scheme);
    url.userinfo = take(userinfo);
    url.host = take(host);
    url.port = port;
    url.path = take(path).value_or(std::string());
    url.query = take(query);
    url.fragment = take(fragment);
    return url;
}

std::string Url::str() const
{
    // A port or user without a host, or a port out of range, forms no address.
    if ((!host && (userinfo || port != -1)) || port < -1 || port > 65535)
        return std::string();
    auto c = [](const std::optional<std::string>& part) { return part ? part->c_str() : nullptr; };
    gchar* joined = g_uri_join(
        G_URI_FLAGS_ENCODED, c(scheme), c(userinfo), c(host), port, path.c_str(), c(query), c(fragment));
    std::string text(joined);
    g_free(joined);
    return text;
}

} // namespace trellisbay::model
