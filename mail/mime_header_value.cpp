/*
 * Turns the text of one structured header into a main value and a map of parameters. Parsing cuts
 * the text at semicolons, takes the first segment as the main value and stores plain parameters at
 * once, while numbered sections are gathered per base name and joined after the last segment.
 * Because joining comes last, a sectioned parameter replaces a plain one of the same name.
 * Malformed pieces are skipped or kept as written, so the caller gets no error to handle.
 */
#include "mail/mime_header_value.h"

#include "model/text_trim.h"

#include <algorithm>
#include <charconv>
#include <glib.h>
#include <optional>
#include <vector>

namespace trellisbay::mail {

namespace {

// The results are views into the given text and are valid only as long as its bytes are. A
// semicolon between quotes does not cut.
std::vector<std::string_view> splitSegments(std::string_view text)
{
    std::vector<std::string_view> segments;
    bool inQuotes = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            inQuotes = !inQuotes;
        else if (text[i] == ';' && !inQuotes) {
            segments.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last semicolon is added even when empty, so there is at least one segment
    // and parse can call front() unchecked.
    segments.push_back(text.substr(start));
    return segments;
}

std::string unquote(std::string_view value)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string_view inner = value.substr(1, value.size() - 2);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // Only an escaped quote loses its backslash; any other backslash stays, so C:\dir comes
        // out unchanged.
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            out += inner[i];
        }
    }
    return out;
}

// Percent-decoding that must end in valid UTF-8; a broken escape or ill-formed text gives nothing.
std::optional<std::string> percentDecodeUTF8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A digit beyond the end counts as invalid, so a text ending in "%4" fails just as "%zz"
        // does.
        int high = i + 1 < text.size() ? g_ascii_xdigit_value(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? g_ascii_xdigit_value(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Checked on the whole result because one character can span several escapes: "%C3%A9" gives
    // bytes 195 and 169, which are one letter. With an explicit length GLib also rejects a zero
    // byte, so "%00" gives nothing.
    if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
        return std::nullopt;
    return out;
}

// "UTF-8'en'a%20b" becomes "a%20b"; the charset name is discarded without being looked at. With
// fewer than two apostrophes there is no prefix and the text is returned whole.
std::string_view withoutCharsetPrefix(std::string_view text)
{
    std::size_t first = text.find('\'');
    if (first == std::string_view::npos)
        return text;
    std::size_t second = text.find('\'', first + 1);
    if (second == std::string_view::npos)
        return text;
    return text.substr(second + 1);
}

std::string percentDecodedOrAsWritten(std::string_view text)
{
    if (auto decoded = percentDecodeUTF8(text))
        return *std::move(decoded);
    return std::string(text);
}

// One numbered section of a split parameter. The value is already unquoted, but still
// percent-encoded when the section is extended.
struct Piece {
    unsigned long number;
    std::string value;
    bool extended;
};

// "name*12" → base "name" and section 12. A section number that does not fit is no number, so the
// parameter stays under its literal name where nobody looks for it.
std::optional<std::pair<std::string, unsigned long>> sectionOf(const std::string& name)
{
    std::size_t star = name.find('*');
    if (star == std::string::npos || star + 1 >= name.size())
        return std::nullopt;
    std::string_view digits = std::string_view(name).substr(star + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    unsigned long number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return std::make_pair(name.substr(0, star), number);
}

} // namespace

std::string MIMEHeaderValue::decodeExtendedValue(std::string_view text)
{
    // The prefix goes first: an apostrophe written as "%27" must not be taken for a separator.
    return percentDecodedOrAsWritten(withoutCharsetPrefix(text));
}

std::string MIMEHeaderValue::token(std::string_view text)
{
    std::string out(model::trimHorizontalSpace(text));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

MIMEHeaderValue MIMEHeaderValue::parse(std::string_view text)
{
    MIMEHeaderValue result;
    std::vector<std::string_view> segments = splitSegments(text);
    result.value = token(segments.front());

    std::map<std::string, std::vector<Piece>> pieces;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        std::string_view segment = segments[i];
        std::size_t equals = segment.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string name = token(segment.substr(0, equals));
        std::string value = unquote(model::trimHorizontalSpace(segment.substr(equals + 1)));
        // The trailing star is removed before the section number is read, so "filename*0*" becomes
        // "filename*0" and then section 0 of "filename".
        bool extended = !name.empty() && name.back() == '*';
        if (extended)
            name.pop_back();
        if (auto section = sectionOf(name)) {
            pieces[section->first].push_back(Piece { section->second, std::move(value), extended });
            continue;
        }
        // A repeated plain or extended parameter overwrites the earlier one.
        result.parameters[name] = extended ? decodeExtendedValue(value) : std::move(value);
    }

    for (auto& [base, list] : pieces) {
        // Sections may arrive in any order and sort by number, so 10 follows 2. Equal numbers keep
        // their written order and are both joined; gaps are not checked.
        std::stable_sort(
            list.begin(), list.end(), [](const Piece& a, const Piece& b) { return a.number < b.number; });
        std::string joined;
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string_view value = list[i].value;
            if (!list[i].extended) {
                joined += value;
                continue;
            }
            // Only the lowest-numbered section can carry the charset prefix. Apostrophes in later
            // sections are ordinary text.
            if (i == 0)
                value = withoutCharsetPrefix(value);
            joined += percentDecodedOrAsWritten(value);
        }
        result.parameters[base] = std::move(joined);
    }
    return result;
}

} // namespace trellisbay::mail
