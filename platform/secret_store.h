// Secrets kept by the desktop's password store, one item per service and account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace trellisbay::platform {

// Overwrites memory before handing it back, so that secret bytes do not outlive their buffer.
template <typename T> struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <typename U> WipingAllocator(const WipingAllocator<U>&) noexcept { }

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* pointer, std::size_t count) noexcept;

    template <typename U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

void wipeMemory(void* data, std::size_t size) noexcept;

template <typename T> void WipingAllocator<T>::deallocate(T* pointer, std::size_t count) noexcept
{
    wipeMemory(pointer, count * sizeof(T));
    std::allocator<T>().deallocate(pointer, count);
}

// Secret bytes: the buffer is wiped whenever it is freed, also when it grows.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Identifies one item: the program's area ("service") and the name inside it ("account").
struct SecretQuery {
    std::string service;
    std::string account;

    bool operator==(const SecretQuery&) const = default;
};

enum class SecretStatus {
    ok, // read: the item was found; write and remove: done
    notFound, // no item matches
    unavailable, // the store is missing, locked, did not answer in time or refused the request
    invalid, // the query itself is unusable (empty or not UTF-8); the store was not asked
};

struct SecretResult {
    SecretStatus status = SecretStatus::unavailable;
    std::string error; // what went wrong, for the log; empty for ok and notFound

    bool ok() const { return status == SecretStatus::ok; }
};

struct SecretReadResult {
    SecretStatus status = SecretStatus::unavailable;
    SecretBytes data; // set when status is ok
    std::string error;

    bool ok() const { return status == SecretStatus::ok; }
};

// The store behind the application's passwords. The public calls check the query and hand it to the
// implementation; they may block briefly and are safe from any thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    SecretReadResult read(const SecretQuery& query);
    // Replaces the data of an existing item and keeps its label; otherwise adds an item with the label.
    SecretResult write(
        const SecretQuery& query, std::span<const std::uint8_t> data, const std::string& label);
    // Removes every matching item; notFound when there was none.
    SecretResult remove(const SecretQuery& query);

protected:
    virtual SecretReadResult readItem(const SecretQuery& query) = 0;
    virtual SecretResult writeItem(
        const SecretQuery& query, std::span<const std::uint8_t> data, const std::string& label)
        = 0;
    virtual SecretResult removeItem(const SecretQuery& query) = 0;
};

} // namespace trellisbay::platform
