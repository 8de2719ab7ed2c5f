// CWordRefAdmin: the reference administrator of a text, a use-counted list of the references
// that formulas hold into the text (a 16-bit kind and two integers per entry). This is the
// least form a text needs to make, store and copy it.
#pragma once

#include "core/lists/fixed_list.h"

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
    // The references that name the element are told it changed; the least form counts them.
    void NotifyReferences(uint32_t code) {
        ++notices;
        lastNotified = code;
    }
    int32_t Notices() const { return notices; }
    uint32_t LastNotified() const { return lastNotified; }

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);

    CObject* text = nullptr; // a counted reference
    int32_t notices = 0;
    uint32_t lastNotified = 0;
};
