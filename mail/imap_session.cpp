/*
 * Opens and signs in one IMAP connection, then sends tagged commands over it and reads their
 * answers. connect() asks for the capabilities before login(), which picks the way to sign in from
 * them. A command goes from run() to runWithin(), which sets the deadline, takes a tag and sends;
 * readResponse() then takes whole lines from readResponseLine() and hands on the untagged ones
 * until the line with that tag ends the answer. Commands share one socket, so each answer must be
 * read to its tagged line before the next command is sent.
 */
#include "mail/imap_session.h"

#include <cstdio>
#include <glib.h>

#include "mail/base64.h"
#include "mail/mail_text.h"
#include "mail/utf8.h"
#include "mail/wiped_text.h"
#include "model/i18n.h"
#include "model/text_trim.h"

namespace trellisbay::mail {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
        && g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// "{123}" or "{123+}" at the very end of the text; nothing when absent or too large for 64 bits.
std::optional<std::int64_t> literalAnnouncement(std::string_view tail)
{
    if (tail.empty() || tail.back() != '}')
        return std::nullopt;
    tail.remove_suffix(1);
    if (!tail.empty() && tail.back() == '+')
        tail.remove_suffix(1);
    std::size_t digits = 0;
    // Counts digits backwards from the end, since the text may be a cut-off tail that starts
    // anywhere. For "BODY[] {123}" three digits are found, and the character before them must be
    // the opening brace.
    while (digits < tail.size() && g_ascii_isdigit(tail[tail.size() - 1 - digits]))
        ++digits;
    if (digits == 0 || digits == tail.size() || tail[tail.size() - 1 - digits] != '{')
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : tail.substr(tail.size() - digits)) {
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    return value;
}

// A tagged refusal as the commands report it: the server's words without the status word.
MailError refusal(std::string_view status)
{
    // Drops the status word and its blank, "NO " as 3 characters or "BAD " as 4; the min() below
    // keeps a bare "NO" from being cut beyond its end.
    std::size_t drop = startsWithNoCase(status, "NO") ? 3 : 4;
    status.remove_prefix(std::min(drop, status.size()));
    return MailError::server(std::string(status));
}

} // namespace

MailError IMAPSession::refusalOf(std::string_view status)
{
    return refusal(status);
}

IMAPSession::IMAPSession(std::unique_ptr<MailSocket> socket)
    : socket_(std::move(socket))
{
}

std::unique_ptr<IMAPSession> IMAPSession::connect(const model::MailAccount& account,
    std::string_view password, std::chrono::milliseconds timeout, std::shared_ptr<CancelToken> cancel)
{
    auto session = std::make_unique<IMAPSession>(
        std::make_unique<MailSocket>(account.imapHost, account.imapPort, timeout, std::move(cancel)));
    // One deadline for everything up to the signed-in session, however the server paces its bytes;
    // it ends before the session does.
    MailSocket::Deadline signIn(*session->socket_, timeout * signInTimeouts);
    // Every failure leaves through the session's destructor, which closes the socket.
    session->socket_->open();
    std::string greeting = Utf8::replaceInvalid(session->socket_->readLine(maxResponseBytes));
    // PREAUTH means the server already counts the connection as signed in, so login() is skipped.
    bool preauth = greeting.rfind("* PREAUTH", 0) == 0;
    if (!preauth && greeting.rfind("* OK", 0) != 0)
        throw MailError::unexpected(std::string(Utf8::prefix(greeting, 120)));
    session->capability();
    if (!preauth) {
        auto user = model::trimSpaceAndLineEnds(account.username);
        session->login(user.empty() ? std::string_view(account.email) : user, password);
        // Servers may offer other capabilities after the sign-in, so the set read before it is
        // replaced.
        session->capability();
    }
    // A sign-in that ends from what was buffered before a cancel is still cancelled.
    session->socket_->checkProgress();
    return session;
}

std::string IMAPSession::nextTag()
{
    ++tagNumber_;
    char tag[32];
    // Pads to three digits and grows beyond them: G001, G002, and after G999 comes G1000.
    std::snprintf(tag, sizeof tag, "G%03lld", static_cast<long long>(tagNumber_));
    return tag;
}

std::vector<std::string> IMAPSession::run(std::string_view command)
{
    std::vector<std::string> lines;
    run(command, [&lines](std::string&& line) { lines.push_back(std::move(line)); });
    return lines;
}

void IMAPSession::run(std::string_view command, const LineHandler& onLine)
{
    runWithin(command, socket_->timeout() * commandTimeouts, onLine);
}

void IMAPSession::runWithin(
    std::string_view command, std::chrono::milliseconds budget, const LineHandler& onLine)
{
    // Set before sending, so that a server slow to take the command uses up the same budget as one
    // slow to answer.
    MailSocket::Deadline deadline(*socket_, budget);
    std::string tag = nextTag();
    std::string line;
    line.reserve(tag.size() + command.size() + 3);
    // CRLF ends an IMAP command, so `command` must not contain a line break of its own; login()
    // checks its arguments before it builds one.
    line.append(tag).append(" ").append(command).append("\r\n");
    socket_->send(line);
    readResponse(tag, onLine);
}

void IMAPSession::capability()
{
    run("CAPABILITY", [this](std::string&& line) {
        if (!startsWithNoCase(line, "CAPABILITY "))
            return;
        // Real servers name a few dozen; a line of millions of words must not become a set of millions.
        std::string text
            = Utf8::replaceInvalid(Utf8::prefix(std::string_view(line).substr(11), capabilityBytes));
        std::set<std::string> words;
        std::string_view rest(text);
        while (!rest.empty() && words.size() < maxCapabilities) {
            // Without a further blank find() gives npos, and min() makes the word run to the end.
            // Two blanks in a row give end 0, an empty word that is not stored.
            std::size_t end = std::min(rest.find(' '), rest.size());
            if (end > 0) {
                words.insert(Utf8::upper(rest.substr(0, end)));
            }
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        // Replaces the set as a whole, so words from an earlier line do not linger. An answer
        // without a CAPABILITY line leaves the old set in place.
        capabilities_ = std::move(words);
    });
}

void IMAPSession::login(std::string_view user, std::string_view password)
{
    if (capabilities_.contains("LOGINDISABLED"))
        throw MailError::authentication(tr("the server does not allow signing in."));
    try {
        if (capabilities_.contains("AUTH=PLAIN")) {
            // NUL separates the fields of PLAIN; one inside a field would change what the server reads.
            if (user.find('\0') != std::string_view::npos || password.find('\0') != std::string_view::npos)
                throw MailError::invalidInput(
                    tr("The user name or password contains a character that cannot be sent."));
            WipedText message(std::string(1, '\0') + std::string(user) + '\0' + std::string(password));
            WipedText encoded(Base64::encode(message.text) + "\r\n");
            std::string tag = nextTag();
            socket_->send(tag + " AUTHENTICATE PLAIN\r\n");
            // The credentials wait for the server's "+" line; any other answer ends the sign-in
            // before they are sent. This exchange has two steps, so it cannot go through run() and
            // takes its tag by hand.
            std::string answer = socket_->readLine(maxResponseBytes);
            if (answer.empty() || answer[0] != '+')
                throw MailError::authentication(Utf8::replaceInvalid(answer));
            socket_->send(encoded.text);
            readResponse(tag);
            return;
        }
        if (containsLineBreak(user) || containsLineBreak(password))
            throw MailError::invalidInput(tr("Line breaks are not allowed here."));
        WipedText command("LOGIN " + quote(user) + " " + quote(password));
        run(command.text);
    } catch (const MailError& error) {
        // A tagged NO or BAD arrives from readResponse() as a server error; during sign-in it is
        // reported as an authentication error instead. Time-outs, cancels and other kinds pass
        // through unchanged.
        if (error.kind() == MailError::Kind::server)
            throw MailError::authentication(error.payload());
        throw;
    }
}

std::vector<std::string> IMAPSession::readResponse(const std::string& tag)
{
    std::vector<std::string> lines;
    readResponse(tag, [&lines](std::string&& line) { lines.push_back(std::move(line)); });
    return lines;
}

void IMAPSession::readResponse(const std::string& tag, const LineHandler& onLine)
{
    std::size_t read = 0;
    // The blank belongs to the match: without it, the tag G100 would also match a line tagged
    // G1000.
    std::string tagged = tag + " ";
    for (;;) {
        // Keeps the unsigned subtraction below from reaching zero or wrapping. With 64 charged per
        // line, even empty lines end after 42991616 / 64 = 671744 of them.
        if (read >= maxResponseBytes)
            throw MailError(MailError::Kind::tooLarge);
        std::string line = readResponseLine(maxResponseBytes - read);
        // Every line costs, kept or dropped: fourteen million empty ones are no free answer.
        read += line.size() + lineCost;
        if (read > maxResponseBytes)
            throw MailError(MailError::Kind::tooLarge);
        // Only the start of the line is copied and repaired for the tag and status tests, as a
        // line may carry a whole message; the handler gets the original bytes.
        std::string head = Utf8::replaceInvalid(std::string_view(line).substr(0, statusPrefix));
        if (head.rfind(tagged, 0) == 0) {
            std::string_view status = std::string_view(head).substr(tagged.size());
            if (startsWithNoCase(status, "OK"))
                return;
            throw refusal(status);
        }
        if (head.rfind("* ", 0) == 0) {
            line.erase(0, 2);
            onLine(std::move(line));
        }
        // Continuation requests, other tags and anything else are dropped.
    }
}

std::string IMAPSession::readResponseLine(std::size_t limit)
{
    std::string result;
    for (;;) {
        std::string line = socket_->readLine(limit - std::min(limit, result.size()));
        result += line;
        if (result.size() > limit)
            throw MailError(MailError::Kind::tooLarge);
        // Looks at the piece just read and not at `result`, so literal bytes that happen to end in
        // "{5}" are not taken for an announcement.
        std::string_view tail(line);
        if (tail.size() > literalSuffix)
            tail.remove_prefix(tail.size() - literalSuffix);
        auto size = literalAnnouncement(tail);
        if (!size)
            return result;
        // Two bytes are set aside for the CRLF put back below. With a limit of 100 and 20 bytes so
        // far, room is 78: a literal of 50 is read, one of 80 is refused before any of it is read.
        std::size_t room = limit >= result.size() + 2 ? limit - result.size() - 2 : 0;
        if (static_cast<std::uint64_t>(*size) > room)
            throw MailError(MailError::Kind::tooLarge);
        result += "\r\n";
        // Reads by count, so message text that looks like a tagged status line stays part of the
        // literal. The loop then goes on with the rest of the line, which may announce another
        // literal.
        result += socket_->read(static_cast<std::size_t>(*size));
    }
}

void IMAPSession::logout()
{
    try {
        // A server that ignores LOGOUT must not hold the job for a whole time-out.
        MailSocket::Deadline deadline(*socket_, std::min(socket_->timeout(), logoutTime));
        run("LOGOUT");
    } catch (const MailError&) {
        // The job is done; how the server says goodbye does not matter.
    }
    // Outside the try block, so the connection is closed whether LOGOUT was answered, refused or
    // timed out.
    socket_->close();
}

std::string IMAPSession::quote(std::string_view text)
{
    return MailText::quoted(text);
}

bool IMAPSession::containsLineBreak(std::string_view text)
{
    // The explicit length 3 is needed, as a view made from the plain literal would stop before the
    // NUL.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::vector<IMAPValue> IMAPSession::responseValues(std::string_view line)
{
    std::vector<IMAPValue> values;
    std::size_t position = 0;
    while (position < line.size()) {
        if (line[position] == ' ') {
            ++position;
            continue;
        }
        // The loop relies on parse() to move `position` past the value it read. One unreadable
        // value discards those before it, so callers never see half a line; a blank line gives the
        // same empty result.
        auto parsed = IMAPValue::parse(line, position);
        if (!parsed)
            return {};
        values.push_back(std::move(*parsed.value));
    }
    return values;
}

} // namespace trellisbay::mail
