/*
 * Keeps secrets in the desktop's Secret Service, with one Call object per operation that carries
 * the deadline and the proxy. readItem, writeItem and removeItem follow the same path: create a
 * Call, get the service from it, search for matching items, then act on the list. A thread in the
 * Call cancels the shared cancellable at the deadline, which makes a blocking libsecret call
 * return with an error. The proxy stays in the store between operations and is dropped by fail(),
 * so a later operation connects again. It is a SecretService subclass whose prompt methods return
 * an error in place of a dialog.
 */
#include "platform/secret_store_libsecret.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <thread>
#include <utility>

namespace trellisbay::platform {

namespace {

constexpr const char* contentType = "application/octet-stream";

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Drops the reference to each item as well as the list nodes. A null list is GLib's empty list, so
// `!items` means that nothing matched.
struct ObjectListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;

const SecretSchema* itemSchema()
{
    // Built once, on first use, and kept for the life of the process. The attribute slots after
    // the second stay zeroed, which marks the end of the list.
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = SecretStoreLibsecret::schemaName;
        s.flags = SECRET_SCHEMA_NONE; // searches match the schema name too
        s.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        s.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return s;
    }();
    return &schema;
}

HashTablePtr attributesOf(const SecretQuery& query)
{
    // The table borrows the query's strings; it must not outlive the call.
    HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
    // The table has no destroy functions, so releasing it leaves the literals and the query's
    // strings alone.
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(query.service.c_str()));
    g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(query.account.c_str()));
    return table;
}

std::string messageOf(const GError* error, const char* fallback)
{
    return error && error->message ? std::string(error->message) : std::string(fallback);
}

} // namespace

// A Secret Service proxy that turns every prompt into an error. Prompts are how the service asks the
// user to unlock a keyring or to create one; a synchronous call would otherwise wait for the dialog
// (or forever, where nobody can see it).
extern "C" {

struct TrellisbayNoPromptService {
    SecretService parent_instance;
};

struct TrellisbayNoPromptServiceClass {
    SecretServiceClass parent_class;
};

// Generates trellisbay_no_prompt_service_get_type(), which service() passes to libsecret, and ties
// in the class_init and init functions defined further down under these exact names.
G_DEFINE_TYPE(TrellisbayNoPromptService, trellisbay_no_prompt_service, SECRET_TYPE_SERVICE)

} // extern "C"

namespace {

void dismissAndRefuse(SecretPrompt* prompt, GError** error)
{
    // Without a reply handler the call goes out as fire-and-forget; the service drops its prompt.
    g_dbus_proxy_call(G_DBUS_PROXY(prompt), "Dismiss", nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
        nullptr, nullptr);
    g_set_error_literal(
        error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "the keyring is locked or wants to ask the user first");
}

GVariant* refusePromptSync(
    SecretService*, SecretPrompt* prompt, GCancellable*, const GVariantType*, GError** error)
{
    dismissAndRefuse(prompt, error);
    return nullptr;
}

void refusePromptAsync(SecretService* self, SecretPrompt* prompt, const GVariantType*,
    GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData)
{
    GTask* task = g_task_new(self, cancellable, callback, userData);
    GError* error = nullptr;
    dismissAndRefuse(prompt, &error);
    // The task takes over `error`, so it is not freed here, and keeps itself alive until its
    // callback has run.
    g_task_return_error(task, error);
    g_object_unref(task);
}

GVariant* refusedPromptFinish(SecretService*, GAsyncResult* result, GError** error)
{
    return static_cast<GVariant*>(g_task_propagate_pointer(G_TASK(result), error));
}

} // namespace

extern "C" {

// Replaces the three prompt entry points of the base class, so blocking and asynchronous callers
// are both refused.
static void trellisbay_no_prompt_service_class_init(TrellisbayNoPromptServiceClass* klass)
{
    auto* serviceClass = SECRET_SERVICE_CLASS(klass);
    serviceClass->prompt_sync = refusePromptSync;
    serviceClass->prompt_async = refusePromptAsync;
    serviceClass->prompt_finish = refusedPromptFinish;
}

static void trellisbay_no_prompt_service_init(TrellisbayNoPromptService*) { }

} // extern "C"

// One operation on the service: the cancellable that ends it at the deadline and the service proxy.
class SecretStoreLibsecret::Call {
public:
    // The time limit starts here and covers the whole operation. With the default 10 s, an opening
    // that takes 4 s and a search that takes 5 s leave 1 s for the write.
    explicit Call(SecretStoreLibsecret& store)
        : store_(store)
        , cancellable_(g_cancellable_new())
    {
        timer_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // The predicate makes an early finish count even when it is set before this thread
            // starts to wait. False means that the deadline passed with finished_ still unset.
            if (!wake_.wait_for(lock, store_.deadline_, [this] { return finished_; })) {
                expired_ = true;
                // Cancelling runs the cancellable's handlers on this thread, so the mutex is
                // released first. expired_ is already set when the blocked call returns and
                // describe() asks for it.
                lock.unlock();
                g_cancellable_cancel(cancellable_.get());
            }
        });
    }

    // Sets the flag under the mutex so that the timer cannot miss it between its test and its
    // wait. The join keeps the thread from using members that are about to be destroyed.
    ~Call()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
        timer_.join();
    }

    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }

    // The shared proxy, opened when there is none yet; nullptr with `error` set when that fails.
    SecretService* service(std::string& error)
    {
        if (service_)
            return service_.get();
        {
            std::lock_guard lock(store_.mutex_);
            // The Call takes its own reference, so fail() on another thread can drop the store's
            // proxy while this operation goes on using it.
            if (store_.service_)
                service_.reset(SECRET_SERVICE(g_object_ref(store_.service_)));
        }
        if (service_)
            return service_.get();

        GError* raw = nullptr;
        // Opened without holding the store's mutex, since this blocks until the service answers or
        // the deadline cancels it. OPEN_SESSION sets up the session needed to transfer secrets.
        SecretService* opened = secret_service_open_sync(trellisbay_no_prompt_service_get_type(), nullptr,
            SECRET_SERVICE_OPEN_SESSION, cancellable(), &raw);
        ErrorPtr failure(raw);
        if (!opened) {
            error = "the Secret Service is not available: " + describe(failure.get());
            return nullptr;
        }
        service_.reset(opened);
        std::lock_guard lock(store_.mutex_);
        // Two threads may both have opened a proxy. The first to get here shares its own; the
        // other keeps the one it opened for this Call alone.
        if (!store_.service_)
            store_.service_ = SECRET_SERVICE(g_object_ref(opened));
        return service_.get();
    }

    // The items that match `query`, in `items` (none: an empty list). False, with `error` set, when the
    // search itself failed.
    bool search(SecretService* service, const SecretQuery& query, SecretSearchFlags flags,
        ObjectListPtr& items, std::string& error)
    {
        auto attributes = attributesOf(query);
        GError* raw = nullptr;
        // SECRET_SEARCH_ALL asks for every match; without it the search stops at one. A null list
        // can mean no match or a failure, so the error decides between them.
        items.reset(secret_service_search_sync(service, itemSchema(), attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), cancellable(), &raw));
        ErrorPtr failure(raw);
        if (!failure)
            return true;
        error = "the Secret Service search failed: " + fail(failure.get());
        return false;
    }

    // Describes a failed step and forgets the proxy, so that the next call connects afresh (the
    // service may have been restarted, which ends the session the proxy holds).
    std::string fail(const GError* error)
    {
        std::string text = describe(error);
        std::lock_guard lock(store_.mutex_);
        // Another thread may have replaced the shared proxy already, and a newer one is left in
        // place. This Call still holds its reference, so the address compared here cannot have
        // been reused.
        if (store_.service_ && store_.service_ == service_.get()) {
            g_object_unref(store_.service_);
            store_.service_ = nullptr;
        }
        return text;
    }

private:
    std::string describe(const GError* error)
    {
        bool expired;
        {
            std::lock_guard lock(mutex_);
            expired = expired_;
        }
        if (expired)
            return "the Secret Service did not answer within " + std::to_string(store_.deadline_.count())
                + " ms";
        return messageOf(error, "unknown error");
    }

    SecretStoreLibsecret& store_;
    ObjectPtr<GCancellable> cancellable_;
    ObjectPtr<SecretService> service_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    bool expired_ = false;
    std::thread timer_;
};

SecretStoreLibsecret::SecretStoreLibsecret(std::chrono::milliseconds deadline)
    : deadline_(deadline)
{
}

SecretStoreLibsecret::~SecretStoreLibsecret()
{
    if (service_)
        g_object_unref(service_);
}

SecretReadResult SecretStoreLibsecret::readItem(const SecretQuery& query)
{
    Call call(*this);
    std::string error;
    SecretService* service = call.service(error);
    if (!service)
        return { SecretStatus::unavailable, {}, error };

    // No SECRET_SEARCH_UNLOCK: unlocking may prompt. Secrets are loaded for unlocked items only.
    ObjectListPtr items;
    if (!call.search(service, query, SECRET_SEARCH_LOAD_SECRETS, items, error))
        return { SecretStatus::unavailable, {}, error };
    if (!items)
        return { SecretStatus::notFound, {}, {} };

    for (GList* node = items.get(); node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        // A locked match is passed over: with one locked and one unlocked item the unlocked one is
        // returned. If none yields a secret the answer is unavailable, not notFound, because the
        // item does exist.
        if (secret_item_get_locked(item))
            continue;
        ValuePtr value(secret_item_get_secret(item));
        if (!value)
            continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        SecretReadResult result { SecretStatus::ok, {}, {} };
        // Copied by length, so zero bytes inside the secret are kept; the copy must be made before
        // `value` is released.
        result.data.assign(reinterpret_cast<const std::uint8_t*>(bytes),
            reinterpret_cast<const std::uint8_t*>(bytes) + length);
        return result;
    }
    return { SecretStatus::unavailable, {}, "the keyring that holds the item is locked" };
}

SecretResult SecretStoreLibsecret::writeItem(
    const SecretQuery& query, std::span<const std::uint8_t> data, const std::string& label)
{
    Call call(*this);
    std::string error;
    SecretService* service = call.service(error);
    if (!service)
        return { SecretStatus::unavailable, error };

    ObjectListPtr items;
    if (!call.search(service, query, SECRET_SEARCH_NONE, items, error))
        return { SecretStatus::unavailable, error };

    // libsecret copies the bytes into its own memory, which it wipes on release.
    static const gchar empty = '\0';
    // An empty span may carry a null pointer, so a zero-length value gets the address of a real
    // byte.
    const auto* bytes = data.empty() ? &empty : reinterpret_cast<const gchar*>(data.data());
    ValuePtr value(secret_value_new(bytes, static_cast<gssize>(data.size()), contentType));

    GError* raw = nullptr;
    ErrorPtr failure;
    if (!items) {
        secret_service_store_sync(service, itemSchema(), attributesOf(query).get(), SECRET_COLLECTION_DEFAULT,
            label.c_str(), value.get(), call.cancellable(), &raw);
        failure.reset(raw);
        if (failure)
            return { SecretStatus::unavailable, "the item could not be added: " + call.fail(failure.get()) };
        return { SecretStatus::ok, {} };
    }

    // Update every unlocked match in place, so that no older copy can be read later; the labels stay.
    bool updated = false;
    for (GList* node = items.get(); node; node = node->next) {
        auto* item = SECRET_ITEM(node->data);
        if (secret_item_get_locked(item))
            continue;
        raw = nullptr;
        // A failure ends the loop: if the second of three unlocked matches fails, the first
        // already has the new bytes and the third keeps the old ones.
        secret_item_set_secret_sync(item, value.get(), call.cancellable(), &raw);
        failure.reset(raw);
        if (failure)
            return { SecretStatus::unavailable,
                "the item could not be updated: " + call.fail(failure.get()) };
        updated = true;
    }
    if (!updated)
        return { SecretStatus::unavailable, "the keyring that holds the item is locked" };
    return { SecretStatus::ok, {} };
}

SecretResult SecretStoreLibsecret::removeItem(const SecretQuery& query)
{
    Call call(*this);
    std::string error;
    SecretService* service = call.service(error);
    if (!service)
        return { SecretStatus::unavailable, error };

    ObjectListPtr items;
    if (!call.search(service, query, SECRET_SEARCH_NONE, items, error))
        return { SecretStatus::unavailable, error };
    if (!items)
        return { SecretStatus::notFound, {} };

    GError* raw = nullptr;
    ErrorPtr failure;
    for (GList* node = items.get(); node; node = node->next) {
        raw = nullptr;
        // Locked items are tried too. If deleting one calls for a prompt, the proxy refuses it and
        // the error ends the loop, with earlier matches already gone.
        secret_item_delete_sync(SECRET_ITEM(node->data), call.cancellable(), &raw);
        failure.reset(raw);
        if (failure)
            return { SecretStatus::unavailable,
                "the item could not be removed: " + call.fail(failure.get()) };
    }
    return { SecretStatus::ok, {} };
}

} // namespace trellisbay::platform
