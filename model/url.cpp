#include "model/url.h"

#include <glib.h>

#include <cstring>

namespace trellisbay::model {

namespace {

// Encoded: parts stay as written. Non-DNS: the host is not decoded and turned into punycode, so it keeps
// its percent-encoded form. Not relaxed: the relaxed parser ends a host at ";", which browsers do not.
constexpr GUriFlags parseFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);

// Browsers keep a "%" that starts no escape as it stands; GLib refuses it, so it is escaped itself.
std::string escapeStrayPercent(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if (text[i] == '%'
            && !(i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) && g_ascii_isxdigit(text[i + 2])))
            result += "25";
    }
    return result;
}

std::optional<std::string> take(gchar* part)
{
    if (!part)
        return std::nullopt;
    std::string value(part);
    g_free(part);
    return value;
}

// GLib reads the zone of an IPv6 literal ("[fe80::1%25eth0]") into its decoded form ("fe80::1%eth0") and
// writes it back as it is, which then does not read; the zone is escaped again for writing.
std::string bracketedZoneHost(std::string_view host, std::size_t percent)
{
    std::string result = "[";
    result += host.substr(0, percent);
    result += "%25";
    for (const char c : host.substr(percent + 1)) {
        if (g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            result += c;
        } else {
            static constexpr char digits[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0xF];
        }
    }
    result += ']';
    return result;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string terminated = escapeStrayPercent(text);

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

    // Only an IPv6 literal may hold a ":" in its host; browsers refuse any other bracketed host.
    if (host && std::strchr(host, ':') && !g_hostname_is_ip_address(host)) {
        for (gchar* part : { scheme, userinfo, host, path, query, fragment })
            g_free(part);
        return std::nullopt;
    }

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
    // These combinations form no address: GLib refuses to join them.
    if (port < -1 || port > 65535)
        return std::string();
    if (!host && (userinfo || port != -1 || path.starts_with("//")))
        return std::string();
    if (host && !path.empty() && !path.starts_with('/'))
        return std::string();
    // GLib brackets only hosts that are IPv6 addresses; a host with a ":" must be bracketed to read back.
    std::optional<std::string> joinedHost = host;
    if (host && host->find(':') != std::string::npos) {
        if (!g_hostname_is_ip_address(host->c_str()))
            joinedHost = "[" + *host + "]";
        else if (const std::size_t percent = host->find('%'); percent != std::string::npos)
            joinedHost = bracketedZoneHost(*host, percent);
    }
    auto c = [](const std::optional<std::string>& part) { return part ? part->c_str() : nullptr; };
    gchar* joined = g_uri_join(G_URI_FLAGS_ENCODED, c(scheme), c(userinfo), c(joinedHost), port, path.c_str(),
        c(query), c(fragment));
    std::string text(joined);
    g_free(joined);
    return text;
}

} // namespace trellisbay::model
