// 128-bit identifiers of realms, groups, services and data stores.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace trellisbay::model {

class Uuid {
public:
    Uuid() = default; // the nil UUID
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes)
        : bytes_(bytes)
    {
    }

    // A version 4 UUID from the system's random source.
    static Uuid random();
    // The canonical 8-4-4-4-12 form in either case; nothing for any other text.
    static std::optional<Uuid> parse(std::string_view text);

    // Canonical form with upper-case digits.
    std::string str() const;
    bool isNil() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_ {};
};

} // namespace trellisbay::model

template <> struct std::hash<trellisbay::model::Uuid> {
    std::size_t operator()(const trellisbay::model::Uuid& id) const noexcept;
};
