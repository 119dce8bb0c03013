// Content-Type and Content-Disposition values come from any sender: parameters, quotes and RFC 2231
// extended values and continuations must stay within the text they came from.
#include "mail/mime_header_value.h"
#include "mail/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

#define check(condition)                                                                                     \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "mime_header_params_fuzz: %s (line %d)\n", #condition, __LINE__);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

bool hasUpperCaseASCII(std::string_view text)
{
    return text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace trellisbay::mail;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool validInput = Utf8::isValid(text);

    const MIMEHeaderValue parsed = MIMEHeaderValue::parse(text);
    check(!hasUpperCaseASCII(parsed.value));
    check(parsed.value.size() <= size);
    if (validInput)
        check(Utf8::isValid(parsed.value));

    // Unquoting and percent-decoding only shrink, and every byte of the input ends in one value at most:
    // continuation pieces are joined once, a repeated name replaces the earlier value.
    std::size_t total = 0;
    for (const auto& [name, value] : parsed.parameters) {
        check(!hasUpperCaseASCII(name));
        // A name ends at the first "="; an open quote may carry it over a ";".
        check(name.find('=') == std::string::npos);
        total += name.size() + value.size();
        if (validInput)
            check(Utf8::isValid(name) && Utf8::isValid(value));
    }
    check(total <= size);

    // One extended value alone: decoded UTF-8 or the text after the prefix as written.
    const std::string extended = MIMEHeaderValue::decodeExtendedValue(text);
    check(extended.size() <= size);
    if (validInput)
        check(Utf8::isValid(extended));
    return 0;
}
