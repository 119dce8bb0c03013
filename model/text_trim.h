// Unicode-aware trimming of the ends of a text, without copying.
#pragma once

#include <string_view>

namespace trellisbay::model {

// Trims horizontal white space (Unicode space separators and tab) from both ends; line breaks stay.
std::string_view trimHorizontalSpace(std::string_view text);

// Trims white space and line ends (space separators, tab, line and paragraph breaks) from both ends.
std::string_view trimSpaceAndLineEnds(std::string_view text);

} // namespace trellisbay::model
