// The rules behind the service sheets: what a typed port, host and user agent store, when the plain-http
// warning shows, when a service may be saved, how the catalogue search folds case, and which provider
// an account's servers belong to.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/service_type.h"
#include "ui/forms/mail_preset.h"
#include "ui/forms/service_forms.h"

namespace trellisbay::ui {
namespace {

using namespace service_forms;

// Tables of input and expected result are run through the functions behind the service sheets,
// with no window or model store involved. Typed text is first turned into what would be stored, or
// refused; canSave() then judges a whole service together with the typed password and whether the
// service is new. Web services and mail accounts go through that same function but are held to
// different conditions. Catalogue search and provider detection stand apart and depend only on the
// values passed in.
TEST(ServiceFormsRules, PortsAreWholeNumbersFromOneTo65535)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> port;
    };
    // Only plain ASCII digits count: signs, spaces and Arabic-Indic digits are refused. "000465"
    // is refused although its value is in range. The twenty-digit number does not fit into 64 bits
    // and must come out as no port, not as a wrapped value.
    for (auto [text, port] : { Case { "993", 993 }, Case { "1", 1 }, Case { "65535", 65535 },
             Case { "0", std::nullopt }, Case { "65536", std::nullopt }, Case { "99999", std::nullopt },
             Case { "000465", std::nullopt }, Case { "-1", std::nullopt }, Case { "+25", std::nullopt },
             Case { " 993", std::nullopt }, Case { "9 93", std::nullopt }, Case { "", std::nullopt },
             Case { "\u0669\u0669\u0663", std::nullopt }, Case { "99999999999999999999", std::nullopt } })
        EXPECT_EQ(parsePort(text), port) << text;
    // The numeric check stands on its own because a port can reach it without passing parsePort(),
    // so it has to turn down negative numbers as well.
    const std::pair<std::int64_t, bool> ranges[] { { 0, false }, { 1, true }, { 65535, true },
        { 65536, false }, { -993, false } };
    for (auto [port, valid] : ranges)
        EXPECT_EQ(isValidPort(port), valid) << port;
}

TEST(ServiceFormsRules, HostsAndUserAgentsAreStoredTrimmedAndUserAgentsRefuseControls)
{
    // A blank host is stored as an empty string, whereas a blank user agent, further down, is
    // stored as nothing at all.
    const std::pair<const char*, const char*> hosts[] { { " imap.example.org ", "imap.example.org" },
        { "\timap.example.org\n", "imap.example.org" },
        { "\u00a0smtp.example.org\u2028", "smtp.example.org" }, { "   ", "" },
        { "mail.example.org", "mail.example.org" } };
    for (auto [typed, stored] : hosts)
        EXPECT_EQ(storedHost(typed), stored) << typed;

    struct Agent {
        const char* text;
        bool acceptable;
        std::optional<std::string> stored;
    };
    for (const auto& [text, acceptable, stored] : {
             Agent { "Mozilla/5.0 Test", true, "Mozilla/5.0 Test" },
             Agent { "  Mozilla/5.0 Test \n", true, "Mozilla/5.0 Test" },
             Agent { "   ", true, std::nullopt },
             Agent { "", true, std::nullopt },
             Agent { "Mozilla/5.0\r\nX-Injected: 1", false, {} },
             Agent { "Mozilla/5.0\nTest", false, {} },
             Agent { "Mozilla\t5.0", false, {} },
             Agent { "Mozilla\u20285.0", false, {} },
             Agent { "Mozilla\x7f", false, {} },
             Agent { "Mozilla \xff", false, {} },
             Agent { "Mozilla/5.0 (caf\u00e9)", true, "Mozilla/5.0 (caf\u00e9)" },
         }) {
        EXPECT_EQ(isAcceptableUserAgent(text), acceptable) << text;
        // What would be stored is only asked for accepted text; the third value of the refused
        // rows is a filler.
        if (acceptable) {
            EXPECT_EQ(storedUserAgent(text), stored) << text;
        }
    }
}

// Sets a name that is not blank and no user agent, so that in the table below the address alone
// decides whether the service can be saved.
model::ServiceInstance webService(const char* typeID, std::optional<std::string> customURL,
    std::optional<std::string> variant = std::nullopt)
{
    model::ServiceInstance service;
    service.typeID = typeID;
    service.name = "Test";
    service.customURL = std::move(customURL);
    service.variantID = std::move(variant);
    return service;
}

TEST(ServiceFormsRules, PlainHttpWarningAndWebAddressesDecideTogether)
{
    struct Case {
        const char* type;
        std::optional<std::string> customURL;
        std::optional<std::string> variant;
        bool warns;
        bool saves;
    };
    // The warning depends on the scheme in any case, and it does not block saving. An address
    // without a scheme is accepted and does not warn. "custom" and the "custom" variant of
    // "matrix" need an address, while "slack" may go without one; but an address that is given
    // must be a web address, so ftp is refused there too. A type that is not in the catalogue can
    // still be saved.
    for (const auto& [type, customURL, variant, warns, saves] : {
             Case { "custom", "http://chat.example.org", {}, true, true },
             Case { "custom", "HTTP://chat.example.org", {}, true, true },
             Case { "custom", "HtTp://chat.example.org", {}, true, true },
             Case { "custom", "https://chat.example.org", {}, false, true },
             Case { "custom", "chat.example.org", {}, false, true },
             Case { "custom", "  ", {}, false, false },
             Case { "custom", std::nullopt, {}, false, false },
             Case { "custom", "ftp://files.example.org", {}, false, false },
             Case { "custom", "https://", {}, false, false },
             Case { "slack", std::nullopt, {}, false, true },
             Case { "slack", "", {}, false, true },
             Case { "slack", "ftp://files.example.org", {}, false, false },
             Case { "slack", "Http://slack.example.org", {}, true, true },
             Case { "matrix", std::nullopt, "custom", false, false },
             Case { "matrix", "http://matrix.example.org", "custom", true, true },
             Case { "no-such-type", "https://x.example.org", {}, false, true },
         }) {
        const auto service = webService(type, customURL, variant);
        EXPECT_EQ(showsPlainHttpWarning(service), warns) << type << " " << customURL.value_or("-");
        // The password is empty and the service is new, yet these can be saved: the password rule
        // applies to mail only.
        EXPECT_EQ(canSave(service, "", true), saves) << type << " " << customURL.value_or("-");
    }

    auto blank = webService("slack", std::nullopt);
    for (const char* name : { "", "   ", "\n\t", "\u2003" }) {
        blank.name = name;
        EXPECT_FALSE(canSave(blank, "", false)) << "name \"" << name << "\"";
    }
    // Spaces around a name do not stand in the way; only a name with nothing else in it does.
    blank.name = " Slack ";
    EXPECT_TRUE(canSave(blank, "", false));
    // The name is valid by now, so the refusal comes from the line break in the user agent.
    blank.userAgent = "Agent\r\nX: 1";
    EXPECT_FALSE(canSave(blank, "", false));
}

TEST(ServiceFormsRules, MailServicesNeedAddressServersPortsAndANewPassword)
{
    model::ServiceInstance service;
    service.typeID = "imap";
    service.name = "Mail";
    EXPECT_FALSE(canSave(service, "secret", true)) << "no account at all";

    // The ports are left at the defaults of MailAccount, so the "complete" row also relies on
    // those being in range.
    model::MailAccount good;
    good.email = "me@example.org";
    good.imapHost = "imap.example.org";
    good.smtpHost = "smtp.example.org";
    struct Case {
        const char* what;
        // Makes one change to a fresh copy of the good account, so a refusal can be put down to
        // that change.
        std::function<void(model::MailAccount&)> change;
        const char* password;
        bool isNew;
        bool saves;
    };
    // The password is not trimmed, so a single space will do, and it may be empty only for an
    // existing service. The address is taken as it is: a leading space or a domain without a dot
    // is refused. The row with port 70000 uses an existing service, which shows that the port rule
    // is not limited to new ones.
    const std::vector<Case> cases {
        { "complete", [](auto&) {}, "secret", true, true },
        { "one space is a password", [](auto&) {}, " ", true, true },
        { "a new service needs a password", [](auto&) {}, "", true, false },
        { "an existing one keeps its own", [](auto&) {}, "", false, true },
        { "address invalid", [](auto& a) { a.email = "me@localhost"; }, "secret", true, false },
        { "address not trimmed", [](auto& a) { a.email = " me@example.org"; }, "secret", true, false },
        { "no IMAP server", [](auto& a) { a.imapHost = " \n"; }, "secret", true, false },
        { "no SMTP server", [](auto& a) { a.smtpHost = ""; }, "secret", true, false },
        { "IMAP port 0", [](auto& a) { a.imapPort = 0; }, "secret", true, false },
        { "SMTP port too high", [](auto& a) { a.smtpPort = 70000; }, "secret", false, false },
        { "other ports in range",
            [](auto& a) {
                a.imapPort = 143;
                a.smtpPort = 587;
            },
            "secret", true, true },
        { "user name and interval play no part",
            [](auto& a) {
                a.username = "";
                a.checkInterval = 2;
            },
            "x", true, true },
    };
    for (const auto& c : cases) {
        // Copied in each round; changing good itself would carry one row's fault into the next.
        auto account = good;
        c.change(account);
        service.mail = account;
        EXPECT_EQ(canSave(service, c.password, c.isNew), c.saves) << c.what;
    }
}

TEST(ServiceFormsRules, SearchFoldsCaseOnBothSidesAndKeepsSpaces)
{
    model::ServiceType street;
    // The sharp s folds to "ss", so "STRASSE" matches the start of "Strassenbahn". Plain
    // lower-casing would leave the letter as it is and miss that.
    street.name = "Stra\u00dfenbahn";
    street.summary = "Fahrpl\u00e4ne der Stadt";
    model::ServiceType slack = *model::ServiceType::find("slack");
    struct Case {
        const model::ServiceType* type;
        const char* search;
        bool matches;
    };
    // Name and summary are searched, and an empty search matches. The decomposed umlaut, an "a"
    // followed by U+0308, has to match the single letter in the summary, so case folding alone is
    // not enough. Spaces in the search text count: "slack " finds nothing.
    for (const auto& [type, search, matches] : {
             Case { &street, "", true }, Case { &street, "STRASSE", true }, Case { &street, "strasse", true },
             Case { &street, "Stra\u00dfe", true }, Case { &street, "FAHRPL\u00c4NE", true },
             Case { &street, "Fahrpla\u0308ne", true }, // decomposed umlaut
             Case { &street, "Bus", false }, Case { &slack, "SLACK", true }, Case { &slack, "sLaCk", true },
             Case { &slack, "workspace", true }, // only in the summary
             Case { &slack, " slack", false }, // not trimmed
             Case { &slack, "slack ", false },
             Case { &slack, "web", false }, // ids and variant labels are not searched
         })
        EXPECT_EQ(matchesSearch(*type, search), matches) << type->name << " / \"" << search << "\"";
}

TEST(ServiceFormsRules, ProvidersAreDetectedByBothServersIgnoringCase)
{
    const auto account = [](const char* imap, const char* smtp) {
        model::MailAccount a;
        a.imapHost = imap;
        a.smtpHost = smtp;
        return a;
    };
    // Both servers must belong to the same provider: a GMX mailbox with a foreign SMTP server is
    // "other". Case is ignored but spaces are not, so a host with a leading space is not
    // recognised; detect() does no trimming of its own.
    const std::tuple<const char*, const char*, const char*> servers[] {
        { "imap.gmx.net", "mail.gmx.net", "gmx" },
        { "IMAP.GMX.NET", "Mail.Gmx.Net", "gmx" },
        { "posteo.de", "posteo.de", "posteo" },
        { "imap.gmail.com", "smtp.gmail.com", "gmail" },
        { "imap.gmx.net", "smtp.example.org", "other" },
        { " imap.gmx.net", "mail.gmx.net", "other" },
        { "", "", "other" },
    };
    for (auto [imap, smtp, provider] : servers)
        EXPECT_EQ(MailPreset::detect(account(imap, smtp)), provider) << imap << " " << smtp;
    // Stops the test before back() if the list has another length. The entry "other" stands last
    // and is the one detect() falls back to.
    ASSERT_EQ(MailPreset::all().size(), 6u);
    EXPECT_EQ(MailPreset::all().back().id, "other");
    ASSERT_NE(MailPreset::find("gmx"), nullptr);
    // The note is optional: it is null for a provider that has none, so it must be checked before
    // use.
    EXPECT_NE(MailPreset::find("gmx")->note, nullptr);
    EXPECT_EQ(MailPreset::find("ionos")->note, nullptr);
}

} // namespace
} // namespace trellisbay::ui
