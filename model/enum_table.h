// The stored text and display name of an enumeration's cases, kept in one table per enumeration.
//
// An enumeration takes part by declaring, beside itself, a function found by argument-dependent lookup:
//     std::span<const EnumCase<DockBadge>> enumCases(DockBadge);
// that returns its table in declaration order. rawText, fromRaw and title then work for it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/i18n.h"

namespace trellisbay::model {

template <typename Enum> struct EnumCase {
    Enum value;
    // As stored in the settings or the configuration document; never changes once shipped.
    std::string_view raw;
    // English display name, the key of its translation; null where the enumeration has none.
    const char* title = nullptr;
};

template <typename Enum>
concept TabledEnum = requires(Enum value)
{
    {
        enumCases(value)
        } -> std::convertible_to<std::span<const EnumCase<Enum>>>;
};

template <TabledEnum Enum> std::span<const EnumCase<Enum>> casesOf()
{
    return enumCases(Enum {});
}

template <TabledEnum Enum> std::string_view rawText(Enum value)
{
    for (const auto& entry : casesOf<Enum>())
        if (entry.value == value)
            return entry.raw;
    return casesOf<Enum>().front().raw;
}

// Nothing for a text that names no case; the comparison is exact.
template <TabledEnum Enum> std::optional<Enum> fromRaw(std::string_view raw)
{
    for (const auto& entry : casesOf<Enum>())
        if (entry.raw == raw)
            return entry.value;
    return std::nullopt;
}

// The localised display name; empty where the table has none.
template <TabledEnum Enum> std::string title(Enum value)
{
    for (const auto& entry : casesOf<Enum>())
        if (entry.value == value)
            return entry.title ? tr(entry.title) : std::string();
    return {};
}

// Position in the table; 0 for a value outside it.
template <TabledEnum Enum> std::size_t indexOf(Enum value)
{
    const auto cases = casesOf<Enum>();
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i].value == value)
            return i;
    return 0;
}

} // namespace trellisbay::model
