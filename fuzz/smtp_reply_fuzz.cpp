// Feeds server bytes, split at CR LF as the socket splits them, to the SMTP reply reader, and checks
// what every complete reply must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mail/smtp_client.h"

using trellisbay::mail::MailError;
using trellisbay::mail::SMTPClient;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    SMTPClient::Reply reply;
    try {
        while (!input.empty()) {
            std::size_t end = input.find("\r\n");
            std::string_view line = input.substr(0, end);
            input.remove_prefix(end == std::string_view::npos ? input.size() : end + 2);
            if (SMTPClient::addReplyLine(line, reply)) {
                if (reply.code < 0 || reply.code > 999 || reply.lines.empty()
                    || reply.lines.size() > SMTPClient::maxReplyLines)
                    std::abort();
                reply = {};
            }
        }
    } catch (const MailError& error) {
        if (error.kind() != MailError::Kind::unexpected && error.kind() != MailError::Kind::tooLarge)
            std::abort();
    }
    return 0;
}
