// The transfer decodings: quoted-printable and both base64 readers.
#include "mail/base64.h"
#include "mail/mime_text.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace trellisbay::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const bool underscoreAsSpace : { false, true }) {
        const auto decoded = MIMEText::decodeQuotedPrintable(input, underscoreAsSpace);
        if (decoded.size() > size)
            std::abort();
        // Without "=" nothing but underscores can change.
        if (!underscoreAsSpace && std::memchr(data, '=', size) == nullptr
            && (decoded.size() != size || (size > 0 && std::memcmp(decoded.data(), data, size) != 0)))
            std::abort();
    }

    // Encoding then decoding gives the bytes back, with and without lines.
    if (Base64::decode(Base64::encode(input)) != std::vector<std::uint8_t>(data, data + size))
        std::abort();
    if (Base64::decodeLenient(Base64::encode(input, 76)) != std::vector<std::uint8_t>(data, data + size))
        std::abort();

    // Whatever a reader accepts re-encodes to something the strict one reads.
    for (const auto& bytes : { Base64::decode(text), Base64::decodeLenient(text) }) {
        if (bytes && (bytes->size() > size || Base64::decode(Base64::encode(*bytes)) != *bytes))
            std::abort();
    }
    return 0;
}
