// The IMAP value parser: atoms, strings, literals, lists, NIL, and hostile lines.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "mail/imap_value.h"

namespace trellisbay::mail {
namespace {

using List = IMAPValue::List;

IMAPValue A(std::string text)
{
    return IMAPValue::atom(std::move(text));
}
IMAPValue S(std::string bytes)
{
    return IMAPValue::string(std::move(bytes));
}
IMAPValue L(List elements)
{
    return IMAPValue::list(std::move(elements));
}
const IMAPValue N = IMAPValue::nil();

// How the IMAP code splits a line: skip single spaces, parse at every other byte.
std::variant<List, std::string> values(std::string_view line)
{
    List result;
    std::size_t position = 0;
    while (position < line.size()) {
        if (line[position] == ' ') {
            ++position;
            continue;
        }
        // A successful parse has to consume at least one byte, because this loop reaches the end
        // of the line only through the position that parse moves.
        std::size_t before = position;
        IMAPParseResult parsed = IMAPValue::parse(line, position);
        if (!parsed)
            return std::string(parsed.error);
        EXPECT_GT(position, before);
        result.push_back(std::move(*parsed.value));
    }
    return result;
}

using namespace std::string_literals;

TEST(IMAPValueTest, ParsesLines)
{
    // The line is a std::string because some cases hold NUL bytes: with the s suffix a literal
    // keeps its full length, where a conversion from const char* would stop at the first NUL.
    struct Case {
        std::string line;
        List expected;
    };
    // A literal is counted, not delimited: in {5}\r\nhello world the five bytes after the line
    // break are the string, then the space is skipped and world is an atom. Brackets keep spaces
    // and parentheses inside an atom, while a parenthesis outside them ends it, so (a(b)c) has
    // three elements. A byte that is not UTF-8 becomes U+FFFD in an atom but stays as it is in a
    // string.
    const Case cases[] = {
        { "* OK done", { A("*"), A("OK"), A("done") } },
        { R"("a \"quoted\" \\ word")", { S(R"(a "quoted" \ word)") } },
        { "\"line\r\nbreak\"", { S("line\r\nbreak") } },
        { R"("\x")", { S("x") } },
        { "\"\"", { S("") } },
        { "(a  b)", { L({ A("a"), A("b") }) } },
        { "()", { L({}) } },
        { "(a )", { L({ A("a") }) } },
        { "( (x) ((y)) )", { L({ L({ A("x") }), L({ L({ A("y") }) }) }) } },
        { "(a(b)c)", { L({ A("a"), L({ A("b") }), A("c") }) } },
        { "{5}\r\nhello", { S("hello") } },
        { "{5}\r\nhello world", { S("hello"), A("world") } },
        { "{5+}\r\nhello", { S("hello") } },
        { "{0}\r\n", { S("") } },
        { "(BODY[] {3}\r\na\0b)"s, { L({ A("BODY[]"), S("a\0b"s) }) } },
        { "{4}\r\n\xFF\x00\r\n"s, { S("\xFF\x00\r\n"s) } },
        { "BODY[HEADER.FIELDS (DATE FROM)] {4}\r\nDate",
            { A("BODY[HEADER.FIELDS (DATE FROM)]"), S("Date") } },
        { "BODY[]<0> x]]y", { A("BODY[]<0>"), A("x]]y") } },
        { "nil Nil NIL NILS (NIL)", { N, N, N, A("NILS"), L({ N }) } },
        { "\\Seen \\Flagged", { A("\\Seen"), A("\\Flagged") } },
        { "caf\xC3\xA9 a\xFF"
          "b",
            { A("café"), A("a\uFFFDb") } },
        { "\"caf\xC3\xA9\"", { S("caf\xC3\xA9") } },
    };
    for (const auto& c : cases) {
        auto parsed = values(c.line);
        // The message reads the error text from the variant; gtest evaluates it only when the
        // check has failed. With a List inside, std::get would throw.
        ASSERT_TRUE(std::holds_alternative<List>(parsed)) << c.line << ": " << std::get<std::string>(parsed);
        EXPECT_EQ(std::get<List>(parsed), c.expected) << c.line;
    }
}

TEST(IMAPValueTest, RefusesBrokenInput)
{
    struct Case {
        std::string line;
        std::string_view error;
    };
    // 18446744073709551615 is the largest 64-bit count, so it is read and only the three bytes
    // behind it fall short; one more overflows and makes a bad literal. A minus sign is refused
    // even before zero. Inside a list the literal's own error wins over the missing parenthesis,
    // and a parenthesis in quotes does not close the list.
    const Case cases[] = {
        { "\"open", IMAPValue::unterminatedString },
        { "\"ends in backslash\\", IMAPValue::unterminatedString },
        { "(a b", IMAPValue::unterminatedList },
        { "(a (b)", IMAPValue::unterminatedList },
        { "(\"a)\"", IMAPValue::unterminatedList },
        { "{x}\r\nabc", IMAPValue::badLiteral },
        { "{}\r\n", IMAPValue::badLiteral },
        { "{5", IMAPValue::badLiteral },
        { "{ 5}\r\nhello", IMAPValue::badLiteral },
        { "{-1}\r\n", IMAPValue::badLiteral },
        { "{-0}\r\n", IMAPValue::badLiteral },
        { "{99999999999999999999999}\r\n", IMAPValue::badLiteral },
        { "{18446744073709551615}\r\nabc", IMAPValue::shortLiteral },
        { "{18446744073709551616}\r\nabc", IMAPValue::badLiteral },
        { "{10}\r\nhello", IMAPValue::shortLiteral },
        { "{0}", IMAPValue::shortLiteral },
        { "(a {5}\r\nab", IMAPValue::shortLiteral },
        { ")", IMAPValue::emptyAtom },
    };
    for (const auto& c : cases) {
        auto parsed = values(c.line);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.line;
        EXPECT_EQ(std::get<std::string>(parsed), c.error) << c.line;
    }
}

TEST(IMAPValueTest, ParseAtSpaceOrCloseIsEmptyAtom)
{
    // parse is called directly here, because values() would skip the leading space and hide that
    // parse itself skips nothing before a value.
    for (std::string_view line : { " a", ")a" }) {
        std::size_t position = 0;
        auto parsed = IMAPValue::parse(line, position);
        EXPECT_FALSE(parsed);
        EXPECT_EQ(parsed.error, IMAPValue::emptyAtom);
    }
}

TEST(IMAPValueTest, PositionMovesJustBehindTheValue)
{
    // The list fills bytes 0 to 6, the space is byte 7, the literal's header with its line break
    // takes 8 to 12 and xy takes 13 and 14, so NIL starts at 15 with no space before it.
    const std::string line = "(a \"b\") {2}\r\nxyNIL";
    std::size_t position = 0;
    ASSERT_TRUE(IMAPValue::parse(line, position));
    EXPECT_EQ(position, 7u);
    // The caller steps over the space; parse at byte 7 would fail with an empty atom.
    position = 8;
    ASSERT_TRUE(IMAPValue::parse(line, position));
    EXPECT_EQ(position, 15u);
    auto nil = IMAPValue::parse(line, position);
    ASSERT_TRUE(nil);
    EXPECT_TRUE(nil.value->isNil());
    EXPECT_EQ(position, line.size());
}

TEST(IMAPValueTest, HostileNestingFailsWithoutCrashing)
{
    // A million open parentheses: no recursion, no crash, a plain failure.
    const std::string opens(1'000'000, '(');
    auto parsed = values(opens);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), IMAPValue::nestedTooDeeply);

    // Within the bound, deep nesting parses and its tree is destroyed normally.
    const std::size_t depth = IMAPValue::maxDepth;
    // The bound is inclusive: maxDepth lists around an atom still parse, and one more fails
    // although its parentheses are all closed.
    auto deep = values(std::string(depth, '(') + "x" + std::string(depth, ')'));
    ASSERT_TRUE(std::holds_alternative<List>(deep));
    auto tooDeep = values(std::string(depth + 1, '(') + std::string(depth + 1, ')'));
    EXPECT_EQ(std::get<std::string>(tooDeep), IMAPValue::nestedTooDeeply);

    // A closed deep list that is one level too short still reads as unterminated.
    auto open = values(std::string(10, '(') + std::string(9, ')'));
    EXPECT_EQ(std::get<std::string>(open), IMAPValue::unterminatedList);
}

TEST(IMAPValueTest, BoundsTheNumberOfValues)
{
    std::string wide = "(";
    // maxValues elements and the list around them make maxValues + 1 values, one over the bound;
    // the second string has one element fewer and just fits.
    for (std::size_t i = 0; i < IMAPValue::maxValues; ++i)
        wide += "NIL ";
    wide += ")";
    auto parsed = values(wide);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    EXPECT_EQ(std::get<std::string>(parsed), IMAPValue::tooManyValues);

    std::string fits = "(";
    for (std::size_t i = 0; i + 1 < IMAPValue::maxValues; ++i)
        fits += "x ";
    fits += ")";
    EXPECT_TRUE(std::holds_alternative<List>(values(fits)));
}

TEST(IMAPValueTest, TruncatedInputFailsAtEveryCut)
{
    // Every prefix of a well-formed FETCH line either parses or fails cleanly; the whole line parses.
    const std::string line
        = "* 12 FETCH (UID 44 FLAGS (\\Seen) ENVELOPE (\"d\" {3}\r\nabc NIL) BODY[] {4}\r\nxy\0z)"s;
    // A cut between two values can parse and one inside a value fails, so the result is not
    // compared; values() still checks that the position moves. The view ends at the cut while the
    // string goes on behind it, so the parser must go by the view's size.
    for (std::size_t cut = 1; cut < line.size(); ++cut)
        (void)values(std::string_view(line).substr(0, cut));
    EXPECT_TRUE(std::holds_alternative<List>(values(line)));
}

TEST(IMAPValueTest, DecodeTextAndData)
{
    EXPECT_EQ(A("Abc").decodeText(), "Abc");
    EXPECT_EQ(S("caf\xC3\xA9").decodeText(), "café");
    EXPECT_EQ(S("caf\xE9").decodeText(), "café"); // not UTF-8: ISO Latin-1
    EXPECT_EQ(S("a\0b"s).decodeText(), "a\0b"s);
    EXPECT_EQ(L({}).decodeText(), std::nullopt);
    EXPECT_EQ(N.decodeText(), std::nullopt);
    // data() returns the bytes undecoded, so E9 stays one byte here.
    EXPECT_EQ(S("\xE9\x00"s).data(), "\xE9\x00"s);
    EXPECT_EQ(A("x").data(), "x");
    EXPECT_EQ(L({ A("x") }).data(), std::nullopt);
    EXPECT_EQ(N.data(), std::nullopt);
}

TEST(IMAPValueTest, AttributeDictionary)
{
    // Read in pairs: uid names 7, Flags names the list, NIL and the empty list cannot be names and
    // drop out with their partners, UID replaces 7 with 8 because names are upper-cased, and the
    // last element has no partner. Two entries remain.
    List elements = { A("uid"), A("7"), S("Flags"), L({ A("\\Seen") }), N, A("skipped"), L({}), A("skipped"),
        A("UID"), A("8"), A("odd") };
    auto dictionary = IMAPValue::attributeDictionary(elements);
    ASSERT_EQ(dictionary.size(), 2u);
    EXPECT_EQ(dictionary.at("UID"), A("8"));
    EXPECT_EQ(dictionary.at("FLAGS"), L({ A("\\Seen") }));
    EXPECT_TRUE(IMAPValue::attributeDictionary(List { A("UID") }).empty());

    // The moving form hands over a body without copying it and gives the same dictionary.
    List moved = elements;
    EXPECT_EQ(IMAPValue::attributeDictionary(std::move(moved)), dictionary);
}

} // namespace
} // namespace trellisbay::mail
