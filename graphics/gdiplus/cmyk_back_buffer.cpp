/*
 * Merges two sources into one block of 4-byte CMYK pixels, in drawing order: what was painted into
 * the world, brought over by Update, and bitmaps that DrawBitmap places directly. Update therefore
 * runs before a bitmap is placed, before the source profile changes and before the pixels are
 * handed out or written. After SetWorld it does nothing until SetColorSettings, or a bitmap that
 * DrawBitmap leaves to the world, has settled the source profile. The iterator at the end reads
 * the same block as RGB.
 */
#include "graphics/gdiplus/cmyk_back_buffer.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/gdiplus/offscreen_world.h"
#include "graphics/shapes/bitmap_conversion.h"
#include "graphics/shapes/bitmap_transformation.h"
#include "graphics/shapes/color_profile.h"
#include "graphics/values/colour.h"
#include "graphics/values/matrix.h"
#include "graphics/writers/offscreen_writer.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Sorvex::Win {

namespace {

constexpr int32_t kCMYKBytes = 4;
constexpr int32_t kCMYKABytes = 5;
constexpr int32_t kDefaultIntent = 3;
constexpr uint8_t kFullAlpha = 255;
constexpr char kCMYKA[] = "cmyka";
constexpr char kCMYK[] = "cmyk";

// The new value is referenced before the old one is released, so storing the value a slot already
// holds cannot drop its last reference.
void HoldValue(TValue** slot, TValue* value) {
    if (value) value->AddRef();
    if (*slot) (*slot)->Release();
    *slot = value;
}

// Null matches only null; two separate values match when their contents are equal.
bool SameProfile(const TValue* a, const TValue* b) {
    if (!a || !b) return a == b;
    return a == b || a->Equal(*b);
}

// One CMYKA pixel composited onto a CMYK one.
void Composite(uint8_t* to, const uint8_t* from) {
    const uint32_t alpha = from[4];
    if (alpha == 0) return;
    if (alpha == kFullAlpha) {
        std::memcpy(to, from, kCMYKBytes);
        return;
    }
    // Each product is rounded down, so the sum cannot pass 255 but may fall slightly short. Level
    // 100 at alpha 128 over 200 gives 99 + 50 = 149.
    for (int32_t i = 0; i < kCMYKBytes; ++i)
        to[i] = static_cast<uint8_t>(MulDiv255(to[i], 255 - alpha) + MulDiv255(from[i], alpha));
}

// The rows of a conversion's pixel stream read whole; empty when they cannot be had.
std::vector<uint8_t> ReadRows(IBitmap* bitmap, int32_t rowBytes) {
    std::vector<uint8_t> rows;
    const int64_t total = int64_t{rowBytes} * bitmap->Height();
    // The total is computed in 64 bits and must fit the stream's 32-bit count. Callers take an
    // empty result as nothing to draw.
    if (rowBytes <= 0 || bitmap->Height() <= 0 || total > 0x7FFFFFFF) return rows;
    TempRef<TStream> stream;
    stream.Attach(bitmap->AcquirePixelStream());
    if (!stream) ThrowError(kStatusMissing);
    rows.resize(static_cast<size_t>(total));
    const int32_t got = stream->ReadMax(static_cast<int32_t>(total), rows.data());
    // Missing bytes become zeros; in cmyka rows that is alpha 0, so Composite leaves those pixels
    // of the buffer alone.
    if (got < total) std::memset(rows.data() + got, 0, static_cast<size_t>(total - got));
    return rows;
}

} // namespace

XCMYKBackBuffer::~XCMYKBackBuffer() {
    if (world) world->Release();
    Free(buffer);
    if (sourceProfile) sourceProfile->Release();
    if (outputProfile) outputProfile->Release();
}

// A null world counts as 0 × 0 and frees the pixels. The size is checked before any member
// changes, so a refused world leaves the earlier one in place.
void XCMYKBackBuffer::SetWorld(IOffscreenWorld* newWorld) {
    int32_t w = 0, h = 0;
    if (newWorld) {
        w = newWorld->Width();
        h = newWorld->Height();
    }
    // Widened before multiplying: a world of 1000 × 800 needs 3,200,000 bytes.
    const int64_t size = int64_t{w} * h * kCMYKBytes;
    if (w < 0 || h < 0 || size > 0x7FFFFFFF) ThrowError(kStatusBadParameter);
    if (size > 0) {
        buffer = static_cast<uint8_t*>(ReAlloc(buffer, static_cast<uint32_t>(size), kAllocThrow));
        std::memset(buffer, 0, static_cast<size_t>(size));
    } else {
        CleanFree(&buffer);
    }
    // Referenced before the old world is released, which matters when both are the same object.
    if (newWorld) newWorld->AddRef();
    if (world) world->Release();
    world = newWorld;
    bufferSize = static_cast<int32_t>(size);
    width = w;
    height = h;
    notConfigured = true;
}

// Counts from the next conversion on; pixels already in the buffer keep their values.
void XCMYKBackBuffer::SetOutputProfile(TValue* profile) {
    HoldValue(&outputProfile, profile);
}

// Returns this same object, not a copy, so later updates show through the bitmap handed out.
IBitmap* XCMYKBackBuffer::AcquireBitmap() {
    Update();
    AddRef();
    return static_cast<IBitmap*>(this);
}

void XCMYKBackBuffer::SetColorSettings(bool useProfile, TValue* profile, int32_t newIntent) {
    // Runs while notConfigured may still be set. Drawing made since SetWorld is then not converted
    // with the old profile but waits for these settings.
    SetSourceProfile(useProfile ? profile : nullptr, newIntent);
    notConfigured = false;
}

void XCMYKBackBuffer::SetSourceProfile(const TValue* profile, int32_t newIntent) {
    // Equal settings need no early update, so drawing goes on collecting in the world.
    if (SameProfile(profile, sourceProfile) && newIntent == intent) return;
    // Pending drawing belongs to the old profile and intent, so it is converted before they are
    // replaced.
    Update();
    HoldValue(&sourceProfile, const_cast<TValue*>(profile));
    intent = newIntent;
}

// Each early return below comes before the world is cleared, so drawing that could not be
// converted stays there for the next update.
void XCMYKBackBuffer::Update() {
    if (!world || notConfigured || !buffer) return;
    TempRef<IBitmap> drawn(world, IID_IBitmap);
    TempRef<XStdBitmapConversion> conversion;
    conversion.Attach(new XStdBitmapConversion(drawn.Get()));
    // ReadRows is given width × 5 bytes per row and leaves no room for padding between rows.
    if (!conversion->SetRowAlignment(0)) return;
    const CStr code(kCMYKA);
    TPixelFormat format;
    if (!conversion->ConvertFormat(kBitmapCMYK, 1, sourceProfile, outputProfile, intent, nullptr,
                                   8 * kCMYKABytes, &code, &format))
        return;
    if (format.bitsPerComponent != 8 && !conversion->ConvertDepth(8, &format)) return;
    // Composite takes the fifth byte as alpha, so nothing but 40-bit pixels may go further.
    if (format.bitsPerPixel != 8 * kCMYKABytes) return;
    TempRef<IBitmap> converted(static_cast<IBitmap*>(conversion.Get()), IID_IBitmap);
    const std::vector<uint8_t> rows = ReadRows(converted.Get(), width * kCMYKABytes);
    if (rows.empty()) return;
    const size_t pixels = static_cast<size_t>(width) * height;
    // Pixel 10 is read at byte 50 of the rows and lands at byte 40 of the buffer.
    for (size_t i = 0; i < pixels; ++i)
        Composite(buffer + i * kCMYKBytes, &rows[i * kCMYKABytes]);
    // Without this the next update would composite the same drawing a second time.
    world->Clear(TDirectColor(kColorTransparent, 0, 0, 0, 0), 0);
}

// CMYK and gray bitmaps, and indexed ones with such a colour table, are converted to 8-bit CMYK
// and placed here. For the rest the source profile is set up and false returned, so that the
// caller's drawing into the world is converted correctly later.
bool XCMYKBackBuffer::DrawBitmap(const TBackBufferBitmap& p) {
    if (!p.bitmap) ThrowError(kStatusMissing);
    CStr name;
    TPixelFormat format;
    format.name = &name;
    if (!p.bitmap->GetPixelFormat(&format)) return false;
    bool gray = format.kind == kBitmapGray;
    bool goesOn = format.kind == kBitmapCMYK || gray;
    int32_t tableKind = 0;
    // An indexed bitmap is judged by the colours in its table; without a table it goes to the
    // world.
    if (format.kind == kBitmapIndexed) {
        TempRef<ICLUT> table;
        table.Attach(static_cast<ICLUT*>(p.bitmap->AcquireColorTable(IID_ICLUT)));
        if (table) tableKind = table->ColorKind();
        goesOn = tableKind == kBitmapCMYK || tableKind == kBitmapGray;
        gray = tableKind == kBitmapGray;
    }
    const TValue* infoProfile = p.info ? p.info->profile : nullptr;
    if (!goesOn) {
        // The bitmap is drawn into the world: its colours' profile becomes the source profile.
        TempRef<IColorProfile> own;
        // A profile carried by the bitmap itself takes precedence over the one in the draw info.
        // If it turns out empty, the source profile becomes null and the draw info is not
        // consulted.
        own.Attach(static_cast<IColorProfile*>(p.bitmap->AcquireInterface(IID_IColorProfile)));
        if (own) {
            TempRef<TValue> profile;
            profile.Attach(new TValue());
            if (own->AcquireProfile(profile.Get()) && !profile->IsEmpty())
                SetSourceProfile(profile.Get(), 0);
            else
                SetSourceProfile(nullptr, 0);
        } else {
            SetSourceProfile(infoProfile, p.info ? p.info->intent : 0);
        }
        notConfigured = false;
        return false;
    }
    if (!buffer) return false;
    const int32_t drawIntent = p.info ? p.info->intent : kDefaultIntent;
    TempRef<XStdBitmapConversion> conversion;
    conversion.Attach(new XStdBitmapConversion(p.bitmap));
    if (!conversion->SetRowAlignment(0)) return false;
    // Indices are first expanded to the table's own colours, so the steps below meet just CMYK or
    // gray.
    if (format.kind == kBitmapIndexed &&
        !conversion->ConvertFormat(tableKind, format.alpha, nullptr, nullptr, 0, nullptr, 0,
                                   nullptr, &format))
        return false;
    // Fixes the pixel layout for all that follows: 5 bytes with alpha, 4 without.
    const bool alpha = format.alpha != 0;
    const int32_t bytes = alpha ? kCMYKABytes : kCMYKBytes;
    const CStr code(alpha ? kCMYKA : kCMYK);
    if (format.kind != kBitmapCMYK &&
        !conversion->ConvertFormat(kBitmapCMYK, format.alpha, infoProfile, outputProfile,
                                   drawIntent, gray && p.info ? p.info->colour : nullptr, 32, &code,
                                   &format))
        return false;
    if (!p.bitmap->IsColorMatched() &&
        !conversion->MatchProfiles(infoProfile, outputProfile, drawIntent, 8 * bytes, &code,
                                   &format))
        return false;
    if (format.bitsPerComponent != 8 && !conversion->ConvertDepth(8, &format)) return false;
    // The conversion calls were given this record, so the name is attached again before the final
    // layout is read.
    format.name = &name;
    TempRef<IBitmap> converted(static_cast<IBitmap*>(conversion.Get()), IID_IBitmap);
    converted->GetPixelFormat(&format);
    // Equal bit counts are not enough: the channels must also be in the order the code names,
    // because Composite works by byte position.
    if ((format.bitsPerPixel != 8 * bytes || name.ToUTF8() != code.ToUTF8()) &&
        !conversion->ConvertLayout(8 * bytes, &code, &format))
        return false;
    const bool premultiplied = format.alpha == 2;
    // Earlier world drawing has to lie beneath this bitmap; converted later, it would end up on
    // top.
    Update();
    const int32_t w = converted->Width(), h = converted->Height();
    const int64_t rowBytes = int64_t{w} * bytes;
    if (w <= 0 || h <= 0 || rowBytes > 0x7FFFFFFF) return false;
    std::vector<uint8_t> rows = ReadRows(converted.Get(), static_cast<int32_t>(rowBytes));
    if (rows.empty()) return false;
    // The bitmap sits at its rounded position, and the transformation (if any) maps it from
    // there: mapping the position as well would apply the matrix twice.
    const TSMatrix matrix = p.transform ? *p.transform : TSMatrix();
    // Adding half before the shift rounds to the nearest pixel, ties upward: 2.5 (0x28000) becomes
    // 3 and -2.5 becomes -2.
    const int32_t left = (p.position.x + 0x8000) >> 16, top = (p.position.y + 0x8000) >> 16;
    TPixelMapDesc from;
    from.base = rows.data();
    from.rowBytes = static_cast<int32_t>(rowBytes);
    from.originX = left;
    from.originY = top;
    from.left = left;
    from.top = top;
    from.right = static_cast<int32_t>(int64_t{left} + w);
    from.bottom = static_cast<int32_t>(int64_t{top} + h);
    TPixelMapDesc to;
    to.rowBytes = width * bytes;
    to.right = width;
    to.bottom = height;
    std::vector<uint8_t> scratch;
    if (alpha) {
        // Starts fully transparent, so pixels the transformation does not write leave the buffer
        // unchanged. Without alpha there is nothing to blend and the bitmap goes directly into the
        // buffer.
        scratch.assign(static_cast<size_t>(width) * height * kCMYKABytes, 0);
        to.base = scratch.data();
    } else {
        to.base = buffer;
    }
    TransformPixelMap(from, to, matrix, 8 * bytes, 1, nullptr, true);
    if (alpha) {
        const size_t pixels = static_cast<size_t>(width) * height;
        for (size_t i = 0; i < pixels; ++i) {
            uint8_t* px = &scratch[i * kCMYKABytes];
            const uint32_t a = px[4];
            // Composite multiplies by alpha itself, so premultiplied levels are divided back
            // first: 64 at alpha 128 becomes 127. The cap covers levels above their alpha, and
            // alpha 0 is left out to avoid dividing by zero.
            if (premultiplied && a != 0 && a != kFullAlpha)
                for (int32_t c = 0; c < kCMYKBytes; ++c)
                    px[c] = static_cast<uint8_t>(std::min<uint32_t>(255, px[c] * 255u / a));
            Composite(buffer + i * kCMYKBytes, px);
        }
    }
    return true;
}

bool XCMYKBackBuffer::GetPixelFormat(TPixelFormat* out) {
    if (!out) ThrowError(kStatusMissing);
    out->kind = kBitmapCMYK;
    out->alpha = 0;
    out->bitsPerComponent = 8;
    out->bitsPerPixel = 8 * kCMYKBytes;
    // The name is optional and is filled in only when the caller supplies a place for it.
    if (out->name) *out->name = CStr(kCMYK);
    return true;
}

// Does not update: AcquireBitmap has already done so when it handed out the bitmap.
TStream* XCMYKBackBuffer::AcquirePixelStream() {
    return new TPtrStream(buffer, bufferSize, static_cast<Sorvex::ICMYKBackBuffer*>(this), false);
}

void XCMYKBackBuffer::GetClassID(TGUID* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = TGUID{};
}

int32_t XCMYKBackBuffer::WriteAs(TStream* out, const TGUID& format, const TRecord& options) {
    // The iterator reads the buffer alone, so pending world drawing must be converted first or it
    // would be absent from the written picture.
    Update();
    TempRef<IOffscreenIterator> pixels;
    pixels.Attach(new XCMYKBackBufferIter(this));
    return WriteOffscreen(out, pixels.Get(), format, options);
}

// ---- the iterator ----

XCMYKBackBufferIter::XCMYKBackBufferIter(XCMYKBackBuffer* b) : buffer(b) {
    if (!buffer) ThrowError(kStatusMissing);
    // Keeps the back buffer alive as long as the iterator. The size is noted once, here, while the
    // pixel pointer is fetched anew for each pixel.
    buffer->AddRef();
    height = buffer->Height();
    width = buffer->Width();
}

XCMYKBackBufferIter::~XCMYKBackBufferIter() {
    buffer->Release();
}

// The result tells whether more pixels follow, so the last pixel is delivered together with false.
// For a 2 × 1 buffer the calls give true, then false with a valid colour, then false with 0.
bool XCMYKBackBufferIter::NextPixel(uint32_t* out) {
    const int64_t total = int64_t{width} * height;
    if (next >= total || !buffer->Pixels()) {
        *out = 0;
        return false;
    }
    const uint8_t* px = buffer->Pixels() + next * kCMYKBytes;
    auto level = [&](int32_t i) {
        // Black is added to each ink: cyan 40 with black 100 gives red 115, while 200 with 100
        // passes 255 and gives 0.
        const uint32_t sum = uint32_t{px[i]} + px[3];
        return sum >= 255 ? 0u : 255u - sum;
    };
    *out = 0xFF000000u | level(0) << 16 | level(1) << 8 | level(2);
    return ++next < total;
}

} // namespace Sorvex::Win
