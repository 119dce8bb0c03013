// The known mail providers whose servers the account fields fill in.
#pragma once

#include <string>
#include <vector>

#include "model/app_config.h"

namespace trellisbay::ui {

struct MailPreset {
    std::string id;
    std::string label; // shown as it is
    std::string imap;
    std::string smtp;
    const char* note = nullptr; // translatable hint shown while the provider is chosen

    static constexpr const char* other = "other";

    // Six rows, "other" last, made once with the language current then.
    static const std::vector<MailPreset>& all();
    static const MailPreset* find(const std::string& id);
    // The first provider whose servers equal the account's, ignoring case (no trimming); else "other".
    static std::string detect(const model::MailAccount& account);
};

} // namespace trellisbay::ui
