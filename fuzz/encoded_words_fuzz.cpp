// Encoded words and charset decoding on arbitrary header text.
#include "mail/charsets.h"
#include "mail/mime_text.h"
#include "mail/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace trellisbay::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = MIMEText::decodeEncodedWords(input);
    // Decoded words are UTF-8 and everything else is copied between ASCII
    // delimiters, so valid input stays valid; no charset grows a byte into
    // more than four.
    if (Utf8::isValid(input) && !Utf8::isValid(decoded))
        std::abort();
    if (decoded.size() > size * 4)
        std::abort();

    // The first byte picks a charset for the body decoder.
    if (size > 0) {
        static const std::vector<std::string> names = Charsets::knownNames();
        const std::string& name = names[data[0] % names.size()];
        const std::string text = MIMEText::decode(input.substr(1), name);
        if (!Utf8::isValid(text) || text.size() > (size - 1) * 4)
            std::abort();
    }
    return 0;
}
