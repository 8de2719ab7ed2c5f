/*
 * Keeps a drawable shape as a counted record that holds one geometry of a given kind, plus fill,
 * pattern, attributes, style, ink and transform, and lets handles build, read, replace and release
 * it. Writers go through Data, which makes the record on first use, and then store the geometry as
 * a private copy, a borrowed pointer or a block taken over. The kShapeOwnsGeometry bit says which
 * of these holds, and ReleaseGeometry acts on it. ReleaseGeometry picks its clean-up by the
 * record's kind, so old geometry has to go before the kind changes. Handles made from one another
 * share the record, so a change made through one shows through all of them.
 */
#include "graphics/shapes/shape.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/colour_set.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

// Hook that FreeCache calls to dispose of a record's cache. While it is null, FreeCache only
// clears the pointer.
TShapeCacheRelease gShapeCacheRelease = nullptr;

namespace {

// Drops one reference of a shared drawing record through its handle type, destroying it at zero.
template <typename Handle, typename Record>
void DropRecord(Record* r) {
    // With a count of 1, the handle raises it to 2, the decrement brings it back to 1, and the
    // handle's destructor takes it to 0 and destroys the record through the handle type's own
    // path.
    if (!r) return;
    Handle h(r); // counts one
    --r->useCount;
} // h drops the reference the caller held

// Takes a reference for a raw pointer stored in a list or a copied record; DropRecord or Drop
// gives it back later. Null passes through, so optional entries need no test at the call.
template <typename Record>
Record* CountRecord(Record* r) {
    if (r) ++r->useCount;
    return r;
}

void Release(IVLUnknown* object) {
    if (object) object->Release();
}

void AddRef(IVLUnknown* object) {
    if (object) object->AddRef();
}

// Accepts the bare modes only. SetRegion combines its mode with kShapeRegionDeviceMode and so
// masks that bit off itself instead of asking here.
bool ValidMode(int mode) {
    return mode == kShapeCopy || mode == kShapeBorrow || mode == kShapeTakeOver;
}

// The references a copied fixed record holds of its own (the caller keeps its own).
void AcquireCopied(TBitmap& b) {
    CountRecord(b.colors);
    b.ownsPixels = 0; // the pixels stay the caller's: two owners would free them twice
}
// The cluster gets a reference because ReleaseGeometry releases one when the copy goes; the
// embedded bitmap follows the rules of a plain one.
void AcquireCopied(TDynBitmapInfo& info) {
    AcquireCopied(info.bitmap);
    AddRef(info.cluster);
}
void AcquireCopied(TJpeg& j) {
    AddRef(j.data);
}
void AcquireCopied(TPng& p) {
    AddRef(p.data);
}
void AcquireCopied(TMetaFileInfo& m) {
    AddRef(m.metaFile);
}
// Fallback for records that need no extra reference when copied. The overloads above win for their
// own types, so a new record type that holds a counted pointer needs an overload here and a
// matching case in ReleaseGeometry.
template <typename T>
void AcquireCopied(T&) {}

// Leaves the record empty but valid: pointers and ownership flag are cleared, so a second release
// of the same record does nothing. The colour set is dropped in either case, the pixels are freed
// only when the record owns them.
void ReleaseBitmap(TBitmap& b) {
    DropRecord<RColorSet>(b.colors);
    b.colors = nullptr;
    if (b.ownsPixels) ::Free(b.pixels);
    b.pixels = nullptr;
    b.ownsPixels = 0;
}

// Makes or grows a list block; a null block starts a new one. The size has room for at least one
// entry even when count is 0. The count field is not written, so the caller sets it once the
// entries are filled.
TAlternatives* AlternativesBlock(void* block, int32_t count) {
    return static_cast<TAlternatives*>(
        SiReAlloc(block, static_cast<uint32_t>(offsetof(TAlternatives, entries) +
                                               sizeof(TAlternativeEntry) * std::max(count, 1))));
}

TPictureList* PictureBlock(void* block, int32_t count) {
    return static_cast<TPictureList*>(
        SiReAlloc(block, static_cast<uint32_t>(offsetof(TPictureList, entries) +
                                               sizeof(TShapeData*) * std::max(count, 1))));
}

// Runs before any list size is computed, since a negative count would turn into a huge unsigned
// byte size or a list shorter than its old entries.
void CheckCount(int32_t n) {
    if (n < 0) ThrowError(kStatusBadParameter);
}

} // namespace

// ---- the record ----

TShapeData::TShapeData(int16_t k) : kind(k) {}

// The cache goes first, while the geometry still exists; then the geometry is released with its
// block.
TShapeData::~TShapeData() {
    FreeCache();
    ReleaseGeometry(false);
}

void TShapeData::Destroy(TShapeData* record) {
    delete record;
}

void TShapeData::FreeCache() {
    if (cache && gShapeCacheRelease) gShapeCacheRelease(cache);
    cache = nullptr;
}

// Notes that the geometry was set. A cache of the same kind is kept and its stamp is lowered by
// one; a cache of another kind is freed. Call it after the old geometry is released, because
// ReleaseGeometry reads the old kind.
void TShapeData::ChangeKind(int16_t newKind) {
    if (cache) {
        if (kind == newKind) {
            --cacheStamp;
            return;
        }
        FreeCache();
    }
    kind = newKind;
}

// Lets go of what the geometry holds and, unless keepBlock is set, of the block too. With
// keepBlock the block stays owned and its resource pointers are nulled, so SetFixed can resize and
// refill it.
void TShapeData::ReleaseGeometry(bool keepBlock) {
    // Borrowed geometry is merely forgotten: neither the block nor the references inside it belong
    // to the record.
    if (!geometry || !(owns & kShapeOwnsGeometry)) {
        geometry = nullptr;
        owns &= ~kShapeOwnsGeometry;
        return;
    }
    switch (kind) {
    case kShapeBitmap:
        ReleaseBitmap(*static_cast<TBitmap*>(geometry));
        break;
    case kShapeDynBitmap: {
        auto* info = static_cast<TDynBitmapInfo*>(geometry);
        ReleaseBitmap(info->bitmap);
        // The callback runs after the pixels and colours are gone but before the cluster is
        // released, so it can still reach the cluster through info.
        if (info->callback) info->callback(info, kDynBitmapReleased);
        Release(info->cluster);
        info->cluster = nullptr;
        break;
    }
    case kShapePicture: {
        auto* list = static_cast<TPictureList*>(geometry);
        for (int32_t i = 0; i < list->count; ++i)
            Drop(list->entries[i]);
        // A zero count keeps a retained block from dropping the same entries again.
        list->count = 0;
        break;
    }
    case kShapeAlternatives: {
        auto* list = static_cast<TAlternatives*>(geometry);
        for (int32_t i = 0; i < list->count; ++i) {
            // An entry holds one counted reference to each of its four parts, as taken in
            // AddAlternatives, and each is given back here.
            TAlternativeEntry& e = list->entries[i];
            Drop(e.shape);
            DropRecord<RStyle>(e.style);
            DropRecord<RInk>(e.ink);
            DropRecord<RTransform>(e.transform);
        }
        list->count = 0;
        break;
    }
    case kShapePICTItem:
    case kShapePICTStream:
    case kShapeWinRegion: {
        // Not memory-manager blocks: the object goes and the pointer with it.
        void* g = geometry;
        // The pointer and the ownership bit are cleared even with keepBlock, so SetFixed finds no
        // block to reuse and allocates one. Handing these objects to SiReAlloc would corrupt the
        // heap.
        geometry = nullptr;
        owns &= ~kShapeOwnsGeometry;
        if (kind == kShapePICTItem)
            delete static_cast<RItem*>(g);
        else if (kind == kShapePICTStream)
            static_cast<TStream*>(g)->Release();
        else
            delete static_cast<TRegionHandle>(g);
        return;
    }
    case kShapeMetaFile:
        Release(static_cast<TMetaFileInfo*>(geometry)->metaFile);
        static_cast<TMetaFileInfo*>(geometry)->metaFile = nullptr;
        break;
    case kShapeBitmapAtPoint:
        Release(static_cast<TBitmapAtPoint*>(geometry)->bitmap);
        static_cast<TBitmapAtPoint*>(geometry)->bitmap = nullptr;
        break;
    case kShapeBitmapInRect:
        Release(static_cast<TBitmapInRect*>(geometry)->bitmap);
        static_cast<TBitmapInRect*>(geometry)->bitmap = nullptr;
        break;
    case kShapeWindowsIcon:
        delete static_cast<TIconRecord*>(geometry)->icon;
        static_cast<TIconRecord*>(geometry)->icon = nullptr;
        break;
    case kShapeDeviceBitmap:
        delete static_cast<TDeviceBitmap*>(geometry)->bitmap;
        static_cast<TDeviceBitmap*>(geometry)->bitmap = nullptr;
        break;
    case kShapeJPEG:
    case kShapePNG:
        // PNG records are released through TJpeg as well, which relies on both types keeping their
        // data pointer at the same place.
        Release(static_cast<TJpeg*>(geometry)->data);
        static_cast<TJpeg*>(geometry)->data = nullptr;
        break;
    case kShapeSelectionHandle:
        // The handle was built by placement new and contains an RShape; freeing the block alone
        // would leave that shape's reference counted forever.
        static_cast<TSelectionHandle*>(geometry)->~TSelectionHandle();
        break;
    default:
        break;
    }
    if (!keepBlock) {
        ::Free(geometry);
        geometry = nullptr;
        owns &= ~kShapeOwnsGeometry;
    }
}

// ---- handle lifetime ----

RShape::RShape(const RShape& other) : record(other.record) {
    TShapeData::Acquire(record);
}

RShape::RShape(TShapeData* r) : record(r) {
    TShapeData::Acquire(record);
}

// A region shape gets an empty region at once, so GetRegion has an object to answer; shapes of
// other kinds start without geometry.
RShape::RShape(int16_t kind) : record(new TShapeData(kind)) {
    if (kind == kShapeWinRegion) {
        record->geometry = new HostGraphics::TRegion();
        record->owns = kShapeOwnsGeometry;
    }
}

// The constructors that take a mode hand over to their setter. For an unknown mode the setter
// returns before Data runs, so the new handle has no record.
RShape::RShape(TPoint* point, int mode) {
    SetPoint(point, mode);
}
RShape::RShape(TLine* line, int mode) {
    SetLine(line, mode);
}
RShape::RShape(TCurve* curve, int mode) {
    SetCurve(curve, mode);
}
// Only kShapeOval gives an oval; any other kind passed here becomes a rectangle.
RShape::RShape(int16_t kind, TRect* rect, int mode) {
    if (kind == kShapeOval)
        SetOval(rect, mode);
    else
        SetRect(rect, mode);
}
RShape::RShape(TRoundRect* rect, int mode) {
    SetRoundRect(rect, mode);
}
RShape::RShape(TArc* arc, int mode) {
    SetArc(arc, mode);
}
RShape::RShape(TQuadratics* q, int mode) {
    SetQuadratics(q, mode);
}
RShape::RShape(TCubics* c, int mode) {
    SetCubics(c, mode);
}
RShape::RShape(TPolygons* p, int mode) {
    SetPolygons(p, mode);
}
// Lays out a polygon list with a single contour in a temporary block: the contour count, the point
// count, then the points. Three points give the words 1 and 3, with the first point at byte 8. A
// negative count is treated as 0 and gives one contour without points.
RShape RShape::Polygon(const TPoint* points, int32_t count) {
    const int32_t n = std::max(count, 0);
    std::vector<uint8_t> block(sizeof(int32_t) + TPolygon::ByteSizeOf(n));
    const int32_t contours = 1;
    std::memcpy(block.data(), &contours, sizeof contours);
    std::memcpy(block.data() + sizeof contours, &n, sizeof n);
    if (n > 0) std::memcpy(block.data() + 2 * sizeof(int32_t), points, size_t(n) * sizeof(TPoint));
    RShape shape;
    // The mode has to be a copy, since the vector's memory ends with this function.
    shape.SetPolygons(reinterpret_cast<TPolygons*>(block.data()),
                      static_cast<uint32_t>(block.size()), kShapeCopy);
    return shape;
}
RShape::RShape(TBitmap* bitmap, int mode) {
    SetBitmap(bitmap, mode);
}
RShape::RShape(TJpeg* jpeg, int mode) {
    SetJPEG(jpeg, mode);
}
RShape::RShape(TPng* png, int mode) {
    SetPNG(png, mode);
}
RShape::RShape(TIconHandle icon, const TPoint* point) {
    SetWindowsIcon(icon, point);
}
// The shape takes the region over whatever the flags say; of them only the device bit is passed
// on.
RShape::RShape(TRegionHandle region, int flags) {
    SetRegion(region, kShapeTakeOver | (flags & kShapeRegionDeviceMode));
}
RShape::RShape(Sorvex::IBitmap* bitmap, const TPoint* centre) {
    SetBitmap(bitmap, centre);
}
RShape::RShape(Sorvex::IBitmap* bitmap, const TRect& rect) {
    SetBitmap(bitmap, rect);
}
RShape::RShape(int mode, int32_t size, const TPoint* offset, const TPoint* anchor) {
    SetSelectionHandle(mode, size, offset, anchor);
}
// Only the count and the shapes are used. The style, ink, transform and last arguments are
// accepted and ignored, since picture entries are bare shapes.
RShape::RShape(int32_t n, TShapeData** shapes, TStyleData**, TInkData**, TTransformData**, int) {
    SetPicture(n, shapes);
}
RShape::RShape(int n, const TDeviceSpec* devices, TShapeData** shapes, TStyleData** styles,
               TInkData** inks, TTransformData** transforms, int) {
    SetAlternatives(n, devices, shapes, styles, inks, transforms);
}
RShape::RShape(TDynBitmapInfo* info, int length) {
    SetDynBitmap(info, length);
}

// The kind and fill apply only to a record made here. An existing one keeps both, so setters that
// need a certain fill must write it themselves afterwards.
TShapeData* RShape::Data(int16_t kindWhenNew, int16_t fillWhenNew) {
    if (!record) {
        record = new TShapeData(kindWhenNew);
        record->fill = fillWhenNew;
    }
    return record;
}

// ---- reading ----

namespace {
// The shape's own record of the kind, copied to `out` when given.
template <typename T>
T* ReadRecord(const RShape& shape, int16_t kind, T* out) {
    auto* r = static_cast<T*>(shape.Geometry(kind));
    if (r && out) *out = *r;
    return r;
}
} // namespace

TPoint* RShape::GetPoint(TPoint* out) const {
    return ReadRecord(*this, kShapePoint, out);
}

TRect* RShape::GetRectangle(TRect* out) const {
    // Ovals and rectangles share the TRect record, so one getter serves both; a shape of another
    // kind is asked for as a rectangle.
    return ReadRecord(*this, Type() == kShapeOval ? kShapeOval : kShapeRect, out);
}

TRoundRect* RShape::GetRoundRectangle(TRoundRect* out) const {
    return ReadRecord(*this, kShapeRoundRect, out);
}

TLine* RShape::GetLine(TLine* out) const {
    return ReadRecord(*this, kShapeLine, out);
}

TArc* RShape::GetArc(TArc* out) const {
    return ReadRecord(*this, kShapeArc, out);
}

namespace {
// The record's bytes as they were set: a record from outside is never walked by its counts.
template <typename T>
T* CopyOut(T* record, T** out, uint32_t bytes) {
    // Grows the caller's block to fit, so *out must be null or a block from the memory manager.
    // The result is the shape's own record, not the copy, even when nothing was copied.
    if (record && out && bytes) {
        *out = static_cast<T*>(SiReAlloc(*out, bytes));
        std::memcpy(static_cast<void*>(*out), record, bytes);
    }
    return record;
}
} // namespace

TPolygons* RShape::GetPolygons(TPolygons** out) const {
    return CopyOut(static_cast<TPolygons*>(Geometry(kShapePolygons)), out, GeometryBytes());
}

// Gives the byte count stored by SetVariable, and 0 for fixed-size kinds, whose records carry no
// such count.
uint32_t RShape::GeometryBytes() const {
    const int16_t kind = Type();
    const bool variable =
        kind == kShapePolygons || kind == kShapeQuadratics || kind == kShapeCubics;
    return variable && record->geometry ? record->geometryBytes : 0;
}

TQuadratics* RShape::GetQuadratics(TQuadratics** out) const {
    return CopyOut(static_cast<TQuadratics*>(Geometry(kShapeQuadratics)), out, GeometryBytes());
}

TCubics* RShape::GetCubics(TCubics** out) const {
    return CopyOut(static_cast<TCubics*>(Geometry(kShapeCubics)), out, GeometryBytes());
}

TBitmap* RShape::GetBitmap() const {
    return static_cast<TBitmap*>(Geometry(kShapeBitmap));
}

TRegionHandle RShape::GetRegion() const {
    return static_cast<TRegionHandle>(Geometry(kShapeWinRegion));
}

RStyle RShape::GetStyle() const {
    return record ? record->style : RStyle();
}
RInk RShape::GetInk() const {
    return record ? record->ink : RInk();
}
RTransform RShape::GetTransform() const {
    return record ? record->transform : RTransform();
}

TMatrix* RShape::GetMapping(TMatrix* out) const {
    return record ? record->transform.GetMapping(out) : RTransform().GetMapping(out);
}

int32_t RShape::GetHitTest(int32_t* mode, Fixed* tolerance) const {
    return record ? record->transform.GetHitTest(mode, tolerance)
                  : RTransform().GetHitTest(mode, tolerance);
}

// Answers for region shapes only; every other kind gives false.
bool RShape::Contains(const TPoint& point, IFocus*) const {
    TRegionHandle region = GetRegion();
    if (!region) return false;
    // Rounds 16.16 to the nearest whole pixel, halves upward: 2.5 is 0x28000, plus 0x8000 is
    // 0x30000, which gives 3, while -2.5 gives -2.
    auto x = static_cast<int16_t>((point.x + 0x8000) >> 16);
    auto y = static_cast<int16_t>((point.y + 0x8000) >> 16);
    return region->Contains(x, y);
}

int32_t RShape::PictureCount() const {
    auto* list = static_cast<TPictureList*>(Geometry(kShapePicture));
    return list ? list->count : 0;
}

// Positions count from 1, and those outside the list are skipped without leaving a gap in out.
// With three entries, first 0 and n 3 visit positions 0, 1 and 2, write two shapes and return 2.
// The pointers are handed out without a reference of their own.
int32_t RShape::GetPictureParts(int32_t first, int32_t n, TShapeData** out) const {
    auto* list = static_cast<TPictureList*>(Geometry(kShapePicture));
    if (!list || !out) return 0;
    int32_t written = 0;
    for (int32_t i = first; i < first + n && i <= list->count; ++i)
        if (i >= 1) out[written++] = list->entries[i - 1];
    return written;
}

const TAlternatives* RShape::GetAlternatives() const {
    return static_cast<TAlternatives*>(Geometry(kShapeAlternatives));
}

// ---- simple writing ----

void RShape::SetFill(int16_t fill) {
    Data(kShapeEmpty, kFillPaint)->fill = fill;
}

// Copies eight row bytes. Null rows turn the pattern off and zero the bytes, after which Pattern
// answers null.
void RShape::SetPattern(const uint8_t* rows) {
    TShapeData* d = Data(kShapeEmpty, kFillPaint);
    d->patterned = rows != nullptr;
    for (int k = 0; k < 8; ++k)
        d->pattern[k] = rows ? rows[k] : 0;
}

const uint8_t* RShape::Pattern() const {
    return record && record->patterned ? record->pattern : nullptr;
}

// Replaces the whole word, including kRegionInDevice, so a region's device mode has to be part of
// the value or be set afterwards.
void RShape::SetAttributes(uint16_t attributes) {
    Data(kShapeEmpty, kFillPaint)->attributes = attributes;
}

void RShape::SetStyle(TStyleData* style) {
    Data(kShapeEmpty, kFillPaint)->style = style;
}
void RShape::SetInk(TInkData* ink) {
    Data(kShapeEmpty, kFillPaint)->ink = ink;
}
void RShape::SetTransform(TTransformData* transform) {
    Data(kShapeEmpty, kFillPaint)->transform = transform;
}
void RShape::SetDisableLook() {
    SetInk(kDisableInk.Record());
}

// Replaces entries from position first, counted from 1. Positions outside the list are passed over
// and the list never grows; AddPicture does that.
void RShape::SetPictureParts(int32_t first, int32_t n, TShapeData** in) {
    auto* list = static_cast<TPictureList*>(Geometry(kShapePicture));
    if (!list || n <= 0) return;
    for (int32_t k = 0; k < n; ++k)
        if (!in || !in[k]) ThrowError(kStatusBadParameter); // before anything changes
    // The entries now carry references, and ReleaseGeometry drops them only for owned geometry.
    record->owns |= kShapeOwnsGeometry;
    for (int32_t k = 0; k < n; ++k) {
        int32_t i = first + k;
        if (i < 1 || i > list->count || list->entries[i - 1] == in[k]) continue;
        // Acquired before the old entry is dropped, because the old entry may be a picture that
        // holds the last reference to the new one.
        TShapeData::Acquire(in[k]);
        TShapeData::Drop(list->entries[i - 1]);
        list->entries[i - 1] = in[k];
    }
}

namespace {
// A shape that becomes a list lets go of everything it was.
void ResetForList(TShapeData* d, int16_t kind) {
    // Has to come first, while d->kind still names the old geometry; the new kind is written last.
    d->ReleaseGeometry(false);
    d->style.Dispose();
    d->ink.Dispose();
    d->transform.Dispose();
    d->FreeCache();
    d->cacheStamp = 0;
    d->cacheStamp2 = 0;
    d->fill = kFillPaint;
    d->kind = kind;
}
} // namespace

void RShape::SetPicture(int32_t n, TShapeData** in) {
    CheckCount(n);
    // The new list is built and its shapes are counted before the old geometry goes, so shapes
    // held only by the old list survive being passed in again.
    TPictureList* list = PictureBlock(nullptr, n);
    list->count = n;
    for (int32_t i = 0; i < n; ++i)
        list->entries[i] = in ? CountRecord(in[i]) : nullptr;
    TShapeData* d = Data(kShapePicture, kFillPaint);
    ResetForList(d, kShapePicture);
    d->geometry = list;
    d->owns |= kShapeOwnsGeometry;
}

void RShape::AddPicture(int32_t n, TShapeData** in) {
    CheckCount(n);
    // A shape of another kind, or one without a list, first becomes an empty picture and is then
    // grown like any other.
    if (Type() != kShapePicture || !record->geometry) SetPicture(0, nullptr);
    auto* old = static_cast<TPictureList*>(record->geometry);
    int32_t count = old->count;
    TPictureList* list = PictureBlock(old, count + n);
    // Stored at once, since growing may have moved the block and the old address is then dead.
    record->geometry = list;
    for (int32_t i = 0; i < n; ++i)
        list->entries[count + i] = in ? CountRecord(in[i]) : nullptr;
    // Raised only after the new slots are filled, so the count never covers an uninitialised
    // entry.
    list->count = count + n;
}

// Old entries are dropped before the new ones are counted, unlike in SetPicture, so the records
// passed in must be held by someone other than this list. A shape of another kind is reset inside
// AddAlternatives.
void RShape::SetAlternatives(int n, const TDeviceSpec* devices, TShapeData** shapes,
                             TStyleData** styles, TInkData** inks, TTransformData** transforms) {
    CheckCount(n);
    TShapeData* d = Data(kShapeAlternatives, kFillPaint);
    if (d->kind == kShapeAlternatives && d->geometry) {
        // Drop the old entries, then append to the emptied list.
        ResetForList(d, kShapeAlternatives);
    }
    AddAlternatives(n, devices, shapes, styles, inks, transforms);
}

void RShape::AddAlternatives(int n, const TDeviceSpec* devices, TShapeData** shapes,
                             TStyleData** styles, TInkData** inks, TTransformData** transforms) {
    CheckCount(n);
    TShapeData* d = Data(kShapeAlternatives, kFillPaint);
    auto* old = static_cast<TAlternatives*>(d->kind == kShapeAlternatives ? d->geometry : nullptr);
    int32_t count = old ? old->count : 0;
    TAlternatives* list = AlternativesBlock(old, count + n);
    if (!old) {
        // A new block comes with no count, and ResetForList releases whatever geometry of another
        // kind the record still had.
        list->count = 0;
        ResetForList(d, kShapeAlternatives);
    } else {
        // The same clearing as in ResetForList but without releasing the geometry: the old block
        // has just been resized into list, and its entries stay.
        d->style.Dispose();
        d->ink.Dispose();
        d->transform.Dispose();
        d->FreeCache();
        d->cacheStamp = 0;
        d->cacheStamp2 = 0;
        d->fill = kFillPaint;
    }
    // Set after the reset, which would otherwise release the new list or null the pointer.
    d->geometry = list;
    d->owns |= kShapeOwnsGeometry;
    for (int32_t i = 0; i < n; ++i) {
        TAlternativeEntry& e = list->entries[count + i];
        // An array that is not given leaves its field at 0 or null for every new entry.
        e.selector = devices ? devices[i].selector : 0;
        e.shape = shapes ? CountRecord(shapes[i]) : nullptr;
        e.style = styles ? CountRecord(styles[i]) : nullptr;
        e.ink = inks ? CountRecord(inks[i]) : nullptr;
        e.transform = transforms ? CountRecord(transforms[i]) : nullptr;
    }
    list->count = count + n;
}

// Changes the size in the record itself. Alternatives pass it on to each of their shapes through a
// temporary handle, which shares the entry's record, so other users of that shape see the new size
// too. Other kinds are left alone.
void RShape::SetSize(const TPoint& size) {
    switch (Type()) {
    case kShapeBitmap:
        if (record->geometry) static_cast<TBitmap*>(record->geometry)->size = size;
        break;
    case kShapeDynBitmap:
        if (record->geometry) static_cast<TDynBitmapInfo*>(record->geometry)->bitmap.size = size;
        break;
    case kShapeAlternatives:
        if (auto* list = static_cast<TAlternatives*>(record->geometry))
            for (int32_t i = 0; i < list->count; ++i)
                RShape(list->entries[i].shape).SetSize(size);
        break;
    default:
        break;
    }
}

// Shifts a device bitmap's four edges, or those of each device bitmap inside a picture and its
// nested pictures. A bitmap listed twice is one shared record and moves twice.
void RShape::MoveDeviceBM(int16_t dx, int16_t dy) {
    if (auto* bm = static_cast<TDeviceBitmap*>(Geometry(kShapeDeviceBitmap))) {
        bm->left += dx;
        bm->right += dx;
        bm->top += dy;
        bm->bottom += dy;
    } else if (auto* list = static_cast<TPictureList*>(Geometry(kShapePicture))) {
        for (int32_t i = 0; i < list->count; ++i)
            RShape(list->entries[i]).MoveDeviceBM(dx, dy);
    }
}

// ---- geometry ----

template <typename T>
void RShape::SetFixed(int16_t kind, T* source, int mode, int16_t fillWhenNew) {
    // An unknown mode changes nothing: a kind without its geometry would be read as garbage.
    if (!ValidMode(mode)) return;
    TShapeData* d = Data(kind, fillWhenNew);
    // Passing the shape's own record back, for instance after editing it in place, copies nothing;
    // only ChangeKind below runs and lowers the stamp of a cache.
    if (source != d->geometry) {
        if (mode == kShapeCopy) {
            // The resources go; an owned block is reused, any other is not ours to resize.
            d->ReleaseGeometry(true);
            void* block = (d->owns & kShapeOwnsGeometry) ? d->geometry : nullptr;
            block = SiReAlloc(block, sizeof(T));
            // Copies the fields, after which AcquireCopied adds the references that the later
            // release gives back.
            T* copy = new (block) T(*source);
            AcquireCopied(*copy);
            d->geometry = copy;
            d->owns |= kShapeOwnsGeometry;
        } else {
            d->ReleaseGeometry(false);
            d->geometry = source;
            // The block must come from the memory manager, because ReleaseGeometry ends with Free.
            if (mode == kShapeTakeOver) d->owns |= kShapeOwnsGeometry;
        }
    }
    d->ChangeKind(kind);
}

// Stores a record whose length varies. An owned block of the same kind is resized and refilled for
// copy and borrow alike; take-over frees it and keeps the source. Without an owned block, copy
// allocates, borrow keeps the pointer, and take-over keeps it with ownership.
void RShape::SetVariable(int16_t kind, void* source, uint32_t bytes, int mode) {
    if (!ValidMode(mode)) return;
    TShapeData* d = Data(kind, kFillPaint);
    // These kinds hold no inner references, so a block of the same kind can be overwritten as it
    // stands, but geometry of another kind needs its own clean-up first.
    if (d->kind != kind) d->ReleaseGeometry(false);
    if (source != d->geometry) {
        if (d->owns & kShapeOwnsGeometry) {
            if (mode == kShapeTakeOver) {
                d->ReleaseGeometry(false);
                d->geometry = source;
                d->owns |= kShapeOwnsGeometry;
            } else { // a borrow into an owned block is a copy
                d->geometry = SiReAlloc(d->geometry, bytes);
                if (bytes) std::memcpy(d->geometry, source, bytes);
            }
        } else if (mode == kShapeCopy) {
            void* block = SiMalloc(bytes);
            if (bytes) std::memcpy(block, source, bytes);
            d->geometry = block;
            d->owns |= kShapeOwnsGeometry;
        } else {
            d->geometry = source;
            if (mode == kShapeTakeOver) d->owns |= kShapeOwnsGeometry;
        }
    } else if (mode == kShapeCopy && source && !(d->owns & kShapeOwnsGeometry)) {
        // A private copy of a borrowed record; an owned one is private already.
        void* block = SiMalloc(bytes);
        if (bytes) std::memcpy(block, source, bytes);
        d->geometry = block;
        d->owns |= kShapeOwnsGeometry;
    }
    // GetPolygons, GetQuadratics and GetCubics copy exactly this many bytes, so it must never
    // exceed the block.
    d->geometryBytes = d->geometry ? bytes : 0;
    d->ChangeKind(kind);
}

void RShape::SetPoint(TPoint* point, int mode) {
    SetFixed(kShapePoint, point, mode, kFillPaint);
}

void RShape::SetLine(TLine* line, int mode) {
    SetFixed(kShapeLine, line, mode, kFillOpenFrame);
    // SetFixed applies a fill only to a new record, so an existing one is switched here. The mode
    // is tested again because after a rejected mode there may be no record.
    if (ValidMode(mode)) record->fill = kFillOpenFrame;
}

void RShape::SetCurve(TCurve* curve, int mode) {
    SetFixed(kShapeCurve, curve, mode, kFillOpenFrame);
    // A closed frame is the one fill a curve keeps; any other becomes an open frame.
    if (ValidMode(mode) && record->fill != kFillClosedFrame) record->fill = kFillOpenFrame;
}

void RShape::SetRect(TRect* rect, int mode) {
    SetFixed(kShapeRect, rect, mode, kFillPaint);
}
void RShape::SetOval(TRect* rect, int mode) {
    SetFixed(kShapeOval, rect, mode, kFillPaint);
}
void RShape::SetRoundRect(TRoundRect* rect, int mode) {
    SetFixed(kShapeRoundRect, rect, mode, kFillPaint);
}
void RShape::SetArc(TArc* arc, int mode) {
    SetFixed(kShapeArc, arc, mode, kFillPaint);
}
void RShape::SetBitmap(TBitmap* bitmap, int mode) {
    SetFixed(kShapeBitmap, bitmap, mode, kFillPaint);
}
void RShape::SetJPEG(TJpeg* jpeg, int mode) {
    SetFixed(kShapeJPEG, jpeg, mode, kFillPaint);
}
void RShape::SetPNG(TPng* png, int mode) {
    SetFixed(kShapePNG, png, mode, kFillPaint);
}
void RShape::SetDeviceBitmap(TDeviceBitmap* bitmap, int mode) {
    SetFixed(kShapeDeviceBitmap, bitmap, mode, kFillPaint);
}

void RShape::SetDynBitmap(TDynBitmapInfo* info, int) {
    // The record is copied field by field; the caller's length only says that it is one.
    if (!info) ThrowError(kStatusBadParameter);
    // Written to the caller's record before the copy, so both the original and the shape's copy
    // carry the state.
    info->state = kDynBitmapHeldByShape;
    SetFixed(kShapeDynBitmap, info, kShapeCopy, kFillPaint);
}

void RShape::SetMetaFile(TMetaFileInfo* info) {
    if (!info) ThrowError(kStatusBadParameter);
    SetFixed(kShapeMetaFile, info, kShapeCopy, kFillPaint);
    record->fill = kFillPaint;
}

void RShape::SetWindowsIcon(TIconHandle icon, const TPoint* point) {
    // Without this early return, SetFixed would delete the held icon and then store the pointer to
    // it again.
    if (auto* current = static_cast<TIconRecord*>(Geometry(kShapeWindowsIcon));
        current && (record->owns & kShapeOwnsGeometry) && current->icon == icon) {
        current->point = point ? *point : TPoint{}; // the shape has this icon already
        return;
    }
    // The icon itself is not duplicated: the copied record holds the same pointer, and
    // ReleaseGeometry deletes it, so the shape owns the icon from here on.
    TIconRecord icon_record{icon, point ? *point : TPoint{}};
    SetFixed(kShapeWindowsIcon, &icon_record, kShapeCopy, kFillPaint);
}

void RShape::SetQuadratics(TQuadratics* q, int mode) {
    SetVariable(kShapeQuadratics, q, q ? q->ByteSize() : 0, mode);
}
void RShape::SetCubics(TCubics* c, int mode) {
    SetVariable(kShapeCubics, c, c ? c->ByteSize() : 0, mode);
}
void RShape::SetPolygons(TPolygons* p, int mode) {
    SetVariable(kShapePolygons, p, p ? p->ByteSize() : 0, mode);
}
// The overloads with a byte count take the caller's length instead of computing one from the
// counts inside the record.
void RShape::SetQuadratics(TQuadratics* q, uint32_t bytes, int mode) {
    SetVariable(kShapeQuadratics, q, q ? bytes : 0, mode);
}
void RShape::SetCubics(TCubics* c, uint32_t bytes, int mode) {
    SetVariable(kShapeCubics, c, c ? bytes : 0, mode);
}
void RShape::SetPolygons(TPolygons* p, uint32_t bytes, int mode) {
    SetVariable(kShapePolygons, p, p ? bytes : 0, mode);
}

namespace {
// Puts a host bitmap and its place into the record, holding one reference to the bitmap. An owned
// record of the same kind is updated in place; anything else is released and replaced by a new
// block.
template <typename Record, typename Where>
void SetInterfaceBitmap(RShape& shape, TShapeData* d, int16_t kind, Sorvex::IBitmap* bitmap,
                        const Where& where) {
    d->FreeCache();
    --d->cacheStamp;
    bitmap->AddRef(); // first: the new bitmap may be the old one
    if (d->kind == kind && d->geometry && (d->owns & kShapeOwnsGeometry)) {
        auto* r = static_cast<Record*>(d->geometry);
        Release(r->bitmap);
        r->bitmap = bitmap;
        if constexpr (std::is_same_v<Record, TBitmapAtPoint>)
            r->centre = where;
        else
            r->rect = where;
        return;
    }
    (void)shape;
    d->ReleaseGeometry(false);
    Record* r;
    // If the allocation throws, the reference taken above is returned before the error goes on,
    // and the shape is left without geometry.
    try {
        r = static_cast<Record*>(SiMalloc(sizeof(Record)));
    } catch (...) {
        bitmap->Release();
        throw;
    }
    if constexpr (std::is_same_v<Record, TBitmapAtPoint>)
        new (r) Record{bitmap, where};
    else
        new (r) Record{bitmap, where};
    d->geometry = r;
    d->owns |= kShapeOwnsGeometry;
    // Written directly, since the cache is already freed and the stamp lowered at the top.
    d->kind = kind;
    d->fill = kFillPaint;
}
} // namespace

void RShape::SetBitmap(Sorvex::IBitmap* bitmap, const TPoint* centre) {
    // Checked before Data, so a failed call on an empty handle makes no record.
    if (!bitmap) ThrowError(kStatusMissing);
    SetInterfaceBitmap<TBitmapAtPoint>(*this, Data(kShapeBitmapAtPoint, kFillPaint),
                                       kShapeBitmapAtPoint, bitmap, centre ? *centre : TPoint{});
}

void RShape::SetBitmap(Sorvex::IBitmap* bitmap, const TRect& rect) {
    if (!bitmap) ThrowError(kStatusMissing);
    SetInterfaceBitmap<TBitmapInRect>(*this, Data(kShapeBitmapInRect, kFillPaint),
                                      kShapeBitmapInRect, bitmap, rect);
}

void RShape::SetMacPICT(const RItem& item) {
    // Copied before anything is released: the item passed in may be the one this shape holds, and
    // a failed copy then leaves the shape unchanged.
    auto* held = new RItem(item);
    TShapeData* d = Data(kShapePICTItem, kFillPaint);
    d->ReleaseGeometry(false);
    d->ChangeKind(kShapePICTItem);
    d->geometry = held;
    d->owns |= kShapeOwnsGeometry;
    d->fill = kFillPaint;
}

void RShape::SetMacPICT(TStream* stream) {
    if (!stream) ThrowError(kStatusMissing);
    stream->AddRef(); // first: it may be the stream the shape holds
    TShapeData* d = Data(kShapePICTStream, kFillPaint);
    d->ReleaseGeometry(false);
    d->ChangeKind(kShapePICTStream);
    d->geometry = stream;
    d->owns |= kShapeOwnsGeometry;
    d->fill = kFillPaint;
}

void RShape::SetSelectionHandle(int mode, int32_t size, const TPoint* offset,
                                const TPoint* anchor) {
    // Built before the old geometry goes, since offset and anchor may point into the handle being
    // replaced. The square starts empty and SelectionHandleSquare fills it for mode 0.
    void* block = SiMalloc(sizeof(TSelectionHandle));
    auto* handle = new (block) TSelectionHandle{mode, anchor ? *anchor : TPoint{}, size,
                                                offset ? *offset : TPoint{}, RShape()};
    TShapeData* d = Data(kShapeSelectionHandle, kFillPaint);
    d->ReleaseGeometry(false);
    d->geometry = handle;
    d->owns |= kShapeOwnsGeometry;
    d->ChangeKind(kShapeSelectionHandle);
}

// Needs an existing record of kind kShapeWinRegion, because the geometry is cast without a check;
// SetRegion and SetRectRegion see to that first. Creates an empty region when there is none.
TRegionHandle RShape::MakeRegion() {
    TShapeData* d = record;
    if (!d->geometry) {
        d->geometry = new HostGraphics::TRegion();
        d->owns |= kShapeOwnsGeometry;
    }
    return static_cast<TRegionHandle>(d->geometry);
}

// Null empties the region, take-over adopts the object passed in, and any other mode, borrowing
// included, copies it into the shape's own region. The device bit is rewritten on each call, so
// leaving it out of mode clears it.
void RShape::SetRegion(TRegionHandle region, int mode) {
    TShapeData* d = Data(kShapeWinRegion, kFillPaint);
    if (d->kind != kShapeWinRegion) d->ReleaseGeometry(false);
    d->ChangeKind(kShapeWinRegion);
    d->owns |= kShapeOwnsGeometry;
    d->fill = kFillPaint;
    auto* current = static_cast<TRegionHandle>(d->geometry);
    if (!region) {
        if (current)
            *current = HostGraphics::TRegion();
        else
            MakeRegion();
    } else if ((mode & ~kShapeRegionDeviceMode) == kShapeTakeOver) {
        // Setting the region the shape already has must not delete it.
        if (current != region) delete current;
        d->geometry = region;
    } else if (current != region) {
        *MakeRegion() = *region;
    }
    if (mode & kShapeRegionDeviceMode)
        d->attributes |= kRegionInDevice;
    else
        d->attributes &= ~kRegionInDevice;
}

// The edges of the rectangle are inclusive, while the host rectangle takes a width and height:
// left 2 and right 5 give a width of 5 + 1 - 2 = 4. Equal edges give one pixel; a missing or
// inverted rectangle gives an empty region.
void RShape::SetRectRegion(const TIntRect* rect, bool device) {
    // Makes the record and its region where needed, as MakeRegion relies on both.
    if (Type() != kShapeWinRegion) SetRegion(nullptr, kShapeCopy);
    TRegionHandle region = MakeRegion();
    if (rect && rect->right >= rect->left && rect->bottom >= rect->top) {
        *region = HostGraphics::TRegion(HostGraphics::TRect{
            rect->left, rect->top, rect->right + 1 - rect->left, rect->bottom + 1 - rect->top});
    } else {
        *region = HostGraphics::TRegion();
    }
    if (device)
        record->attributes |= kRegionInDevice;
    else
        record->attributes &= ~kRegionInDevice;
}

void RShape::SetRectRegion(const TIntRect* rect) {
    // The device bit is read before the call, so it outlives the conversion of another kind,
    // during which SetRegion clears it.
    SetRectRegion(rect, (Attributes() & kRegionInDevice) != 0);
}

// In mode 0 the square is worked out anew on each call around the device point plus the offset; in
// other modes the stored square is returned as it is. A null record gives an empty handle.
RShape SelectionHandleSquare(TSelectionHandle* record, const TPoint& devicePoint) {
    if (!record) return RShape();
    if (record->mode == 0) {
        // Half the side, truncated: an odd size gives a side one unit smaller.
        const int64_t half = record->size / 2;
        // Summed in 64 bits, since two 32-bit coordinates can overflow before the clamp sees them.
        // With point 100, offset 10 and size 5, half is 2 and the square runs from 108 to 112.
        const int64_t x = int64_t{devicePoint.x} + record->offset.x;
        const int64_t y = int64_t{devicePoint.y} + record->offset.y;
        // Sides beyond the 16.16 range stop at its ends.
        auto clamped = [](int64_t v) {
            return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        TRect square(clamped(x - half), clamped(y - half), clamped(x + half), clamped(y + half));
        record->square.SetRect(&square, kShapeCopy);
    }
    // The result shares its record with the selection handle, so the next mode 0 call also changes
    // a square returned earlier.
    return record->square;
}
