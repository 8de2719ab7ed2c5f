// The font lists that stand on other lists (a document's family over the installed family, the
// in-use wrappers over the installed families, the list of both) hear of the changes of the
// lists beneath them through a relay: an observer with a raw pointer to its owner, which the
// owner clears when it goes, so that a notification that comes later is dropped.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/services/list_provider.h"

#include <cstdint>

namespace TPX {

// What a list notification was.
enum class TListChange : uint8_t { kInsertBefore, kDeleteAt, kExchange, kAllChanged, kChangeAt };

// One notification: its kind, its index (and the second one of an exchange) and its tag.
struct TListNotice {
    TListChange change = TListChange::kAllChanged;
    int32_t index = 0;
    int32_t second = 0;
    uint32_t tag = 0;
};

// The notice sent to `observers` with every index moved by `shift`.
void PassOn(Sorvex::TListObservers& observers, const TListNotice& notice, int32_t shift = 0);

class TListRelayOwner {
public:
    virtual void Relayed(const TListNotice& notice, int32_t which) = 0;

protected:
    ~TListRelayOwner() = default;
};

class XListRelay final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListObserver>> {
public:
    // Tells `owner` of every notice, with `which` to tell several relays of one owner apart.
    XListRelay(TListRelayOwner* owner, int32_t which) : owner(owner), which(which) {}

    // Starts hearing `list` (which holds the relay); Stop lets go of it and of the owner.
    void Start(Sorvex::IListProvider* list);
    void Stop();
    // The owner goes: the relay stops and tells nothing more.
    void Detach() {
        Stop();
        owner = nullptr;
    }

    bool IsZombie() override { return owner == nullptr; }
    void InsertBefore(int32_t index) override { Tell({TListChange::kInsertBefore, index}); }
    void DeleteAt(int32_t index) override { Tell({TListChange::kDeleteAt, index}); }
    void Exchange(int32_t first, int32_t second) override {
        Tell({TListChange::kExchange, first, second});
    }
    void AllChanged() override { Tell({TListChange::kAllChanged}); }
    void ChangeAt(int32_t index, uint32_t tag) override {
        Tell({TListChange::kChangeAt, index, 0, tag});
    }

private:
    void Tell(const TListNotice& notice) {
        if (owner) owner->Relayed(notice, which);
    }

    TListRelayOwner* owner; // not counted; null once the owner went
    int32_t which;
    Sorvex::IListProvider* list = nullptr; // counted while heard
};

} // namespace TPX
