// Sends one composed message through an account's SMTP server over implicit TLS.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mail/cancel_token.h"
#include "mail/mail_socket.h"
#include "mail/outgoing_mail.h"
#include "model/app_config.h"

namespace trellisbay::mail {

class SMTPClient {
public:
    struct Reply {
        int code = 0;
        std::vector<std::string> lines; // each without its code and separator
    };

    // A reply has at most this many lines, each at most maxReplyLine bytes; RFC 5321 allows 512.
    static constexpr std::size_t maxReplyLines = 200;
    static constexpr std::size_t maxReplyLine = 4096;
    static constexpr std::size_t maxReplyBytes = 65536;
    // Besides the socket's idle time-out, each stage (connecting with the greeting, EHLO, the sign-in,
    // MAIL FROM, each RCPT TO, DATA) ends after this many time-outs, the message and its reply after
    // `dataTimeouts`.
    static constexpr int stageTimeouts = 2;
    static constexpr int dataTimeouts = 10;

    explicit SMTPClient(std::chrono::milliseconds timeout = MailSocket::jobTimeout,
        std::shared_ptr<CancelToken> cancel = nullptr)
        : timeout_(timeout)
        , cancel_(std::move(cancel))
    {
    }

    // Signs in, sends the message and answers its raw bytes as rendered (before dot-stuffing), for
    // the copy in the Sent folder. Throws MailError; a reply that comes before its command fails the
    // send as unexpected, so a refused message is never reported as sent.
    std::string send(
        const OutgoingMail& mail, const model::MailAccount& account, std::string_view password) const;

    static Reply readReply(MailSocket& socket);
    // Adds one reply line (without CR LF) to `reply`; true when it was the reply's last line.
    // Throws MailError: unexpected for a line without a code, tooLarge past the reply's limits.
    static bool addReplyLine(std::string_view line, Reply& reply);
    // The bytes to send after DATA, without the final dot line.
    static std::string dotStuff(std::string_view message);

private:
    // Sends a command once the server has said nothing out of turn.
    static void sendCommand(MailSocket& socket, std::string_view command);

    std::chrono::milliseconds timeout_;
    std::shared_ptr<CancelToken> cancel_;
};

} // namespace trellisbay::mail
