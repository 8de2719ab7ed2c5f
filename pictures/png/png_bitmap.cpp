/*
 * Decodes a PNG picture through libpng and answers questions about its format, palette, resolution
 * and colour profile. Opening reads the chunks ahead of the pixels; transformations may then be
 * set until UpdateInfo fixes them, after which the header fields describe the converted rows and
 * no longer the stored ones. EnsureOpen and EnsureUpdated bring the object to the stage a query
 * needs. Reading the header, updating it and decoding rows run under RunStep, and a failure there
 * destroys the libpng structures but keeps the stream, so a later call can open the picture
 * afresh. A pixel stream comes from a separate conversion object with its own decoder.
 */
#include "pictures/png/png_bitmap.h"

#include "pictures/png/png_conversion.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/value.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "host/graphics/png_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Sorvex {

namespace {

using PNGCallbacks::RunStep;

// The libpng steps that can fail; each holds nothing with a destructor, since libpng's long
// jump passes over it.
void StepReadInfo(png_structp png, void* info) {
    png_read_info(png, static_cast<png_infop>(info));
}

void StepUpdateInfo(png_structp png, void* info) {
    png_read_update_info(png, static_cast<png_infop>(info));
}

// What one row-reading step needs, gathered in a plain struct because RunStep hands its step a
// single pointer. It owns nothing: the row pointers stay in the caller's vector, which the long
// jump does not pass over.
struct TRowsStep {
    png_bytepp rows;
    png_uint_32 count;
    int32_t passes;
};

void StepReadRows(png_structp png, void* context) {
    auto* step = static_cast<TRowsStep*>(context);
    // Every pass goes over the same row pointers, so the pixels of a later pass land among those
    // of the earlier ones. A picture that is not interlaced has passes = 1 and is read once.
    for (int32_t pass = 0; pass < step->passes; ++pass)
        png_read_rows(png, step->rows, nullptr, step->count);
}

// Bit of `state`: png_read_update_info has run on the present structures. libpng takes no further
// transformations after that, so a new set needs a reopened picture.
constexpr uint16_t kStateUpdated = 1;
// The most an ancillary chunk (text, profile, unknown chunk) may make the decoder allocate,
// compressed or not: a damaged length must not reserve gigabytes before the data run out.
constexpr png_alloc_size_t kMaxChunkBytes = 16u << 20;

// The bitmap service's PNG creator makes its bitmaps here.
IVLUnknown* MakePNGBitmap(TStream* stream, const TBitmapCrop* crop, uint16_t creationFlag,
                          const TGUID& iid) {
    // The new object starts with one reference, held by this function. A found interface raises
    // the count to 2 and Release brings it back to 1, the caller's; a refused one leaves 1, which
    // Release takes to 0.
    auto* bitmap = new XPNGBitmap(stream, crop, creationFlag);
    IVLUnknown* answer = bitmap->AcquireInterface(iid);
    bitmap->Release(); // gone when it offers no such interface
    return answer;
}

// The constructor of the static object registers the maker during static initialization, so
// nothing has to call it explicitly.
struct TPNGBitmapMakerInstaller {
    TPNGBitmapMakerInstaller() { SetPNGBitmapMaker(MakePNGBitmap); }
} sPNGBitmapMakerInstaller;

} // namespace

// A constructor that throws does not get its destructor run, so the catch closes what Open took:
// the libpng structures and the stream reference.
XPNGBitmap::XPNGBitmap(TStream* stream, const TBitmapCrop* cropRect, uint16_t flag)
    : creationFlag(flag) {
    if (!stream) ThrowError(kStatusMissing);
    if (cropRect) crop = *cropRect;
    try {
        Open(stream);
        ApplyStandingTransforms(true);
    } catch (...) {
        Close();
        throw;
    }
}

XPNGBitmap::~XPNGBitmap() {
    Close();
}

// The interface bases lie at different addresses within the object, so IID_IVLUnknown is answered
// through ICLUT each time and two such answers compare equal. IPNGAccess is withheld from a
// cropped bitmap, because its stream holds the whole picture. A found interface carries a new
// reference for the caller to release.
IVLUnknown* XPNGBitmap::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == IID_IVLUnknown || iid == IID_ICLUT)
        found = static_cast<ICLUT*>(this);
    else if (iid == IID_IBitmap)
        found = static_cast<IBitmap*>(this);
    else if (iid == IID_IBitmapCreateConverter)
        found = static_cast<IBitmapCreateConverter*>(this);
    else if (iid == IID_IPNGAccess && !crop)
        found = static_cast<IPNGAccess*>(this);
    else if (iid == IID_IColorProfile)
        found = static_cast<IColorProfile*>(this);
    if (found) AddRef();
    return found;
}

int32_t XPNGBitmap::AddRef() {
    return ++refCount;
}

int32_t XPNGBitmap::Release() {
    // The count is copied because `refCount` is gone once the object is deleted.
    const int32_t count = --refCount;
    if (count == 0) delete this;
    return count;
}

// Opening and closing.

void XPNGBitmap::Open(TStream* stream) {
    if (!stream) ThrowError(kStatusMissing);
    // The new stream gains its reference before the old one loses its own, since both may be the
    // same object, as when Reopen calls.
    stream->AddRef();
    DestroyStructures();
    if (input.stream) input.stream->Release();
    input.stream = stream;
    input.position = 0;
    // An exception kept from an earlier decoder must not outlive it, else ThrowFailure would
    // report it for a later, unrelated error.
    input.kept = nullptr;
    state = 0;
    stream->SetPos(0);
    png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, errorPointer, PNGCallbacks::Error,
                                   PNGCallbacks::Warning, nullptr, HostGraphics::PngAllocate,
                                   HostGraphics::PngFree);
    if (!png) ThrowError(kStatusBadParameter);
    try {
        info = png_create_info_struct(png);
        endInfo = png_create_info_struct(png);
        if (!info || !endInfo) ThrowError(kStatusBadParameter);
        // `input` is a member, so its address stays valid as long as the read structure; ReadData
        // gets it back through png_get_io_ptr.
        png_set_read_fn(png, &input, PNGCallbacks::ReadData);
        png_set_chunk_malloc_max(png, kMaxChunkBytes);
        if (!RunStep(png, StepReadInfo, info)) Failed();
        ReadHeader();
        // This must come before png_read_update_info. It makes libpng place each pass within
        // full-size rows and answers 7, the number of passes ReadRows then has to make.
        if (interlaceType == PNG_INTERLACE_ADAM7) passes = png_set_interlace_handling(png);
    } catch (...) {
        DestroyStructures();
        throw;
    }
}

// Returns the object to its unopened state, apart from the crop and the creation flag. With the
// header zeroed, Width and Height answer 0 afterwards. A second call finds only null pointers.
void XPNGBitmap::Close() {
    DestroyStructures();
    if (input.stream) input.stream->Release();
    input.stream = nullptr;
    input.kept = nullptr;
    state = 0;
    width = height = 0;
    bitDepth = colorType = interlaceType = 0;
    passes = 1;
    channels = 0;
}

void XPNGBitmap::DestroyStructures() {
    // libpng frees the information structures together with the read structure. A null argument
    // stands for one that was not created, as when Open fails halfway.
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    png = nullptr;
    info = nullptr;
    endInfo = nullptr;
}

// A libpng step failed: the structures are unusable. They go, the stream stays so that the
// picture can be read again from its start, and the failure is thrown.
void XPNGBitmap::Failed() {
    DestroyStructures();
    state = 0;
    // ThrowFailure does not return, so callers need no code behind Failed.
    PNGCallbacks::ThrowFailure(input);
}

// Runs after opening, when it takes the stored values, and again after UpdateInfo, when it takes
// the converted ones, because png_read_update_info rewrites the information structure. An RGB
// picture with a tRNS chunk goes from 3 channels to 4 this way.
void XPNGBitmap::ReadHeader() {
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    if (!png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr))
        ThrowError(kPNGError);
    // libpng keeps both sizes below 2^31.
    width = w;
    height = h;
    bitDepth = depth;
    colorType = type;
    interlaceType = interlace;
    channels = png_get_channels(png, info);
    passes = 1;
    if (interlace == PNG_INTERLACE_ADAM7)
        passes = PNG_INTERLACE_ADAM7_PASSES;
    else if (interlace != PNG_INTERLACE_NONE)
        ThrowError(kPNGBadInterlace);
    if (channels == 0) ThrowError(kPNGError);
}

// Does nothing while transformations can still be set on the open structures. Otherwise Open
// builds new ones, and no transformation is in force afterwards, not even the standing ones: the
// caller sets them again.
void XPNGBitmap::Reopen() {
    if (!(state & kStateUpdated) && png) return;
    TStream* stream = input.stream;
    if (!stream) ThrowError(kPNGError);
    stream->AddRef();
    try {
        Open(stream);
    } catch (...) {
        stream->Release();
        throw;
    }
    stream->Release();
}

// Opens the picture again (with the standing transformations) when an earlier failure left it
// without libpng structures.
void XPNGBitmap::EnsureOpen() {
    if (png) return;
    Reopen();
    // They are left pending, so that a caller can still add others before UpdateInfo fixes them.
    ApplyStandingTransforms(false);
}

// Has libpng work out the result of the pending transformations, then reads the header again so
// that depth, colour type and channels match the rows to come. libpng allows one update per read
// structure, so a second one starts from a reopened picture.
int32_t XPNGBitmap::UpdateInfo() {
    if (state & kStateUpdated)
        Reopen();
    else
        EnsureOpen();
    if (!RunStep(png, StepUpdateInfo, info)) Failed();
    state |= kStateUpdated;
    ReadHeader();
    return channels;
}

void XPNGBitmap::EnsureUpdated() {
    EnsureOpen();
    if (!(state & kStateUpdated)) UpdateInfo();
}

// A palette picture keeps its tRNS entries, which GetEntries reports as alpha. With `update` false
// the transformations stay pending, so that a conversion can add its own. When the picture needs
// neither of them, no update is made here and the first EnsureUpdated does it.
void XPNGBitmap::ApplyStandingTransforms(bool update) {
    if (!png) Reopen();
    bool set = false;
    if (colorType != PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        set = true;
    }
    // PNG stores 16-bit samples most significant byte first; the swap turns the bytes 0x12 0x34
    // into 0x34 0x12.
    if (bitDepth == 16) {
        png_set_swap(png);
        set = true;
    }
    if (set && update) UpdateInfo();
}

// The header.

int32_t XPNGBitmap::Kind() {
    EnsureUpdated();
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return kBitmapGray;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return kBitmapRGB;
    case PNG_COLOR_TYPE_PALETTE:
        return kBitmapIndexed;
    default:
        ThrowError(kPNGNoKind);
    }
}

bool XPNGBitmap::HasAlphaChannel() {
    EnsureUpdated();
    return colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA;
}

int32_t XPNGBitmap::Channels() {
    EnsureUpdated();
    return channels;
}

int32_t XPNGBitmap::BitDepth() {
    EnsureUpdated();
    return bitDepth;
}

void XPNGBitmap::ColorSpaceName(CStr* name) {
    EnsureUpdated();
    const char* text = nullptr;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        // One channel more than the colour type calls for means that a filler was added: libpng
        // counts it as a channel but leaves the colour type alone. Gray with 2 channels is
        // therefore "gs", and RGB with 4 is "rgbs".
        text = channels == 1 ? "g" : "gs";
        break;
    case PNG_COLOR_TYPE_RGB:
        text = channels == 3 ? "rgb" : "rgbs";
        break;
    case PNG_COLOR_TYPE_PALETTE:
        text = "i";
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        text = "ga";
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        text = "rgba";
        break;
    default:
        ThrowError(kPNGNoKind);
    }
    if (name) *name = text;
}

// IBitmap.

bool XPNGBitmap::GetPixelFormat(TPixelFormat* out) {
    EnsureUpdated();
    if (!out) return false;
    out->kind = Kind();
    out->alpha = HasAlphaChannel() ? 1 : 0;
    out->bitsPerComponent = bitDepth;
    // `channels` includes alpha or a filler: RGB-alpha at 8 bits gives 4 * 8 = 32. `out->name` may
    // be null, in which case ColorSpaceName sets nothing.
    out->bitsPerPixel = channels * bitDepth;
    ColorSpaceName(out->name);
    return true;
}

// Answers the whole picture's width even when there is a crop, which the conversion applies.
int32_t XPNGBitmap::Width() {
    return static_cast<int32_t>(width);
}

int32_t XPNGBitmap::Height() {
    return static_cast<int32_t>(height);
}

int32_t XPNGBitmap::RowBytes() {
    // The length depends on the transformations, hence the update first. Rows end on a whole byte:
    // 10 one-bit pixels take 2 bytes.
    EnsureUpdated();
    const size_t bytes = png_get_rowbytes(png, info);
    if (bytes > size_t(INT32_MAX)) ThrowError(kPNGError);
    return static_cast<int32_t>(bytes);
}

IVLUnknown* XPNGBitmap::AcquireColorTable(const TGUID& iid) {
    return AcquireInterface(iid);
}

int32_t XPNGBitmap::GetResolution(float* x, float* y) {
    // Transformations do not affect the resolution, so an open picture is enough. 2835 pixels per
    // metre come out as 28.35 per centimetre. `x` and `y` keep their values when the resolution is
    // unknown.
    EnsureOpen();
    const png_uint_32 xPerMetre = png_get_x_pixels_per_meter(png, info);
    const png_uint_32 yPerMetre = png_get_y_pixels_per_meter(png, info);
    if (xPerMetre < 1 || yPerMetre < 1) return kResolutionUnknown;
    if (x) *x = static_cast<float>(xPerMetre) * 0.01f;
    if (y) *y = static_cast<float>(yPerMetre) * 0.01f;
    return kResolutionPerCentimetre;
}

bool XPNGBitmap::IsColorMatched() {
    return creationFlag != 0;
}

// Goes through a conversion without requests of its own, which supplies the crop and the standing
// transformations. Both temporary references to the conversion are dropped, the second one also on
// a throw; the pixel stream comes back with a reference of its own.
TStream* XPNGBitmap::AcquirePixelStream() {
    IVLUnknown* converter = CreateConverter(IID_IBitmapConversion);
    if (!converter) return nullptr;
    auto* bitmap = static_cast<IBitmap*>(converter->AcquireInterface(IID_IBitmap));
    converter->Release();
    if (!bitmap) return nullptr;
    TStream* pixels = nullptr;
    try {
        pixels = bitmap->AcquirePixelStream();
    } catch (...) {
        bitmap->Release();
        throw;
    }
    bitmap->Release();
    return pixels;
}

void XPNGBitmap::GetClassID(TGUID* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = kPNGSourceFormat;
}

IVLUnknown* XPNGBitmap::AcquireNative(const TGUID& iid) {
    if (crop || iid != IID_IPNGAccess) return nullptr;
    AddRef();
    return static_cast<IPNGAccess*>(this);
}

bool XPNGBitmap::IsOpaque() {
    // The rows of a palette picture hold no alpha channel; its transparency sits in the tRNS
    // entries, so AlphaCount decides.
    if (Kind() == kBitmapIndexed) return !AlphaCount();
    return !HasAlphaChannel();
}

bool XPNGBitmap::CanWriteAs(const TGUID& format) {
    return format == kPNGWriteFormat && colorType != PNG_COLOR_TYPE_PALETTE;
}

// Copies the PNG data from its first byte without decoding it. The format and options are not
// looked at here: CanWriteAs is where a format is refused.
int32_t XPNGBitmap::WriteAs(TStream* out, const TGUID&, const TRecord&) {
    if (!out || !input.stream) ThrowError(kStatusMissing);
    // libpng reads on from where the stream stands: the copy leaves that position as it was.
    TStream* stream = input.stream;
    const int32_t position = stream->GetPos();
    stream->SetPos(0);
    int32_t copied = 0;
    try {
        copied = stream->Copy(kStreamNoLimit, out);
    } catch (...) {
        stream->SetPos(position);
        throw;
    }
    stream->SetPos(position);
    return copied;
}

// The conversion builds its own XPNGBitmap over the same stream, so its transformations leave this
// object's structures alone. The caller owns the returned reference.
IVLUnknown* XPNGBitmap::CreateConverter(const TGUID& iid) {
    if (iid != IID_IBitmapConversion || !input.stream) return nullptr;
    auto* conversion =
        new XPNGBitmapConversion(input.stream, crop ? &*crop : nullptr, creationFlag);
    return static_cast<IBitmapConversion*>(conversion);
}

// This is the very stream being decoded. Moving its position does not upset decoding, since
// ReadData goes back to its own place.
TStream* XPNGBitmap::AcquirePNGStream() {
    if (input.stream) input.stream->AddRef();
    return input.stream;
}

// The palette.

int32_t XPNGBitmap::Count() {
    EnsureOpen();
    png_colorp palette = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &palette, &count)) return 0;
    return count;
}

int32_t XPNGBitmap::ColorKind() {
    return Count() > 0 ? kCLUTEntryRGB : kCLUTEntryNone;
}

// May be smaller than Count(): PNG lets the tRNS chunk stop early and takes the remaining palette
// entries as opaque.
int32_t XPNGBitmap::PaletteAlphaCount() {
    EnsureOpen();
    png_bytep alpha = nullptr;
    int count = 0;
    if (!png_get_tRNS(png, info, &alpha, &count, nullptr) || !alpha) return 0;
    return std::max(count, 0);
}

int32_t XPNGBitmap::AlphaCount() {
    return Count() > 0 && PaletteAlphaCount() > 0 ? 1 : 0;
}

int32_t XPNGBitmap::ChannelCount() {
    if (Count() == 0) return 0;
    return PaletteAlphaCount() > 0 ? 4 : 3;
}

// Writes ChannelCount() floats between 0 and 1 per entry, so `out` needs room for 3 or 4 times the
// entries asked for. Answers the number of entries written, 0 when `first` lies outside the
// palette.
int32_t XPNGBitmap::GetEntries(int32_t first, int32_t count, float* out) {
    if (!out) ThrowError(kStatusMissing);
    EnsureOpen();
    png_colorp palette = nullptr;
    int entries = 0;
    if (!png_get_PLTE(png, info, &palette, &entries) || !palette) return 0;
    if (first < 0 || count <= 0 || first >= entries) return 0;
    // With 16 entries, first = 12 and count = 10, n is min(10, 4) = 4.
    const int32_t n = std::min(count, entries - first);
    const int32_t alphaCount = PaletteAlphaCount();
    png_bytep alpha = nullptr;
    if (alphaCount > 0) png_get_tRNS(png, info, &alpha, nullptr, nullptr);
    float* to = out;
    for (int32_t i = first; i < first + n; ++i) {
        *to++ = palette[i].red / 255.0f;
        *to++ = palette[i].green / 255.0f;
        *to++ = palette[i].blue / 255.0f;
        // With 5 tRNS entries, entry 4 takes alpha[4], while entry 5 and those after it get 1.0.
        if (alphaCount > 0) *to++ = i < alphaCount ? alpha[i] / 255.0f : 1.0f;
    }
    return n;
}

// The profile.

int32_t XPNGBitmap::ProfileBytes(const uint8_t** bytes) {
    EnsureOpen();
    if (!png_get_valid(png, info, PNG_INFO_iCCP)) return 0;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    // A length beyond what a stream takes counts as no profile, and `*bytes` is then left as it
    // was.
    if (!png_get_iCCP(png, info, &name, &compression, &profile, &length) || !profile ||
        length > png_uint_32(kStreamNoLimit))
        return 0;
    *bytes = profile;
    return static_cast<int32_t>(length);
}

TStream* XPNGBitmap::AcquireProfileStream() {
    const uint8_t* profile = nullptr;
    const int32_t length = ProfileBytes(&profile);
    if (length == 0) return nullptr;
    auto* stream = new TTempStream;
    try {
        stream->Write(length, profile);
        // Writing leaves the position behind the last byte, so the stream is rewound for its
        // reader.
        stream->SetPos(0);
    } catch (...) {
        stream->Release();
        throw;
    }
    return stream;
}

bool XPNGBitmap::AcquireProfile(TValue* out) {
    EnsureOpen();
    if (!png_get_valid(png, info, PNG_INFO_iCCP)) return false;
    // A null `out` only asks whether the picture has a profile.
    if (!out) return true;
    TStream* stream = AcquireProfileStream();
    if (!stream) return true;
    try {
        out->Set(stream, kTStreamClassTag);
    } catch (...) {
        stream->Release();
        throw;
    }
    stream->Release();
    return true;
}

// The rows.

void XPNGBitmap::ReadRows(int64_t byteCount, void* buffer) {
    if (byteCount <= 0) return;
    if (!buffer) ThrowError(kStatusMissing);
    EnsureUpdated();
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes == 0) ThrowError(kPNGError);
    // Only whole rows are read: 1000 bytes at 300 a row give 3 rows, and the last 100 bytes stay
    // untouched.
    const uint64_t rows = std::min<uint64_t>(uint64_t(byteCount) / rowBytes, height);
    if (rows == 0) return;
    // libpng writes only the pixels' own bits (each pass of an interlaced picture its own
    // pixels): the padding after a row's last pixel would keep whatever the buffer held.
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (passes > 1) {
        std::memset(bytes, 0, rows * rowBytes);
    } else if ((uint64_t(width) * channels * bitDepth) % 8 != 0) {
        // Ten one-bit pixels fill 10 bits of a 2-byte row, leaving 6 spare bits. Clearing the last
        // byte is enough, as the pixels cover the bytes before it completely.
        for (uint64_t i = 0; i < rows; ++i)
            bytes[i * rowBytes + rowBytes - 1] = 0;
    }
    // Built here and not in the step: the long jump lands in RunStep, which this function called,
    // so the vector is still destroyed normally.
    std::vector<png_bytep> pointers(rows);
    for (uint64_t i = 0; i < rows; ++i)
        pointers[i] = bytes + i * rowBytes;
    TRowsStep step{pointers.data(), static_cast<png_uint_32>(rows), passes};
    if (!RunStep(png, StepReadRows, &step)) Failed();
}

} // namespace Sorvex
