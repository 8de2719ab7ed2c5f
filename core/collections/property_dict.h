// CPropertyDict: a persistent set of tagged values (property tag -> value) that answers them
// through the ordinary property protocol. Preferences, document settings and print settings
// live in such dictionaries. A group of default values answers properties that are not stored;
// a group of filters may take over any get or set first. A closed dictionary knows only the
// properties that have a default; an open one accepts any.
#pragma once

#include "core/dictionaries/dictionary.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/double_linked.h"

#include <cstdint>

class CPropertyDict;
class TDefaultGroup;
class TMessage;

constexpr uint32_t kCPropertyDictClassTag = 0x109842;
constexpr uint32_t kFieldPropertyDictFlags = 0x109815;
constexpr uint16_t kPropertyDictOpen = 0x0001;

// Accepted by an open dictionary without a default: a set stored the value, a get answered
// the empty value.
constexpr int32_t kStatusOpenDictProperty = 0x109818;

// The value element of the set-data message (kMsgSetData).
constexpr uint32_t kElemSetDataValue = 0x7D017;

// Manager operation offered every default when a dictionary gets its defaults; the block is a
// TOfferDefaultBlock. A manager may store a document-specific value in the dictionary.
constexpr int32_t kOpOfferDefault = 121;

class TDefaultValue;
struct TOfferDefaultBlock {
    CPropertyDict* dict;
    const TDefaultValue* value;
};

// Operations a filter is called for.
enum : int { kFilterGet = 0, kFilterSet = 1, kFilterAttached = 2 };

using TPropDictFilter = int32_t (*)(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                                    const TValue* parameter, bool flag, uint32_t userData,
                                    uint32_t userData2);

class TPropDictFilterGroup : public TDoubleLinked {
public:
    // The keep-links form: filters linked before the group was constructed stay in it.
    TPropDictFilterGroup();
    TPropDictFilterGroup(const TPropDictFilterGroup&) = delete;
    TPropDictFilterGroup& operator=(const TPropDictFilterGroup&) = delete;

    // Asks the filters, newest first, until one answers other than 0x8003C038; answers that,
    // or 0x8003C038 when none did.
    int32_t CallFilter(CPropertyDict* dict, int operation, uint32_t tag, TValue* value,
                       const TValue* parameter, bool flag) const;
    // Tells every filter that the group was attached to the dictionary.
    void Attach(CPropertyDict* dict) const;
};

class TPropDictFilterReg : public TDoubleLinked {
public:
    // Links itself right behind the group's head, so that it is asked first.
    TPropDictFilterReg(TPropDictFilter callback, uint32_t userData, uint32_t userData2,
                       TPropDictFilterGroup* group);
    TPropDictFilterReg(const TPropDictFilterReg&) = delete;
    TPropDictFilterReg& operator=(const TPropDictFilterReg&) = delete;

    TPropDictFilter callback;
    uint32_t userData;
    uint32_t userData2;
};

class CPropertyDict : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An empty dictionary; listArg is handed to CUDict (clones pass -16: no value list yet).
    CPropertyDict(const CObject* owner, bool open, int listArg = 0);
    CPropertyDict(const RItem& item, TClassInstanceSize size);

    // Stores the group, then offers its defaults to their types' managers.
    void SetDefaults(TDefaultGroup* group);
    // Stores the group, then tells its filters.
    void SetFilters(TPropDictFilterGroup* group);
    TDefaultGroup* Defaults() const { return defaults; }
    TPropDictFilterGroup* Filters() const { return filters; }
    bool IsOpen() const { return dictFlags & kPropertyDictOpen; }

    // Stores (adds or replaces) without filters, defaults or notices.
    void AddProperty(uint32_t tag, const TValue* value);
    void RemoveProperty(uint32_t tag);
    // The stored value (added to a non-empty value as a list element), else the default; with
    // value null only tests. 0, or 0x8003C038 when neither exists.
    int32_t GetDictProperty(uint32_t tag, TValue* value);
    // Null removes (0x3C028); an equal stored value answers 0; else stores, 0x3C028.
    int32_t SetDictProperty(uint32_t tag, const TValue* value);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The set-data message: the token names the property and its part; a change marks the
    // document dirty. A token value that is not a token throws 0x8007D048.
    int32_t SetData(TMessage* message, const TValue* token, const TValue* value);

    CObject* Clone(TClonePB* pb) override;

private:
    // The stored value's index, or 0.
    int32_t StoredIndex(uint32_t tag);

    uint16_t dictFlags = 0;
    TDefaultGroup* defaults = nullptr;
    TPropDictFilterGroup* filters = nullptr;
};
