/*
 * Runs MailText's static text helpers over tables of input and expected output, without a server
 * or any shared state. The first two tests compare results directly. The last one also feeds each
 * quoted string to IMAPValue::parse, so writer and reader are held to the same escaping.
 */
#include "mail/mail_text.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/imap_value.h"

using trellisbay::mail::MailText;

namespace {

TEST(MailText, FlattenLineBreaks)
{
    // A run of CR, LF and NUL bytes becomes one space, while tabs and existing spaces stay, so a
    // break followed by a space gives two. The explicit length 5 keeps the NULs, at which a plain
    // literal would end.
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
    // The literal is split after \x7f because the hex escape would otherwise swallow the "de" of
    // "delete". A tab or NUL needs an encoded word though it is ASCII; DEL does not.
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

// What is written as a quoted string reads back as the same text, and the quotes end where it ends.
TEST(MailText, QuotedReadsBackWhole)
{
    const std::pair<std::string, std::string> cases[] = {
        { "plain", "\"plain\"" },
        { "", "\"\"" },
        { "a\"b", "\"a\\\"b\"" },
        { "back\\slash", "\"back\\\\slash\"" },
        { "\\", "\"\\\\\"" },
        { "ends in \\\"", "\"ends in \\\\\\\"\"" },
        { "Entw\xc3\xbcrfe", "\"Entw\xc3\xbcrfe\"" },
        { "(parens) <and> , ;", "\"(parens) <and> , ;\"" },
    };
    using trellisbay::mail::IMAPValue;
    for (const auto& [text, expected] : cases) {
        const std::string quoted = MailText::quoted(text);
        EXPECT_EQ(quoted, expected) << text;
        // The trailing text makes the parser find the closing quote itself: "plain" is quoted into
        // 7 bytes, so position must end at 7.
        const std::string line = quoted + " NEXT";
        std::size_t position = 0;
        auto read = IMAPValue::parse(line, position);
        ASSERT_TRUE(read.value) << text;
        EXPECT_TRUE(read.value->isString()) << text;
        EXPECT_EQ(read.value->data(), text);
        EXPECT_EQ(position, quoted.size()) << text;
    }
}

} // namespace
