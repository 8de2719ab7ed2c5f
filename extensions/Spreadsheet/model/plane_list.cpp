/*
 * Keeps the number of a sheet's last plane within the sheet's limits, tells observers of changes,
 * and registers the two records stored for text-flow elements and layout containers. A change
 * clamps the new number, stores it and only then sends the notice. A list read from a cluster
 * passes its stored number through the same clamp. The count, name and number properties are
 * answered here and other tags go to CList32.
 */
#include "extensions/Spreadsheet/model/plane_list.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <algorithm>
#include <cstddef>

// Registered with the number 2 as the chain's records are.
TStruct TSpPipePart::sStruct(kTypeSpPipePart, kTypePipeElement, 2, &TSpPipePart::RegisterClass);
TStruct TSpContainerData::sStruct(kTypeSpContainerData, 0, 0, &TSpContainerData::RegisterClass);

// The chain's own 16 bytes at the front get no field here: sStruct names kTypePipeElement as the
// type this record extends, so only the sheet's part is listed.
void TSpPipePart::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sStruct, 1, sizeof(TSpPipePart), nullptr);
    gClassList->AddField(c, kFieldPipePartCells, kTypeT2DRange, 0,
                         VL_FIELD_OFFSET(TSpPipePart, cells));
    gClassList->AddField(c, kFieldPipePartState, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(TSpPipePart, state));
    gClassList->AddField(c, kFieldPipePartBytes, kTypeUInt8, 0, VL_FIELD_OFFSET(TSpPipePart, extra),
                         kPipePartExtraBytes);
}

void TSpContainerData::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sStruct, 1, sizeof(TSpContainerData), nullptr);
    gClassList->AddField(c, kFieldContainerFlags, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(TSpContainerData, flags));
    gClassList->AddField(c, kFieldContainerPlane, kTypeInt16, 0,
                         VL_FIELD_OFFSET(TSpContainerData, plane));
    gClassList->AddField(c, kFieldContainerStart, kTypeT2DCoords, 0,
                         VL_FIELD_OFFSET(TSpContainerData, start));
    gClassList->AddField(c, kFieldContainerEnd, kTypeT3DCoords, 0,
                         VL_FIELD_OFFSET(TSpContainerData, end));
}

TClass CPlaneList::sClass(kCPlaneListClassTag, kCList32ClassTag, 0, &CPlaneList::RegisterClass);

namespace {

CObject* MakePlaneList(const RItem& item, TClassInstanceSize size) {
    return new CPlaneList(item, size);
}

// Takes an int so that a step past the 16-bit limit is clamped before it is narrowed.
int16_t Clamped(int plane) {
    return static_cast<int16_t>(std::clamp(plane, int{kSpFirstLine}, int{kSpLastLine}));
}

} // namespace

void CPlaneList::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CPlaneList), &MakePlaneList);
    gClassList->AddField(c, kFieldPlaneListLastPlane, kTypeInt16, 0,
                         VL_FIELD_OFFSET(CPlaneList, lastPlane));
}

CPlaneList::CPlaneList(CSpContents* owner_)
    : CList32(nullptr, 0, kSizeHintNoStorage, 0, kTypeInt32), owner(owner_) {}

CPlaneList::CPlaneList(const RItem& item, TClassInstanceSize size)
    : CList32(item, size), owner(nullptr) {}

void CPlaneList::ClampLastPlane() {
    lastPlane = Clamped(lastPlane);
}

// The base reads first, and the number is clamped only in the phase that follows a read, so
// writing leaves it alone.
void CPlaneList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CList32::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) ClampLastPlane();
}

CPlaneList::~CPlaneList() {
    owner = nullptr;
}

// Sends lastPlane as it stands, so callers must store the new number before they call this.
void CPlaneList::Tell(int32_t kind) {
    TListChangeInfo info{nullptr, nullptr, kind, lastPlane, 0};
    info.Send(this);
}

// At the upper limit the number stays the same and the notice still goes out, unlike in
// SetLastPlane.
void CPlaneList::IncrementLastPlane() {
    lastPlane = Clamped(lastPlane + 1);
    Tell(kPlaneNoticeIncrement);
}

void CPlaneList::DecrementLastPlane() {
    lastPlane = Clamped(lastPlane - 1);
    Tell(kPlaneNoticeDecrement);
}

// With lastPlane 5, a plane of 3 gives 5 and returns without a notice; a plane of 8 stores 8 and
// sends one.
void CPlaneList::SetLastPlane(int16_t plane) {
    const int16_t raised = Clamped(std::max(plane, lastPlane));
    if (raised == lastPlane) return;
    lastPlane = raised;
    Tell(kPlaneNoticeSet);
}

int32_t CPlaneList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropListCount) {
        if (out)
            out->Set(kTypeIndex, static_cast<uintptr_t>(std::min(lastPlane, kPlaneCountShown)));
        return 0;
    }
    if (tag == kPropPlaneName) {
        CObject* given = parameter ? parameter->ObjectPayload() : nullptr;
        if (given && given->IsA(kCStrClassTag) && out) {
            CStr* copy = new CStr(*static_cast<CStr*>(given));
            out->Set(copy, kCStrClassTag);
            copy->Release();
        }
        return 0;
    }
    if (tag == kPropPlaneNumber) {
        const int16_t number = parameter && !parameter->IsEmpty() ? parameter->GetInt16() : 0;
        // A missing, empty or zero parameter leaves out as it was, and the call still returns 0.
        if (number != 0 && out) out->Set(kTypeInt16, static_cast<uint16_t>(number));
        return 0;
    }
    return CList32::GetProperty(tag, out, parameter, flag);
}

// Phase 0 makes the object unless pb->result already holds one. The last plane is copied after the
// base has cloned its part, straight into the field and without a notice.
CObject* CPlaneList::Clone(TClonePB* pb) {
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CPlaneList(nullptr);
    }
    CList32::Clone(pb);
    if (pb->phase == 0)
        if (auto* copy = dynamic_cast<CPlaneList*>(pb->result)) copy->lastPlane = lastPlane;
    return pb->result;
}
