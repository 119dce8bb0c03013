/*
 * Reads mail addresses from typed text and from raw message headers, writes them back as text, and
 * compares and hashes them by canonical Unicode form. Both list readers scan for separators
 * outside quotes and angle brackets, cut the text into pieces and pass each to a single-entry
 * parser. They differ in strictness: parseList refuses the whole text when one piece is no
 * address, while parseHeaderList drops that entry and keeps the rest. Header input may also hold
 * comments, groups and encoded words, which are decoded only after the address has been found.
 * Every address produced by parsing has passed isValidEmail.
 */
#include "mail/mail_address.h"

#include <glib.h>

#include <functional>
#include <memory>

#include "mail/mail_text.h"
#include "mail/mime_text.h"
#include "mail/utf8.h"
#include "model/text_trim.h"

namespace trellisbay::mail {

namespace {

// Trims blanks, and with `quotes` also double quotes mixed with them, from both ends.
std::string_view trimmed(std::string_view text, bool quotes = false)
{
    // Repeats because removing a quote can uncover blanks and the other way round: "Ann " in
    // quotes first loses the quotes, then the blank. A quote at one end only is removed too.
    for (;;) {
        text = model::trimHorizontalSpace(text);
        if (!quotes || text.empty() || (text.front() != '"' && text.back() != '"'))
            return text;
        if (text.front() == '"')
            text.remove_prefix(1);
        // The text may have been a single quote, which the step above has just removed; back() on
        // an empty view is undefined.
        if (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
    }
}

// Where the encoded word (RFC 2047) that starts at `at` ends, or npos when none starts there.
// Used only to keep the separators inside a malformed word from splitting a raw header.
std::size_t encodedWordEnd(std::string_view text, std::size_t at)
{
    // The position must not lie beyond the end of the text, or compare throws.
    if (text.compare(at, 2, "=?") != 0)
        return std::string_view::npos;
    auto isGap = [](char c) { return c == '?' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t i = at + 2;
    std::size_t charsetStart = i;
    while (i < text.size() && !isGap(text[i]))
        ++i;
    // The charset must not be empty, and the bound makes the two reads below it valid.
    if (i == charsetStart || i + 2 >= text.size() || text[i] != '?')
        return std::string_view::npos;
    char letter = text[i + 1];
    if (!(letter == 'B' || letter == 'b' || letter == 'Q' || letter == 'q') || text[i + 2] != '?')
        return std::string_view::npos;
    i += 3;
    // A blank or a question mark ends the encoded text, and only ?= right there completes the
    // word. For =?utf-8?Q?a,b?= the charset stops at 7, the text at 13, and 15 is returned, so the
    // comma at 11 splits nothing.
    while (i < text.size() && !isGap(text[i]))
        ++i;
    if (i + 1 < text.size() && text[i] == '?' && text[i + 1] == '=')
        return i + 2;
    return std::string_view::npos;
}

// Display names and old-style comments: encoded words are decoded in the name alone, after the
// address has been read from the raw text. Line breaks, also decoded ones, become spaces.
std::string decodedName(std::string_view raw)
{
    // Flattened before decoding for folded header lines, and again afterwards because an encoded
    // word can itself contain a line break.
    std::string name = MIMEText::decodeDisplayName(MailText::flattenLineBreaks(raw));
    name = MailText::flattenLineBreaks(name);
    return std::string(trimmed(name, true));
}

// One entry of a raw address header: "phrase <addr>", a bare address, or "addr (comment)".
std::optional<MailAddress> parseHeaderEntry(std::string_view piece)
{
    // The last angle brackets outside quotes, comments and encoded words.
    std::size_t open = std::string_view::npos;
    std::size_t close = std::string_view::npos;
    bool inQuotes = false;
    int commentDepth = 0;
    // Collects the entry minus its comments, from which a bare address is read; firstComment can
    // then supply the name.
    std::string withoutComments;
    std::string_view firstComment;
    std::size_t commentStart = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        char c = piece[i];
        if (inQuotes) {
            // Copies the backslash here and the escaped character below, so an escaped quote does
            // not end the quoted part.
            if (c == '\\' && i + 1 < piece.size())
                withoutComments += piece[i++];
            else if (c == '"')
                inQuotes = false;
            withoutComments += piece[i];
            continue;
        }
        if (commentDepth > 0) {
            if (c == '\\' && i + 1 < piece.size())
                ++i;
            else if (c == '(')
                ++commentDepth;
            else if (c == ')' && --commentDepth == 0 && firstComment.empty())
                firstComment = piece.substr(commentStart, i - commentStart);
            continue;
        }
        // Brackets inside an encoded word belong to the name; no address is read from one.
        if (std::size_t end = encodedWordEnd(piece, i); end != std::string_view::npos) {
            // Copied whole, with i left on the last character because the loop advances it once
            // more.
            withoutComments.append(piece.substr(i, end - i));
            i = end - 1;
            continue;
        }
        switch (c) {
        case '"':
            inQuotes = true;
            break;
        case '(':
            commentDepth = 1;
            commentStart = i + 1;
            // Skips the append at the end of the loop, so the opening parenthesis stays out of
            // withoutComments.
            continue;
        case '<':
            open = i;
            break;
        case '>':
            close = i;
            break;
        default:
            break;
        }
        withoutComments += c;
    }
    if (inQuotes || commentDepth > 0)
        return std::nullopt;

    // With brackets in order, only the text between them can be the address; if it is invalid the
    // entry fails and the bare form is not tried.
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        std::string_view email = trimmed(piece.substr(open + 1, close - open - 1));
        if (!MailAddress::isValidEmail(email))
            return std::nullopt;
        return MailAddress { decodedName(piece.substr(0, open)), std::string(email) };
    }
    std::string_view email = trimmed(withoutComments);
    if (!MailAddress::isValidEmail(email))
        return std::nullopt;
    return MailAddress { firstComment.empty() ? std::string() : decodedName(firstComment),
        std::string(email) };
}

// The result depends on the order of the calls, so name and email do not simply cancel out when
// they are equal.
void hashCombine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

// Equality and std::hash both go through this form, so they must keep using it together. An e
// followed by U+0301 and the single character U+00E9 give the same text. ASCII is already
// normalised and is returned as it is.
std::string canonicalText(std::string_view text)
{
    if (Utf8::isASCII(text))
        return std::string(text);
    std::unique_ptr<gchar, decltype(&g_free)> normal(
        g_utf8_normalize(text.data(), gssize(text.size()), G_NORMALIZE_NFC), &g_free);
    // Invalid UTF-8 has no canonical form; it then compares byte by byte.
    return normal ? std::string(normal.get()) : std::string(text);
}

bool canonicallyEqual(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // Both sides must be ASCII for this shortcut: a non-ASCII character can normalise to an ASCII
    // one, as the Kelvin sign U+212A does to K.
    if (Utf8::isASCII(a) && Utf8::isASCII(b))
        return false;
    return canonicalText(a) == canonicalText(b);
}

bool canonicallyEqual(const std::set<std::string>& a, const std::set<std::string>& b)
{
    if (a == b)
        return true;
    if (a.size() != b.size())
        return false;
    // Compared as new sets, since normalising can change the sort order and a member-by-member
    // walk over the old sets would pair the wrong texts.
    std::set<std::string> canonicalA, canonicalB;
    for (const auto& text : a)
        canonicalA.insert(canonicalText(text));
    for (const auto& text : b)
        canonicalB.insert(canonicalText(text));
    return canonicalA == canonicalB;
}

bool MailAddress::operator==(const MailAddress& other) const
{
    return canonicallyEqual(name, other.name) && canonicallyEqual(email, other.email);
}

bool MailAddress::containsForbiddenCharacter(std::string_view text)
{
    // Every forbidden scalar is ASCII, and UTF-8 never uses ASCII bytes inside other scalars.
    for (unsigned char c : text) {
        // The first test covers the space and all control characters, including tab, CR, LF and
        // NUL. The semicolon is allowed, which headerText has to allow for.
        if (c < 0x21 || c == 0x7F || c == '"' || c == ',' || c == '<' || c == '>')
            return true;
    }
    return false;
}

// A plausibility check: one @ with something before it, and a dot inside the domain, so
// ann@localhost is refused.
bool MailAddress::isValidEmail(std::string_view text)
{
    std::size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
        return false;
    std::string_view domain = text.substr(at + 1);
    // The search for a dot comes first because it also rejects an empty domain, on which front()
    // and back() would be undefined.
    if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.')
        return false;
    return !containsForbiddenCharacter(text);
}

std::optional<MailAddress> MailAddress::parse(std::string_view text)
{
    text = trimmed(text);
    std::size_t open = text.rfind('<');
    std::size_t close = text.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        std::string_view email = trimmed(text.substr(open + 1, close - open - 1));
        if (!isValidEmail(email))
            return std::nullopt;
        std::string name = MailText::flattenLineBreaks(text.substr(0, open));
        return MailAddress { std::string(trimmed(name, true)), std::string(email) };
    }
    if (!isValidEmail(text))
        return std::nullopt;
    return MailAddress { std::string(), std::string(text) };
}

std::optional<std::vector<MailAddress>> MailAddress::parseList(std::string_view text)
{
    std::vector<MailAddress> result;
    bool inQuotes = false;
    bool inAngle = false;
    std::size_t pieceStart = 0;
    // Returns false only for a piece that is no address. Empty pieces pass, so doubled or trailing
    // separators are harmless and an empty text gives an empty list.
    auto takePiece = [&](std::size_t end) {
        std::string_view piece = trimmed(text.substr(pieceStart, end - pieceStart));
        pieceStart = end + 1;
        if (piece.empty())
            return true;
        auto address = parse(piece);
        if (!address)
            return false;
        result.push_back(std::move(*address));
        return true;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A quote simply toggles, with no backslash escapes; headerText fits this by never leaving
        // a double quote inside a name.
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == '<')
            inAngle = true;
        else if (c == '>')
            inAngle = false;
        else if ((c == ',' || c == ';') && !inQuotes && !inAngle && !takePiece(i))
            return std::nullopt;
    }
    // A last piece with an unclosed quote or angle bracket is no address: refusing it keeps a
    // half-typed recipient from disappearing without a word.
    if (inQuotes || inAngle)
        return std::nullopt;
    if (!takePiece(text.size()))
        return std::nullopt;
    return result;
}

std::vector<MailAddress> MailAddress::parseHeaderList(std::string_view rawHeaderValue)
{
    // The pieces are views into this copy, so it has to live until the last entry is parsed.
    const std::string raw = MailText::flattenLineBreaks(rawHeaderValue);
    const std::string_view text = raw;
    std::vector<MailAddress> result;
    bool inQuotes = false;
    bool inAngle = false;
    bool inGroup = false;
    int commentDepth = 0;
    std::size_t pieceStart = 0;
    auto takePiece = [&](std::size_t end) {
        std::string_view piece = trimmed(text.substr(pieceStart, end - pieceStart));
        pieceStart = end + 1;
        if (piece.empty())
            return;
        if (auto address = parseHeaderEntry(piece))
            result.push_back(std::move(*address));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inQuotes) {
            // Steps over the escaped character so that it cannot close the quotes.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inQuotes = false;
            continue;
        }
        if (commentDepth > 0) {
            if (c == '\\')
                ++i;
            else if (c == '(')
                ++commentDepth;
            else if (c == ')')
                --commentDepth;
            continue;
        }
        if (std::size_t end = encodedWordEnd(text, i); end != std::string_view::npos) {
            i = end - 1;
            continue;
        }
        switch (c) {
        case '"':
            inQuotes = true;
            break;
        case '(':
            commentDepth = 1;
            break;
        case '<':
            inAngle = true;
            break;
        case '>':
            inAngle = false;
            break;
        case ':':
            // "Group name: a@x.example, b@y.example;" — the label names no one.
            if (!inAngle && !inGroup) {
                inGroup = true;
                pieceStart = i + 1;
            }
            break;
        case ';':
            if (!inAngle) {
                // Takes the last member before the group closes. An empty group such as "Team:;"
                // yields an empty piece and so no address.
                takePiece(i);
                inGroup = false;
            }
            break;
        case ',':
            if (!inAngle)
                takePiece(i);
            break;
        default:
            break;
        }
    }
    // An unclosed quote, comment or bracket at the end leaves an entry that cannot be read.
    if (!inQuotes && !inAngle && commentDepth == 0)
        takePiece(text.size());
    return result;
}

// Writes a form that parseList can split again.
std::string MailAddress::headerText(const MailAddress& address)
{
    // A bare address holding ";" is bracketed, or the recipient field would split it in two.
    if (address.name.empty())
        return address.email.find(';') == std::string::npos ? address.email : "<" + address.email + ">";
    std::string name = address.name;
    // An inner double quote would toggle the quote state of parseList, so it becomes an
    // apostrophe: the name Sales, "North" is written as "Sales, 'North'" before the bracketed
    // address.
    for (char& c : name) {
        if (c == '"')
            c = '\'';
    }
    bool needsQuotes = name.find_first_of(",;<>") != std::string::npos;
    std::string result;
    // The five extra characters are two quotes, a space and two angle brackets.
    result.reserve(name.size() + address.email.size() + 5);
    if (needsQuotes)
        result += '"';
    result += name;
    if (needsQuotes)
        result += '"';
    result += " <";
    result += address.email;
    result += '>';
    return result;
}

} // namespace trellisbay::mail

// Hashes the same canonical texts that operator== compares, so equal addresses get equal hashes.
// Being noexcept, it ends the program if building those texts throws.
std::size_t std::hash<trellisbay::mail::MailAddress>::operator()(
    const trellisbay::mail::MailAddress& address) const noexcept
{
    using trellisbay::mail::canonicalText;
    std::size_t seed = std::hash<std::string> {}(canonicalText(address.name));
    trellisbay::mail::hashCombine(seed, std::hash<std::string> {}(canonicalText(address.email)));
    return seed;
}
