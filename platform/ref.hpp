#pragma once

#include <memory>

namespace cc {

// A weak reference to an engine-owned object (scene object or component). Once the object
// is destroyed (at the end of the frame in which it was asked to be), the reference reads
// as empty.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& p) : ptr_(p) {}
    template <class U>
    Ref(const Ref<U>& other) : ptr_(other.Weak()) {}
    Ref(T* raw) {
        if (raw != nullptr) {
            ptr_ = std::static_pointer_cast<T>(raw->shared_from_this());
        }
    }

    T* Get() const {
        if (ptr_.expired()) {
            return nullptr;
        }
        return ptr_.lock().get();
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* raw) const { return Get() == raw; }
    void Reset() { ptr_.reset(); }
    const std::weak_ptr<T>& Weak() const { return ptr_; }

private:
    std::weak_ptr<T> ptr_;
};

}  // namespace cc
