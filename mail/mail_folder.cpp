/*
 * Works out the role of a mail folder, decodes modified UTF-7 names, and compares and hashes
 * folders. kind() goes by the INBOX name first, then by the attributes, and falls back on the last
 * piece of the display name. Equality and the hash both rest on canonical Unicode forms and must
 * change together, or equal folders could hash differently.
 */
#include "mail/mail_folder.h"
#include "mail/utf8.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "mail/base64.h"
#include "mail/mail_address.h"

namespace trellisbay::mail {

namespace {

using GlibText = std::unique_ptr<gchar, decltype(&g_free)>;

// Invalid UTF-8 comes back unchanged, since g_utf8_strdown() needs valid input.
std::string lowerCased(std::string_view text)
{
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return std::string(text);
    GlibText lower(g_utf8_strdown(text.data(), gssize(text.size())), &g_free);
    return lower ? std::string(lower.get()) : std::string(text);
}

// kind() passes a lower-cased piece, so a list entry with capitals would not match.
template <std::size_t N> bool inList(std::string_view piece, const std::array<std::string_view, N>& names)
{
    return std::any_of(
        names.begin(), names.end(), [&](std::string_view name) { return canonicallyEqual(piece, name); });
}

// The folder's own name: the last piece of the lower-cased display name cut at "/" and ".".
std::string ownName(std::string_view name)
{
    std::string lower = lowerCased(name);
    std::string_view text = lower;
    // Separators at the end are ignored: "INBOX/Sent Items/" gives "sent items". A name of nothing
    // but separators is returned whole.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '/' || text[end - 1] == '.'))
        --end;
    if (end == 0)
        return lower;
    std::size_t start = text.find_last_of("/.", end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    return std::string(text.substr(start, end - start));
}

// Big-endian UTF-16 to UTF-8; nothing for an odd byte count or an unpaired surrogate.
std::optional<std::string> utf16BigEndianToUTF8(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::vector<gunichar2> units(bytes.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = gunichar2((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    GError* error = nullptr;
    glong written = 0;
    // Without a pointer for the count of units read, GLib also reports an unfinished surrogate
    // pair at the end as an error.
    GlibText text(g_utf16_to_utf8(units.data(), glong(units.size()), nullptr, &written, &error), &g_free);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return std::string(text.get(), std::size_t(written));
}

void hashCombine(std::size_t& seed, std::size_t value)
{
    // The result depends on the order of the calls, so values must be fed in a fixed order.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

bool MailFolder::operator==(const MailFolder& other) const
{
    return canonicallyEqual(raw, other.raw) && canonicallyEqual(name, other.name)
        && canonicallyEqual(attributes, other.attributes);
}

MailFolder::Kind MailFolder::kind() const
{
    if (Utf8::upper(raw) == "INBOX")
        return Kind::inbox;
    static constexpr std::pair<std::string_view, Kind> byAttribute[] = {
        { "\\SENT", Kind::sent },
        { "\\TRASH", Kind::trash },
        { "\\DRAFTS", Kind::drafts },
        { "\\JUNK", Kind::junk },
        { "\\ARCHIVE", Kind::archive },
    };
    for (const auto& [attribute, role] : byAttribute) {
        // The lookup is exact, so only attributes held in upper case match. When there are
        // several, the order of the table decides.
        if (attributes.count(std::string(attribute)) != 0)
            return role;
    }
    // Reached only when no attribute gave a role. Archive has no name list and comes from its
    // attribute alone.
    std::string piece = ownName(name);
    if (inList(piece, knownSentNames))
        return Kind::sent;
    if (inList(piece, knownTrashNames))
        return Kind::trash;
    if (inList(piece, knownDraftsNames))
        return Kind::drafts;
    if (inList(piece, knownJunkNames))
        return Kind::junk;
    return Kind::other;
}

std::string MailFolder::decodeModifiedUTF7(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            result += text[i++];
            continue;
        }
        std::size_t dash = text.find('-', i + 1);
        // An "&" with no "-" after it starts no encoded run and is kept as it stands.
        if (dash == std::string_view::npos) {
            result += '&';
            ++i;
            continue;
        }
        // "&-" is the escape for a plain "&".
        if (dash == i + 1) {
            result += '&';
            i = dash + 1;
            continue;
        }
        std::string encoded(text.substr(i + 1, dash - i - 1));
        // Modified UTF-7 writes "," for "/" and leaves out the padding. "&AOQ-" thus becomes
        // "AOQ=", then the bytes 00 E4 and finally "ä".
        std::replace(encoded.begin(), encoded.end(), ',', '/');
        while (encoded.size() % 4 != 0)
            encoded += '=';
        std::optional<std::string> decoded;
        if (auto bytes = Base64::decode(encoded))
            decoded = utf16BigEndianToUTF8(*bytes);
        // A run that cannot be decoded is kept with its "&" and "-".
        if (decoded)
            result += *decoded;
        else
            result.append(text.substr(i, dash - i + 1));
        i = dash + 1;
    }
    return result;
}

} // namespace trellisbay::mail

std::size_t std::hash<trellisbay::mail::MailFolder>::operator()(
    const trellisbay::mail::MailFolder& folder) const noexcept
{
    using trellisbay::mail::canonicalText;
    std::size_t seed = std::hash<std::string> {}(canonicalText(folder.raw));
    trellisbay::mail::hashCombine(seed, std::hash<std::string> {}(canonicalText(folder.name)));
    // The sorted set gives equal folders the same order of hashing, even when their attributes
    // differ in Unicode form.
    std::set<std::string> attributes;
    for (const auto& attribute : folder.attributes)
        attributes.insert(canonicalText(attribute));
    for (const auto& attribute : attributes)
        trellisbay::mail::hashCombine(seed, std::hash<std::string> {}(attribute));
    return seed;
}
