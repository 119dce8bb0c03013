#include "mail/mime_text.h"

#include <glib.h>

#include "mail/charsets.h"
#include "mail/utf8.h"

namespace trellisbay::mail {

namespace {

std::string_view asText(std::span<const std::uint8_t> data)
{
    return { reinterpret_cast<const char*>(data.data()), data.size() };
}

// A charset parameter left with a stray quote or space by a sloppy sender.
std::string_view cleanCharsetName(std::string_view name)
{
    const auto strip = [](char c) { return c == '"' || c == ' '; };
    while (!name.empty() && strip(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && strip(name.back()))
        name.remove_suffix(1);
    return name;
}

} // namespace

std::string MIMEText::decode(std::string_view data, std::optional<std::string_view> charset)
{
    if (charset) {
        const std::string_view name = cleanCharsetName(*charset);
        if (!name.empty()) {
            if (auto text = Charsets::decode(data, name))
                return std::move(*text);
        }
    }
    if (Utf8::isValid(data))
        return std::string(data);
    // The Windows-1252 table maps every byte (its five undefined bytes to the
    // C1 controls of the same value), so the last resort of UTF-8 with
    // replacement characters is never needed.
    return Charsets::decodeWindows1252(data);
}

std::string MIMEText::decode(std::span<const std::uint8_t> data, std::optional<std::string_view> charset)
{
    return decode(asText(data), charset);
}

std::string MIMEText::decodeDisplayName(std::string_view name)
{
    return decodeEncodedWords(name);
}

std::vector<std::uint8_t> MIMEText::decodeQuotedPrintable(
    std::span<const std::uint8_t> data, bool underscoreAsSpace)
{
    std::vector<std::uint8_t> out;
    out.reserve(data.size());
    const std::size_t size = data.size();
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t byte = data[i];
        if (byte == '=') {
            if (i + 1 < size && data[i + 1] == '\n') {
                i += 2; // soft line break
                continue;
            }
            if (i + 2 < size) {
                const std::uint8_t first = data[i + 1];
                const std::uint8_t second = data[i + 2];
                if (first == '\r') {
                    if (second == '\n') {
                        i += 3; // soft line break with CR LF
                        continue;
                    }
                } else {
                    const int high = g_ascii_xdigit_value(static_cast<char>(first));
                    const int low = g_ascii_xdigit_value(static_cast<char>(second));
                    if (high >= 0 && low >= 0) {
                        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
                        i += 3;
                        continue;
                    }
                }
            }
            out.push_back(byte); // a broken escape stays as written
            ++i;
            continue;
        }
        out.push_back(underscoreAsSpace && byte == '_' ? std::uint8_t { ' ' } : byte);
        ++i;
    }
    return out;
}

std::vector<std::uint8_t> MIMEText::decodeQuotedPrintable(std::string_view data, bool underscoreAsSpace)
{
    return decodeQuotedPrintable(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
        underscoreAsSpace);
}

} // namespace trellisbay::mail
