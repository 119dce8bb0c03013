/*
 * Cuts raw entity bytes into headers, body and multipart children, and decodes header text and
 * transfer encodings. The functions keep no state: the tree builder first splits header from body,
 * then reads the header lines, and uses the type and encoding found there to choose between
 * splitting the body and decoding it. Header fields are copied out as UTF-8, while the split
 * results are views that need the original buffer.
 */
#include "mail/mime_reader.h"

#include "mail/base64.h"
#include "mail/mime_text.h"
#include "model/text_trim.h"

#include <cstring>
#include <span>

namespace trellisbay::mail {

namespace {

const char* findBytes(const char* from, const char* end, std::string_view needle)
{
    // An empty range ends the search here, which also keeps the length below from going negative
    // before its cast to an unsigned type.
    if (needle.empty() || from >= end)
        return nullptr;
    return static_cast<const char*>(
        memmem(from, static_cast<std::size_t>(end - from), needle.data(), needle.size()));
}

} // namespace

MIMEReader::HeaderAndBody MIMEReader::splitHeaderAndBody(std::string_view data)
{
    if (data.empty())
        return { data, data };
    // An entity that starts with an empty line has an empty header block.
    if (data.starts_with("\n"))
        return { data.substr(0, 0), data.substr(1) };
    // A leading empty line is handled before the loop, which only recognises an empty line that
    // follows another line end.
    if (data.starts_with("\r\n"))
        return { data.substr(0, 0), data.substr(2) };

    const char* begin = data.data();
    const char* end = begin + data.size();
    // Each line feed is tested for an empty line right after it. In "A: 1\r\n\r\nHi" the first one
    // is at offset 5, so the body starts at 8 and the header, without its CR, ends at 4.
    for (const char* lf = begin; (lf = static_cast<const char*>(memchr(lf, '\n', end - lf))) != nullptr;
         ++lf) {
        std::size_t bodyStart;
        if (lf + 1 < end && lf[1] == '\n')
            bodyStart = static_cast<std::size_t>(lf + 2 - begin);
        else if (lf + 2 < end && lf[1] == '\r' && lf[2] == '\n')
            bodyStart = static_cast<std::size_t>(lf + 3 - begin);
        else
            continue;
        std::size_t headerEnd = static_cast<std::size_t>(lf - begin);
        if (headerEnd > 0 && begin[headerEnd - 1] == '\r')
            --headerEnd;
        return { data.substr(0, headerEnd), data.substr(bodyStart) };
    }
    // The empty body still points at the end of the buffer rather than being a null view.
    return { data, data.substr(data.size()) };
}

std::vector<MIMEHeader> MIMEReader::parseHeaderLines(std::string_view headerBlock)
{
    std::vector<MIMEHeader> headers;
    // The block is decoded as a whole, so one byte that is not valid UTF-8 makes every field in it
    // read as Windows-1252. The fields are copied out because this text is local.
    const std::string text = MIMEText::decode(headerBlock);
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty())
            continue;
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded line before the first field has nothing to continue.
            if (headers.empty())
                continue;
            std::string_view more = model::trimHorizontalSpace(line);
            std::string& value = headers.back().value;
            // The joining space is added only between two non-empty pieces, so a value that starts
            // on the folded line gets no leading space.
            if (!value.empty() && !more.empty())
                value += ' ';
            value += more;
            continue;
        }
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Tested only when a new field begins, so the last field kept still receives its folded
        // lines.
        if (headers.size() == MIMEPart::maxHeaders)
            break;
        headers.push_back(MIMEHeader { std::string(model::trimHorizontalSpace(line.substr(0, colon))),
            std::string(model::trimHorizontalSpace(line.substr(colon + 1))) });
    }
    return headers;
}

MIMEReader::Multipart MIMEReader::splitMultipart(std::string_view body, std::string_view boundary)
{
    Multipart result;
    if (boundary.empty())
        return result;
    std::string delimiter = "--";
    delimiter += boundary;

    const char* begin = body.data();
    const char* end = begin + body.size();
    const char* partStart = nullptr; // an open part begins here
    const char* search = begin;
    while (const char* match = findBytes(search, end, delimiter)) {
        // Delimiter text in the middle of a line is content; the search resumes one byte further
        // on.
        if (match != begin && match[-1] != '\n') {
            search = match + 1;
            continue;
        }
        // No part is open at the first delimiter, so any text before it is dropped.
        if (partStart) {
            const char* partEnd = match;
            // Removes at most one line end, either LF or CR LF; further empty lines belong to the
            // part. The bounds keep two adjacent delimiter lines from moving the end before the
            // start, and give an empty part. With boundary "x", "--x\nA\n--x--" opens at 4,
            // matches at 6 and yields the single byte "A".
            if (partEnd > partStart && partEnd[-1] == '\n')
                --partEnd;
            if (partEnd > partStart && partEnd[-1] == '\r')
                --partEnd;
            result.parts.emplace_back(partStart, static_cast<std::size_t>(partEnd - partStart));
            partStart = nullptr;
        }
        const char* afterDelimiter = match + delimiter.size();
        // Two hyphens after the boundary close the multipart, and whatever follows is ignored.
        if (end - afterDelimiter >= 2 && afterDelimiter[0] == '-' && afterDelimiter[1] == '-') {
            result.closed = true;
            return result;
        }
        const char* lf = static_cast<const char*>(memchr(afterDelimiter, '\n', end - afterDelimiter));
        // The rest of the delimiter line is skipped. Without a line feed the part starts at the
        // end of the body, which stops the search and adds no part.
        partStart = lf ? lf + 1 : end;
        search = partStart;
    }
    // No closing delimiter: the open part ends with the body. A delimiter line that ends the body
    // opens nothing worth keeping.
    if (partStart && partStart < end)
        result.parts.emplace_back(partStart, static_cast<std::size_t>(end - partStart));
    return result;
}

SharedBytes MIMEReader::decodedBody(
    const std::shared_ptr<const void>& owner, std::string_view raw, std::string_view encoding)
{
    if (encoding == "base64") {
        // When base64 decoding gives nothing, control falls through to the last return and the
        // body is kept as written.
        if (auto decoded = Base64::decodeLenient(raw))
            return SharedBytes::own(*std::move(decoded));
    } else if (encoding == "quoted-printable") {
        // The false keeps underscores literal; they stand for spaces only in encoded words.
        return SharedBytes::own(MIMEText::decodeQuotedPrintable(
            std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), false));
    }
    return SharedBytes(owner, raw);
}

} // namespace trellisbay::mail
