// One IMAP dialogue over one TLS connection: greeting, capabilities, sign-in, and tagged commands run
// one at a time. Every call blocks (mail jobs run on a worker) and throws MailError.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mail/cancel_token.h"
#include "mail/imap_value.h"
#include "mail/mail_folder.h"
#include "mail/mail_socket.h"
#include "mail/mail_summary.h"
#include "model/app_config.h"

namespace trellisbay::mail {

class IMAPSession {
public:
    // The whole answer to one command, literals included, may not be larger than this.
    static constexpr std::size_t maxResponseBytes = 42991616;
    // Tags, untagged markers and statuses are read from this much of a line.
    static constexpr std::size_t statusPrefix = 200;
    // A literal announcement is looked for at the end of a line, in this many bytes.
    static constexpr std::size_t literalSuffix = 16;

    struct Status {
        std::int64_t unseen = 0;
        std::uint32_t uidNext = 0;  // 0: the server did not say
        bool operator==(const Status&) const = default;
    };

    // Opens the connection, checks the greeting, reads the capabilities and signs in.
    static std::unique_ptr<IMAPSession> connect(const model::MailAccount& account, std::string_view password,
                                                std::chrono::milliseconds timeout = MailSocket::jobTimeout,
                                                std::shared_ptr<CancelToken> cancel = nullptr);
    // A session over a socket that is open already; for connect and for tests.
    explicit IMAPSession(std::unique_ptr<MailSocket> socket);

    // Sends one command and answers its untagged response lines (without "* ", literals inline).
    std::vector<std::string> run(std::string_view command);
    void capability();
    void login(std::string_view user, std::string_view password);
    std::vector<std::string> readResponse(const std::string& tag);
    std::string readResponseLine(std::size_t limit);
    std::string nextTag();
    // Sends LOGOUT, ignoring how the server answers, and closes the connection.
    void logout();

    const std::set<std::string>& capabilities() const { return capabilities_; }
    MailSocket& socket() { return *socket_; }

    static std::string quote(std::string_view text);
    // CR, LF or NUL anywhere.
    static bool containsLineBreak(std::string_view text);
    // The values of a response line; empty when the parser cannot read all of it.
    static std::vector<IMAPValue> responseValues(std::string_view line);

    // The commands a mailbox job runs.
    std::vector<MailFolder> listFolders();
    std::int64_t select(std::string_view folder);
    std::vector<MailSummary> fetchSummaries(std::int64_t exists, std::int64_t count);
    Status status(std::string_view folder);
    std::vector<MailSummary> fetchSummariesSince(std::uint32_t uid);
    std::string fetchBody(std::uint32_t uid);
    void store(std::uint32_t uid, std::string_view flags, bool add);
    void move(std::uint32_t uid, std::string_view folder);
    void append(std::string_view message, std::string_view folder);

    // Folder order: INBOX first, then by shown name, case-insensitive, numbers by value, stable.
    static void sortFolders(std::vector<MailFolder>& folders);

private:
    std::vector<MailSummary> parseFetchLines(std::string_view command);
    static void checkArgument(std::string_view folder);

    std::unique_ptr<MailSocket> socket_;
    std::int64_t tagNumber_ = 0;
    std::set<std::string> capabilities_;
};

}  // namespace trellisbay::mail
