/*
 * Checks charset name lookup, strict decoding and the forgiving decoder built for mail text. A
 * table of byte samples drives the first test, which also walks the list of known names, so a
 * charset without a sample fails. Charsets::decode must give nothing for an unlisted name or
 * invalid bytes, while MIMEText::decode always has to produce text by falling back. The remaining
 * tests pin that fallback order and a limit on how far the output may grow.
 */
#include "mail/charsets.h"
#include "mail/mime_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using trellisbay::mail::Charsets;
using trellisbay::mail::MIMEText;

namespace {

// Reads two hex digits per byte, so "4772" becomes "Gr". A leftover single digit is ignored, and
// std::stoi throws if a pair does not start with a hex digit.
std::string fromHex(std::string_view hex)
{
    std::string bytes;
    // Writing the bound as i + 1 < size keeps it correct for an empty string, where size - 1 would
    // wrap around.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

struct Sample {
    const char* charset;
    const char* hex; // the sample text in that charset, written by an independent encoder
    const char* text;
};

// The names must be in canonical spelling, because the test expects canonicalName to return each
// one unchanged. The UTF-16 and UTF-32 rows start with a byte order mark, fffe, which must not
// show up in the text. The rows with BE or LE in the name carry no mark, and the name alone fixes
// the byte order.
const Sample kSamples[] = {
    { "UTF-8", "4772c3bcc39f6520f09f9880", "Grüße 😀" },
    { "US-ASCII", "706c61696e2074657874", "plain text" },
    { "ISO-8859-1", "4772fcdf652c20636166e9", "Grüße, café" },
    { "ISO-8859-2", "a3f364bc2c20aff3b3e6", "Łódź, Żółć" },
    { "ISO-8859-3", "a1616c2047b1617267b1757220e5", "Ħal Għargħur ċ" },
    { "ISO-8859-4", "d3baf3697320b620f120b3", "Ķēķis ļ ņ ŗ" },
    { "ISO-8859-5", "bfe0d8d2d5e2", "Привет" },
    { "ISO-8859-6", "e5d1cdc8c7", "مرحبا" },
    { "ISO-8859-7", "cae1ebe7ecddf1e1", "Καλημέρα" },
    { "ISO-8859-8", "f9ece5ed", "שלום" },
    { "ISO-8859-9", "dd7374616e62756c20f0fcfef6e7", "İstanbul ğüşöç" },
    { "ISO-8859-10", "def372f0757220bf20bb", "Þórður ŋ ŧ" },
    { "ISO-8859-11", "cac7d1cab4d5", "สวัสดี" },
    { "ISO-8859-13", "c0fe756f6c617320eb", "Ąžuolas ė" },
    { "ISO-8859-14", "d0fe20a2", "Ŵŷ ḃ" },
    { "ISO-8859-15", "a420bd20a6", "€ œ Š" },
    { "ISO-8859-16", "de6172e320ba", "Țară ș" },
    { "windows-1250", "a3f3649f208493", "Łódź „“" },
    { "windows-1251", "cff0e8e2e5f220abbb", "Привет «»" },
    { "windows-1252", "636166e9208020849320972099", "café € „“ — ™" },
    { "windows-1253", "cae1ebe7ecddf1e1", "Καλημέρα" },
    { "windows-1254", "dd7374616e62756c20f0", "İstanbul ğ" },
    { "windows-1255", "f9ece5ed20a4", "שלום ₪" },
    { "windows-1256", "e3d1cdc8c7", "مرحبا" },
    { "windows-1257", "c0fe756f6c6173", "Ąžuolas" },
    { "windows-1258", "d0e0", "Đà" },
    { "windows-874", "cac7d1cab4d5", "สวัสดี" },
    { "TIS-620", "cac7d1cab4d5", "สวัสดี" },
    { "KOI8-R", "f0d2c9d7c5d4", "Привет" },
    { "KOI8-U", "f0d2c9d7a6d420ad", "Привіт ґ" },
    { "IBM850", "477281e1652098", "Grüße ÿ" },
    { "IBM866", "8fe0a8a2a5e2", "Привет" },
    { "macintosh", "6361668e20c420b6", "café ƒ ∂" },
    { "ISO-2022-JP", "1b2442467c4b5c386c2546252d253925481b2842", "日本語テキスト" },
    { "ISO-2022-JP-2", "1b2442467c4b5c386c1b2842", "日本語" },
    { "ISO-2022-KR", "1b2429430e3e483367474f3c3c3f640f", "안녕하세요" },
    { "Shift_JIS", "93fa967b8cea20874020836583588367", "日本語 ① テスト" },
    { "Windows-31J", "93fa967b8cea208740", "日本語 ①" },
    { "EUC-JP", "c6fccbdcb8ec", "日本語" },
    { "EUC-KR", "bec8b3e7c7cfbcbcbfe4", "안녕하세요" },
    { "GB2312", "d6d0cec4", "中文" },
    { "GBK", "d6d0cec420e946", "中文 镕" },
    { "GB18030", "d6d0cec4209439fc36", "中文 😀" },
    { "Big5", "a4a4a4e5", "中文" },
    { "Big5-HKSCS", "a4a4a4e5", "中文" },
    { "UTF-16", "fffe47007200fc00df00650020003dd800de", "Grüße 😀" },
    { "UTF-16BE", "0047007200fc00df00650020d83dde00", "Grüße 😀" },
    { "UTF-16LE", "47007200fc00df00650020003dd800de", "Grüße 😀" },
    { "UTF-32", "fffe00004700000072000000fc000000df000000650000002000000000f60100", "Grüße 😀" },
    { "UTF-32BE", "0000004700000072000000fc000000df00000065000000200001f600", "Grüße 😀" },
    { "UTF-32LE", "4700000072000000fc000000df000000650000002000000000f60100", "Grüße 😀" },
    { "UTF-7", "47722b4150774133772d65", "Grüße" },
};

TEST(Charsets, EveryKnownCharsetDecodesItsSample)
{
    std::set<std::string> covered;
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.charset);
        covered.insert(sample.charset);
        EXPECT_EQ(Charsets::canonicalName(sample.charset), sample.charset);
        EXPECT_EQ(Charsets::decode(fromHex(sample.hex), sample.charset), sample.text);
        // The forgiving decoder must agree with the strict one whenever the declared charset fits
        // the bytes.
        EXPECT_EQ(MIMEText::decode(fromHex(sample.hex), sample.charset), sample.text);
    }
    // This closes the circle: the loop above proves that each sample has a known charset, and this
    // one that each known charset has a sample. A new entry in the list therefore needs a row in
    // kSamples.
    for (const std::string& name : Charsets::knownNames())
        EXPECT_TRUE(covered.count(name)) << name << " has no sample";
}

TEST(Charsets, AliasesAndCaseFindTheCanonicalName)
{
    // Lookup ignores case and knows several spellings of one charset. Some aliases lead to a name
    // that looks unrelated, such as ks_c_5601-1987 to EUC-KR, and iso-8859-8-i loses its suffix.
    const std::pair<const char*, const char*> cases[] = {
        { "utf-8", "UTF-8" },
        { "UTF8", "UTF-8" },
        { "latin1", "ISO-8859-1" },
        { "ISO_8859-15", "ISO-8859-15" },
        { "CP1252", "windows-1252" },
        { "WINDOWS-1251", "windows-1251" },
        { "ks_c_5601-1987", "EUC-KR" },
        { "shift-jis", "Shift_JIS" },
        { "x-sjis", "Shift_JIS" },
        { "csISO2022JP", "ISO-2022-JP" },
        { "gb_2312-80", "GB2312" },
        { "ANSI_X3.4-1968", "US-ASCII" },
        { "iso-8859-8-i", "ISO-8859-8" },
        { "koi8", "KOI8-R" },
    };
    for (const auto& [alias, canonical] : cases)
        EXPECT_EQ(Charsets::canonicalName(alias), canonical) << alias;
}

// Names come from the sender; none of these may reach iconv or change what
// it does (transliteration, file look-ups).
TEST(Charsets, RefusesNamesOffTheList)
{
    // The whole name has to match. "utf-8 " is refused here because trimming is the work of
    // MIMEText::decode, and the name with an embedded NUL needs its explicit length of 7, or the
    // test would only see "utf-8".
    const std::string refused[] = {
        "",
        "../../x",
        "/usr/lib/x86_64-linux-gnu/gconv/UTF-8",
        "UTF-8//TRANSLIT",
        "UTF-8//IGNORE",
        "ISO-8859-1//",
        "utf-8 ",
        std::string("utf-8\0x", 7),
        "\xef\xbc\xb5TF-8", // fullwidth U
        "\xe2\x84\xaaOI8-R", // Kelvin sign, which Unicode folds to k
        "ISO-8859-12",
        "x-unknown",
        std::string(100000, 'a'),
        "UTF-8" + std::string(200, ' '),
    };
    const std::string bytes = "caf\xc3\xa9";
    for (const std::string& name : refused) {
        // The cut keeps a failure message short for the name of 100000 letters.
        SCOPED_TRACE(name.substr(0, 40));
        EXPECT_FALSE(Charsets::canonicalName(name));
        EXPECT_FALSE(Charsets::decode(bytes, name));
        // An unknown name acts as no name: UTF-8 still wins.
        EXPECT_EQ(MIMEText::decode(bytes, name), "caf\xc3\xa9");
    }
}

TEST(Charsets, RejectsBytesInvalidInTheCharset)
{
    // One bad or incomplete sequence makes the whole result empty; the valid part before it, such
    // as "caf", is not returned. The bytes are std::string because the lone surrogate contains a
    // NUL.
    const std::pair<const char*, std::string> cases[] = {
        { "UTF-8", "caf\xe9" },
        { "UTF-8", "\xc0\xaf" }, // overlong "/"
        { "UTF-8", "\xed\xa0\x80" }, // surrogate
        { "UTF-8", "\xf4\x90\x80\x80" }, // above U+10FFFF
        { "UTF-8", "ab\xe2\x82" }, // truncated
        { "US-ASCII", "caf\xe9" },
        { "Shift_JIS", "\x82" }, // lead byte without trail
        { "ISO-2022-JP", "\x1b$B\x30" }, // truncated JIS X 0208 pair
        { "UTF-16LE", "a" }, // odd length
        { "UTF-16BE", std::string("\xd8\x00", 2) }, // lone high surrogate
        { "EUC-JP", "\xa4" },
        { "UTF-7", "+\xff" },
    };
    for (const auto& [charset, bytes] : cases)
        EXPECT_FALSE(Charsets::decode(bytes, charset)) << charset;
}

TEST(Charsets, Windows1252MapsEveryByte)
{
    // Three bytes with a printable meaning: 80 is the euro sign, 85 the ellipsis and 9F a capital
    // Y with diaeresis, giving three, three and two bytes of UTF-8.
    EXPECT_EQ(Charsets::decodeWindows1252("\x80\x85\x9f"), "\xe2\x82\xac\xe2\x80\xa6\xc5\xb8");
    // The five undefined bytes become the C1 controls of the same value.
    EXPECT_EQ(
        Charsets::decodeWindows1252("\x81\x8d\x8f\x90\x9d"), "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d");
    EXPECT_EQ(Charsets::decodeWindows1252("\xa0\xff"), "\xc2\xa0\xc3\xbf");
    // Latin-1 labels read 0x80-0x9F as Windows-1252, not as C1 controls.
    EXPECT_EQ(
        Charsets::decode("\x93quoted\x94 \x80", "ISO-8859-1"), "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac");
}

struct FallbackCase {
    const char* name;
    std::string bytes;
    // No charset at all and an empty name are separate inputs, hence the optional; both lead to
    // the same fallback.
    std::optional<std::string_view> charset;
    std::string expected;
};

TEST(MIMETextDecode, FallsBackThroughUtf8AndWindows1252)
{
    // The declared charset is tried first, then UTF-8, then Windows-1252. F0 D2 shows the
    // difference: under "koi8-r" with a stray quote and space it reads as two Cyrillic letters,
    // but under an unknown name it is invalid UTF-8 and becomes ð and Ò. The broken ISO-2022-JP
    // bytes are all ASCII, so the UTF-8 step returns them unchanged.
    const FallbackCase cases[] = {
        { "no charset, UTF-8",
            "Gr\xc3\xbc\xc3\x9f"
            "e",
            std::nullopt,
            "Gr\xc3\xbc\xc3\x9f"
            "e" },
        { "no charset, Latin-1 bytes", "caf\xe9", std::nullopt, "caf\xc3\xa9" },
        { "declared UTF-8, lone E9", "caf\xe9", "utf-8", "caf\xc3\xa9" },
        { "declared US-ASCII, UTF-8 bytes", "caf\xc3\xa9", "us-ascii", "caf\xc3\xa9" },
        { "quote left by an unbalanced parameter",
            "\x93"
            "a\x94",
            "\"windows-1252",
            "\xe2\x80\x9c"
            "a\xe2\x80\x9d" },
        { "quote and space at the end", "\xf0\xd2", "koi8-r\" ", "\xd0\x9f\xd1\x80" },
        { "empty name", "caf\xe9", "", "caf\xc3\xa9" },
        { "only quotes", "caf\xe9", "\"\"", "caf\xc3\xa9" },
        { "unknown name", "\xf0\xd2", "x-klingon", "\xc3\xb0\xc3\x92" },
        { "declared ISO-2022-JP, invalid", "\x1b$B\x30", "iso-2022-jp", "\x1b$B\x30" },
        { "empty bytes", "", "utf-16", "" },
        { "NUL is kept", std::string("a\0b", 3), "utf-8", std::string("a\0b", 3) },
    };
    for (const FallbackCase& c : cases)
        EXPECT_EQ(MIMEText::decode(c.bytes, c.charset), c.expected) << c.name;
}

TEST(MIMETextDecode, OutputStaysWithinFourTimesTheInput)
{
    // Every byte value occurs once, so the input is 256 bytes long and no charset may produce more
    // than 1024. Many charsets will reject this input, which puts the fallback under the same
    // limit.
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    for (const std::string& name : Charsets::knownNames()) {
        const std::string text = MIMEText::decode(bytes, name);
        EXPECT_LE(text.size(), bytes.size() * 4) << name;
    }
}

} // namespace
