/*
 * Turns bytes in a named charset into UTF-8, for the names in one fixed table only. A name is
 * folded to lower case and looked up in an index built from that table on first use, and the entry
 * found selects one of four decoders. UTF-8, ASCII and Windows-1252 are handled here directly; the
 * rest go through iconv under the entry's own converter name. An unknown name and undecodable
 * bytes both give nothing, so decode alone does not tell a caller which it was.
 */
#include "mail/charsets.h"

#include "mail/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <unordered_map>

namespace trellisbay::mail {

namespace {

// Names longer than this are no charset names; they are refused before any
// look-up.
constexpr std::size_t kMaxNameLength = 64;

// No supported charset turns one input byte into more than four bytes of
// UTF-8; anything beyond that is a decoder fault and is refused.
constexpr std::size_t kMaxGrowth = 4;

// How the bytes of an entry are read. Utf8 and Ascii check and copy, Windows1252 has a result for
// every byte, and Iconv can fail on the input or because the converter cannot be opened.
enum class Decoder { Utf8, Ascii, Windows1252, Iconv };

// One row of the table. The canonical name is what callers get back, even where the converter is a
// wider charset: GB2312 is reported as "GB2312" but read as GBK.
struct Charset {
    const char* canonical;
    Decoder decoder;
    const char* iconvName; // only for Decoder::Iconv; a constant, never taken from input
    // Aggregate initialisation fills the unused slots with null, which nameIndex skips. A row with
    // more than twelve aliases does not compile until the size is raised.
    std::array<const char*, 12> aliases; // unused slots stay null
};

// The allow-list. ISO-8859-1 is read with the Windows-1252 table, as mail
// clients and browsers do: the two agree on every printable Latin-1 byte, and
// senders who declare Latin-1 and write curly quotes or the euro sign mean
// Windows-1252, not C1 control characters. GB2312, EUC-KR and Shift_JIS are
// read with their Microsoft supersets for the same reason.
const Charset kCharsets[] = {
    { "UTF-8", Decoder::Utf8, nullptr, { "utf8", "unicode-1-1-utf-8" } },
    { "US-ASCII", Decoder::Ascii, nullptr,
        { "ascii", "us", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso646-us", "iso_646.irv:1991", "cp367",
            "ibm367", "csascii", "iso-ir-6" } },
    { "ISO-8859-1", Decoder::Windows1252, nullptr,
        { "iso8859-1", "iso_8859-1", "iso_8859-1:1987", "latin1", "l1", "iso-ir-100", "ibm819", "cp819",
            "csisolatin1" } },
    { "ISO-8859-2", Decoder::Iconv, "ISO-8859-2",
        { "iso8859-2", "iso_8859-2", "iso_8859-2:1987", "latin2", "l2", "iso-ir-101", "csisolatin2" } },
    { "ISO-8859-3", Decoder::Iconv, "ISO-8859-3",
        { "iso8859-3", "iso_8859-3", "iso_8859-3:1988", "latin3", "l3", "iso-ir-109", "csisolatin3" } },
    { "ISO-8859-4", Decoder::Iconv, "ISO-8859-4",
        { "iso8859-4", "iso_8859-4", "iso_8859-4:1988", "latin4", "l4", "iso-ir-110", "csisolatin4" } },
    { "ISO-8859-5", Decoder::Iconv, "ISO-8859-5",
        { "iso8859-5", "iso_8859-5", "iso_8859-5:1988", "cyrillic", "iso-ir-144", "csisolatincyrillic" } },
    { "ISO-8859-6", Decoder::Iconv, "ISO-8859-6",
        { "iso8859-6", "iso_8859-6", "iso_8859-6:1987", "arabic", "iso-ir-127", "ecma-114", "asmo-708",
            "csisolatinarabic", "iso-8859-6-i", "iso-8859-6-e" } },
    { "ISO-8859-7", Decoder::Iconv, "ISO-8859-7",
        { "iso8859-7", "iso_8859-7", "iso_8859-7:1987", "greek", "greek8", "iso-ir-126", "ecma-118",
            "elot_928", "csisolatingreek" } },
    { "ISO-8859-8", Decoder::Iconv, "ISO-8859-8",
        { "iso8859-8", "iso_8859-8", "iso_8859-8:1988", "hebrew", "iso-ir-138", "csisolatinhebrew",
            "iso-8859-8-i", "iso-8859-8-e", "csiso88598i" } },
    { "ISO-8859-9", Decoder::Iconv, "ISO-8859-9",
        { "iso8859-9", "iso_8859-9", "iso_8859-9:1989", "latin5", "l5", "iso-ir-148", "csisolatin5" } },
    { "ISO-8859-10", Decoder::Iconv, "ISO-8859-10",
        { "iso8859-10", "iso_8859-10", "iso_8859-10:1992", "latin6", "l6", "iso-ir-157", "csisolatin6" } },
    { "ISO-8859-11", Decoder::Iconv, "ISO-8859-11", { "iso8859-11", "iso_8859-11" } },
    { "ISO-8859-13", Decoder::Iconv, "ISO-8859-13", { "iso8859-13", "iso_8859-13", "latin7", "l7" } },
    { "ISO-8859-14", Decoder::Iconv, "ISO-8859-14",
        { "iso8859-14", "iso_8859-14", "iso_8859-14:1998", "latin8", "l8", "iso-ir-199", "iso-celtic" } },
    { "ISO-8859-15", Decoder::Iconv, "ISO-8859-15",
        { "iso8859-15", "iso_8859-15", "latin-9", "latin9", "l9", "csiso885915" } },
    { "ISO-8859-16", Decoder::Iconv, "ISO-8859-16",
        { "iso8859-16", "iso_8859-16", "iso_8859-16:2001", "latin10", "l10", "iso-ir-226" } },
    { "windows-1250", Decoder::Iconv, "CP1250", { "cp1250", "x-cp1250", "ms-ee" } },
    { "windows-1251", Decoder::Iconv, "CP1251", { "cp1251", "x-cp1251", "ms-cyrl" } },
    { "windows-1252", Decoder::Windows1252, nullptr, { "cp1252", "x-cp1252", "ms-ansi" } },
    { "windows-1253", Decoder::Iconv, "CP1253", { "cp1253", "x-cp1253", "ms-greek" } },
    { "windows-1254", Decoder::Iconv, "CP1254", { "cp1254", "x-cp1254", "ms-turk" } },
    { "windows-1255", Decoder::Iconv, "CP1255", { "cp1255", "x-cp1255", "ms-hebr" } },
    { "windows-1256", Decoder::Iconv, "CP1256", { "cp1256", "x-cp1256", "ms-arab" } },
    { "windows-1257", Decoder::Iconv, "CP1257", { "cp1257", "x-cp1257", "winbaltrim" } },
    { "windows-1258", Decoder::Iconv, "CP1258", { "cp1258", "x-cp1258" } },
    { "windows-874", Decoder::Iconv, "CP874", { "cp874", "x-cp874", "ibm874" } },
    { "TIS-620", Decoder::Iconv, "TIS-620", { "tis620", "cstis620" } },
    { "KOI8-R", Decoder::Iconv, "KOI8-R", { "koi8r", "koi8", "cskoi8r" } },
    { "KOI8-U", Decoder::Iconv, "KOI8-U", { "koi8u", "koi8-ru" } },
    { "IBM850", Decoder::Iconv, "IBM850", { "cp850", "850", "cspc850multilingual" } },
    { "IBM866", Decoder::Iconv, "IBM866", { "cp866", "866", "csibm866" } },
    { "macintosh", Decoder::Iconv, "MACINTOSH", { "mac", "csmacintosh", "x-mac-roman", "macroman" } },
    { "ISO-2022-JP", Decoder::Iconv, "ISO-2022-JP", { "csiso2022jp" } },
    { "ISO-2022-JP-2", Decoder::Iconv, "ISO-2022-JP-2", { "csiso2022jp2" } },
    { "ISO-2022-KR", Decoder::Iconv, "ISO-2022-KR", { "csiso2022kr" } },
    { "Shift_JIS", Decoder::Iconv, "CP932", { "shift-jis", "sjis", "ms_kanji", "csshiftjis", "x-sjis" } },
    { "Windows-31J", Decoder::Iconv, "CP932", { "cp932", "ms932", "windows-932", "cswindows31j" } },
    { "EUC-JP", Decoder::Iconv, "EUC-JP", { "eucjp", "x-euc-jp", "cseucpkdfmtjapanese" } },
    { "EUC-KR", Decoder::Iconv, "CP949",
        { "euckr", "cseuckr", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601", "iso-ir-149",
            "korean", "cp949", "windows-949", "uhc" } },
    { "GB2312", Decoder::Iconv, "GBK", { "csgb2312", "euc-cn", "euccn", "gb_2312-80", "chinese" } },
    { "GBK", Decoder::Iconv, "GBK", { "cp936", "ms936", "windows-936", "x-gbk" } },
    { "GB18030", Decoder::Iconv, "GB18030", { "gb-18030" } },
    { "Big5", Decoder::Iconv, "BIG5", { "big-5", "csbig5", "cn-big5", "x-x-big5" } },
    { "Big5-HKSCS", Decoder::Iconv, "BIG5-HKSCS", { "big5hkscs" } },
    { "UTF-16", Decoder::Iconv, "UTF-16", { "utf16", "csutf16" } },
    { "UTF-16BE", Decoder::Iconv, "UTF-16BE", { "utf16be", "csutf16be" } },
    { "UTF-16LE", Decoder::Iconv, "UTF-16LE", { "utf16le", "csutf16le" } },
    { "UTF-32", Decoder::Iconv, "UTF-32", { "utf32", "csutf32" } },
    { "UTF-32BE", Decoder::Iconv, "UTF-32BE", { "utf32be", "csutf32be" } },
    { "UTF-32LE", Decoder::Iconv, "UTF-32LE", { "utf32le", "csutf32le" } },
    { "UTF-7", Decoder::Iconv, "UTF-7", { "utf7", "unicode-1-1-utf-7", "csunicode11utf7" } },
};

// Charset names are ASCII by definition (RFC 2978), so ASCII folding is the
// right comparison; a name with any other character matches nothing.
std::string foldName(std::string_view name)
{
    // Only A to Z change, whatever the locale, so bytes from 0x80 up pass through unaltered and
    // then match no entry.
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

// Maps each folded canonical name and alias to its row. The map is built once, on the first call,
// and its pointers stay valid because kCharsets is a constant array with static lifetime.
const std::unordered_map<std::string, const Charset*>& nameIndex()
{
    static const auto index = [] {
        std::unordered_map<std::string, const Charset*> map;
        for (const Charset& charset : kCharsets) {
            // emplace keeps an existing key, so if two rows share a name the earlier row wins.
            map.emplace(foldName(charset.canonical), &charset);
            for (const char* alias : charset.aliases) {
                if (alias)
                    map.emplace(foldName(alias), &charset);
            }
        }
        return map;
    }();
    return index;
}

const Charset* find(std::string_view name)
{
    // The length is checked before foldName copies the name: 64 characters pass, 65 do not. Blanks
    // and quotes are not trimmed, so callers have to strip them first.
    if (name.empty() || name.size() > kMaxNameLength)
        return nullptr;
    const auto& index = nameIndex();
    const auto it = index.find(foldName(name));
    return it == index.end() ? nullptr : it->second;
}

// Code points for bytes 0x80 to 0x9F, indexed by the byte less 0x80: byte 0x93 is entry 19,
// U+201C.
constexpr char16_t kWindows1252High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D,
    0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

std::optional<std::string> decodeAscii(std::string_view data)
{
    // The cast matters where char is signed: such bytes would be negative there and never reach
    // 0x80.
    if (std::any_of(data.begin(), data.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return std::nullopt;
    return std::string(data);
}

// Converts the whole input in two phases sharing one loop: first the data, then a flush of the
// converter's state. The output buffer grows on demand up to a fixed limit, and any failure
// discards what was written so far.
std::optional<std::string> decodeIconv(std::string_view data, const char* iconvName)
{
    iconv_t cd = iconv_open("UTF-8", iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;

    // The extra 16 bytes leave room for very short input. For 100 bytes the buffer starts at 216,
    // can grow once to the limit of 416, and after that a full buffer counts as failure.
    const std::size_t limit = data.size() * kMaxGrowth + 16;
    std::string out(std::min(limit, data.size() * 2 + 16), '\0');
    std::size_t used = 0;
    char* in = const_cast<char*>(data.data()); // iconv's signature; the input is not written
    std::size_t inLeft = data.size();
    bool ok = true;
    bool flushing = false;

    for (;;) {
        // Worked out afresh on each round, since the resize below may move the buffer. The input
        // pointer and count are advanced by iconv itself, so a retry resumes where the last call
        // stopped.
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                            : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        // Any value but -1 is success, including a positive count of characters converted in a
        // non-reversible way.
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true; // write the shift back to the initial state
            continue;
        }
        // Only a full output buffer is worth another round. The flush can run into it as well;
        // flushing then stays true, so the data phase is not repeated.
        if (errno != E2BIG || out.size() >= limit) {
            ok = false; // EILSEQ, EINVAL (truncated sequence) or runaway output
            break;
        }
        out.resize(std::min(limit, out.size() * 2));
    }
    // The loop is left by break and the ok flag, not by return, so that both outcomes close the
    // descriptor.
    iconv_close(cd);

    if (!ok)
        return std::nullopt;
    // Cuts off the zero bytes the buffer was filled with beyond the converted text.
    out.resize(used);
    // iconv's output is checked too, so callers get valid UTF-8 or nothing.
    if (!Utf8::isValid(out))
        return std::nullopt;
    return out;
}

} // namespace

// Looks the name up without touching any data: "SJIS" gives "Shift_JIS" and "cp1252" gives
// "windows-1252".
std::optional<std::string> Charsets::canonicalName(std::string_view name)
{
    const Charset* charset = find(name);
    if (!charset)
        return std::nullopt;
    return std::string(charset->canonical);
}

std::optional<std::string> Charsets::decode(std::string_view data, std::string_view name)
{
    const Charset* charset = find(name);
    if (!charset)
        return std::nullopt;
    // Each decoder has its own case and there is no default, so a new Decoder value needs a case
    // here or it falls through to the final "nothing".
    switch (charset->decoder) {
    case Decoder::Utf8:
        if (!Utf8::isValid(data))
            return std::nullopt;
        return std::string(data);
    case Decoder::Ascii:
        return decodeAscii(data);
    case Decoder::Windows1252:
        return decodeWindows1252(data);
    case Decoder::Iconv:
        return decodeIconv(data, charset->iconvName);
    }
    return std::nullopt;
}

std::string Charsets::decodeWindows1252(std::string_view data)
{
    std::string out;
    // A starting guess, not a bound: a byte from 0xA0 up takes two bytes in UTF-8 and the euro
    // sign takes three, so the string may still grow.
    out.reserve(data.size() + data.size() / 2);
    for (const char c : data) {
        const auto byte = static_cast<unsigned char>(c);
        // Three ranges: ASCII is copied, 0x80 to 0x9F goes through the table, and from 0xA0 up the
        // byte equals its code point, so 0xE9 becomes U+00E9.
        if (byte < 0x80)
            out.push_back(c);
        else if (byte < 0xA0)
            Utf8::append(out, kWindows1252High[byte - 0x80]);
        else
            Utf8::append(out, byte);
    }
    return out;
}

// Names come in table order, without aliases; each of them is accepted by canonicalName and
// decode.
std::vector<std::string> Charsets::knownNames()
{
    std::vector<std::string> names;
    for (const Charset& charset : kCharsets)
        names.emplace_back(charset.canonical);
    return names;
}

} // namespace trellisbay::mail
