// Feeds one untagged answer line through the FETCH reading (attribute dictionary, summary, envelope),
// and the same bytes through the date, folder-name and address readers that take server text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/imap_fetch.h"
#include "mail/imap_session.h"
#include "mail/mail_address.h"
#include "mail/mail_folder.h"

using namespace trellisbay::mail;

namespace {

void checkAddress(const MailAddress& address)
{
    if (!MailAddress::isValidEmail(address.email))
        std::abort();
    // What a reply draft writes, the compose view reads back to the same address.
    auto back = MailAddress::parseList(MailAddress::headerText(address));
    if (!back || back->size() != 1 || back->front().email != address.email)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view line(reinterpret_cast<const char*>(data), size);

    // The values as the session reads them: a line that does not parse whole gives none.
    auto values = IMAPSession::responseValues(line);
    for (auto& value : values) {
        if (!value.isList())
            continue;
        auto attributes = IMAPValue::attributeDictionary(value.elements());
        (void)summaryFromAttributes(attributes);
        for (std::size_t at = 0; at < 7; ++at)
            (void)addressListFromEnvelope(at, value.elements());
    }

    // Server and header text that reaches the other readers unchanged. Outside input is not
    // guaranteed UTF-8 here, so the text readers must cope with any bytes.
    (void)parseInternalDate(line);
    MailFolder folder { std::string(line), MailFolder::decodeModifiedUTF7(line), {} };
    (void)folder.kind();
    for (const auto& address : MailAddress::parseHeaderList(line))
        checkAddress(address);
    if (auto list = MailAddress::parseList(line)) {
        for (const auto& address : *list)
            checkAddress(address);
    }
    if (auto address = MailAddress::parse(line))
        checkAddress(*address);
    return 0;
}
