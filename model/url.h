// An address split into its parts, as WebKit and the user hand it to us.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trellisbay::model {

// Every part is kept percent-encoded as written (the host included), so hosts compare in the form that
// the address holds; only the zone of an IPv6 literal is read decoded ("fe80::1%eth0"), as GLib reads it.
// The scheme is lower case after parsing. A relative reference reads without scheme.
struct Url {
    std::optional<std::string> scheme;
    std::optional<std::string> userinfo;
    std::optional<std::string> host; // nothing without an authority; empty for "https:///x"
    int port = -1; // -1: none given
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Nothing when the text is no URI reference (a bad port, an embedded NUL, …).
    static std::optional<Url> parse(std::string_view text);

    // The address as text, for WebKit and for display.
    std::string str() const;

    bool hasScheme() const { return scheme && !scheme->empty(); }
    bool hasHost() const { return host && !host->empty(); }

    bool operator==(const Url&) const = default;
};

} // namespace trellisbay::model
