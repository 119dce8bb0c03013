// Any received message can be answered: the reply's header texts hold no line break or control
// character, and the one-line texts the reader shows hold none either.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mail/mail_message.h"
#include "ui/mail/display_text.h"
#include "ui/mail/reply_draft.h"

namespace {

bool isOneLine(const std::string& text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return false;
    for (const char* p = text.c_str(); p < text.c_str() + text.size(); p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e)
            || (c >= 0x2066 && c <= 0x2069))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    if (!isOneLine(trellisbay::ui::displayLine(raw)))
        std::abort();
    const auto message = trellisbay::mail::MailMessage::parse(raw);
    for (bool toAll : { false, true }) {
        const auto draft = trellisbay::ui::makeReplyDraft(message, toAll, "me@example.org");
        if (!isOneLine(draft.to) || !isOneLine(draft.cc) || !isOneLine(draft.subject))
            std::abort();
        if (draft.body.rfind("\n\n", 0) != 0)
            std::abort();
    }
    return 0;
}
