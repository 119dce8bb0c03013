/*
 * Decides where a service instance starts, which hosts may stay inside its web view and what
 * becomes of a navigation. startURL settles the address from the custom address or the variant,
 * and allowedDomains adds that address's host to the type's domains. A caller passes the resulting
 * list to the three decision methods, which branch on the lowered scheme and then test web hosts
 * against that list and the sign-in hosts. Nothing is remembered between calls; the sign-in list
 * is constant.
 */
#include "model/service_address.h"

#include <glib.h>

#include "model/app_config.h"
#include "model/text_trim.h"

namespace trellisbay::model {

namespace {

bool isAscii(std::string_view text)
{
    for (char c : text) {
        // char may be signed, so without the cast a byte such as 0xC3 would compare as negative
        // and pass for ASCII.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Given a length, g_utf8_validate also rejects a NUL byte, so text that reaches g_utf8_strdown
// cannot be cut short when its NUL-terminated result is copied.
std::string lowered(std::string_view text)
{
    // Text that is not UTF-8 can only be lowered byte by byte.
    if (isAscii(text) || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string result(text);
        for (char& c : result)
            c = g_ascii_tolower(c);
        return result;
    }
    gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(down);
    g_free(down);
    return result;
}

// `lowerHost` is already lower case; the domain is lowered here, without a copy for ASCII domains.
bool hostMatchesDomain(std::string_view lowerHost, std::string_view domain)
{
    // Declared outside the branch because `domain` is pointed at it and is read until the function
    // returns.
    std::string lowerDomain;
    if (!isAscii(domain)) {
        lowerDomain = lowered(domain);
        domain = lowerDomain;
    }
    auto equalsLowered = [](std::string_view lower, std::string_view text) {
        if (lower.size() != text.size())
            return false;
        for (std::size_t i = 0; i < lower.size(); ++i) {
            if (lower[i] != g_ascii_tolower(text[i]))
                return false;
        }
        return true;
    };
    if (equalsLowered(lowerHost, domain))
        return true;
    // The size test comes first, as the index would wrap below zero without it. For the domain
    // "slack.com" (9 characters), "app.slack.com" (13) has its dot at index 3 and matches, while
    // "notslack.com" (12) has a 't' at index 2 and does not.
    return lowerHost.size() > domain.size() && lowerHost[lowerHost.size() - domain.size() - 1] == '.'
        && equalsLowered(lowerHost.substr(lowerHost.size() - domain.size()), domain);
}

bool hostMatchesAny(std::string_view lowerHost, std::span<const std::string> domains)
{
    for (const std::string& domain : domains) {
        if (hostMatchesDomain(lowerHost, domain))
            return true;
    }
    return false;
}

// The service's own domains and the identity providers' sign-in hosts.
bool isServiceOrSignInHost(const Url& url, std::span<const std::string> allowedDomains)
{
    if (!url.host)
        return false;
    const std::string host = lowered(*url.host);
    if (host.empty())
        return false;
    return hostMatchesAny(host, allowedDomains) || hostMatchesAny(host, ServiceType::signInDomains());
}

std::string schemeOf(const Url& url)
{
    return url.scheme ? lowered(*url.scheme) : std::string();
}

bool isWebScheme(std::string_view scheme)
{
    return scheme == "http" || scheme == "https";
}

// A host name as DNS knows it: letters, digits, hyphens, underscores and dots.
bool isPlainHostName(std::string_view host)
{
    if (host.empty())
        return false;
    for (char c : host) {
        if (!g_ascii_isalnum(c) && c != '-' && c != '_' && c != '.')
            return false;
    }
    return true;
}

// WebKit turns an internationalised host into its ASCII form before it loads the page, so a typed
// "bücher.de" must be kept as "xn--bcher-kva.de" for its own pages to count as the service's.
// False when the host has no ASCII form, so no page could load from it.
bool asciiHost(Url& url)
{
    if (!url.host || url.host->find('%') == std::string::npos)
        return true;
    gchar* decoded = g_uri_unescape_string(url.host->c_str(), nullptr);
    if (!decoded)
        return true;
    bool readable = true;
    if (g_utf8_validate(decoded, -1, nullptr) && g_hostname_is_non_ascii(decoded)) {
        gchar* ascii = g_hostname_to_ascii(decoded);
        // g_hostname_to_ascii returns null when it cannot convert. Its result is checked too, so
        // only letters, digits, hyphens, underscores and dots can reach url.host from here.
        readable = ascii && isPlainHostName(ascii);
        if (readable)
            url.host = ascii;
        g_free(ascii);
    }
    g_free(decoded);
    return readable;
}

// The first non-empty piece of the path between slashes.
std::string_view firstSegment(std::string_view path)
{
    // Empty pieces are skipped, so "//mail/inbox" gives "mail" and "/" gives nothing. The result
    // is a view into the caller's path and must not outlive it.
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view piece = path.substr(0, slash);
        if (!piece.empty())
            return piece;
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return {};
}

std::string escapeQueryValue(std::string_view value)
{
    // Everything but the characters that end or split a query item ("&", "=", "+", "#") may stay.
    const std::string terminated(value);
    // FALSE has non-ASCII bytes escaped as well, and '%' is not in the list, so "a&b c%20" becomes
    // "a%26b%20c%2520": the value must come in unescaped.
    gchar* escaped = g_uri_escape_string(terminated.c_str(), "!$'()*,;:@/?", FALSE);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

} // namespace

// Each entry also covers the hosts below it: "okta.com" takes in "acme.okta.com", while
// "accounts.google.com" does not take in "mail.google.com". A broad domain added here widens what
// stays inside every service.
const std::vector<std::string>& ServiceType::signInDomains()
{
    static const std::vector<std::string> domains = {
        "accounts.google.com",
        "login.microsoftonline.com",
        "login.live.com",
        "login.microsoft.com",
        "appleid.apple.com",
        "idmsa.apple.com",
        "okta.com",
        "oktapreview.com",
        "auth0.com",
        "onelogin.com",
        "duosecurity.com",
        "pingidentity.com",
        "jumpcloud.com",
        "facebook.com",
    };
    return domains;
}

bool ServiceType::hostMatches(std::optional<std::string_view> host, std::span<const std::string> domains)
{
    if (!host)
        return false;
    const std::string lowerHost = lowered(*host);
    return !lowerHost.empty() && hostMatchesAny(lowerHost, domains);
}

NavigationDecision ServiceType::navigationTarget(
    const Url& url, bool isLinkActivation, bool isMainFrame, std::span<const std::string> allowedDomains)
{
    const std::string scheme = schemeOf(url);
    if (scheme.empty())
        return NavigationDecision::cancel;
    if (scheme == "about" || scheme == "blob" || scheme == "data")
        return NavigationDecision::allow;
    if (isWebScheme(scheme)) {
        // Redirects and sub-frames stay: only a click in the main frame leaves for the browser.
        if (!isLinkActivation || !isMainFrame)
            return NavigationDecision::allow;
        return isServiceOrSignInHost(url, allowedDomains) ? NavigationDecision::allow
                                                          : NavigationDecision::openExternally;
    }
    if (scheme == "mailto" || scheme == "tel")
        return isLinkActivation ? NavigationDecision::openExternally : NavigationDecision::cancel;
    return NavigationDecision::cancel;
}

NavigationDecision ServiceType::linkAction(
    const std::optional<Url>& url, std::span<const std::string> allowedDomains, bool isUserAction)
{
    // A page may open an empty window first and give it an address later, so a missing address is
    // allowed, as is "about" below.
    if (!url)
        return NavigationDecision::allow;
    const std::string scheme = schemeOf(*url);
    if (scheme.empty() || scheme == "about")
        return NavigationDecision::allow;
    if (isWebScheme(scheme)) {
        // Unlike in navigationTarget, the host is tested before the trigger: the service's own
        // hosts may open a window without a user action, while foreign ones are cancelled without
        // it.
        if (isServiceOrSignInHost(*url, allowedDomains))
            return NavigationDecision::allow;
        return isUserAction ? NavigationDecision::openExternally : NavigationDecision::cancel;
    }
    if (scheme == "mailto")
        return isUserAction ? NavigationDecision::openExternally : NavigationDecision::cancel;
    return NavigationDecision::cancel;
}

NavigationDecision ServiceType::newWindowAction(
    const Url& url, bool signInSeen, std::span<const std::string> allowedDomains)
{
    // Treated as a click in the main frame, so "mailto" and "tel" give openExternally, and
    // "about", "blob" and "data" load in the pop-up.
    if (!isWebScheme(schemeOf(url)))
        return navigationTarget(url, true, true, allowedDomains);
    // Once a sign-in has begun the provider may hop across hosts of its own; the pop-up follows.
    if (signInSeen)
        return NavigationDecision::allow;
    return isServiceOrSignInHost(url, allowedDomains) ? NavigationDecision::allow
                                                      : NavigationDecision::openExternally;
}

std::optional<Url> normalizedCustomURL(std::string_view text)
{
    const std::string_view trimmed = trimSpaceAndLineEnds(text);
    std::string address(trimmed);
    if (trimmed.find("://") == std::string_view::npos)
        address.insert(0, "https://");

    std::optional<Url> url = Url::parse(address);
    if (!url || !url->scheme || !isWebScheme(lowered(*url->scheme)))
        return std::nullopt;
    if (!url->hasHost() || !asciiHost(*url))
        return std::nullopt;
    return url;
}

std::optional<Url> startURL(const ServiceInstance& instance)
{
    const ServiceType& type = typeOf(instance);
    if (type.kind == ServiceType::Kind::imap)
        return std::nullopt;
    const ServiceVariant* variant = type.variant(instance.variantID);

    // A custom address that does not read gives no start address; the variant's is not used instead.
    if (instance.customURL) {
        const std::string_view custom = trimSpaceAndLineEnds(*instance.customURL);
        if (!custom.empty())
            return normalizedCustomURL(custom);
    }

    if (!variant || !variant->url)
        return std::nullopt;
    std::optional<Url> url = Url::parse(*variant->url);
    if (!url)
        return std::nullopt;

    // Both must be set: a tenant kept in an instance whose variant is now "personal" is ignored.
    if (variant->tenantParameter && instance.tenant) {
        const std::string_view tenant = trimSpaceAndLineEnds(*instance.tenant);
        if (!tenant.empty()) {
            std::string item = escapeQueryValue(*variant->tenantParameter) + "=" + escapeQueryValue(tenant);
            if (url->query && !url->query->empty())
                url->query = *url->query + "&" + item;
            else
                url->query = std::move(item);
        }
    }
    return url;
}

std::vector<std::string> allowedDomains(const ServiceInstance& instance)
{
    std::vector<std::string> domains = typeOf(instance).domains;
    // A custom address on "mail.example.org" admits that host and those below it, but not
    // "example.org". For types without domains, such as webmail, this host is the only entry.
    if (std::optional<Url> start = startURL(instance); start && start->hasHost())
        domains.push_back(*start->host);
    return domains;
}

bool sameHost(const Url& current, const Url& start)
{
    if (!current.hasHost() || !start.hasHost() || lowered(*current.host) != lowered(*start.host))
        return false;
    // A start address at the root names no section, so the answer is false for every page.
    const std::string_view startSegment = firstSegment(start.path);
    if (startSegment.empty())
        return false;
    const std::string_view currentSegment = firstSegment(current.path);
    if (currentSegment.empty())
        return true;
    // With a start at "/v2/", the pages "/" and "/login" on the same host give true and "/v2/chat"
    // gives false. Case counts in segments, though not in hosts.
    return currentSegment != startSegment;
}

} // namespace trellisbay::model
