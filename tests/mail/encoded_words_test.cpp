#include "mail/mime_text.h"
#include "mail/utf8.h"

#include <gtest/gtest.h>

using trellisbay::mail::MIMEText;

namespace {

struct Case {
    const char* name;
    const char* input;
    const char* expected;
};

TEST(EncodedWords, DecodesQAndBWords)
{
    const Case cases[] = {
        { "Q, UTF-8", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=", "Grüße" },
        { "Q, lower-case letter and hex", "=?utf-8?q?caf=c3=a9?=", "café" },
        { "Q, underscore is a space", "=?ISO-8859-1?Q?Caf=E9_cr=E8me?=", "Café crème" },
        { "Q, escaped underscore stays", "=?us-ascii?Q?a=5Fb?=", "a_b" },
        { "B, UTF-8", "=?UTF-8?B?R3LDvMOfZQ==?=", "Grüße" },
        { "B, lower-case letter", "=?utf-8?b?R3LDvMOfZQ==?=", "Grüße" },
        { "B without final padding", "=?UTF-8?B?R3LDvMOfZQ?=", "Grüße" },
        { "B with one of two padding signs", "=?UTF-8?B?R3LDvMOfZQ=?=", "Grüße" },
        { "B, ISO-2022-JP", "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "日本語" },
        { "B, KOI8-R", "=?koi8-r?B?8NLJ18XU?=", "Привет" },
        { "language suffix", "=?utf-8*en?Q?Hello?=", "Hello" },
        { "leading star", "=?*utf-8?Q?caf=C3=A9?=", "café" },
        { "declared UTF-8 holding Latin-1", "=?UTF-8?Q?caf=E9?=", "café" },
        { "unknown charset", "=?x-unknown?Q?caf=C3=A9?=", "café" },
        { "empty encoded text",
            "a =?UTF-8?Q?"
            "?= b",
            "a  b" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MIMEText::decodeEncodedWords(c.input), c.expected) << c.name;
}

TEST(EncodedWords, WhiteSpaceBetweenAdjacentWordsIsDropped)
{
    const Case cases[] = {
        { "space", "=?UTF-8?Q?Gr=C3=BC?= =?UTF-8?Q?=C3=9Fe?=", "Grüße" },
        { "folded line, unfolded", "=?UTF-8?Q?Gr=C3=BC?=  \t =?UTF-8?Q?=C3=9Fe?=", "Grüße" },
        { "folded line, raw", "=?UTF-8?Q?Gr=C3=BC?=\r\n =?UTF-8?Q?=C3=9Fe?=", "Grüße" },
        { "no space at all", "=?UTF-8?Q?a?==?UTF-8?Q?b?=", "ab" },
        { "plain word between keeps its blanks", "=?UTF-8?Q?a?= und =?UTF-8?Q?b?=", "a und b" },
        { "plain text around", "Re: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= aus Kiel", "Re: Grüße aus Kiel" },
        { "mixed charsets",
            "=?ISO-8859-1?Q?caf=E9?= =?KOI8-R?B?8NLJ18XU?= =?UTF-8?B?8J+YgA==?=", "caféПривет😀" },
        { "no-break space is white space", "=?UTF-8?Q?a?=\xc2\xa0=?UTF-8?Q?b?=", "ab" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MIMEText::decodeEncodedWords(c.input), c.expected) << c.name;
}

TEST(EncodedWords, MalformedWordsStayAsWritten)
{
    const Case cases[] = {
        { "no word", "1 + 1 =? 2", "1 + 1 =? 2" },
        { "unterminated", "=?UTF-8?Q?abc", "=?UTF-8?Q?abc" },
        { "missing encoding", "=?UTF-8??abc?=", "=?UTF-8??abc?=" },
        { "unknown encoding", "=?UTF-8?X?abc?=", "=?UTF-8?X?abc?=" },
        { "empty charset", "=??Q?abc?=", "=??Q?abc?=" },
        { "space inside", "=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?=" },
        { "B outside the alphabet", "=?UTF-8?B?R3L*?=", "=?UTF-8?B?R3L*?=" },
        { "B too short", "=?UTF-8?B?R?=", "=?UTF-8?B?R?=" },
        { "only equals and question marks", "=?=?=?", "=?=?=?" },
        // A kept B word still counts as a word: the gap after it goes.
        { "broken B then good word", "=?UTF-8?B?R3L*?= =?UTF-8?Q?ok?=", "=?UTF-8?B?R3L*?=ok" },
        // A later start can still match after an earlier one failed.
        { "good word after a false start", "=?x =?UTF-8?Q?ok?=", "=?x ok" },
        { "broken Q escape kept", "=?UTF-8?Q?100=25=G1?=", "100%=G1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MIMEText::decodeEncodedWords(c.input), c.expected) << c.name;
}

// Some senders cut a multi-byte character between two words.
TEST(EncodedWords, CharacterSplitAcrossWordsIsJoined)
{
    // "ü" is C3 BC.
    EXPECT_EQ(MIMEText::decodeEncodedWords("=?UTF-8?Q?Gr=C3?= =?UTF-8?Q?=BC=C3=9Fe?="), "Grüße");
    EXPECT_EQ(MIMEText::decodeEncodedWords("=?UTF-8?B?R3LD?= =?utf-8?B?vMOfZQ==?="), "Grüße");
    // Words of different charsets are never joined; each falls back alone.
    EXPECT_EQ(MIMEText::decodeEncodedWords("=?UTF-8?Q?a=C3?= =?ISO-8859-1?Q?=BC?="), "aÃ¼");
    // A word that decodes alone is not changed by a bad neighbour.
    EXPECT_EQ(MIMEText::decodeEncodedWords("=?UTF-8?Q?=C3=BC?= =?UTF-8?Q?=E9?="), "üé");
}

// Some mailers put raw 8-bit letters into Q words. The header block has made them text already, so
// they stay those letters; the escapes around them are still bytes of the word's charset.
TEST(EncodedWords, RawLettersInsideAWordStayAsTheyAre)
{
    const Case cases[] = {
        { "Latin-1 word", "=?iso-8859-1?Q?Fr\xc3\xb6sche?=", "Frösche" },
        { "beside escapes", "=?iso-8859-1?Q?Fr\xc3\xb6sche_und_Kr=F6ten?=", "Frösche und Kröten" },
        { "at both ends", "=?iso-8859-1?Q?\xc3\xa4=E4\xc3\xa4?=", "äää" },
        { "three-byte letter", "=?windows-1252?Q?\xe2\x82\xac_=80?=", "€ €" },
        { "UTF-8 word", "=?utf-8?Q?Gr\xc3\xbc=C3=9Fe?=", "Grüße" },
        { "adjacent words", "=?iso-8859-1?Q?Fr\xc3\xb6?= =?iso-8859-1?Q?sche?=", "Frösche" },
        { "character cut between words", "=?UTF-8?Q?=C3?= =?UTF-8?Q?=BC\xc3\xb6?=", "üö" },
        { "KOI8-R word", "=?koi8-r?Q?\xd0\x9f=D2?=", "Пр" },
        // Text that was never decoded holds the charset's own bytes.
        { "undecoded Latin-1 byte", "=?iso-8859-1?Q?Fr\xf6sche?=", "Frösche" },
        { "undecoded KOI8-R bytes", "=?koi8-r?Q?\xf0=D2?=", "Пр" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MIMEText::decodeEncodedWords(c.input), c.expected) << c.name;
}

// Display names are decoded one by one after the address list is split;
// what they decode to is plain text, whatever punctuation it holds.
TEST(EncodedWords, DisplayNameDecodesToPlainText)
{
    EXPECT_EQ(
        MIMEText::decodeDisplayName("=?UTF-8?Q?M=C3=BCller=2C_Hans_=3Cboss=3E?="), "Müller, Hans <boss>");
    EXPECT_EQ(MIMEText::decodeDisplayName("\"Jane, Doe\""), "\"Jane, Doe\"");
    EXPECT_EQ(MIMEText::decodeDisplayName(""), "");
}

TEST(EncodedWords, OutputIsValidUtf8AndBounded)
{
    const std::string input = "=?UTF-8?B?" + std::string(4000, '/') + "?= =?UTF-16?B?2AA=?=";
    const std::string output = MIMEText::decodeEncodedWords(input);
    EXPECT_LE(output.size(), input.size() * 4);
    EXPECT_TRUE(trellisbay::mail::Utf8::isValid(output));
}

} // namespace
