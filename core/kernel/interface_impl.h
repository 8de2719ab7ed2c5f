// Templates that let one class implement a list of interfaces with a single reference count
// and a single AcquireInterface: XBase for objects that stand alone, XAggregatable (with its
// inner unknown TUnknown) for objects that may become members of an aggregate, and
// TBehaviorUnknown for members that are CObjects. Include it only where a class is built
// from them: the templates are heavy for widely included headers.
#pragma once

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/interfaces.h"

#include <loki/Typelist.h>

#include <cstdint>
#include <utility>

namespace Sorvex {

// A typelist of interfaces written as a parameter pack: TInterfaceList<IA, IB> is
// Loki::Typelist<IA, Loki::Typelist<IB, Loki::NullType>>.
template <class... I>
struct TMakeInterfaceList;
template <>
struct TMakeInterfaceList<> {
    using Result = Loki::NullType;
};
template <class H, class... T>
struct TMakeInterfaceList<H, T...> {
    using Result = Loki::Typelist<H, typename TMakeInterfaceList<T...>::Result>;
};
template <class... I>
using TInterfaceList = typename TMakeInterfaceList<I...>::Result;

// Derives from every interface of the list; implements nothing.
template <class TList, int N = 0>
class TXGenerator;
template <int N>
class TXGenerator<Loki::NullType, N> {};
template <class H, class T, int N>
class TXGenerator<Loki::Typelist<H, T>, N> : public H, public TXGenerator<T, N> {};

// The interface of `self` (a class derived from every interface of the list) that answers
// `iid`, without a reference: IVLUnknown answers the first interface of the list, every time
// the same pointer; otherwise the first interface of the list with that identifier; else null.
template <class TList>
struct TInterfaceLookup;
template <>
struct TInterfaceLookup<Loki::NullType> {
    template <class C>
    static IVLUnknown* Find(C*, const TGUID&) {
        return nullptr;
    }
};
template <class H, class T>
struct TInterfaceLookup<Loki::Typelist<H, T>> {
    template <class C>
    static IVLUnknown* Find(C* self, const TGUID& iid) {
        if (iid == InterfaceIdOf(TInterfaceTag<H>{}))
            return static_cast<IVLUnknown*>(static_cast<H*>(self));
        return TInterfaceLookup<T>::Find(self, iid);
    }
};
template <class TList, class C>
IVLUnknown* LookUpInterface(C* self, const TGUID& iid) {
    using Head = typename TList::Head;
    if (iid == IID_IVLUnknown) return static_cast<IVLUnknown*>(static_cast<Head*>(self));
    return TInterfaceLookup<TList>::Find(self, iid);
}

// A stand-alone object implementing the interfaces of the list, with a plain reference count
// that starts at 1. Classes derive from it and add their fields and the interface methods.
template <class TList, int N1 = 0, int N2 = 0>
class XBase : public TXGenerator<TList, N1> {
public:
    XBase() = default;
    XBase(const XBase&) = delete;
    XBase& operator=(const XBase&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* found = LookUpInterface<TList>(this, iid);
        if (found) found->AddRef();
        return found;
    }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (refCount == 1) {
            delete this;
            return 0;
        }
        return --refCount;
    }
    virtual ~XBase() = default;

protected:
    int32_t refCount = 1;
};

// The inner unknown of a member of an aggregate: answers the member's interfaces (which count
// on the aggregate) and counts on the member itself. X offers OwnAddRef, OwnRelease and
// InnerAcquireInterface.
template <class X>
class TUnknown final : public IAggregateeUnknown {
public:
    explicit TUnknown(X* x) : owner(x) {}
    TUnknown(const TUnknown&) = delete;
    TUnknown& operator=(const TUnknown&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (ownCount) *ownCount = false;
        if (iid == IID_IAggregateeUnknown) {
            owner->OwnAddRef();
            return CarryAsUnknown(this);
        }
        return owner->InnerAcquireInterface(iid, ownCount);
    }
    int32_t AddRef() override { return owner->OwnAddRef(); }
    int32_t Release() override { return owner->OwnRelease(); }

private:
    X* owner;
};

// An object implementing the interfaces of the list that may be a member of an aggregate.
// Standing alone (no outer object) it counts its own references; as a member it hands
// AcquireInterface, AddRef and Release to the aggregate, and only its inner unknown counts on
// the object itself. Make instances with CreateAggregatable.
template <class TList, int N = 0>
class XAggregatable : public TXGenerator<TList, N> {
public:
    explicit XAggregatable(IVLUnknown* outerObject = nullptr) : outer(outerObject), inner(this) {}
    XAggregatable(const XAggregatable&) = delete;
    XAggregatable& operator=(const XAggregatable&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return outer ? outer->AcquireInterface(iid) : InnerAcquireInterface(iid, nullptr);
    }
    int32_t AddRef() override { return outer ? outer->AddRef() : OwnAddRef(); }
    int32_t Release() override { return outer ? outer->Release() : OwnRelease(); }
    virtual ~XAggregatable() = default;
    // The interface lookup of the list; the reference goes through the found interface's own
    // AddRef, so it counts on the aggregate when there is one. `ownCount` is left alone.
    virtual IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount) {
        (void)ownCount;
        IVLUnknown* found = LookUpInterface<TList>(this, iid);
        if (found) found->AddRef();
        return found;
    }

    IAggregateeUnknown* InnerUnknown() { return &inner; }
    IVLUnknown* Outer() const { return outer; }
    int32_t OwnAddRef() { return ++refCount; }
    int32_t OwnRelease() {
        if (refCount == 1) {
            delete this;
            return 0;
        }
        return --refCount;
    }

protected:
    int32_t refCount = 1;
    IVLUnknown* outer; // the aggregate, without a reference; null when standing alone

private:
    TUnknown<XAggregatable> inner;
};

// Makes an X (an XAggregatable whose constructor takes the outer object first). With an
// outer object the answer is the new member's inner unknown, carried as an IVLUnknown*, which
// holds the creation reference. Without one the answer is X's interface `iid`, or null when X
// does not offer it (X is then gone at once).
template <class X, class... Args>
IVLUnknown* CreateAggregatable(IVLUnknown* outer, const TGUID& iid, Args&&... args) {
    X* object = new X(outer, std::forward<Args>(args)...);
    if (outer) return CarryAsUnknown(object->InnerUnknown());
    IVLUnknown* result = nullptr;
    try {
        result = object->InnerAcquireInterface(iid, nullptr);
    } catch (...) {
        object->OwnRelease();
        throw;
    }
    object->OwnRelease();
    return result;
}

// The inner unknown of a member that is a CObject (a behaviour plugged into a host): counts
// on the CObject count; does not give away the CObject itself (ICObject answers null). X
// offers InnerAcquireInterface, its own lookup that does not go to the host.
template <class X>
class TBehaviorUnknown final : public IAggregateeUnknown {
public:
    explicit TBehaviorUnknown(X* x) : owner(x) {}
    TBehaviorUnknown(const TBehaviorUnknown&) = delete;
    TBehaviorUnknown& operator=(const TBehaviorUnknown&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid, bool* ownCount) override {
        if (ownCount) *ownCount = false;
        if (iid == IID_IAggregateeUnknown) {
            owner->CObject::AddRef();
            return CarryAsUnknown(this);
        }
        if (iid == IID_ICObject) return nullptr;
        return owner->InnerAcquireInterface(iid, ownCount);
    }
    int32_t AddRef() override { return owner->CObject::AddRef(); }
    int32_t Release() override { return owner->CObject::Release(); }

private:
    X* owner;
};

} // namespace Sorvex
