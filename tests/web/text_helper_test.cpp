/*
 * Checks the text helpers and the user input clock of the web layer without a web view. The text
 * tests run tables of input and expected output, with the input printed on failure, and cover
 * trimming, cutting by visible characters and quoting for scripts. The input test differs in that
 * it works on state shared by the whole process, so the order of its steps matters.
 */
#include "web/script_text.h"
#include "web/text_helper.h"
#include "web/user_input.h"

#include <gtest/gtest.h>

namespace trellisbay::web {
namespace {

TEST(NonEmptyTrimmed, TrimsUnicodeSpaceAndLineEndsOnly)
{
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "", std::nullopt }, { " \t\r\n ", std::nullopt },
        { "\u00A0\u2003\u2028\u3000\u0085\v",
            std::nullopt }, // no-break, em, line separator, ideographic, NEL, VT
        { "  Mozilla/5.0  ", "Mozilla/5.0" }, { "\n a b \n", "a b" }, // inner blanks stay
        { "\u2003x\u00A0", "x" }, { "\u200Bx", "\u200Bx" }, // a zero-width space is no white space
    };
    for (const Case& c : cases)
        EXPECT_EQ(nonEmptyTrimmed(c.text), c.expected) << c.text;
}

TEST(CutToCharacters, CutsOnGraphemeClusters)
{
    struct Case {
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one cluster, five code points
    // The limit counts what a reader sees as one character, not bytes or code points. Two families
    // of five code points each fit a limit of 2 whole, and only the "x" after them is dropped.
    const Case cases[] = {
        { "abc", 5, "abc" },
        { "abcdef", 3, "abc" },
        { "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301" }, // base letter with combining accent
        { family + family + "x", 2, family + family },
        { "äöü", 1, "ä" },
        { "\U0001F600\U0001F600", 1, "\U0001F600" },
        { "", 3, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutToCharacters(c.text, c.limit), c.expected) << c.text;
    EXPECT_EQ(countCharacters(family + family, 10), 2u);
    EXPECT_EQ(countCharacters(std::string(100, 'x'), 31), 32u); // counts no further than one past
}

TEST(ScriptStringLiteral, CannotLeaveTheStringOrTheScriptElement)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // The expected texts include the surrounding quotes. Angle brackets are escaped because an
    // HTML parser ends a script element at its closing tag even inside a string literal.
    const Case cases[] = {
        { "n1", "\"n1\"" },
        { "\"); alert(1); (\"", "\"\\\"); alert(1); (\\\"\"" },
        { "</script><script>x()</script>",
            "\"\\u003c/script\\u003e\\u003cscript\\u003ex()\\u003c/script\\u003e\"" },
        { "a\u2028b\u2029c", "\"a\\u2028b\\u2029c\"" },
        { "back\\slash\nline", "\"back\\\\slash\\nline\"" },
        { "a&b", "\"a\\u0026b\"" },
        { std::string("bad\xFF"), "\"bad\xEF\xBF\xBD\"" }, // invalid UTF-8 becomes U+FFFD
        { "ü", "\"ü\"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(scriptStringLiteral(c.text), c.expected) << c.text;
}

TEST(UserInput, ARequestFollowsAPressForLessThanOneSecond)
{
    const auto press = UserInputClock::now();
    using std::chrono::milliseconds;
    // Before any press only a link activation counts.
    EXPECT_FALSE(lastUserInput());
    // Must run before `noteUserInput`, as the recorded press stays for the rest of the process.
    EXPECT_FALSE(followsUserAction(false, press));
    EXPECT_TRUE(followsUserAction(true, press));

    noteUserInput(press);
    EXPECT_EQ(lastUserInput(), press);
    // Times are passed in, so nothing has to sleep. The limit is exclusive: 900 ms after the press
    // still counts, 1000 ms does not, while a link activation counts even after 5000 ms.
    EXPECT_TRUE(followsUserAction(false, press + milliseconds(900)));
    EXPECT_FALSE(followsUserAction(false, press + milliseconds(1000)));
    EXPECT_TRUE(followsUserAction(true, press + milliseconds(5000)));
}

} // namespace
} // namespace trellisbay::web
