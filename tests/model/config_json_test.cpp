/*
 * Tests how the configuration is read from JSON, repaired, ordered and written back. Most reading
 * tests go through decodeOrFail(), with small documents built by withService() and larger ones
 * taken from fixture files. Reading either yields a complete configuration or an error text, while
 * writing throws when a text cannot be encoded. The order of services within a realm matters
 * throughout: decoding applies it, and Realm::sanitize() is also tested alone. The last tests
 * cover the default configuration and its translated names, for which the process locale is
 * changed and put back.
 */
#include "model/config_json.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include <libintl.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/test_env.h"

namespace trellisbay::model {
namespace {

using nlohmann::json;

// The directory comes from the build as a macro, so the tests do not depend on the working
// directory.
const std::string kDataDir = std::string(TRELLISBAY_TEST_DATA_DIR) + "/config/";

std::string fixture(const char* name)
{
    return testing::readFile(kDataDir + name);
}

// Records a failure with the decoder's reason but does not stop the test: the caller then gets an
// empty configuration. Callers should therefore assert the number of realms before they index into
// them.
AppConfig decodeOrFail(std::string_view text)
{
    ConfigDecoding decoding = decodeConfig(text);
    EXPECT_TRUE(decoding.config.has_value()) << decoding.error;
    return decoding.config.value_or(AppConfig {});
}

// A mistyped id in a test is reported with its text, and the test goes on with a default value.
Uuid id(const char* text)
{
    auto parsed = Uuid::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(Uuid());
}

// A document with one realm holding one service whose members are `serviceMembers` (JSON object body).
std::string withService(const std::string& serviceMembers)
{
    // The fixed part holds just what a service must have: type, name and data store. The comma is
    // added only when members follow, so an empty argument still gives valid JSON. Neither the
    // realm nor the service has an id, which makes the decoder supply them.
    return R"({"realms":[{"name":"R","services":[{"typeID":"t","name":"n",)"
           R"("dataStoreID":"D0D0D0D0-0000-4000-8000-000000000001")"
        + (serviceMembers.empty() ? "" : "," + serviceMembers) + "}]}]}";
}

ServiceInstance decodeService(const std::string& serviceMembers)
{
    AppConfig config = decodeOrFail(withService(serviceMembers));
    // Checks the shape before indexing, as the decoder's failure path yields no realms at all.
    if (config.realms.size() != 1 || config.realms[0].services.size() != 1) {
        ADD_FAILURE() << "expected one service";
        return {};
    }
    return config.realms[0].services[0];
}

// Reduces services to their names, so that an order can be compared and printed as a short list.
std::vector<std::string> names(const std::vector<ServiceInstance>& services)
{
    std::vector<std::string> out;
    for (const auto& service : services)
        out.push_back(service.name);
    return out;
}

// --- reading -------------------------------------------------------------------------------------------

TEST(ConfigJson, EmptyObjectReadsAsVersionOneWithNothingElse)
{
    // Three spellings of "nothing given": no keys, surrounding white space, and explicit nulls.
    for (const char* text :
        { "{}", " \n{ }\n", R"({"version":null,"realms":null,"selectedRealmID":null})" }) {
        SCOPED_TRACE(text);
        AppConfig config = decodeOrFail(text);
        EXPECT_EQ(config.version, 1);
        EXPECT_TRUE(config.realms.empty());
        // Absent selections stay absent; the reader does not choose a realm or service by itself.
        EXPECT_FALSE(config.selectedRealmID);
        EXPECT_FALSE(config.selectedServiceID);
        EXPECT_FALSE(config.acceptedDisclaimer);
    }
}

struct BadDocument {
    const char* name;
    std::string text;
    const char* mentions; // a fragment the error description must hold
};

// One wrong value makes the whole document unreadable. Nothing is returned in part, so a caller
// cannot go on with half a configuration by mistake.
TEST(ConfigJson, BadDocumentsFailAsAWholeWithAReason)
{
    // Left open after the first member, so that a case adds the faulty member and closes the
    // brackets.
    const std::string realm = R"({"realms":[{"name":"R",)";
    // Wrong types are refused, not converted: "true" is no Bool, "993" no port, and 1.0 no integer
    // although its value is whole. The two version numbers around 64 bits lie one step outside the
    // signed range. Errors inside a list carry the position, as in realms[1].isPaused. The million
    // open brackets must be reported as nesting, not as a syntax error or a stack overflow, so
    // depth has to be limited before a recursive reader can run through it.
    const BadDocument cases[] = {
        { "empty text", "", "parse" },
        { "invalid JSON", "{\"realms\": [", "parse" },
        { "trailing garbage", "{} {}", "parse" },
        { "array document", "[]", "object" },
        { "string document", "\"config\"", "object" },
        { "null document", "null", "object" },
        { "invalid UTF-8", "{\"realms\":[{\"name\":\"\xC3\x28\"}]}", "parse" },
        { "service without dataStoreID",
            R"({"realms":[{"name":"R","services":[{"typeID":"t","name":"n"}]}]})", "dataStoreID" },
        { "service with null dataStoreID",
            R"({"realms":[{"name":"R","services":[{"typeID":"t","name":"n",)"
            R"("dataStoreID":null}]}]})",
            "dataStoreID" },
        { "service without typeID",
            R"({"realms":[{"name":"R","services":[{"name":"n",)"
            R"("dataStoreID":"D0D0D0D0-0000-4000-8000-000000000001"}]}]})",
            "typeID" },
        { "service without name",
            R"({"realms":[{"name":"R","services":[{"typeID":"t",)"
            R"("dataStoreID":"D0D0D0D0-0000-4000-8000-000000000001"}]}]})",
            "name" },
        { "realm without name", R"({"realms":[{"symbol":"x"}]})", "name" },
        { "realm with null name", R"({"realms":[{"name":null}]})", "name" },
        { "group without name", realm + R"("groups":[{"id":"D0D0D0D0-0000-4000-8000-000000000001"}]}]})",
            "name" },
        { "Bool written as a string", realm + R"("isMuted":"true"}]})", "isMuted" },
        { "number in a text field", R"({"realms":[{"name":5}]})", "name" },
        { "number as mediaPolicy", withService(R"("mediaPolicy":1)"), "mediaPolicy" },
        { "Bool as notificationPreview", withService(R"("notificationPreview":false)"),
            "notificationPreview" },
        { "object where a list is expected", R"({"realms":{}})", "realms" },
        { "services as an object", realm + R"("services":{}}]})", "services" },
        { "realm that is not an object", R"({"realms":[1]})", "realms[0]" },
        { "mail as a list", withService(R"("mail":[])"), "mail" },
        { "port as a text", withService(R"("mail":{"imapPort":"993"})"), "imapPort" },
        { "fractional version", R"({"version":1.5})", "version" },
        { "version written as a float", R"({"version":1.0})", "version" },
        { "version in exponent form", R"({"version":1e2})", "version" },
        { "version above 64 bits", R"({"version":9223372036854775808})", "version" },
        { "version below 64 bits", R"({"version":-9223372036854775809})", "version" },
        { "huge number", R"({"version":1e400})", "overflow" },
        { "UUID that does not parse", realm + R"("id":"not-a-uuid"}]})", "id" },
        { "UUID without hyphens", R"({"selectedRealmID":"6BA7B8109DAD11D180B400C04FD430C8"})",
            "selectedRealmID" },
        { "UUID as a number", R"({"selectedServiceID":7})", "selectedServiceID" },
        { "bad groupID", withService(R"("groupID":"")"), "groupID" },
        { "bad dataStoreID", withService("").replace(withService("").find("D0D0"), 4, "XXXX"),
            "dataStoreID" },
        { "error in a later realm", R"({"realms":[{"name":"ok"},{"name":"R","isPaused":0}]})",
            "realms[1].isPaused" },
        { "deep nesting", std::string(1'000'000, '['), "nested" },
        { "deep nesting inside a valid document",
            R"({"realms":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}", "nested" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigDecoding decoding = decodeConfig(c.text);
        // Both halves of the result are checked: no configuration, and a reason that names the
        // culprit.
        EXPECT_FALSE(decoding.config.has_value());
        EXPECT_NE(decoding.error.find(c.mentions), std::string::npos) << decoding.error;
    }
}

TEST(ConfigJson, EveryTruncationOfADocumentIsUnreadable)
{
    std::string text = fixture("full.json");
    // Trailing blanks must go first, because a document that lost just those would still be
    // complete and readable.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Shows that the trimmed text is readable as a whole. Without this, the loop below would also
    // pass for a fixture that is broken from the start.
    ASSERT_TRUE(decodeConfig(text).config);
    // Runs from the empty text up to the one that lacks just its last character. Such half-written
    // files must be told apart from complete ones at whatever byte the cut falls.
    for (std::size_t length = 0; length < text.size(); ++length)
        ASSERT_FALSE(decodeConfig(std::string_view(text).substr(0, length)).config) << "cut at " << length;
}

TEST(ConfigJson, NestingUpToTheLimitIsAcceptedInStringsAndValues)
{
    // Brackets inside strings do not count; unknown keys may nest as deep as the limit allows.
    std::string deepUnknown
        = std::string(kMaxConfigNesting - 1, '[') + std::string(kMaxConfigNesting - 1, ']');
    // The unknown value nests one level less than the limit, since the outer object takes up the
    // first level. The name then holds 1000 opening brackets, which are text and add no depth.
    std::string text
        = R"({"junk":)" + deepUnknown + R"(,"realms":[{"name":")" + std::string(1000, '[') + R"("}]})";
    AppConfig config = decodeOrFail(text);
    ASSERT_EQ(config.realms.size(), 1u);
    EXPECT_EQ(config.realms[0].name, std::string(1000, '['));

    // An escaped quote must not end the string early and expose the brackets after it.
    AppConfig escaped = decodeOrFail(R"({"realms":[{"name":"a\"[[[[\\"}]})");
    ASSERT_EQ(escaped.realms.size(), 1u);
    // The name ends in an escaped backslash right before the closing quote. A scanner that took
    // this backslash as escaping the quote would miss the end of the string.
    EXPECT_EQ(escaped.realms[0].name, "a\"[[[[\\");
}

// The fixture gives many fields values that differ from their defaults, so a field that was
// skipped on reading would show.
TEST(ConfigJson, FullDocumentReadsEveryField)
{
    AppConfig config = decodeOrFail(fixture("full.json"));
    EXPECT_EQ(config.version, 1);
    EXPECT_TRUE(config.acceptedDisclaimer);
    EXPECT_EQ(config.selectedRealmID, id("1E0C7A52-3C4B-4D1F-9A5E-0F6B7C8D9E01"));
    EXPECT_EQ(config.selectedServiceID, id("5A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C01"));
    ASSERT_EQ(config.realms.size(), 2u);

    const Realm& work = config.realms[0];
    EXPECT_EQ(work.name, "Büro – Köln");
    EXPECT_EQ(work.symbol, "building.2.fill");
    EXPECT_EQ(work.colorHex, "3D9BE9");
    EXPECT_FALSE(work.isMuted);
    EXPECT_TRUE(work.isPaused);
    ASSERT_EQ(work.groups.size(), 2u);
    // The two groups differ in their collapsed flag, so a reader that ignored it would fail on one
    // of them.
    EXPECT_EQ(work.groups[0], (ServiceGroup { id("9B8A7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C01"), "Chat", true }));
    EXPECT_EQ(work.groups[1], (ServiceGroup { id("9B8A7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C02"), "Mail", false }));

    // Ungrouped first, then by group: the wiki moves to the front.
    ASSERT_EQ(names(work.services), (std::vector<std::string> { "Wiki", "Team chat", "Firmenpost" }));

    // Starts from a default service and sets the fields that matter. The comparison takes in the
    // whole record, so the members left out here must have come out with their default values.
    ServiceInstance chat;
    chat.id = id("5A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C01");
    chat.typeID = "slack";
    chat.name = "Team chat";
    chat.variantID = "workspace";
    chat.tenant = "pellworth";
    chat.groupID = id("9B8A7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C01");
    chat.isMuted = true;
    chat.showsBadge = false;
    chat.notificationPreview = NotificationPreview::hidden;
    chat.blocksTrackers = false;
    chat.mediaPolicy = MediaPolicy::allow;
    chat.userAgent = "Mozilla/5.0 (X11; Linux x86_64)";
    chat.dataStoreID = id("D0D0D0D0-0000-4000-8000-000000000001");
    // Index 1, not 0, because the services have been ordered by group since they were read.
    EXPECT_EQ(work.services[1], chat);

    const ServiceInstance& mail = work.services[2];
    EXPECT_EQ(mail.notificationPreview, NotificationPreview::full);
    EXPECT_EQ(mail.mediaPolicy, MediaPolicy::deny);
    ASSERT_TRUE(mail.mail);
    // Ports 143 and 587 and the interval 15 differ from the defaults 993, 465 and 5, so they can
    // only come from the file.
    EXPECT_EQ(*mail.mail,
        (MailAccount { "Jana Weiß", "jana@pellworth.example", "jana", "imap.pellworth.example", 143,
            "smtp.pellworth.example", 587, 15 }));

    // An id from a newer catalogue is kept as it is; unknown keys are ignored.
    const ServiceInstance& wiki = work.services[0];
    EXPECT_EQ(wiki.typeID, "a-type-from-a-newer-version");
    EXPECT_EQ(wiki.customURL, "https://wiki.pellworth.example/start?lang=de#top");
    EXPECT_TRUE(wiki.isEphemeral);
    EXPECT_FALSE(wiki.groupID);

    EXPECT_EQ(config.realms[1].name, "Private");
    EXPECT_EQ(config.realms[1].id, id("1E0C7A52-3C4B-4D1F-9A5E-0F6B7C8D9E02"));
}

TEST(ConfigJson, MissingKeysTakeTheirDefaults)
{
    ServiceInstance service = decodeService("");
    // An id missing from the file is made up while reading, and it must not be the same as the
    // data store's id.
    EXPECT_FALSE(service.id.isNil());
    EXPECT_NE(service.id, service.dataStoreID);
    EXPECT_EQ(service.typeID, "t");
    EXPECT_EQ(service.name, "n");
    // One check for the optional members together: a value in any of them makes it fail.
    EXPECT_FALSE(service.variantID || service.customURL || service.tenant || service.groupID
        || service.userAgent || service.mail);
    EXPECT_TRUE(service.isEnabled);
    EXPECT_FALSE(service.isMuted);
    EXPECT_TRUE(service.showsBadge);
    EXPECT_EQ(service.notificationPreview, NotificationPreview::senderOnly);
    EXPECT_FALSE(service.isEphemeral);
    EXPECT_TRUE(service.blocksTrackers);
    EXPECT_EQ(service.mediaPolicy, MediaPolicy::ask);

    // Null counts as missing for optional and defaulted keys alike.
    ServiceInstance nulls
        = decodeService(R"("variantID":null,"isEnabled":null,"mediaPolicy":null,"mail":null)");
    EXPECT_FALSE(nulls.variantID);
    EXPECT_TRUE(nulls.isEnabled);
    // A null is treated as a missing key here, whereas a null for a required key such as
    // dataStoreID makes the document unreadable.
    EXPECT_EQ(nulls.mediaPolicy, MediaPolicy::ask);
    EXPECT_FALSE(nulls.mail);

    // An empty mail object still creates an account, filled with the defaults 993, 465 and 5.
    // Leaving the key out gives no account.
    EXPECT_EQ(decodeService(R"("mail":{})").mail, (MailAccount { "", "", "", "", 993, "", 465, 5 }));
    // Not range-checked here; the poller applies its own lower bound.
    EXPECT_EQ(decodeService(R"("mail":{"checkInterval":-3,"imapPort":9223372036854775807})").mail,
        (MailAccount { "", "", "", "", INT64_MAX, "", 465, -3 }));
    // The lowest 64-bit value is still accepted; together with the highest one above, it marks the
    // ends of the accepted range.
    EXPECT_EQ(decodeService(R"("mail":{"smtpPort":-9223372036854775808})").mail->smtpPort, INT64_MIN);

    // The Work realm's own default colour does not apply to a realm read without one.
    AppConfig config = decodeOrFail(R"({"realms":[{"name":"Work"}]})");
    ASSERT_EQ(config.realms.size(), 1u);
    const Realm& realm = config.realms[0];
    EXPECT_FALSE(realm.id.isNil());
    EXPECT_EQ(realm.symbol, "briefcase.fill");
    // The general default colour. The realm is called "Work", yet its name must not bring in the
    // 3D9BE9 that makeDefault() gives to its own Work realm.
    EXPECT_EQ(realm.colorHex, "F9A4B4");
    EXPECT_FALSE(realm.isMuted || realm.isPaused);
    EXPECT_TRUE(realm.services.empty() && realm.groups.empty());

    AppConfig groups = decodeOrFail(R"({"realms":[{"name":"R","groups":[{"name":"G"}]}]})");
    EXPECT_FALSE(groups.realms[0].groups[0].id.isNil());
    EXPECT_FALSE(groups.realms[0].groups[0].isCollapsed);
}

// A text that is not known falls back to the default and the document stays readable, unlike a
// value of the wrong type. A word from a newer file thus costs one setting, not the whole
// configuration.
TEST(ConfigJson, EnumerationTextsAreMatchedExactly)
{
    struct Case {
        const char* raw;
        NotificationPreview preview;
        MediaPolicy policy;
    };
    // Each text goes into both fields at once. "full" is a preview but no policy, so the preview
    // changes and the policy falls back to ask.
    const Case cases[] = {
        { "full", NotificationPreview::full, MediaPolicy::ask },
        { "hidden", NotificationPreview::hidden, MediaPolicy::ask },
        { "senderOnly", NotificationPreview::senderOnly, MediaPolicy::ask },
        { "allow", NotificationPreview::senderOnly, MediaPolicy::allow },
        { "deny", NotificationPreview::senderOnly, MediaPolicy::deny },
        { "Full", NotificationPreview::senderOnly, MediaPolicy::ask },
        { "HIDDEN", NotificationPreview::senderOnly, MediaPolicy::ask },
        { "senderonly", NotificationPreview::senderOnly, MediaPolicy::ask },
        { "Allow", NotificationPreview::senderOnly, MediaPolicy::ask },
        { "full ", NotificationPreview::senderOnly, MediaPolicy::ask },
        { "block", NotificationPreview::senderOnly, MediaPolicy::ask },
        { "", NotificationPreview::senderOnly, MediaPolicy::ask },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        // Lets the library add the quotes and any escapes, so that the text can be pasted into the
        // document.
        std::string value = json(c.raw).dump();
        ServiceInstance service
            = decodeService(R"("notificationPreview":)" + value + R"(,"mediaPolicy":)" + value);
        EXPECT_EQ(service.notificationPreview, c.preview);
        EXPECT_EQ(service.mediaPolicy, c.policy);
    }

    std::vector<std::string> previews;
    // The order of the table is part of what is tested, not just its contents.
    for (auto preview : casesOf<NotificationPreview>())
        previews.emplace_back(rawText(preview.value));
    EXPECT_EQ(previews, (std::vector<std::string> { "full", "senderOnly", "hidden" }));
    std::vector<std::string> policies;
    for (auto policy : casesOf<MediaPolicy>())
        policies.emplace_back(rawText(policy.value));
    EXPECT_EQ(policies, (std::vector<std::string> { "ask", "allow", "deny" }));
    // The two tables must not accept each other's words.
    EXPECT_FALSE(fromRaw<NotificationPreview>("ask"));
    EXPECT_FALSE(fromRaw<MediaPolicy>("full"));
}

TEST(ConfigJson, GroupReferencesAreRepairedAndServicesOrderedByGroup)
{
    AppConfig config = decodeOrFail(fixture("group-order.json"));
    ASSERT_EQ(config.realms.size(), 2u);

    // Groups [B, A], services [a1 in A, u1, b1 in B, u2 in an unknown group].
    const Realm& work = config.realms[0];
    // Ungrouped services come first, then group B and then A, in the order of the group list and
    // not of the names. u2 counts as ungrouped because its group does not exist, and it stays
    // behind u1 as in the file.
    EXPECT_EQ(names(work.services), (std::vector<std::string> { "u1", "u2", "b1", "a1" }));
    EXPECT_FALSE(work.services[1].groupID) << "an unknown group is cleared on reading";
    EXPECT_EQ(work.services[2].groupID, id("00000000-0000-4000-8000-0000000000B0"));
    EXPECT_EQ(work.services[3].groupID, id("00000000-0000-4000-8000-0000000000A0"));

    // A group of another realm does not count.
    const Realm& other = config.realms[1];
    // The first service refers to a group that exists, but in the other realm. Its reference is
    // cleared like an unknown one, and it therefore sorts before "in E".
    EXPECT_EQ(names(other.services), (std::vector<std::string> { "in another realm's group", "in E" }));
    EXPECT_FALSE(other.services[0].groupID);
    EXPECT_EQ(other.services[1].groupID, id("00000000-0000-4000-8000-0000000000E0"));
}

TEST(ConfigJson, RepeatedIdsInAHandEditedFileAreMadeDistinct)
{
    AppConfig config = decodeOrFail(fixture("duplicate-ids.json"));
    ASSERT_EQ(config.realms.size(), 2u);
    const Realm& work = config.realms[0];
    const Realm& other = config.realms[1];
    const Uuid groupId = id("AAAAAAAA-0000-4000-8000-000000000001");
    const Uuid serviceId = id("BBBBBBBB-0000-4000-8000-000000000001");

    // Groups: the first keeps its id and its service; the copy gets a fresh one. Other realms may reuse it.
    ASSERT_EQ(work.groups.size(), 2u);
    // The first group keeps the shared id, so services that refer to this id belong to it and not
    // to the copy.
    EXPECT_EQ(work.groups[0].id, groupId);
    EXPECT_NE(work.groups[1].id, groupId);
    EXPECT_EQ(work.groups[1].name, "Copy of first");
    // Group ids have to be unique within one realm only, so the same id in the second realm is
    // left alone.
    EXPECT_EQ(other.groups[0].id, groupId);
    EXPECT_EQ(other.services[0].groupID, groupId);

    // Made distinct before the group order is applied, so the ungrouped copy moves to the front.
    EXPECT_EQ(names(work.services), (std::vector<std::string> { "One again", "One" }));

    // Services: unique across the whole document, the first in document order keeps its id.
    std::unordered_set<Uuid> serviceIds;
    for (const auto& realm : config.realms) {
        for (const auto& service : realm.services)
            EXPECT_TRUE(serviceIds.insert(service.id).second) << service.name;
    }
    // Searched by name, since the ordering has moved the service away from its position in the
    // file.
    const ServiceInstance* first = nullptr;
    for (const auto& service : work.services) {
        if (service.name == "One")
            first = &service;
    }
    ASSERT_TRUE(first);
    // The first occurrence keeps its id, so the selection and other references to it stay valid.
    EXPECT_EQ(first->id, serviceId);
    EXPECT_EQ(first->groupID, groupId);

    // Shared data stores are kept: removing one is decided elsewhere, knowing both users.
    EXPECT_EQ(work.services[0].dataStoreID, work.services[1].dataStoreID);
}

// --- Realm helpers -------------------------------------------------------------------------------------

ServiceInstance serviceNamed(const char* name, std::optional<Uuid> group)
{
    ServiceInstance service;
    service.name = name;
    service.typeID = "custom";
    service.groupID = group;
    return service;
}

// Unlike decoding, sanitize() only orders: a reference to a group that does not exist is ranked
// with the ungrouped services but stays in place.
TEST(Realm, SanitizeOrdersByGroupRankAndKeepsTiesInOrder)
{
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    const Uuid gone = Uuid::random();
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::optional<Uuid>>> services;
        std::vector<std::string> expected;
    };
    // The group list is B, then A. In the case with ties, a1 b1 a2 b2 a3 becomes b1 b2 a1 a2 a3: B
    // moves ahead, and within a group the former order holds, so the sort has to be stable.
    const Case cases[] = {
        { "empty", {}, {} },
        { "mixed", { { "a1", a }, { "u1", {} }, { "b1", b }, { "u2", {} } }, { "u1", "u2", "b1", "a1" } },
        { "ties keep their order", { { "a1", a }, { "b1", b }, { "a2", a }, { "b2", b }, { "a3", a } },
            { "b1", "b2", "a1", "a2", "a3" } },
        { "unknown group ranks with the ungrouped", { { "a1", a }, { "x1", gone }, { "u1", {} } },
            { "x1", "u1", "a1" } },
        { "already ordered", { { "u1", {} }, { "x1", gone }, { "b1", b }, { "a1", a } },
            { "u1", "x1", "b1", "a1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Realm realm;
        // B stands before A on purpose, so that sorting by name would give a different result from
        // sorting by position.
        realm.groups = { ServiceGroup { b, "B", false }, ServiceGroup { a, "A", false } };
        for (const auto& [name, group] : c.services)
            realm.services.push_back(serviceNamed(name, group));
        realm.sanitize();
        EXPECT_EQ(names(realm.services), c.expected);
        for (const auto& service : realm.services) {
            // Names that start with "x" mark the services whose group is missing from the realm.
            if (service.name[0] == 'x') {
                EXPECT_EQ(service.groupID, gone) << "sanitize does not clear unknown groups";
            }
        }
    }
}

TEST(Realm, SanitizeLeavesAnOrderedListAlone)
{
    Realm realm;
    const Uuid a = Uuid::random();
    realm.groups = { ServiceGroup { a, "A", false } };
    realm.services = { serviceNamed("u1", {}), serviceNamed("a1", a), serviceNamed("a2", a) };
    // Taken before the call. A list that was rebuilt with equal contents would pass the comparison
    // of values but have a different buffer.
    const ServiceInstance* storage = realm.services.data();
    const Realm before = realm;
    realm.sanitize();
    EXPECT_EQ(realm, before);
    EXPECT_EQ(realm.services.data(), storage) << "the list must not be replaced";
}

TEST(Realm, ServicesInGroupSelectsByOptionalGroup)
{
    // sanitize() is not called here, so the list stays mixed. The selection must work on an
    // unordered list and keep the order it finds.
    Realm realm;
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    realm.services = { serviceNamed("a1", a), serviceNamed("u1", {}), serviceNamed("b1", b),
        serviceNamed("a2", a), serviceNamed("u2", {}) };
    // No group is a selection of its own and means the ungrouped services, not all of them.
    EXPECT_EQ(names(realm.servicesInGroup(std::nullopt)), (std::vector<std::string> { "u1", "u2" }));
    EXPECT_EQ(names(realm.servicesInGroup(a)), (std::vector<std::string> { "a1", "a2" }));
    EXPECT_EQ(names(realm.servicesInGroup(b)), (std::vector<std::string> { "b1" }));
    // An unknown group gives an empty list, not the ungrouped services.
    EXPECT_TRUE(realm.servicesInGroup(Uuid::random()).empty());
}

TEST(Realm, EqualRecordsHashEqually)
{
    AppConfig config = decodeOrFail(fixture("full.json"));
    Realm copy = config.realms[0];
    EXPECT_EQ(copy, config.realms[0]);
    EXPECT_EQ(std::hash<Realm> {}(copy), std::hash<Realm> {}(config.realms[0]));
    // Changes a number three levels down, in the mail account of a service. Equality and hash must
    // both reach that far, or a change to it would go unnoticed by code that compares records.
    copy.services[2].mail->checkInterval += 1;
    EXPECT_NE(copy, config.realms[0]);
    EXPECT_NE(std::hash<Realm> {}(copy), std::hash<Realm> {}(config.realms[0]));
}

// --- writing -------------------------------------------------------------------------------------------

TEST(ConfigJson, WritingOmitsAbsentOptionalsAndWritesEverythingElse)
{
    AppConfig config;
    Realm realm;
    realm.name = "R";
    ServiceInstance service = serviceNamed("plain", std::nullopt);
    realm.services.push_back(service);
    ServiceInstance withMail = serviceNamed("mail", std::nullopt);
    withMail.mail = MailAccount {};
    // One value apart from the defaults, so the test sees that the account's own port is written.
    withMail.mail->imapPort = 143;
    realm.services.push_back(withMail);
    config.realms.push_back(realm);

    std::string text = encodeConfig(config);
    // Absent members are left out, not written as null. The search covers the whole text, so no
    // name in this test may contain the word.
    EXPECT_EQ(text.find("null"), std::string::npos);
    json document = json::parse(text);

    // The parsed object hands out its keys in sorted order whatever the text looks like, so this
    // shows which keys exist. The order in the text is tested separately.
    std::vector<std::string> topKeys;
    for (const auto& [key, value] : document.items())
        topKeys.push_back(key);
    // Both selections are missing from the list because none was set.
    EXPECT_EQ(topKeys, (std::vector<std::string> { "acceptedDisclaimer", "realms", "version" }));

    const json& plain = document["realms"][0]["services"][0];
    for (const char* key : { "variantID", "customURL", "tenant", "groupID", "userAgent", "mail" })
        EXPECT_FALSE(plain.contains(key)) << key;
    for (const char* key : { "isEnabled", "isMuted", "showsBadge", "isEphemeral", "blocksTrackers" })
        EXPECT_TRUE(plain[key].is_boolean()) << key;
    EXPECT_EQ(plain["notificationPreview"], "senderOnly");
    EXPECT_EQ(plain["mediaPolicy"], "ask");

    const json& mail = document["realms"][0]["services"][1]["mail"];
    // An account is written with its full set of eight members, including empty texts and default
    // numbers.
    EXPECT_EQ(mail, json::parse(R"({"displayName":"","email":"","username":"","imapHost":"","imapPort":143,
                                    "smtpHost":"","smtpPort":465,"checkInterval":5})"));

    const json& realmObject = document["realms"][0];
    // Counts id, name, symbol, colour, the two flags, services and groups, so that a member added
    // to the file format is noticed here.
    EXPECT_EQ(realmObject.size(), 8u);
    // A list without entries is written as an empty list, unlike an absent optional.
    EXPECT_EQ(realmObject["groups"], json::array());
}

TEST(ConfigJson, WrittenTextIsIndentedSortedAndEscapesSlashes)
{
    AppConfig config = decodeOrFail(fixture("full.json"));
    std::string text = encodeConfig(config);

    // Looks for the line break, the two blanks of indentation and the blank after the colon
    // together.
    EXPECT_NE(text.find("\n  \"realms\": [\n"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("customURL": "https:\/\/wiki.pellworth.example\/start?lang=de#top")"),
        std::string::npos);
    EXPECT_NE(text.find(R"x("userAgent": "Mozilla\/5.0 (X11; Linux x86_64)")x"), std::string::npos);
    EXPECT_NE(text.find("Büro – Köln"), std::string::npos) << "UTF-8 is written as it is";
    // Visits the slashes one after another and checks the character in front. Reading one position
    // back is possible because the text starts with a brace, so no slash is at position 0.
    for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1))
        ASSERT_EQ(text[at - 1], '\\') << "unescaped slash at " << at;

    // For a service the keys come in ascending order.
    std::size_t service = text.find(R"("customURL")");
    ASSERT_NE(service, std::string::npos);
    // Walks back from a key that is known to belong to the service to the opening brace of its
    // object, from where the keys are searched.
    std::size_t start = text.rfind('{', service);
    std::size_t last = start;
    for (const char* key : { "blocksTrackers", "customURL", "dataStoreID", "id", "isEnabled", "isEphemeral",
             "isMuted", "mediaPolicy", "name", "notificationPreview", "showsBadge", "typeID" }) {
        // Searches from the start of the service, not from the last hit. A key written too early
        // is then found before its predecessor and fails the comparison below.
        std::size_t at = text.find("\"" + std::string(key) + "\"", start);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    std::size_t top = text.find("\"acceptedDisclaimer\"");
    EXPECT_LT(top, text.find("\"realms\""));
    // Searches for the selection and version keys from the end of the text, where the sorted order
    // puts them.
    EXPECT_LT(text.find("\"realms\""), text.rfind("\"selectedRealmID\""));
    EXPECT_LT(text.rfind("\"selectedRealmID\""), text.rfind("\"selectedServiceID\""));
    EXPECT_LT(text.rfind("\"selectedServiceID\""), text.rfind("\"version\""));
}

TEST(ConfigJson, UuidsAreWrittenInUpperCase)
{
    AppConfig config = decodeOrFail(fixture("full.json"));
    std::string text = encodeConfig(config);
    EXPECT_NE(text.find("\"1E0C7A52-3C4B-4D1F-9A5E-0F6B7C8D9E01\""), std::string::npos);
    EXPECT_NE(text.find("\"D0D0D0D0-0000-4000-8000-000000000002\""), std::string::npos);
    EXPECT_NE(text.find("\"9B8A7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C01\""), std::string::npos);
    // The lower-case form of the same realm id must not appear anywhere, whether as an id or as a
    // reference to one.
    EXPECT_EQ(text.find("1e0c7a52"), std::string::npos);
    EXPECT_EQ(text.find("5a1b2c3d"), std::string::npos);
}

TEST(ConfigJson, WrittenDocumentReadsBackTheSame)
{
    AppConfig config = decodeOrFail(fixture("full.json"));
    config.version = -7; // not interpreted, only kept
    // A quote, a backslash and a line break each need an escape in JSON. Decoding moves services
    // into group order, so the realm compares equal only while the added service already stands
    // where that order puts it.
    config.realms[1].services.push_back(serviceNamed("name with \"quotes\", \\ and \n", std::nullopt));
    // An empty text is not the same as no value: it must be written and come back as empty.
    config.realms[1].services.back().tenant = "";
    std::string text = encodeConfig(config);

    AppConfig again = decodeOrFail(text);
    EXPECT_EQ(again.version, -7);
    EXPECT_EQ(again.realms, config.realms);
    EXPECT_EQ(again.selectedRealmID, config.selectedRealmID);
    EXPECT_EQ(again.selectedServiceID, config.selectedServiceID);
    EXPECT_EQ(again.acceptedDisclaimer, config.acceptedDisclaimer);
    // Writing the reread configuration gives the same bytes, so saving again without a change does
    // not alter the file.
    EXPECT_EQ(encodeConfig(again), text);
}

TEST(ConfigJson, TextThatIsNotUtf8CannotBeWritten)
{
    AppConfig config = AppConfig::makeDefault();
    // Neither of these bytes can occur in UTF-8. Writing has to refuse the whole configuration,
    // since dropping or replacing them would change the user's data without notice.
    config.realms[0].name = "\xFF\xFE";
    EXPECT_THROW(encodeConfig(config), ConfigEncodeError);
}

// --- default configuration -----------------------------------------------------------------------------

TEST(AppConfig, DefaultHoldsWorkAndPrivate)
{
    AppConfig config = AppConfig::makeDefault();
    EXPECT_EQ(config.version, 1);
    // Nothing is selected and the disclaimer is not accepted, so a fresh start has to deal with
    // absent selections.
    EXPECT_FALSE(config.selectedRealmID || config.selectedServiceID);
    EXPECT_FALSE(config.acceptedDisclaimer);
    ASSERT_EQ(config.realms.size(), 2u);
    const Realm& work = config.realms[0];
    const Realm& home = config.realms[1];
    EXPECT_EQ(work.name, "Work");
    EXPECT_EQ(work.symbol, "briefcase.fill");
    EXPECT_EQ(work.colorHex, "3D9BE9");
    EXPECT_EQ(home.name, "Private");
    EXPECT_EQ(home.symbol, "house.fill");
    EXPECT_EQ(home.colorHex, "F9A4B4");
    // The two realms need different ids, as selections refer to them by id.
    EXPECT_NE(work.id, home.id);
    // The ids are made anew on each call and are not constants, so two default configurations are
    // not equal.
    EXPECT_NE(work.id, AppConfig::makeDefault().realms[0].id);
    for (const auto& realm : config.realms) {
        EXPECT_FALSE(realm.isMuted || realm.isPaused);
        EXPECT_TRUE(realm.services.empty() && realm.groups.empty());
    }
}

TEST(AppConfig, DefaultNamesAreTranslatedWhenMade)
{
    const char* localeDir = std::getenv("TRELLISBAY_LOCALEDIR");
    // The catalogues are found through this variable. Without it the test is skipped, not failed.
    if (!localeDir)
        GTEST_SKIP() << "TRELLISBAY_LOCALEDIR is not set";
    // In the plain C locale gettext ignores LANGUAGE and returns the texts untranslated, so
    // another locale has to be active first.
    ASSERT_TRUE(std::setlocale(LC_ALL, "C.UTF-8"));
    bindtextdomain("trellisbay", localeDir);
    // Asks for the translations in UTF-8 whatever the locale uses, as the names end up in a JSON
    // document.
    bind_textdomain_codeset("trellisbay", "UTF-8");
    setenv("LANGUAGE", "de", 1);
    AppConfig german = AppConfig::makeDefault();
    // Put back before the first assertion after the call. An assertion that fails leaves the test
    // at once, and later tests would then run in German.
    unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, "C");

    ASSERT_EQ(german.realms.size(), 2u);
    EXPECT_EQ(german.realms[0].name, "Arbeit");
    EXPECT_EQ(german.realms[1].name, "Privat");
    // Stored as made: reading it back later in English keeps the German names.
    AppConfig again = decodeOrFail(encodeConfig(german));
    // By now the locale is the plain one again, so a name that was looked up anew on reading would
    // be "Work".
    EXPECT_EQ(again.realms[0].name, "Arbeit");
}

} // namespace
} // namespace trellisbay::model
