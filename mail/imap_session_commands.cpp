// The IMAP commands of a mailbox job, each parsing its own answer.
#include "mail/imap_session.h"

#include <algorithm>
#include <charconv>
#include <glib.h>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "mail/imap_fetch.h"
#include "mail/utf8.h"
#include "model/i18n.h"

namespace trellisbay::mail {
namespace {

constexpr std::string_view summaryItems = " (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)";

std::optional<std::string> textOf(const IMAPValue& value)
{
    return value.decodeText();
}

} // namespace

void IMAPSession::checkArgument(std::string_view folder)
{
    if (containsLineBreak(folder))
        throw MailError::invalidInput(tr("Line breaks are not allowed here."));
}

void IMAPSession::sortFolders(std::vector<MailFolder>& folders)
{
    UErrorCode status = U_ZERO_ERROR;
    // The C locale maps to ICU's POSIX variant, which orders all capitals before small letters.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX")
        locale = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status) && collator) {
        // Names as a list shows them: case does not matter, numbers go by value.
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    auto isInbox = [](const MailFolder& folder) { return Utf8::upper(folder.raw) == "INBOX"; };
    std::stable_sort(folders.begin(), folders.end(), [&](const MailFolder& a, const MailFolder& b) {
        bool inboxA = isInbox(a), inboxB = isInbox(b);
        if (inboxA != inboxB)
            return inboxA;
        if (inboxA)
            return false;
        if (!collator)
            return a.name < b.name;
        UErrorCode error = U_ZERO_ERROR;
        return collator->compareUTF8(a.name, b.name, error) == UCOL_LESS;
    });
}

std::optional<std::uint32_t> IMAPSession::numberFromServer(std::string_view text)
{
    // from_chars would take a minus sign; IMAP numbers have none.
    if (text.empty() || !g_ascii_isdigit(text.front()))
        return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<MailFolder> IMAPSession::folderFromList(std::string_view line)
{
    auto values = responseValues(line);
    if (values.size() < 4 || Utf8::upper(textOf(values[0]).value_or("")) != "LIST")
        return std::nullopt;
    auto raw = textOf(values[3]);
    if (!raw)
        return std::nullopt;
    MailFolder folder;
    folder.raw = *raw;
    // The name is shown as text: bytes a server sent outside UTF-8, and NULs, which no valid
    // mailbox name holds, become U+FFFD. Commands keep using the raw name.
    folder.name = Utf8::replaceInvalid(MailFolder::decodeModifiedUTF7(*raw));
    for (std::size_t at = folder.name.find('\0'); at != std::string::npos; at = folder.name.find('\0', at))
        folder.name.replace(at, 1, "\xEF\xBF\xBD");
    if (values[1].isList()) {
        for (const auto& attribute : values[1].elements()) {
            if (attribute.isAtom() || attribute.isString()) {
                if (auto text = attribute.decodeText())
                    folder.attributes.insert(Utf8::upper(*text));
            }
        }
    }
    return folder;
}

std::optional<std::int64_t> IMAPSession::existsFromSelect(std::string_view line)
{
    std::string text = Utf8::replaceInvalid(Utf8::prefix(line, statusPrefix));
    std::vector<std::string_view> pieces;
    std::string_view rest(text);
    while (!rest.empty() && pieces.size() < 2) {
        std::size_t end = std::min(rest.find(' '), rest.size());
        if (end > 0)
            pieces.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    if (pieces.size() < 2 || Utf8::upper(pieces[1]) != "EXISTS")
        return std::nullopt;
    return numberFromServer(pieces[0]);
}

std::optional<IMAPSession::Status> IMAPSession::statusFromLine(std::string_view line)
{
    auto values = responseValues(line);
    // Only the STATUS answer counts: an unsolicited FETCH or EXISTS in between must not reset it.
    if (values.size() < 3 || Utf8::upper(textOf(values[0]).value_or("")) != "STATUS"
        || !values.back().isList())
        return std::nullopt;
    auto attributes = IMAPValue::attributeDictionary(values.back().elements());
    auto number = [&attributes](std::string_view key) -> std::uint32_t {
        auto found = attributes.find(key);
        if (found == attributes.end())
            return 0;
        auto text = found->second.decodeText();
        return text ? numberFromServer(*text).value_or(0) : 0;
    };
    Status status;
    status.unseen = number("UNSEEN");
    status.uidNext = number("UIDNEXT");
    return status;
}

std::vector<MailFolder> IMAPSession::listFolders()
{
    std::vector<MailFolder> folders;
    // Each line becomes its folder as it arrives; the raw lines are never all kept at once.
    run("LIST \"\" \"*\"", [&folders](std::string&& line) {
        if (auto folder = folderFromList(line))
            folders.push_back(std::move(*folder));
    });
    sortFolders(folders);
    return folders;
}

std::int64_t IMAPSession::select(std::string_view folder)
{
    checkArgument(folder);
    std::int64_t exists = 0;
    run("SELECT " + quote(folder), [&exists](std::string&& line) {
        if (auto count = existsFromSelect(line))
            exists = *count;
    });
    return exists;
}

std::vector<MailSummary> IMAPSession::fetchSummaries(std::int64_t exists, std::int64_t count)
{
    if (exists < 1 || count < 1)
        return {};
    std::int64_t first = exists - count + 1;
    if (first < 2)
        first = 1;
    return parseFetchLines(
        "FETCH " + std::to_string(first) + ":" + std::to_string(exists) + std::string(summaryItems),
        static_cast<std::size_t>(exists - first + 1));
}

std::vector<MailSummary> IMAPSession::parseFetchLines(std::string_view command, std::size_t limit)
{
    std::vector<MailSummary> summaries;
    auto byUid = [](const MailSummary& a, const MailSummary& b) { return a.uid > b.uid; };
    // A server may answer with more summaries than were asked for; only the `limit` highest UIDs
    // are kept, trimmed whenever twice that many have piled up.
    auto trim = [&] {
        std::stable_sort(summaries.begin(), summaries.end(), byUid);
        if (summaries.size() > limit)
            summaries.resize(limit);
    };
    run(command, [&](std::string&& line) {
        auto values = responseValues(line);
        if (values.size() < 3 || Utf8::upper(textOf(values[1]).value_or("")) != "FETCH"
            || !values[2].isList())
            return;
        auto attributes = IMAPValue::attributeDictionary(values[2].takeElements());
        if (auto summary = summaryFromAttributes(attributes)) {
            summaries.push_back(std::move(*summary));
            if (summaries.size() >= 2 * std::max<std::size_t>(limit, 1))
                trim();
        }
    });
    trim();
    return summaries;
}

IMAPSession::Status IMAPSession::status(std::string_view folder)
{
    checkArgument(folder);
    Status result;
    run("STATUS " + quote(folder) + " (UNSEEN UIDNEXT)", [&result](std::string&& line) {
        if (auto status = statusFromLine(line))
            result = *status;
    });
    return result;
}

std::vector<MailSummary> IMAPSession::fetchSummariesSince(std::uint32_t uid, std::size_t limit)
{
    // UIDs start at 1, and "0:*" is no valid set: servers answer it with BAD.
    uid = std::max<std::uint32_t>(uid, 1);
    auto summaries
        = parseFetchLines("UID FETCH " + std::to_string(uid) + ":*" + std::string(summaryItems), limit);
    // "n:*" always includes the newest message, even when its UID is below n.
    std::erase_if(summaries, [uid](const MailSummary& summary) { return summary.uid < uid; });
    return summaries;
}

std::string IMAPSession::fetchBody(std::uint32_t uid)
{
    std::optional<std::string> body;
    std::optional<std::string> unreadable;
    try {
        auto command = "UID FETCH " + std::to_string(uid) + " (BODY.PEEK[])";
        runWithin(command, socket_->timeout() * transferTimeouts, [&](std::string&& line) {
            if (body)
                return;
            auto values = responseValues(line);
            if (values.size() < 3 || !values[2].isList()) {
                // A FETCH answer the value reader cannot take is not the message gone.
                if (!unreadable && line.find(" FETCH ") != std::string::npos)
                    unreadable = Utf8::replaceInvalid(Utf8::prefix(line, 120));
                return;
            }
            line.clear();
            line.shrink_to_fit();
            auto attributes = IMAPValue::attributeDictionary(values[2].takeElements());
            auto found = attributes.find("BODY[]");
            if (found != attributes.end() && (found->second.isString() || found->second.isAtom()))
                body = found->second.takePayload();
        });
    } catch (const MailError& error) {
        // Here the one large thing in the answer is the message itself.
        if (error.kind() == MailError::Kind::tooLarge)
            throw MailError(MailError::Kind::messageTooLarge);
        throw;
    }
    if (body)
        return std::move(*body);
    if (unreadable)
        throw MailError::unexpected(*unreadable);
    throw MailError(MailError::Kind::messageGone);
}

void IMAPSession::store(std::uint32_t uid, std::string_view flags, bool add)
{
    run("UID STORE " + std::to_string(uid) + (add ? " +" : " -") + "FLAGS.SILENT (" + std::string(flags)
        + ")");
}

void IMAPSession::move(std::uint32_t uid, std::string_view folder)
{
    checkArgument(folder);
    if (capabilities_.contains("MOVE")) {
        run("UID MOVE " + std::to_string(uid) + " " + quote(folder));
        return;
    }
    run("UID COPY " + std::to_string(uid) + " " + quote(folder));
    store(uid, "\\Deleted", true);
}

void IMAPSession::append(std::string_view message, std::string_view folder)
{
    std::string tag = nextTag();
    checkArgument(folder);
    MailSocket::Deadline deadline(*socket_, socket_->timeout() * transferTimeouts);
    socket_->send(
        tag + " APPEND " + quote(folder) + " (\\Seen) {" + std::to_string(message.size()) + "}\r\n");
    std::string tagged = tag + " ";
    std::size_t read = 0;
    for (;;) {
        std::string line = socket_->readLine(maxResponseBytes - read);
        // Untagged chatter before the continuation counts against the same budget as any answer.
        read += line.size() + lineCost;
        if (read > maxResponseBytes)
            throw MailError(MailError::Kind::tooLarge);
        if (!line.empty() && line[0] == '+') {
            std::string payload;
            payload.reserve(message.size() + 2);
            payload.append(message).append("\r\n");
            socket_->send(payload);
            readResponse(tag);
            return;
        }
        std::string head = Utf8::replaceInvalid(std::string_view(line).substr(0, statusPrefix));
        if (head.rfind(tagged, 0) == 0)
            throw refusalOf(std::string_view(head).substr(tagged.size()));
    }
}

} // namespace trellisbay::mail
