/*
 * Turns a table of canned replies into a script for the TLS server, and a recorded transcript into
 * a list of commands to compare. The script runs on the server's thread, once per client: it reads
 * a line, splits off the tag, picks an answer and writes it with the tag put in. It ends at
 * LOGOUT, after a scripted drop, or through the exception readLine throws when the client leaves.
 */
#include "support/scripted_imap_server.h"

namespace trellisbay::testing {
namespace {

std::string substitute(std::string text, const std::string& tag)
{
    // The search resumes behind the inserted tag, so the tag's own text is not searched again.
    for (size_t at = text.find("$T"); at != std::string::npos; at = text.find("$T", at + tag.size()))
        text.replace(at, 2, tag);
    return text;
}

} // namespace

ScriptedTlsServer::Script imapServer(ImapScript script)
{
    return [script](ScriptedConnection& c) {
        c.write(script.greeting);
        for (;;) {
            std::string line = c.readLine();
            auto space = line.find(' ');
            std::string tag = line.substr(0, space);
            std::string command = space == std::string::npos ? "" : line.substr(space + 1);
            std::string answer;
            for (const auto& [prefix, reply] : script.answers) {
                if (command.rfind(prefix, 0) == 0) {
                    answer = reply;
                    break;
                }
            }
            // A matching entry with an empty reply also lands here and gets the built-in answer.
            if (answer.empty()) {
                if (command == "CAPABILITY") {
                    answer = "* CAPABILITY " + script.capability + "\r\n$T OK done\r\n";
                } else if (command == "AUTHENTICATE PLAIN") {
                    c.write("+ \r\n");
                    c.readLine();
                    answer = "$T OK signed in\r\n";
                } else if (command.rfind("APPEND", 0) == 0) {
                    c.write("+ go ahead\r\n");
                    auto open = command.rfind('{');
                    size_t size = std::stoul(command.substr(open + 1));
                    std::string body;
                    // readLine strips the CR LF, so it is added back to count bytes: "{310}" reads
                    // until 312, the literal plus the line end that closes the command.
                    while (body.size() < size + 2)
                        body += c.readLine() + "\r\n";
                    answer = "$T OK appended\r\n";
                } else {
                    answer = "$T OK done\r\n";
                }
            }
            bool drop = answer.ends_with("$DROP");
            if (drop)
                answer.resize(answer.size() - 5);
            c.write(substitute(answer, tag));
            if (drop) {
                c.drop();
                return;
            }
            if (command == "LOGOUT")
                return;
        }
    };
}

std::vector<std::string> imapCommands(const std::string& transcript)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < transcript.size()) {
        size_t end = transcript.find("\r\n", pos);
        if (end == std::string::npos)
            end = transcript.size();
        std::string line = transcript.substr(pos, end - pos);
        pos = end + 2;
        auto space = line.find(' ');
        // Tags are told by their leading G: "G004 NOOP" gives "NOOP", while "DONE" gives "<DONE>".
        if (space != std::string::npos && line[0] == 'G')
            out.push_back(line.substr(space + 1));
        else
            out.push_back("<" + line + ">");
    }
    return out;
}

void greetAndSignIn(ScriptedConnection& c)
{
    c.write("* OK ready\r\n");
    c.readLine();
    c.write("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nG001 OK\r\n");
    c.readLine();
    c.write("+ \r\n");
    c.readLine();
    c.write("G002 OK\r\n");
    c.readLine();
    c.write("* CAPABILITY IMAP4rev1 AUTH=PLAIN\r\nG003 OK\r\n");
}

} // namespace trellisbay::testing
