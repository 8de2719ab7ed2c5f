// CDrawContents: the component that holds one drawing. Its objects are variable-size records
// in an object list numbered from 1, the later ones above the earlier ones; every record starts
// with the common object record (draw/drawings/draw_object.h) and the rest belongs to the tool of
// the object's kind, which the drawing finds through the document's tool table by the record's
// tool-info index. Beside the records the drawing keeps a use-counted reference list (stable
// names of objects across renumbering), the tenants placed in its container objects, keyed
// property lists (matrices, transparency, guides) and the views that show it.
#pragma once

#include "components/kernel/mivo_component.h"
#include "core/lists/fixed_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/persistence/cluster_item.h"
#include "draw/drawings/primitive_list.h"
#include "graphics/values/matrix.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/measure_kind_units.h"

#include <cstdint>
#include <vector>

class CDrawUndoer;
class CActor;
class CDrawModuleDocument;
class CDrawStyleList;
class CDrawTool;
class CDrawView;
class CFixedList;
class CList32;
class TValueList;
class CMivoDocument;
class CPipeline;
class CSmallText;
class CTenants;
class CUDict;
class CVarList;
struct THandle;

// What the views, selections and drawing changes use.
class CDrawSelection;
class CRectArray;
class COpenDrawView;
class CView;
class CWindow;
class RInk;
class TAddress;
class TIterator;
class TMessage;
class XDrawViewController;
class TSMatrix;
struct TBandResult;
struct TDrawObjHeader;
struct TTwoSides;
struct TLayoutPB;

// Drawing flags: the views field holds a list; the drawing has publishers; a drawing change is
// open whose end brings the used size and the views up to date; at least one view exists; a
// drawing change is open whose end sends the collected objects their change messages; the size
// from the aggregating container is cached in the used size.
// How far beyond its invalidation rectangle a change of an object redraws: 4.5.
constexpr Fixed kDrawChangeMargin = 0x48000;
constexpr uint32_t kDrawingViewList = 0x1;
constexpr uint32_t kDrawingHasPublishers = 0x8;
constexpr uint32_t kDrawingChangeOpen = 0x10;
// Objects were transferred into this drawing by a piece clone of kind 4 or 15. Stored with the
// drawing; whether the views' hilites follow the selection's activity is run-time state of its
// own (HilitesFollowSelection), never this bit.
constexpr uint32_t kDrawingPieceTransferred = 0x20;
constexpr uint32_t kDrawingHasViews = 0x80;
constexpr uint32_t kDrawingChangeMessages = 0x100;
// A clone's fix-up is pending: the tools' hooks for freeing objects do not run meanwhile.
constexpr uint32_t kDrawingCloneFixUpPending = 0x400;
constexpr uint32_t kDrawingSizeFromContainer = 0x800;

constexpr uint32_t kCDrawContentsClassTag = 0x014E6842;
// Asked of an aggregated drawing's holder (a page): a token of it.
constexpr uint32_t kPropHolderToken = 0x0007D11A;

// Access flags of FetchProperty and ChangeProperty: a change by the value; the line part; the
// caller's flag of a property read; the text part; the fill part.
constexpr uint16_t kDrawAccessRelative = 0x1;
constexpr uint16_t kDrawAccessLine = 0x2;
constexpr uint16_t kDrawAccessFlag = 0x4;
constexpr uint16_t kDrawAccessText = 0x8;
constexpr uint16_t kDrawAccessFill = 0x10;

// The inner margins of an object, kept in the drawing's property lists under the object's own
// reference: vertical and horizontal lengths (16.16).
constexpr uint32_t kPropVerticalMargin = 0x014E818A;
constexpr uint32_t kPropHorizontalMargin = 0x014E81CA;

// A reference record: the object it designates (0 once gone) and a part of it.
struct TDrawObjRef {
    int32_t index;
    int16_t part;
};
constexpr int16_t kDrawObjRefBytes = 6;
constexpr uint32_t kTypeDrawObjRef = 0x014F9040;

// Part codes that designate an object of a drawing: a reference (the payload holds the
// drawing and a reference number with one use) and a direct one (index, part, sub-part).
constexpr uint32_t kTypeRefPartCode = 0x014F4840;
constexpr uint32_t kTypeDirectPartCode = 0x014F5040;
constexpr uint32_t kTypePublisherPartCode = 0x01500800;
class CDrawContents;
struct TRefPartCode {
    CDrawContents* contents;
    int32_t reference;
};
struct TDirectPartCode {
    int32_t index;
    int16_t part;
    uint16_t subPart;
};
// Address-part bits: a publisher number, a reference number, a tenant entry.
constexpr uint32_t kAddrPartPublisher = 0x4000000;
constexpr uint32_t kAddrPartReference = 0x8000000;
constexpr uint32_t kAddrPartNumberMask = 0x00FFFFFF;
// An address part that names nothing to remove, and one that names no container's extent.
constexpr uint32_t kAddrPartNothing = 0x20000000;
constexpr uint32_t kAddrPartNoExtent = 0x2000000;

// Cautions of the drawing (alert list 4000 of the main program): objects linked to a master
// page lose the link when grouped; ungrouped members lay off the page; an object that waits for
// its text chain to go on is given other contents.
constexpr int16_t kCautionListDrawing = 4000;
constexpr int32_t kCautionMasterLinksCut = 1;
constexpr int32_t kCautionMembersOffPage = 6;
constexpr int32_t kCautionChainWaitEnds = 7;

// Refusals of a tenant's install: the tenant holds this drawing already; a direct part code
// names a part of an object, not the object; the container is a master object under lock.
constexpr int32_t kStatusTenantHoldsDrawing = static_cast<int32_t>(0x81454868);
constexpr int32_t kStatusContainerIsPart = static_cast<int32_t>(0x8003C068);
constexpr int32_t kStatusMasterContainerLocked = static_cast<int32_t>(0x81460838);

// The stored fields of the object list and the reference list (embedded in the drawing).
constexpr uint32_t kFieldDrawingPrimitives = 0x014E6825;
constexpr uint32_t kFieldDrawingReferences = 0x014E6875;

// Keys of the drawing's property lists.
constexpr uint32_t kListKeyMatrices = 0x01500040;
constexpr uint32_t kListKeyTransparency = 0x0007D42A;
// The publishers' list: one fixed element per publisher, its area first.
constexpr uint32_t kPublishersListKey = 0x014FE040;
// The drawing's string list and its entry that names a new drawing ("Drawing ^0").
constexpr int16_t kDrawStringList = 4000;
constexpr int32_t kStrDrawingName = 2;
// A publisher as that list stores it: the area, its flags and its section number in the
// document's section list.
struct TDrawPublisher {
    TRect area;
    uint32_t flags = 0;
    int32_t section = 0;
};
constexpr uint32_t kListKeyGuides = 0x014FF040;

// The drawing-flag bits that describe one run of the program, cleared after reading.
constexpr uint32_t kDrawingRunTimeFlags = 0x85;

// The part code of the message that deletes the hidden objects without master reference.
constexpr uint32_t kPartCodeHiddenObjects = 0x01509800;
// A guide: its position and flags (bit 0 the orientation).
constexpr int32_t kGuideBytes = 6;
constexpr int32_t kExtendedGuideBytes = 16;
constexpr uint32_t kTypeGuide = 0x014FF040;

class CDrawContents : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new empty drawing of the document (not counted: the document holds its components).
    explicit CDrawContents(CMivoDocument* document);
    ~CDrawContents() override;
    // "Drawing ^0" with the next number of the document's drawings.
    CStr* CreateDefaultName() override;
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;

    // ---- as a component of its document (draw_contents_component.cpp) ----
    // A drawing made by the constructor registry in a new cluster of the document.
    CDrawContents(const CObject* owner, int32_t index);
    // A drawing read from its cluster; its objects come with the drawing's stored form.
    CDrawContents(const RItem& item, TClassInstanceSize size);
    // Hidden (for undo) or shown again: its small text and the components its objects show
    // go and come back with it.
    void ShowHide(bool show) override;
    // Property 0x0145490A: whether the drawing holds no object; asked with a true boolean,
    // whether it holds nothing but empty frames of overflowing text (HoldsOnlyOverflowFrames).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Whether every object is a shown frame of an element that a chain extending by itself
    // added for its overflow and that its text no longer fills; false for an empty drawing.
    bool HoldsOnlyOverflowFrames();
    // Whether the frame (the object of `head`) of the chain's element stands as it was made
    // for the overflow: not moved or resized by the user since.
    bool FrameAsMade(const TDrawObjHeader& head, CPipeline* chain, int16_t element);
    // The content kind (0x0145181A) of an object named by the parameter goes to
    // SetComponentProperty; everything else is the component's.
    // Beside the objects' and the component's properties, the small text's notice that the
    // text of one of its text objects is selected (an edit of it starts).
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The small text tells that the text of the text object its address data names (or each
    // one a list of them names) is being selected: unless it is being edited already, that
    // object's editing starts in the view that shows it, so that the selection is made and
    // shown there.
    int32_t TextSelectNotice(const TValue* addressData);
    // The name of the text object its small text's address data names, for the small text
    // (tag kPropNameRangeText; any other tag answers nothing): its own name, else its number
    // among the drawing's text objects in the drawing's text for an unnamed one.
    int32_t TextObjectName(uint32_t tag, TValue* out, const TValue* addressData);
    // A property of one element (a point) of the object a part code names, read (no value) or
    // written through the object's tool; kStatusPassToBase when the part code names no element
    // whose tool knows the property.
    int32_t ElementProperty(uint32_t tag, TValue* out, const TValue* value, const TValue* parameter,
                            bool flag);
    // What container object `index` shows: for the content kind, a value naming a component
    // class (a class tag or a component type number) gives it a new component of that kind,
    // the empty kind (or no value) takes its component away; for the component token, a token
    // of a component of this document is shown there, other data is given to the object and
    // an empty value takes the component away. An object that cannot hold one answers
    // kStatusNotAvailable; a change answers kStatusDrawChanged, an object that shows that kind
    // or that component already 0.
    int32_t SetComponentProperty(int32_t index, uint32_t tag, const TValue* value);
    // Shows the component in a new rectangle frame of the size it asks for (100 x 100 offered,
    // at most the page; 20 x 20 where it asks for none), its corner at `position` or else at
    // the default place for that size, and moved on by 20 points both ways `n` times as far as
    // the page allows. The new frame is the drawing's last object; answers the creation's
    // status (a failure is thrown and leaves no frame).
    int32_t CreateNthRectContainer(const TToken& component, const TPoint* position, int16_t n);
    int32_t CreateRectContainer(const TToken& component, const TPoint* position) {
        return CreateNthRectContainer(component, position, 0);
    }
    // The objects from `first` to the end that stand by themselves (not inside a group), just
    // cloned into the drawing: moved by `offset` (none when null or (0, 0)) and recalculated,
    // their redraw areas collected when a collector is given, and added to the selection when
    // one is given.
    void SelectAndMoveClonedObjects(int32_t first, const TPoint* offset, CDrawSelection* selection,
                                    CRectArray* rectangles);
    // Corrects a proposed move of `rect` by `offset` so that it stays on the page (the
    // drawing's size when it is aggregated, 8000 x 8000 otherwise): on an axis where the move
    // would cross the far edge it goes back instead, and not at all when that crosses the other.
    void CheckOffsetForPage(const TRect& rect, TPoint* offset);
    // The component that object `index` shows, null for none.
    CObject* TenantObjectAt(int32_t index);
    // The drawing keeps no selections of its own yet.
    void RemoveSelections(int32_t) override {}
    // Clears the run-time flags after reading, repairs what was read once the cluster is
    // complete; when the drawing leaves its document its objects give back their uses and the
    // small text's cluster is deleted.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // A whole copy into a drawing made for it (the contents of a page's copy) takes copies of
    // the objects, their styles and what they show.
    CObject* Clone(TClonePB* pb) override;
    // The drawing's own print handler (none for a clipboard copy).
    void AttachPrintHandler();
    // How much the drawing wants to be the target, and its answer when a selection is sought.
    virtual int32_t WantToBeTarget() { return 40; }
    int32_t AquireSel(uint16_t) override { return 80; }

    CMivoDocument* MivoDocument() const { return document; }
    CDrawStyleList* StyleList() const;
    uint32_t DrawingFlags() const { return drawingFlags; }
    // Sets or clears the bits of `mask`; a real change marks the drawing dirty. Answers the
    // word as it was.
    uint32_t SetDrawingFlag(uint32_t mask, bool on);
    // Whether the views' hilites depend on whether the selection is active, so that its views
    // are drawn again whole when it becomes active or stops being so. Not stored.
    bool HilitesFollowSelection() const { return hilitesFollowSelection; }
    void SetHilitesFollowSelection(bool on) { hilitesFollowSelection = on; }
    const TPoint& UsedSize() const { return usedSize; }
    CTenants* Tenants() const { return tenants; }
    // The tenants list, made when missing.
    CTenants* InitTenants();
    int32_t ContainerCount() const;
    // Tells tenant `tenantIndex` that it leaves its container and drops it from the list;
    // with `keep`, the tenant's address with one more stored use.
    void SendDeInstallMessage(int32_t tenantIndex, TAddress* keep);
    // Places the component at `tenant` into the container object the token `container`
    // names; `containerAddress` receives the address of the container for the tenant. A
    // previous tenant of the object leaves it. With `master` the object is marked as filled
    // from the master and the master lock is not asked. Answers 0 or a refusal.
    int32_t InstallTenant(const TValue* container, const TAddress* tenant, bool master,
                          TAddress* containerAddress);
    // Placed in a container of another component (a frame on a page): the drawing's own list
    // of containers, made when missing, installs it there. Answers 0.
    int32_t InstallInContainer(const TValue* container);
    // Takes the tenant a container address names out of its object, which then shows nothing.
    // With `keep`, the use the tenant held of the object's reference goes into `keep` as a
    // reference address, through which the same object is filled again; such an address given
    // back here (the tenant removed for good) returns that use. Answers 0.
    int32_t DeInstallTenant(const TAddress* containerAddress, TAddress* keep);
    // The slot address of the tenant that `what` names (a container address of this drawing,
    // or a token of a container object) goes into `tenant`; nothing for an object that shows
    // nothing. Answers 0.
    int32_t GetTenant(const TValue* what, TAddress* tenant);
    // Asks `component` to install itself (its part `tenantPart`, null for the whole) into
    // container object `index`; its refusal is thrown.
    void SendInstallMessage(CObject* component, int32_t index, const TValue* tenantPart);
    // The size of the container a tenant address names (its frame inside the border and the
    // margins) and, with `overlapped`, whether another object covers it. An address that
    // names no tenant of this drawing leaves both alone; answers 0 or a refusal.
    int32_t ObjContainerExtend(const TAddress* container, TPoint* size, bool* overlapped);
    // A tenant asks for a new extent of its container object: a rectangle relative to the
    // container's extent, or a size, placed so that the object stays within the drawing (its
    // top-left corner kept when it can be). The object grows by its border and its inner
    // margins; the margins and standoffs the message brings become the object's. Answers 0x3C028
    // when it changed, 0 when it stays, 0x1451828 for an address that names no tenant here and
    // 0x814E80E8 (the old place kept) for a place wholly outside; a locked master object throws
    // 0x81460828.
    int32_t ChangeContainerExtend(TMessage* message, const TAddress* container,
                                  const TValue* extent);
    // Where the lines of the tenant the address names may go in the band: the intervals inside
    // its object's shape less the objects above it that text flows around (a minimum width of
    // 0 stands for 4.0). An address that names no tenant of this drawing answers no interval.
    int32_t CalcIrregularSect(const TAddress* container, TTwoSides* band, Fixed minimum,
                              const TSMatrix* matrix, TBandResult* result);
    // Recomputes the overlap flags of every object that shows a tenant; true when a tenants
    // list exists.
    bool UpdateFlags();

    // ---- object records ----
    int32_t Count() const;
    // Holds the record of the object for the handle (and answers its size when asked); the
    // record stays valid until it is released and must not be resized meanwhile. An index
    // outside 1 .. Count throws kStatusBadParameter.
    void GetObjectData(int32_t index, THandle* handle, uint32_t* size, bool forChange);
    void ReleaseObjectData(int32_t index, THandle* handle, bool forChange);
    // Copies at most `size` bytes of the record into the buffer and answers its whole size.
    void GetObjectData(int32_t index, void* buffer, uint32_t size, uint32_t* sizeOut);
    uint32_t ObjectDataSize(int32_t index);
    // Grows or shrinks the record, keeping its start; the record may move. Refused
    // (kStatusRefused) when the caller is not the thread the loom runs now.
    void SetObjectDataSize(int32_t index, uint32_t size);
    // Inserts a copy of the record before the position (Count + 1 appends) and answers the new
    // object's index; the references behind it move along.
    int32_t InsertBefore(int32_t position, const void* record, uint32_t size);
    // Removes the record; the objects behind it move down one index, their references along,
    // and references to the removed object are marked gone.
    void DeleteAt(int32_t index);
    // Deletes the object through its tool (handle 0) or one point of it. With `hidden` given, a
    // curve losing its last point is hidden instead of deleted and *hidden says so.
    void DeleteOne(int32_t index, int16_t handle, bool* hidden);
    // Moves the record from `from` to index `to` (limited to the count); references follow
    // their objects.
    void MovePrimitive(int32_t from, int32_t to);
    // Restacks the listed objects (indexes; an object listed twice counts once): to the front,
    // to the back, or one level up or down past the next visible object that is no group and
    // overlaps it, never into a group. Records one undo record; true when an object moved.
    bool DoArrange(uint32_t mode, CList32* indexes);
    // Joins two open curves of this drawing (tokens of whole objects) into the second: the
    // first ('JnSt', else 'JnEd' its end) joins the second's end (or its start for 'JnSt');
    // the first is hidden for undo and the second takes the joined points, a polygon or a
    // Bezier path. Answers kStatusDrawChanged or why nothing was joined.
    int32_t JoinObjects(const TValue* first, const TValue* second, const TValue* firstEnd,
                        const TValue* secondEnd);
    // Splits the curve at the point the token names: a closed curve opens there, an open one
    // is cut in two that share the point (the copy takes the second part).
    int32_t SplitObject(const TValue* point);
    static constexpr uint32_t kArrangeToFront = 0x41627466;   // 'Abtf'
    static constexpr uint32_t kArrangeToBack = 0x41737462;    // 'Astb'
    static constexpr uint32_t kArrangeLevelUp = 0x416F6C75;   // 'Aolu'
    static constexpr uint32_t kArrangeLevelDown = 0x416F6C64; // 'Aold'
    // Exchanges two records; only their own references are rewritten.
    void ExchangePrimitives(int32_t a, int32_t b);
    int32_t LowestTransferMarked() const { return lowestTransferMarked; }
    void SetLowestTransferMarked(int32_t index) { lowestTransferMarked = index; }

    // ---- tools ----
    // The tool of the object: entry (tool-info index - 1) of the tool table; null when the
    // drawing has no table, or the index names no entry.
    CDrawTool* GetPrimitiveToolClass(int32_t index);
    // The tool of a tool-info index (as a record stores it); null when it names no entry.
    CDrawTool* ToolOfToolInfo(int16_t toolInfoIndex) const;
    // Installs the document's tool table (not owned) and its number of slots.
    void SetDrawToolPtrList(CDrawTool** table, int32_t slots);
    CDrawTool** DrawToolPtrList() const { return toolTable; }
    // The drawing module's part of the drawing's document, made for the document when it has
    // none; null without a document.
    CDrawModuleDocument* ModuleDocument();
    void SetModuleDocument(CDrawModuleDocument* module) { moduleDocument = module; }

    // ---- references ----
    // The reference of {index, part} with one more use, made when missing; a reference with
    // a part holds one use of the object's own reference. 0 for an invalid index.
    int32_t CreateObjectDataRef(int32_t index, int16_t part);
    // The existing reference, 0 when there is none; no use is added. Part 0 answers the own
    // reference.
    int32_t GetObjectDataRef(int32_t index, int16_t part);
    // Gives one use back; the own reference field is cleared with the last use of the own
    // reference. Answers the own reference as it was, 0 when there was none.
    int32_t RemoveObjectDataRef(int32_t index, int16_t part);
    // The current index of the referenced object, 0 when the reference is not valid.
    int32_t GetRefObject(int32_t reference);
    int32_t ReferenceUses(int32_t reference);
    // The part of the reference record, 0 for an invalid reference.
    int16_t GetRefPart(int32_t reference);
    CUseFixedList* ReferenceList() { return &referenceList; }
    CPrimitiveList* PrimitiveList() { return &primitives; }

    // ---- part codes ----
    // A new value (the caller's) of a reference part code: for a reference number, one more
    // use of it; for an object index, its own reference made or used.
    TValue* MakePartCode(int32_t indexOrReference, bool isReference);
    // A new value of a direct part code.
    TValue* MakePartCode(int32_t index, int16_t part, uint16_t subPart);
    // The object (0: the drawing itself; negative: a publisher) and part a part code names;
    // false for codes that name no object of this drawing.
    bool ResolvePartCode(const TValue* code, int32_t* index, int16_t* part, uint16_t* subPart);

    // ---- groups ----
    // Makes a group of the objects the tokens name through the create-element message (its
    // place part code with `placeFlag`, from the sender); the new group's index, 0 when none was
    // made. A negative answer goes to `status`.
    int32_t MakeGroup(CObject* sender, TValueList* tokens, uint16_t placeFlag, int32_t* status);
    // The outermost group that holds the object, 0 for a top-level object.
    int32_t GetTopLevelGroup(int32_t index);
    // Whether the object is a group (its tool is the group tool).
    bool IsGroupObject(int32_t index);
    // The objects a group holds, in the order of its member list, the members of groups in it
    // in place of those groups (`withGroups`: each such group first, then its members); empty
    // for an object that is no group. Members naming no object, or a group met again on the way
    // down (a stored list that loops), are left out.
    std::vector<int32_t> GroupMembers(int32_t index, bool withGroups = false);
    void MarkGroupForUpdate(int32_t groupReference);
    void UpdateMarkedGroups();
    CList32* MarkedGroups() const { return markedGroups; }

    // ---- matrices ----
    // The matrix at the index (the identity for an index naming none).
    void GetTransformation(int16_t index, TMatrix* out);
    // The matrix index the object must store: 0 for none or the identity (an old entry
    // freed), else the entry replaced or appended.
    int16_t SetTransformation(int16_t index, const TMatrix* matrix);
    void RemoveMatrixListIfObsolete();
    // The matrix list and the transparency dictionary of the property chain; null when none.
    CFixedList* MatrixList();
    CUDict* Transparency() const;

    // ---- curve information (records the tools make; owned here) ----
    void CacheCurveInfo(int32_t reference, void* info, void (*free)(void*));
    void* GetCachedCurveInfo(int32_t reference) const;
    // Forgets every cached curve information, whatever the reference.
    void DeleteCurveInfo(int32_t reference);

    // ---- transparency, guides, defaults ----
    float GetAlpha(int32_t reference);
    bool SetAlpha(int32_t reference, float alpha);
    // The guide whose position ranks n-th among the guides of the orientation; 0 for none.
    int32_t GetIndexOfNthGuide(int32_t n, bool orientation);
    int16_t DefaultFill();
    int16_t DefaultLine(bool layerDefault);
    bool AnchorCenter();

    // ---- storage (draw_contents_component.cpp) ----
    // The hidden objects without master reference are deleted (the answer to the posted
    // Delete of kPartCodeHiddenObjects); answers how many went.
    int32_t DeleteHiddenObjects();
    CActor* AggregatingContainer() const { return aggrContainer; }
    // The object the drawing belongs to whole (a page), which then stands for its containers;
    // null makes the drawing a free component again.
    void SetAggrContainer(const TAddress& address, CActor* container, uint32_t flags) override;
    // An aggregated drawing's one container is its holder (a page), whose token `single`
    // receives; a holder that gives none (a page hidden for undo) leaves it empty. Without a
    // holder, the containers the drawing is installed in.
    TIterator* GetContainersIterator(const TToken* filter, TToken* single, int flags) override;
    // Whether an empty drawing that no window has selected shows its default description in
    // place of its objects (kept for the session).
    bool ShowsDescription() const { return showsDescription; }
    void SetShowsDescription(bool on) { showsDescription = on; }
    // The cluster of the drawing's small text (the texts of its text frames); empty when none.
    const RClusterItem& SmallTextItem() const { return smallText; }
    // The drawing's small text; made in a cluster of its own when asked and missing (null when
    // the drawing's store keeps no clusters).
    CSmallText* GetSmallText(bool create);
    // The drawing's calculation interface (its own, made on the first request), through which
    // formulas reach the names of its text objects.
    CObject* CalcInterface();
    bool MasterLayer() const { return masterLayer; }
    // A master's drawing hears of the changes of the word texts its objects show: it observes
    // `text` from now on. FollowOnlyTexts stops observing every followed text not in `texts`
    // (a text whose object left the drawing; all of them when the drawing lets go).
    void FollowText(CObject* text);
    void FollowOnlyTexts(const std::vector<CObject*>& texts);

    // Whether the drawing is alive (part codes of a drawing that went give nothing back).
    static bool IsLive(const CDrawContents* contents);

private:
    void ReleaseOwnUse(int32_t index, int32_t own);
    void AfterRead(void* parameterBlock);
    // The drawing leaves its document: every object's tool gives back the object's uses.
    void FreeObjectUses();
    void CheckStoredLists();
    void CheckTenants();
    // Gives the matrix list its element type; an undescribed list's matrices are turned when
    // their numbers are reversed from this program's.
    void FixMatrixList(bool reversed);
    void CommonInit();

    // Stored fields, in registration order.
    uint32_t drawingFlags = 0;
    bool hilitesFollowSelection = false;
    CPrimitiveList primitives;
    CTenants* tenants = nullptr;      // owned
    CObject* calcInterface = nullptr; // owned, made on the first request
    // The part code of the object a piece clone last made in another drawing (held until the
    // next one, for the document that registers the clone).
    TValue* clonedPiecePart = nullptr;
    // The objects that piece clones copied into this drawing (by their entry in the reference
    // list) and where each stood when it came (not stored): a frame made for overflow still
    // standing there is as it was made, also once the frame it continues has been changed back
    // by an undo. An entry goes when its object does.
    struct TPieceMade {
        uint32_t reference;
        TRect bounds;
    };
    std::vector<TPieceMade> piecesMade;
    TPoint usedSize;
    int32_t rightEdgeRef = 0;
    int32_t bottomEdgeRef = 0;
    CUseFixedList referenceList;
    RClusterItem smallText;
    RClusterItem aggregatingItem;

    // Not stored.
    CActor* aggrContainer = nullptr;
    bool masterLayer = false;
    bool showsDescription = false;
    CMivoDocument* document = nullptr; // not counted
    // The texts the drawing observes, each zombie-held while it does.
    std::vector<CObject*> followedTexts;
    CDrawTool** toolTable = nullptr; // the module document's
    int32_t toolSlots = 0;
    struct TCurveSlot {
        int32_t reference;
        void* info;
        void (*free)(void*);
    };
    std::vector<TCurveSlot> curveInfo;
    CList32* markedGroups = nullptr; // one reference
    int32_t textEditSession = 0;
    int32_t textEditReference = 0;
    TValue textBeforeEdit;
    int32_t lowestTransferMarked = 0x7FFFFFFF;
    CDrawModuleDocument* moduleDocument = nullptr; // not counted: found or set

    // ==== views, selections, drawing changes and the used size ====
    // (draw_contents_views.cpp, draw_contents_changes.cpp)
public:
    // Open: the drawing cannot be opened on its own.
    static constexpr int32_t kStatusDrawNotOpenable = static_cast<int32_t>(0x81454818);

    // The used size: the largest right and bottom edges over the objects (as stored while the
    // drawing has no view), and the references of the objects that define them.
    void SetUsedSize(const TPoint& size) { usedSize = size; }
    int32_t RightEdgeRef() const { return rightEdgeRef; }
    int32_t BottomEdgeRef() const { return bottomEdgeRef; }

    // ---- views ----
    // One view, or a CObjectList of them while kDrawingViewList is set; null without views.
    CObject* ViewsField() const { return viewsField; }
    // Lists the view (a view listed already stays once); the first view has the used size
    // recalculated.
    void AddView(CDrawView* view);
    void RemoveView(CDrawView* view);
    // A view for the container slot: a view of the drawing for that slot that no container
    // holds is taken again, else a new one is made (an open view for kDrawViewKindOpen). With
    // `size` the view is that large, else 8000.0 square. The caller holds the answer.
    CView* CreateView(uint32_t kind, int32_t containerSlot, XDrawViewController* controller,
                      const TPoint* size, CWindow* window);
    // The view-creation message: the container's slot (0 without container), or, for a free
    // view of the whole drawing, an open view as large as the drawing's objects. Answers 0.
    int32_t CreateViewMsg(TMessage* message, const TAddress* container, uint32_t kind,
                          const TPoint* size, CWindow* window, CView** out);
    // The view the tenant of entry `tenantIndex` makes of itself for its container object, in
    // `window` (may be null): placed on the object's frame (its extent inside the border and
    // the inner margins), mapped by the object's matrix, with the object's background. Null for
    // an entry that names no object, or when the tenant makes no view. The caller holds it.
    CView* CreateContentsView(int32_t tenantIndex, CWindow* window = nullptr);
    // The valid publishers in list order (none without a publishers list).
    std::vector<TDrawPublisher> Publishers();
    // The object's contents frame: its tool's extent inside the border and the inner margins
    // the object stores (flags kDrawObjVerticalMargin, kDrawObjHorizontalMargin).
    TRect ContentsFrame(int32_t index, const TDrawObjHeader& head);
    // The size of a frame, each coordinate limited to the 32-bit range.
    static TPoint ExtentSize(const TRect& area);
    // The stored inner margin `tag` of the object with reference `reference`; 0 when absent.
    Fixed ObjectMargin(uint32_t tag, uint32_t reference);
    // The views of the drawing, of one kind (kDrawViewKindOpen, kDrawViewKindContents) when
    // `which` is null and `kind` non-zero; null without views. The caller owns the iterator.
    TIterator* GetViewsIterator(const TValue* which, uint32_t kind) override;
    // The first open view that is visible on screen, else null.
    COpenDrawView* GetOpenView();
    // Invalidates the rectangles (the whole views when null) in every view, unless a full
    // drawing change is open: its end invalidates.
    void InvalidateViews(const TRect* rects, int32_t count);
    // Invalidates the band of 2.0 around a vertical line at x = position (else a horizontal
    // one at y = position) across each view's bounds.
    void InvalidateViewsForLine(Fixed position, bool vertical);
    // Where an object of `size` goes by default: centred in the visible part of the first view
    // visible on screen, (0, 0) without one; no coordinate below 0.
    void DefaultObjPosition(const TPoint& size, TPoint* position);
    // `size` device points (16.16) in drawing units: the largest, component by component, over
    // the drawing's views; `size` in both components without views.
    void GetHandleSize(Fixed size, TPoint* out) const;
    // The Open message: the token must name the drawing itself; a drawing that cannot be
    // opened on its own answers kStatusDrawNotOpenable; a query answers 0 at once; otherwise
    // the drawing's window comes to the front, or a new one is made.
    int32_t Open(TMessage* message, const TValue* token, int16_t mode);

    // ---- selections ----
    // The drawing's selection at the actor's context target, null when none.
    CDrawSelection* GetSelection(CActor* actor);
    // The drawing's selection in the view that best shows the object (index 0: the drawing):
    // the view is made when `create`, in `window` when given. Null when the view found is no
    // drawing view or there is none.
    CDrawSelection* GetSelection(int32_t objectIndex, bool create, CWindow* window);
    // The Select message: the object, handle or publisher the token names is selected in the
    // drawing's view in the window `windowToken` names (any window when null); the selections
    // of one command add up. `mode`, unless 0 or kSelectModePlain, is kept in the selection.
    int32_t Select(TMessage* message, const TValue* token, const TValue* windowToken,
                   uint32_t mode);
    static constexpr uint32_t kSelectModePlain = 0x14A8840;
    // The create-element message: a new object of the tool of `classTag` at the place the
    // location names (the top without one), made by its tool from the data and properties;
    // the result names it. A tool's failure leaves no object behind and is thrown.
    int32_t CreateElement(TMessage* message, uint32_t classTag, const TValue* location,
                          const TValue* data, const TValue* properties, TValue* result);
    // The SetData message on a property token of one of the drawing's objects: the object's
    // tool takes the value, and the value it had goes into the drawing's undo (one record per
    // change). Other targets pass to the component's own handling.
    // `placeCount` is the place's count of a message that gives a place several things, one
    // after the other (1 for the first; 0 when the message says none).
    int32_t SetObjectData(const TValue* target, const TValue* value, int16_t placeCount = 0);
    // Data given to a place at a point of this drawing (a drop there): a component of the
    // document is shown in a new frame with its top-left corner at the point, sized as the
    // component asks; a file is read in by a translator that makes a component of it, which
    // lands here in turn. The n-th of several given to the point (`placeCount` n) has its frame
    // cascaded n − 1 steps from the point, kept on the page. Other places and values answer
    // kStatusPassToBase.
    int32_t PlaceAtPoint(const TToken& place, const TValue& value, int16_t placeCount);
    // A property of the object a reference names (or of its part: the reference's own, else
    // the line, text or fill part the access flags choose), for selections and undo records.
    // FetchProperty adds the object's value to `out`; ChangeProperty sets it (by the value with
    // kDrawAccessRelative) and redraws the object. Neither updates groups, observers or the
    // dirty count: the caller does that once for all the objects it changes.
    int32_t FetchProperty(uint32_t tag, TValue* out, int32_t reference, uint16_t flags);
    int32_t ChangeProperty(uint32_t tag, const TValue* value, int32_t reference, uint16_t flags);
    using CObject::ChangeProperty;
    static uintptr_t SetDataHandler(CObject* self, const TValue* target, const TValue* value,
                                    int16_t mode, bool once, const TValue* section,
                                    int16_t placeCount);
    // The handler of the create-element message, as the message table calls it.
    static uintptr_t CreateElementHandler(CObject* self, uintptr_t classTag, const TValue* location,
                                          const TValue* data, const TValue* properties,
                                          TValue* result);
    // The in-place text edit: its session number (0: none) and the reference of the edited
    // object; the selection sets both when it starts a session.
    int32_t TextEditSession() const { return textEditSession; }
    int32_t TextEditReference() const { return textEditReference; }
    void SetTextEditSession(int32_t session, int32_t reference) {
        textEditSession = session;
        textEditReference = reference;
    }
    // A turned frame whose text grew while edited turns about its new centre, as it is drawn:
    // the edit session's view is given the frame's mapping about it again. `addressData` names
    // the part that changed (the small text's key of its frame).
    void FollowEditedFrameTurn(uint32_t addressData);
    // The text of the frame being edited as it was when its editing began, so that the typing
    // can be taken back as one step once the editing ends.
    TValue& TextBeforeEdit() { return textBeforeEdit; }
    // Hands the record of a change of the object's property to the drawing's undo behaviour,
    // if any: undo puts `old` back, redo the value after.
    void RecordPropertyUndo(int32_t index, uint32_t tag, const TValue& old);
    // A record that gives every object (a group: each of its members) back the position and the
    // matrix it has now; null without an undo behaviour or when no object answers them. The
    // caller hands it to the undo behaviour once the objects changed.
    CDrawUndoer* MakePlacementUndo(const std::vector<int32_t>& objects, uint32_t message);
    // Whether the object is the one being edited in place.
    bool IsInTextEdit(int32_t index);
    // Defers a property change of the object being edited: a SetData message of the property
    // token and a copy of the value is posted to the drawing.
    void PostTextEditChange(int32_t index, uint32_t tag, const TValue* value);
    // The drawing's selection in its view, made when missing; null when the view is no
    // drawing view or the target takes no selection.
    CDrawSelection* GetOrCreateSelection(CDrawView* view);
    // Takes the object (0: everything) out of every selection of the drawing.
    void RemoveFromAllSelections(int32_t objectIndex);
    // The selection's objects as a new list the caller releases: with `flags` 0 a copy of the
    // selection's own entries (references, negative for handle-flagged objects); otherwise the
    // indexes of the selected objects without hidden ones, with kPrimitiveSelMembers each group
    // followed by its members, and sorted with kPrimitiveSelSorted.
    CList32* PrimitiveSelection(CDrawSelection* selection, uint16_t flags);
    static constexpr uint16_t kPrimitiveSelSorted = 0x1;
    static constexpr uint16_t kPrimitiveSelMembers = 0x2;

    // ---- drawing changes and reflow ----
    // Opens a drawing change; kind 0 or above 10 also defers the used size and the views'
    // invalidation to its end. Changes do not nest: a second start only sets the same bits.
    void StartChangeDrawing(uint32_t kind);
    // Closes the change: a full change recalculates the used size (the containers told) and
    // invalidates the rectangles; then every collected object hears of its change, in order.
    void StopChangeDrawing(const TRect* rects, int32_t count);
    void AddObjectToReflowObjects(int32_t index);
    // The containers below the object that it overlaps must flow their text again: inside a
    // drawing change they are collected, else told at once. For a group each member counts,
    // from the last to the first; a group without members changes nothing.
    void InitiateReflow(int32_t index, bool includeSelf);
    // The same scan, strictly below, only collecting; with `includeSelf` a container object is
    // collected too.
    void CollectReflowInformation(int32_t index, bool includeSelf);
    // The object's contents frame or mapping changed: its container's views are placed anew,
    // the used size follows and the containers below reflow.
    void DrawObjChangedMapping(int32_t index, const TRect& area, const TSMatrix& matrix);
    // Tells the views of a container object its overlap state, recomputed first when stale,
    // and its tenant the size of the frame inside the border and the margins.
    void SendObjChangedMsgToObj(int32_t index);
    // The object's background ink changed: the views of a container object hear of it.
    void DrawObjChangedInk(int32_t index, const RInk& ink);
    const std::vector<int32_t>& ReflowObjects() const { return reflow; }
    // The common record of the object; false for an index outside the list or a record
    // shorter than it.
    bool ObjectHead(int32_t index, TDrawObjHeader* out);

    // ---- used size ----
    // Brings the used size up to date after the object at `index` took `bounds` (null: a full
    // scan); only for a free-standing drawing with views and outside a full drawing change.
    void RecalcUsedSize(const TRect* bounds, int32_t index, bool tellContainers);
    // The object of the reference goes: an edge reference to it is given up.
    void UsedSizeDeleteObject(int32_t reference);
    // The desired-size query: the bottom-right corner of the objects, 1.5 added to each
    // non-zero coordinate, within the layout block's limits. Answers 0.
    int32_t DesiredSize(TMessage* message, TLayoutPB* layout);
    void GetComponentSize(TPoint* size);
    // The largest zoom (16.16) at which the drawing stays within 30000 points; -1 for an empty
    // drawing.
    int32_t CalcMaxZoom();
    // The tool of every object that is not hidden offers the object's points to the view for
    // snapping, in list order.
    void MakePointsMagnetic(uint16_t mode, CDrawView* view);
    // A fill or line style changed: every object is recalculated by its tool. Answers 0.
    int32_t StyleChangeNotification(TMessage* message, uint32_t styleClass);
    // The drawing's observers hear of a changed contents notice; anything else answers
    // kStatusPassToBase so that the base goes on.
    int32_t ChangedNotification(TMessage* message, CObject* changed, uint32_t what);

private:
    // The drawing goes: its views no longer name it and the views list goes.
    void DetachViews();
    void FlushReflow();
    // Marks the containers below the object that it overlaps and collects them, or tells
    // them at once outside a drawing change; `collect` for the strict, collecting scan.
    void ScanAffectedContainers(int32_t index, bool includeSelf, bool collect);
    void ScanContainersBelow(int32_t index, bool includeSelf, bool collect);
    void TellContainersOfSize();
    // Raises the used size to 4.0 beyond every publisher's area.
    void RaiseByPublishers(Fixed* width, Fixed* height);
    // Marks the sections of the publishers whose area meets one of the rectangles (all of
    // them with no rectangle) changed in the document's section list.
    void MarkPublishersChanged(const TRect* rects, int32_t count);
    void ChangeObjectFlags(int32_t index, uint32_t set, uint32_t clear);
    // Recomputes stale overlap flags of the object and reads its record again.
    void RefreshOverlap(int32_t index, TDrawObjHeader* head);
    // The tenant of a container object placed anew hears of its extent and overlap.
    void TellTenantOfFrame(int16_t tenant, const TRect& area, bool overlapped);
    // The document's observers hear that the container object was mapped anew, when they
    // want to.
    void TellContainerMapped(int32_t index, int32_t reference);

    CObject* viewsField = nullptr; // one view or a CObjectList of views; not counted
    std::vector<int32_t> reflow;   // object indexes
};
