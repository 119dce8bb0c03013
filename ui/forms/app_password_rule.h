// When a new application password may be stored: long enough in characters as people see them
// (grapheme clusters, so "é" typed as "e" and a combining accent, a flag or a family emoji each count
// once) and typed the same way twice, comparing in Unicode normal form C (NFC), the form the lock
// stores and checks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trellisbay::ui {

inline constexpr std::size_t minimumPasswordLength = 4;

// Grapheme clusters of UTF-8 text (extended, as ICU counts them).
std::size_t graphemeCount(std::string_view text);

// The text in NFC; text that is not UTF-8 comes back as it is.
std::string normalizedText(std::string_view text);

// Canonically equivalent texts are the same password.
bool samePassword(std::string_view a, std::string_view b);

// What the fields' footer says, the first that applies.
enum class PasswordNote {
    storeFailed, // the last attempt to store the password failed
    mismatch, // something is typed again and it differs
    rule, // the rule itself
};

PasswordNote passwordNote(std::string_view password, std::string_view repeated, bool failed);

// Long enough and the same twice.
bool passwordAcceptable(std::string_view password, std::string_view repeated);

} // namespace trellisbay::ui
