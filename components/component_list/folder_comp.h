// CFolderComp: a component without contents of its own that groups other components of its
// document in the document's inventory. The membership is kept on both sides: the folder keeps
// its members' indexes, each member its folder's index (its keyed list kListKeyFolders and bit
// kCompFlags2InFolder of its second flag word). Folders open and close (expand), are deleted
// with their visible members, are filled by moving components onto them, and offer their
// members sorted for the inventory.
//
// Stored data are outside data: a member index that names no component, a folder that names
// itself or lies in its own sub-folder are passed over or refused, never followed for ever.
#pragma once

#include "components/kernel/mivo_component.h"
#include "core/numeric/compare_bits.h"

#include <cstdint>
#include <vector>

class CIndList;
class IDropTypes;
struct TActaDropTestResult;
class CList32;
class TToken;
struct TListChangeInfo;

constexpr uint32_t kCFolderCompClassTag = 0x17DB042;
constexpr uint32_t kFieldFolderMembers = 0x17DB015;
// A folder would lie inside itself.
constexpr int32_t kStatusFolderInItself = static_cast<int32_t>(0x817DB018);
// The document counter that numbers new folders, and their default name (text 84 of 3000).
constexpr uint32_t kPropFolderCounter = 0x17DB01A;
constexpr int32_t kTextFolderName = 84;
// A comparison of two member entries answers kCompareEqual, kCompareLess (b first),
// kCompareGreater (a first) or this: not comparable.
constexpr uint16_t kCompareNone = 0;
// The list property that names the inventory's list kind, and its answer.
constexpr uint32_t kPropInventoryListKind = 0x10481A;
constexpr uint16_t kInventoryListKindFolder = 403;
// A drop the folder does not take; the drop test's verdict for a component dropped on it.
constexpr int32_t kStatusDropNotTaken = static_cast<int32_t>(0xAE818);
constexpr int32_t kDropVerdictMove = 16;
// A member entry's component index (the top byte may name an element inside it).
constexpr uint32_t kMemberIndexBits = 0x00FFFFFF;

class CFolderComp : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new, empty folder: expandable (and auto-delete, as every new component).
    CFolderComp(const CObject* owner, int32_t index);
    CFolderComp(const RItem& item, TClassInstanceSize size);
    ~CFolderComp() override;

    // A folder never applies an initial property record.
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    // Text 84 of string list 3000, numbered by the document counter kPropFolderCounter.
    CStr* CreateDefaultName() override;
    // The elements' class (a tag value), the member view and the folder's own class tag; the
    // rest as a component answers.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Kind 100 of a document older than format 4.0 dissolves the folder: its members leave it
    // and its cluster goes.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // An insertion position (request 7) is the folder itself; the rest as a component answers.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // Checks the stored members once read: entries that name no component go.
    void CheckMembers();

    // The members' component indexes, in order.
    std::vector<int32_t> Members() const;
    bool IsMember(int32_t index) const;
    // Whether the component is this folder, or lies in it through its folders' chain.
    bool Contains(CMivoComponent* component);

    // The message handlers' work.
    int32_t OpenMsg(TMessage* message, const TValue* target);
    int32_t DeleteMsg(TMessage* message, const TValue* target, int16_t kind);
    // The folder as the destination of a move (kind 3) or copy of the source component.
    int32_t SetDataFromToken(TMessage* message, uint32_t elementClass, const TValue* target,
                             const TValue* source, int16_t kind, bool select);
    int32_t ListChange(const TListChangeInfo* changes);
    // A drag over the folder: the first of its types that is a component (without a part in
    // the target) is taken to be moved in.
    int32_t DropTestMsg(const TValue* target, IDropTypes* drag, TActaDropTestResult* answer);
    // A drop on the folder: each token of the drag's selection is moved into the folder by a
    // posted move message. Not taken (kStatusDropNotTaken) without a selection, for a kind
    // above 10, or for a selection of another document.
    int32_t DropMsg(TMessage* message, const TValue* target, int16_t kind, CObject* dragger);

    // The order of two member entries b and a (kCompare...), as the inventory sorts them.
    uint16_t CompareMembers(uint32_t b, uint32_t a);
    // The members sorted for the inventory (component indexes).
    std::vector<uint32_t> SortedMembers();
    // The members for the inventory, in that order: a new index list over the component list
    // (one reference for the caller) whose filter is the folder's; it holds the folder while it
    // lives, the folder does not hold it (the list it observes would hold the folder).
    CIndList* MemberView();
    // The element properties (6) and list properties (7) the inventory asks of the member view.
    int32_t MemberProperty(uint32_t entry, uint32_t tag, TValue* out);
    int32_t ListProperty(uint32_t tag, TValue* out);
    // Whether the component list's entry belongs in the member view: only members, and of
    // those the visible ones; a member that lists its own entries adds them to the view when
    // it is asked for a rebuild of kind kVisitAddsOwnEntries, and is not an entry itself.
    bool VisitMember(CList32* view, int32_t index, int32_t kind);
    static constexpr int32_t kVisitAddsOwnEntries = 4;

private:
    void InsertMember(int32_t index);
    void DeleteMember(int32_t index);
    void Dissolve();

    CList32* members = nullptr; // stored with the folder; owned
};
