// One IMAP dialogue over one TLS connection: greeting, capabilities, sign-in, and tagged commands run
// one at a time. Every call blocks (mail jobs run on a worker) and throws MailError.
//
// Besides the socket's idle time-out, the sign-in and every command have an overall deadline, a
// multiple of that time-out, so that a server that drips bytes cannot hold a job. What one answer may
// make is bounded: every line counts against the answer's budget with its bytes and a fixed cost, and
// the commands parse lines as they arrive, keeping no more results than they asked for.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    // What each line of an answer costs against the budget besides its bytes: a kept line costs memory
    // even when empty, and so does the work for chatter that is dropped.
    static constexpr std::size_t lineCost = 64;
    // Capability words read from one line, and the part of the line they are read from.
    static constexpr std::size_t maxCapabilities = 1024;
    static constexpr std::size_t capabilityBytes = 65536;
    // Summaries kept from one answer to "UID FETCH n:*"; the highest UIDs win.
    static constexpr std::size_t maxSummariesSince = 1000;
    // The whole sign-in, from connecting to the last CAPABILITY, and one command each take at most
    // this many socket time-outs; reading a message or filing one may take longer.
    static constexpr int signInTimeouts = 2;
    static constexpr int commandTimeouts = 4;
    static constexpr int transferTimeouts = 10;
    // LOGOUT is a courtesy: it gets this long at most, whatever the time-out.
    static constexpr std::chrono::milliseconds logoutTime { 2000 };

    using LineHandler = std::function<void(std::string&& line)>;

    struct Status {
        std::int64_t unseen = 0;
        std::uint32_t uidNext = 0; // 0: the server did not say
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
    // The same, handing each untagged line to `onLine` as it arrives instead of keeping it.
    void run(std::string_view command, const LineHandler& onLine);
    void capability();
    void login(std::string_view user, std::string_view password);
    std::vector<std::string> readResponse(const std::string& tag);
    void readResponse(const std::string& tag, const LineHandler& onLine);
    std::string readResponseLine(std::size_t limit);
    std::string nextTag();
    // Sends LOGOUT with a short deadline, ignoring how the server answers, and closes the connection.
    void logout();

    const std::set<std::string>& capabilities() const { return capabilities_; }
    MailSocket& socket() { return *socket_; }

    static std::string quote(std::string_view text);
    // CR, LF or NUL anywhere.
    static bool containsLineBreak(std::string_view text);
    // The values of a response line; empty when the parser cannot read all of it.
    static std::vector<IMAPValue> responseValues(std::string_view line);

    // The readers of single untagged lines (without "* "), for the commands below and for fuzzing.
    // A folder from a LIST line; nothing for other lines and for a name that cannot be read.
    static std::optional<MailFolder> folderFromList(std::string_view line);
    // The count of an "n EXISTS" line; nothing for other lines and for counts IMAP cannot send.
    static std::optional<std::int64_t> existsFromSelect(std::string_view line);
    // Unseen count and next UID of a STATUS line, 0 where missing or out of range.
    static std::optional<Status> statusFromLine(std::string_view line);
    // A message count or UID as IMAP sends it: digits for 0 to 4294967295 and nothing else.
    static std::optional<std::uint32_t> numberFromServer(std::string_view text);
    // The commands a mailbox job runs.
    std::vector<MailFolder> listFolders();
    std::int64_t select(std::string_view folder);
    std::vector<MailSummary> fetchSummaries(std::int64_t exists, std::int64_t count);
    Status status(std::string_view folder);
    std::vector<MailSummary> fetchSummariesSince(std::uint32_t uid, std::size_t limit = maxSummariesSince);
    std::string fetchBody(std::uint32_t uid);
    void store(std::uint32_t uid, std::string_view flags, bool add);
    void move(std::uint32_t uid, std::string_view folder);
    void append(std::string_view message, std::string_view folder);

    // Folder order: INBOX first, then by shown name, case-insensitive, numbers by value, stable.
    static void sortFolders(std::vector<MailFolder>& folders);

private:
    // The summaries of a FETCH answer, highest UID first, at most `limit` of them.
    std::vector<MailSummary> parseFetchLines(std::string_view command, std::size_t limit);
    static void checkArgument(std::string_view folder);
    static MailError refusalOf(std::string_view status);
    // `run` with a deadline of its own for the whole command.
    void runWithin(std::string_view command, std::chrono::milliseconds budget, const LineHandler& onLine);

    std::unique_ptr<MailSocket> socket_;
    std::int64_t tagNumber_ = 0;
    std::set<std::string> capabilities_;
};

} // namespace trellisbay::mail
