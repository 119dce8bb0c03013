#include "mail/mail_text.h"

#include <gtest/gtest.h>

#include <string>

using trellisbay::mail::MailText;

namespace {

TEST(MailText, FlattenLineBreaks)
{
    const std::pair<std::string, std::string> cases[] = {
        { "a\r\n\r\nb", "a b" },
        { "a\tb", "a\tb" },
        { std::string("a\0\0\nb", 5), "a b" },
        { "\r\nleading and trailing\n", " leading and trailing " },
        { "  kept  ", "  kept  " },
        { "M\xc3\xbcller\r\n Hans", "M\xc3\xbcller  Hans" },
        { "", "" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(MailText::flattenLineBreaks(input), expected);
}

TEST(MailText, NeedsEncodedWordAndContainsNonASCII)
{
    struct Case {
        std::string text;
        bool needsEncodedWord;
        bool containsNonASCII;
    };
    const Case cases[] = {
        { "Plain subject ~!", false, false },
        { "", false, false },
        { "with\x7f"
          "delete",
            false, false },
        { "with\ttab", true, false },
        { std::string("nul\0", 4), true, false },
        { "M\xc3\xbcller", true, true },
        { "\xe2\x82\xac", true, true },
        { "\xf0\x9f\x98\x80", true, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MailText::needsEncodedWord(c.text), c.needsEncodedWord) << c.text;
        EXPECT_EQ(MailText::containsNonASCII(c.text), c.containsNonASCII) << c.text;
    }
}

} // namespace
