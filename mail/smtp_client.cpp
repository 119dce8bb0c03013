#include "mail/smtp_client.h"

#include <glib.h>

#include "mail/base64.h"
#include "mail/utf8.h"
#include "mail/wiped_text.h"
#include "model/i18n.h"
#include "model/text_trim.h"

namespace trellisbay::mail {
namespace {

// The first `count` characters of UTF-8 text.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty())
            text += ' ';
        text += line;
    }
    return text;
}

MailError serverFailure(const SMTPClient::Reply& reply)
{
    return MailError::server(std::to_string(reply.code) + " " + joined(reply.lines));
}

std::string notAnAddress(std::string_view address)
{
    gchar* text = g_strdup_printf(tr("“%s” is not a valid address."), std::string(address).c_str());
    std::string result(text);
    g_free(text);
    return result;
}

// Secrets leave memory as soon as they have been sent.
SMTPClient::Reply expect(MailSocket& socket, int code)
{
    auto reply = SMTPClient::readReply(socket);
    if (reply.code != code)
        throw serverFailure(reply);
    return reply;
}

} // namespace

SMTPClient::Reply SMTPClient::readReply(MailSocket& socket)
{
    Reply reply;
    for (;;) {
        if (reply.lines.size() >= maxReplyLines)
            throw MailError(MailError::Kind::tooLarge);
        if (addReplyLine(socket.readLine(maxReplyLine), reply))
            return reply;
    }
}

bool SMTPClient::addReplyLine(std::string_view raw, Reply& reply)
{
    if (reply.lines.size() >= maxReplyLines || raw.size() > maxReplyLine)
        throw MailError(MailError::Kind::tooLarge);
    std::size_t total = raw.size();
    for (const auto& line : reply.lines)
        total += line.size() + 4;
    if (total > maxReplyBytes)
        throw MailError(MailError::Kind::tooLarge);
    std::string line = Utf8::replaceInvalid(raw);
    bool coded
        = line.size() > 2 && g_ascii_isdigit(line[0]) && g_ascii_isdigit(line[1]) && g_ascii_isdigit(line[2]);
    if (!coded)
        throw MailError::unexpected(std::string(Utf8::prefix(line, 120)));
    reply.code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    std::string_view rest(line);
    rest.remove_prefix(3);
    bool last = rest.empty() || rest.front() == ' ';
    // Drop the separator, whatever character it is.
    std::size_t pos = 0;
    if (!rest.empty())
        Utf8::next(rest, pos);
    reply.lines.emplace_back(rest.substr(pos));
    return last;
}

std::string SMTPClient::dotStuff(std::string_view message)
{
    std::string text = Utf8::replaceInvalid(message);
    std::string out;
    out.reserve(text.size() + text.size() / 64 + 3);
    if (!text.empty() && text.front() == '.')
        out += '.';
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '\n' && i > 0 && text[i - 1] == '\r' && i + 1 < text.size() && text[i + 1] == '.')
            out += '.';
    }
    if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)
        out += "\r\n";
    return out;
}

void SMTPClient::sendCommand(MailSocket& socket, std::string_view command)
{
    // Without PIPELINING a server answers only what it was sent (RFC 5321 4.3.1): bytes already
    // waiting would be taken as the answer to the next command, a "250" sent with the "354" as the
    // answer to the message.
    if (socket.hasUnreadInput()) {
        std::string early;
        try {
            MailSocket::Deadline brief(socket, std::chrono::milliseconds(1000));
            early = Utf8::replaceInvalid(socket.readLine(maxReplyLine));
        } catch (const MailError&) {
            // What it said does not change that it spoke out of turn.
        }
        socket.close();
        throw MailError::unexpected(std::string(Utf8::prefix(early, 120)));
    }
    socket.send(command);
}

std::string SMTPClient::send(
    const OutgoingMail& mail, const model::MailAccount& account, std::string_view password) const
{
    std::vector<const MailAddress*> recipients;
    for (const auto* list : { &mail.to, &mail.cc, &mail.bcc }) {
        for (const auto& address : *list)
            recipients.push_back(&address);
    }
    if (recipients.empty())
        throw MailError::invalidInput(tr("Add at least one recipient."));
    // The sender goes into MAIL FROM as it is: a line break there would start a command of its own.
    if (!MailAddress::isValidEmail(mail.from.email))
        throw MailError::invalidInput(notAnAddress(mail.from.email));
    auto trimmedUser = model::trimSpaceAndLineEnds(account.username);
    std::string login = trimmedUser.empty() ? account.email : std::string(trimmedUser);
    // NUL separates the fields of AUTH PLAIN; one inside a field would change what the server reads.
    if (login.find('\0') != std::string::npos || password.find('\0') != std::string_view::npos)
        throw MailError::invalidInput(
            tr("The user name or password contains a character that cannot be sent."));
    // Rendered before connecting: a message the writer refuses never reaches the server.
    std::string raw = mail.render(std::chrono::system_clock::now());

    MailSocket socket(account.smtpHost, account.smtpPort, timeout_, cancel_);
    auto stage = timeout_ * stageTimeouts;
    {
        MailSocket::Deadline connecting(socket, stage);
        socket.open();
        expect(socket, 220);
    }
    SMTPClient::Reply ehlo;
    {
        MailSocket::Deadline greeting(socket, stage);
        sendCommand(socket, "EHLO [127.0.0.1]\r\n");
        ehlo = expect(socket, 250);
    }

    std::string authLine;
    for (const auto& line : ehlo.lines) {
        std::string text = Utf8::upper(line);
        if (text.rfind("AUTH", 0) == 0) {
            authLine = text;
            break;
        }
    }
    bool useLogin
        = authLine.find("LOGIN") != std::string::npos && authLine.find("PLAIN") == std::string::npos;
    {
        MailSocket::Deadline signIn(socket, stage);
        if (!useLogin) {
            WipedText credentials(std::string(1, '\0') + login + '\0' + std::string(password));
            WipedText command("AUTH PLAIN " + Base64::encode(credentials.text) + "\r\n");
            sendCommand(socket, command.text);
            auto reply = readReply(socket);
            if (reply.code != 235)
                throw MailError::authentication(joined(reply.lines));
        } else {
            sendCommand(socket, "AUTH LOGIN\r\n");
            expect(socket, 334);
            sendCommand(socket, Base64::encode(login) + "\r\n");
            expect(socket, 334);
            WipedText secret(Base64::encode(password) + "\r\n");
            sendCommand(socket, secret.text);
            auto reply = readReply(socket);
            if (reply.code != 235)
                throw MailError::authentication(joined(reply.lines));
        }
    }

    {
        MailSocket::Deadline sender(socket, stage);
        sendCommand(socket, "MAIL FROM:<" + mail.from.email + ">\r\n");
        expect(socket, 250);
    }
    for (const auto* recipient : recipients) {
        if (!MailAddress::isValidEmail(recipient->email))
            throw MailError::invalidInput(notAnAddress(recipient->email));
        MailSocket::Deadline each(socket, stage);
        sendCommand(socket, "RCPT TO:<" + recipient->email + ">\r\n");
        auto reply = readReply(socket);
        if (reply.code != 250 && reply.code != 251)
            throw MailError::server(joined(reply.lines));
    }
    {
        MailSocket::Deadline data(socket, stage);
        sendCommand(socket, "DATA\r\n");
        expect(socket, 354);
    }
    {
        MailSocket::Deadline message(socket, timeout_ * dataTimeouts);
        sendCommand(socket, dotStuff(raw) + ".\r\n");
        expect(socket, 250);
    }
    try {
        socket.send("QUIT\r\n");
    } catch (const MailError&) {
        // The message is accepted; how the server takes its leave does not matter.
    }
    socket.close();
    return raw;
}

} // namespace trellisbay::mail
