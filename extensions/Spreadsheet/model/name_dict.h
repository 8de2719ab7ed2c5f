// CSpNameDict: the range names of a sheet, kept with the component as one of its property lists
// and stored with it. The key is the name's text; beside each name stands the number of the
// name's entry in the sheet's reference list, whose tag holds the name's index back.
#pragma once

#include "core/dictionaries/dictionary.h"

#include <cstdint>

class CSpContents;
class CSpReferenceList;
class CStr;
struct TListFilterData;

constexpr uint32_t kCSpNameDictClassTag = 0x01669842;
// The key of the names among the component's property lists.
constexpr uint32_t kSpNameListKey = 0x01454857;
// The type of the element value in a name's token.
constexpr uint32_t kTypeSpNameElement = 0x01499000;
// A name's value: its reference entry, and the mark of a name without a valid range.
constexpr uint32_t kSpNameInvalid = 0x04000000;
constexpr uint32_t kSpNameReferenceMask = 0xFBFFFFFF;
// What a name's element gives: its token and its text.
constexpr uint32_t kSpNamePropToken = 0x0007D11A;
constexpr uint32_t kSpNamePropText = 0x0145487A;
// The text a name without a valid range shows.
constexpr int32_t kSpNameErrorText = static_cast<int32_t>(0x800B8848);

class CSpNameDict : public CUDict {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The names of the sheet (not counted: the sheet owns its property lists).
    CSpNameDict(const CObject* owner, CSpContents* sheet);
    CSpNameDict(const RItem& item, TClassInstanceSize size);
    ~CSpNameDict() override;
    CObject* Clone(TClonePB* pb) override;

    // The sheet the names belong to: the one given, else the head of the dictionary's cluster.
    CSpContents* Sheet() const;
    void SetSheet(CSpContents* s) { sheet = s; }
    // The sheet's reference list (made on first use).
    CSpReferenceList* ReferenceList();
    // Releases the name's reference, forgets the name and deletes its entry; an index outside
    // the dictionary throws.
    void DeleteName(int32_t index);
    // The text of a name: its range's address in the sheet's notation, or the error text when
    // the name has no valid range.
    void NameText(int32_t index, bool rc, CStr* out);
    // The list filter of the names: tokens and texts of the elements.
    static bool FilterProc(TListFilterData* data);

    // The index of the name (made when it is new) with the reference entry beside it.
    int32_t AddName(const CStr& name, uint32_t reference);
    // The index of the name, or 0.
    int32_t FindName(const CStr& name);
    // The reference entry beside the name at the index (0 for none).
    uint32_t ReferenceAt(int32_t index);
    // Read from a cluster, the names must have their 32-bit values beside them; anything else
    // is refused as damaged.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    CSpContents* sheet = nullptr;
    CSpReferenceList* references = nullptr; // the sheet's; not counted
};
