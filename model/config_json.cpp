/*
 * Converts an AppConfig to and from JSON text. Decoding checks the nesting depth, lets nlohmann
 * build the tree, then walks it from readAppConfig down through realms, services, groups and mail
 * accounts; the readers carry the path of their value so that an error can name the place. The
 * first problem throws and ends the reading, and decodeConfig turns it into an error text. Absent
 * optional keys keep the defaults of the structs, while repeated service and group ids and
 * dangling group references are repaired. Encoding mirrors this with the toJson overloads and
 * throws ConfigEncodeError when nlohmann cannot write the text.
 */
#include "model/config_json.h"

#include <cstdint>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace trellisbay::model {

namespace {

using nlohmann::json;

// Internal: the first problem found, with the place it was found at.
class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Callers rely on this not returning: readInt ends with a call to it instead of a return value.
[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw ReadFailure(where.empty() ? what : where + ": " + what);
}

// Paths grow step by step: "realms[0]" and the key services give "realms[0].services", to which
// indexPath adds "[2]". The top level has an empty path, so its keys stand without a leading dot.
std::string keyPath(const std::string& where, const char* key)
{
    return where.empty() ? std::string(key) : where + "." + key;
}

std::string indexPath(const std::string& where, std::size_t index)
{
    return where + "[" + std::to_string(index) + "]";
}

// The nlohmann parser itself does not recurse, but the tree it builds from a million "[" costs memory and
// time for nothing: no valid configuration is deeper than a handful of levels.
bool nestingWithin(std::string_view text, int limit)
{
    // Counts brackets without parsing. With a limit of 2, "[[[" fails at the third bracket.
    // Brackets inside strings do not count, hence inString. Malformed text may pass, since the
    // parser reports it afterwards.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the character after a backslash, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// A member that counts as present: null reads as missing.
const json* member(const json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::string readText(const json& value, const std::string& where)
{
    if (!value.is_string())
        fail(where, "expected a string, found " + std::string(value.type_name()));
    return value.get<std::string>();
}

bool readBool(const json& value, const std::string& where)
{
    if (!value.is_boolean())
        fail(where, "expected true or false, found " + std::string(value.type_name()));
    return value.get<bool>();
}

std::int64_t readInt(const json& value, const std::string& where)
{
    // The parser stores a whole number without a minus sign as unsigned, so this branch comes
    // first and checks the upper bound: 9223372036854775807 passes, 9223372036854775808 fails. The
    // is_number_integer test below is also true for unsigned values, so swapping the two would
    // skip the check.
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(where, "the number does not fit into 64 bits");
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // A whole value written as 1.0 is a float too and is refused, as is a negative number below
    // the 64-bit range, which the parser can only hold as a float.
    if (value.is_number_float())
        fail(where, "expected a whole number, found a fraction or a number too large for 64 bits");
    fail(where, "expected a whole number, found " + std::string(value.type_name()));
}

Uuid readUuid(const json& value, const std::string& where)
{
    auto parsed = Uuid::parse(readText(value, where));
    if (!parsed)
        fail(where, "not a UUID in the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX");
    return *parsed;
}

const json& readObject(const json& value, const std::string& where)
{
    if (!value.is_object())
        fail(where, "expected an object, found " + std::string(value.type_name()));
    return value;
}

const json& readArray(const json& value, const std::string& where)
{
    if (!value.is_array())
        fail(where, "expected a list, found " + std::string(value.type_name()));
    return value;
}

std::string requiredText(const json& object, const char* key, const std::string& where)
{
    const json* value = member(object, key);
    if (!value)
        fail(where, std::string("the required key \"") + key + "\" is missing");
    return readText(*value, keyPath(where, key));
}

// Overwrites `target` when the key is present.
void readText(const json& object, const char* key, const std::string& where, std::string& target)
{
    if (const json* value = member(object, key))
        target = readText(*value, keyPath(where, key));
}

// An absent key leaves the optional empty, whereas a stored "" becomes a present, empty text; the
// two stay distinct when written back.
void readText(
    const json& object, const char* key, const std::string& where, std::optional<std::string>& target)
{
    if (const json* value = member(object, key))
        target = readText(*value, keyPath(where, key));
}

void readBool(const json& object, const char* key, const std::string& where, bool& target)
{
    if (const json* value = member(object, key))
        target = readBool(*value, keyPath(where, key));
}

void readInt(const json& object, const char* key, const std::string& where, std::int64_t& target)
{
    if (const json* value = member(object, key))
        target = readInt(*value, keyPath(where, key));
}

template <typename UuidOrOptional>
void readUuid(const json& object, const char* key, const std::string& where, UuidOrOptional& target)
{
    if (const json* value = member(object, key))
        target = readUuid(*value, keyPath(where, key));
}

// A text that names no case keeps the default; a value that is not a text is an error.
template <typename Enum, typename FromRaw>
void readEnum(const json& object, const char* key, const std::string& where, Enum& target, FromRaw fromRaw)
{
    if (const json* value = member(object, key)) {
        // Unknown text, such as a preview mode the table does not list, is dropped here, and the
        // next encode writes the default in its place.
        if (auto parsed = fromRaw(readText(*value, keyPath(where, key))))
            target = *parsed;
    }
}

MailAccount readMailAccount(const json& value, const std::string& where)
{
    const json& object = readObject(value, where);
    // Starts from the struct's defaults, so an account without imapPort keeps 993 and one without
    // smtpPort keeps 465. Even an empty object is therefore accepted as an account.
    MailAccount account;
    readText(object, "displayName", where, account.displayName);
    readText(object, "email", where, account.email);
    readText(object, "username", where, account.username);
    readText(object, "imapHost", where, account.imapHost);
    readInt(object, "imapPort", where, account.imapPort);
    readText(object, "smtpHost", where, account.smtpHost);
    readInt(object, "smtpPort", where, account.smtpPort);
    readInt(object, "checkInterval", where, account.checkInterval);
    return account;
}

ServiceGroup readGroup(const json& value, const std::string& where)
{
    const json& object = readObject(value, where);
    ServiceGroup group;
    group.name = requiredText(object, "name", where);
    // Without a stored id the random one from the struct's initialiser stays. It differs at each
    // reading until the configuration has been written back.
    readUuid(object, "id", where, group.id);
    readBool(object, "isCollapsed", where, group.isCollapsed);
    return group;
}

ServiceInstance readService(const json& value, const std::string& where)
{
    const json& object = readObject(value, where);
    ServiceInstance service;
    service.typeID = requiredText(object, "typeID", where);
    service.name = requiredText(object, "name", where);
    readUuid(object, "id", where, service.id);
    readText(object, "variantID", where, service.variantID);
    readText(object, "customURL", where, service.customURL);
    readText(object, "tenant", where, service.tenant);
    readUuid(object, "groupID", where, service.groupID);
    readBool(object, "isEnabled", where, service.isEnabled);
    readBool(object, "isMuted", where, service.isMuted);
    readBool(object, "showsBadge", where, service.showsBadge);
    readEnum(object, "notificationPreview", where, service.notificationPreview, fromRaw<NotificationPreview>);
    readBool(object, "isEphemeral", where, service.isEphemeral);
    readBool(object, "blocksTrackers", where, service.blocksTrackers);
    readEnum(object, "mediaPolicy", where, service.mediaPolicy, fromRaw<MediaPolicy>);
    readText(object, "userAgent", where, service.userAgent);
    // Required although the struct would supply a random id: a silently invented one would name a
    // different store at each reading.
    const json* dataStore = member(object, "dataStoreID");
    if (!dataStore)
        fail(where, "the required key \"dataStoreID\" is missing");
    service.dataStoreID = readUuid(*dataStore, keyPath(where, "dataStoreID"));
    if (const json* mail = member(object, "mail"))
        service.mail = readMailAccount(*mail, keyPath(where, "mail"));
    return service;
}

// A hand-edited file may repeat an id; sanitize and every table keyed by id need them distinct.
// The first keeps its id, later ones get a fresh random id.
template <typename Record>
void giveRepeatedIdsFreshOnes(std::vector<Record>& records, std::unordered_set<Uuid>& seen)
{
    // insert reports false for an id already in the set, and the loop draws new ids until one is
    // accepted. With ids A, B, A the third record changes. The set is filled along the way, so a
    // set passed in again still knows the ids of earlier calls.
    for (auto& record : records) {
        while (!seen.insert(record.id).second)
            record.id = Uuid::random();
    }
}

Realm readRealm(const json& value, const std::string& where, std::unordered_set<Uuid>& serviceIds)
{
    const json& object = readObject(value, where);
    Realm realm;
    realm.name = requiredText(object, "name", where);
    readUuid(object, "id", where, realm.id);
    readText(object, "symbol", where, realm.symbol);
    readText(object, "colorHex", where, realm.colorHex);
    readBool(object, "isMuted", where, realm.isMuted);
    readBool(object, "isPaused", where, realm.isPaused);
    if (const json* services = member(object, "services")) {
        std::string at = keyPath(where, "services");
        const json& list = readArray(*services, at);
        for (std::size_t i = 0; i < list.size(); ++i)
            realm.services.push_back(readService(list[i], indexPath(at, i)));
    }
    if (const json* groups = member(object, "groups")) {
        std::string at = keyPath(where, "groups");
        const json& list = readArray(*groups, at);
        for (std::size_t i = 0; i < list.size(); ++i)
            realm.groups.push_back(readGroup(list[i], indexPath(at, i)));
    }

    // Done before the group references are checked, so a service naming a repeated group stays with the
    // first, and before sanitize, which compares service ids to see whether the order changed.
    std::unordered_set<Uuid> groupIds;
    // Group ids start from an empty set for each realm, while serviceIds comes from the caller and
    // grows from realm to realm.
    giveRepeatedIdsFreshOnes(realm.groups, groupIds);
    giveRepeatedIdsFreshOnes(realm.services, serviceIds);

    // A reference to a group this realm does not have is cleared, so the service counts as
    // ungrouped. This has to happen before sanitize, which orders the services by their group.
    for (auto& service : realm.services) {
        if (service.groupID && !groupIds.contains(*service.groupID))
            service.groupID.reset();
    }
    realm.sanitize();
    return realm;
}

AppConfig readAppConfig(const json& document)
{
    const json& object = readObject(document, "");
    AppConfig config;
    // The version is carried along, not used to choose a way of reading. Keys no reader asks for
    // are ignored and do not return when the configuration is encoded.
    readInt(object, "version", "", config.version);
    if (const json* realms = member(object, "realms")) {
        // Service ids key sessions, mailboxes and passwords across all realms, so they must be unique
        // document-wide. Repeated data store ids are kept: two services may share one store.
        std::unordered_set<Uuid> serviceIds;
        // Reading in stored order decides who keeps a shared id: if realms[0] and realms[1] both
        // hold a service with id A, the one in realms[1] gets a new id.
        const json& list = readArray(*realms, "realms");
        for (std::size_t i = 0; i < list.size(); ++i)
            config.realms.push_back(readRealm(list[i], indexPath("realms", i), serviceIds));
    }
    readUuid(object, "selectedRealmID", "", config.selectedRealmID);
    readUuid(object, "selectedServiceID", "", config.selectedServiceID);
    readBool(object, "acceptedDisclaimer", "", config.acceptedDisclaimer);

    return config;
}

json toJson(const MailAccount& account)
{
    return json { { "displayName", account.displayName }, { "email", account.email },
        { "username", account.username }, { "imapHost", account.imapHost }, { "imapPort", account.imapPort },
        { "smtpHost", account.smtpHost }, { "smtpPort", account.smtpPort },
        { "checkInterval", account.checkInterval } };
}

json toJson(const ServiceGroup& group)
{
    return json { { "id", group.id.str() }, { "name", group.name }, { "isCollapsed", group.isCollapsed } };
}

json toJson(const ServiceInstance& service)
{
    // Each inner pair starts with a text, which is what makes nlohmann build an object and not a
    // list. The keys listed here are always written; the optional ones below are added only when
    // set, so an empty optional is left out, not written as null.
    json object { { "id", service.id.str() }, { "typeID", service.typeID }, { "name", service.name },
        { "isEnabled", service.isEnabled }, { "isMuted", service.isMuted },
        { "showsBadge", service.showsBadge },
        { "notificationPreview", std::string(rawText(service.notificationPreview)) },
        { "isEphemeral", service.isEphemeral }, { "blocksTrackers", service.blocksTrackers },
        { "mediaPolicy", std::string(rawText(service.mediaPolicy)) },
        { "dataStoreID", service.dataStoreID.str() } };
    if (service.variantID)
        object["variantID"] = *service.variantID;
    if (service.customURL)
        object["customURL"] = *service.customURL;
    if (service.tenant)
        object["tenant"] = *service.tenant;
    if (service.groupID)
        object["groupID"] = service.groupID->str();
    if (service.userAgent)
        object["userAgent"] = *service.userAgent;
    if (service.mail)
        object["mail"] = toJson(*service.mail);
    return object;
}

json toJson(const Realm& realm)
{
    // Made as an explicit array so that a realm without services is written as []; a default json
    // value would come out as null.
    json services = json::array();
    for (const auto& service : realm.services)
        services.push_back(toJson(service));
    json groups = json::array();
    for (const auto& group : realm.groups)
        groups.push_back(toJson(group));
    return json { { "id", realm.id.str() }, { "name", realm.name }, { "symbol", realm.symbol },
        { "colorHex", realm.colorHex }, { "isMuted", realm.isMuted }, { "isPaused", realm.isPaused },
        { "services", std::move(services) }, { "groups", std::move(groups) } };
}

json toJson(const AppConfig& config)
{
    json realms = json::array();
    for (const auto& realm : config.realms)
        realms.push_back(toJson(realm));
    json object { { "version", config.version }, { "realms", std::move(realms) },
        { "acceptedDisclaimer", config.acceptedDisclaimer } };
    // An empty selection is left out, and readUuid then leaves the optional empty again.
    if (config.selectedRealmID)
        object["selectedRealmID"] = config.selectedRealmID->str();
    if (config.selectedServiceID)
        object["selectedServiceID"] = config.selectedServiceID->str();
    return object;
}

} // namespace

ConfigDecoding decodeConfig(std::string_view text)
{
    ConfigDecoding result;
    if (!nestingWithin(text, kMaxConfigNesting)) {
        result.error
            = "lists and objects are nested deeper than " + std::to_string(kMaxConfigNesting) + " levels";
        return result;
    }
    try {
        // The assignment happens after readAppConfig has returned, so a failure halfway leaves
        // result.config untouched and sets error alone. Syntax errors arrive as json::exception,
        // wrong content as ReadFailure; neither type derives from the other, hence two handlers.
        result.config = readAppConfig(json::parse(text));
    } catch (const ReadFailure& failure) {
        result.error = failure.what();
    } catch (const json::exception& failure) {
        result.error = failure.what();
    }
    return result;
}

std::string encodeConfig(const AppConfig& config)
{
    std::string text;
    // The strict handler throws on text that is not valid UTF-8 instead of replacing bytes, so a
    // bad name stops the encoding and does not reach the result altered.
    try {
        // nlohmann's default object keeps its keys sorted, which gives the ascending order at every level.
        text = toJson(config).dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception& failure) {
        throw ConfigEncodeError(failure.what());
    }
    // Outside strings JSON text holds no "/", so every one belongs to a string and may be escaped.
    std::string escaped;
    // Leaves room for one slash in sixteen characters: 1600 bytes reserve 1700. More slashes only
    // cost a reallocation.
    escaped.reserve(text.size() + text.size() / 16);
    // The text a/b becomes a\/b, which a JSON parser reads back as a/b, so decoding needs no
    // counterpart to this loop.
    for (char c : text) {
        if (c == '/')
            escaped += "\\/";
        else
            escaped += c;
    }
    escaped += '\n';
    return escaped;
}

} // namespace trellisbay::model
