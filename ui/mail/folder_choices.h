// What the mail view's folder chooser offers: every folder that can be selected, in the server's
// order, titled and with the symbol of its role; a single "Inbox" before the folders are known.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mail/mail_folder.h"

namespace trellisbay::ui {

struct FolderChoice {
    std::string raw; // the folder's raw name, what Mailbox::setSelectedFolder takes
    std::string title; // shown on one line
    std::string icon; // a symbolic icon name

    bool operator==(const FolderChoice&) const = default;
};

class FolderChoices {
public:
    FolderChoices() = delete;

    // Folders marked \Noselect or \NonExistent (a parent that holds only folders) are left out.
    static std::vector<FolderChoice> from(const std::vector<mail::MailFolder>& folders);

    static std::string iconFor(mail::MailFolder::Kind kind);

    // The folder of `folders` whose raw name is `raw`, exactly.
    static std::optional<mail::MailFolder> find(
        const std::vector<mail::MailFolder>& folders, const std::string& raw);
};

} // namespace trellisbay::ui
