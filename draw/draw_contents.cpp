#include "draw/draw_contents.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/lists/fixed_list.h"
#include "core/lists/var_list.h"
#include "draw/draw_module.h"
#include "draw/draw_module_document.h"
#include "draw/draw_view.h"
#include "draw/tools/draw_object.h"
#include "storage/mivo_document.h"

#include <algorithm>
#include <cstring>

TClass CDrawContents::sClass(kCDrawContentsClassTag, kCMivoComponentClassTag, 1,
                             &CDrawContents::RegisterClass);

namespace {

void PackRef(const TDrawObjRef& ref, uint8_t out[kDrawObjRefBytes]) {
    std::memcpy(out, &ref.index, 4);
    std::memcpy(out + 4, &ref.part, 2);
}

TDrawObjRef UnpackRef(const uint8_t in[kDrawObjRefBytes]) {
    TDrawObjRef ref{};
    std::memcpy(&ref.index, in, 4);
    std::memcpy(&ref.part, in + 4, 2);
    return ref;
}

} // namespace

CDrawContents::CDrawContents(CMivoDocument* document)
    : CMivoComponent(document, nullptr, kCompFixed, 0), document(document) {
    objects = new CVarList(this, 0, 0, 0, 0);
    references = new CUseFixedList(this, kDrawObjRefBytes, 0, 0, 0, 0);
}

CDrawContents::~CDrawContents() {
    DetachViews();
    if (moduleDocument) moduleDocument->RemoveDrawing(this);
    if (references) references->Release();
    if (objects) objects->Release();
}

CDrawStyleList* CDrawContents::StyleList() const {
    return document ? document->DrawStyleList() : nullptr;
}

// ---- object records ----

int32_t CDrawContents::Count() const {
    return objects->Count();
}

void CDrawContents::GetObjectData(int32_t index, THandle* handle, uint32_t* size, bool forChange) {
    if (index < 1 || index > Count()) ThrowError(kStatusBadParameter);
    const int32_t bytes = objects->ComputeAddress(index, handle, forChange);
    if (size) *size = static_cast<uint32_t>(bytes);
}

void CDrawContents::ReleaseObjectData(int32_t index, THandle* handle, bool forChange) {
    objects->ReleaseAddress(index, handle, forChange);
    if (forChange) SetClusterDirty();
}

void CDrawContents::GetObjectData(int32_t index, void* buffer, uint32_t size, uint32_t* sizeOut) {
    if (index < 1 || index > Count()) ThrowError(kStatusBadParameter);
    objects->GetAt(index, buffer, size, sizeOut);
}

uint32_t CDrawContents::ObjectDataSize(int32_t index) {
    if (index < 1 || index > Count()) return 0;
    return objects->ElementSize(index);
}

void CDrawContents::SetObjectDataSize(int32_t index, uint32_t size) {
    if (index < 1 || index > Count()) ThrowError(kStatusBadParameter);
    objects->SetElementSize(index, size);
}

int32_t CDrawContents::InsertBefore(int32_t position, const void* record, uint32_t size) {
    const int32_t n = Count();
    position = std::clamp(position, 1, n + 1);
    MoveReferences(position, 1);
    return objects->InsertBefore(position, record, size, true);
}

void CDrawContents::DeleteAt(int32_t index) {
    if (index < 1 || index > Count()) return;
    objects->DeleteAt(index);
    // References to the object name nothing now; those behind it move down.
    for (int32_t r = 1; r <= references->Count(); ++r) {
        if (references->UseCountAt(r) <= 0) continue;
        uint8_t bytes[kDrawObjRefBytes];
        references->GetAt(r, bytes);
        TDrawObjRef ref = UnpackRef(bytes);
        if (ref.index != index) continue;
        ref.index = 0;
        PackRef(ref, bytes);
        references->ReplaceAt(r, bytes);
    }
    MoveReferences(index + 1, -1);
}

void CDrawContents::MoveReferences(int32_t from, int32_t delta) {
    for (int32_t r = 1; r <= references->Count(); ++r) {
        if (references->UseCountAt(r) <= 0) continue;
        uint8_t bytes[kDrawObjRefBytes];
        references->GetAt(r, bytes);
        TDrawObjRef ref = UnpackRef(bytes);
        if (ref.index < from) continue;
        ref.index += delta;
        PackRef(ref, bytes);
        references->ReplaceAt(r, bytes);
    }
}

// ---- tools ----

CDrawTool* CDrawContents::GetPrimitiveToolClass(int32_t index) {
    if (!toolTable || index < 1 || index > Count()) return nullptr;
    int16_t toolIndex = 0;
    uint32_t size = 0;
    uint8_t head[kDrawObjToolInfoOffset + 2];
    objects->GetAt(index, head, sizeof head, &size);
    if (size < sizeof head) return nullptr;
    std::memcpy(&toolIndex, head + kDrawObjToolInfoOffset, 2);
    if (toolIndex < 1 || toolIndex > toolSlots) return nullptr;
    return toolTable[toolIndex - 1];
}

void CDrawContents::SetDrawToolPtrList(CDrawTool** table, int32_t slots) {
    toolTable = table;
    toolSlots = table ? slots : 0;
}

CDrawModuleDocument* CDrawContents::ModuleDocument() {
    if (!moduleDocument && document) {
        moduleDocument = dynamic_cast<CDrawModuleDocument*>(
            document->LookupModuleDocument(kCDrawModuleClassTag));
        if (moduleDocument) moduleDocument->AddDrawing(this);
    }
    return moduleDocument;
}

// ---- references ----

int32_t CDrawContents::FindReference(int32_t index, int16_t part) {
    for (int32_t r = 1; r <= references->Count(); ++r) {
        if (references->UseCountAt(r) <= 0) continue;
        uint8_t bytes[kDrawObjRefBytes];
        references->GetAt(r, bytes);
        const TDrawObjRef ref = UnpackRef(bytes);
        if (ref.index == index && ref.part == part) return r;
    }
    return 0;
}

int32_t CDrawContents::CreateObjectDataRef(int32_t index, int16_t part) {
    if (index < 1 || index > Count()) return 0;
    if (const int32_t found = FindReference(index, part)) {
        references->UseAt(found);
        return found;
    }
    uint8_t bytes[kDrawObjRefBytes];
    PackRef({index, part}, bytes);
    const int32_t reference = references->InsertIfNotThere(bytes);
    if (part == 0) {
        THandle h;
        uint32_t size = 0;
        GetObjectData(index, &h, &size, true);
        if (size >= sizeof(TDrawObjHeader)) {
            const uint32_t own = static_cast<uint32_t>(reference);
            std::memcpy(h.Lock() + offsetof(TDrawObjHeader, ownReference), &own, 4);
        }
        ReleaseObjectData(index, &h, true);
    }
    return reference;
}

int32_t CDrawContents::GetObjectDataRef(int32_t index, int16_t part) {
    if (index < 1 || index > Count()) return 0;
    return FindReference(index, part);
}

int32_t CDrawContents::RemoveObjectDataRef(int32_t index, int16_t part) {
    if (index == 0) return 0;
    const int32_t reference = FindReference(index, part);
    if (reference) references->UseFreeAt(reference, false);
    return reference;
}

int32_t CDrawContents::GetRefObject(int32_t reference) {
    if (reference < 1 || reference > references->Count() || references->UseCountAt(reference) <= 0)
        return 0;
    uint8_t bytes[kDrawObjRefBytes];
    references->GetAt(reference, bytes);
    const int32_t index = UnpackRef(bytes).index;
    return index >= 1 && index <= Count() ? index : 0;
}

int32_t CDrawContents::ReferenceUses(int32_t reference) {
    if (reference < 1 || reference > references->Count()) return 0;
    return std::max(references->UseCountAt(reference), 0);
}

// ---- matrices ----

void CDrawContents::GetTransformation(int16_t index, TMatrix* out) const {
    if (!out) return;
    if (index >= 1 && static_cast<size_t>(index) <= matrices.size() && matrixUsed[index - 1]) {
        *out = matrices[static_cast<size_t>(index - 1)];
        return;
    }
    *out = TMatrix();
}

int16_t CDrawContents::SetTransformation(int16_t index, const TMatrix* matrix) {
    if (index == 0) {
        if (!matrix) return 0;
        if (matrices.size() >= static_cast<size_t>(INT16_MAX)) ThrowError(kStatusOutOfMemory);
        matrices.push_back(*matrix);
        matrixUsed.push_back(true);
        return static_cast<int16_t>(matrices.size());
    }
    if (index < 0 || static_cast<size_t>(index) > matrices.size()) ThrowError(kStatusBadParameter);
    const size_t at = static_cast<size_t>(index - 1);
    if (matrix) {
        matrices[at] = *matrix;
        matrixUsed[at] = true;
    } else {
        matrices[at] = TMatrix();
        matrixUsed[at] = false;
    }
    return index;
}

void CDrawContents::DeleteCurveInfo(int32_t) {}
