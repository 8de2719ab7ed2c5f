/*
 * Reads the visible area, content offset and transformation from the translate message, and turns
 * 16.16 rectangles and dash lengths into whole pixels. Read fetches the message's elements and
 * passes their bytes to ReadArea, ReadOffset and ReadTransformation, which change the fields only
 * after their checks pass. Map then relies on those fields, so Read comes first, or the defaults
 * apply. The pixel functions keep no state and work in 64 bits, clamping to 16 bits last.
 */
#include "extensions/ZHQ/exporters/draw_export_geometry.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "extensions/ZHQ/boxes/css_boxes.h"
#include "extensions/ZHQ/elements/translator_element.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t kFixedHalf = 0x8000;

int16_t Clamp16(int64_t v) {
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The shift rounds towards minus infinity, where a division would round towards zero: -0.5 gives
// -1, not 0.
int64_t Floor16(Fixed v) {
    return static_cast<int64_t>(v) >> 16;
}

int64_t Ceil16(Fixed v) {
    return (static_cast<int64_t>(v) + 0xFFFF) >> 16;
}

Fixed ToFixed(int32_t pixels) {
    return static_cast<Fixed>(static_cast<int64_t>(pixels) * 0x10000);
}

// The bytes of an element of the type, when it has at least `size` of them.
const void* ElementBytes(const TMessage* message, uint32_t key, uint32_t type, int32_t size,
                         int32_t* have, TValue* keep) {
    TempRef<TValue> value(const_cast<TMessage*>(message)->LookupElement(key));
    if (!value || value->Type() != type || !value->payload || value->size < size) return nullptr;
    // The returned pointer is into `keep`, not the looked-up value, so it is good only while the
    // caller's `keep` lives and is not set again.
    keep->Set(value.Get(), true);
    *have = keep->size;
    return reinterpret_cast<const void*>(keep->payload);
}

} // namespace

bool IsUsableTransformation(const TSMatrix& m) {
    if (m.complexity < kMatrixIdentity || m.complexity > kMatrixPerspective) return false;
    // Products of two 32-bit entries need 64 bits; in 32 bits a usable matrix could wrap to a
    // determinant of 0.
    const int64_t det = static_cast<int64_t>(m.a) * m.d - static_cast<int64_t>(m.b) * m.c;
    return det != 0;
}

void TDrawExportArea::ReadArea(const void* bytes, int32_t size) {
    if (!bytes || size < kZHQ2DRangeBytes) return;
    int16_t v[4];
    std::memcpy(v, bytes, sizeof v); // right, bottom, left, top
    // Tested before any field is written, so a rejected area leaves all four as they were. Equal
    // edges pass and give an empty area.
    if (v[0] < v[2] || v[1] < v[3]) return;
    right = v[0];
    bottom = v[1];
    left = v[2];
    top = v[3];
}

void TDrawExportArea::ReadOffset(const void* bytes, int32_t size) {
    if (!bytes || size < kZHQ2DCoordsBytes) return;
    int16_t v[2];
    std::memcpy(v, bytes, sizeof v);
    offsetX = v[0];
    offsetY = v[1];
}

void TDrawExportArea::ReadTransformation(const void* bytes, int32_t size) {
    if (!bytes || size < kMatrixStoredBytes) return;
    const TSMatrix m = TSMatrix::FromStored(bytes);
    if (!IsUsableTransformation(m)) return;
    transformation = m;
}

void TDrawExportArea::Read(const TMessage* message) {
    if (!message) return;
    // Each size is read after the call that sets it: in one call's arguments the order is the
    // compiler's.
    int32_t have = 0;
    TValue keep;
    const void* bytes =
        ElementBytes(message, kElemZHQBoxRect, kTypeZHQ2DRange, kZHQ2DRangeBytes, &have, &keep);
    ReadArea(bytes, have);
    // Each element has its own holder, and one that is missing gives null bytes, which leaves its
    // defaults without stopping the others.
    TValue keepOffset;
    bytes = ElementBytes(message, kElemZHQContentOffset, kTypeZHQ2DCoords, kZHQ2DCoordsBytes, &have,
                         &keepOffset);
    ReadOffset(bytes, have);
    TValue keepMatrix;
    bytes = ElementBytes(message, kElemZHQTransformation, kTMatrixClassTag, kMatrixStoredBytes,
                         &have, &keepMatrix);
    ReadTransformation(bytes, have);
}

TRect TDrawExportArea::ReferenceArea() const {
    const int32_t dx = std::abs(int32_t{offsetX});
    const int32_t dy = std::abs(int32_t{offsetY});
    TRect r;
    r.left = ToFixed(left + dx);
    r.top = ToFixed(top + dy);
    r.right = ToFixed(right - dx);
    r.bottom = ToFixed(bottom - dy);
    return r;
}

TRect MapAbout(const TSMatrix& m, const TRect& r, const TPoint& about) {
    TPoint corners[2] = {TPoint(r.left - about.x, r.top - about.y),
                         TPoint(r.right - about.x, r.bottom - about.y)};
    m.TransformPoints(2, corners);
    // A mirroring matrix swaps the corners: -10 and 10 become 10 and -10, and min and max restore
    // left below right.
    TRect out;
    out.left = std::min(corners[0].x, corners[1].x) + about.x;
    out.right = std::max(corners[0].x, corners[1].x) + about.x;
    out.top = std::min(corners[0].y, corners[1].y) + about.y;
    out.bottom = std::max(corners[0].y, corners[1].y) + about.y;
    return out;
}

// The area is taken back through the inverse about its centre, the rectangle is mapped about half
// of that size, then shifted by how far the area's corner moved. With a scale of 2 and an area of
// 0..100, the area goes back to 25..75; a rectangle of 0..50 maps about 25 to -25..75, and the
// shift of 25 gives 0..100.
TRect TDrawExportArea::Map(const TRect& r) const {
    if (transformation.complexity == kMatrixIdentity) return r;
    const TRect a = ReferenceArea();
    // Each edge is halved before the addition so that the sum stays within a 32-bit Fixed.
    const TPoint centre((a.left / 2) + (a.right / 2), (a.top / 2) + (a.bottom / 2));
    const TRect back = MapAbout(transformation.Invert(), a, centre);
    const TPoint half((back.right - back.left) / 2, (back.bottom - back.top) / 2);
    TRect mapped = MapAbout(transformation, r, half);
    const Fixed dx = back.left - a.left;
    const Fixed dy = back.top - a.top;
    mapped.left += dx;
    mapped.right += dx;
    mapped.top += dy;
    mapped.bottom += dy;
    return mapped;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int16_t PixelOf(Fixed v) {
    return Clamp16((static_cast<int64_t>(v) + kFixedHalf) >> 16);
}

TPixelRect PixelRectOf(const TRect& r) {
    return TPixelRect(PixelOf(r.left), PixelOf(r.top), PixelOf(r.right), PixelOf(r.bottom));
}

TPixelRect PixelRectOutward(const TRect& r) {
    return TPixelRect(Clamp16(Floor16(r.left)), Clamp16(Floor16(r.top)), Clamp16(Ceil16(r.right)),
                      Clamp16(Ceil16(r.bottom)));
}

std::vector<int16_t> DashPixels(const std::vector<Fixed>& lengths, Fixed factor) {
    std::vector<int16_t> out;
    if (lengths.empty() || lengths.size() > static_cast<size_t>(kZHQMostDashes)) return out;
    for (Fixed length : lengths)
        if (length <= 0) return out;
    // A mirroring, negative factor gives the same lengths as its positive one. A length of 3.0 at
    // a factor of 1.5 is 4.5, which rounds to 5.
    const int64_t f = std::llabs(static_cast<int64_t>(factor));
    for (Fixed length : lengths) {
        const int64_t scaled = (static_cast<int64_t>(length) * f + kFixedHalf) >> 16;
        out.push_back(Clamp16((scaled + kFixedHalf) >> 16));
    }
    return out;
}
