// An owning, copyable reference to a plain GObject of the C libraries (WebKit, GIO).
#pragma once

#include <glib-object.h>

#include <utility>

namespace trellisbay::platform {

template <typename T> class GRef {
public:
    GRef() = default;
    GRef(std::nullptr_t) { }
    GRef(const GRef& other)
        : object_(other.object_)
    {
        if (object_)
            g_object_ref(object_);
    }
    GRef(GRef&& other) noexcept
        : object_(std::exchange(other.object_, nullptr))
    {
    }
    ~GRef() { reset(); }

    GRef& operator=(GRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }

    // Takes over a reference that the caller owns (a `_new` result or a floating widget sunk by the caller).
    static GRef adopt(T* object)
    {
        GRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of our own; floating references are sunk.
    static GRef retain(T* object)
    {
        GRef ref;
        ref.object_ = object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr;
        return ref;
    }

    void reset()
    {
        if (object_)
            g_object_unref(std::exchange(object_, nullptr));
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const GRef& other) const { return object_ == other.object_; }

private:
    T* object_ = nullptr;
};

} // namespace trellisbay::platform
