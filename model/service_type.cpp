/*
 * Builds the list of service types once and answers lookups from it. makeCatalog fills the list on
 * the first call of catalog, and find, variant and typeOf hand out pointers or references instead
 * of copies, valid because the static objects are not changed afterwards. An unknown type id ends
 * at the custom type and an unknown variant id at the type's first variant, so saved data with an
 * unlisted id still resolves. The addresses and domains given here drive startURL, allowedDomains
 * and the navigation decisions.
 */
#include "model/service_type.h"

#include <array>

#include "model/app_config.h"
#include "model/i18n.h"

namespace trellisbay::model {

namespace {

using Category = ServiceType::Category;
using Kind = ServiceType::Kind;

// In the order the add form groups them.
constexpr std::array<EnumCase<Category>, 7> kCategories { {
    { Category::messaging, "messaging", N_("Messaging") },
    { Category::work, "work", N_("Work") },
    { Category::mail, "mail", N_("Mail") },
    { Category::calendar, "calendar", N_("Calendar") },
    { Category::social, "social", N_("Social") },
    { Category::open, "open", N_("Open protocols") },
    { Category::custom, "custom", N_("Other") },
} };

// Labels are stored as given, so callers translate them first. Leaving out `url` means startURL
// needs a custom address, and leaving out `tenantParameter` means it ignores the instance's
// tenant.
ServiceVariant makeVariant(std::string id, std::string label, std::optional<std::string> url = std::nullopt,
    std::optional<std::string> tenantParameter = std::nullopt)
{
    return ServiceVariant { std::move(id), std::move(label), std::move(url), std::move(tenantParameter) };
}

// The variant a user fills in with an address of their own.
ServiceVariant ownAddress(const char* label)
{
    // The label arrives marked with N_ only and is translated here. The id "custom" recurs in
    // several types, which works because a variant id is only looked up within its own type.
    return makeVariant("custom", tr(label));
}

// Teams, Outlook and Outlook Calendar sign in through the same Microsoft hosts.
std::vector<std::string> microsoftDomains()
{
    return {
        "microsoft.com",
        "microsoftonline.com",
        "live.com",
        "office.com",
        "office.net",
        "office365.com",
        "microsoft365.com",
        "cloud.microsoft",
        "skype.com",
        "sharepoint.com",
        "onenote.com",
        "microsoftstream.com",
        "msauth.net",
        "msftauth.net",
        "windows.net",
        "outlook.com",
    };
}

std::vector<std::string> googleDomains()
{
    // "google.com" keeps all its subdomains in the session, so a click in Gmail on a
    // "docs.google.com" link stays in the web view instead of going to the browser.
    return { "google.com", "gstatic.com", "googleusercontent.com", "googleapis.com", "gmail.com" };
}

// Called for the last catalogue entry and again for ServiceType::custom(), which gives two
// separate objects: tell the custom type by its id, not by its address in memory.
ServiceType makeCustom()
{
    // With no domains of its own, only the host of the typed address, those below it and the
    // sign-in hosts stay inside.
    return ServiceType {
        .id = "custom",
        .name = tr("Custom web app"),
        .symbol = "app.dashed",
        .category = Category::custom,
        .kind = Kind::web,
        .variants = { ownAddress(N_("Own address")) },
        .domains = {},
        .usesMedia = false,
        .summary = tr("Any website, in its own isolated session."),
    };
}

// Type and variant ids are both saved in instances. Renaming a type id turns existing instances
// into custom web apps, and renaming a variant id moves them to the first variant.
std::vector<ServiceType> makeCatalog()
{
    std::vector<ServiceType> types;
    types.reserve(19);

    // "slack.com" also admits workspace hosts such as "acme.slack.com"; "slack-edge.com" and the
    // others need their own entries because a match works on whole labels.
    types.push_back({
        .id = "slack",
        .name = "Slack",
        .symbol = "bubble.left.and.text.bubble.right.fill",
        .category = Category::work,
        .kind = Kind::web,
        .variants = { makeVariant("web", "Slack", "https://app.slack.com/client") },
        .domains = { "slack.com", "slack-edge.com", "slack-msgs.com", "slack-files.com", "slack-imgs.com",
            "slackb.com" },
        .usesMedia = true,
        .summary = tr("Add one per workspace, or sign in to several in one."),
    });
    types.push_back({
        .id = "teams",
        .name = "Microsoft Teams",
        .symbol = "person.3.fill",
        .category = Category::work,
        .kind = Kind::web,
        .variants = {
            makeVariant("work", tr("Work or school"), "https://teams.microsoft.com/v2/", "tenantId"),
            makeVariant("personal", tr("Personal"), "https://teams.live.com/v2/"),
        },
        .domains = microsoftDomains(),
        .usesMedia = true,
        .summary = tr("Add one per tenant: each gets its own sign-in."),
    });
    types.push_back({
        .id = "whatsapp",
        .name = "WhatsApp",
        .symbol = "bubble.left.fill",
        .category = Category::messaging,
        .kind = Kind::web,
        .variants = { makeVariant("web", "WhatsApp Web", "https://web.whatsapp.com/") },
        .domains = { "whatsapp.com", "whatsapp.net" },
        .usesMedia = false,
        .summary = tr("Linked to your phone with a QR code."),
    });
    // "a" becomes the section for sameHost, so a page under "/k/" on the same host counts as
    // outside it.
    types.push_back({
        .id = "telegram",
        .name = "Telegram",
        .symbol = "ellipsis.bubble.fill",
        .category = Category::messaging,
        .kind = Kind::web,
        .variants = { makeVariant("web", "Telegram Web", "https://web.telegram.org/a/") },
        .domains = { "telegram.org", "t.me" },
        .usesMedia = false,
        .summary = tr("Telegram Web, signed in with your phone."),
    });
    types.push_back({
        .id = "discord",
        .name = "Discord",
        .symbol = "headphones",
        .category = Category::messaging,
        .kind = Kind::web,
        .variants = { makeVariant("web", "Discord", "https://discord.com/app") },
        .domains = { "discord.com", "discordapp.com", "discordapp.net", "discord.gg", "discord.media" },
        .usesMedia = true,
        .summary = tr("Servers, direct messages and voice calls."),
    });
    types.push_back({
        .id = "outlook",
        .name = "Outlook",
        .symbol = "envelope.fill",
        .category = Category::mail,
        .kind = Kind::web,
        .variants = {
            makeVariant("work", tr("Work or school"), "https://outlook.office.com/mail/", "realm"),
            makeVariant("personal", tr("Personal"), "https://outlook.live.com/mail/"),
        },
        .domains = microsoftDomains(),
        .usesMedia = false,
        .summary = tr("Microsoft 365 for work or school, or Outlook.com."),
    });
    // The hosts are those of Outlook and only the first path segment differs: with a start at
    // "/calendar/", sameHost is true for a page at "/mail/".
    types.push_back({
        .id = "outlookCalendar",
        .name = tr("Outlook Calendar"),
        .symbol = "calendar",
        .category = Category::calendar,
        .kind = Kind::web,
        .variants = {
            makeVariant("work", tr("Work or school"), "https://outlook.office.com/calendar/", "realm"),
            makeVariant("personal", tr("Personal"), "https://outlook.live.com/calendar/"),
        },
        .domains = microsoftDomains(),
        .usesMedia = false,
        .summary = tr("The calendar of Microsoft 365 or of Outlook.com."),
    });
    types.push_back({
        .id = "gmail",
        .name = "Gmail",
        .symbol = "envelope.fill",
        .category = Category::mail,
        .kind = Kind::web,
        .variants = { makeVariant("web", "Gmail", "https://mail.google.com/mail/") },
        .domains = googleDomains(),
        .usesMedia = false,
        .summary = tr("Google mail in its own session."),
    });
    types.push_back({
        .id = "googleCalendar",
        .name = tr("Google Calendar"),
        .symbol = "calendar",
        .category = Category::calendar,
        .kind = Kind::web,
        .variants = { makeVariant("web", tr("Google Calendar"), "https://calendar.google.com/") },
        .domains = googleDomains(),
        .usesMedia = false,
        .summary = tr("Google\u2019s calendar in its own session."),
    });
    types.push_back({
        .id = "icloudCalendar",
        .name = tr("iCloud Calendar"),
        .symbol = "calendar",
        .category = Category::calendar,
        .kind = Kind::web,
        .variants = { makeVariant("web", tr("iCloud Calendar"), "https://www.icloud.com/calendar/") },
        .domains = { "icloud.com", "apple.com", "icloud-content.com", "cdn-apple.com" },
        .usesMedia = false,
        .summary = tr("The calendar of your Apple account, on the web."),
    });
    // The one entry of kind imap. startURL stops at the kind and variant() returns nullptr, so
    // code that handles all types must expect a null variant here.
    types.push_back({
        .id = "imap",
        .name = tr("IMAP Mail"),
        .symbol = "tray.full.fill",
        .category = Category::mail,
        .kind = Kind::imap,
        .variants = {},
        .domains = {},
        .usesMedia = false,
        .summary = tr("Any mailbox (IONOS, GMX, Posteo, \u2026) in Trellisbay's own mail view. "
                      "Encrypted connections only."),
    });
    types.push_back({
        .id = "webmail",
        .name = tr("Webmail"),
        .symbol = "globe",
        .category = Category::mail,
        .kind = Kind::web,
        .variants = {
            makeVariant("ionos", "IONOS", "https://email.ionos.de/"),
            makeVariant("gmx", "GMX", "https://navigator.gmx.net/"),
            makeVariant("webde", "WEB.DE", "https://navigator.web.de/"),
            ownAddress(N_("Own address")),
        },
        .domains = {},
        .usesMedia = false,
        .summary = tr("Your provider's web mail, e.g. Roundcube."),
    });
    types.push_back({
        .id = "irc",
        .name = "IRC",
        .symbol = "text.bubble.fill",
        .category = Category::open,
        .kind = Kind::web,
        .variants = {
            makeVariant("kiwi", "KiwiIRC", "https://kiwiirc.com/nextclient/"),
            ownAddress(N_("Own The Lounge or Kiwi")),
        },
        .domains = { "kiwiirc.com" },
        .usesMedia = false,
        .summary = tr("Through a web client; your own The Lounge keeps you online."),
    });
    types.push_back({
        .id = "xmpp",
        .name = "XMPP",
        .symbol = "bubble.left.and.bubble.right.fill",
        .category = Category::open,
        .kind = Kind::web,
        .variants = {
            makeVariant("converse", "Converse.js", "https://conversejs.org/fullscreen.html"),
            ownAddress(N_("Own Converse or Movim")),
        },
        .domains = { "conversejs.org" },
        .usesMedia = false,
        .summary = tr("The open chat protocol, also known as Jabber, through a web client."),
    });
    types.push_back({
        .id = "matrix",
        .name = "Matrix",
        .symbol = "point.3.connected.trianglepath.dotted",
        .category = Category::open,
        .kind = Kind::web,
        .variants = {
            makeVariant("element", "app.element.io", "https://app.element.io/"),
            ownAddress(N_("Own Element or Cinny")),
        },
        .domains = { "element.io" },
        .usesMedia = true,
        .summary = tr("The open, federated chat protocol, on any homeserver."),
    });
    // usesMedia belongs to the type, so it holds for an own server as well as for the public one.
    types.push_back({
        .id = "jitsi",
        .name = "Jitsi Meet",
        .symbol = "video.fill",
        .category = Category::open,
        .kind = Kind::web,
        .variants = {
            makeVariant("public", "meet.jit.si", "https://meet.jit.si/"),
            ownAddress(N_("Own server")),
        },
        .domains = { "jit.si", "8x8.vc" },
        .usesMedia = true,
        .summary = tr("Video calls, public or on your own server."),
    });
    // "facebook.com" is also among the sign-in domains, so removing it here alone would change
    // nothing in the navigation decisions.
    types.push_back({
        .id = "instagram",
        .name = "Instagram",
        .symbol = "photo.on.rectangle.angled",
        .category = Category::social,
        .kind = Kind::web,
        .variants = { makeVariant("web", tr("Messages"), "https://www.instagram.com/direct/inbox/") },
        .domains = { "instagram.com", "cdninstagram.com", "facebook.com", "fbcdn.net" },
        .usesMedia = false,
        .summary = tr("Direct messages."),
    });
    types.push_back({
        .id = "linkedin",
        .name = tr("LinkedIn Messaging"),
        .symbol = "person.text.rectangle.fill",
        .category = Category::social,
        .kind = Kind::web,
        .variants = { makeVariant("web", tr("Messaging"), "https://www.linkedin.com/messaging/") },
        .domains = { "linkedin.com", "licdn.com" },
        .usesMedia = false,
        .summary = tr("Your LinkedIn inbox."),
    });
    types.push_back(makeCustom());
    return types;
}

} // namespace

const std::vector<ServiceType>& ServiceType::catalog()
{
    // The initialisation runs once even if several threads arrive together. The language has to be
    // set up before the first call, as a later change does not reach these texts.
    static const std::vector<ServiceType> types = makeCatalog();
    return types;
}

const ServiceType& ServiceType::custom()
{
    static const ServiceType type = makeCustom();
    return type;
}

const ServiceType* ServiceType::find(std::string_view id)
{
    for (const ServiceType& type : catalog()) {
        if (type.id == id)
            return &type;
    }
    return nullptr;
}

const ServiceVariant* ServiceType::variant(const std::optional<std::string>& id) const
{
    // front() on an empty vector is undefined, so this test has to come first.
    if (variants.empty())
        return nullptr;
    if (id) {
        for (const ServiceVariant& candidate : variants) {
            if (candidate.id == *id)
                return &candidate;
        }
    }
    // On Teams, "personal" gives the second variant, while "school" or no id gives "work".
    return &variants.front();
}

std::span<const EnumCase<ServiceType::Category>> enumCases(ServiceType::Category)
{
    // The argument only selects the overload and its value is not read. The span points at a
    // constant with static storage, so it can be kept.
    return kCategories;
}

const ServiceType& typeOf(const ServiceInstance& instance)
{
    const ServiceType* type = ServiceType::find(instance.typeID);
    // The reference is to a static object, so it may outlive the instance. An unknown type gets
    // the single own-address variant and starts only with a custom address.
    return type ? *type : ServiceType::custom();
}

} // namespace trellisbay::model
