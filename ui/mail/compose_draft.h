// What the compose window edits: the recipients as typed, the subject, the text and, for a reply, the
// headers that tie it to the message answered. It lives only in the window and is never stored.
#pragma once

#include <optional>
#include <string>

#include "model/uuid.h"

namespace trellisbay::ui {

struct ComposeDraft {
    model::Uuid id = model::Uuid::random(); // new for every draft: each opens a window of its own
    std::string to; // addresses separated by "," or ";"
    std::string cc;
    std::string bcc;
    std::string subject;
    std::string body;
    std::optional<std::string> inReplyTo; // Message-ID of the message answered
    std::optional<std::string> references; // its References, unchanged

    bool operator==(const ComposeDraft&) const = default;
};

} // namespace trellisbay::ui
