// Whether a service has something unread: a number, a mere marker, or nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace trellisbay::model {

class Unread {
public:
    enum class Kind { none, count, dot };

    constexpr Unread() = default; // none

    static constexpr Unread none() { return Unread(); }
    static constexpr Unread dot() { return Unread(Kind::dot, 0); }
    static constexpr Unread count(std::int64_t number) { return Unread(Kind::count, number); }

    // The state that a web client shows in its page title: "(3) Inbox", "Inbox (12)", "(99+) Chat",
    // a leading "!" for one item, a leading "*", "•" or "●" for an unknown number.
    static Unread fromTitle(std::optional<std::string_view> title);

    // The sum of the numbers; a dot when nothing counts but something is marked.
    static Unread total(std::span<const Unread> states);

    constexpr Kind kind() const { return kind_; }
    // The number of a count, 0 for the other kinds.
    constexpr std::int64_t number() const { return number_; }

    bool operator==(const Unread&) const = default;

private:
    constexpr Unread(Kind kind, std::int64_t number)
        : kind_(kind)
        , number_(number)
    {
    }

    Kind kind_ = Kind::none;
    std::int64_t number_ = 0;
};

} // namespace trellisbay::model
