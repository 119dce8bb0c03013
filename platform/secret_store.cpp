/*
 * Checks requests before they reach the store behind SecretStore. Each public call validates its
 * query first and returns `invalid` with the reason if that fails; otherwise the protected virtual
 * of the same purpose does the work and its result is passed on unchanged. Implementations can
 * therefore rely on non-empty UTF-8 names when called this way.
 */
#include "platform/secret_store.h"

#include <glib.h>
#include <string.h>

#include <optional>

namespace trellisbay::platform {

namespace {

bool isText(const std::string& text)
{
    // With an explicit length GLib also rejects NUL bytes, which D-Bus strings cannot carry.
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// Returns the first problem found, or nothing for a usable query.
std::optional<std::string> queryProblem(const SecretQuery& query)
{
    if (query.service.empty())
        return "the service name is empty";
    if (query.account.empty())
        return "the account name is empty";
    if (!isText(query.service) || !isText(query.account))
        return "the service or account name is not UTF-8 text";
    return std::nullopt;
}

} // namespace

void wipeMemory(void* data, std::size_t size) noexcept
{
    // explicit_bzero() is not optimised away, even when the buffer is freed right afterwards.
    if (data && size > 0)
        explicit_bzero(data, size);
}

SecretReadResult SecretStore::read(const SecretQuery& query)
{
    if (auto problem = queryProblem(query))
        return { SecretStatus::invalid, {}, *problem };
    return readItem(query);
}

SecretResult SecretStore::write(
    const SecretQuery& query, std::span<const std::uint8_t> data, const std::string& label)
{
    if (auto problem = queryProblem(query))
        return { SecretStatus::invalid, *problem };
    // An empty label passes; only the names must be non-empty.
    if (!isText(label))
        return { SecretStatus::invalid, "the label is not UTF-8 text" };
    return writeItem(query, data, label);
}

SecretResult SecretStore::remove(const SecretQuery& query)
{
    if (auto problem = queryProblem(query))
        return { SecretStatus::invalid, *problem };
    return removeItem(query);
}

} // namespace trellisbay::platform
