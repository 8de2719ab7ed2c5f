// CDrawContents: the component that holds one drawing. Its objects are variable-size records
// in an object list numbered from 1, the later ones above the earlier ones; every record starts
// with the common object record (draw/tools/draw_object.h) and the rest belongs to the tool of
// the object's kind, which the drawing finds through the document's tool table by the record's
// tool-info index. Beside the records the drawing keeps a use-counted reference list (stable
// names of objects across renumbering), the matrices of transformed objects and the views
// that show it.
//
// This form keeps the records, the references, the tool table, the matrices, the handle size
// and the views' invalidation; storage, tenants, properties and editing come with the drawing
// contents' own work.
#pragma once

#include "components/mivo_component.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/values/matrix.h"

#include <cstdint>
#include <vector>

class CDrawModuleDocument;
class CDrawStyleList;
class CDrawTool;
class CDrawView;
class CMivoDocument;
class CUseFixedList;
class CVarList;
struct THandle;

constexpr uint32_t kCDrawContentsClassTag = 0x014E6842;

// A reference record: the object it designates (0 once gone) and a part of it.
struct TDrawObjRef {
    int32_t index;
    int16_t part;
};
constexpr int16_t kDrawObjRefBytes = 6;

class CDrawContents : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new empty drawing of the document (not counted: the document holds its components).
    explicit CDrawContents(CMivoDocument* document);
    ~CDrawContents() override;
    CStr* CreateDefaultName() override { return nullptr; }

    // ---- as a component of its document (draw_contents_component.cpp) ----
    // A drawing made by the constructor registry in a new cluster of the document.
    CDrawContents(const CObject* owner, int32_t index);
    // A drawing read from its cluster; its objects come with the drawing's stored form.
    CDrawContents(const RItem& item, TClassInstanceSize size);
    // Property 0x0145490A: whether the drawing holds no object.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The drawing keeps no selections of its own yet.
    void RemoveSelections(int) override {}

    CMivoDocument* MivoDocument() const { return document; }
    CDrawStyleList* StyleList() const;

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
    // The reference of the object (part 0, stored in its own-reference field when made) or of
    // an object part, made when missing, with one more use; 0 for an invalid index.
    int32_t CreateObjectDataRef(int32_t index, int16_t part);
    // The existing reference, 0 when there is none; no use is added.
    int32_t GetObjectDataRef(int32_t index, int16_t part);
    // Gives one use back (an entry whose last use goes leaves the table); answers the
    // reference, 0 when there was none.
    int32_t RemoveObjectDataRef(int32_t index, int16_t part);
    // The current index of the referenced object, 0 when the reference is not valid.
    int32_t GetRefObject(int32_t reference);
    int32_t ReferenceUses(int32_t reference);

    // ---- matrices ----
    // The matrix at the index (the identity for an index naming none).
    void GetTransformation(int16_t index, TMatrix* out) const;
    // Stores a matrix: index 0 adds one and answers its index; null removes the entry (its
    // slot stays, empty).
    int16_t SetTransformation(int16_t index, const TMatrix* matrix);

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
    // Forgets the cached curve information of an object.
    void DeleteCurveInfo(int32_t reference);

private:
    void MoveReferences(int32_t from, int32_t delta);
    int32_t FindReference(int32_t index, int16_t part);

    CMivoDocument* document = nullptr;   // not counted
    CVarList* objects = nullptr;         // owned
    CUseFixedList* references = nullptr; // owned
    CDrawTool** toolTable = nullptr;     // the module document's
    int32_t toolSlots = 0;
    CDrawModuleDocument* moduleDocument = nullptr; // not counted: found or set
    std::vector<TMatrix> matrices;                 // index i + 1 is matrices[i]
    std::vector<bool> matrixUsed;
    std::vector<CDrawView*> views; // not counted: a view removes itself
};
