// The flatten state of an output that keeps one (printing, the PostScript and PDF exports): a
// store of keyed object tables in which the components that draw onto the output leave
// objects for the output to read when it writes the document, say the pages on which names
// are drawn ("PageRefList"). A focus offers it as its flatten-state interface; the screen has
// none.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// {16751B6E-6A19-11D9-8650-0003931BAB54}
inline constexpr TGUID IID_IFocusFlattenState = {
    0x16751B6E, 0x6A19, 0x11D9, {0x86, 0x50, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

// The key of the page references of names in the level-1 table.
inline constexpr char16_t kPageRefListKey[] = u"PageRefList";
// The focus property of the page being drawn (32-bit integer).
constexpr uint32_t kFocusPropPageNumber = 0x8682A;
// The level of the objects of the whole output.
constexpr int32_t kFlattenLevelOutput = 1;

// Objects under text keys; a key names one object, which the table holds by one reference.
class IKeyedObjectTable {
public:
    // The key of a name (made when new).
    virtual int32_t KeyOfName(const char16_t* name) = 0;
    // The object under the key as the interface asked for, with a reference; null when none.
    virtual IVLUnknown* FetchObject(int32_t key, const TGUID& iid) = 0;
    // Stores the object under the key (the table adds its reference; the one before goes).
    virtual void StoreObject(int32_t key, IVLUnknown* object) = 0;

protected:
    ~IKeyedObjectTable() = default;
};

// The store: one keyed table per level.
class IFlattenStore {
public:
    virtual IKeyedObjectTable* Table(int32_t level) = 0;

protected:
    ~IFlattenStore() = default;
};

// What a focus with a flatten state answers to IID_IFocusFlattenState.
class IFocusFlattenState : public IVLUnknown {
public:
    virtual IFlattenStore* Store() = 0;

protected:
    ~IFocusFlattenState() = default;
};

// The flatten state of a focus, with one reference for the caller, or null when it has none. The
// PostScript focus answers the same identifier with its information context, which is no
// flatten state: it gets null too.
IFocusFlattenState* AcquireFocusFlattenState(IVLUnknown* focus);

// The store as an output keeps it: the tables live as long as the output's flatten state.
class TFlattenStore final : public IFlattenStore {
public:
    TFlattenStore() = default;
    TFlattenStore(const TFlattenStore&) = delete;
    TFlattenStore& operator=(const TFlattenStore&) = delete;
    ~TFlattenStore();

    IKeyedObjectTable* Table(int32_t level) override;

private:
    class TTable;
    std::map<int32_t, TTable*> tables;
};

// One entry of a page reference list: the component's number, the index of its element or
// name, and the page on which it is drawn.
struct TPageRef {
    int32_t component;
    int32_t index;
    int32_t page;
    bool operator==(const TPageRef&) const = default;
};

// The list stored under "PageRefList": the text and the sheet components append to whichever
// list was stored first, so each offers this one interface beside IVLUnknown.
class IPageRefList : public IVLUnknown {
public:
    virtual void AddPageRef(int32_t component, int32_t index, int32_t page) = 0;
    virtual int32_t PageRefCount() = 0;
    // Entry `index` (0-based); all zero outside.
    virtual TPageRef PageRefAt(int32_t index) = 0;

protected:
    ~IPageRefList() = default;
};

// {7C1E3F40-2B6D-4C8A-9E51-6A0D3B2F8C17}
inline constexpr TGUID IID_IPageRefList = {
    0x7C1E3F40, 0x2B6D, 0x4C8A, {0x9E, 0x51, 0x6A, 0x0D, 0x3B, 0x2F, 0x8C, 0x17}};

// The list stored under "PageRefList" in the store's output table, with one reference for the
// caller; when none is stored yet, `make` gives a new one (with its reference), which is stored.
// Null without an output table or when what is stored there is no page-reference list.
IPageRefList* AcquireOutputPageRefList(IFlattenStore* store, IPageRefList* (*make)());
