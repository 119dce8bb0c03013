// The error of the whole mail engine; its text is what the mail views and forms show.
#pragma once

#include <stdexcept>
#include <string>

namespace trellisbay::mail {

class MailError : public std::exception {
public:
    enum class Kind {
        server, // the server said no; payload: its words
        authentication, // sign-in failed; payload: the reason
        unexpected, // an answer we cannot read; payload: what came instead
        invalidInput, // payload: a complete, localised message
        closed,
        timeout,
        tooLarge, // an answer beyond what the engine reads in one go
        messageTooLarge, // the message asked for is beyond that
        messageGone, // the server sent no message for the UID asked for
        noPassword,
        network, // resolving, connecting or TLS failed; payload: the system's own description
        cancelled, // the job was cancelled; nobody is shown this
    };

    MailError(Kind kind, std::string payload = {});

    static MailError server(std::string words) { return { Kind::server, std::move(words) }; }
    static MailError authentication(std::string reason)
    {
        return { Kind::authentication, std::move(reason) };
    }
    static MailError unexpected(std::string what) { return { Kind::unexpected, std::move(what) }; }
    static MailError invalidInput(std::string message) { return { Kind::invalidInput, std::move(message) }; }
    static MailError network(std::string description) { return { Kind::network, std::move(description) }; }

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }

    // The localised text for the user.
    std::string errorDescription() const;
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const MailError& other) const
    {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

private:
    Kind kind_;
    std::string payload_;
    std::string description_; // English, for logs and what()
};

} // namespace trellisbay::mail
