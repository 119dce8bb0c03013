// A scripted IMAP server for exact dialogues: greets, then answers each command by the first matching
// prefix of `answers` (after the tag). In an answer "$T" stands for the command's tag, and a final
// "$DROP" ends the connection after the answer. Unknown commands get "OK".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/scripted_tls_server.h"

namespace trellisbay::testing {

struct ImapScript {
    std::string greeting = "* OK [CAPABILITY IMAP4rev1] ready\r\n";
    std::string capability = "IMAP4rev1 AUTH=PLAIN MOVE";
    std::vector<std::pair<std::string, std::string>> answers;
};

ScriptedTlsServer::Script imapServer(ImapScript script);

// For hand-written dialogues: the greeting, the capabilities and a PLAIN sign-in answered as the session
// asks for them (tags G001 to G003), so a script goes on with the session's first own command.
void greetAndSignIn(ScriptedConnection& c);

// The commands of a transcript without their tags; other lines in angle brackets.
std::vector<std::string> imapCommands(const std::string& transcript);

} // namespace trellisbay::testing
