// Text from a message (names, subjects, file names) made fit for one line of a label.
#pragma once

#include <string>
#include <string_view>

namespace trellisbay::ui {

// Every run of control characters (C0, DEL, C1), line and paragraph separators and bidirectional
// embeddings, overrides and isolates becomes one space; invalid UTF-8 becomes U+FFFD.
std::string displayLine(std::string_view text);

} // namespace trellisbay::ui
