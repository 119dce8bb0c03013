/*
 * Checks Base64 encoding and both decoders against fixed pairs of plain and encoded text. Two
 * small helpers turn decoded bytes into strings so results compare directly, and pass a refusal on
 * as an empty optional. The strict decoder must refuse line breaks and missing padding, which the
 * lenient one accepts.
 */
#include "mail/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using trellisbay::mail::Base64;

namespace {

std::optional<std::string> strict(std::string_view text)
{
    const auto bytes = Base64::decode(text);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> lenient(std::string_view text)
{
    const auto bytes = Base64::decodeLenient(text);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, EncodesWithPadding)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\0\xff\xfe", 3), "AP/+" },
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Base64::encode(plain), encoded);
        // For the empty pair this needs an engaged optional holding "", since a refusal would
        // compare unequal.
        EXPECT_EQ(strict(encoded), plain);
    }
}

TEST(Base64, EncodesInLinesOf76)
{
    const std::string plain(120, 'x'); // 160 characters: 76 + 76 + 8
    const std::string encoded = Base64::encode(plain, 76);
    ASSERT_EQ(encoded.size(), 160u + 4u);
    EXPECT_EQ(encoded.substr(76, 2), "\r\n");
    // The first line and its break take 78 bytes, and 76 more characters put the second break at
    // 154.
    EXPECT_EQ(encoded.substr(154, 2), "\r\n");
    EXPECT_NE(encoded.back(), '\n');
    // 57 bytes encode to exactly 76 characters, one full line, and a full last line gets no break.
    EXPECT_EQ(Base64::encode(std::string(57, 'x'), 76).find('\r'), std::string::npos);
    EXPECT_EQ(lenient(encoded), plain);
}

TEST(Base64, StrictRefusesAnythingOffTheAlphabet)
{
    for (const char* text :
        { "Zg=", "Zg", "Z===", "Zm9v\r\n", "Zm 9v", "Zg==Zg==", "Zm9-", "====", "Zm9v=" }) {
        EXPECT_FALSE(strict(text)) << text;
    }
}

TEST(Base64, LenientSkipsWhatIsNotBase64)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Zm9v\r\nYmFy", "foobar" },
        { "  Zm9v YmE=\r\n", "fooba" },
        { "Zm9vYg", "foob" }, // padding missing
        { "Zm9vYmE", "fooba" },
        { "Zm9vYg=\r\n=", "foob" },
        { "", "" },
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ(lenient(text), plain) << text;
    // The explicit length of 10 keeps the NUL and the trailing FF in the input.
    EXPECT_EQ(lenient(std::string("Zm9v\0YmFy\xff", 10)), "foobar");
}

TEST(Base64, LenientRefusesWhatCannotBeBase64)
{
    // "Zm9vY" leaves one character over, and its six bits cannot fill a byte.
    for (const char* text : { "Zm9vY", "Zg==Zg==", "=Zg" })
        EXPECT_FALSE(lenient(text)) << text;
}

} // namespace
