/*
 * Turns the bytes of an IMAP answer into a tree of values and hands their contents out as text,
 * raw bytes or a dictionary. One cursor, position, runs through the parse: a reader receives it on
 * the first byte of its value and moves it on. readScalar picks the reader by that byte, while
 * lists are assembled in parse itself. A failure comes back as a result without a value, carrying
 * one of the static texts, and ends the whole parse. The finished tree is read in place, or
 * emptied through takeElements and takePayload where a large body should not be copied.
 */
#include "mail/imap_value.h"

#include <glib.h>

#include <cstdint>
#include <memory>
#include <type_traits>

#include "mail/utf8.h"

namespace trellisbay::mail {

namespace {

// Atoms are UTF-8 with every ill-formed sequence replaced; the check first keeps the common case a copy.
std::string utf8WithReplacement(std::string_view bytes)
{
    return Utf8::isValid(bytes) ? std::string(bytes) : Utf8::replaceInvalid(bytes);
}

// A Latin-1 byte is the code point of the same number, so bytes from 0x80 up become two UTF-8
// bytes: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). The loop variable is unsigned because
// a negative char would pass the test for ASCII.
std::string latin1ToUTF8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += char(c);
        } else {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// NIL in any letter case. Upper-casing is Unicode-aware (a dotless i upper-cases to I), but only a
// short text can become NIL, and a plain ASCII one needs no conversion.
bool isNil(std::string_view text)
{
    if (text.size() == 3 && Utf8::isASCII(text))
        return (text[0] | 0x20) == 'n' && (text[1] | 0x20) == 'i' && (text[2] | 0x20) == 'l';
    return text.size() <= 16 && !Utf8::isASCII(text) && Utf8::upper(text) == "NIL";
}

// The text is kept as a view and not copied, so it must have static lifetime, as the constants of
// IMAPValue do.
IMAPParseResult failure(std::string_view error)
{
    return IMAPParseResult { std::nullopt, error };
}

// Expects position on the opening quote. Plain runs are copied in one go, and a backslash yields
// the byte behind it unchanged, so "a\"b" reads as a"b.
IMAPParseResult readQuoted(std::string_view bytes, std::size_t& position)
{
    ++position;
    std::string collected;
    for (;;) {
        std::size_t next = position;
        while (next < bytes.size() && bytes[next] != '"' && bytes[next] != '\\')
            ++next;
        if (next == bytes.size()) {
            position = bytes.size();
            return failure(IMAPValue::unterminatedString);
        }
        collected.append(bytes.substr(position, next - position));
        if (bytes[next] == '"') {
            position = next + 1;
            return IMAPParseResult { IMAPValue::string(std::move(collected)), {} };
        }
        if (next + 1 < bytes.size()) {
            collected += bytes[next + 1];
            position = next + 2;
        } else {
            // Only a backslash that is the very last byte gets here; the next pass then finds no
            // closing quote and fails.
            collected += '\\';
            position = next + 1;
        }
    }
}

// Takes exactly as many raw bytes as the count says, so quotes, parentheses and line breaks in
// them have no meaning. For {5}\r\nhello read from position 0, close is 2, start is 5 and position
// ends at 10. Plus signs around the count are dropped, so {5+} reads the same.
IMAPParseResult readLiteral(std::string_view bytes, std::size_t& position)
{
    std::size_t close = bytes.find('}', position + 1);
    if (close == std::string_view::npos)
        return failure(IMAPValue::badLiteral);
    std::string_view count = bytes.substr(position + 1, close - position - 1);
    while (!count.empty() && count.front() == '+')
        count.remove_prefix(1);
    while (!count.empty() && count.back() == '+')
        count.remove_suffix(1);
    if (count.empty())
        return failure(IMAPValue::badLiteral);
    // Only digits: a sign, blanks or letters make no count, and a count too large for 64 bits is refused
    // before anything is allocated from it.
    std::uint64_t size = 0;
    for (char c : count) {
        if (c < '0' || c > '9')
            return failure(IMAPValue::badLiteral);
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tested before the multiplication, since unsigned arithmetic would wrap silently and
        // leave a small, plausible size.
        if (size > (UINT64_MAX - digit) / 10)
            return failure(IMAPValue::badLiteral);
        size = size * 10 + digit;
    }
    // The CR LF between "}" and the literal's bytes is skipped unchecked.
    std::size_t start = close + 3;
    // The first test keeps the subtraction from wrapping, and comparing with the remainder avoids
    // a sum start + size that could overflow.
    if (start > bytes.size() || size > bytes.size() - start)
        return failure(IMAPValue::shortLiteral);
    position = start + std::size_t(size);
    return IMAPParseResult { IMAPValue::string(std::string(bytes.substr(start, std::size_t(size)))), {} };
}

// Ends at a space or parenthesis outside square brackets, so BODY[HEADER.FIELDS (FROM)] stays one
// atom. An unclosed bracket runs on to the end of the bytes, and a stray closing one is plain
// text. If the first byte already ends the atom, the read fails with position unmoved.
IMAPParseResult readAtom(std::string_view bytes, std::size_t& position)
{
    std::size_t start = position;
    std::size_t depth = 0;
    std::size_t i = position;
    for (; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth > 0)
                --depth;
        } else if (depth == 0 && (c == ' ' || c == '(' || c == ')')) {
            break;
        }
    }
    position = i;
    if (i == start)
        return failure(IMAPValue::emptyAtom);
    std::string text = utf8WithReplacement(bytes.substr(start, i - start));
    if (isNil(text))
        return IMAPParseResult { IMAPValue::nil(), {} };
    return IMAPParseResult { IMAPValue::atom(std::move(text)), {} };
}

IMAPParseResult readScalar(std::string_view bytes, std::size_t& position)
{
    switch (bytes[position]) {
    case '"':
        return readQuoted(bytes, position);
    case '{':
        return readLiteral(bytes, position);
    default:
        return readAtom(bytes, position);
    }
}

// Walks the elements in pairs: a last key without a value is ignored, a pair whose key is a list
// or NIL is skipped, and of duplicate keys the later one wins. Elements deduces to a plain List
// only for an rvalue, which is what selects the moving branch.
template <typename Elements> IMAPValue::Dictionary makeDictionary(Elements&& elements)
{
    IMAPValue::Dictionary dictionary;
    if (elements.size() < 2)
        return dictionary;
    for (std::size_t i = 0; i + 1 < elements.size(); i += 2) {
        std::optional<std::string> key = elements[i].decodeText();
        if (!key)
            continue;
        auto& value = elements[i + 1];
        if constexpr (std::is_rvalue_reference_v<Elements&&>)
            dictionary.insert_or_assign(Utf8::upper(*key), std::move(value));
        else
            dictionary.insert_or_assign(Utf8::upper(*key), value);
    }
    return dictionary;
}

} // namespace

IMAPValue IMAPValue::atom(std::string text)
{
    IMAPValue value;
    value.payload_ = Atom { std::move(text) };
    return value;
}

// The bytes are stored as they come, without a UTF-8 check; the choice of charset waits until
// decodeText.
IMAPValue IMAPValue::string(std::string bytes)
{
    IMAPValue value;
    value.payload_ = Bytes { std::move(bytes) };
    return value;
}

IMAPValue IMAPValue::list(List elements)
{
    IMAPValue value;
    value.payload_ = std::move(elements);
    return value;
}

IMAPValue IMAPValue::nil()
{
    return IMAPValue();
}

// The view points into this value and is valid only until the value is changed or destroyed. An
// empty result does not tell an empty string from a list or NIL.
std::string_view IMAPValue::payload() const
{
    if (const auto* atom = std::get_if<Atom>(&payload_))
        return atom->text;
    if (const auto* bytes = std::get_if<Bytes>(&payload_))
        return bytes->bytes;
    return {};
}

// The shared empty list gives the returned reference something lasting to point at when this value
// is no list.
const IMAPValue::List& IMAPValue::elements() const
{
    static const List none;
    const auto* list = std::get_if<List>(&payload_);
    return list ? *list : none;
}

IMAPValue::List IMAPValue::takeElements()
{
    auto* list = std::get_if<List>(&payload_);
    return list ? std::move(*list) : List {};
}

std::string IMAPValue::takePayload()
{
    if (auto* atom = std::get_if<Atom>(&payload_))
        return std::move(atom->text);
    if (auto* bytes = std::get_if<Bytes>(&payload_))
        return std::move(bytes->bytes);
    return {};
}

IMAPParseResult IMAPValue::parse(std::string_view bytes, std::size_t& position)
{
    if (position >= bytes.size())
        return failure(emptyAtom);

    // Lists are read with an explicit stack of the lists still open, so neither a deep nesting nor a
    // long line can exhaust the call stack; each finished value is moved into its parent once.
    std::vector<List> open;
    // Counts lists and their elements over the whole tree, so many small lists meet the same limit
    // as one long one: (A (B) C) counts five.
    std::size_t count = 0;
    for (;;) {
        if (bytes[position] == '(') {
            if (open.size() >= maxDepth)
                return failure(nestedTooDeeply);
            if (++count > maxValues)
                return failure(tooManyValues);
            open.emplace_back();
            ++position;
        } else {
            IMAPParseResult scalar = readScalar(bytes, position);
            if (!scalar)
                return scalar;
            if (open.empty())
                return scalar;
            if (++count > maxValues)
                return failure(tooManyValues);
            open.back().push_back(std::move(*scalar.value));
        }
        // Inside a list: skip spaces and close every list that ends here.
        for (;;) {
            if (position >= bytes.size())
                return failure(unterminatedList);
            char c = bytes[position];
            if (c == ' ') {
                ++position;
                continue;
            }
            // The next element starts here. No space is required before it, so (a)(b) inside a
            // list gives two elements.
            if (c != ')')
                break;
            ++position;
            // The list must be moved out before pop_back destroys its slot. Closing the outermost
            // one ends the parse, leaving whatever follows it for the caller.
            IMAPValue finished = list(std::move(open.back()));
            open.pop_back();
            if (open.empty())
                return IMAPParseResult { std::move(finished), {} };
            open.back().push_back(std::move(finished));
        }
    }
}

// The charset is decided for the string as a whole: a single ill-formed sequence makes all of it
// Latin-1, and its valid multi-byte characters then come out as several characters each.
std::optional<std::string> IMAPValue::decodeText() const
{
    if (const auto* atom = std::get_if<Atom>(&payload_))
        return atom->text;
    if (const auto* bytes = std::get_if<Bytes>(&payload_))
        return Utf8::isValid(bytes->bytes) ? bytes->bytes : latin1ToUTF8(bytes->bytes);
    return std::nullopt;
}

std::optional<std::string> IMAPValue::data() const
{
    if (const auto* atom = std::get_if<Atom>(&payload_))
        return atom->text;
    if (const auto* bytes = std::get_if<Bytes>(&payload_))
        return bytes->bytes;
    return std::nullopt;
}

IMAPValue::Dictionary IMAPValue::attributeDictionary(const List& elements)
{
    return makeDictionary(elements);
}

IMAPValue::Dictionary IMAPValue::attributeDictionary(List&& elements)
{
    return makeDictionary(std::move(elements));
}

} // namespace trellisbay::mail
