// List providers hand an ordered list of elements (objects) to views and controls and tell
// their observers when the list changes. TListObservers is the observer bookkeeping that
// every provider embeds: the observer list, delivery that stays valid while observers add or
// remove observers, and suspension with a queue of notifications. XArrayListProviderBase is
// the simple provider over a source of elements.
#pragma once

#include "core/kernel/double_linked.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/sorvex_zombie.h"

#include <cstdint>

class TValue;

namespace Sorvex {

// {1581B7EA-479A-11D9-BC3E-000A95A27B30}
inline constexpr TGUID IID_IListProvider = {
    0x1581B7EA, 0x479A, 0x11D9, {0xBC, 0x3E, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {1BC39810-479A-11D9-BC79-000A95A27B30}
inline constexpr TGUID IID_IListIndexSink = {
    0x1BC39810, 0x479A, 0x11D9, {0xBC, 0x79, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {24379C7C-479A-11D9-8317-000A95A27B30}
inline constexpr TGUID IID_IListObserver = {
    0x24379C7C, 0x479A, 0x11D9, {0x83, 0x17, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {6E0C3A51-9D3B-4C57-8E61-2F4B1D7A0C93}: the source behind XArrayListProviderBase.
inline constexpr TGUID IID_IListSource = {
    0x6E0C3A51, 0x9D3B, 0x4C57, {0x8E, 0x61, 0x2F, 0x4B, 0x1D, 0x7A, 0x0C, 0x93}};

// Receives the indexes that IListProvider::Find matches, counted from 0.
class IListIndexSink : public IVLUnknown {
public:
    virtual void TakeIndex(int32_t index) = 0;

protected:
    ~IListIndexSink() = default;
};

// Told of the changes of a list provider's list. Indexes count from 0.
class IListObserver : public ISorvexZombie {
public:
    // An element was inserted at `index`.
    virtual void InsertBefore(int32_t index) = 0;
    // The element at `index` was removed.
    virtual void DeleteAt(int32_t index) = 0;
    // Two elements changed places.
    virtual void Exchange(int32_t first, int32_t second) = 0;
    // Anything may have changed: read the list again.
    virtual void AllChanged() = 0;
    // The element at `index` changed; `tag` is the property that changed, 0 when unspecified.
    virtual void ChangeAt(int32_t index, uint32_t tag) = 0;

protected:
    ~IListObserver() = default;
};

class IListProvider : public IVLUnknown {
public:
    // A collection dictionary describing the list (one reference), or null.
    virtual IVLUnknown* AcquireInfo() = 0;
    virtual int32_t Count() = 0;
    // Sets `out` to a reference on the element's IVLUnknown and answers `out`; null when there
    // is no element at `index`.
    virtual TValue* GetAt(int32_t index, TValue* out) = 0;
    // The number of elements whose identity is the value's; the sink, when given, receives
    // their indexes in order.
    virtual int32_t Find(const TValue* value, IListIndexSink* sink) = 0;
    // The element's property; 0x8003C038 when the element has no IVLProperty.
    virtual int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                       const TValue* parameter) = 0;
    virtual void AddObserver(IListObserver* observer) = 0;
    virtual void RemoveObserver(IListObserver* observer) = 0;

protected:
    ~IListProvider() = default;
};

// {AE148984-485E-11D9-8E23-000A95A27B30}
inline constexpr TGUID IID_IHierachicalListProvider = {
    0xAE148984, 0x485E, 0x11D9, {0x8E, 0x23, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

// A list whose elements may have sub-lists (a tree list).
class IHierachicalListProvider : public IListProvider {
public:
    // 0: the element has no sub-list; 1: it has one, closed; 2: open.
    virtual int32_t SubTreeState(int32_t index) = 0;
    // The element's sub-list as `iid` (one reference), or null.
    virtual IVLUnknown* AcquireSubList(int32_t index, const TGUID& iid) = 0;
    // The user opened or closed the element's sub-tree.
    virtual void SetSubTreeExpanded(int32_t index, bool expanded) = 0;

protected:
    ~IHierachicalListProvider() = default;
};

// Where XArrayListProviderBase takes its elements from.
class IListSource : public IVLUnknown {
public:
    virtual int32_t Count() = 0;
    // The element at `index` (0 to Count() - 1) asked for `iid`, with a reference; null when
    // there is none or it lacks the interface.
    virtual IVLUnknown* AcquireAt(int32_t index, const TGUID& iid) = 0;

protected:
    ~IListSource() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IListIndexSink>) {
    return IID_IListIndexSink;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IListObserver>) {
    return IID_IListObserver;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IListProvider>) {
    return IID_IListProvider;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IHierachicalListProvider>) {
    return IID_IHierachicalListProvider;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IListSource>) {
    return IID_IListSource;
}

// The observers of one provider. Observers are called in the order they were added; each
// delivery keeps a cursor on the observer to call next, so observers may add and remove
// observers, raise further changes, or let go of the provider while they are called.
class TListObservers {
public:
    // A ring link of T: the node of an intrusive ring in which every member is a T.
    template <class T>
    struct TDoubleLink : TDoubleLinked {};

    // A pending notification; deleting it unlinks it from the queue.
    class TNotification : public TDoubleLink<TNotification> {
    public:
        virtual ~TNotification() = default;
        // Sends the notification to every observer; false when the observers went away
        // meanwhile.
        virtual bool Deliver(TListObservers* observers);
        // Tells one observer.
        virtual void Tell(IListObserver* observer) const = 0;
    };
    class TInsertBeforeNotification;
    class TDeleteAtNotification;
    class TExchangeNotification;
    class TAllChangedNotification;
    class TChangeAtNotification;

    TListObservers() = default;
    TListObservers(const TListObservers&) = delete;
    TListObservers& operator=(const TListObservers&) = delete;
    ~TListObservers();

    // Adds the observer (with a reference) unless one with the same identity is there; null is
    // ignored. Throws the missing-interface error for an object without IVLUnknown.
    void AddObserver(IListObserver* observer);
    // Removes the observer given by this very pointer; nothing when it is not there.
    void RemoveObserver(IListObserver* observer);
    // Lets go of every observer.
    void DeleteAll();

    // Tell the observers now, or queue the change while suspended.
    void InsertBefore(int32_t index);
    void DeleteAt(int32_t index);
    void Exchange(int32_t first, int32_t second);
    void AllChanged();
    void ChangeAt(int32_t index, uint32_t tag);

    // Suspensions nest; Resume of the outermost sends the queued notifications.
    void Suspend();
    void Resume();

    int32_t Count() const { return count; }
    int16_t SuspendCount() const { return suspendCount; }

private:
    struct TObserverNode;
    struct TCursor;
    // Sends at once when not suspended, else queues (made lazily: nothing is made when the
    // change is dropped).
    template <class N, class... Args>
    void Send(Args... args);
    void Queue(TNotification* record);
    // Tells every observer; false when this object was destroyed meanwhile.
    bool DeliverToAll(const TNotification& notification);
    void ReleaseObservers();

    TDoubleLinked observers;  // TObserverNode ring, in the order of addition
    int32_t count = 0;        // observers in the ring
    TDoubleLinked cursors;    // TCursor ring of the deliveries in progress
    TDoubleLinked queue;      // TNotification ring, oldest first
    int16_t suspendCount = 0; // 0: notifications go out at once
    bool allChangedQueued = false;
};

// Brackets a series of changes: suspends the observers' notifications and resumes them when
// it goes, however the scope is left.
class TListObserversSuspension {
public:
    explicit TListObserversSuspension(TListObservers& o) : observers(o) { observers.Suspend(); }
    ~TListObserversSuspension() { observers.Resume(); }
    TListObserversSuspension(const TListObserversSuspension&) = delete;
    TListObserversSuspension& operator=(const TListObserversSuspension&) = delete;

private:
    TListObservers& observers;
};

// The simple list provider: its elements come from a source; derived providers report their
// changes through the change operations.
class XArrayListProviderBase : public XBase<TInterfaceList<IListProvider>> {
public:
    // Keeps a reference on the source; a null source fails with 0x80041018.
    explicit XArrayListProviderBase(IListSource* source);
    ~XArrayListProviderBase() override;

    IVLUnknown* AcquireInfo() override;
    int32_t Count() override;
    TValue* GetAt(int32_t index, TValue* out) override;
    int32_t Find(const TValue* value, IListIndexSink* sink) override;
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(IListObserver* observer) override;
    void RemoveObserver(IListObserver* observer) override;

    void InsertBefore(int32_t index) { observers.InsertBefore(index); }
    void DeleteAt(int32_t index) { observers.DeleteAt(index); }
    void Exchange(int32_t first, int32_t second) { observers.Exchange(first, second); }
    void AllChanged() { observers.AllChanged(); }
    void ChangeAt(int32_t index, uint32_t tag) { observers.ChangeAt(index, tag); }
    TListObservers& Observers() { return observers; }

protected:
    IListSource* source; // one reference
    TListObservers observers;
};

} // namespace Sorvex
