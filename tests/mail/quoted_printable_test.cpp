/*
 * Checks the quoted-printable decoder with tables of input and expected output, covering valid
 * escapes, soft line breaks and malformed escapes that must pass through unchanged. The tests
 * share a small wrapper that turns the decoded bytes into a string, so results compare directly
 * with literals.
 */
#include "mail/mime_text.h"

#include <gtest/gtest.h>

#include <string>

using trellisbay::mail::MIMEText;

namespace {

std::string decode(std::string_view input, bool underscoreAsSpace = false)
{
    const auto bytes = MIMEText::decodeQuotedPrintable(input, underscoreAsSpace);
    return { bytes.begin(), bytes.end() };
}

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

TEST(QuotedPrintable, DecodesEscapesAndSoftBreaks)
{
    const Case cases[] = {
        { "plain", "Hello, world", "Hello, world" },
        { "upper-case hex", "a=3Db", "a=b" },
        { "lower-case hex", "a=3db", "a=b" },
        { "mixed case hex", "=c3=A9", "\xc3\xa9" },
        { "NUL byte", "a=00b", std::string("a\0b", 3) },
        { "soft break LF", "long=\nline", "longline" },
        { "soft break CR LF", "long=\r\nline", "longline" },
        { "soft break at the very end", "end=\n", "end" },
        { "hard line breaks stay", "a\r\nb\nc", "a\r\nb\nc" },
        { "trailing blanks stay", "a  \r\nb", "a  \r\nb" },
        { "underscore stays without the flag", "a_b", "a_b" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.input), c.expected) << c.name;
}

TEST(QuotedPrintable, BrokenEscapesStayAsWritten)
{
    // A failed escape uses up only its equals sign. In "==41" the first sign stays, and decoding
    // resumes at the second, where "=41" gives "A".
    const Case cases[] = {
        { "not hex", "=G1", "=G1" },
        { "second not hex", "=4x", "=4x" },
        { "final equals", "abc=", "abc=" },
        { "equals and one byte", "abc=4", "abc=4" },
        { "equals, CR and a letter", "a=\rb", "a=\rb" },
        { "equals and lone CR at the end", "a=\r", "a=\r" },
        { "equals before an escape", "==41", "=A" },
        { "blank after equals", "a= \nb", "a= \nb" },
        { "a byte above 0x7F is no hex digit", "=\xc3\xa9", "=\xc3\xa9" },
        { "full-width digits are no hex digits", "=\xef\xbc\x91", "=\xef\xbc\x91" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.input), c.expected) << c.name;
}

TEST(QuotedPrintable, UnderscoreAsSpaceForEncodedWords)
{
    EXPECT_EQ(decode("Caf=E9_cr=E8me", true), "Caf\xe9 cr\xe8me");
    // Only a literal underscore becomes a space; one written as =5F stays an underscore.
    EXPECT_EQ(decode("a=5Fb__c", true), "a_b  c");
}

TEST(QuotedPrintable, OutputNeverLongerThanInput)
{
    std::string input;
    // The seven-byte pattern starts with a soft break. 4096 is 585 rounds plus one byte, so the
    // input ends in a lone equals sign.
    for (int i = 0; i < 4096; ++i)
        input.push_back(static_cast<char>("=\r\n_A3g"[i % 7]));
    EXPECT_LE(decode(input, true).size(), input.size());
}

} // namespace
