/*
 * Turns the server's folder list into chooser entries with a raw name, a one-line title and an
 * icon, and finds a folder by its raw name.
 */
#include "ui/mail/folder_choices.h"

#include "mail/utf8.h"
#include "model/i18n.h"
#include "ui/mail/display_text.h"

namespace trellisbay::ui {

std::vector<FolderChoice> FolderChoices::from(const std::vector<mail::MailFolder>& folders)
{
    // Gives the chooser an entry before the folders have arrived.
    if (folders.empty())
        return { { "INBOX", tr("Inbox"), iconFor(mail::MailFolder::Kind::inbox) } };
    std::vector<FolderChoice> choices;
    choices.reserve(folders.size());
    for (const auto& folder : folders) {
        // The attributes are looked up in upper case, so the set has to hold them that way.
        if (folder.attributes.contains("\\NOSELECT") || folder.attributes.contains("\\NONEXISTENT"))
            continue;
        // The server names the inbox as it likes ("inbox", "Inbox"); the user reads it in their language.
        const bool inbox = mail::Utf8::upper(folder.raw) == "INBOX";
        choices.push_back({ folder.raw, inbox ? std::string(tr("Inbox")) : displayLine(folder.name),
            iconFor(folder.kind()) });
    }
    return choices;
}

// An unlisted role leaves the switch and gets the plain folder symbol.
std::string FolderChoices::iconFor(mail::MailFolder::Kind kind)
{
    using Kind = mail::MailFolder::Kind;
    switch (kind) {
    case Kind::inbox:
        return "tb-tray-symbolic";
    case Kind::sent:
        return "mail-send-symbolic";
    case Kind::trash:
        return "user-trash-symbolic";
    case Kind::drafts:
        return "document-edit-symbolic";
    case Kind::junk:
        return "mail-mark-junk-symbolic";
    case Kind::archive:
        return "folder-documents-symbolic";
    case Kind::other:
        break;
    }
    return "folder-symbolic";
}

// Compares exactly: "inbox" does not find "INBOX", although from() titles both alike. The result
// is a copy, independent of the list passed in.
std::optional<mail::MailFolder> FolderChoices::find(
    const std::vector<mail::MailFolder>& folders, const std::string& raw)
{
    for (const auto& folder : folders) {
        if (folder.raw == raw)
            return folder;
    }
    return std::nullopt;
}

} // namespace trellisbay::ui
