/*
 * Handles share a counted record, and setters reach it through Changing(), which gives an empty
 * handle a record first and then lowers the change stamp. An edit through one handle therefore
 * shows in every other holder; a privateCopy made beforehand keeps its own values. Reading through
 * an empty handle makes no record.
 */
#include "graphics/values/transform.h"

// Adds a reference of its own. A record fresh from new already counts 1, so it stands at 2 here
// until its maker gives up that first reference.
RTransform::RTransform(TTransformData* r) : record(r) {
    if (record) ++record->useCount;
}

RTransform::RTransform(const RTransform& other) : record(other.record) {
    if (record) ++record->useCount;
}

RTransform::RTransform(const RTransform& other, bool privateCopy) : record(other.record) {
    if (!record) return;
    if (privateCopy) {
        record = new TTransformData(*other.record);
        // The field copy brings the other holders' count along; this record has one holder.
        record->useCount = 1;
    } else {
        ++record->useCount;
    }
}

RTransform& RTransform::operator=(const RTransform& other) {
    return *this = other.record;
}

RTransform& RTransform::operator=(TTransformData* r) {
    if (r) ++r->useCount; // first, so that assigning a handle its own record keeps it
    Dispose();
    record = r;
    return *this;
}

void RTransform::Dispose() {
    TTransformData* r = record;
    // Emptied before the count drops, so a second Dispose, or the destructor after it, does
    // nothing.
    record = nullptr;
    if (r && --r->useCount == 0) delete r;
}

void RTransform::Free() {
    if (record && --record->useCount == 0) delete record;
}

void RTransform::Use() const {
    if (record) ++record->useCount;
}

// Only for an empty handle: a record already held would be overwritten without its reference being
// dropped.
void RTransform::Init() {
    record = new TTransformData;
}

TTransformData* RTransform::Changing() {
    if (!record) Init();
    --record->changeStamp;
    return record;
}

TMatrix* RTransform::GetMapping(TMatrix* out) const {
    *out = record ? TMatrix(record->mapping) : TMatrix();
    return out;
}

void RTransform::SetMapping(const TSMatrix& m) {
    Changing()->mapping = m;
}

void RTransform::Move(Fixed dx, Fixed dy) {
    Changing()->mapping.Move(dx, dy);
}

void RTransform::MoveTo(Fixed x, Fixed y) {
    // An empty handle stays empty when moved to the origin.
    if (!record && x == 0 && y == 0) return;
    Changing()->mapping.MoveTo(x, y);
}

void RTransform::Rotate(int32_t angle, const TPoint* centre) {
    Changing()->mapping.Rotate(angle, centre);
}

void RTransform::Scale(Fixed sx, Fixed sy, const TPoint* centre) {
    Changing()->mapping.Scale(sx, sy, centre);
}

void RTransform::Skew(Fixed kx, Fixed ky, const TPoint* centre) {
    Changing()->mapping.Skew(kx, ky, centre);
}

int32_t RTransform::GetHitTest(int32_t* mode, Fixed* tolerance) const {
    // An empty handle answers mode 0, but the first setter that makes a record, even Move, turns
    // the answer into 0x7FE.
    const int32_t m = record ? record->hitTestMode : 0;
    if (mode) *mode = m;
    if (tolerance) *tolerance = record ? record->hitTolerance : kHitToleranceDefault;
    return m;
}

void RTransform::SetHitTest(int32_t mode, Fixed tolerance) {
    TTransformData* r = Changing();
    r->hitTestMode = mode;
    r->hitTolerance = tolerance;
}
