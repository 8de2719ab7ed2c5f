// TListProvider and its kinds: the chain of sources a command takes its list of choices from
// (pop-up menus of values, submenus of styles, lists of switches). Each provider answers for
// its own entries, numbered after those of the providers before it in the chain, and passes
// everything else on. A plain provider only knows where its list lives (an owner object and a
// property tag); on its first setup it asks for the list and replaces itself in the chain by
// the kind that fits what it received.
#pragma once

#include "components/commands/command.h"
#include "core/kernel/resource_spec.h"
#include "core/lists/list.h"

#include <cstdint>
#include <vector>

class CObject;
class CStr;
class TMessage;
class TValue;

// The entry properties of a list and their parameter type (an entry number from 1).
constexpr uint32_t kPropEntryValue = 0x6A01A;
constexpr uint32_t kPropEntryName = 0x6A03A;
constexpr uint32_t kPropEntryResource = 0x6A08A;
constexpr uint32_t kPropListKind = 0x6A0CA;
constexpr uint32_t kPropListSelection = 0x9685A;
constexpr uint32_t kTypeEntryNumber = 0x35800;
// Answers of a list owner: any notice makes the list stale; entries bring their shortcuts.
constexpr int32_t kStatusListFollowsNotices = 0x6A028;
constexpr int32_t kStatusListHasShortcuts = 0x6A038;
// The value type that carries a ready provider.
constexpr uint32_t kTypeListProvider = 0xBC041;

// A value of kTypeListProvider hands a ready provider to whoever asked for the list: the value
// points at it without owning it (a copy carries none), and the asker takes it out; a
// provider's list (LookupList) adopts it. A provider given with no value to hold it is deleted.
class TListProvider;
void SetListProviderValue(TValue* out, TListProvider* provider);
// The provider the value carries, taken out of it (the caller's now), or null.
TListProvider* TakeListProvider(TValue* value);

// Lookup states.
constexpr uint8_t kLookupCurrent = 0;
constexpr uint8_t kLookupStale = 1;
constexpr uint8_t kLookupNever = 255;

class TListProvider {
public:
    TListProvider(CCommand* owner, CObject* listOwner, uint32_t listProperty);
    TListProvider(const TListProvider&) = delete;
    TListProvider& operator=(const TListProvider&) = delete;
    // Deletes the rest of the chain; the owner stops observing the list owner.
    virtual ~TListProvider();

    // A copy of the same kind for another command (with its own list owner, when given).
    virtual TListProvider* Clone(CCommand* owner, CObject* listOwner);
    // Looks the list up when it is stale (possibly replacing this provider), then sets up the
    // rest of the chain.
    virtual void Setup();
    virtual void GetInfo(CCommand::TCommandInfo* info, int32_t base);
    // Entry `entry` of the chain from this provider on (1-based); false when there is none.
    virtual bool GetValue(int32_t entry, TValue* out);
    // The entry (1-based, over the chain from here) that holds the value; 0 when none does.
    virtual int32_t GetIndex(const TValue* value);
    virtual void CalcSelection(const TValue* value, int32_t base);
    virtual void HandleChangedNoti(TMessage* message, CObject* changed, uint32_t notice);
    virtual int32_t HandleListNoti(TMessage* message, CObject* changed);
    // Entry properties (with an entry number as parameter) and the list's own ones.
    virtual int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base);
    // Takes a list of its own kind; false when the value is not one.
    virtual bool SetList(const TValue* value);
    virtual void SetOwner(CCommand* owner);

    int32_t Count() const;
    int16_t OwnCount() const { return count; }
    void ChangeSeed();
    int16_t Seed() const;
    void SetDirty();
    // Reads the list and takes it, or replaces this provider by one of the kind that fits;
    // answers the provider now in this place.
    TListProvider* LookupList();
    // The value of the first entry whose name equals the text, into `out`; null when none.
    TValue* TextToValue(const CStr& text, TValue* out);

    const int32_t* Selection(int16_t* number) const;
    TListProvider* Next() const { return next; }
    void SetNext(TListProvider* provider) { next = provider; }
    uint32_t ListProperty() const { return listProperty; }
    CObject* ListOwner() const { return listOwner; }
    CCommand* Owner() const { return owner; }
    void SetLookupState(uint8_t state) { lookupState = state; }
    uint8_t LookupState() const { return lookupState; }
    // Clones of this provider and those after it.
    TListProvider* CloneChain(CCommand* owner);

protected:
    // Copies the base's fields into a clone.
    void CopyInto(TListProvider* into, CCommand* owner, CObject* listOwner) const;
    // Whether `n` (chain-relative) is one of this provider's own entries.
    bool Own(int32_t n) const { return n >= 1 && n <= count; }
    // The entry number of an entry property's parameter; 0 without one.
    static int32_t EntryOf(const TValue* parameter);
    // Asks the list owner (or its token's object, or the command's target) for the list.
    int32_t ReadList(TValue* out) const;
    // Takes over another provider's place facts (next link, seed, flags).
    void TakePlaceOf(TListProvider* old);

    CCommand* owner;               // not counted
    TListProvider* next = nullptr; // owned
    CObject* listOwner = nullptr;  // counted
    uint32_t listProperty = 0;
    int16_t count = 0;
    bool followsNotices = false; // flag A
    bool entryShortcuts = false; // flag B
    int16_t seed = 0;
    uint8_t lookupState = kLookupCurrent;
    std::vector<int32_t> selection;
};

// Entries from a value list held in the provider: plain values, or records of value, name and
// resource.
class TVListProvider : public TListProvider {
public:
    TVListProvider(CCommand* owner, CObject* listOwner, uint32_t listProperty,
                   const TValue* values);
    ~TVListProvider() override;
    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base) override;
    bool SetList(const TValue* value) override;

private:
    TValue* Element(int32_t n) const; // counted, or null
    TValue* values = nullptr;         // counted
};

// Entries from a list object that answers the count and, per entry number, its properties.
class TCListProvider : public TListProvider {
public:
    TCListProvider(CCommand* owner, CObject* listOwner, uint32_t listProperty, CObject* listObject);
    ~TCListProvider() override;
    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base) override;
    bool SetList(const TValue* value) override;
    void HandleChangedNoti(TMessage* message, CObject* changed, uint32_t notice) override;
    int32_t HandleListNoti(TMessage* message, CObject* changed) override;
    void SetOwner(CCommand* owner) override;
    CObject* ListObject() const { return listObject; }

private:
    void Use(CObject* object);
    void Recount();
    CObject* listObject = nullptr; // counted, observed by the owner
};

namespace Sorvex {
class IListProvider;
}

// Entries from an interface list (Sorvex::IListProvider), whose own entries count from 0. An
// observer of its own follows the list's changes; it outlives the provider as a zombie.
class TIListProvider : public TListProvider {
public:
    // `source` offers the interface; without it the provider has no entries.
    TIListProvider(CCommand* owner, CObject* listOwner, uint32_t listProperty, IVLUnknown* source);
    ~TIListProvider() override;
    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetIndex(const TValue* value) override;
    void CalcSelection(const TValue* value, int32_t base) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base) override;
    bool SetList(const TValue* value) override;
    Sorvex::IListProvider* List() const { return list; }
    // Shows only the entries whose text holds `text` (ignoring case): the list is wrapped in a
    // filtered list on the first non-empty text; an empty text shows every entry again. True
    // when the entries changed.
    bool SetFilter(const CStr* text);
    // The filter's text into `out`; false when the list is not filtered.
    bool GetFilter(CStr* out) const;
    // The list changed: recount, and let the command and its menus know.
    void Refresh();

    class XObserver;

private:
    void Use(Sorvex::IListProvider* next);
    Sorvex::IListProvider* list = nullptr; // counted
    XObserver* observer = nullptr;         // counted
};

// Entries from a string-list resource (strings, or values of a value list).
class TStringListProvider : public TListProvider {
public:
    TStringListProvider(CCommand* owner, CObject* listOwner, uint32_t listProperty,
                        const TResSpec& strings);
    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetIndex(const TValue* value) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base) override;
    bool SetList(const TValue* value) override;

private:
    void Load(const TResSpec& spec);
    TResSpec spec;
    uint16_t listFlags = 0;
};
