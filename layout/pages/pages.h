// CPages: the layout component, an ordered list of pages (CPage). It numbers its pages, keeps
// a use-counted table of page references through which tokens, addresses, selections and undo
// records name pages without holding them, and brackets every change of its pages so that the
// follow-up work (the visible-page index, numbering, the page grid) runs once.
//
// This form keeps the stored fields, the page references and the page token, the change
// bracket with numbering, the creation of a new layout with its first page, showing and hiding,
// the page iterators, pages created by message, pages added and dropped for growing and
// shrinking chains, and the page size with its change. Master pages, views, properties, the
// other messages and cloning come with the layout's later work.
#pragma once

#include "components/kernel/mivo_component.h"
#include "core/kernel/storage_item.h"
#include "core/lists/object_list.h"
#include "core/numeric/fixed_geometry.h"
#include "storage/item_addresses/address.h"

#include <cstdint>
#include <utility>
#include <vector>

class CFixedItemList;
class CLayoutModuleDocument;
class CLayoutPrintHandler;
class CList32;
class CMasterPages;
class CMasterUpdater;
class TIterator;
class CMivoDocument;
class CPage;
class CPages;
class CPagesSelection;
class CPagesUndoer;
class CPropertyDict;
class CView;
class CWindow;
class IVLUnknown;
class RInk;
class TMessage;
class TRecord;
class CUseFixedList;
class TPageIterator;
class TPageTIterator;
class TToken;

constexpr uint32_t kCPagesClassTag = 0x014B5842;
constexpr uint32_t kCPagesRefType = 0x014B5852; // a reference to a CPages
constexpr uint32_t kCPageClassTag = 0x014B6042;
constexpr uint32_t kCPageRefType = 0x014B6052; // the pages list's element type
constexpr uint32_t kCMasterPagesClassTag = 0x014B7842;
constexpr uint32_t kCLayoutModuleClassTag = 0x014B4042;
constexpr uint32_t kCLayoutPrintHandlerClassTag = 0x014B8042;
// The answer for a token that names no object of the layout.
constexpr int32_t kStatusNoSuchObject = static_cast<int32_t>(0x8007D048);

// Stored fields of the page list, in their registration order.
constexpr uint32_t kFldPagesList = 0x014B5815;
constexpr uint32_t kFldPagesRefs = 0x014B5825;
constexpr uint32_t kFldPagesMaster = 0x014B5835;
constexpr uint32_t kFldPagesPageSize = 0x014B5845;
constexpr uint32_t kFldPagesMaxSize = 0x014B5855;
constexpr uint32_t kFldPagesFlags = 0x014B5865;
constexpr uint32_t kFldPagesNumberOffset = 0x014B5875;
constexpr uint32_t kFldPagesItem = 0x014B5885;
constexpr uint32_t kFldPagesSubChains = 0x014B5895;
constexpr uint32_t kFldPagesTearFirst = 0x014B58E5;
constexpr uint32_t kFldPagesLibraryLayout = 0x014B58F5;
constexpr uint32_t kFldPagesTearLast = 0x014B5905;
constexpr uint32_t kFldPagesNumberFormat = 0x014B58B5;
constexpr uint32_t kFldPagesPaperRect = 0x014B58C5;
constexpr uint32_t kFldPagesVisibleIndex = 0x014B58D5;
constexpr uint32_t kFldPagesNumberFormula = 0x014B5915;
// Set by layouts whose pages keep the record of the copies that owe their master's text an
// update: a layout saved without it and with its update pending owes every copy.
constexpr uint32_t kFldPagesOwedKept = 0x014B5925;

// Page references.
constexpr uint32_t kRecPageRefData = 0x014B9800;
constexpr uint32_t kFldRefFlags = 0x014B9815;
constexpr uint32_t kFldRefIndex = 0x014B9825;
constexpr uint32_t kPageRefValueType = 0x014BA800;
constexpr uint32_t kPageTokenType = 0x014BA040;
constexpr uint16_t kPageRefBefore = 0x01; // the insertion point before the page
constexpr uint16_t kPageRefAfter = 0x02;  // the insertion point after the page
constexpr uint16_t kPageRefInsertion = kPageRefBefore | kPageRefAfter;
constexpr uint16_t kPageRefLeftPart = 0x04;
constexpr uint16_t kPageRefRightPart = 0x08;
constexpr uint16_t kPageRefHiddenPart = 0x10;
// An address part that names a page of the page list held in the address's item.
constexpr uint32_t kAddressPagePart = 0x10000;

// Page-list flags.
constexpr uint16_t kPagesFacing = 0x01;
constexpr uint16_t kPagesShowOption = 0x04;
constexpr uint16_t kPagesTearAll = 0x08;
constexpr uint16_t kPagesUpdatePending = 0x10;
constexpr uint16_t kPagesContentsOption = 0x20;
constexpr uint16_t kPagesKeepSubChains = 0x40;

// Properties and elements.
constexpr uint32_t kPropLayoutCounter = 0x014B587A;
constexpr uint32_t kPropFirstPageNumber = 0x014B586A;
constexpr uint32_t kPropFacingPages = 0x014B581A;
constexpr uint32_t kPropMasterPages = 0x014B582A;
constexpr uint32_t kElemAutomaticFrame = 0x014B58DA;
constexpr uint32_t kPropBaselineGridStart = 0x014BD01A;
constexpr uint32_t kPropBaselineGridStep = 0x014BD02A;
// The layout's default page size, as a point or one side at a time (16.16).
constexpr uint32_t kPropPageSize = 0x014B601A;
constexpr uint32_t kPropPageWidth = 0x014B602A;
constexpr uint32_t kPropPageHeight = 0x014B603A;
// The component kind that a new document starts with (a global default).
constexpr uint32_t kPrefStartComponent = 0x0145001A;

// The layout's string list: 1 the default name of a layout, 12 to 15 page identifications.
constexpr int16_t kLayoutStringList = 3500;
constexpr int32_t kStrLayoutName = 1;

// Page indexes meaning "none changed" and "the last page".
constexpr int16_t kNoPageIndex = 0x7FFF;

// A change of page size: the new extent and how the contents follow (ask, a change below a
// point, 'PRno', 'PRpr', 'PRco').
constexpr uint32_t kElemPageExtent = 0x01451867;
constexpr uint32_t kElemResizeMode = 0x01451A57;
constexpr uint32_t kPropResizeMode = 0x014B588A;
constexpr int16_t kResizeAsk = 0;
constexpr int16_t kResizeSmall = 1;
constexpr int16_t kResizeNone = 2;
constexpr int16_t kResizeProportional = 3;
constexpr int16_t kResizeContents = 4;
// A text chain asks its layout for a page after a full container, or to drop trailing pages.
constexpr uint32_t kMsgExtendRequest = 0x01451914;
constexpr uint32_t kMsgShrinkRequest = 0x014519C4;
// A stored page-list or page that names what does not exist.
constexpr int32_t kStatusBadPageData = static_cast<int32_t>(0x8003C058);

// What the views are told of the arrangement of the pages (GetViewLayoutInfo): rows, pages per
// row, and two fields kept at 1 and 0 (the last says whether a row shows one page centred).
struct TPageViewLayoutInfo {
    int16_t rows = 0;
    int16_t columns = 1;
    int16_t third = 1;
    int16_t singleCentred = 0;
};

// What the page list asks of the views that show its pages; the layout views answer it.
class IPagesView {
public:
    // The page changed (null: all pages): its views take its size anew and redraw.
    virtual void PageChanged(CPage* page) = 0;
    // The arrangement is made again at the present zoom; redraws when the view shows the page
    // (null: always).
    virtual void RecalcGrid(CPage* page) = 0;
    // Scrolls the page's top-left corner into sight; true when the view scrolled.
    virtual bool RevealPage(CPage* page, uint16_t how) = 0;
    // The page-list selection changed for the page: with insertion flags (low 16 bits) the
    // mark before or after it, else whether the page is selected.
    virtual void PageHiliteChanged(bool on, CPage* page, int32_t flags) = 0;
    // The page leaves the list for good and goes at once: nothing of the view may keep it
    // until the arrangement is made again.
    virtual void PageGoing(CPage* page) = 0;

protected:
    ~IPagesView() = default;
};

// Makes a layout view of the page list (installed by the views, which live above the pages):
// the window's view controller (may be null), whether it shows master pages, whether it is an
// overview. The caller gets one reference.
using TLayoutViewMaker = CView* (*)(CPages* pages, IVLUnknown* controller, bool masterPages,
                                    bool overview);
TLayoutViewMaker SetLayoutViewMaker(TLayoutViewMaker maker);

// A page reference record: what the reference names.
struct TPageRefData {
    uint16_t flags = 0;
    uint16_t index = 0; // 1-based page index; 0 once the page is gone
};
static_assert(sizeof(TPageRefData) == 4, "page references keep their stored width");

class CPages : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new layout (the constructor registry's): component flags 0x4001 with the index.
    CPages(const CObject* owner, int32_t index);
    // A page list made apart from the component list, its list data kept as the hint says.
    struct TApart {
        int storageHint;
    };
    CPages(const CObject* owner, TApart apart);
    // Read from storage: only the sub-objects; the fields come from the cluster.
    CPages(const RItem& item, TClassInstanceSize size);
    ~CPages() override;

    // ---- component hooks ----
    CStr* CreateDefaultName() override;
    // Entry `entry` of the layout's string list with ^0 the next number of the document's
    // counter under `counterTag` (which is counted up); into `out`.
    static CStr* NumberedName(CMivoDocument* document, uint32_t counterTag, int32_t entry,
                              CStr* out);
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    void ShowHide(bool show) override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    int32_t TokenAccessor(int32_t request, void* params) override;
    // The master-page list followed: a token of one, or 'None'.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The page size (of the master pages when the layout follows some).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Resizes the pages to a page size, width or height; 0 when nothing changes.
    int32_t SetPageSizeProperty(uint32_t tag, const TValue* value);
    int32_t AquireSel(uint16_t) override { return 40; }
    // The layout part of the document (found or made, and cached); null without a document.
    CLayoutModuleDocument* ModuleDocument();
    // The layout's print handler, made and attached once (not for a clipboard copy).
    void AttachPrintHandler();
    CMivoDocument* MivoDocument() const;

    // ---- pages ----
    int32_t PageCount() const { return pages.Count(); }
    CObjectList* PageList() { return &pages; }
    // The page at a 1-based index, null outside the list.
    CPage* PageAt(int32_t index) const;
    virtual int16_t GetPageIndex(CPage* page);
    // Whether the page is in the list, without touching the page: a view may ask it about a
    // page that is gone.
    bool HoldsPage(const CPage* page);
    // Puts a new page before `index` (0x7FFF or past the end appends) and answers its index;
    // the list takes one reference. References to the pages from `index` on move along.
    int16_t InsertPage(CPage* page, int16_t index);
    // Takes the page out of the list for good; references to it name nothing from now on.
    virtual void DeletePage(CPage* page);
    // Moves the page at `from` to `to`; references follow their pages.
    void MovePage(int16_t from, int16_t to);
    // A page of the page library copied after the request's target (its last page without);
    // 0 when there is no library document to be had.
    int32_t CopyLibraryPage(TMessage* message, int16_t libraryPage);
    // The same from the library document: page `libraryPage` of the library layout, or, below
    // 0, the only page of the library layout (several: the library opens in a window to
    // choose from); 0x8003B038 without such a page.
    int32_t CopyFromLibrary(CMivoDocument* library, TMessage* message, int16_t libraryPage);
    // The open document of the page library, else its file opened for reading (`opened`: the
    // caller closes it), located by the user when it is not where the entry says; null when it
    // cannot be had.
    CMivoDocument* LibraryDocument(bool* opened);
    // The window content of this layout shown as a page library (one reference); 0x81454818
    // while the layout has an open proxy.
    IVLUnknown* NewLibraryProxy();
    // Where a page created without position goes: appended, or with master pages in front of
    // the pages that the last-page masters make.
    int16_t DefaultInsertPosition();
    // The visible pages the layout's master-page rules need: at least one (one without master
    // pages).
    int16_t PagesTheMastersNeed();
    // A page made from the master pages, inserted where such pages go; listed in the record when
    // given (else it is no undo step's).
    void AddPageFromMasters(CPagesUndoer* record);
    // Whether a page given for a chain's room still waits for the master pages' pass that takes
    // it into the chains; the end of a pass clears the mark, and the requests refused meanwhile
    // are then posted again (a chain whose text overflowed the page the pass had just given it
    // asks only once).
    bool RoomAwaitingPass() const { return roomAwaitingPass; }
    void SetRoomAwaitingPass(bool waiting);
    // Keeps a chain's request refused while the mark is set, one per chain, until the mark is
    // cleared.
    void KeepRefusedRequest(TMessage* request);
    // Hides or shows one page inside the bracket, recorded in the undo record when given.
    void ShowHidePage(CPage* page, bool show, CPagesUndoer* record = nullptr);
    // Hides the pages the tokens name (each must be a page of this layout, else 0x8007D048),
    // recording them; they go for good with the record.
    void DeletePages(const TValue* target, CPagesUndoer* record);
    // Moves this layout's pages the tokens name, in order, to the place before `position`,
    // each saved with its former index.
    void MovePages(const TValue* pageTokens, int16_t position, CPagesUndoer* record);
    // A new page of this layout filled with a copy of `source` by the document's cloning
    // (`mode`), inserted at `index` unless 0; a failed copy is deleted again. The caller gets
    // one reference.
    virtual CPage* CloneOnePage(CPage* source, int16_t mode, TMessage* message, int32_t index);
    // ---- copies (pages_clone.cpp) ----
    // A copy of some pages (a piece naming them) goes to ClonePages, every other to
    // CloneComplete; the copy is also left in the block.
    CObject* Clone(TClonePB* pb) override;
    // The pages the block's piece names copied into a new layout, at the place the position
    // token names (its page reference: before the page, or after it with the after flag), or
    // appended without one. A piece naming no pages is refused (0x80050818).
    CObject* ClonePages(TClonePB* pb, const TToken* position);
    // The whole layout copied: its fields and its visible pages; later, the master-page list
    // it follows (the same in this document, its copy in another, none without a copy).
    CObject* CloneComplete(TClonePB* pb);
    // Kind 2 makes the layout its own page library. Kinds 1, and 0 for a layout made to be torn
    // off, copy into the destination document the pages between the tear-off first and last
    // pages (all of them with kPagesTearAll), as a kept layout of the same name whose page
    // library is this layout. Other kinds do nothing.
    void TearOff(CDocument* destination, int kind) override;
    // The visible pages of another layout copied before `position` (0x7FFF appends); each
    // copy is added to `selected` when given.
    void InsertLayout(CPages* source, int16_t position, int16_t mode, TMessage* message,
                      CPagesUndoer* record, CPagesSelection* selected = nullptr);
    // Gives the record to the undo history, in the step of the given undo group (0: the
    // running thread's), or, without one, makes its change final at once (a history that
    // cannot take it goes). Takes the caller's reference; true when the history keeps it.
    bool RecordUndo(CPagesUndoer* record, int16_t group = 0);

    // ---- page references ----
    int16_t AddPageRef(const TPageRefData& data);
    int16_t MakePageRef(const TPageRefData& data);
    void UsePageRef(int16_t reference);
    void FreePageRef(int16_t reference);
    bool GetPageRef(int16_t reference, TPageRefData* out);
    void ChangePageRef(int16_t reference, const TPageRefData& data);
    bool PageRefValid(int16_t reference);
    int32_t PageRefUses(int16_t reference);
    virtual CPage* PageRefToPage(const TPageRefData& data);
    CPage* ResolvePageRef(int16_t reference);
    // The token of the page: this list with the page's reference (made with the flags) as
    // part; the token keeps the use the reference was made with.
    TToken* MakeToken(TToken* token, CPage* page, uint16_t flags = 0);
    CUseFixedList* PageRefs() const { return refs; }

    // ---- change bracket and numbering ----
    void BeginChanges() { ++changeDepth; }
    virtual void EndChanges();
    int16_t ChangeDepth() const { return changeDepth; }
    // Notes that the page at the index changed: one page gives -index, several the lowest.
    void NoteChangedIndex(int16_t index);
    int16_t LowestChanged() const { return lowestChanged; }
    void NoteResizedPage(int16_t index) { resizedPage = index; }
    void SetLargestSizeStale() { largestStale = true; }
    void ValidateMasterPages();
    int16_t VisiblePageCount();
    CPage* GetVisiblePage(int16_t n);
    CList32* VisibleIndex() const { return visibleIndex; }

    // ---- iterators ----
    virtual TPageIterator* PageIterator(int32_t first, int32_t last, bool reverse);
    virtual TPageIterator* PageIterator(int mode, bool reverse);
    TPageTIterator* PageTIterator(TPageIterator* pages);

    // ---- fields ----
    uint16_t PagesFlags() const { return flags; }
    void SetPagesFlags(uint16_t value) { flags = value; }
    int16_t NumberOffset() const { return numberOffset; }
    // A new first page number: the offset is that number - 1 and every page is renumbered.
    void SetFirstPageNumber(int16_t number);
    const TPoint& DefaultPageSize() const { return pageSize; }
    void SetDefaultPageSize(const TPoint& size) { pageSize = size; }
    const TPoint& LargestPageSize() const { return maxSize; }
    const TAddress& MasterAddress() const { return master; }
    bool HasMasterPages() const { return !master.IsEmpty(); }
    // Whether the pages of a new layout get automatic frames: as the creation record says, else
    // as the preferences or the global default have it; never when following master pages,
    // whose parts bring the frames.
    bool AutomaticFrameWanted(const TValue* creation) const;
    // The master-page list followed, null without one (or when it cannot be had).
    CMasterPages* MasterPageList() const;
    // The master-page list a layout made without a creation record follows: the document's
    // first, or a new one (with one master page) when the document has none. Null when none can
    // be had (a document without component list).
    CMasterPages* DocumentMasterPages();
    // ---- master pages (pages_master.cpp) ----
    // Follows the master-page list the token names, or none for an empty token: 0 when nothing
    // changes, else 0x3C028.
    int32_t SetMasterPages(const TToken* token);
    // Each of the `count` pages follows, chosen by hand, the visible master page after the one
    // it follows (after the last the first; the first for a page that follows none): one step
    // that undo takes back, recorded under `kind`. False when there is nothing to choose from
    // (no master pages, or fewer than two visible ones) or no page of this layout is given.
    bool FollowNextMasterPage(CPage* const* chosen, int count, uint32_t kind);
    // Each page follows the master page its value names (a token, or 'None'): one step that
    // undo takes back, recorded under `kind`. kStatusFlagChanged when a page changed.
    int32_t ChooseMasterPages(const std::pair<CPage*, const TValue*>* choices, int count,
                              uint32_t kind);
    // The page a reference names; null for an insertion point or a reference to nothing.
    CPage* NamedPage(int16_t reference);
    // A new iterator over the sub-chains' storage items, or null without any.
    TIterator* Subs();
    CFixedItemList* SubChains() const { return subChains; }
    void AddSubChain(Sorvex::IItemRecord* item);
    // Has every master chain of the list that has no slave here (all of them with `all`) make
    // one for this layout.
    void MakeMissingSlaves(CMasterPages* list, bool all);
    // Drops the sub-chain whose master chain is `master`'s object.
    void RemoveSubSlave(const RClusterItem& master);
    // A change of the master pages: the updater is given a request. The check a read asks for
    // (`readCheck`) is asked again at every opening, so it marks nothing by itself.
    int32_t MasterPagesChanged(const TAddress* part, uint16_t bits, TMessage* message,
                               bool readCheck = false);
    // Lets the caller wait until the updater is done, or has it send the wrapped message then;
    // 0x8007D018 when there is nothing to wait for.
    int32_t SynchronizeWithMaster(TValue* wrapped);
    CMasterUpdater* MasterUpdater() const { return updater; }
    // After reading: registers with the master-page list and finishes an update that was still
    // pending when the layout was saved (`savedPending`, the flag as read, before the changes
    // made while reading ask for updates of their own). A layout saved before its pages kept
    // what they owe then owes every copy on them.
    void MasterPagesRead(bool savedPending);
    // The updater, made on first need, with a new reference.
    CMasterUpdater* AcquireMasterUpdater();
    void ReleaseMasterUpdater();
    // Lets go of the chains' requests refused while a page given waited for its pass.
    void DropRefusedRequests();
    // ---- views (pages_views.cpp) ----
    // The layout views register and unregister themselves (not counted).
    void AddView(CView* view);
    void RemoveView(CView* view);
    CObject* ViewsField() const { return views; }
    bool ViewsAreList() const { return viewsIsList; }
    // Its views unless the kind asked for is the container kind; null without views.
    TIterator* GetViewsIterator(const TValue* kind, uint32_t viewKind) override;
    // A new layout view of the page list, registered with it (one reference for the caller);
    // null when no view maker is installed.
    virtual CView* CreateView(IVLUnknown* controller, bool overview);
    // How the views arrange the pages: one a row, or spreads with facing pages, where an even
    // page-number offset leaves an empty place before page 1.
    virtual void GetViewLayoutInfo(TPageViewLayoutInfo* info);
    // The pages of `count` places from place `first` on (null for an empty place).
    virtual void GetPagesForViews(int16_t first, int32_t count, CPage** out);
    // Redraws the page in the views (null: the whole views); counts how often it was asked.
    void Invalidate(CPage* page);
    int32_t Invalidations() const { return invalidations; }
    // Has every view arrange the pages again; those that show the page (or all for null)
    // redraw.
    void RecalcPageGrid(CPage* page);
    // The page leaves the list for good: the views let it go before it is freed.
    void TellViewsPageGoes(CPage* page);
    // Scrolls the view (the page list's first view when null) to the page; with
    // `makeSelection` answers the window's page selection, made when missing (no reference).
    virtual CPagesSelection* ScrollTo(CPage* page, CView* view, CWindow* window, uint16_t how,
                                      bool makeSelection);
    // The ink of the paper, made on first use.
    const RInk& PaperWhiteInk();
    // The paper ink is set up again with the document's colour settings.
    void ForgetPaperInk();
    // Follows the master-page list the address names (empty: none).
    void SetMasterAddress(const TAddress& address) {
        master = address;
        SetClusterDirty();
    }
    uint16_t TearFirst() const { return tearFirst; }
    uint16_t TearLast() const { return tearLast; }
    void SetTearRange(uint16_t first, uint16_t last) {
        tearFirst = first;
        tearLast = last;
        SetClusterDirty();
    }
    // The page list of the library document whose pages are copied (its component index).
    int32_t LibraryLayout() const;
    void SetLibraryLayout(int32_t index);
    uint16_t NumberFormat() const { return numberFormat; }
    // The page numbers' format: an index into the document's format list.
    void SetNumberFormat(uint16_t index) {
        numberFormat = index;
        SetClusterDirty();
    }
    const TRect& PaperRect() const { return paperRect; }
    uint32_t NumberFormula() const { return numberFormula; }
    // What the outermost bracket last asked of the views' page grid: the page whose grid was
    // renewed (null for the whole grid), and how often a grid was due.
    CPage* LastGridPage() const { return lastGridPage; }
    int32_t GridRenewals() const { return gridRenewals; }
    // How often the follow-up work of a bracket ran.
    int32_t BracketRuns() const { return bracketRuns; }

    // ---- sizes (pages_sizes.cpp) ----
    // A page's width or height changed: the largest size grows at once; when the largest may
    // have shrunk it is recomputed as the bracket closes.
    void PageWidthChange(Fixed old, Fixed now);
    void PageHeightChange(Fixed old, Fixed now);
    // A page's size changed: inside the change bracket it becomes the resized page, whose
    // view the bracket's end renews. Nothing for a page not yet in the list.
    void PageSizeChanged(CPage* page);
    // Prepares a change of the default page size (below 1: unchanged): the message that
    // performs it (the caller's), asking the user once how the contents follow; null when
    // nothing changes.
    virtual TMessage* PreflightPageSize(Fixed width, Fixed height, TRecord* record);
    // Performs the prepared change; when a page fails the pages done go back to the old size.
    virtual void UpdatePageSize(TMessage* message, TRecord* record);
    // The same for the size the layout follows: the master-page list's when it has one.
    TMessage* DispatchPreflightPageSize(Fixed width, Fixed height, TRecord* record);
    void DispatchUpdatePageSize(TMessage* message, TRecord* record);
    static void SetResizeMode(TMessage* message, int16_t mode);
    // Sizes of documents of older versions: the default size and the sizes pages keep of their
    // own become the paper formats the print driver guesses for them (nothing without one).
    void FixPageSize();
    // The printable area of a page of the default size, as the print handler computes it (the
    // whole page without one, or when it fails); kept until the print set-up changes.
    TRect* GetDefaultPrintableArea(TRect* out);
    void ForgetPrintableArea() { printableArea = TRect(); }
    // The print set-up changed: the printable area is computed again (the master-page list's
    // with master pages); true when it changed, so that the views redraw.
    virtual bool UpdatePrintableAreas(CLayoutPrintHandler* handler);
    // The layout's print settings under the key (0: the print handler's), with a new
    // reference; made when `create`, else null without.
    CPropertyDict* AcquirePrintDict(uint32_t key, bool create);

private:
    static void RegisterEditMessages();
    static void RegisterAutomaticMessages();
    static void RegisterMasterMessages();
    static void RegisterViewMessages();
    // The fields a copy takes (with `whole`, the tear-off and library fields too).
    void CopyCloneFields(CPages* copy, bool whole) const;
    // The page-number formula copied to the copy's own address.
    void CloneFormulaInto(CPages* copy);
    // A copy in another document takes the source's number format into its own document's
    // format list (the general format when it cannot).
    void TransferNumberFormat(CPages* source, int kind);
    // Before the layout is written: each page whose drawing is in memory notes the copies on it
    // that still owe their master's text an update, besides those it owed when read and no pass
    // has taken yet; a layout whose pages owe some is marked as owing its update.
    void NoteOwedCopies();
    void InitFields();
    void RebuildVisibleIndex();
    void Renumber(int16_t from);
    void RecomputeLargestSize();
    // Rewrites the index field of every reference record: records equal to `at` become
    // `equalTo`, those in [from, to] move by delta.
    void RewriteRefs(uint16_t at, uint16_t equalTo, uint16_t from, uint16_t to, int delta);
    // A read page list must name only what it holds; references past its pages are corrected.
    void CheckStored();
    // Whether the document was last written by a version that kept sizes apart from the paper
    // formats (before 5.80 beta 3); false for a document that no version stamped.
    bool WrittenBeforePaperFormats() const;

    CObjectList pages;                   // the pages, one reference each
    CUseFixedList* refs = nullptr;       // owned
    TAddress master;                     // master-page list followed
    TPoint pageSize;                     // default page size
    TPoint maxSize;                      // largest page size
    uint16_t flags = 0;                  // stored 16-bit
    int16_t numberOffset = 0;            // first page number - 1
    RItem item;                          // kept and stored only
    CFixedItemList* subChains = nullptr; // owned
    uint16_t tearFirst = 1;
    // The library layout as stored: 16 bits, 0 for an index past them (the library's first page
    // list then serves, as for a layout that names none).
    uint16_t storedLibraryLayout = 0;
    uint16_t tearLast = 1;
    uint16_t numberFormat = 1;
    int32_t libraryLayout = 0; // of any size; the stored one counts when they disagree
    TRect paperRect;
    CList32* visibleIndex = nullptr; // owned; only while some page is hidden
    uint32_t numberFormula = 0;
    uint16_t owedKept = 0; // 1 once the pages keep what they owe (written so always)
    // Not stored.
    TRect printableArea;
    int16_t changeDepth = 0;
    int16_t lowestChanged = kNoPageIndex;
    int16_t resizedPage = kNoPageIndex;
    bool masterCheck = false;
    bool largestStale = false;
    // Set by the read as it opens its bracket, taken by the bracket's end: its notice tells the
    // views without marking the cluster, and what the read changes of the stored fields marks
    // the cluster explicitly.
    bool readBracket = false;
    // A page was given for a chain's room and the master pages' pass that takes it into the
    // chains has not ended yet.
    bool roomAwaitingPass = false;
    // The chains' requests refused while the mark was set: one reference each, their senders
    // zombie-held.
    std::vector<TMessage*> refusedForRoom;
    CLayoutModuleDocument* moduleDocument = nullptr; // not counted: the document holds it
    CPage* lastGridPage = nullptr;
    int32_t gridRenewals = 0;
    int32_t bracketRuns = 0;
    CMasterUpdater* updater = nullptr; // one reference
    int32_t invalidations = 0;
    CObject* views = nullptr; // one view or a list of them, not counted
    bool viewsIsList = false;
    RInk* paperInk = nullptr; // owned
    friend class CMasterUpdater;
};

// Posts the message through the message dispatcher where one runs, else the notification
// queue.
void PostToDispatcher(TMessage* message, CObject* receiver, CObject* replyTo, uint16_t flags);

// Opens the page list's change bracket for a scope; the outermost close does the follow-up.
class TPagesBracket {
public:
    explicit TPagesBracket(CPages* pages) : pages(pages) { pages->BeginChanges(); }
    // A failure of the follow-up work while another failure unwinds is dropped.
    ~TPagesBracket() noexcept(false);
    TPagesBracket(const TPagesBracket&) = delete;
    TPagesBracket& operator=(const TPagesBracket&) = delete;

private:
    CPages* pages;
};

// The manager of page tokens: the object token's, except that a copy takes one more use of its
// page reference and disposal gives one back.
uint32_t PageTokenTypeManager(int32_t operation, void* block);
