/*
 * Pins the service catalogue down from several sides: which ids it holds and in what order, what
 * each entry contains, and how the look-ups behave when an id is missing. The tests read the
 * catalogue through catalog() and find(), then check the fallbacks built on top of it, typeOf()
 * for a stored instance and variant() within a type. Several expectations are ordered lists, so
 * moving an entry fails here just as removing one does. The last two tests check the category
 * enum, whose group order differs from the order of the entries.
 */
#include "model/service_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model/app_config.h"

namespace trellisbay::model {
namespace {

using Category = ServiceType::Category;
using Kind = ServiceType::Kind;

// Takes a plain function pointer, so a lambda passed here must not capture anything. Ids come back
// in catalogue order, which makes each comparison against a list check order as well as
// membership.
std::vector<std::string> idsWhere(bool (*predicate)(const ServiceType&))
{
    std::vector<std::string> ids;
    for (const ServiceType& type : ServiceType::catalog()) {
        if (predicate(type))
            ids.push_back(type.id);
    }
    return ids;
}

TEST(ServiceCatalogTest, HoldsTheEntriesInOrder)
{
    const std::vector<std::string> expected = { "slack", "teams", "whatsapp", "telegram", "discord",
        "outlook", "outlookCalendar", "gmail", "googleCalendar", "icloudCalendar", "imap", "webmail", "irc",
        "xmpp", "matrix", "jitsi", "instagram", "linkedin", "custom" };
    // A predicate that accepts everything turns the helper into a full listing, so an added,
    // dropped, renamed or moved entry fails this comparison.
    EXPECT_EQ(idsWhere([](const ServiceType&) { return true; }), expected);
}

TEST(ServiceCatalogTest, EntriesHaveTheirShapeAndDomainCounts)
{
    // The domain field holds only a number, so a row notices a list that grew or shrank but not
    // one domain swapped for another.
    struct Row {
        const char* id;
        Category category;
        Kind kind;
        std::vector<std::string> variants;
        std::size_t domains;
    };
    // The loop below walks these rows and not the catalogue. An entry added without a row goes
    // unnoticed here and is caught only by the ordered id list in the test above.
    const Row rows[] = {
        { "slack", Category::work, Kind::web, { "web" }, 6 },
        { "teams", Category::work, Kind::web, { "work", "personal" }, 16 },
        { "whatsapp", Category::messaging, Kind::web, { "web" }, 2 },
        { "telegram", Category::messaging, Kind::web, { "web" }, 2 },
        { "discord", Category::messaging, Kind::web, { "web" }, 5 },
        { "outlook", Category::mail, Kind::web, { "work", "personal" }, 16 },
        { "outlookCalendar", Category::calendar, Kind::web, { "work", "personal" }, 16 },
        { "gmail", Category::mail, Kind::web, { "web" }, 5 },
        { "googleCalendar", Category::calendar, Kind::web, { "web" }, 5 },
        { "icloudCalendar", Category::calendar, Kind::web, { "web" }, 4 },
        { "imap", Category::mail, Kind::imap, {}, 0 },
        { "webmail", Category::mail, Kind::web, { "ionos", "gmx", "webde", "custom" }, 0 },
        { "irc", Category::open, Kind::web, { "kiwi", "custom" }, 1 },
        { "xmpp", Category::open, Kind::web, { "converse", "custom" }, 1 },
        { "matrix", Category::open, Kind::web, { "element", "custom" }, 1 },
        { "jitsi", Category::open, Kind::web, { "public", "custom" }, 2 },
        { "instagram", Category::social, Kind::web, { "web" }, 4 },
        { "linkedin", Category::social, Kind::web, { "web" }, 2 },
        { "custom", Category::custom, Kind::web, { "custom" }, 0 },
    };
    for (const Row& row : rows) {
        // Adds the row's id to any failure message below, since the checks themselves don't say
        // which entry they concern.
        SCOPED_TRACE(row.id);
        const ServiceType* type = ServiceType::find(row.id);
        // Has to be an ASSERT because the next lines dereference the pointer. It leaves the whole
        // test, so rows after a missing id are not checked in that run.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->category, row.category);
        EXPECT_EQ(type->kind, row.kind);
        std::vector<std::string> variantIDs;
        for (const ServiceVariant& variant : type->variants) {
            variantIDs.push_back(variant.id);
            EXPECT_FALSE(variant.label.empty());
            // A variant either has an https address or lets the user type one.
            if (variant.url)
                EXPECT_EQ(variant.url->rfind("https://", 0), 0u) << *variant.url;
            else
                EXPECT_EQ(variant.id, "custom");
        }
        // The order of variants matters: the first one is what variant() falls back to, so
        // swapping "work" and "personal" would change the default.
        EXPECT_EQ(variantIDs, row.variants);
        EXPECT_EQ(type->domains.size(), row.domains);
        // A set drops repeats, so six listed domains with one of them doubled would give a size of
        // 5 against the expected 6.
        EXPECT_EQ(std::set<std::string>(type->domains.begin(), type->domains.end()).size(), row.domains)
            << "duplicate domain";
        EXPECT_FALSE(type->name.empty());
        EXPECT_FALSE(type->symbol.empty());
        EXPECT_FALSE(type->summary.empty());
    }
}

TEST(ServiceCatalogTest, TenantParametersBelongToTheWorkVariants)
{
    std::vector<std::string> withTenant;
    for (const ServiceType& type : ServiceType::catalog()) {
        for (const ServiceVariant& variant : type.variants) {
            // Each hit is flattened to type/variant=parameter, for example "teams/work=tenantId".
            // One comparison then proves both which variants have a parameter and that none of the
            // others do, the "personal" ones included.
            if (variant.tenantParameter)
                withTenant.push_back(type.id + "/" + variant.id + "=" + *variant.tenantParameter);
        }
    }
    EXPECT_EQ(withTenant,
        (std::vector<std::string> {
            "teams/work=tenantId", "outlook/work=realm", "outlookCalendar/work=realm" }));
}

TEST(ServiceCatalogTest, SharedDomainListsAreTheSame)
{
    // Compares the contents of the lists. The row table checks only their sizes, 16 and 5, so an
    // edit that replaced a domain in just one of the sharing entries would show up only here.
    EXPECT_EQ(ServiceType::find("teams")->domains, ServiceType::find("outlook")->domains);
    EXPECT_EQ(ServiceType::find("teams")->domains, ServiceType::find("outlookCalendar")->domains);
    EXPECT_EQ(ServiceType::find("gmail")->domains, ServiceType::find("googleCalendar")->domains);
}

TEST(ServiceCatalogTest, FiveEntriesUseMediaAndOnlyImapIsMail)
{
    EXPECT_EQ(idsWhere([](const ServiceType& t) { return t.usesMedia; }),
        (std::vector<std::string> { "slack", "teams", "discord", "matrix", "jitsi" }));
    EXPECT_EQ(idsWhere([](const ServiceType& t) { return t.kind == Kind::imap; }),
        (std::vector<std::string> { "imap" }));
    const ServiceType* imap = ServiceType::find("imap");
    ASSERT_NE(imap, nullptr);
    EXPECT_TRUE(imap->variants.empty());
    EXPECT_TRUE(imap->domains.empty());
}

TEST(ServiceCatalogTest, FindIsExactAndCaseSensitive)
{
    // Neither case folding nor trimming takes place: a capital letter, an empty id and a trailing
    // space each give null.
    EXPECT_EQ(ServiceType::find("Slack"), nullptr);
    EXPECT_EQ(ServiceType::find(""), nullptr);
    EXPECT_EQ(ServiceType::find("slack "), nullptr);
    ASSERT_NE(ServiceType::find("custom"), nullptr);
    // Compares addresses: find() must return a pointer to the catalogue's own entry, not to an
    // equal copy.
    EXPECT_EQ(ServiceType::find("custom"), &ServiceType::catalog().back());
}

TEST(ServiceCatalogTest, CustomTypeEqualsTheLastEntry)
{
    const ServiceType& custom = ServiceType::custom();
    // Equality by value is enough here; the test doesn't demand that custom() and the last entry
    // are the same object.
    EXPECT_EQ(custom, ServiceType::catalog().back());
    EXPECT_EQ(custom.id, "custom");
    EXPECT_EQ(custom.symbol, "app.dashed");
    ASSERT_EQ(custom.variants.size(), 1u);
    // With no address of its own, the single variant leaves it to the user to type one.
    EXPECT_FALSE(custom.variants[0].url);
    EXPECT_FALSE(custom.variants[0].tenantParameter);
}

TEST(ServiceCatalogTest, InstanceTypeFallsBackToCustom)
{
    struct Case {
        const char* typeID;
        const char* expected;
    };
    // An id that matches no entry, whether through its case, because it is unknown or because it
    // is empty, resolves to "custom". The "imap" row shows that a known id is kept even when its
    // kind isn't web.
    const Case cases[] = { { "slack", "slack" }, { "Slack", "custom" }, { "withdrawn", "custom" },
        { "", "custom" }, { "imap", "imap" } };
    for (const Case& c : cases) {
        ServiceInstance instance;
        instance.typeID = c.typeID;
        EXPECT_EQ(typeOf(instance).id, c.expected) << c.typeID;
    }
    ServiceInstance unknown;
    unknown.typeID = "withdrawn";
    // The fallback must be the shared custom() object itself, so the returned reference doesn't
    // point at a temporary.
    EXPECT_EQ(&typeOf(unknown), &ServiceType::custom());
}

TEST(ServiceCatalogTest, VariantFallsBackToTheFirst)
{
    // This type has two variants, so a fallback to the first can be told apart from a real match.
    const ServiceType& teams = *ServiceType::find("teams");
    struct Case {
        std::optional<std::string> id;
        const char* expected;
    };
    // Only "personal" proves that the id is looked at, as the other rows would pass if the first
    // variant were always returned. "Personal" falls back to "work" because the match is
    // case-sensitive.
    const Case cases[] = { { std::nullopt, "work" }, { "work", "work" }, { "personal", "personal" },
        { "Personal", "work" }, { "nonsense", "work" } };
    for (const Case& c : cases) {
        const ServiceVariant* variant = teams.variant(c.id);
        ASSERT_NE(variant, nullptr);
        EXPECT_EQ(variant->id, c.expected) << c.id.value_or("(nothing)");
    }

    const ServiceType& imap = *ServiceType::find("imap");
    // With no variants there is no first one to fall back to, so the result is null with or
    // without an id. Callers of variant() have to allow for that.
    for (const std::optional<std::string>& id :
        { std::optional<std::string>(), std::optional<std::string>("web") })
        EXPECT_EQ(imap.variant(id), nullptr);
}

TEST(ServiceCategoryTest, GroupsComeInFormOrderAndKeepCatalogOrder)
{
    std::vector<Category> order;
    for (const auto& entry : casesOf<Category>())
        order.push_back(entry.value);
    // This is the order of the enum's cases, not of the catalogue, which opens with a "work" entry
    // while the groups open with messaging.
    EXPECT_EQ(order,
        (std::vector<Category> { Category::messaging, Category::work, Category::mail, Category::calendar,
            Category::social, Category::open, Category::custom }));

    std::vector<std::string> messaging;
    for (const ServiceType& type : ServiceType::catalog()) {
        if (type.category == Category::messaging)
            messaging.push_back(type.name);
    }
    // Within a group the entries keep their catalogue order and are not sorted by name, otherwise
    // "Discord" would come first.
    EXPECT_EQ(messaging, (std::vector<std::string> { "WhatsApp", "Telegram", "Discord" }));
}

TEST(ServiceCategoryTest, RawTextsRoundTrip)
{
    // Matched by index with casesOf<Category>(), so this list must follow the same order as the
    // cases in the test above.
    const std::vector<std::string> raws
        = { "messaging", "work", "mail", "calendar", "social", "open", "custom" };
    for (std::size_t i = 0; i < raws.size(); ++i) {
        const Category category = casesOf<Category>()[i].value;
        EXPECT_EQ(rawText(category), raws[i]);
        EXPECT_EQ(fromRaw<Category>(raws[i]), category);
        EXPECT_FALSE(title(category).empty());
    }
    // Reading a raw text is as strict as find(): another case or an empty text gives nothing
    // instead of a default category.
    EXPECT_EQ(fromRaw<Category>("Messaging"), std::nullopt);
    EXPECT_EQ(fromRaw<Category>(""), std::nullopt);
    EXPECT_EQ(title(Category::open), "Open protocols");
}

} // namespace
} // namespace trellisbay::model
