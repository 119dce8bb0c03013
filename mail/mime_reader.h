// The steps that read one MIME entity: header/body split, header lines, multipart split and transfer
// decoding. All of them work on views into one buffer and copy only what they decode.
#pragma once

#include "mail/mime_part.h"

#include <memory>
#include <string_view>
#include <vector>

namespace trellisbay::mail {

class MIMEReader {
public:
    MIMEReader() = delete;

    struct HeaderAndBody {
        std::string_view header;
        std::string_view body;
    };

    // The header block ends at the earliest empty line, whether its line ends are CR LF or LF; an
    // entity that starts with an empty line has no headers. Without an empty line everything is header.
    static HeaderAndBody splitHeaderAndBody(std::string_view data);

    // Header fields in order: names and values trimmed, folded lines joined with one space, lines
    // without a colon skipped. The block is decoded as UTF-8, else Windows-1252.
    static std::vector<MIMEHeader> parseHeaderLines(std::string_view headerBlock);

    struct Multipart {
        std::vector<std::string_view> parts;
        bool closed = false; // the closing delimiter was seen
    };

    // The bodies between the delimiter lines of `boundary`. A delimiter counts only at the start of a
    // line; the line end before it belongs to the delimiter. A part still open when the body ends (the
    // closing delimiter is missing) runs to the end of the body rather than being lost.
    static Multipart splitMultipart(std::string_view body, std::string_view boundary);

    // The body after transfer decoding ("base64", "quoted-printable"; anything else is kept). `encoding`
    // is trimmed and lower-cased. Undecoded bodies stay views into `owner`'s buffer.
    static SharedBytes decodedBody(
        const std::shared_ptr<const void>& owner, std::string_view raw, std::string_view encoding);
};

} // namespace trellisbay::mail
