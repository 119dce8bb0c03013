/*
 * Holds the fixed table of mail providers and searches it by id or by an account's pair of hosts.
 */
#include "ui/forms/mail_preset.h"

#include <glib.h>

#include "model/i18n.h"

namespace trellisbay::ui {

const std::vector<MailPreset>& MailPreset::all()
{
    // "Other" is translated while the table is built; the notes are only marked with N_ and are
    // translated when shown.
    static const std::vector<MailPreset> presets {
        { "ionos", "IONOS", "imap.ionos.de", "smtp.ionos.de", nullptr },
        { "gmx", "GMX", "imap.gmx.net", "mail.gmx.net",
            N_("Turn on IMAP access in GMX\u2019s settings first.") },
        { "mailboxorg", "mailbox.org", "imap.mailbox.org", "smtp.mailbox.org", nullptr },
        { "posteo", "Posteo", "posteo.de", "posteo.de", nullptr },
        { "gmail", "Gmail", "imap.gmail.com", "smtp.gmail.com",
            N_("Google needs an app password (Google Account \u2192 Security \u2192 App passwords).") },
        { other, tr("Other"), "", "", nullptr },
    };
    return presets;
}

const MailPreset* MailPreset::find(const std::string& id)
{
    // The pointer stays valid until the program exits, because the table is static and constant.
    for (const auto& preset : all())
        if (preset.id == id)
            return &preset;
    return nullptr;
}

std::string MailPreset::detect(const model::MailAccount& account)
{
    // Host names are ASCII in their stored form; a Unicode one matches no provider anyway.
    for (const auto& preset : all()) {
        if (preset.id == other)
            continue;
        // Both hosts have to match, but ports are not compared: GMX's servers with IMAP port 143
        // still count as GMX.
        if (g_ascii_strcasecmp(preset.imap.c_str(), account.imapHost.c_str()) == 0
            && g_ascii_strcasecmp(preset.smtp.c_str(), account.smtpHost.c_str()) == 0)
            return preset.id;
    }
    return other;
}

} // namespace trellisbay::ui
