// The one way text reaches a page's scripts: as a JavaScript string literal.
#pragma once

#include <string>
#include <string_view>

namespace trellisbay::web {

// A double-quoted JSON string literal of the text that is also safe inside an HTML <script> element and
// in every JavaScript parser: "<", ">" and "&" and the line separators U+2028 and U+2029 are written as
// \u escapes, invalid UTF-8 becomes U+FFFD.
std::string scriptStringLiteral(std::string_view text);

} // namespace trellisbay::web
