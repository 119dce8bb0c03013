// The one table from the symbol names that the catalogue, realms and themes store to icon names.
#pragma once

#include <span>
#include <string_view>

namespace trellisbay::ui {

struct SymbolIcon {
    std::string_view symbol; // as stored, e.g. "briefcase.fill"
    std::string_view icon; // a symbolic icon bundled in the resources or shipped by Adwaita
};

// The icon name for a stored symbol; unknown names get the fallback icon. Stored texts are never
// rewritten: the mapping happens only here, at drawing time.
std::string_view iconForSymbol(std::string_view symbol);

// The icon shown for symbols the table does not know.
std::string_view fallbackSymbolIcon();

// Puts the bundled icons on the default display's icon theme (an application does this itself; a
// window shown without one, as in tests, needs it). Only the first call does anything.
void installSymbolIcons();

// Every entry of the table.
std::span<const SymbolIcon> symbolIcons();

} // namespace trellisbay::ui
