// What the compose window starts from: a new message or a reply made from an open one.
#pragma once

#include <string>

namespace trellisbay::ui {

struct ComposeDraft {
    std::string to; // header texts of the recipients, joined with ", "
    std::string cc;
    std::string subject;
    std::string body;
    std::string inReplyTo; // Message-ID of the message answered; empty for a new message
    std::string references; // References of the message answered, as its header gave them
    bool operator==(const ComposeDraft&) const = default;
};

} // namespace trellisbay::ui
