#include "mail/mail_error.h"

#include <glib.h>

#include "model/i18n.h"

namespace trellisbay::mail {
namespace {

    std::string withPayload(const char* format, const std::string& payload)
    {
        gchar* text = g_strdup_printf(format, payload.c_str());
        std::string result(text);
        g_free(text);
        return result;
    }

    std::string describe(MailError::Kind kind, const std::string& payload, bool localised)
    {
        auto t = [localised](const char* english) { return localised ? tr(english) : english; };
        switch (kind) {
        case MailError::Kind::server:
            return withPayload(t("The server said: %s"), payload);
        case MailError::Kind::authentication:
            return withPayload(t("Sign-in failed: %s"), payload);
        case MailError::Kind::unexpected:
            return withPayload(t("Unexpected answer from the server: %s"), payload);
        case MailError::Kind::invalidInput:
        case MailError::Kind::network:
            return payload;
        case MailError::Kind::closed:
            return t("The server closed the connection.");
        case MailError::Kind::timeout:
            return t("The server did not answer in time.");
        case MailError::Kind::tooLarge:
            return t("The message is too large to show.");
        case MailError::Kind::noPassword:
            return t("No password saved for this account.");
        case MailError::Kind::cancelled:
            return t("The operation was cancelled.");
        }
        return payload;
    }

}  // namespace

MailError::MailError(Kind kind, std::string payload)
    : kind_(kind)
    , payload_(std::move(payload))
    , description_(describe(kind_, payload_, false))
{
}

std::string MailError::errorDescription() const
{
    return describe(kind_, payload_, true);
}

}  // namespace trellisbay::mail
