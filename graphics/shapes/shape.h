// Shapes: what every part of the program draws, hit-tests, clips and measures. RShape is a
// one-pointer handle to a shared, counted TShapeData that holds a geometry of one of the kinds
// below with the style, ink and transform to draw it with and a fill mode. Geometry changes go
// into the shared record and are seen by every handle on it.
//
// A geometry setter takes the caller's record in one of three modes: kShapeCopy copies it into a
// block the shape owns, kShapeBorrow points at it (the caller keeps it alive and the shape never
// frees it), kShapeTakeOver points at it and frees it with its resources. Any other mode leaves
// the geometry pointer as it was. Geometry blocks come from the memory manager.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

class CStr;
class IFocus;
class IVLUnknown;
class TStream;
class RItem;
struct TColorSetData;
namespace Sorvex {
class IBitmap;
class IItemRecord;
} // namespace Sorvex
namespace HostGraphics {
class TBitmap;
class TRegion;
} // namespace HostGraphics

// A region shape holds a region of the host graphics layer; icons and device bitmaps hold a
// host bitmap. The shape owns and deletes them.
using TRegionHandle = HostGraphics::TRegion*;
using TIconHandle = HostGraphics::TBitmap*;
using TBitmapHandle = HostGraphics::TBitmap*;

constexpr int16_t kShapeEmpty = 1;
constexpr int16_t kShapePoint = 2;
constexpr int16_t kShapeLine = 3;
constexpr int16_t kShapeCurve = 4;
constexpr int16_t kShapeRect = 5;
constexpr int16_t kShapePolygons = 6;
constexpr int16_t kShapeQuadratics = 7;
constexpr int16_t kShapeBitmap = 8;
constexpr int16_t kShapeText = 9;
constexpr int16_t kShapePicture = 13;
constexpr int16_t kShapeOval = 14;
constexpr int16_t kShapeRoundRect = 15;
constexpr int16_t kShapeAlternatives = 16;
constexpr int16_t kShapePICTItem = 17;
constexpr int16_t kShapeWinRegion = 18;
constexpr int16_t kShapeArc = 19;
constexpr int16_t kShapeCubics = 20;
constexpr int16_t kShapeDynBitmap = 21;
constexpr int16_t kShapeMetaFile = 23;
constexpr int16_t kShapePICTStream = 24;
constexpr int16_t kShapeBitmapAtPoint = 25;
constexpr int16_t kShapeBitmapInRect = 26;
constexpr int16_t kShapeWindowsIcon = 30;
constexpr int16_t kShapeDeviceBitmap = 31;
constexpr int16_t kShapeJPEG = 32;
constexpr int16_t kShapePNG = 35;
constexpr int16_t kShapeSelectionHandle = 36;

// Geometry modes.
constexpr int kShapeCopy = 0;
constexpr int kShapeBorrow = 1;
constexpr int kShapeTakeOver = 2;
// With a region mode: the region holds device coordinates of a focus.
constexpr int kShapeRegionDeviceMode = 0x100;

// Fill modes the drawing focus reads.
constexpr int16_t kFillOpenFrame = 1;
constexpr int16_t kFillClosedFrame = 2;
constexpr int16_t kFillPaint = 3;
// Paints of the area: by the winding rule; and by the alternate rule the outline as a frame
// lies on it (half a unit up and left), the area inside the frame's line, and the area with it.
constexpr int16_t kFillPaintWinding = 4;
constexpr int16_t kFillPaintOutline = 7;
constexpr int16_t kFillPaintInsideFrame = 8;
constexpr int16_t kFillPaintWithFrame = 9;
// Whether the fill mode paints the area rather than framing it.
constexpr bool IsPaintFill(int16_t fill) {
    return fill == kFillPaint || fill == kFillPaintWinding ||
           (fill >= kFillPaintOutline && fill <= kFillPaintWithFrame);
}

// Attribute bits.
constexpr uint16_t kRegionInDevice = 0x100;

constexpr uint16_t kShapeOwnsGeometry = 1;

// ---- geometry records ----

// Three points, kept without interpretation.
struct TCurve {
    int32_t values[6];
};

struct TRoundRect {
    TRect rect;
    Fixed ovalWidth;
    Fixed ovalHeight;
};

// Angles are fractions of a full turn in 16.16; 0 points up, positive turns clockwise.
struct TArc {
    TRect rect;
    int32_t startAngle;
    int32_t arcAngle;
    int16_t wedge; // nonzero: closed through the centre
    uint8_t spare[2];
};

// Whether an outline is drawn closed: a closed frame's (and a paint's) always, an open frame's only
// when its ends meet. An arc's closes only as a wedge, through the centre.
constexpr bool ContourCloses(int16_t fill, bool endsMeet) {
    return fill != kFillOpenFrame || endsMeet;
}
constexpr bool ArcCloses(const TArc& arc) {
    return arc.wedge != 0;
}

struct TBitmap {
    void* pixels;
    int32_t width;
    int32_t height;
    int32_t rowBytes;
    int16_t depth; // bits per pixel: 1, 2, 4, 8, 16 or 32
    int16_t depth2;
    int32_t colorKind;
    TColorSetData* colors; // a counted reference
    uint32_t focusWord;
    uint8_t ownsPixels; // pixels come from the memory manager and go with the record
    uint8_t bottomUp;
    uint8_t spare[2];
    TPoint position; // top-left corner
    TPoint size;
    uint32_t spare2;
};

// The dynamic-bitmap record of the graphics back end: a bitmap with the service's state, told
// (code 3) when a shape lets it go.
struct TDynBitmapInfo;
using TDynBitmapCallback = void (*)(TDynBitmapInfo* info, int32_t code);
constexpr int32_t kDynBitmapReleased = 3;
constexpr uint8_t kDynBitmapHeldByShape = 2;
// A banded bitmap produces its rows a band at a time: code 0 starts again at the first band,
// 1 steps to the next one (no rows then: no more bands).
constexpr int32_t kDynBitmapFirstBand = 0;
constexpr int32_t kDynBitmapNextBand = 1;

struct TDynBitmapInfo {
    TBitmap bitmap;
    uint8_t state;
    TDynBitmapCallback callback;
    IVLUnknown* cluster; // a counted reference to the storage cluster, or null
    // The current band: its rows (0 at the first band: the whole height) and where its pixel
    // rows lie (bandData + bandOffset); the two restart fields are set to 0 before starting
    // again.
    int32_t bandRows = 0;
    uint8_t* bandData = nullptr;
    int32_t bandOffset = 0;
    int32_t restart[2] = {0, 0};
};

struct TMetaFileInfo {
    uint32_t word0;
    IVLUnknown* metaFile; // a counted reference
    uint32_t words[4];
};

struct TJpeg {
    IVLUnknown* data; // a counted reference to the compressed data
    TPoint position;
};
struct TPng : TJpeg {};

struct TIconRecord {
    TIconHandle icon;
    TPoint point;
};

struct TBitmapAtPoint {
    Sorvex::IBitmap* bitmap; // a counted reference
    TPoint centre;
};

struct TBitmapInRect {
    Sorvex::IBitmap* bitmap; // a counted reference
    TRect rect;
};

// A snapshot of device pixels, made by the device-context focus.
struct TDeviceBitmap {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint32_t spare[4];
    TBitmapHandle bitmap;
};

// Picks an alternatives entry for a device: only the first word is read.
struct TDeviceSpec {
    uint16_t selector;
    uint16_t spare;
};

struct TShapeData;

struct TAlternativeEntry {
    uint16_t selector;
    TShapeData* shape; // each a counted reference, or null
    TStyleData* style;
    TInkData* ink;
    TTransformData* transform;
};

struct TAlternatives {
    int32_t count;
    TAlternativeEntry entries[1];
};

struct TPictureList {
    int32_t count;
    TShapeData* entries[1]; // counted references, null allowed
};

// ---- the record ----

// Frees a device cache of a record; installed by the drawing focus that attaches caches.
using TShapeCacheRelease = void (*)(void* cache);
extern TShapeCacheRelease gShapeCacheRelease;

struct TShapeData {
    int32_t useCount = 1;
    RTransform transform;
    int16_t kind = kShapeEmpty;
    uint16_t attributes = 0;
    void* geometry = nullptr;
    RStyle style;
    RInk ink;
    int16_t fill = kFillPaint;
    uint16_t owns = 0;
    void* cache = nullptr;
    int16_t cacheStamp = 0;
    int16_t cacheStamp2 = 0;
    // The size of a variable geometry (polygons, quadratics, cubics) as it was set: readers of
    // its contours keep within it.
    uint32_t geometryBytes = 0;
    // An 8x8 pattern the shape is painted through (a row a byte), when `patterned`: the
    // selection hilites carry theirs.
    uint8_t pattern[8] = {};
    bool patterned = false;

    TShapeData() = default;
    explicit TShapeData(int16_t kind);
    TShapeData(const TShapeData&) = delete;
    TShapeData& operator=(const TShapeData&) = delete;
    ~TShapeData();

    // Lets the geometry go: releases its resources and, unless `keepBlock`, frees an owned block
    // and clears the pointer and the owns bit.
    void ReleaseGeometry(bool keepBlock);
    void FreeCache();
    // The cache rule for a geometry change to `newKind`, then the kind.
    void ChangeKind(int16_t newKind);
    // Adds and drops one reference to a record (destroyed at zero).
    static void Acquire(TShapeData* record) {
        if (record) ++record->useCount;
    }
    static void Drop(TShapeData* record) {
        if (record && --record->useCount == 0) Destroy(record);
    }
    static void Destroy(TShapeData* record);
};

class RShape {
public:
    RShape() = default;
    RShape(const RShape& other);
    explicit RShape(TShapeData* record);
    explicit RShape(int16_t kind);
    RShape(TPoint* point, int mode);
    RShape(TLine* line, int mode);
    RShape(TCurve* curve, int mode);
    RShape(int16_t kind, TRect* rect, int mode);
    RShape(TRoundRect* rect, int mode);
    RShape(TArc* arc, int mode);
    RShape(TQuadratics* q, int mode);
    RShape(TCubics* c, int mode);
    RShape(TPolygons* p, int mode);
    // A polygon of one contour through the points (copied).
    static RShape Polygon(const TPoint* points, int32_t count);
    RShape(TBitmap* bitmap, int mode);
    RShape(TJpeg* jpeg, int mode);
    RShape(TPng* png, int mode);
    RShape(TIconHandle icon, const TPoint* point);
    RShape(TRegionHandle region, int flags);
    RShape(Sorvex::IBitmap* bitmap, const TPoint* centre);
    RShape(Sorvex::IBitmap* bitmap, const TRect& rect);
    RShape(int mode, int32_t size, const TPoint* offset, const TPoint* anchor);
    RShape(int32_t n, TShapeData** shapes, TStyleData** styles, TInkData** inks,
           TTransformData** transforms, int unused);
    RShape(int n, const TDeviceSpec* devices, TShapeData** shapes, TStyleData** styles,
           TInkData** inks, TTransformData** transforms, int unused);
    RShape(TDynBitmapInfo* info, int length);
    ~RShape() { Dispose(); }

    RShape& operator=(const RShape& other) { return *this = other.record; }
    RShape& operator=(TShapeData* r) {
        TShapeData::Acquire(r); // first, so that assigning a handle its own record keeps it
        TShapeData* old = record;
        record = r;
        TShapeData::Drop(old);
        return *this;
    }

    // Drops the reference and leaves the handle empty.
    void Dispose() {
        TShapeData* r = record;
        record = nullptr;
        TShapeData::Drop(r);
    }
    // Drops the reference and leaves the handle empty, as Dispose does: a handle left pointing
    // at a freed record would be used or destroyed again by any later call.
    void Free() { Dispose(); }
    void Use() const {
        if (record) ++record->useCount;
    }
    int32_t UseCount() const { return record ? record->useCount : 0; }
    TShapeData* Record() const { return record; }

    // ---- reading ----
    int16_t Type() const { return record ? record->kind : kShapeEmpty; }
    int16_t GetFill() const { return record ? record->fill : 0; }
    uint16_t Attributes() const { return record ? record->attributes : 0; }
    bool HasInk() const { return record && record->ink.Record(); }
    TPoint* GetPoint(TPoint* out) const;
    TRect* GetRectangle(TRect* out) const;
    TRoundRect* GetRoundRectangle(TRoundRect* out) const;
    TLine* GetLine(TLine* out) const;
    TArc* GetArc(TArc* out) const;
    // The shape's own record; with `out`, *out is resized to the record and it is copied there.
    TPolygons* GetPolygons(TPolygons** out) const;
    TQuadratics* GetQuadratics(TQuadratics** out) const;
    TCubics* GetCubics(TCubics** out) const;
    TBitmap* GetBitmap() const;
    TRegionHandle GetRegion() const;
    // The record of a kind, or null: for the kinds without an accessor of their own.
    void* Geometry(int16_t kind) const { return Type() == kind ? record->geometry : nullptr; }
    RStyle GetStyle() const;
    RInk GetInk() const;
    RTransform GetTransform() const;
    TMatrix* GetMapping(TMatrix* out) const;
    int32_t GetHitTest(int32_t* mode, Fixed* tolerance) const;
    // Only a region contains points, tested at the whole pixel the point rounds to.
    bool Contains(const TPoint& point, IFocus* focus) const;
    // Entries first .. first + n - 1 (numbered from 1) of a picture list, without references;
    // answers how many it wrote.
    int32_t GetPictureParts(int32_t first, int32_t n, TShapeData** out) const;
    int32_t PictureCount() const;
    const TAlternatives* GetAlternatives() const;
    // The bytes of a polygon, quadratic or cubic record (0 for the other kinds).
    uint32_t GeometryBytes() const;
    // The bounds in the shape's coordinates after its own transform, without the line: the
    // geometry's rectangle, the points of a polygon, the exact bounds of the first contour of a
    // curve, a region's pixels (each pixel n from n - 0.5 to n + 0.5), the union of a picture's
    // entries; kinds without an extent give (0, 0, 0, 0). An empty union (a polygon without
    // contours) stays the inverted rectangle (0x7FFFFFFF, 0x7FFFFFFF, 0x80000000, 0x80000000).
    TRect* LocalBounds(TRect* out) const;
    // The bounds of what drawing paints under `m` (null: none): the line's width, caps and
    // joins count for frames (fill 1 or 2) with a style of a non-zero width.
    TRect* Bounds(TRect* out, const TMatrix* m) const;
    // A quadrilateral around the shape (top-left, top-right, bottom-right, bottom-left): its
    // bounds without its transform, the corners then mapped by it.
    void CloseBounds(TPoint quad[4]) const;
    // Combine another shape into a region shape through the focus's region interface; shapes of
    // other kinds are left alone. A null focus throws kStatusMissing, a focus without regions
    // the missing interface.
    void IntersectShape(TShapeData* other, IFocus* focus, uint16_t flags);
    void UnionShape(TShapeData* other, IFocus* focus, uint16_t flags);
    void DifferenceShape(TShapeData* other, IFocus* focus, uint16_t flags);
    void XOrShape(TShapeData* other, IFocus* focus, uint16_t flags);

    // ---- editing ----
    // Shrinks (positive) or grows the shape by dx on the left and right and dy on the top and
    // bottom (16.16). Rectangles, ovals and round rectangles move their edges (a round rectangle
    // also its corners); a region moves by whole pixels; any other shape is made a region
    // through a device-context focus, inset so and traced back into polygons.
    void InsetShape(Fixed dx, Fixed dy);
    // Converts the shape to another kind: to a region (kShapeWinRegion) through the focus's
    // region interface, of its geometry (flags with neither low bit), its frame's outer edge
    // (bit 0) or inner edge (bit 1), in device coordinates; a region or a rectangle to polygons.
    // Every other pair leaves the shape unchanged; the style, ink, transform and fill stay. To a
    // region a null focus throws kStatusMissing, a focus without regions the missing interface.
    void SetType(int16_t kind, IFocus* focus, uint16_t flags);

    // ---- simple writing ----
    void SetFill(int16_t fill);
    // Paints the shape through the 8x8 pattern (8 rows of 8 bits); null paints it plain.
    void SetPattern(const uint8_t* rows);
    // The pattern's rows; null for a plain shape.
    const uint8_t* Pattern() const;
    void SetAttributes(uint16_t attributes);
    void SetStyle(TStyleData* style);
    void SetInk(TInkData* ink);
    void SetTransform(TTransformData* transform);
    void SetDisableLook();
    void SetPictureParts(int32_t first, int32_t n, TShapeData** in);
    void SetPicture(int32_t n, TShapeData** in);
    void AddPicture(int32_t n, TShapeData** in);
    void SetAlternatives(int n, const TDeviceSpec* devices, TShapeData** shapes,
                         TStyleData** styles, TInkData** inks, TTransformData** transforms);
    void AddAlternatives(int n, const TDeviceSpec* devices, TShapeData** shapes,
                         TStyleData** styles, TInkData** inks, TTransformData** transforms);
    void SetSize(const TPoint& size);
    void MoveDeviceBM(int16_t dx, int16_t dy);

    // ---- geometry ----
    void SetPoint(TPoint* point, int mode);
    void SetLine(TLine* line, int mode);
    void SetCurve(TCurve* curve, int mode);
    void SetRect(TRect* rect, int mode);
    void SetOval(TRect* rect, int mode);
    void SetRoundRect(TRoundRect* rect, int mode);
    void SetArc(TArc* arc, int mode);
    void SetBitmap(TBitmap* bitmap, int mode);
    void SetDynBitmap(TDynBitmapInfo* info, int length);
    void SetJPEG(TJpeg* jpeg, int mode);
    void SetPNG(TPng* png, int mode);
    void SetMetaFile(TMetaFileInfo* info);
    void SetWindowsIcon(TIconHandle icon, const TPoint* point);
    void SetDeviceBitmap(TDeviceBitmap* bitmap, int mode);
    void SetQuadratics(TQuadratics* q, int mode);
    void SetCubics(TCubics* c, int mode);
    void SetPolygons(TPolygons* p, int mode);
    // The same for a record read from outside, whose counts are not yet trusted: `bytes` is the
    // size the record really has, and the readers of its contours keep within it.
    void SetQuadratics(TQuadratics* q, uint32_t bytes, int mode);
    void SetCubics(TCubics* c, uint32_t bytes, int mode);
    void SetPolygons(TPolygons* p, uint32_t bytes, int mode);
    void SetBitmap(Sorvex::IBitmap* bitmap, const TPoint* centre);
    void SetBitmap(Sorvex::IBitmap* bitmap, const TRect& rect);
    void SetMacPICT(const RItem& item);
    void SetMacPICT(TStream* stream);
    void SetRegion(TRegionHandle region, int mode);
    void SetRectRegion(const TIntRect* rect, bool device);
    void SetRectRegion(const TIntRect* rect);
    void SetSelectionHandle(int mode, int32_t size, const TPoint* offset, const TPoint* anchor);

    // ---- text ----
    // A run of characters drawn on one line from its anchor (the start of the base line).
    RShape(int16_t encoding, int32_t length, const void* text, const TPoint* anchor, int mode);
    RShape(const CStr* text, const TPoint* anchor);
    // Sets `length` bytes of characters in `encoding` (kEncodingUnicode: UTF-16 units); mode
    // kShapeTakeOver also frees `text` after copying. A record of the same length is reused,
    // keeping its anchor when none is given. More than kMaxTextShapeBytes throws
    // kStatusBadParameter.
    void SetText(int16_t encoding, int32_t length, const void* text, const TPoint* anchor,
                 int mode);
    // A UTF-16 string as units, any other as its bytes in its encoding; null: empty text.
    void SetText(const CStr* text, const TPoint* anchor);
    // The text record, or null for other kinds.
    const struct TTextRecord* GetText() const;
    // Turns the characters into UTF-16 (eight-bit text of encoding 0 byte for byte, other
    // encodings through the script manager).
    void ConvertToUnicode();
    // The width of the first `count` characters (all when `count` <= 0 and no `out`) with the
    // shape's style; 0 for other kinds. With `out` and `count` <= 0, *out and the answer are 0.
    Fixed MeasureText(int32_t count, Fixed* out);
    // Upper case ('alcp'), lower case ('lowc') or capitalised words ('Icas') through the
    // Unicode service, in place; other codes and other kinds are left alone; a picture list
    // transforms every entry.
    void TransformCase(uint32_t code);

private:
    TShapeData* Data(int16_t kindWhenNew, int16_t fillWhenNew);
    template <typename T>
    void SetFixed(int16_t kind, T* source, int mode, int16_t fillWhenNew);
    void SetVariable(int16_t kind, void* source, uint32_t bytes, int mode);
    TRegionHandle MakeRegion();
    TRect* LocalBoundsUnder(const TMatrix& m, TRect* out) const;
    void CombineShape(TShapeData* other, IFocus* focus, uint16_t flags, int32_t mode);

    TShapeData* record = nullptr;
};

static_assert(sizeof(RShape) == sizeof(void*), "a handle is one pointer");

// The bounds of a polyline stroked with `inner` and `outer` extents on either side, its caps
// (0 flat, 1 square, 2 round), joins (0 miter, 1 round, 2 bevel) and miter limit, mapped by the
// matrix (null: none). The drawing tools measure strokes and install theirs at start-up; until
// then shape bounds grow the points by the larger extent.
using TThickLineBounds = TRect (*)(const TPoint* points, int32_t count, bool closed,
                                   const TSMatrix* matrix, Fixed inner, Fixed outer, int cap,
                                   int join, Fixed miterLimit);
void SetThickLineBounds(TThickLineBounds bounds);

// The bytes a contour of `count` points takes (a negative count as none), in 64 bits so that no
// count overflows them: for readers that check a record's counts against its size.
inline uint64_t ContourBytes(const TQuadratic*, int32_t count) {
    return TQuadratic::BytesOf(count);
}
inline uint64_t ContourBytes(const TPolygon*, int32_t count) {
    return TPolygon::BytesOf(count);
}

// The selection handle's record: its square is built by the drawing back end.
struct TSelectionHandle {
    int32_t mode;
    TPoint anchor;
    Fixed size;
    TPoint offset;
    RShape square;
};

// The square of a selection handle at `devicePoint` (the handle's anchor already in device
// pixels, 16.16): for mode 0 the record's square becomes the rectangle of side `size` centred on
// the point moved by the offset, again at every call; other modes keep their square. Answers a
// handle on the record's square, null when it never held one.
RShape SelectionHandleSquare(TSelectionHandle* record, const TPoint& devicePoint);

// The geometry of a text shape: the anchor, the characters' encoding (kEncodingUnicode for
// UTF-16), a word set to -1 whenever the text changes, the length in bytes and the characters.
constexpr int32_t kMaxTextShapeBytes = 0x7FFF;
constexpr uint16_t kTextEncodingDefault = 512;
struct TTextRecord {
    TPoint anchor;
    uint16_t encoding;
    int16_t changed;
    int16_t length;
    uint8_t characters[2]; // `length` bytes

    static uint32_t Bytes(int32_t length) {
        return static_cast<uint32_t>(offsetof(TTextRecord, characters) + std::max(length, 2));
    }
};
