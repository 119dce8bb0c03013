// Feeds one untagged IMAP line (without "* ") to the readers of LIST, SELECT and STATUS answers, and
// checks that what they read is what the engine may use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <glib.h>

#include "mail/imap_session.h"

using trellisbay::mail::IMAPSession;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view line(reinterpret_cast<const char*>(data), size);
    if (auto folder = IMAPSession::folderFromList(line)) {
        // The shown name is text the views take as UTF-8.
        if (!g_utf8_validate(folder->name.data(), static_cast<gssize>(folder->name.size()), nullptr))
            std::abort();
    }
    if (auto exists = IMAPSession::existsFromSelect(line)) {
        if (*exists < 0 || *exists > 4294967295)
            std::abort();
    }
    if (auto status = IMAPSession::statusFromLine(line)) {
        if (status->unseen < 0 || status->unseen > 4294967295)
            std::abort();
    }
    if (auto number = IMAPSession::numberFromServer(line)) {
        if (line.empty() || line.front() < '0' || line.front() > '9')
            std::abort();
    }
    return 0;
}
