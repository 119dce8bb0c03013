// Small text operations shared by the sessions, the forms and the mail sign-in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trellisbay::web {

// The text without white space and line ends at either end (every Unicode white-space character),
// or nothing when nothing is left.
std::optional<std::string> nonEmptyTrimmed(std::string_view text);

// The first `limit` user-perceived characters (extended grapheme clusters) of a UTF-8 text.
std::string cutToCharacters(std::string_view text, std::size_t limit);

// The number of user-perceived characters of a UTF-8 text, counting no further than `limit` + 1.
std::size_t countCharacters(std::string_view text, std::size_t limit);

} // namespace trellisbay::web
