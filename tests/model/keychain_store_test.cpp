// KeychainStore: the cache behaviour against a counting fake store, the items themselves against the
// harness's gnome-keyring.
#include "model/keychain_store.h"

#include <libsecret/secret.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/secret_store_libsecret.h"
#include "support/test_env.h"

namespace trellisbay::model {
namespace {

using namespace std::chrono_literals;
using platform::SecretQuery;
using platform::SecretStatus;

// The span borrows the string's bytes, so the string must outlive it. A temporary made in a call's
// argument list lives until that call returns, which is why bytesOf("lower") can be passed
// straight to write. The length comes from size(), so NUL bytes inside the text are kept.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// Keeps items in a map under (service, account) and counts calls, which lets a test tell an answer
// from the cache (counter unchanged) from one that was fetched. Nothing here is locked, so two
// threads must not be inside it at once. The overlap tests respect that, because the reading
// thread waits in duringRead while the other one works.
class FakeSecretStore : public platform::SecretStore {
public:
    struct Item {
        std::string data;
        std::string label;
    };

    std::map<std::pair<std::string, std::string>, Item> items;
    SecretStatus failWith = SecretStatus::ok; // anything else: every call fails with it
    // readItem empties this before calling it, so a read started from inside the hook does not run
    // the hook again.
    std::function<void()> duringRead; // runs once, after a read has its answer
    int reads = 0;
    int writes = 0;
    int removes = 0;

    // Plants an item behind KeychainStore's back: no counter moves and no cache learns of it. An
    // item already under the key is replaced, label included.
    void put(const SecretQuery& query, std::string data)
    {
        items[{ query.service, query.account }] = { std::move(data), "" };
    }

protected:
    platform::SecretReadResult readItem(const SecretQuery& query) override
    {
        // Counted before failWith is looked at, so failed calls show in the counters too.
        ++reads;
        // Not found is the default answer. A set failWith overrides it even when the item exists,
        // and only then does the map decide.
        platform::SecretReadResult result { SecretStatus::notFound, {}, {} };
        if (failWith != SecretStatus::ok)
            result = { failWith, {}, "the fake store fails" };
        else if (auto it = items.find({ query.service, query.account }); it != items.end())
            result = { SecretStatus::ok,
                platform::SecretBytes(it->second.data.begin(), it->second.data.end()), {} };
        // The answer is taken; whatever runs now overlaps its way back to the caller.
        if (duringRead)
            std::exchange(duringRead, nullptr)();
        // The data was copied out of the map before the hook ran, so a removal made by the hook
        // does not change this answer.
        return result;
    }

    platform::SecretResult writeItem(
        const SecretQuery& query, std::span<const std::uint8_t> data, const std::string& label) override
    {
        ++writes;
        if (failWith != SecretStatus::ok)
            return { failWith, "the fake store fails" };
        // try_emplace leaves an existing item as it is, so the label of the first write stays and
        // a second write changes only the data on the next line.
        auto [it, added] = items.try_emplace({ query.service, query.account }, Item { {}, label });
        it->second.data.assign(data.begin(), data.end());
        return { SecretStatus::ok, {} };
    }

    platform::SecretResult removeItem(const SecretQuery& query) override
    {
        ++removes;
        if (failWith != SecretStatus::ok)
            return { failWith, "the fake store fails" };
        // erase returns how many entries went, 0 or 1, and that picks between notFound and ok.
        return { items.erase({ query.service, query.account }) ? SecretStatus::ok : SecretStatus::notFound,
            {} };
    }
};

// Runs `work` on another thread; false when it has not finished after a generous wait (a lock held
// across the store call would block it for good).
bool finishesElsewhere(std::function<void()> work)
{
    // The promise is shared because the detached thread may still run after the wait below has
    // timed out and this function has returned. Its own pointer keeps the promise alive for
    // set_value.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // Detached rather than joined: joining blocked work would hang the whole test run instead of
    // returning false.
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return finished.wait_for(10s) == std::future_status::ready;
}

// Ids differ only in their last byte, so 1 and 2 are separate accounts. The hex letters in the
// other bytes matter, because digits alone could not show whether an id is written in upper or
// lower case.
Uuid idNumber(std::uint8_t n)
{
    return Uuid({ 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x46, 0x78, 0x89, 0xAB, 0xCD, 0xEF, 0, 0, 0, n });
}

// KeychainStore is used through static calls, so its store and cache outlast a single test. Many
// tests here use the same id_, and their read counts hold only because installing a store also
// starts an empty cache.
class KeychainStoreCacheTest : public ::testing::Test {
protected:
    void SetUp() override { KeychainStore::setSecretStore(fake_); }
    void TearDown() override { KeychainStore::setSecretStore(nullptr); }

    // The key under which KeychainStore is expected to look. Tests plant data with it before the
    // first read.
    SecretQuery mailItem(const Uuid& id) { return { KeychainStore::mailService, id.str() }; }

    // Google Test builds a new fixture object for each test, so the counters start at 0 and the
    // item map is empty.
    std::shared_ptr<FakeSecretStore> fake_ = std::make_shared<FakeSecretStore>();
    Uuid id_ = idNumber(1);
};

TEST_F(KeychainStoreCacheTest, OnlyTheFirstReadAsksTheStore)
{
    fake_->put(mailItem(id_), "s3cret");
    EXPECT_EQ(KeychainStore::mailPassword(id_), "s3cret");
    EXPECT_EQ(KeychainStore::mailPassword(id_), "s3cret");
    EXPECT_EQ(fake_->reads, 1);

    // A miss is not remembered: the password may be stored later by another program.
    EXPECT_EQ(KeychainStore::mailPassword(idNumber(2)), std::nullopt);
    EXPECT_EQ(KeychainStore::mailPassword(idNumber(2)), std::nullopt);
    // One read from the hit above plus one for each of the two misses: 1 + 2 = 3.
    EXPECT_EQ(fake_->reads, 3);
}

TEST_F(KeychainStoreCacheTest, WritesGoToTheItemOfTheUpperCaseIdAndIntoTheCache)
{
    ASSERT_TRUE(KeychainStore::setMailPassword("first", id_));
    ASSERT_TRUE(KeychainStore::setMailPassword("second", id_));
    EXPECT_EQ(KeychainStore::mailPassword(id_), "second");
    // No read at all: the answer "second" can only come from the cache, which the second write
    // must have updated.
    EXPECT_EQ(fake_->reads, 0);
    EXPECT_EQ(fake_->writes, 2);

    // Two writes but one item, so the second one landed on the same key.
    ASSERT_EQ(fake_->items.size(), 1u);
    const auto& [key, item] = *fake_->items.begin();
    EXPECT_EQ(key.first, "de.pellworth.trellisbay.mail");
    // The adjacent literals join into one text of 36 characters, the id in upper case.
    EXPECT_EQ(key.second,
        "ABCDEF01-2345-4678-89AB-CDEF0000000"
        "1");
    EXPECT_EQ(item.data, "second");
    EXPECT_EQ(item.label, "Trellisbay mail");
}

TEST_F(KeychainStoreCacheTest, AFailedWriteAnswersFalseAndKeepsTheCachedPassword)
{
    ASSERT_TRUE(KeychainStore::setMailPassword("old", id_));
    fake_->failWith = SecretStatus::unavailable;
    EXPECT_FALSE(KeychainStore::setMailPassword("new", id_));
    EXPECT_EQ(KeychainStore::mailPassword(id_), "old");
    // Still 0 reads, so "old" came from the cache. The failed write neither replaced the cached
    // password nor dropped it.
    EXPECT_EQ(fake_->reads, 0);
}

TEST_F(KeychainStoreCacheTest, AfterRemovalTheStoreIsAskedAgainAndHasNothing)
{
    ASSERT_TRUE(KeychainStore::setMailPassword("pw", id_));
    KeychainStore::removeMailPassword(id_);
    EXPECT_EQ(fake_->removes, 1);
    EXPECT_TRUE(fake_->items.empty());
    EXPECT_EQ(KeychainStore::mailPassword(id_), std::nullopt);
    // The removal has to clear the cache as well as the item. This one read is the lookup that
    // followed it; without the clearing the count would be 0 and the old password would come back.
    EXPECT_EQ(fake_->reads, 1);

    // Removing what is not there is harmless.
    KeychainStore::removeMailPassword(id_);
    KeychainStore::removeAppPassword();
    // One removal above and two here, each passed on to the store although nothing was left to
    // remove.
    EXPECT_EQ(fake_->removes, 3);
}

TEST_F(KeychainStoreCacheTest, DataThatIsNotTextYieldsNothingAndIsNotCached)
{
    // Each value breaks UTF-8 or the rule against NUL in its own way: bytes that never occur, a
    // two-byte sequence without its second byte, and two bytes for a character that fits in one.
    // The last case gives its length of 3, since otherwise the string would end at the NUL.
    const std::pair<const char*, std::string> cases[] = {
        { "invalid bytes", "\xFF\xFEpw" },
        { "cut sequence", "pw\xC3" },
        { "overlong form", "\xC0\xAF" },
        { "NUL inside", std::string("p\0w", 3) },
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        // All cases share one fake and one item, so the count starts over for each.
        fake_->reads = 0;
        fake_->put(mailItem(id_), data);
        EXPECT_EQ(KeychainStore::mailPassword(id_), std::nullopt);
        EXPECT_EQ(KeychainStore::mailPassword(id_), std::nullopt);
        // Both calls reached the store, so the rejected data was not remembered, not even as a
        // miss.
        EXPECT_EQ(fake_->reads, 2);
    }
    EXPECT_FALSE(KeychainStore::setMailPassword("\xFF", id_)) << "it could never be read back";
    // The text is checked before the store is called, so the refused password causes no write.
    EXPECT_EQ(fake_->writes, 0);
}

TEST_F(KeychainStoreCacheTest, AnUnavailableStoreYieldsNothingAndIsAskedAgain)
{
    fake_->put(mailItem(id_), "pw");
    fake_->failWith = SecretStatus::unavailable;
    EXPECT_EQ(KeychainStore::mailPassword(id_), std::nullopt);
    fake_->failWith = SecretStatus::ok;
    EXPECT_EQ(KeychainStore::mailPassword(id_), "pw");
    // The failed read counts as one and the successful one as the other, so the outage was not
    // cached as an absent password.
    EXPECT_EQ(fake_->reads, 2);
}

TEST_F(KeychainStoreCacheTest, TheCacheLockIsFreeWhileTheStoreIsAsked)
{
    // Puts the second password into the cache first, so that reading it from the other thread
    // needs the cache alone and not the fake, which is busy at that moment.
    ASSERT_TRUE(KeychainStore::setMailPassword("other", idNumber(2)));
    fake_->put(mailItem(id_), "pw");
    bool otherFinished = false;
    std::optional<std::string> other;
    // Runs inside readItem, while KeychainStore is waiting for its answer. If the cache lock were
    // held across that call, the inner read would block and otherFinished would stay false.
    fake_->duringRead = [&] {
        otherFinished = finishesElsewhere([&] { other = KeychainStore::mailPassword(idNumber(2)); });
    };
    EXPECT_EQ(KeychainStore::mailPassword(id_), "pw");
    // Must end the test on failure, because a thread that has not finished could still write to
    // `other` while the next line reads it.
    ASSERT_TRUE(otherFinished);
    EXPECT_EQ(other, "other");
}

TEST_F(KeychainStoreCacheTest, AReadOverlappingARemovalDoesNotBringThePasswordBack)
{
    fake_->put(mailItem(id_), "pw");
    fake_->duringRead = [&] {
        // The read has its answer from the store; then another thread removes the password.
        ASSERT_TRUE(finishesElsewhere([&] { KeychainStore::removeMailPassword(id_); }));
    };
    // What this call returns is left open, since its answer was taken before the removal. What
    // matters is that it does not put that answer into the cache afterwards.
    KeychainStore::mailPassword(id_);
    EXPECT_EQ(KeychainStore::mailPassword(id_), std::nullopt);
    // The second read shows that the last lookup went to the store and was not answered from a
    // cache entry left by the first.
    EXPECT_EQ(fake_->reads, 2);
}

TEST_F(KeychainStoreCacheTest, AppPasswordStateTellsAnOutageFromAbsence)
{
    SecretQuery item { KeychainStore::lockService, KeychainStore::appPasswordAccount };
    struct Case {
        const char* name;
        bool stored;
        SecretStatus failWith;
        AppPasswordState expected;
    };
    // The last case stores an item and makes the store fail, so a state of absent would be plainly
    // wrong. It also follows the present case directly, so it passes only if the state is not
    // carried over from the call before.
    const Case cases[] = {
        { "no item", false, SecretStatus::ok, AppPasswordState::absent },
        { "item", true, SecretStatus::ok, AppPasswordState::present },
        { "store unavailable", true, SecretStatus::unavailable, AppPasswordState::unavailable },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_->items.clear();
        if (c.stored)
            fake_->put(item, std::string(48, '\x01'));
        fake_->failWith = c.failWith;
        EXPECT_EQ(KeychainStore::appPasswordState(), c.expected);
        // The yes-or-no form cannot express an outage: it is false both for absent and for
        // unavailable.
        EXPECT_EQ(KeychainStore::hasAppPassword(), c.expected == AppPasswordState::present);
    }
}

// ---- Through libsecret and the harness's keyring ----------------------------------------------------

std::vector<std::string> labelsInDefaultCollection(const SecretQuery& query)
{
    // Built once, on the first call. The empty braces zero the whole struct, and the null name
    // after the two attributes is what ends the list for libsecret. The function returns one label
    // for each matching item, so the length of its result also tells whether an item was
    // duplicated. Any error adds a test failure, so an empty result cannot pass for "nothing
    // stored".
    static SecretSchema schema = [] {
        SecretSchema s {};
        s.name = platform::SecretStoreLibsecret::schemaName;
        s.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return {};
    }
    // This can return null without setting an error, when no collection has the default alias.
    // Hence the check on error before its message is used, and g_clear_error, which accepts a null
    // error.
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (!collection) {
        ADD_FAILURE() << (error ? error->message : "no default collection");
        g_clear_error(&error);
        return {};
    }
    GHashTable* attributes = secret_attributes_build(
        &schema, "service", query.service.c_str(), "account", query.account.c_str(), nullptr);
    // SECRET_SEARCH_ALL is needed because the search otherwise stops at the first match and would
    // hide a second item with the same attributes.
    GList* found
        = secret_collection_search_sync(collection, &schema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
    // An empty list is a null pointer, so only the error tells a failed search from one without
    // matches.
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return {};
    }
    std::vector<std::string> labels;
    for (GList* node = found; node; node = node->next) {
        // The label is a fresh copy owned by the caller, so it goes into the vector before being
        // freed.
        gchar* label = secret_item_get_label(SECRET_ITEM(node->data));
        labels.emplace_back(label ? label : "");
        g_free(label);
    }
    // Frees the list nodes and drops the reference held on each item.
    g_list_free_full(found, g_object_unref);
    return labels;
}

// The real libsecret store, with a suffix on every service name that keeps this run's items apart
// from those of tests running at the same time (the app password item has a fixed name).
class SeparateItemsStore : public platform::SecretStore {
public:
    // Public so that tests can look up items in the keyring directly. Do not pass its result back
    // to this store's read, write or remove, which add the suffix themselves and would then add it
    // twice.
    SecretQuery real(SecretQuery query) const
    {
        query.service += suffix_;
        return query;
    }

protected:
    platform::SecretReadResult readItem(const SecretQuery& query) override
    {
        return store_.read(real(query));
    }
    platform::SecretResult writeItem(
        const SecretQuery& query, std::span<const std::uint8_t> data, const std::string& label) override
    {
        return store_.write(real(query), data, label);
    }
    platform::SecretResult removeItem(const SecretQuery& query) override
    {
        return store_.remove(real(query));
    }

private:
    platform::SecretStoreLibsecret store_;
    // Drawn once per store object, so all calls through one store agree on it and each test gets
    // its own.
    std::string suffix_ = ".test-" + Uuid::random().str();
};

class KeychainStoreKeyringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TRELLISBAY_REQUIRE_PEER("TRELLISBAY_TEST_SECRET_SERVICE");
        KeychainStore::setSecretStore(store_);
    }

    // The items must go while store_ is still installed, since only it knows this run's suffix;
    // uninstalling comes last.
    void TearDown() override
    {
        KeychainStore::removeMailPassword(id_);
        // KeychainStore looks under the upper-case id only, so the lower-case item has to be
        // removed from the store directly.
        store_->remove({ KeychainStore::mailService, lowerId() });
        KeychainStore::removeAppPassword();
        KeychainStore::setSecretStore(nullptr);
    }

    std::string lowerId() const
    {
        gchar* lower = g_ascii_strdown(id_.str().c_str(), -1);
        std::string text = lower;
        g_free(lower);
        return text;
    }

    std::shared_ptr<SeparateItemsStore> store_ = std::make_shared<SeparateItemsStore>();
    Uuid id_ = Uuid::random();
};

TEST_F(KeychainStoreKeyringTest, MailPasswordIsAddedWithItsLabelAndUpdatedInPlace)
{
    auto item = store_->real({ KeychainStore::mailService, id_.str() });
    ASSERT_TRUE(KeychainStore::setMailPassword("first", id_));
    EXPECT_EQ(labelsInDefaultCollection(item), std::vector<std::string> { "Trellisbay mail" });
    ASSERT_TRUE(KeychainStore::setMailPassword("zweites Passwort ✓", id_));
    // Again exactly one label: the second write changed the existing item instead of adding
    // another beside it.
    EXPECT_EQ(labelsInDefaultCollection(item), std::vector<std::string> { "Trellisbay mail" });

    // A fresh cache reads what the keyring holds.
    KeychainStore::setSecretStore(store_);
    EXPECT_EQ(KeychainStore::mailPassword(id_), "zweites Passwort ✓");

    KeychainStore::removeMailPassword(id_);
    EXPECT_TRUE(labelsInDefaultCollection(item).empty());
    EXPECT_EQ(KeychainStore::mailPassword(id_), std::nullopt);
}

TEST_F(KeychainStoreKeyringTest, OnlyTheUpperCaseIdIsTheAccount)
{
    ASSERT_TRUE(store_->write({ KeychainStore::mailService, lowerId() }, bytesOf("lower"), "x").ok());
    // The write above succeeded under the lower-case spelling, so finding nothing shows that the
    // lookup neither folds case nor tries a second spelling.
    EXPECT_EQ(KeychainStore::mailPassword(id_), std::nullopt);
}

TEST_F(KeychainStoreKeyringTest, StoredDataThatIsNotTextYieldsNothing)
{
    ASSERT_TRUE(store_->write({ KeychainStore::mailService, id_.str() }, bytesOf("\xFF\xFE"), "x").ok());
    EXPECT_EQ(KeychainStore::mailPassword(id_), std::nullopt);
}

TEST_F(KeychainStoreKeyringTest, AppPasswordRecordRoundTripsByteExact)
{
    KeychainStore::removeAppPassword();
    EXPECT_EQ(KeychainStore::appPasswordState(), AppPasswordState::absent);

    // Every third byte from index 0 is NUL and the others are 0xFF - i, from 0xFE at index 1 down
    // to 0xD0 at index 47. Code that treated the record as a C string would see length 0, and code
    // that demanded UTF-8 would reject it.
    std::array<std::uint8_t, 48> record {};
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 0xFF - i); // NULs and high bytes
    ASSERT_TRUE(KeychainStore::saveAppPassword(record));
    EXPECT_EQ(labelsInDefaultCollection(
                  store_->real({ KeychainStore::lockService, KeychainStore::appPasswordAccount })),
        std::vector<std::string> { "Trellisbay app lock" });

    auto read = KeychainStore::readData(KeychainStore::lockService, KeychainStore::appPasswordAccount);
    ASSERT_TRUE(read.has_value());
    // With both end iterators given, std::equal compares the lengths too, so a shortened record
    // fails.
    EXPECT_TRUE(std::equal(read->begin(), read->end(), record.begin(), record.end()));
    EXPECT_EQ(KeychainStore::appPasswordState(), AppPasswordState::present);
    EXPECT_TRUE(KeychainStore::hasAppPassword());

    KeychainStore::removeAppPassword();
    EXPECT_EQ(KeychainStore::appPasswordState(), AppPasswordState::absent);
    EXPECT_EQ(
        KeychainStore::readData(KeychainStore::lockService, KeychainStore::appPasswordAccount), std::nullopt);
    KeychainStore::removeAppPassword(); // again: harmless
}

} // namespace
} // namespace trellisbay::model
