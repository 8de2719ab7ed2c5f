// CPage: one page of a layout. It keeps its size, its place and number in its page list, its
// cached page reference and, above all, its contents: a drawing component in which the
// containers of the page live, named by a storage address so that it is read only when needed.
// Requests about the page's elements go on to the contents.
#pragma once

#include "components/kernel/pipeline_access.h"
#include "core/kernel/token_iterator.h"
#include "core/numeric/fixed_geometry.h"
#include "runtime/application/actors/actor.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <vector>

class TMessage;
class TRecord;

class CList32;
class CMasterPages;
class CMivoComponent;
class CMivoDocument;
class TValueList;
class CMPagePart;
class CPages;
class TToken;
class CPagesUndoer;
class CStr;
class TMessage;

// The class of every page's contents, and the flags it is created with.
// The master objects (by their references in the master's drawing) whose copies in a page's
// drawing show an older text than the master's drawing has now. The drawing component installs
// it; without it nothing is found.
using TMasterCopiesBehindCall = std::vector<uint32_t> (*)(CObject* pageContents,
                                                          CObject* masterContents);
// Installs the call; answers the one it replaces.
TMasterCopiesBehindCall SetMasterCopiesBehindCall(TMasterCopiesBehindCall call);
std::vector<uint32_t> MasterCopiesBehind(CObject* pageContents, CObject* masterContents);

constexpr uint32_t kPageContentsClassTag = 0x014E6842;
constexpr uint16_t kPageContentsCreateFlags = 4;
// Whether the contents are empty (a boolean property of the contents).
constexpr uint32_t kPropContentsEmpty = 0x0145490A;
constexpr uint32_t kPropContents = 0x0007D0CA;
// A page's index in its page list and its page number, as the page answers them.
constexpr uint32_t kPropPageIdentity = 0x0007D16A;
// A token of the page (refused for a hidden page).
constexpr uint32_t kPropPageToken = 0x0007D11A;
// Whether the page list shows more pages than this one.
constexpr uint32_t kPropPageHasSiblings = 0x014518BA;
constexpr uint32_t kPropPageNumberOfPage = 0x0148404A;

// Stored fields of a page, in their registration order.
constexpr uint32_t kFldPageSize = 0x014B6015;
constexpr uint32_t kFldPageContents = 0x014B6025;
constexpr uint32_t kFldPageMaster = 0x014B6035;
constexpr uint32_t kFldPageList = 0x014B6045;
constexpr uint32_t kFldPageIndex = 0x014B6055;
constexpr uint32_t kFldPageRef = 0x014B6065;
constexpr uint32_t kFldPageFlags = 0x014B6075;
constexpr uint32_t kFldPageOrdinal = 0x014B6085;
constexpr uint32_t kFldPagePrintDict = 0x014B6095;
// The master objects whose copies on the page still owe their master's text an update.
constexpr uint32_t kFldPageOwedCopies = 0x014B60A5;
constexpr uint32_t kTypePropertyDictRef = 0x00109852;

// Page flags.
constexpr uint16_t kPageNamed = 0x02;
constexpr uint16_t kPageMasterExplicit = 0x04;
constexpr uint16_t kPageHidden = 0x08;
constexpr uint16_t kPageOwnPrint = 0x10;

// Messages of a page.
constexpr uint32_t kMsgCreateElementNoUndo = 0x0007D0B4;
constexpr uint32_t kMsgDeleteNoUndo = 0x0007D0C4;
constexpr uint32_t kMsgTransformForTenant = 0x01451984;
constexpr uint32_t kElemGridY = 0x01451A27;
constexpr uint32_t kElemGridOffset = 0x01451A37;
constexpr uint32_t kElemGridStep = 0x01451A47;
constexpr uint32_t kTypeFixedOut = 0x00033010;

// The master page a page follows, chosen explicitly (a token of a master page or part, or
// 'None'); asked of the contents to show another part's elements, and whether they show it.
constexpr uint32_t kPropFollowedMasterPage = 0x014B606A;
constexpr uint32_t kPropFollowedMasterPage2 = 0x014B8842;
constexpr uint32_t kPropMasterExplicit = 0x014B607A;
constexpr uint32_t kEnumNone = 0x4E6F6E65; // 'None'
constexpr uint32_t kMsgMasterContentsChanged = 0x014518A4;
constexpr uint32_t kElemNewMasterContents = 0x014518E7;
constexpr uint32_t kElemOldMasterContents = 0x014518F7;
constexpr uint32_t kMsgCheckMasterContents = 0x014519D4; // sent as a query
constexpr uint32_t kElemMasterContentsOk = 0x01451AE7;
// A page's side among facing pages: none, even (left), odd (right).
constexpr int16_t kSideSingle = 0;
constexpr int16_t kSideLeft = 1;
constexpr int16_t kSideRight = 2;
// Automatic frames: the frame class of the contents, its name, its inset from the page edge.
constexpr uint32_t kFrameClassTag = 0x014E8842;
constexpr int32_t kStrAutomaticFrameName = 17;
constexpr int32_t kAutomaticFrameInset = 0x00280000;
constexpr uint32_t kPropElementContainer = 0x014518AA;
constexpr uint32_t kPropSuccessor = 0x0146C02A;
constexpr uint32_t kPropTenantKind = 0x0145181A;
constexpr uint32_t kCWordContentsTag = 0x015E0842;
constexpr uint32_t kPropAutoExtendFrame = 0x0146C0DA;
constexpr int16_t kCloneAutomaticFrame = 17;

// Texts of string list 3500 that identify a page: plain, named, with a master page, both.
constexpr int32_t kStrPageId = 12;
constexpr int32_t kStrPageIdNamed = 13;
constexpr int32_t kStrPageIdMaster = 14;
constexpr int32_t kStrPageIdNamedMaster = 15;

// The element after which a chain's request asks the layout for room.
constexpr uint32_t kElemPipeElement = 0x0146C0C7;
// The dispatcher options of a chain's request for room: it runs even while a modal window is
// open.
constexpr uint16_t kPipeRequestPostFlags = 0x18;

// What a text chain offers the pages: whether it names the layout it asks for pages, naming it
// and its master chain, the master chain it follows, and whether it still waits for room it
// asked for.
class IPagesChain {
public:
    virtual bool NamesLayout() const = 0;
    virtual void SetLayoutItems(Sorvex::IItemRecord* layout, Sorvex::IItemRecord* master) = 0;
    virtual Sorvex::IItemRecord* MasterItem() const = 0;
    virtual bool WaitsForRoom() = 0;

protected:
    ~IPagesChain() = default;
};

// Makes a text chain through the frames (a list of tokens) with the creation record, where the
// document makes none itself; the chains install it. Answers the chain (no reference).
using TAutomaticChainMaker = CObject* (*)(CMivoDocument* document, TValueList* frames,
                                          TRecord* record);
extern TAutomaticChainMaker gAutomaticChainMaker;

class CPage : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPage(CPages* pages);
    CPage(const RItem& item, TClassInstanceSize size);
    ~CPage() override;

    // A page just made by its page list: the record's properties, the default size, the
    // contents.
    virtual void Initialize(const TValue* value, const TValue* record);

    // ---- contents ----
    // The drawing component, read or made when needed; null when it cannot be had.
    CMivoComponent* Contents();
    virtual void LoadContents();
    // The contents were just made or loaded (in the cache).
    virtual void ContentsLoaded() {}
    const TAddress& ContentsAddress() const { return contents; }
    // Names other contents (a copy's, or contents read anew); the cache is dropped.
    void SetContentsAddress(const TAddress& address) {
        contents = address;
        contentsCache = nullptr;
    }
    // A new view of the contents as large as the page, for the window (may be null); the
    // caller holds it. Null when the page has no contents or they make no view.
    CObject* ContentsView(CObject* window);
    CActor* DefaultTarget();
    virtual void RemoveSelections();
    virtual bool IsEmpty();
    // Whether the page holds nothing but frames that text overflowing a chain got and that
    // the text no longer reaches (nothing of the user's own): such a page may go again.
    bool HoldsOnlyOverflow();
    // Whether the contents are in line with the part the page follows (they hold nothing else);
    // false without contents or without a visible followed part.
    virtual bool CheckContentsFromMaster();
    // A text frame for the page: with an element token, a copy of the element's container that
    // continues its chain; without, a frame inset by 40 points holding a new text chain. True
    // when a frame was made.
    virtual bool CreateAutomaticFrame(const TValue* element, const TValue* record = nullptr);
    // Where a new frame of the page's own goes: the page inset on every side.
    TRect AutomaticFrameRect() const;
    // Sets the token to the page's contents when the page has contents.
    void ContentsToken(TToken* token);

    // ---- reference, index, number and name ----
    virtual int16_t MakePageRef(uint16_t flags);
    int16_t CachedPageRef() const { return pageRef; }
    void ForgetPageRef() { pageRef = 0; }
    virtual void SetPageIndex(int16_t index) { pageIndex = index; }
    int16_t PageIndex() const { return pageIndex; }
    virtual int16_t ViewPageIndex();
    virtual int16_t PageNumber();
    CStr* PageNumber(CStr* out);
    void SetPageNumber(int16_t* counter);
    int16_t Ordinal() const { return ordinal; }
    void SetOrdinal(int16_t value) { ordinal = value; }
    virtual CStr* PageName(CStr* out);
    CStr* PageIdText(CStr* out);
    // ---- master page ----
    // The part the page follows (hidden ones only with `evenHidden`), or null. A link whose
    // reference no longer resolves is cleared, and so is the explicit choice.
    CMPagePart* MasterPage(bool evenHidden);
    const TAddress& MasterLink() const { return masterLink; }
    // 0 without facing pages; else 2 for an odd and 1 for an even page number.
    int16_t Side();
    // Takes the part's print settings, size (resize mode `mode`, else 2) and printable area.
    void UpdPageFromMaster(CMPagePart* old, CMPagePart* part, const TValue* mode);
    // Tells the contents which part's elements to show.
    void UpdContentsFromMaster(CMPagePart* old, CMPagePart* part);
    // Re-evaluates the link (the rules of the list unless chosen explicitly); true when it
    // changed and the page was updated.
    bool ValidateMaster(CMasterPages* list);
    void DisconnectFromMaster();
    // Follows the part the value names explicitly (a token, or 'None' for none).
    int32_t ChooseMaster(const TValue* value);
    // Print settings: the page's own dictionary, or null.
    virtual CObject* PrintProps() { return printDict; }
    virtual void SetPrintProps(CObject* dict);
    const TRect* PrintableArea() const { return printableArea; }
    // Caches the printable area (null forgets it).
    void SetPrintableArea(const TRect* area) {
        delete printableArea;
        printableArea = area ? new TRect(*area) : nullptr;
    }

    // The contents when they are in memory, else null (nothing is read).
    CMivoComponent* LoadedContents() const { return contentsCache; }

    // ---- copies owing their master's text ----
    // The master objects (by their references in the drawing of the part the page follows)
    // whose copies on the page still owe their master's text an update that a pass has not
    // yet brought: what the page owed when it was saved, until the next pass takes it.
    // 0 (kEveryMasterCopy) stands for all of them (a layout saved before pages kept this).
    std::vector<uint32_t> OwedCopies() const;
    bool OwesCopies() const { return owedCopies != nullptr; }
    // Replaces the record (empty: nothing owed).
    void SetOwedCopies(const std::vector<uint32_t>& references);

    // ---- state ----
    CPages* Pages() const { return pages; }
    uint16_t PageFlags() const { return pageFlags; }
    void SetPageFlags(uint16_t value) { pageFlags = value; }
    bool Hidden() const { return (pageFlags & kPageHidden) != 0; }
    // Hides or shows the page and its contents; the undo record, when given, lists the page.
    virtual void HidePage(CPagesUndoer* undoer, bool show, int);
    const TPoint& PageSize() const { return size; }
    void SetPageSize(const TPoint& value) { size = value; }
    // A change of the layout's page size: prepared (the page may add to the message) and
    // performed (the page takes the message's extent).
    virtual void PreflightSizeChange(TMessage* message, TRecord* record);
    // Prepares a change of this page's own size (below 1: unchanged), asking the user how the
    // contents follow when the page holds something: the message that performs it, or null
    // when nothing changes.
    virtual TMessage* PreflightPageSize(Fixed width, Fixed height, TRecord* record);
    virtual void UpdatePageSize(TMessage* message, bool fromLayout, TRecord* record);
    // Takes the page list's default size.
    void SetDefaultSize();

    // ---- messages and storage ----
    // The page's identity for what lies on it: its index in the page list and its number.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Whether GetProperty answers the tag from the page itself (not from what it inherits).
    static bool AnswersOfItself(uint32_t tag);
    // The tags of the master page a page follows.
    static bool FollowsMasterTag(uint32_t tag) {
        return tag == kPropFollowedMasterPage || tag == kPropFollowedMasterPage2;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    int32_t TokenAccessor(int32_t request, void* params) override;
    // A copy of the page: made (the block's result, else a new page of the page list the block
    // names) with the page's size, flags, print settings, a fresh reference and name for a piece
    // and a copy of the contents, made once per drawing in the clone operation; completed (the
    // block naming the source) with the source's master link within one document.
    CObject* Clone(TClonePB* pb) override;
    // The base-line grid: the distance from y down to the next grid line, and the step.
    void BaselineGridInfo(Fixed y, Fixed* offset, Fixed* step);

private:
    // Gives back the page's use of its master page's reference (not to a master-page list that
    // is itself going) and forgets the link.
    void ReleaseMasterLink();
    static uintptr_t CreateElementNoUndo(CObject* self, TMessage* message);
    static uintptr_t DeleteNoUndo(CObject* self, TMessage* message, const TValue* target);
    static uintptr_t ChangedNotification(CObject* self, TMessage* message, CObject* object,
                                         uint32_t tag);
    static uintptr_t GridInfo(CObject* self, TMessage* message, Fixed y, Fixed* offset,
                              Fixed* step);
    CMivoComponent* CreateContents();
    CPage* CloneMake(TClonePB* pb);
    void CloneComplete(CPage* source);
    // The copy of the contents in the document's open clone operation, made when none is yet.
    void CloneContentsInto(CPage* copy, uint8_t depth);
    bool ContinueFrame(const TToken* element, CMivoDocument* document);

    TPoint size;
    TAddress contents;
    TAddress masterLink;
    CPages* pages = nullptr; // one reference (the page list holds the page too)
    int16_t pageIndex = 0;
    int16_t pageRef = 0;
    uint16_t pageFlags = 0; // stored as its type's 16 bits
    int16_t ordinal = 0;
    CObject* printDict = nullptr;  // one reference
    CList32* owedCopies = nullptr; // owned; null while nothing is owed
    // Not stored.
    CMivoComponent* contentsCache = nullptr; // not counted: its cluster holds it
    TRect* printableArea = nullptr;          // owned
    friend class CMasterPage;
    friend class CMPagePart;
};
