/*
 * Reads, writes and removes mail passwords and the app lock record through a replaceable secret
 * store. Mail passwords also pass through a cache in one shared State: a lookup tries the cache,
 * then asks the store with the mutex released and locks again to cache the answer. The change
 * counter, compared across that gap, decides whether caching is still allowed. The app lock record
 * bypasses the cache. Reads and removals treat a missing item as normal and log other failures.
 */
#include "model/keychain_store.h"

#include <glib.h>
#include <string.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "model/i18n.h"
#include "platform/secret_store_libsecret.h"

namespace trellisbay::model {

namespace {

// explicit_bzero is not optimised away, as a plain memset just before a free may be. The length
// stays the same; the characters become zero bytes.
void wipe(std::string& text)
{
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
}

// The store and the cache of mail passwords, made on first use and kept for the whole run.
//
// `changes` counts the writes and removals that have begun. A read or write puts a password into the
// cache only when no other change began while it was asking the store, so a late answer can never
// bring back a password that was replaced or removed meanwhile.
struct State {
    std::mutex mutex;
    std::shared_ptr<platform::SecretStore> store;
    std::map<Uuid, std::string> passwords;
    std::uint64_t changes = 0;

    ~State()
    {
        for (auto& [id, password] : passwords)
            wipe(password);
    }
};

State& state()
{
    static State shared;
    return shared;
}

// The caller must hold the mutex, here and in remember and storeLocked; it is not recursive, so
// they must not lock it themselves.
void forget(State& s, const Uuid& id)
{
    if (auto it = s.passwords.find(id); it != s.passwords.end()) {
        wipe(it->second);
        s.passwords.erase(it);
    }
}

// The old text is wiped before the assignment, which may free its buffer to make room for a longer
// one. A new id starts with an empty entry, where the wipe does nothing.
void remember(State& s, const Uuid& id, const std::string& password)
{
    auto& entry = s.passwords[id];
    wipe(entry);
    entry = password;
}

// The returned shared_ptr keeps the store alive for a caller that uses it after unlocking, even if
// setSecretStore swaps it meanwhile. An empty slot, also after a null was set, is filled with the
// libsecret store.
std::shared_ptr<platform::SecretStore> storeLocked(State& s)
{
    if (!s.store)
        s.store = std::make_shared<platform::SecretStoreLibsecret>();
    return s.store;
}

std::shared_ptr<platform::SecretStore> currentStore()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return storeLocked(s);
}

bool isText(std::span<const std::uint8_t> bytes)
{
    // With an explicit length GLib also rejects NUL bytes.
    return g_utf8_validate(
        reinterpret_cast<const gchar*>(bytes.data()), static_cast<gssize>(bytes.size()), nullptr);
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

platform::SecretQuery mailQuery(const Uuid& id)
{
    return KeychainStore::query(KeychainStore::mailService, id.str());
}

platform::SecretQuery appPasswordQuery()
{
    return KeychainStore::query(KeychainStore::lockService, KeychainStore::appPasswordAccount);
}

// Failures are logged with the store's description; it names the item, never its data.
void logFailure(const char* what, const platform::SecretQuery& query, const std::string& error)
{
    g_warning(
        "Trellisbay: %s (%s, %s): %s", what, query.service.c_str(), query.account.c_str(), error.c_str());
}

} // namespace

void KeychainStore::setSecretStore(std::shared_ptr<platform::SecretStore> store)
{
    auto& s = state();
    // Declared before the lock and so destroyed after it: if this is the last reference, the old
    // store is torn down with the mutex free.
    std::shared_ptr<platform::SecretStore> previous;
    std::lock_guard lock(s.mutex);
    previous = std::exchange(s.store, std::move(store));
    for (auto& [id, password] : s.passwords)
        wipe(password);
    s.passwords.clear();
    // Keeps requests still running on the old store from caching their answers.
    ++s.changes;
}

platform::SecretQuery KeychainStore::query(std::string service, std::string account)
{
    return { std::move(service), std::move(account) };
}

std::optional<platform::SecretBytes> KeychainStore::readData(
    const std::string& service, const std::string& account)
{
    auto q = query(service, account);
    auto result = currentStore()->read(q);
    if (result.status == platform::SecretStatus::ok)
        return std::move(result.data);
    if (result.status != platform::SecretStatus::notFound)
        logFailure("secret not read", q, result.error);
    return std::nullopt;
}

std::optional<std::string> KeychainStore::mailPassword(const Uuid& serviceId)
{
    auto& s = state();
    std::shared_ptr<platform::SecretStore> store;
    std::uint64_t changes;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.passwords.find(serviceId); it != s.passwords.end())
            return it->second;
        // Store and counter are taken under the same lock, so they belong together. If the counter
        // is 4 here and a write makes it 5 before the answer comes, the password is returned but
        // not cached.
        store = storeLocked(s);
        changes = s.changes;
    }

    auto q = mailQuery(serviceId);
    auto result = store->read(q);
    if (result.status != platform::SecretStatus::ok) {
        if (result.status != platform::SecretStatus::notFound)
            logFailure("mail password not read", q, result.error);
        return std::nullopt;
    }
    if (!isText(result.data)) {
        logFailure("mail password not read", q, "the stored data is not UTF-8 text");
        return std::nullopt;
    }
    std::string password(result.data.begin(), result.data.end());

    std::lock_guard lock(s.mutex);
    if (s.changes == changes)
        remember(s, serviceId, password);
    return password;
}

bool KeychainStore::setMailPassword(const std::string& password, const Uuid& serviceId)
{
    auto q = mailQuery(serviceId);
    if (!isText(bytesOf(password))) {
        // It could be stored, but never read back as a password.
        logFailure("mail password not saved", q, "the password is not UTF-8 text");
        return false;
    }

    auto& s = state();
    std::shared_ptr<platform::SecretStore> store;
    std::uint64_t changes;
    {
        std::lock_guard lock(s.mutex);
        store = storeLocked(s);
        // The write counts itself and keeps that number: from 4 it holds 5. Still 5 afterwards
        // means no other change began; 6 means one did, for whichever id, and the entry is dropped
        // because either write may have reached the store last.
        changes = ++s.changes;
    }

    auto result = store->write(q, bytesOf(password), tr("Trellisbay mail"));
    if (!result.ok()) {
        logFailure("mail password not saved", q, result.error);
        return false;
    }

    std::lock_guard lock(s.mutex);
    if (s.changes == changes)
        remember(s, serviceId, password);
    else
        forget(s, serviceId); // another change ran meanwhile; the next read asks the store
    return true;
}

void KeychainStore::removeMailPassword(const Uuid& serviceId)
{
    auto& s = state();
    std::shared_ptr<platform::SecretStore> store;
    {
        std::lock_guard lock(s.mutex);
        // Dropped before the store is asked, so a lookup from now on no longer gets this copy,
        // even if the removal fails.
        forget(s, serviceId);
        store = storeLocked(s);
        ++s.changes;
    }

    auto q = mailQuery(serviceId);
    auto result = store->remove(q);
    if (!result.ok() && result.status != platform::SecretStatus::notFound)
        logFailure("mail password not removed", q, result.error);

    // A read that overlapped the removal may have cached the old password just before it went.
    std::lock_guard lock(s.mutex);
    forget(s, serviceId);
    // Raised a second time for reads that began after the first increment: one that took 5 and
    // fetched the old password finds 6 and does not cache it.
    ++s.changes;
}

bool KeychainStore::saveAppPassword(std::span<const std::uint8_t> record)
{
    auto q = appPasswordQuery();
    auto result = currentStore()->write(q, record, tr("Trellisbay app lock"));
    if (!result.ok())
        logFailure("application password not saved", q, result.error);
    return result.ok();
}

AppPasswordState KeychainStore::appPasswordState()
{
    auto q = appPasswordQuery();
    auto result = currentStore()->read(q);
    // A status that matches no case also ends as unavailable. A failed read must stay distinct
    // from absent, which would mean that no password is set.
    switch (result.status) {
    case platform::SecretStatus::ok:
        return AppPasswordState::present;
    case platform::SecretStatus::notFound:
        return AppPasswordState::absent;
    case platform::SecretStatus::unavailable:
    case platform::SecretStatus::invalid:
        break;
    }
    logFailure("application password not read", q, result.error);
    return AppPasswordState::unavailable;
}

// False also covers a store that could not be read; appPasswordState tells the two apart.
bool KeychainStore::hasAppPassword()
{
    return appPasswordState() == AppPasswordState::present;
}

void KeychainStore::removeAppPassword()
{
    auto q = appPasswordQuery();
    auto result = currentStore()->remove(q);
    if (!result.ok() && result.status != platform::SecretStatus::notFound)
        logFailure("application password not removed", q, result.error);
}

} // namespace trellisbay::model
