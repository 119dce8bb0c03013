// Sets up or removes the application password in the keyring, as the settings do, so that a journey
// can start the program with its lock in place. The password comes on standard input, never in argv.
//
//   app_password_tool set <<<'password'
//   app_password_tool remove
//   app_password_tool mail-password <service id> <<<'password'   (a mail service's password)
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "app/password_record.h"
#include "model/keychain_store.h"
#include "model/uuid.h"

int main(int argc, char* argv[])
{
    using trellisbay::model::KeychainStore;
    const std::string_view command = argc >= 2 ? argv[1] : "";
    if (command == "mail-password" && argc == 3) {
        auto id = trellisbay::model::Uuid::parse(argv[2]);
        std::string password;
        std::getline(std::cin, password);
        if (!id || !KeychainStore::setMailPassword(password, *id)) {
            std::fputs("app_password_tool: the mail password could not be stored\n", stderr);
            return 1;
        }
        return 0;
    }
    if (command == "set") {
        std::string password;
        std::getline(std::cin, password);
        auto record = trellisbay::app::makePasswordRecord(password);
        if (!record || !KeychainStore::saveAppPassword(*record)) {
            std::fputs("app_password_tool: the record could not be stored\n", stderr);
            return 1;
        }
        return 0;
    }
    if (command == "remove") {
        KeychainStore::removeAppPassword();
        return KeychainStore::hasAppPassword() ? 1 : 0;
    }
    std::fputs(
        "usage: app_password_tool set|remove|mail-password <id> (the password on standard input)\n", stderr);
    return 2;
}
