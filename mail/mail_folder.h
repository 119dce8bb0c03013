// One IMAP folder as the server lists it, and the role it plays (inbox, sent, trash, ...).
#pragma once

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>

namespace trellisbay::mail {

struct MailFolder {
    enum class Kind { inbox, sent, trash, drafts, junk, archive, other };

    std::string raw; // the name exactly as LIST gave it (modified UTF-7); sent in commands
    std::string name; // the display name, decoded from modified UTF-7
    std::set<std::string> attributes; // LIST attributes, upper-cased ("\SENT", "\TRASH", ...)

    bool operator==(const MailFolder& other) const;

    // The folder's role: INBOX by its raw name, then the special-use attributes, then known names.
    Kind kind() const;

    // The display name of a LIST name in modified UTF-7 (RFC 3501, 5.1.3); undecodable runs stay as written.
    static std::string decodeModifiedUTF7(std::string_view text);

    static constexpr std::array<std::string_view, 6> knownSentNames
        = { "sent", "sent items", "sent messages", "gesendet", "gesendete objekte", "gesendete elemente" };
    static constexpr std::array<std::string_view, 6> knownTrashNames = { "trash", "deleted items",
        "deleted messages", "papierkorb", "gelöschte objekte", "gelöschte elemente" };
    static constexpr std::array<std::string_view, 2> knownDraftsNames = { "drafts", "entwürfe" };
    static constexpr std::array<std::string_view, 4> knownJunkNames
        = { "spam", "junk", "junk e-mail", "junk-e-mail" };
};

} // namespace trellisbay::mail

template <> struct std::hash<trellisbay::mail::MailFolder> {
    std::size_t operator()(const trellisbay::mail::MailFolder& folder) const noexcept;
};
