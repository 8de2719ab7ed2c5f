// The life of a drawing object beyond its kind: what a copy carries into another drawing, and
// the page copies of master-page objects.
#pragma once

#include <cstdint>
#include <vector>

class CDrawContents;
class CObject;
class CList32;
class CMivoDocument;
class TAddress;
class TValue;

// What one object's copy is asked to do. Not storage's TPieceClonePB: that one extends the
// document's clone block for a piece named by address (its address in, a reply, the piece's
// address in the clone out) and carries no purpose, options, drawing or target object.
struct TDrawCloneBlock {
    int16_t purpose = 0;
    uint8_t options = 0; // kCloneLeaveComponent, kCloneShareComponent
    CDrawContents* destination = nullptr;
    // A part code naming an object of the destination that CopyObjectData replaces; null or
    // naming nothing: the copy is inserted.
    const TValue* target = nullptr;
};

constexpr uint8_t kCloneLeaveComponent = 0x1;
constexpr uint8_t kCloneShareComponent = 0x2;
// Copying a master-page object onto a page.
constexpr int16_t kClonePurposeMaster = 140;
// Where a page keeps, by master object reference, the own reference of the page copy.
constexpr uint32_t kListKeyMasterLinks = 0x014FF840;
// The entry of a page copy that was deleted on the page.
constexpr int32_t kMasterLinkDeleted = 0x7FFFFFFF;
// Bits of a record that belong to its place, not to the copied object.
constexpr uint32_t kDrawObjPlaceBits = 0x0F000000;

// Purposes of a copy that carry the component along instead of copying it: a move, and the
// moves kept for undo (30 and 31 hidden with move mode 0x20000000, 32 shown).
constexpr int16_t kClonePurposeMove = 3;
constexpr int16_t kClonePurposeUndoMoveFirst = 30;
constexpr int16_t kClonePurposeUndoMoveLast = 32;
// A copy whose styles and component still wait for their transfer.
constexpr uint32_t kDrawObjTransferPending = 0x200000;
// The component kind that copies never install, hide or clone.
constexpr uint32_t kNeverCopiedComponentClassTag = 0x0146C042;

// Option bits of a tool-info entry for objects whose tool is missing: copies make again the
// entry's count of uses of the object's own reference; the uses are counted again when a
// drawing's uses are checked.
constexpr uint16_t kToolInfoKeepsReferences = 0x20;
constexpr uint16_t kToolInfoRecountsReferences = 0x40;

// Marks the object for its transfer: its tool's Transfer runs once the copy is complete.
void MarkObjectForTransfer(CDrawContents* contents, int32_t index);
// Runs the transfer of every marked object, from the lowest one marked, as the end of a copy
// from `source` does; a failure is passed on after the rest were transferred.
void TransferMarkedObjects(CDrawContents* contents, CMivoDocument* source, int purpose);
// Copies the objects (indexes of `from`, in order) to the end of `to` for the purpose, the
// components they show with them: the address transfer of the document of `to` stays open until
// every copy has taken its styles and component over. Objects inside groups and hidden ones are
// not copied by themselves. Answers the index of the first copy.
int32_t CopyObjectsInto(CDrawContents* from, const std::vector<int32_t>& objects, CDrawContents* to,
                        int16_t purpose);
// After a failed copy into `drawing` in the address transfer open in `into`: the components
// copied in it for objects of the drawing that never took them go, each with its cluster, item
// and list entry; those its objects took stay. Throws nothing.
void DropUntakenComponentCopies(CDrawContents* drawing, CMivoDocument* into);
// The address transfer a copy into `drawing` opens in `into` for itself, held for the copy's
// scope: when `open` (and `into` is set) it begins at once; `Close` ends it after the copy. Left
// without `Close` (a failure), the components copied for objects that never took them go first,
// as DropUntakenComponentCopies drops them, and then the transfer ends.
class TOwnedAddressTransfer {
public:
    TOwnedAddressTransfer(CDrawContents* drawing, CMivoDocument* into, bool open = true);
    ~TOwnedAddressTransfer();
    TOwnedAddressTransfer(const TOwnedAddressTransfer&) = delete;
    TOwnedAddressTransfer& operator=(const TOwnedAddressTransfer&) = delete;
    void Close();

private:
    CDrawContents* drawing;
    CMivoDocument* into; // null when the transfer is not this one's
};
// Installs the component of slot address `slot` in the container object at `index`: a tenant
// entry holding one use of the object's own reference, the record's tenant number, and the
// overlap computed again. Answers the tenant number.
int16_t InstallComponent(CDrawContents* contents, int32_t index, const TAddress& slot);

// Every view of the drawing drops the view it keeps of the component of entry `tenant`; the
// views make it again when they need it.
void DropContentsViews(CDrawContents* contents, int16_t tenant);

// The page's master-link list, made when asked and missing; null without one.
CList32* MasterLinkList(CDrawContents* page, bool make);
// The page copy of the master's object `m` that shows a copy of its own of the master's word
// text (a text frame's chain's) is given a new copy of the master's text when that text changed
// since the copy was made; the object itself stays. False when nothing was renewed.
bool RenewTextFrameCopy(CDrawContents* master, int32_t m, CDrawContents* page);
// The references (in the master's drawing) of the master objects whose copies on the page show
// an older text than their master's: copies known to be made from it and not taken again since.
std::vector<uint32_t> MasterCopiesBehind(CDrawContents* master, CDrawContents* page);

// The master's drawing hears of the changes of the word texts its objects show, so that a text
// the pages share, once it gains a field (a page number), tells them to take copies of their own.
void FollowMasterTexts(CDrawContents* master);
// Whether an object of the drawing shows `text` through a chain of its own, so that the page
// copies of that object each show a copy of the text.
bool ShowsPageOwnText(CDrawContents* drawing, const CObject* text);
// Brings every page copy of the master drawing's objects up to date; copies deleted on the
// page stay deleted.
void UpdateMasterCopies(CDrawContents* master, CDrawContents* page);
// A page's drawing that goes for good lets go of the components it shares with its master
// without telling them, so that they stay in the master's containers.
void DropSharedComponents(CDrawContents* page);

// While one is open (a master update), the page copies of master objects that show a word text
// of their own (master mode 3) are collected, and get their copies when Make is called once the
// update's clone operation has closed: the copy of a text is a clone operation of its own. With
// none open, such a copy is made at once.
class TOwnTextCopies {
public:
    TOwnTextCopies();
    ~TOwnTextCopies();
    TOwnTextCopies(const TOwnTextCopies&) = delete;
    TOwnTextCopies& operator=(const TOwnTextCopies&) = delete;
    // Gives each page copy collected its copy of its master's text; the first failure is
    // passed on once the others were tried.
    void Make();
    // The page copy of the master object of own reference `masterReference` is to show a copy
    // of the master's text: collected by the one open, made now without one.
    static void Want(CDrawContents* page, CDrawContents* master, uint32_t masterReference);

private:
    struct TWaiting {
        CDrawContents* page;   // a reference
        CDrawContents* master; // a reference
        uint32_t masterReference;
    };
    void Clear();
    std::vector<TWaiting> waiting;
    TOwnTextCopies* outer;
    static inline TOwnTextCopies* sOpen = nullptr;
};
