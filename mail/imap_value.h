// The values of an IMAP answer line (atom, quoted string or literal, parenthesised list, NIL) and
// their parser, which reads straight from the line's bytes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trellisbay::mail {

struct IMAPParseResult;

class IMAPValue {
public:
    enum class Kind { atom, string, list, nil_ };
    using List = std::vector<IMAPValue>;
    // Keys upper-cased; see attributeDictionary.
    using Dictionary = std::map<std::string, IMAPValue, std::less<>>;

    // Failure texts; the IMAP code reports them as an unexpected answer.
    static constexpr std::string_view unterminatedString = "unterminated string";
    static constexpr std::string_view unterminatedList = "unterminated list";
    static constexpr std::string_view badLiteral = "bad literal";
    static constexpr std::string_view shortLiteral = "short literal";
    static constexpr std::string_view emptyAtom = "empty atom";
    static constexpr std::string_view nestedTooDeeply = "list nested too deeply";
    static constexpr std::string_view tooManyValues = "too many values";

    // Bounds that keep a hostile line from exhausting the stack or the memory.
    static constexpr std::size_t maxDepth = 64;
    static constexpr std::size_t maxValues = 250'000;

    IMAPValue() = default; // NIL
    static IMAPValue atom(std::string text);
    static IMAPValue string(std::string bytes);
    static IMAPValue list(List elements);
    static IMAPValue nil();

    Kind kind() const { return static_cast<Kind>(payload_.index()); }
    bool isAtom() const { return kind() == Kind::atom; }
    bool isString() const { return kind() == Kind::string; }
    bool isList() const { return kind() == Kind::list; }
    bool isNil() const { return kind() == Kind::nil_; }

    // The atom's text or the string's bytes; empty for a list or NIL.
    std::string_view payload() const;
    // The list's elements; empty for every other case.
    const List& elements() const;
    // Moves a list's elements out (for attributeDictionary without copying a body); empty otherwise.
    List takeElements();
    // Moves an atom's text or a string's bytes out (a message body is not copied); empty otherwise.
    std::string takePayload();

    bool operator==(const IMAPValue& other) const = default;

    // Reads one value at `position` (which must lie inside `bytes`) and moves it behind the value.
    // On failure the position is left where the failing step moved it.
    static IMAPParseResult parse(std::string_view bytes, std::size_t& position);

    // An atom's text; a string's bytes as UTF-8 when valid, else as ISO Latin-1; nothing for list or NIL.
    std::optional<std::string> decodeText() const;
    // A string's bytes or an atom's UTF-8 text; nothing for list or NIL.
    std::optional<std::string> data() const;

    // Pairs of a FETCH or STATUS attribute list: upper-cased key text to the value that follows it.
    // The rvalue form moves the values (a message body is not copied).
    static Dictionary attributeDictionary(const List& elements);
    static Dictionary attributeDictionary(List&& elements);

private:
    struct Nil {
        bool operator==(const Nil&) const = default;
    };
    struct Atom {
        std::string text;
        bool operator==(const Atom&) const = default;
    };
    struct Bytes {
        std::string bytes;
        bool operator==(const Bytes&) const = default;
    };
    // Order matches Kind.
    std::variant<Atom, Bytes, List, Nil> payload_ = Nil {};
};

// The result of one parse: a value, or one of the failure texts of IMAPValue.
struct IMAPParseResult {
    std::optional<IMAPValue> value;
    std::string_view error; // empty on success; one of IMAPValue's static texts otherwise
    explicit operator bool() const { return value.has_value(); }
};

} // namespace trellisbay::mail
