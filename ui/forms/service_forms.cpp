/*
 * Decides what the service sheets accept and turns typed text into the form that is stored. The
 * checks keep no state between calls, so they can run after every edit. Saving is judged from a
 * whole service, stopping at the first rule that fails, with web and mail services taking separate
 * branches. Keyring work goes to a worker instead, and the result of storing a password comes back
 * through the main loop.
 */
#include "ui/forms/service_forms.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "mail/mail_address.h"
#include "model/keychain_store.h"
#include "model/service_address.h"
#include "model/text_trim.h"
#include "platform/main_loop.h"
#include "web/text_helper.h"

namespace trellisbay::ui::service_forms {

namespace {

bool hasText(std::string_view text)
{
    return !model::trimSpaceAndLineEnds(text).empty();
}

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

} // namespace

bool isValidPort(std::int64_t port)
{
    return port >= 1 && port <= 65535;
}

std::optional<std::int64_t> parsePort(std::string_view text)
{
    // Five digits are enough for 65535, and the cap keeps the sum far from overflow. "00080" gives
    // 80, while "70000" passes the digit loop and fails the range check below.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (!isValidPort(value))
        return std::nullopt;
    return value;
}

std::string storedHost(std::string_view text)
{
    return std::string(model::trimSpaceAndLineEnds(text));
}

bool isAcceptableUserAgent(std::string_view text)
{
    const std::string_view trimmed = model::trimSpaceAndLineEnds(text);
    // The walk below steps by lead bytes and relies on valid UTF-8, so this check has to come
    // first.
    if (!g_utf8_validate(trimmed.data(), static_cast<gssize>(trimmed.size()), nullptr))
        return false;
    for (const char* p = trimmed.data(); p < trimmed.data() + trimmed.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        // Controls, and the line and paragraph separators, would split or end the header.
        if (g_unichar_iscntrl(c) || c == 0x2028 || c == 0x2029)
            return false;
    }
    return true;
}

std::optional<std::string> storedUserAgent(std::string_view text)
{
    return web::nonEmptyTrimmed(text);
}

bool showsPlainHttpWarning(const model::ServiceInstance& service)
{
    if (model::typeOf(service).kind != model::ServiceType::Kind::web)
        return false;
    // An address that can't be built, or one without a scheme, gives no warning; canSave refuses
    // the former on its own.
    const auto start = model::startURL(service);
    return start && start->scheme && g_ascii_strcasecmp(start->scheme->c_str(), "http") == 0;
}

bool canSave(const model::ServiceInstance& service, const std::string& password, bool isNew)
{
    if (!hasText(service.name))
        return false;
    const auto& type = model::typeOf(service);
    if (type.kind == model::ServiceType::Kind::web) {
        if (service.userAgent && !isAcceptableUserAgent(*service.userAgent))
            return false;
        return model::startURL(service).has_value();
    }
    if (!service.mail)
        return false;
    const auto& account = *service.mail;
    if (!mail::MailAddress::isValidEmail(account.email))
        return false;
    if (!hasText(account.imapHost) || !hasText(account.smtpHost))
        return false;
    if (!isValidPort(account.imapPort) || !isValidPort(account.smtpPort))
        return false;
    // By now the account is valid, so only a new service can still fail here, for want of a
    // password.
    return !isNew || !password.empty();
}

std::string foldedForSearch(std::string_view text)
{
    // GLib gives null for text that is not valid UTF-8, which ends as an empty result.
    GText composed(g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC));
    if (!composed)
        return {};
    GText folded(g_utf8_casefold(composed.get(), -1));
    return folded ? std::string(folded.get()) : std::string();
}

bool matchesSearch(const model::ServiceType& type, std::string_view search)
{
    if (search.empty())
        return true;
    const std::string needle = foldedForSearch(search);
    // A search that was typed but folds to nothing matches no type; without this, find would
    // report an empty needle in every name.
    if (needle.empty())
        return false;
    return foldedForSearch(type.name).find(needle) != std::string::npos
        || foldedForSearch(type.summary).find(needle) != std::string::npos;
}

void storeMailPassword(std::string password, model::Uuid serviceId, std::function<void(bool)> done)
{
    // The lambda is mutable so that it can overwrite its own copy of the password and move `done`
    // on to the main loop.
    platform::runOnWorker([password = std::move(password), serviceId, done = std::move(done)]() mutable {
        const bool stored = model::KeychainStore::setMailPassword(password, serviceId);
        std::fill(password.begin(), password.end(), '\0');
        platform::runOnMainLoop([stored, done = std::move(done)] { done(stored); });
    });
}

void removeMailPassword(model::Uuid serviceId)
{
    platform::runOnWorker([serviceId] { model::KeychainStore::removeMailPassword(serviceId); });
}

} // namespace trellisbay::ui::service_forms
