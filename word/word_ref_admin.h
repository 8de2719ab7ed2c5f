// CWordRefAdmin: the reference administrator of a text, a use-counted list of the references
// that formulas hold into the text: per entry the reference's flags, the element code of the
// text marker it points at and the key its dependants are recorded under.
#pragma once

#include "core/lists/fixed_list.h"

class CWordContents;

constexpr uint32_t kCWordRefAdminClassTag = 0x160F042;
constexpr uint32_t kRecordTypeRefElement = 0x160D840;
constexpr int16_t kRefElementBytes = 10;

class CWordRefAdmin final : public CUseFixedList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CWordRefAdmin(CObject* text);
    CWordRefAdmin(const RItem& item, TClassInstanceSize size);
    ~CWordRefAdmin() override;

    // A copy for the text that pb->destination names; purposes other than a plain clone and
    // a piece are refused.
    CObject* Clone(TClonePB* pb) override;
    CObject* Text() const { return text; }
    // An entry: its reference flags, the element code of the text marker it refers to and
    // its dependency key.
    struct TEntry {
        uint16_t flags = 0;
        uint32_t marker = 0;
        uint32_t key = 0;
    };
    TEntry EntryAt(int32_t index);
    // Rewrites the entry at the index (its uses stay).
    void SetEntry(int32_t index, const TEntry& entry);
    // The entry of the flags and marker (a use more when it is there already); its index.
    int32_t AddReference(uint16_t flags, uint32_t marker, uint32_t key);
    // The marker the entry points at, when it names a marker the owning text has (a stored
    // list is outside data: any other code is never followed); 0 otherwise.
    uint32_t MarkerOf(int32_t index, CWordContents* owner);
    // The formulas that depend on the entries recorded under the key recalculate (through the
    // calculation service, when there is one); answers how many entries had the key.
    int32_t NotifyReferences(CWordContents* owner, int32_t key);

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);

    CObject* text = nullptr; // a counted reference
};
