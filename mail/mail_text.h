#pragma once

// Small tests and clean-ups for header text.

#include <string>
#include <string_view>

namespace trellisbay::mail {

class MailText {
public:
    MailText() = delete;

    // Every maximal run of CR, LF and NUL becomes one space; nothing else
    // changes (tabs stay, nothing is trimmed). Input is UTF-8.
    static std::string flattenLineBreaks(std::string_view text);

    // True when some scalar is below U+0020 (tab included) or above U+007F.
    static bool needsEncodedWord(std::string_view text);

    // True when some scalar is above U+007F.
    static bool containsNonASCII(std::string_view text);

    // The text as a quoted string of mail and IMAP: in double quotes, each backslash and double quote
    // behind a backslash. Line breaks are the caller's to refuse or flatten.
    static std::string quoted(std::string_view text);
};

} // namespace trellisbay::mail
