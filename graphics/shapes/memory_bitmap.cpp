/*
 * Holds a bitmap's pixels in one reference-counted buffer stream, which `Allocate` creates and
 * whose address it hands back for filling. Readers then get the format, an optional colour table
 * and that same stream. The object owns one reference to the stream and one to the table, and a
 * null stream marks the bitmap as not yet allocated. A further `Allocate` replaces the stream but
 * leaves the colour table and the matched flag as they were.
 */
#include "graphics/shapes/memory_bitmap.h"

#include "core/kernel/exception.h"
#include "core/services/class_factory.h"
#include "core/streams/stream_kinds.h"
#include "graphics/shapes/colour_tables.h"

namespace Sorvex {

int32_t ComponentsOfKind(int32_t kind) {
    switch (kind) {
    case 1:
    case 2:
    case 3:
        return 1;
    case 4:
        return 3;
    case 5:
        return 4;
    case 6:
    case 7:
    case 8:
    case 9:
        return 3;
    default:
        return 0;
    }
}

XMemoryBitmap::~XMemoryBitmap() {
    if (pixels) pixels->Release();
    if (table) table->Release();
}

void XMemoryBitmap::RequireAllocated() const {
    if (!pixels) ThrowError(kStatusMissing);
}

// The address answered belongs to the stream held here, so it must not be used after another
// `Allocate` unless a reader still holds that stream.
void* XMemoryBitmap::Allocate(int32_t w, int32_t h, const TPixelFormat* format, int32_t rows) {
    if (!format) ThrowError(kStatusMissing);
    if (w < 0 || h < 0 || rows < 0) ThrowError(kStatusBadParameter);
    const int32_t newKind = format->kind != 0 ? format->kind : kBitmapRGB;
    const int32_t newBits = format->bitsPerComponent > 0 ? format->bitsPerComponent : 8;
    int32_t newPixelBits = format->bitsPerPixel;
    if (newPixelBits <= 0) {
        const int32_t components = ComponentsOfKind(newKind);
        if (components == 0) ThrowError(kStatusBadParameter);
        const int64_t bits = int64_t{components + (format->alpha > 0 ? 1 : 0)} * newBits;
        if (bits > INT32_MAX - 7) ThrowError(kStatusBadParameter);
        // Rounds up to whole bytes: three components of 5 bits make 15, stored as 16; with alpha
        // 20 bits become 24.
        newPixelBits = static_cast<int32_t>((bits + 7) / 8 * 8);
    }
    int64_t newRowBytes = rows;
    if (newRowBytes == 0) {
        // Whole bytes per pixel; pixels below a byte are counted in bits (else the row would
        // come out empty).
        const int64_t rowBytesUsed =
            newPixelBits >= 8 ? int64_t{newPixelBits / 8} * w : (int64_t{newPixelBits} * w + 7) / 8;
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits use 15 bytes and take 16.
        newRowBytes = (rowBytesUsed + 3) / 4 * 4;
    }
    // The memory must fit a signed 32-bit size: beyond it the product would wrap.
    const int64_t total = newRowBytes * h;
    if (newRowBytes > INT32_MAX || total > INT32_MAX) ThrowError(kStatusBadParameter);

    // Made before the old stream is released and the fields change, so a throw here leaves the
    // bitmap as it was.
    auto* made = new TBufferStream(static_cast<int32_t>(total), true);
    if (pixels) pixels->Release();
    pixels = made;
    kind = newKind;
    alphaMode = format->alpha;
    bitsPerComponent = newBits;
    bitsPerPixel = newPixelBits;
    if (format->name) code = *format->name;
    width = w;
    height = h;
    rowBytes = static_cast<int32_t>(newRowBytes);
    return pixels->Buffer(nullptr);
}

void XMemoryBitmap::KeepTable(ICLUT* t) {
    // If `t` is the table already held, the reference passed in keeps it alive through this
    // release.
    if (table) table->Release();
    table = t;
}

void XMemoryBitmap::SetColorTable(IVLUnknown* t) {
    if (!t) ThrowError(kStatusMissing);
    auto* clut = static_cast<ICLUT*>(t->AcquireInterface(IID_ICLUT));
    if (!clut) ThrowMissingInterface(IID_ICLUT);
    KeepTable(clut);
}

void XMemoryBitmap::ReadColorTable(TStream* stream) {
    if (!stream) ThrowError(kStatusMissing);
    // The new table is built first, so a read that throws keeps the old one.
    KeepTable(new XQDClut(stream));
}

void XMemoryBitmap::SetColorSet(const RColorSet& colors) {
    RequireAllocated();
    KeepTable(new XColorSetClut(colors));
}

void XMemoryBitmap::SetColorMatched(bool matched) {
    RequireAllocated();
    colorMatched = matched;
}

bool XMemoryBitmap::GetPixelFormat(TPixelFormat* out) {
    RequireAllocated();
    if (!out) ThrowError(kStatusMissing);
    out->kind = kind;
    out->alpha = alphaMode;
    out->bitsPerComponent = bitsPerComponent;
    out->bitsPerPixel = bitsPerPixel;
    // `name` is an input: the caller points it at a string beforehand, or sets it to null to skip
    // the code.
    if (out->name) *out->name = code;
    return true;
}

IVLUnknown* XMemoryBitmap::AcquireColorTable(const TGUID& iid) {
    RequireAllocated();
    return table ? table->AcquireInterface(iid) : nullptr;
}

bool XMemoryBitmap::IsColorMatched() {
    RequireAllocated();
    return colorMatched;
}

TStream* XMemoryBitmap::AcquirePixelStream() {
    RequireAllocated();
    // The one stream is shared by every reader: each starts from the first row.
    pixels->SetPos(0);
    // This reference is the caller's to release; it keeps the stream alive even if `Allocate`
    // replaces it.
    pixels->AddRef();
    return pixels;
}

void XMemoryBitmap::GetClassID(TGUID* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = CLSID_XMemoryBitmap;
}

IVLUnknown* XMemoryBitmap::AcquireNative(const TGUID& iid) {
    if (iid != IID_IMemoryBitmap) return nullptr;
    AddRef();
    return static_cast<IMemoryBitmap*>(this);
}

} // namespace Sorvex

namespace {

TSorvexClassFactoryCreater<Sorvex::XMemoryBitmap> sMemoryBitmapCreater(Sorvex::CLSID_XMemoryBitmap);

} // namespace
