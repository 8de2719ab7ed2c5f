// Helpers of the list tests: an observer that records the change notices it receives, and a
// container whose items count their locks, move on every resize and refuse to resize while
// locked, so that element storage reached outside ComputeAddress/ReleaseAddress shows.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/list.h"
#include "core/kernel/memory.h"
#include "core/kernel/parameter_record.h"
#include "core/tests/kernel_fixture.h"
#include "core/kernel/value.h"

#include <algorithm>
#include <cstring>
#include <vector>

struct TSeenChange {
    int32_t kind;
    int32_t index;
    int32_t second;
    bool operator==(const TSeenChange&) const = default;
};

// Records every list-change message as the list of its change records, oldest first.
class CChangeWatcher : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t at = RegisterMethod(&sClass, kMsgListChange, &Seen);
        AddParameter(&sClass, at, kParamSender, 0x3C052, 0, 4, 0);
        AddParameter(&sClass, at, kElemListChange, kTypeListChangePtr, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }

    static uintptr_t Seen(CObject* self, uintptr_t, uintptr_t record) {
        auto* watcher = static_cast<CChangeWatcher*>(self);
        std::vector<TSeenChange> changes;
        for (auto* r = TListChangeInfo::FirstChange(reinterpret_cast<TListChangeInfo*>(record)); r;
             r = r->newer)
            changes.push_back({r->kind, r->index, r->second});
        watcher->messages.push_back(changes);
        return 0;
    }

    std::vector<std::vector<TSeenChange>> messages;
};
inline TClass CChangeWatcher::sClass(ClassId(0xF0100), kCObjectClassTag, 0,
                                     &CChangeWatcher::RegisterClass);

class ListTest : public KernelTest {};

// An item whose data move on every resize and that refuses to resize while locked.
class XCountingItem final : public Sorvex::IItemRecord {
public:
    explicit XCountingItem(CItemContainer* c) : container(c) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override {
        if (--refs > 0) return refs;
        delete this;
        return 0;
    }
    CItemContainer* ItemContainer() override {
        container->AddRef();
        return container;
    }
    int32_t Size() override { return static_cast<int32_t>(data.size()); }
    bool SetSize(int32_t size, uint16_t) override {
        if (locks > 0) ThrowError(kStatusRefused); // a locked block cannot move
        std::vector<uint8_t> moved(static_cast<size_t>(size), 0xEE);
        std::memcpy(moved.data(), data.data(), std::min(moved.size(), data.size()));
        data.swap(moved); // always a new block
        ++resizes;
        ShowInPlace();
        return true;
    }
    void Lock(THandle* h, bool) override {
        ++locks;
        h->SetPointer(data.data());
    }
    void Unlock(THandle* h) override {
        --locks;
        h->handle = nullptr;
    }
    void Touch() override { ++writes; }
    void* LockPtr(bool) override {
        ++locks;
        return data.data();
    }
    void UnlockPtr(bool) override { --locks; }
    // Offers the data in place when `inPlace` is set, as a memory item does.
    void ShowInPlace() { dataInPlace = inPlace ? data.data() : nullptr; }

    std::vector<uint8_t> data;
    bool inPlace = false;
    int32_t locks = 0;
    int32_t writes = 0;
    int32_t resizes = 0;

private:
    ~XCountingItem() = default;
    int32_t refs = 1;
    CItemContainer* container; // outlives its items
};

class CCountingContainer : public CItemContainer {
public:
    Sorvex::IItemRecord* MakeItem(int32_t size, uint16_t, Sorvex::IItemExtension*) override {
        auto* item = new XCountingItem(this);
        item->data.assign(static_cast<size_t>(size), 0);
        item->inPlace = itemsInPlace;
        item->ShowInPlace();
        item->AddRef(); // kept for the questions below
        items.push_back(item);
        return item;
    }
    ~CCountingContainer() override {
        for (auto* item : items)
            item->Release();
    }
    // Locks outstanding over every item made here.
    int32_t OutstandingLocks() const {
        int32_t n = 0;
        for (auto* item : items)
            n += item->locks;
        return n;
    }
    std::vector<XCountingItem*> items;
    bool itemsInPlace = false; // the items made from now on offer their data in place
};

// An owner living in a cluster of the counting container, so that lists it owns keep their
// elements in counting items.
struct TCountingOwner {
    TCountingOwner() : container(new CCountingContainer), item(container) {
        owner = new CObject(item.Handle(), TClassInstanceSize(sizeof(CObject)));
    }
    ~TCountingOwner() {
        owner->Release();
        container->Release();
    }
    CCountingContainer* container;
    TTestClusterItem item;
    CObject* owner;
};
