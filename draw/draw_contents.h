// CDrawContents: the component that holds one drawing. Its objects are variable-size records
// in an object list numbered from 1, the later ones above the earlier ones; every record starts
// with the common object record (draw/tools/draw_object.h) and the rest belongs to the tool of
// the object's kind, which the drawing finds through the document's tool table by the record's
// tool-info index. Beside the records the drawing keeps a use-counted reference list (stable
// names of objects across renumbering), the tenants placed in its container objects, keyed
// property lists (matrices, transparency, guides) and the views that show it.
#pragma once

#include "components/mivo_component.h"
#include "core/lists/fixed_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/persistence/cluster_item.h"
#include "draw/primitive_list.h"
#include "graphics/values/matrix.h"
#include "storage/address.h"

#include <cstdint>
#include <vector>

class CActor;
class CDrawModuleDocument;
class CDrawStyleList;
class CDrawTool;
class CDrawView;
class CFixedList;
class CList32;
class CMivoDocument;
class CTenants;
class CUDict;
class CVarList;
struct THandle;

constexpr uint32_t kCDrawContentsClassTag = 0x014E6842;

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

// The stored fields of the object list and the reference list (embedded in the drawing).
constexpr uint32_t kFieldDrawingPrimitives = 0x014E6825;
constexpr uint32_t kFieldDrawingReferences = 0x014E6875;

// Keys of the drawing's property lists.
constexpr uint32_t kListKeyMatrices = 0x01500040;
constexpr uint32_t kListKeyTransparency = 0x0007D42A;
constexpr uint32_t kListKeyGuides = 0x014FF040;

// Drawing flags: the views field holds a list, a drawing change is open (size and views, change
// messages), the drawing has views.
constexpr uint32_t kDrawingViewList = 0x1;
constexpr uint32_t kDrawingChangeOpen = 0x10;
constexpr uint32_t kDrawingHasViews = 0x80;
constexpr uint32_t kDrawingChangeMessages = 0x100;
// The bits that describe one run of the program, cleared after reading.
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
    // A drawing has no default name of its own yet.
    CStr* CreateDefaultName() override;
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;

    // ---- as a component of its document (draw_contents_component.cpp) ----
    // A drawing made by the constructor registry in a new cluster of the document.
    CDrawContents(const CObject* owner, int32_t index);
    // A drawing read from its cluster; its objects come with the drawing's stored form.
    CDrawContents(const RItem& item, TClassInstanceSize size);
    // Property 0x0145490A: whether the drawing holds no object.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The drawing keeps no selections of its own yet.
    void RemoveSelections(int) override {}
    // Clears the run-time flags after reading, repairs what was read once the cluster is
    // complete, and deletes the small text's cluster when the drawing leaves its document.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // How much the drawing wants to be the target, and its answer when a selection is sought.
    virtual int32_t WantToBeTarget() { return 40; }
    int32_t AquireSel(uint16_t) override { return 80; }

    CMivoDocument* MivoDocument() const { return document; }
    CDrawStyleList* StyleList() const;
    uint32_t DrawingFlags() const { return drawingFlags; }
    // Sets or clears the bits of `mask`; a real change marks the drawing dirty. Answers the
    // word as it was.
    uint32_t SetDrawingFlag(uint32_t mask, bool on);
    const TPoint& UsedSize() const { return usedSize; }
    CTenants* Tenants() const { return tenants; }
    // The tenants list, made when missing.
    CTenants* InitTenants();
    int32_t ContainerCount() const;
    // Tells tenant `tenantIndex` that it leaves its container and drops it from the list;
    // with `keep`, the tenant's address with one more stored use.
    void SendDeInstallMessage(int32_t tenantIndex, TAddress* keep);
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
    // Grows or shrinks the record, keeping its start; the record may move.
    void SetObjectDataSize(int32_t index, uint32_t size);
    // Inserts a copy of the record before the position (Count + 1 appends) and answers the new
    // object's index; the references behind it move along.
    int32_t InsertBefore(int32_t position, const void* record, uint32_t size);
    // Removes the record; the objects behind it move down one index, their references along,
    // and references to the removed object are marked gone.
    void DeleteAt(int32_t index);
    // Moves the record from `from` to index `to` (limited to the count); references follow
    // their objects.
    void MovePrimitive(int32_t from, int32_t to);
    // Exchanges two records; only their own references are rewritten.
    void ExchangePrimitives(int32_t a, int32_t b);
    int32_t LowestTransferMarked() const { return lowestTransferMarked; }
    void SetLowestTransferMarked(int32_t index) { lowestTransferMarked = index; }

    // ---- tools ----
    // The tool of the object: entry (tool-info index - 1) of the tool table; null when the
    // drawing has no table, or the index names no entry.
    CDrawTool* GetPrimitiveToolClass(int32_t index);
    // Installs the document's tool table (not owned) and its number of slots.
    void SetDrawToolPtrList(CDrawTool** table, int32_t slots);
    CDrawTool** DrawToolPtrList() const { return toolTable; }
    // The drawing module's part of the drawing's document; null when the document has none.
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
    // The outermost group that holds the object, 0 for a top-level object.
    int32_t GetTopLevelGroup(int32_t index);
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

    // ---- views ----
    void AddView(CDrawView* view);
    void RemoveView(CDrawView* view);
    const std::vector<CDrawView*>& Views() const { return views; }
    // `size` device points (16.16) in drawing units: the largest, component by component, over
    // the drawing's views; `size` in both components without views.
    void GetHandleSize(Fixed size, TPoint* out) const;
    // Invalidates the rectangle (null: the whole views) in every view of the drawing.
    void InvalidateViews(const TRect* rect, int mode);
    // Tells the component placed in an object its new inner extent and mapping; a drawing
    // without tenants has nobody to tell.
    void DrawObjChangedMapping(int32_t index, const TRect& extent, const TSMatrix& mapping);

    // ---- storage (draw_contents_component.cpp) ----
    // The hidden objects without master reference are deleted (the answer to the posted
    // Delete of kPartCodeHiddenObjects); answers how many went.
    int32_t DeleteHiddenObjects();
    CActor* AggregatingContainer() const { return aggrContainer; }
    bool MasterLayer() const { return masterLayer; }

    // Whether the drawing is alive (part codes of a drawing that went give nothing back).
    static bool IsLive(const CDrawContents* contents);

private:
    void ReleaseOwnUse(int32_t index, int32_t own);
    void AfterRead(void* parameterBlock);
    void CheckStoredLists();
    void CheckTenants();
    void FixMatrixList(bool swapped);
    void CommonInit();

    // Stored fields, in registration order.
    uint32_t drawingFlags = 0;
    CPrimitiveList primitives;
    CTenants* tenants = nullptr; // owned
    TPoint usedSize;
    int32_t rightEdgeRef = 0;
    int32_t bottomEdgeRef = 0;
    CUseFixedList referenceList;
    RClusterItem smallText;
    RClusterItem aggregatingItem;

    // Not stored.
    std::vector<CDrawView*> views; // not counted: a view removes itself
    CActor* aggrContainer = nullptr;
    bool masterLayer = false;
    CMivoDocument* document = nullptr; // not counted
    CDrawTool** toolTable = nullptr;   // the module document's
    int32_t toolSlots = 0;
    struct TCurveSlot {
        int32_t reference;
        void* info;
        void (*free)(void*);
    };
    std::vector<TCurveSlot> curveInfo;
    CList32* markedGroups = nullptr; // one reference
    std::vector<int32_t> reflow;
    int32_t lowestTransferMarked = 0x7FFFFFFF;
    CDrawModuleDocument* moduleDocument = nullptr; // not counted: found or set
};
