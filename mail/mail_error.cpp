/*
 * Turns an error's kind and payload into the text people read. describe() picks the sentence for
 * the kind, and withPayload() puts the payload into it where the sentence has room for one. The
 * constructor stores the English text so that what() can return a pointer into it, while
 * errorDescription() builds the localised text at each call.
 */
#include "mail/mail_error.h"

#include <string_view>

#include "model/i18n.h"

namespace trellisbay::mail {
namespace {

// The payload in place of the format's "%s". Its bytes go in whole, a NUL or a percent sign
// included; control characters are shown as U+FFFD so that nothing of it is silently lost.
std::string withPayload(const char* format, const std::string& payload)
{
    std::string shown;
    shown.reserve(payload.size());
    for (char c : payload) {
        // Bytes from 0x80 up must pass, as UTF-8 needs them; in a signed char they would be
        // negative and count as below 0x20.
        unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f)
            shown += "\xEF\xBF\xBD";
        else
            shown += c;
    }
    std::string_view text(format);
    // Only the first "%s" of the format is replaced. A translation without one is shown without
    // the payload.
    std::size_t at = text.find("%s");
    if (at == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(0, at)) + shown + std::string(text.substr(at + 2));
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
        // These payloads go out unchanged, control characters included.
        return payload;
    case MailError::Kind::closed:
        return t("The server closed the connection.");
    case MailError::Kind::timeout:
        return t("The server did not answer in time.");
    case MailError::Kind::tooLarge:
        return t("The server's answer is too large.");
    case MailError::Kind::messageTooLarge:
        return t("The message is too large to show.");
    case MailError::Kind::messageGone:
        return t("The message no longer exists.");
    case MailError::Kind::noPassword:
        return t("No password saved for this account.");
    case MailError::Kind::cancelled:
        return t("The operation was cancelled.");
    }
    return payload;
}

} // namespace

// description_ is built from payload_, since the parameter has been moved from by then; payload_
// must stay declared before description_.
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

} // namespace trellisbay::mail
