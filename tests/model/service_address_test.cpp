/*
 * Checks how web addresses are parsed and written, which page a service starts with, which domains
 * count as its own, and whether a navigation, link or new window is allowed, sent outside or
 * cancelled. Many tests are tables: a loop runs every row and prints the row's text when it fails.
 * Three helpers feed them by building a service from a few texts, parsing an address that must be
 * valid, and turning an optional address into comparable text. The navigation tests take their
 * domain list from allowedDomains rather than spelling it out, so a wrong list there shows up in
 * them as well.
 */
#include "model/service_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/app_config.h"

namespace trellisbay::model {

// Google Test finds this by argument-dependent lookup, so it has to stay outside the unnamed
// namespace below. With it a failed comparison shows the decision by name.
void PrintTo(NavigationDecision decision, std::ostream* out)
{
    // Without a default branch, compilers can warn when an enumerator is added and not handled
    // here.
    switch (decision) {
    case NavigationDecision::allow:
        *out << "allow";
        break;
    case NavigationDecision::openExternally:
        *out << "openExternally";
        break;
    case NavigationDecision::cancel:
        *out << "cancel";
        break;
    }
}

namespace {

using D = NavigationDecision;
using Text = std::optional<std::string>;

// An argument left out or given as {} means "not set", which differs from an empty or blank text;
// the start address tests rely on that difference. The order is variant, custom address, tenant,
// so a tenant alone needs {} in the third place.
ServiceInstance instance(std::string typeID, Text variantID = {}, Text customURL = {}, Text tenant = {})
{
    ServiceInstance service;
    service.typeID = std::move(typeID);
    service.name = "Test";
    service.variantID = std::move(variantID);
    service.customURL = std::move(customURL);
    service.tenant = std::move(tenant);
    return service;
}

// For addresses that must parse. A rejected one is reported but does not end the test: the empty
// Url lets the remaining rows of a table run. The text ends at its first NUL, so an address
// containing one has to go to Url::parse directly.
Url url(const char* text)
{
    std::optional<Url> parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Url {});
}

// Keeps "no address" apart from an address that writes as empty text, and gives failed comparisons
// something readable to print.
std::optional<std::string> str(const std::optional<Url>& address)
{
    if (!address)
        return std::nullopt;
    return address->str();
}

TEST(UrlTest, KeepsThePartsAsWritten)
{
    const Url parsed = url("HTTPS://User@Chat.Example.ORG:8443/a%2fb?x=1&y=%20#top");
    // Only the scheme is put into lower case. User and host keep their capitals, so whoever
    // compares hosts has to ignore case.
    EXPECT_EQ(parsed.scheme, "https");
    EXPECT_EQ(parsed.userinfo, "User");
    EXPECT_EQ(parsed.host, "Chat.Example.ORG");
    EXPECT_EQ(parsed.port, 8443);
    // The escape's digits become upper case but it stays an escape. Decoded, it would be a slash
    // and would split one path segment into two.
    EXPECT_EQ(parsed.path, "/a%2Fb");
    EXPECT_EQ(parsed.query, "x=1&y=%20");
    EXPECT_EQ(parsed.fragment, "top");
    // The parts are held without their separators; str() puts "@", ":", "?" and "#" back.
    EXPECT_EQ(parsed.str(), "https://User@Chat.Example.ORG:8443/a%2Fb?x=1&y=%20#top");

    // A non-ASCII host stays percent-encoded, as the address holds it.
    EXPECT_EQ(url("https://b\u00FCcher.example/").host, "b%C3%BCcher.example");
    // The brackets around an IPv6 literal must be there again when the address is written, or its
    // colons would run into the port.
    EXPECT_EQ(url("https://[::1]:8080/x").str(), "https://[::1]:8080/x");
}

TEST(UrlTest, TellsMissingPartsFromEmptyOnes)
{
    // The "://" comes late, inside the query, so it must not make the text before it a scheme.
    const Url relative = url("example.org/login?next=https://x.org");
    EXPECT_FALSE(relative.scheme);
    EXPECT_FALSE(relative.host);

    const Url mail = url("mailto:someone@example.org");
    EXPECT_EQ(mail.scheme, "mailto");
    EXPECT_FALSE(mail.host);

    // Two slashes announce a host and nothing follows, so the host is present but empty. hasHost()
    // is the test that covers both this case and a missing host.
    const Url emptyHost = url("https:///path");
    EXPECT_EQ(emptyHost.host, "");
    EXPECT_FALSE(emptyHost.hasHost());

    // A trailing "?" gives an empty query, no "?" gives none. Merging the two would lose the "?"
    // when the address is written.
    EXPECT_EQ(url("https://example.org?").query, "");
    EXPECT_FALSE(url("https://example.org").query);
}

TEST(UrlTest, ReadsAddressesAsBrowsersDo)
{
    // A browser keeps a "%" that starts no escape; a ";" does not end the host.
    EXPECT_EQ(url("https://example.org/100%/x%zz").path, "/100%25/x%25zz");
    // The whole text up to the slash is the host. Cutting it at the ";" would make a foreign host
    // look like the service's own.
    EXPECT_EQ(url("https://slack.com;evil.example/").host, "slack.com;evil.example");
    // Characters that strict syntax forbids in a path or query do not make the address invalid,
    // and the braces stay as written.
    EXPECT_EQ(url("https://example.org/a|b^c[d]?q={x}").query, "q={x}");
}

// What is written reads back as the same address. GLib reads the zone of an IPv6 literal decoded, so it is
// escaped again when written.
TEST(UrlTest, WrittenAddressesReadBack)
{
    // In the third row the zone decodes once to "%41". Writing must escape that "%" again as
    // "%2541"; written plainly, the next read would decode it to "A" and yield a different
    // address. In the first row the lone "%" becomes "%25" and "%2f" becomes "%2F".
    const std::pair<const char*, const char*> cases[] = {
        { "https://[::2%%2f]", "https://[::2%25%2F]" },
        { "https://[fe80::1%25eth0]:8443/x", "https://[fe80::1%25eth0]:8443/x" },
        { "https://[fe80::1%25%2541]/", "https://[fe80::1%25%2541]/" },
        { "https://[fe80::1%25a%20b]/", "https://[fe80::1%25a%20b]/" },
        { "https://[::1]/", "https://[::1]/" },
        { "https://User@Chat.Example.ORG:8443/a%2fb?x=1#top",
            "https://User@Chat.Example.ORG:8443/a%2Fb?x=1#top" },
    };
    for (const auto& [text, written] : cases) {
        const Url parsed = url(text);
        EXPECT_EQ(parsed.str(), written) << text;
        // Parsing the written form has to give an equal Url, so a second round changes nothing
        // more.
        EXPECT_EQ(Url::parse(written), parsed) << text;
    }
}

TEST(UrlTest, RejectsWhatIsNoAddress)
{
    // Ports end at 65535.
    EXPECT_FALSE(Url::parse("https://example.org:99999/"));
    EXPECT_FALSE(Url::parse("https://[:%8]/"));
    // Brackets may hold an IP literal only, so a host name inside them is refused instead of being
    // unwrapped.
    EXPECT_FALSE(Url::parse("https://[slack.com]/"));
    // The length of 25 covers the 20 characters before the NUL, the NUL itself and the 4 after it.
    // Without it the view would end at the NUL and hold a valid address.
    EXPECT_FALSE(Url::parse(std::string_view("https://example.org/\0evil", 25)));
    // A Url filled in by hand can hold parts that form no address. Here a port has no host to
    // belong to, and str() answers with empty text rather than something that reads back
    // differently.
    Url hostless;
    hostless.scheme = "https";
    hostless.port = 443;
    EXPECT_EQ(hostless.str(), "");
    // Written out, this path would run straight into the host name and change it, so str() gives
    // empty text again.
    Url relativePath;
    relativePath.scheme = "https";
    relativePath.host = "example.org";
    relativePath.path = "no-slash";
    EXPECT_EQ(relativePath.str(), "");
}

// One service and the page it must start with. An expected value of nullopt means that no page may
// be started.
struct StartCase {
    const char* what;
    ServiceInstance service;
    Text expected;
};

TEST(StartUrlTest, FollowsVariantTenantAndCustomAddress)
{
    // A custom address that is not blank decides alone: it takes no tenant, and if it is unusable
    // the result is nothing, not the variant's page. Only a blank one falls through to the
    // variant. The tenant is trimmed and then escaped, so "a&b=c+d" becomes "a%26b%3Dc%2Bd" and
    // cannot add a parameter of its own, while "/" and "?" are legal inside a query and stay. The
    // parameter's name depends on the service, tenantId or realm.
    const StartCase cases[] = {
        { "Teams work with a padded tenant", instance("teams", "work", {}, "  contoso.onmicrosoft.com \n"),
            "https://teams.microsoft.com/v2/?tenantId=contoso.onmicrosoft.com" },
        { "Teams without variant is work", instance("teams", {}, {}, "contoso"),
            "https://teams.microsoft.com/v2/?tenantId=contoso" },
        { "blank tenant", instance("teams", "work", {}, " \t\n"), "https://teams.microsoft.com/v2/" },
        { "no tenant", instance("teams", "work"), "https://teams.microsoft.com/v2/" },
        { "personal ignores the tenant", instance("teams", "personal", {}, "contoso"),
            "https://teams.live.com/v2/" },
        { "Outlook work uses realm", instance("outlook", "work", {}, "contoso.com"),
            "https://outlook.office.com/mail/?realm=contoso.com" },
        { "tenant is escaped as a query value", instance("teams", "work", {}, "a&b=c+d #e/f?g"),
            "https://teams.microsoft.com/v2/?tenantId=a%26b%3Dc%2Bd%20%23e/f?g" },
        { "non-ASCII tenant", instance("outlookCalendar", "work", {}, "m\u00FCller.de"),
            "https://outlook.office.com/calendar/?realm=m%C3%BCller.de" },
        { "custom address wins and takes no tenant",
            instance("teams", "work", "teams.example.org/x", "contoso"), "https://teams.example.org/x" },
        { "custom address gets https in front", instance("webmail", "custom", "mail.example.org"),
            "https://mail.example.org" },
        { "custom address keeps http", instance("webmail", "custom", "http://intranet.local/app"),
            "http://intranet.local/app" },
        { "scheme in capitals", instance("webmail", "custom", "HTTPS://Mail.Example.org/"),
            "https://Mail.Example.org/" },
        { "custom address is trimmed", instance("webmail", "custom", "\n  https://chat.example.org/ \t"),
            "https://chat.example.org/" },
        { "another scheme gives nothing, not the variant", instance("irc", "kiwi", "ftp://files.example.org"),
            std::nullopt },
        { "a later :// leaves the text without scheme",
            instance("irc", "kiwi", "example.org/login?next=https://x.org"), std::nullopt },
        { "an empty host gives nothing", instance("irc", "kiwi", "https://"), std::nullopt },
        { "a custom address of spaces is ignored", instance("irc", "kiwi", "   \n"),
            "https://kiwiirc.com/nextclient/" },
        { "own-address variant without address", instance("webmail", "custom"), std::nullopt },
        { "unknown variant falls back to the first", instance("webmail", "nonsense"),
            "https://email.ionos.de/" },
        { "mail services never start a page", instance("imap", {}, "https://mail.example.org"),
            std::nullopt },
        { "unknown type with a custom address", instance("withdrawn", {}, "chat.example.org"),
            "https://chat.example.org" },
        { "unknown type without one", instance("withdrawn"), std::nullopt },
        { "international host in ASCII form", instance("custom", {}, "b\u00FCcher.example/mail"),
            "https://xn--bcher-kva.example/mail" },
    };
    for (const StartCase& c : cases)
        EXPECT_EQ(str(startURL(c.service)), c.expected) << c.what;
}

TEST(StartUrlTest, EveryCatalogVariantWithAnAddressStarts)
{
    // Walks the real catalog, so a new entry is covered without touching this test. Each address
    // must come through parsing and writing unchanged, character for character, and a variant that
    // holds no address must start nothing.
    for (const ServiceType& type : ServiceType::catalog()) {
        for (const ServiceVariant& variant : type.variants) {
            const std::optional<Url> start = startURL(instance(type.id, variant.id));
            EXPECT_EQ(str(start), variant.url) << type.id << "/" << variant.id;
        }
    }
}

TEST(NormalizedCustomUrlTest, AcceptsOnlyWebAddressesWithAHost)
{
    // In the second row the colon belongs to a port: only "://" marks a scheme, so https is put in
    // front. A scheme other than http or https is refused even when it is followed by "://", and
    // so is a port with no host before it.
    const std::pair<const char*, Text> cases[] = {
        { "example.org", "https://example.org" },
        { "localhost:8080/app", "https://localhost:8080/app" },
        { "http://example.org", "http://example.org" },
        { "javascript://alert(1)", std::nullopt },
        { "file:///etc/passwd", std::nullopt },
        { "https://:443/", std::nullopt },
        // International hosts that have no ASCII form cannot load.
        { "\u034F", std::nullopt },
        { "\u034F[", std::nullopt },
        { "\u00FCber.example", "https://xn--ber-goa.example" },
        { "", std::nullopt },
        { "https://example.org:99999", std::nullopt },
        { "[::2%%2f]", "https://[::2%25%2F]" },
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<Url> accepted = normalizedCustomURL(text);
        EXPECT_EQ(str(accepted), expected) << text;
        // The stored address reads back as the one accepted.
        if (accepted) {
            // The normalized text may pass through the same function again, so a second pass must
            // not alter it. The last row would show a slip here: escaping "%25" once more would
            // give "%2525".
            EXPECT_EQ(normalizedCustomURL(accepted->str()), accepted) << text;
        }
    }
}

TEST(AllowedDomainsTest, TypeDomainsThenTheStartHost)
{
    // The list holds the type's own domains followed by the host of the start page. For this
    // variant the start host is all there is.
    EXPECT_EQ(allowedDomains(instance("webmail", "ionos")), std::vector<std::string> { "email.ionos.de" });
    // The host keeps its capitals, which works because hostMatches ignores case.
    EXPECT_EQ(allowedDomains(instance("withdrawn", {}, "https://Chat.Example.org/x")),
        std::vector<std::string> { "Chat.Example.org" });
    // Without a start page and without catalog domains nothing counts as the service's own.
    EXPECT_TRUE(allowedDomains(instance("withdrawn")).empty());
    EXPECT_TRUE(allowedDomains(instance("imap")).empty());

    // The expected list is built from the catalog, so new domains there do not break the test. The
    // order counts, since vectors compare element by element: the start host comes last.
    std::vector<std::string> slack = ServiceType::find("slack")->domains;
    slack.push_back("app.slack.com");
    EXPECT_EQ(allowedDomains(instance("slack")), slack);
}

TEST(HostMatchesTest, MatchesDomainsAndTheirSubdomainsOnly)
{
    // A host matches when it equals a domain or ends in a dot followed by one. The dot is what
    // keeps out a longer name that merely ends in the same letters, and matching at the end keeps
    // out a host that only begins with the domain. Capitals appear on both sides to show that case
    // is ignored in each.
    const std::vector<std::string> domains = { "slack.com", "Example.ORG" };
    const std::pair<std::optional<std::string_view>, bool> cases[] = {
        { "slack.com", true },
        { "a.slack.com", true },
        { "deep.files.slack.com", true },
        { "APP.SLACK.COM", true },
        { "www.example.org", true },
        { "evilslack.com", false },
        { "slack.com.evil.org", false },
        { "com", false },
        { "slack.co", false },
        { "", false },
        { std::nullopt, false },
    };
    for (const auto& [host, expected] : cases)
        EXPECT_EQ(ServiceType::hostMatches(host, domains), expected) << host.value_or("(nothing)");
    // An empty list matches nothing; it does not mean "no restriction".
    EXPECT_FALSE(ServiceType::hostMatches("slack.com", {}));
}

class NavigationRulesTest : public ::testing::Test {
protected:
    const std::vector<std::string> slack = allowedDomains(instance("slack"));
};

TEST_F(NavigationRulesTest, NavigationTarget)
{
    struct Case {
        const char* address;
        bool link;
        bool mainFrame;
        D expected;
    };
    // A foreign web address goes outside only when a link is followed in the main frame; embedded
    // frames and navigations without a link stay. Mail and telephone addresses go outside only
    // from a link, in whichever frame, and are cancelled otherwise. The sign-in hosts stay inside
    // although they are no subdomains of the service, because a login would break if it moved to
    // another program. An address with an empty host matches no domain and is treated as foreign.
    const Case cases[] = {
        { "about:blank", true, true, D::allow },
        { "about:srcdoc", false, false, D::allow },
        { "blob:https://app.slack.com/0b1c", false, true, D::allow },
        { "data:text/html,hello", true, true, D::allow },
        { "javascript:alert(1)", true, true, D::cancel },
        { "file:///etc/passwd", false, true, D::cancel },
        { "slack://open", true, true, D::cancel },
        { "relative/page.html", true, true, D::cancel },
        { "mailto:someone@example.org", true, true, D::openExternally },
        { "mailto:someone@example.org", true, false, D::openExternally },
        { "mailto:someone@example.org", false, true, D::cancel },
        { "tel:+4930123", true, true, D::openExternally },
        { "tel:+4930123", false, false, D::cancel },
        { "https://example.org/article", true, true, D::openExternally },
        { "https://example.org/article", true, false, D::allow },
        { "https://example.org/article", false, true, D::allow },
        { "https://evilslack.com/", true, true, D::openExternally },
        { "https://slack.com;evil.example/", true, true, D::openExternally },
        { "https://files.slack.com/x", true, true, D::allow },
        { "https://app.slack.com/client/T1", true, true, D::allow },
        { "https://accounts.google.com/signin", true, true, D::allow },
        { "http://login.microsoftonline.com/", true, true, D::allow },
        { "HTTPS://EXAMPLE.ORG/", true, true, D::openExternally },
        { "HTTPS://APP.SLACK.COM/", true, true, D::allow },
        { "MAILTO:someone@example.org", true, true, D::openExternally },
        { "https:///nohost", true, true, D::openExternally },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServiceType::navigationTarget(url(c.address), c.link, c.mainFrame, slack), c.expected)
            << c.address << " link=" << c.link << " main=" << c.mainFrame;
    }
}

TEST_F(NavigationRulesTest, LinkAction)
{
    struct Case {
        const char* address; // nullptr: the request names no address
        bool userAction;
        D expected;
    };
    // Stricter than navigationTarget: blob, data and telephone addresses are cancelled here even
    // after a user action. A foreign web address or a mail address leaves the app only with a user
    // action and is dropped without one. A request with no address, a blank page or a relative one
    // is allowed without any.
    const Case cases[] = {
        { nullptr, false, D::allow },
        { "about:blank", false, D::allow },
        { "popup.html", false, D::allow },
        { "https://example.org/", true, D::openExternally },
        { "https://example.org/", false, D::cancel },
        { "https://app.slack.com/x", false, D::allow },
        { "https://login.microsoftonline.com/common", false, D::allow },
        { "HTTP://EXAMPLE.ORG/", true, D::openExternally },
        { "mailto:someone@example.org", true, D::openExternally },
        { "mailto:someone@example.org", false, D::cancel },
        { "tel:+4930123", true, D::cancel },
        { "blob:https://app.slack.com/0b1c", true, D::cancel },
        { "data:text/html,hello", true, D::cancel },
        { "javascript:alert(1)", true, D::cancel },
    };
    for (const Case& c : cases) {
        // A null text must not reach url(), which would build a string from it. It becomes
        // nullopt, which linkAction has to tell apart from an address that is present but empty.
        const std::optional<Url> address = c.address ? std::optional<Url>(url(c.address)) : std::nullopt;
        EXPECT_EQ(ServiceType::linkAction(address, slack, c.userAction), c.expected)
            << (c.address ? c.address : "(nothing)") << " user=" << c.userAction;
    }
}

TEST_F(NavigationRulesTest, NewWindowAction)
{
    struct Case {
        const char* address;
        bool signInSeen;
        D expected;
    };
    // signInSeen changes the verdict for foreign web addresses only: with it they stay in the new
    // window, without it they go outside. It does not open the door to other schemes, as the
    // script and ftp rows show with the flag set. Relative addresses are cancelled here, although
    // linkAction lets them through.
    const Case cases[] = {
        { "https://example.org/", true, D::allow },
        { "http://example.org/", true, D::allow },
        { "https://example.org/", false, D::openExternally },
        { "https://app.slack.com/", false, D::allow },
        { "https://accounts.google.com/o/oauth2", false, D::allow },
        { "about:blank", false, D::allow },
        { "data:text/html,hello", true, D::allow },
        { "mailto:someone@example.org", true, D::openExternally },
        { "tel:+4930123", false, D::openExternally },
        { "javascript:alert(1)", true, D::cancel },
        { "ftp://files.example.org/", true, D::cancel },
        { "relative/page.html", true, D::cancel },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServiceType::newWindowAction(url(c.address), c.signInSeen, slack), c.expected)
            << c.address << " seen=" << c.signInSeen;
    }
}

TEST(SameHostTest, TellsWhetherThePageLeftTheStartSection)
{
    struct Case {
        const char* current;
        const char* start;
        bool expected;
    };
    // True needs more than equal hosts: the current path must also lie outside the start path. So
    // "/" against "/v2/" is true, while "/v2/chat" is false. Host case is ignored but path case is
    // not, hence "/V2/" counts as having left. A start path of "/" or none covers the whole host
    // and can never be left. Two empty hosts do not count as the same one, so the last row is
    // false although its paths differ.
    const Case cases[] = {
        { "https://teams.microsoft.com/", "https://teams.microsoft.com/v2/", true },
        { "https://teams.microsoft.com", "https://teams.microsoft.com/v2/", true },
        { "https://teams.microsoft.com/v2/", "https://teams.microsoft.com/v2/", false },
        { "https://teams.microsoft.com/v2/chat?x=1", "https://teams.microsoft.com/v2/", false },
        { "https://teams.microsoft.com/_#/conversations", "https://teams.microsoft.com/v2/", true },
        { "https://TEAMS.microsoft.com/other", "https://teams.microsoft.com/v2/", true },
        { "https://teams.microsoft.com/V2/", "https://teams.microsoft.com/v2/", true },
        { "https://teams.microsoft.com//v2", "https://teams.microsoft.com/v2", false },
        { "https://login.microsoftonline.com/", "https://teams.microsoft.com/v2/", false },
        { "https://web.whatsapp.com/other", "https://web.whatsapp.com/", false },
        { "https://example.org/other", "https://example.org", false },
        { "about:blank", "https://teams.microsoft.com/v2/", false },
        { "https:///v2", "https:///x", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameHost(url(c.current), url(c.start)), c.expected) << c.current << " from " << c.start;
}

} // namespace
} // namespace trellisbay::model
