// A mail service of a harness Dovecot user, and messages put straight into that user's folders.
#pragma once

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "model/app_config.h"
#include "model/keychain_store.h"
#include "support/test_env.h"

namespace trellisbay::testing {

// A service that signs in as `user` with `password`, by default the harness's (stored in the Secret
// Service).
inline model::ServiceInstance dovecotService(
    const std::string& user, const std::optional<std::string>& password = std::nullopt)
{
    model::ServiceInstance instance;
    instance.typeID = "imap";
    instance.name = "Test mail";
    model::MailAccount account;
    account.displayName = "Ann";
    account.email = "ann@example.org";
    account.username = user;
    account.imapHost = "localhost";
    account.imapPort = std::stoi(*peerSetting("TRELLISBAY_TEST_IMAP_PORT"));
    account.smtpHost = "localhost";
    account.smtpPort = std::stoi(*peerSetting("TRELLISBAY_TEST_SMTP_PORT"));
    instance.mail = account;
    model::KeychainStore::setMailPassword(
        password.value_or(*peerSetting("TRELLISBAY_TEST_IMAP_PASSWORD")), instance.id);
    return instance;
}

// Puts a raw message into a folder of `user` the way a delivery agent does: a file in the folder's
// Maildir "new" (INBOX is the Maildir itself, another folder "F" its ".F").
inline void deliverRaw(const std::string& user, const std::string& folder, const std::string& raw)
{
    static int delivered = 0;
    std::filesystem::path maildir
        = std::filesystem::path(*peerSetting("TRELLISBAY_TEST_IMAP_HOMES")) / user / "Maildir";
    if (folder != "INBOX")
        maildir /= "." + folder;
    for (const char* sub : { "cur", "new", "tmp" })
        std::filesystem::create_directories(maildir / sub);
    auto file = maildir / "new"
        / (std::to_string(g_get_real_time()) + "." + std::to_string(getpid()) + "_"
            + std::to_string(++delivered) + ".seed");
    writeFile(file, raw);
    if (geteuid() == 0) {
        for (const auto& path : { maildir, maildir / "cur", maildir / "new", maildir / "tmp", file }) {
            [[maybe_unused]] int ignored = chown(path.c_str(), 65534, 65534);
        }
    }
}

// A small text/plain message.
inline std::string plainMessage(const std::string& subject, const std::string& body)
{
    return "From: Ann <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nCc: carol@example.org\r\nSubject: "
        + subject + "\r\nDate: Thu, 31 Dec 2026 10:00:00 +0100\r\nMessage-ID: <"
        + std::to_string(g_get_real_time())
        + "@example.org>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
}

} // namespace trellisbay::testing
