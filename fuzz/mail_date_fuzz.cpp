// Date headers: whatever is read writes back to the same instant.
#include "mail/mail_date.h"

#include <cstdint>
#include <cstdlib>

using namespace trellisbay::mail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto instant = MailDate::parse(text);
    if (!instant)
        return 0;
    for (const long offset : { 0L, 3600L, -34200L }) {
        if (MailDate::parse(MailDate::format(*instant, offset)) != instant)
            std::abort();
    }
    return 0;
}
