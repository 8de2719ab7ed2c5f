// The units of the document's measure kinds: which unit of the document's unit list shows a
// length or position of each kind.
#include "core/kernel/document_access.h"
#include "core/kernel/value.h"
#include "storage/documents/document.h"
#include "storage/documents/measure_kind_units.h"
#include "storage/documents/mivo_document.h"

namespace {

// The document settings that name the units of the measure groups.
constexpr uint32_t kPropUnitA = 0x145104A;
constexpr uint32_t kPropUnitB = 0x145105A;

TMeasureKind2UnitSource sMeasureKind2UnitSource = nullptr;

// The unit reference stored in the document setting, or kNoMeasureUnit when none is stored.
int32_t StoredUnit(CMivoDocument* document, uint32_t tag) {
    TValue value;
    if (document->GetDocuPropertyOrDefault(tag, &value) < 0 || value.Type() == 0)
        return kNoMeasureUnit;
    if (value.Type() == kTypeUnitRef) return static_cast<int32_t>(value.payload);
    // Another type stored under the tag: its number as the reference.
    return value.GetInt32();
}

} // namespace

CMivoDocument::TUnitListOf CMivoDocument::SetUnitListOf(TUnitListOf cast) {
    TUnitListOf before = sUnitListOf;
    sUnitListOf = cast;
    return before;
}

CUnitList* CMivoDocument::UnitList() const {
    if (!sUnitListOf || !unitListItem.Item().Record()) return nullptr;
    return sUnitListOf(unitListItem.ClusterHead());
}

IVLUnknown* CMivoDocument::AcquireInterface(const TGUID& iid) {
    if (iid == kIID_IVLMeasureKind2Unit) {
        AddRef();
        return &measureUnits;
    }
    return CItemDocument::AcquireInterface(iid);
}

IVLUnknown* CMivoDocument::XMeasureUnits::AcquireInterface(const TGUID& iid) {
    return document->AcquireInterface(iid);
}

int32_t CMivoDocument::XMeasureUnits::AddRef() {
    return document->AddRef();
}

int32_t CMivoDocument::XMeasureUnits::Release() {
    return document->Release();
}

int32_t CMivoDocument::XMeasureUnits::LookupUnit(uint32_t kind) {
    switch (kind) {
    // The rulers' kinds. The ruler descriptions carry no unit of their own yet: the rulers
    // measure in the document's first unit.
    case kMeasureHorizontal:
    case kMeasureHorizontalDouble:
    case kMeasureHorizontalSize:
    case kMeasureVertical:
    case kMeasureVerticalDouble:
    case kMeasureVerticalSize:
    case kMeasureUnitA:
        return StoredUnit(document, kPropUnitA);
    case kMeasureUnitB:
        return StoredUnit(document, kPropUnitB);
    default:
        // Any other kind: the unit stored in the setting of the same tag.
        return StoredUnit(document, kind);
    }
}

int32_t CMivoDocument::XMeasureUnits::LookupZeroOffset(uint32_t) {
    return 0;
}

CUnitList* CMivoDocument::XMeasureUnits::AcquireUnitList() {
    CUnitList* list = document->UnitList();
    // The list is the head of its cluster: the reference is the head's.
    if (list) document->UnitListItem().ClusterHead()->AddRef();
    return list;
}

IVLUnknown* AcquireDocumentMeasureKind2Unit(CObject* object, const TGUID& id) {
    if (!object) return nullptr;
    CDocument* document =
        object->IsA(kCDocumentClassTag) ? ObjectAsDocument(object) : object->SearchDocument();
    return document ? document->AcquireInterface(id) : nullptr;
}

TMeasureKind2UnitSource SetMeasureKind2UnitSource(TMeasureKind2UnitSource source) {
    TMeasureKind2UnitSource before = sMeasureKind2UnitSource;
    sMeasureKind2UnitSource = source;
    return before;
}

IVLUnknown* AcquireMeasureKind2Unit(CObject* object, const TGUID& id) {
    if (sMeasureKind2UnitSource) return sMeasureKind2UnitSource(object, id);
    return AcquireDocumentMeasureKind2Unit(object, id);
}
