// Feeds one IMAP response line to the value parser as the IMAP code splits it, and checks that every
// value read writes back to bytes that read as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/imap_value.h"

using trellisbay::mail::IMAPValue;

namespace {

// Appends to out and calls itself for list elements, so nested lists build up in one buffer and
// recursion goes as deep as the value nests.
void write(const IMAPValue& value, std::string& out)
{
    switch (value.kind()) {
    case IMAPValue::Kind::atom:
        out += value.payload();
        break;
    case IMAPValue::Kind::string:
        // The literal form announces its byte count, so quotes, line breaks or NUL in the payload
        // need no escaping: "a b" becomes {3}, CRLF, then the three bytes.
        out += "{" + std::to_string(value.payload().size()) + "}\r\n";
        out += value.payload();
        break;
    case IMAPValue::Kind::list: {
        out += '(';
        bool first = true;
        for (const auto& element : value.elements()) {
            if (!first)
                out += ' ';
            first = false;
            write(element, out);
        }
        out += ')';
        break;
    }
    case IMAPValue::Kind::nil_:
        out += "NIL";
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view line(reinterpret_cast<const char*>(data), size);
    std::size_t position = 0;
    while (position < line.size()) {
        if (line[position] == ' ') {
            ++position;
            continue;
        }
        std::size_t start = position;
        auto parsed = IMAPValue::parse(line, position);
        // Checked before the failure exit, so a failed parse must also leave position within the
        // line.
        if (position > line.size())
            std::abort();
        if (!parsed)
            break;
        // A value that consumed nothing would make this loop read the same byte forever.
        if (position <= start)
            std::abort();
        std::string again;
        write(*parsed.value, again);
        std::size_t at = 0;
        auto reread = IMAPValue::parse(again, at);
        // Reaching the end matters too: equal values alone would miss written bytes left unread
        // after the first value.
        if (!reread || at != again.size() || !(*reread.value == *parsed.value))
            std::abort();
        (void)parsed.value->decodeText();
        if (parsed.value->isList())
            (void)IMAPValue::attributeDictionary(parsed.value->elements());
    }
    return 0;
}
