#include "mail/outgoing_mail.h"

#include "mail/base64.h"
#include "mail/mail_error.h"
#include "mail/mail_text.h"
#include "model/i18n.h"
#include "model/uuid.h"

#include <glib.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

namespace trellisbay::mail {

namespace {

// RFC 5322: a line holds at most 998 octets before its CR LF. Folding aims for 78 where it can.
constexpr std::size_t maxLineOctets = 998;
constexpr std::size_t foldTarget = 78;
constexpr std::size_t maxWordBytes = 45;

// The byte offsets where the characters (grapheme clusters) of a UTF-8 text end.
std::vector<std::size_t> characterEnds(std::string_view text)
{
    std::vector<std::size_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    UBreakIterator* breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status))
        ubrk_setUText(breaks, utext, &status);
    if (U_SUCCESS(status)) {
        ubrk_first(breaks);
        for (int32_t end = ubrk_next(breaks); end != UBRK_DONE; end = ubrk_next(breaks))
            ends.push_back(static_cast<std::size_t>(end));
    }
    ubrk_close(breaks);
    utext_close(utext);
    if (!U_SUCCESS(status) || ends.empty() || ends.back() != text.size()) {
        // Scalar boundaries still never split a character's bytes.
        ends.clear();
        for (const char* p = text.data(); p < text.data() + text.size();) {
            p = g_utf8_next_char(p);
            ends.push_back(std::min(static_cast<std::size_t>(p - text.data()), text.size()));
        }
    }
    return ends;
}

// Encoded words for any text, whether or not it needs them.
std::string encodedWords(std::string_view text)
{
    std::string result;
    std::size_t chunkStart = 0;
    std::size_t chunkEnd = 0;
    auto flush = [&] {
        if (!result.empty())
            result += "\r\n ";
        result += "=?UTF-8?B?";
        result += Base64::encode(text.substr(chunkStart, chunkEnd - chunkStart));
        result += "?=";
        chunkStart = chunkEnd;
    };
    for (std::size_t end : characterEnds(text)) {
        if (end - chunkStart > maxWordBytes && chunkEnd > chunkStart)
            flush();
        chunkEnd = end;
    }
    if (chunkEnd > chunkStart || result.empty())
        flush();
    return result;
}

// Folds a header value at spaces so that every line, the first one with `prefix` ("Subject: "), keeps
// within the line limit. Nothing when a run without spaces is too long for one line.
std::optional<std::string> foldAtSpaces(std::string_view prefix, std::string_view value)
{
    if (prefix.size() + value.size() <= maxLineOctets)
        return std::string(value);
    std::string result;
    std::size_t lineLength = prefix.size();
    std::size_t position = 0;
    while (position < value.size()) {
        // The next piece runs from here to the space before the next word (or the end).
        std::size_t next = position + 1;
        while (
            next < value.size() && !(value[next] == ' ' && next + 1 < value.size() && value[next + 1] != ' '))
            ++next;
        std::string_view piece = value.substr(position, next - position);
        bool startsAtSpace = piece.front() == ' ';
        if (startsAtSpace && lineLength > 1 && lineLength + piece.size() > foldTarget) {
            result += "\r\n";
            lineLength = 0;
        }
        result += piece;
        lineLength += piece.size();
        if (lineLength > maxLineOctets)
            return std::nullopt;
        position = next;
    }
    return result;
}

// Whether every line of `text`, the first one starting at `column`, keeps within the line limit.
bool linesFit(std::string_view text, std::size_t column)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find("\r\n", start);
        std::size_t length = (end == std::string_view::npos ? text.size() : end) - start;
        if ((start == 0 ? column : 0) + length > maxLineOctets)
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 2;
    }
}

// The addresses of a header after "`header`: ", one per line. An address that does not fit beside
// its name (or after the header name) moves to a folded line of its own.
std::string addressList(std::string_view header, const std::vector<MailAddress>& list)
{
    std::string text;
    std::size_t column = header.size() + 2;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            text += ",\r\n ";
            column = 1;
        }
        const MailAddress& address = list[i];
        std::string_view comma = i + 1 < list.size() ? "," : "";
        std::string entry = OutgoingMail::formatAddress(address.name, address.email);
        if (!linesFit(entry + std::string(comma), column)) {
            const std::string bare = MailText::flattenLineBreaks(address.email);
            if (address.name.empty())
                entry = "\r\n " + bare;
            else
                entry = entry.substr(0, entry.size() - bare.size() - 3) + "\r\n <" + bare + ">";
            if (!linesFit(entry + std::string(comma), column)) {
                gchar* message = g_strdup_printf(tr("“%s” is too long to send."), bare.c_str());
                std::string owned(message);
                g_free(message);
                throw MailError::invalidInput(owned);
            }
        }
        text += entry;
    }
    return text;
}

std::string lowerASCII(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string normalisedLineEnds(std::string_view text)
{
    std::string lf;
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lf += text[i];
    }
    std::string crlf;
    crlf.reserve(lf.size() + lf.size() / 32);
    for (char c : lf) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

} // namespace

std::string OutgoingMail::makeMessageID(std::string_view senderEmail)
{
    std::string address = MailText::flattenLineBreaks(senderEmail);
    std::string domain;
    std::size_t end = address.size();
    while (end > 0) {
        std::size_t at = address.rfind('@', end - 1);
        std::size_t start = at == std::string::npos ? 0 : at + 1;
        if (end > start) {
            domain = address.substr(start, end - start);
            break;
        }
        if (at == std::string::npos)
            break;
        end = at;
    }
    if (domain.empty())
        domain = "localhost";
    std::string id = "<";
    id.append(lowerASCII(model::Uuid::random().str())).append("@").append(domain).append(">");
    return id;
}

std::string OutgoingMail::encodeHeader(std::string_view text)
{
    std::string flat = MailText::flattenLineBreaks(text);
    if (!MailText::needsEncodedWord(flat))
        return flat;
    return encodedWords(flat);
}

std::string OutgoingMail::formatAddress(std::string_view name, std::string_view email)
{
    // The address goes out as typed, except that a line break can never end the header line.
    const std::string address = MailText::flattenLineBreaks(email);
    if (name.empty())
        return address;
    const std::string flat = MailText::flattenLineBreaks(name);
    if (MailText::containsNonASCII(flat))
        return encodeHeader(flat) + " <" + address + ">";
    const std::string quoted = MailText::quoted(flat);
    // A name too long for one line goes out as encoded words, which fold.
    if (quoted.size() + address.size() + 8 > maxLineOctets)
        return encodedWords(flat) + " <" + address + ">";
    return quoted + " <" + address + ">";
}

std::string OutgoingMail::render(MailDate::Instant sentAt) const
{
    return renderWithDate(MailDate::format(sentAt));
}

std::string OutgoingMail::render(MailDate::Instant sentAt, long utcOffsetSeconds) const
{
    return renderWithDate(MailDate::format(sentAt, utcOffsetSeconds));
}

std::string OutgoingMail::renderWithDate(const std::string& date) const
{
    std::vector<std::string> lines;
    lines.push_back("Date: " + date);
    lines.push_back("From: " + addressList("From", { from }));
    lines.push_back("To: " + addressList("To", to));
    if (!cc.empty())
        lines.push_back("Cc: " + addressList("Cc", cc));

    std::string subjectText = encodeHeader(subject);
    if (!MailText::needsEncodedWord(subjectText)) {
        // A long plain subject folds at its spaces; one without usable spaces goes out encoded.
        auto folded = foldAtSpaces("Subject: ", subjectText);
        subjectText = folded ? *std::move(folded) : encodedWords(subjectText);
    }
    lines.push_back("Subject: " + subjectText);
    lines.push_back("Message-ID: " + makeMessageID(from.email));

    if (inReplyTo) {
        const std::string replyTo = MailText::flattenLineBreaks(*inReplyTo);
        if (auto folded = foldAtSpaces("In-Reply-To: ", replyTo))
            lines.push_back("In-Reply-To: " + *folded);
        // References fold between message ids; an id too long for any line is left out.
        std::string chain = references ? MailText::flattenLineBreaks(*references) + " " + replyTo : replyTo;
        std::string kept;
        for (const char* p = chain.c_str(); *p;) {
            while (*p == ' ' || *p == '\t')
                ++p;
            const char* start = p;
            while (*p && *p != ' ' && *p != '\t')
                ++p;
            std::size_t length = static_cast<std::size_t>(p - start);
            if (length == 0 || length + 13 > maxLineOctets)
                continue;
            if (!kept.empty())
                kept += ' ';
            kept.append(start, length);
        }
        std::string text = chain.size() + 12 <= maxLineOctets ? chain : kept;
        if (auto folded = foldAtSpaces("References: ", text))
            lines.push_back("References: " + *folded);
    }
    lines.push_back("MIME-Version: 1.0");
    lines.push_back("Content-Type: text/plain; charset=utf-8");
    lines.push_back("Content-Transfer-Encoding: base64");

    std::string message;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            message += "\r\n";
        message += lines[i];
    }
    message += "\r\n\r\n";
    message += Base64::encode(normalisedLineEnds(body), 76);
    message += "\r\n";
    return message;
}

} // namespace trellisbay::mail
