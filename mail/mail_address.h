// One display name with one e-mail address, and the rules that read, test and write addresses.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trellisbay::mail {

struct MailAddress {
    std::string name; // display name; empty when there is none
    std::string email; // local part, at sign, domain

    // Texts compare by Unicode canonical equivalence.
    bool operator==(const MailAddress& other) const;

    // True when a scalar is a control, the space, DEL, or one of the double quote, ",", "<" and ">".
    static bool containsForbiddenCharacter(std::string_view text);

    // Exactly one at sign, a non-empty local part, a domain with an inner dot, no forbidden character.
    static bool isValidEmail(std::string_view text);

    // One address, either "name <address>" or a bare address; absent when the address is invalid.
    // Encoded words are not decoded here.
    static std::optional<MailAddress> parse(std::string_view text);

    // The addresses a user typed into a recipient field, separated by "," or ";". Absent when any piece
    // is no valid address, an unclosed quote or angle bracket at the end included.
    static std::optional<std::vector<MailAddress>> parseList(std::string_view text);

    // The addresses of a raw (undecoded) address header such as From or To. The list is split on the raw
    // text first, and encoded words are decoded only inside display names, so a decoded name can never
    // add or change an address. Comments and group syntax are understood; unreadable entries are dropped.
    static std::vector<MailAddress> parseHeaderList(std::string_view rawHeaderValue);

    // The text of the address for a header field: the bare address, or the name and the bracketed
    // address, the name in double quotes when it holds ",", ";", "<" or ">"; a bare address holding ";"
    // is bracketed so that parseList reads it back whole.
    static std::string headerText(const MailAddress& address);
};

// The canonical (NFC) form of a UTF-8 text: what equality and hashing of the mail values are based on.
std::string canonicalText(std::string_view text);
bool canonicallyEqual(std::string_view a, std::string_view b);
bool canonicallyEqual(const std::set<std::string>& a, const std::set<std::string>& b);

} // namespace trellisbay::mail

template <> struct std::hash<trellisbay::mail::MailAddress> {
    std::size_t operator()(const trellisbay::mail::MailAddress& address) const noexcept;
};
