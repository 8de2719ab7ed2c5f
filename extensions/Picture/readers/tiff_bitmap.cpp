/*
 * Presents a TIFF reader's picture as a bitmap of 8-bit gray or RGB rows, with alpha when the
 * picture has it. XTiffBitmap describes the native format and makes an XTiffBitmapConversion for
 * callers who want another. The conversion checks each request, notes the agreed format and makes
 * its row stream on first demand, after which the format is fixed. Both hold one access to the
 * reader from constructor to destructor. XTiffBitmapBWInverter wraps a given bitmap, passes format
 * requests on to it and inverts the colour-table entries and row bytes that come back.
 */
#include "extensions/Picture/readers/tiff_bitmap.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Picture/readers/bitmap_inverter.h"
#include "extensions/Picture/readers/tiff_conversion_stream.h"
#include "extensions/Picture/readers/tiff_reader.h"
#include "graphics/shapes/converter_streams.h"
#include "graphics/values/colour.h"
#include "pictures/tiff/tiff_writer.h"

#include <algorithm>
#include <cstring>

using namespace Sorvex;

namespace {

constexpr int32_t kSampleBits = 8;
constexpr int32_t kCropOne = 0x10000; // 1.0 in 16.16

// Whether the reader's rows become gray (bilevel and gray pictures) rather than RGB.
bool IsGrayPicture(const CCPTIFFReader* reader) {
    return reader->Photometric() == kTIFFWhiteIsZero || reader->Photometric() == kTIFFBlackIsZero;
}

// An edge of the crop rectangle (a 16.16 fraction of `size`) in whole pixels within the picture.
int32_t CropEdge(int32_t fraction, int32_t size) {
    // Adding half of 1.0 rounds to the nearest pixel: 0x8000 (0.5) of 5 pixels is 2.5 and gives 3.
    // The product needs 64 bits.
    const int64_t pixels = (int64_t(size) * fraction + kCropOne / 2) >> 16;
    return int32_t(std::clamp<int64_t>(pixels, 0, size));
}

// The format of the reader's rows before any request: the whole crop rectangle, gray or RGB,
// alpha when the picture has it.
TTiffRowFormat NativeFormat(CCPTIFFReader* reader, const TRect* crop) {
    // Photometric, alpha kind and layout are taken from the header, so it is read first.
    reader->ReadHeader(kBitmapReadEvaluated);
    TTiffRowFormat f;
    f.gray = IsGrayPicture(reader);
    f.alpha = reader->AlphaKind() != kTIFFNoAlpha;
    const int32_t w = reader->Layout().width;
    const int32_t h = reader->Layout().height;
    f.width = w;
    f.height = h;
    // Edges are rounded rather than sizes, so neighbouring crops meet without gap or overlap: the
    // halves of a 5-pixel row are 0 to 3 and 3 to 5. Crossed edges give a size of 0, not a
    // negative one.
    if (crop) {
        f.left = CropEdge(crop->left, w);
        f.top = CropEdge(crop->top, h);
        f.width = std::max(CropEdge(crop->right, w) - f.left, 0);
        f.height = std::max(CropEdge(crop->bottom, h) - f.top, 0);
    }
    return f;
}

void Describe(const TTiffRowFormat& f, uint8_t alphaKind, TPixelFormat* out) {
    if (!out) return;
    out->kind = f.gray ? kBitmapGray : kBitmapRGB;
    // The code is 0 for no alpha, 2 for associated alpha and 1 otherwise. It follows the row
    // format, so alpha dropped by a request is reported as 0.
    out->alpha = !f.alpha ? 0 : alphaKind == kTIFFAssociatedAlpha ? 2 : 1;
    out->bitsPerComponent = kSampleBits;
    out->bitsPerPixel = kSampleBits * f.Channels();
    if (out->name) *out->name = f.Name();
}

// The reader's embedded profile into `out` as a stream value; false when it has none.
bool EmbeddedProfile(CCPTIFFReader* reader, TValue* out) {
    TempRef<TStream> profile;
    profile.Attach(reader->AcquireEmbeddedProfile());
    if (!profile.Get()) return false;
    // With a null `out` the call only tells whether a profile exists.
    if (out) out->Set(profile.Get(), kTStreamClassTag);
    return true;
}

// One access to the reader for a bitmap's life (and so one reference).
CCPTIFFReader* Access(CCPTIFFReader* reader) {
    // This runs in the constructors' initialiser lists, so a null reader throws before an access
    // is held.
    if (!reader) ThrowError(kStatusMissing);
    reader->AcquireAccess();
    return reader;
}

} // namespace

int32_t TTiffRowFormat::RowBytes() const {
    const int32_t packed = PackedRowBytes();
    if (alignment <= 1) return packed;
    // Rounds up to a multiple of the alignment: 30 packed bytes at alignment 4 become (30 + 3) / 4
    // * 4 = 32.
    return int32_t((int64_t(packed) + alignment - 1) / alignment * alignment);
}

const char* TTiffRowFormat::Name() const {
    if (gray) return alpha ? "ga" : "g";
    return alpha ? "rgba" : "rgb";
}

// ---- XTiffBitmapConversion ----

XTiffBitmapConversion::XTiffBitmapConversion(CCPTIFFReader* r, CPictContents* o, const TRect* crop,
                                             bool matched)
    : reader(Access(r)), owner(o), asIs(matched) {
    try {
        format = NativeFormat(reader, crop);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the access is
        // given back here.
        reader->ReleaseAccess();
        throw;
    }
    // `format` changes with requests, so what the picture itself offers is kept apart. That lets a
    // caller drop alpha and ask for it again before the rows are made.
    nativeGray = format.gray;
    nativeAlpha = format.alpha;
}

XTiffBitmapConversion::~XTiffBitmapConversion() {
    if (rows) rows->Release();
    reader->ReleaseAccess();
}

bool XTiffBitmapConversion::AcquireProfile(TValue* out) {
    return EmbeddedProfile(reader, out);
}

bool XTiffBitmapConversion::Agree(const TTiffRowFormat& wanted, TPixelFormat* out) {
    // The rows already made keep the format they were made in.
    const bool same = wanted.gray == format.gray && wanted.alpha == format.alpha &&
                      wanted.alignment == format.alignment;
    // Sizes are not compared, because requests start from a copy of `format` and leave them alone.
    // Asking again for the agreed format still succeeds once rows exist.
    if (rows && !same) return false;
    // The limit of 1073741823 bytes leaves RowBytes room to round up within int32_t. Four channels
    // at 268435456 pixels are one byte too many.
    if (int64_t(wanted.width) * wanted.Channels() > INT32_MAX / 2) return false;
    // The object changes only now, so a refused request leaves the earlier format in force.
    format = wanted;
    Describe(format, reader->AlphaKind(), out);
    return true;
}

bool XTiffBitmapConversion::ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                                          const TValue* destinationProfile, int32_t,
                                          const TDirectColor* tint, int32_t bitsPerPixel,
                                          const CStr* name, TPixelFormat* out) {
    // Colour matching is the back end's.
    if (sourceProfile || destinationProfile) return false;
    // Changes are gathered in a copy and handed to Agree together. A negative kind, alpha or
    // bitsPerPixel sets no condition on that part.
    TTiffRowFormat wanted = format;
    if (kind == kBitmapGray) {
        // Gray rows come only from a gray picture. The test uses nativeGray, not format.gray, so a
        // gray picture switched to RGB can go back.
        if (!nativeGray) return false;
        wanted.gray = true;
    } else if (kind == kBitmapRGB) {
        // Gray shown as RGB is not colourised here.
        if (nativeGray && tint && !tint->IsBlack()) return false;
        wanted.gray = false;
    } else if (kind > 0) {
        return false;
    }
    if (alpha == 0) {
        wanted.alpha = false;
    } else if (alpha > 0) {
        // A positive code must name the kind of alpha the picture has; one kind is not converted
        // to the other.
        const int32_t own = reader->AlphaKind() == kTIFFAssociatedAlpha ? 2 : 1;
        if (!nativeAlpha || alpha != own) return false;
        wanted.alpha = true;
    }
    // This is checked against the format as changed above: RGB must be 24 bits without alpha and
    // 32 with it.
    if (bitsPerPixel > 0 && bitsPerPixel != kSampleBits * wanted.Channels()) return false;
    if (name && name->ToUTF8() != wanted.Name()) return false;
    return Agree(wanted, out);
}

bool XTiffBitmapConversion::ConvertDepth(int32_t bits, TPixelFormat* out) {
    // Rows have 8 bits a sample, so this confirms the present format and alters nothing.
    if (bits != kSampleBits) return false;
    Describe(format, reader->AlphaKind(), out);
    return true;
}

bool XTiffBitmapConversion::ConvertLayout(int32_t bitsPerPixel, const CStr* name,
                                          TPixelFormat* out) {
    // This too only confirms the agreed format, so it also works after the rows are made. A null
    // or empty name sets no condition.
    if (bitsPerPixel != kSampleBits * format.Channels()) return false;
    if (name && !name->ToUTF8().empty() && name->ToUTF8() != format.Name()) return false;
    Describe(format, reader->AlphaKind(), out);
    return true;
}

bool XTiffBitmapConversion::SetRowAlignment(int32_t alignment) {
    // Rows are aligned to a few bytes; a larger alignment would only let a row's size overflow.
    constexpr int32_t kLargestRowAlignment = 256;
    if (alignment < 0 || alignment > kLargestRowAlignment) return false;
    // An unchanged alignment succeeds even when rows exist; a different one goes through Agree,
    // which then refuses it.
    if (alignment == format.alignment) return true;
    TTiffRowFormat wanted = format;
    wanted.alignment = alignment;
    return Agree(wanted, nullptr);
}

bool XTiffBitmapConversion::GetPixelFormat(TPixelFormat* out) {
    if (!out) ThrowError(kStatusMissing);
    Describe(format, reader->AlphaKind(), out);
    return true;
}

int32_t XTiffBitmapConversion::GetResolution(float* x, float* y) {
    const TPoint resolution = reader->PictureResolution();
    // The 16.16 dots per inch become floats, 0x480000 giving 72.0.
    if (x) *x = float(resolution.x) / float(kCropOne);
    if (y) *y = float(resolution.y) / float(kCropOne);
    return kResolutionPerInch;
}

TStream* XTiffBitmapConversion::AcquirePixelStream() {
    // The first call fixes the format, as Agree refuses changes while `rows` is set. One reference
    // stays with this object, and each caller gets another on the same stream.
    if (!rows) rows = new TTiffConversionStream(reader, format);
    rows->AddRef();
    return rows;
}

void XTiffBitmapConversion::GetClassID(TGUID* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = kTiffBitmapClassID;
}

// ---- XTiffBitmap ----

XTiffBitmap::XTiffBitmap(CCPTIFFReader* r, CPictContents* o, const TRect* c, bool matched)
    : reader(Access(r)), owner(o), crop(c ? *c : TRect()), hasCrop(c != nullptr), asIs(matched) {
    try {
        format = NativeFormat(reader, c);
    } catch (...) {
        reader->ReleaseAccess();
        throw;
    }
}

XTiffBitmap::~XTiffBitmap() {
    reader->ReleaseAccess();
}

bool XTiffBitmap::AcquireProfile(TValue* out) {
    return EmbeddedProfile(reader, out);
}

IVLUnknown* XTiffBitmap::CreateConverter(const TGUID& iid) {
    if (iid != IID_IBitmapConversion) return nullptr;
    // The conversion gets the same crop and so starts from the same native format; its later
    // requests do not touch this bitmap's own. hasCrop tells a missing crop from an all-zero
    // rectangle.
    auto* made = new XTiffBitmapConversion(reader, owner, hasCrop ? &crop : nullptr, asIs);
    // The caller's reference is the one the conversion started with.
    return static_cast<IBitmapConversion*>(made);
}

bool XTiffBitmap::GetPixelFormat(TPixelFormat* out) {
    if (!out) ThrowError(kStatusMissing);
    Describe(format, reader->AlphaKind(), out);
    return true;
}

TStream* XTiffBitmap::AcquirePixelStream() {
    TempRef<IVLUnknown> made;
    // Each call makes a new conversion, so callers get separate streams. The conversion is
    // released on return, while the stream lives on through the caller's reference.
    made.Attach(CreateConverter(IID_IBitmapConversion));
    TempRef<IBitmap> converted;
    converted.Attach(static_cast<IBitmap*>(made->AcquireInterface(IID_IBitmap)));
    if (!converted.Get()) ThrowMissingInterface(IID_IBitmap);
    return converted->AcquirePixelStream();
}

void XTiffBitmap::GetClassID(TGUID* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = kTiffBitmapClassID;
}

// ---- XTiffBitmapBWInverter ----

XTiffBitmapBWInverter::XTiffBitmapBWInverter(IBitmap* bitmap) : wrapped(bitmap) {
    // The other methods and the destructor use `wrapped` without a test, so null is refused here.
    if (!wrapped) ThrowError(kStatusMissing);
    wrapped->AddRef();
}

XTiffBitmapBWInverter::~XTiffBitmapBWInverter() {
    wrapped->Release();
}

IBitmapConversion* XTiffBitmapBWInverter::WrappedConversion() {
    // The result is null when the wrapped bitmap offers no conversion, so the forwarding methods
    // below test it and then return false.
    return static_cast<IBitmapConversion*>(wrapped->AcquireInterface(IID_IBitmapConversion));
}

ICLUT* XTiffBitmapBWInverter::WrappedCLUT() {
    return static_cast<ICLUT*>(wrapped->AcquireColorTable(IID_ICLUT));
}

IVLUnknown* XTiffBitmapBWInverter::AcquireInterface(const TGUID& iid) {
    // Only what the wrapped bitmap offers too.
    if (iid == IID_ICLUT || iid == IID_IBitmapConversion || iid == IID_IBitmapCreateConverter) {
        TempRef<IVLUnknown> offered;
        offered.Attach(iid == IID_ICLUT ? static_cast<IVLUnknown*>(WrappedCLUT())
                                        : wrapped->AcquireInterface(iid));
        if (!offered.Get()) return nullptr;
    }
    // IVLUnknown is answered through the IBitmap base, so each request for it gives the same
    // pointer.
    if (iid == IID_IVLUnknown || iid == IID_IBitmap) {
        AddRef();
        return static_cast<IBitmap*>(this);
    }
    IVLUnknown* found = XBase::AcquireInterface(iid);
    // Interfaces the inverter lacks come from the wrapped object, and calls through them bypass
    // the inversion.
    return found ? found : wrapped->AcquireInterface(iid);
}

int32_t XTiffBitmapBWInverter::Count() {
    TempRef<ICLUT> clut(WrappedCLUT());
    return clut.Get() ? clut->Count() : 0;
}

int32_t XTiffBitmapBWInverter::ColorKind() {
    TempRef<ICLUT> clut(WrappedCLUT());
    return clut.Get() ? clut->ColorKind() : kCLUTEntryNone;
}

int32_t XTiffBitmapBWInverter::AlphaCount() {
    TempRef<ICLUT> clut(WrappedCLUT());
    return clut.Get() ? clut->AlphaCount() : 0;
}

int32_t XTiffBitmapBWInverter::ChannelCount() {
    TempRef<ICLUT> clut(WrappedCLUT());
    return clut.Get() ? clut->ChannelCount() : 0;
}

int32_t XTiffBitmapBWInverter::GetEntries(int32_t first, int32_t count, float* out) {
    TempRef<ICLUT> clut(WrappedCLUT());
    if (!clut.Get()) return 0;
    const int32_t got = clut->GetEntries(first, count, out);
    // Without a buffer there is only a count to return, and a negative one becomes 0.
    if (!out || got <= 0) return std::max(got, 0);
    // Each component of the entries is inverted: 2 entries of 3 channels are 6 values, and 0.25
    // becomes 0.75.
    const int64_t values = int64_t(got) * clut->ChannelCount();
    for (int64_t i = 0; i < values; ++i)
        out[i] = 1.0f - out[i];
    return got;
}

IVLUnknown* XTiffBitmapBWInverter::AcquireColorTable(const TGUID& iid) {
    if (iid != IID_ICLUT) return wrapped->AcquireColorTable(iid);
    // The table handed out is this object, so that entries are read through GetEntries; the
    // wrapped table would give them uninverted.
    return AcquireInterface(IID_ICLUT);
}

bool XTiffBitmapBWInverter::ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                                          const TValue* destinationProfile, int32_t intent,
                                          const TDirectColor* tint, int32_t bitsPerPixel,
                                          const CStr* name, TPixelFormat* out) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    // The wrapped conversion judges the request and keeps the agreed format, as the inverter
    // stores none itself.
    return conversion.Get() &&
           conversion->ConvertFormat(kind, alpha, sourceProfile, destinationProfile, intent, tint,
                                     bitsPerPixel, name, out);
}

bool XTiffBitmapBWInverter::MatchProfiles(const TValue* source, const TValue* destination,
                                          int32_t intent, int32_t bitsPerPixel, const CStr* name,
                                          TPixelFormat* out) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    return conversion.Get() &&
           conversion->MatchProfiles(source, destination, intent, bitsPerPixel, name, out);
}

bool XTiffBitmapBWInverter::ConvertDepth(int32_t bits, TPixelFormat* out) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    return conversion.Get() && conversion->ConvertDepth(bits, out);
}

bool XTiffBitmapBWInverter::ConvertLayout(int32_t bitsPerPixel, const CStr* name,
                                          TPixelFormat* out) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    return conversion.Get() && conversion->ConvertLayout(bitsPerPixel, name, out);
}

bool XTiffBitmapBWInverter::SetRowAlignment(int32_t alignment) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    return conversion.Get() && conversion->SetRowAlignment(alignment);
}

IVLUnknown* XTiffBitmapBWInverter::CreateConverter(const TGUID& iid) {
    TempRef<IBitmap> bitmap(AcquireConvertedBitmap(wrapped, iid));
    // The converted bitmap is wrapped in a new inverter, so the inversion carries over to it. That
    // inverter takes its own reference, and the TempRef gives up this one.
    if (!bitmap.Get()) return nullptr;
    // The caller's reference is the one the inverter started with.
    return static_cast<IBitmapConversion*>(new XTiffBitmapBWInverter(bitmap.Get()));
}

TStream* XTiffBitmapBWInverter::AcquirePixelStream() {
    TempRef<TStream> rows(wrapped->AcquirePixelStream());
    // A null stream is passed on as null, not wrapped.
    if (!rows.Get()) return nullptr;
    // One sample a pixel and no alpha: every byte is swapped.
    return new CCMYK32Inverter(rows.Get());
}
