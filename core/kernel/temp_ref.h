// TempRef: a smart reference to an interface or object that releases what it holds.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"

template <class T>
struct TEmptyRefCountPolicy {
    static void AddRef(T* p) { p->AddRef(); }
    static int32_t Release(T* p) { return p->Release(); }
};

template <class T, class Policy = TEmptyRefCountPolicy<T>>
class TempRef {
public:
    TempRef() = default;
    // Takes over the caller's reference.
    explicit TempRef(T* p) : held(p) {}
    // Acquires the interface `iid` of `object`; throws when the object is null or lacks it.
    TempRef(IVLUnknown* object, const TGUID& iid) { AcquireChecked(object, iid); }
    TempRef(const TempRef& other) : held(other.held) {
        if (held) Policy::AddRef(held);
    }
    TempRef& operator=(const TempRef& other) {
        Assign(other.held);
        return *this;
    }
    ~TempRef() { Clear(); }

    // Releases what is held and acquires the interface; false when it is not to be had.
    bool AcquireFrom(IVLUnknown* object, const TGUID& iid) {
        Clear();
        if (object) held = static_cast<T*>(object->AcquireInterface(iid));
        return held != nullptr;
    }
    void AcquireChecked(IVLUnknown* object, const TGUID& iid) {
        if (!object) ThrowError(kStatusMissing);
        if (!AcquireFrom(object, iid)) ThrowMissingInterface(iid);
    }
    // Stores p without AddRef and releases the one held before.
    TempRef& Attach(T* p) {
        T* old = held;
        held = p;
        if (old) Policy::Release(old);
        return *this;
    }
    void Assign(T* p) {
        if (p) Policy::AddRef(p);
        T* old = held;
        held = p;
        if (old) Policy::Release(old);
    }
    void Clear() {
        if (T* old = held) {
            held = nullptr;
            Policy::Release(old);
        }
    }
    // Clear, answering what Release answered (0 when nothing was held).
    int32_t Reset() {
        T* old = held;
        held = nullptr;
        return old ? Policy::Release(old) : 0;
    }
    T* Forget() {
        T* p = held;
        held = nullptr;
        return p;
    }

    T* Get() const { return held; }
    T* operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }

private:
    T* held = nullptr;
};
