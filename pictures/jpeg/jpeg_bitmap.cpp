/*
 * Presents a JPEG stream as a bitmap whose rows libjpeg decompresses in order and on demand.
 * SetStream makes the decompressor, takes the stream, reads the header and settles the pixel kind;
 * StartDecompress and ReadScanlines then yield rows, and ReadRows fills a buffer through them. The
 * libjpeg steps go through RunStep as small functions, so that a library error comes back as a
 * false result and is turned into an exception or a clean-up. The state bits tell whether the
 * decompressor exists, has read a header, has started or has ended. Cropping and pixel conversion
 * are left to the converter object.
 */
#include "pictures/jpeg/jpeg_bitmap.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "core/numeric/integer_helpers.h"
#include "core/strings/str.h"
#include "pictures/jpeg/jpeg_conversion.h"
#include "pictures/jpeg/jpeg_markers.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Sorvex {

static_assert(JPEG_LIB_VERSION == JPEGLibrary::kLibraryVersion,
              "the decompressor is made for libjpeg release 62");

namespace {

// The libjpeg steps; each holds nothing with a destructor, since the error exit's long jump
// passes over it.
void StepCreate(void* info) {
    jpeg_CreateDecompress(static_cast<j_decompress_ptr>(info), JPEGLibrary::kLibraryVersion,
                          sizeof(jpeg_decompress_struct));
}

void StepSetProcessors(void* info) {
    auto* d = static_cast<j_decompress_ptr>(info);
    jpeg_set_marker_processor(d, kJPEGMarkerAPP10, ReadHighWaterMarker);
    jpeg_set_marker_processor(d, kJPEGMarkerAPP2, RecordSegmentMarker);
    jpeg_set_marker_processor(d, kJPEGMarkerAPP13, RecordSegmentMarker);
}

// A step function takes a single pointer, so the decompressor and the room for the result travel
// together in one struct on the caller's stack.
struct THeaderStep {
    j_decompress_ptr info;
    int result;
};

void StepReadHeader(void* context) {
    auto* step = static_cast<THeaderStep*>(context);
    // TRUE makes a stream that holds only tables and no picture a libjpeg error, so it fails like
    // other damaged input.
    step->result = jpeg_read_header(step->info, TRUE);
}

void StepStart(void* info) {
    jpeg_start_decompress(static_cast<j_decompress_ptr>(info));
}

// `got` is the number of rows libjpeg delivered, which may be less than `count`.
struct TScanStep {
    j_decompress_ptr info;
    JSAMPARRAY rows;
    JDIMENSION count;
    JDIMENSION got;
};

void StepScan(void* context) {
    auto* step = static_cast<TScanStep*>(context);
    step->got = jpeg_read_scanlines(step->info, step->rows, step->count);
}

void StepFinish(void* info) {
    jpeg_finish_decompress(static_cast<j_decompress_ptr>(info));
}

// Puts the decompressor back to its idle state without freeing it, so it can read another header.
void StepAbort(void* info) {
    jpeg_abort_decompress(static_cast<j_decompress_ptr>(info));
}

// The bitmap service's JPEG creator makes its bitmaps here.
IVLUnknown* MakeJPEGBitmap(TStream* stream, const TBitmapCrop* crop, uint16_t creationFlag,
                           const TGUID& iid) {
    // AcquireInterface adds a reference for the caller and the creating one is dropped below, so
    // the caller owns the only one left. An unsupported interface gives null.
    auto* bitmap = new XJPEGBitmap(stream, crop, creationFlag);
    IVLUnknown* answer = bitmap->AcquireInterface(iid);
    bitmap->Release(); // gone when it offers no such interface
    return answer;
}

// The constructor of this static object registers the maker during static initialization; nothing
// has to call it.
struct TJPEGBitmapMakerInstaller {
    TJPEGBitmapMakerInstaller() { SetJPEGBitmapMaker(MakeJPEGBitmap); }
} sJPEGBitmapMakerInstaller;

} // namespace

// The RGB kind is called "bgr" because SetStream asks libjpeg for blue first.
const char* JPEGKindName(int32_t kind) {
    switch (kind) {
    case kBitmapGray:
        return "g";
    case kBitmapRGB:
        return "bgr";
    case kBitmapCMYK:
        return "cmyk";
    case kBitmapLab:
        return "lab";
    case kBitmapLab2:
        return "lablh";
    default:
        ThrowError(kJPEGNoKind);
    }
}

// This is also the number of bytes per pixel, as components are 8 bits wide. RowBytes,
// GetPixelFormat and the size limit in SetStream rest on it.
int32_t JPEGKindComponents(int32_t kind) {
    switch (kind) {
    case kBitmapGray:
        return 1;
    case kBitmapCMYK:
        return 4;
    case kBitmapRGB:
    case kBitmapLab:
    case kBitmapLab2:
        return 3;
    default:
        ThrowError(kJPEGNoKind);
    }
}

XJPEGBitmap::XJPEGBitmap(TStream* jpeg, const TBitmapCrop* cropRect, uint16_t flag)
    : creationFlag(flag) {
    if (cropRect) crop = *cropRect;
    try {
        SetStream(jpeg);
    } catch (...) {
        // No destructor runs for an object whose constructor throws, so the clean-up of
        // ~XJPEGBitmap is repeated here.
        EndAndDestroy();
        if (source.stream) source.stream->Release();
        source.stream = nullptr;
        if (markers) markers->Release();
        markers = nullptr;
        throw;
    }
}

XJPEGBitmap::~XJPEGBitmap() {
    EndAndDestroy();
    if (source.stream) source.stream->Release();
    if (markers) markers->Release();
}

// Each interface is a different base of the object, so the cast must name the right one before the
// pointer is returned as IVLUnknown. A cropped bitmap does not offer IJPEGAccess, since the JPEG
// stream holds the whole picture.
IVLUnknown* XJPEGBitmap::AcquireInterface(const TGUID& iid) {
    IVLUnknown* found = nullptr;
    if (iid == IID_IVLUnknown || iid == IID_IBitmap)
        found = static_cast<IBitmap*>(this);
    else if (iid == IID_IClipPath)
        found = static_cast<IClipPath*>(this);
    else if (iid == IID_IColorProfile)
        found = static_cast<IColorProfile*>(this);
    else if (iid == IID_IJPEGAccess && !crop)
        found = static_cast<IJPEGAccess*>(this);
    else if (iid == IID_IBitmapCreateConverter)
        found = static_cast<IBitmapCreateConverter*>(this);
    if (found) AddRef();
    return found;
}

int32_t XJPEGBitmap::AddRef() {
    return ++refCount;
}

int32_t XJPEGBitmap::Release() {
    // The count is kept in a local because the member is gone after the delete.
    const int32_t count = --refCount;
    if (count == 0) delete this;
    return count;
}

// libjpeg.

void XJPEGBitmap::Failed() {
    // The bits are cleared together with the destruction, so a later Run throws instead of using a
    // destroyed decompressor and the destructor does not destroy it twice.
    if (state & kJPEGStateCreated) jpeg_destroy_decompress(&decompressor);
    state = static_cast<uint16_t>(state & ~(kJPEGStateCreated | kJPEGStateStarted));
    ThrowError(kJPEGError);
}

// Runs one step and returns only when it succeeded. On a libjpeg error the decompressor is
// destroyed and kJPEGError thrown, so callers need no check of their own.
void XJPEGBitmap::Run(void (*step)(void* context), void* context) {
    if (!(state & kJPEGStateCreated)) ThrowError(kJPEGError);
    if (!JPEGLibrary::RunStep(&error, step, context)) Failed();
}

void XJPEGBitmap::EnsureCreated() {
    if (state & kJPEGStateCreated) return;
    source = JPEGLibrary::TSource{};
    decompressor = jpeg_decompress_struct{};
    // The error manager must be in place before the create step, because libjpeg reports errors in
    // creation through it too.
    decompressor.err = JPEGLibrary::SetupErrorManager(&error);
    if (!JPEGLibrary::RunStep(&error, StepCreate, &decompressor)) {
        // libjpeg could not set itself up; what it made is gone with its pools.
        jpeg_destroy_decompress(&decompressor);
        ThrowError(kJPEGError);
    }
    state |= kJPEGStateSetUp | kJPEGStateCreated;
    // The marker processors are plain functions that get only the decompressor; this pointer leads
    // them back to the bitmap.
    decompressor.client_data = this;
    // A hostile picture cannot make libjpeg take more than this.
    decompressor.mem->max_memory_to_use = JPEGLibrary::kLibraryMemoryLimit;
    JPEGLibrary::InstallSource(&decompressor, &source, nullptr);
    resolution.hRes = 0;
}

// Ends a running decompression and does nothing when none was started. It does not throw on a
// libjpeg failure: the decompressor is destroyed instead, and callers that go on need
// EnsureCreated.
void XJPEGBitmap::EndDecompress() {
    if (!(state & kJPEGStateStarted)) return;
    state = static_cast<uint16_t>((state & ~kJPEGStateStarted) | kJPEGStateEnded);
    if (!(state & kJPEGStateCreated)) return;
    // libjpeg accepts a finish only after the last row was read; stopping earlier, say at row 10
    // of 100, needs an abort.
    const bool allRead = decompressor.output_scanline >= decompressor.output_height;
    if (!JPEGLibrary::RunStep(&error, allRead ? StepFinish : StepAbort, &decompressor)) {
        jpeg_destroy_decompress(&decompressor);
        state = static_cast<uint16_t>(state & ~kJPEGStateCreated);
    }
}

void XJPEGBitmap::EndAndDestroy() {
    EndDecompress();
    if (state & kJPEGStateCreated) jpeg_destroy_decompress(&decompressor);
    state = static_cast<uint16_t>(state & ~(kJPEGStateCreated | kJPEGStateStarted));
}

// Switches to another stream, or rewinds the current one after its decompression ended. The same
// stream with a header read and not ended is left alone, so rows already read are not read again.
// Null just lets go of the old stream and its markers.
void XJPEGBitmap::SetStream(TStream* stream) {
    if (stream && stream == source.stream && (state & kJPEGStateHeaderRead) &&
        !(state & kJPEGStateEnded))
        return;
    EnsureCreated();
    const bool hadHeader = state & kJPEGStateHeaderRead;
    state = static_cast<uint16_t>(state & ~kJPEGStateHeaderRead);
    EndDecompress();
    EnsureCreated(); // a failed ending destroyed the decompressor
    // A decompressor that read a header goes back to its start for the next one.
    if (hadHeader) Run(StepAbort, &decompressor);
    state = static_cast<uint16_t>(state & ~kJPEGStateEnded);
    // The stream may be the one held now: it is held on until the new one is.
    if (stream) stream->AddRef();
    // This reference is dropped on every way out, exceptions included; the one added further down
    // belongs to source.stream.
    TempRef<TStream> incoming(stream);
    // What the previous picture left is cleared before the header is read, since the marker
    // processors run during that read and may fill it anew.
    kind = 0;
    resolution = TPhShopResolutionInfo{};
    hasProfile = false;
    if (source.stream) source.stream->Release();
    source.stream = nullptr;
    if (markers) markers->Release();
    markers = nullptr;
    if (!stream) return;
    stream->AddRef();
    JPEGLibrary::InstallSource(&decompressor, &source, stream);
    markers = new CFixedList(nullptr, kJPEGSegmentEntrySize, 0, 0, 0, 0);
    // The processors must be set before the header is read, because that is when libjpeg meets
    // these markers.
    Run(StepSetProcessors, &decompressor);
    THeaderStep header{&decompressor, 0};
    Run(StepReadHeader, &header);
    if (header.result != JPEG_HEADER_OK || decompressor.image_width == 0 ||
        decompressor.image_height == 0)
        Failed();
    const int components = decompressor.num_components;
    // After the header libjpeg proposes an output space: YCbCr files come as RGB and YCCK files as
    // CMYK. A space it does not know ends in the default case and is refused.
    switch (decompressor.out_color_space) {
    case JCS_GRAYSCALE:
        if (components != 1) ThrowError(kJPEGNoKind);
        kind = kBitmapGray;
        break;
    case JCS_RGB:
        if (components != 3) ThrowError(kJPEGNoKind);
        // The kind was cleared before the read, so a Lab kind here comes from a marker met in the
        // header.
        if (kind == kBitmapLab || kind == kBitmapLab2) {
            // Lab data: the three channels as they are stored.
            decompressor.jpeg_color_space = JCS_UNKNOWN;
            decompressor.out_color_space = JCS_UNKNOWN;
        } else {
            // JCS_EXT_BGR is an extension of libjpeg-turbo; it makes the library write the bytes
            // in bitmap order, with no swap afterwards.
            kind = kBitmapRGB;
            decompressor.out_color_space = JCS_EXT_BGR;
        }
        break;
    case JCS_CMYK:
        if (components != 4) ThrowError(kJPEGNoKind);
        kind = kBitmapCMYK;
        break;
    default:
        ThrowError(kJPEGNoKind);
    }
    // The header's sizes come from outside: a picture claiming more than the limit is refused
    // before anything is decompressed.
    if (uint64_t(decompressor.image_width) * decompressor.image_height * Components() >
        JPEGLibrary::kLargestPictureBytes)
        Failed();
    ReadExtras();
    // Set last, so that after a throw above StartDecompress refuses to run and SetStream does not
    // take its early return.
    state |= kJPEGStateHeaderRead;
}

// Looks for the resolution and the colour profile. An exception skips what is left of the lookup,
// but a resolution already read is kept.
void XJPEGBitmap::ReadExtras() {
    try {
        TempRef<TStream> block(AcquirePhotoshopBlock());
        if (block) {
            TempRef<XPhShopImgRsrcHandler> handler(new XPhShopImgRsrcHandler(block.Get()));
            handler->ReadResolutionInfo(&resolution);
        }
        TempRef<TStream> profile(new CJpegICCProfileStream(this));
        hasProfile = profile->EoF() > 0;
    } catch (CException* e) {
        e->Release(); // the picture is read without them
    }
    // Without a usable Photoshop resolution the density from libjpeg is taken, in 16.16 fixed
    // point: 300 becomes 300 * 65536 = 19660800, which GetResolution turns back into 300.0.
    if (resolution.hRes <= 0) {
        const int16_t unit = decompressor.density_unit;
        resolution.hResUnit = resolution.vResUnit = unit;
        resolution.hRes = int32_t(static_cast<int16_t>(decompressor.X_density)) * 65536;
        resolution.vRes = int32_t(static_cast<int16_t>(decompressor.Y_density)) * 65536;
        resolution.widthUnit = resolution.heightUnit = 1;
    }
}

// Tries the Photoshop 3 identifier before the 2.5 one and returns the first block that is not
// empty. The caller owns the stream; null means there is neither.
TStream* XJPEGBitmap::AcquirePhotoshopBlock() {
    static constexpr struct {
        const char* identifier;
        uint16_t length;
    } kIdentifiers[] = {{kPhotoshop3Identifier, sizeof kPhotoshop3Identifier},
                        {kPhotoshop25Identifier, sizeof kPhotoshop25Identifier}};
    for (const auto& id : kIdentifiers) {
        auto* block = new CJpegAPPMarkerStream(this, kJPEGMarkerAPP13, id.identifier, id.length);
        if (block->EoF() > 0) return block;
        block->Release();
    }
    return nullptr;
}

int32_t XJPEGBitmap::Components() const {
    return JPEGKindComponents(kind);
}

// Can be called before every read, as it does nothing while a decompression is running.
void XJPEGBitmap::StartDecompress() {
    if (state & kJPEGStateStarted) return;
    // An ended decompression cannot go on, so the header is read again and the rows start from the
    // top.
    if (state & kJPEGStateEnded) SetStream(source.stream);
    if (!(state & kJPEGStateHeaderRead)) ThrowError(kJPEGError);
    Run(StepStart, &decompressor);
    state |= kJPEGStateStarted;
}

// Reads up to `rows` rows from where the last call stopped and returns how many came, which is
// fewer at the end of the picture. Rows are `stride` bytes apart in the buffer.
int32_t XJPEGBitmap::ReadScanlines(uint8_t* buffer, int32_t rows, int32_t stride) {
    if (rows <= 0) return 0;
    if (!buffer) ThrowError(kStatusMissing);
    StartDecompress();
    // libjpeg names the number of rows it delivers most efficiently at once; it is held to 1 to 8,
    // the size of `pointers`. With a batch of 4, ten rows are asked for as 4, 4 and 2.
    const int32_t batch = MinMax(1, decompressor.rec_outbuf_height, 8);
    JSAMPROW pointers[8];
    int32_t done = 0;
    while (done < rows && decompressor.output_scanline < decompressor.output_height) {
        const int32_t n = std::min(batch, rows - done);
        for (int32_t i = 0; i < n; ++i)
            pointers[i] = buffer + int64_t(done + i) * stride;
        TScanStep step{&decompressor, pointers, JDIMENSION(n), 0};
        Run(StepScan, &step);
        // No rows without an error means no progress; without this the loop would never end.
        if (step.got == 0) break;
        done += static_cast<int32_t>(step.got);
    }
    return done;
}

// Fills the buffer with whole rows only. For an RGB picture 100 pixels wide a row is 300 bytes, so
// 1000 bytes take 3 rows and the last 100 bytes stay untouched.
void XJPEGBitmap::ReadRows(int64_t byteCount, void* buffer) {
    if (byteCount <= 0) return;
    if (!buffer) ThrowError(kStatusMissing);
    const int64_t rowBytes = RowBytes();
    if (rowBytes <= 0) ThrowError(kJPEGError);
    const int64_t rows = std::min<int64_t>(byteCount / rowBytes, Height());
    auto* bytes = static_cast<uint8_t*>(buffer);
    const int32_t got = ReadScanlines(bytes, static_cast<int32_t>(rows), int32_t(rowBytes));
    // Rows the picture did not give stay defined.
    if (got < rows) std::memset(bytes + got * rowBytes, 0, size_t((rows - got) * rowBytes));
}

// IBitmap.

bool XJPEGBitmap::GetPixelFormat(TPixelFormat* out) {
    if (!out) return false;
    out->kind = kind;
    out->alpha = 0;
    out->bitsPerComponent = 8;
    // For example 32 bits for CMYK and 24 for RGB or Lab.
    out->bitsPerPixel = 8 * Components();
    if (out->name) *out->name = JPEGKindName(kind);
    return true;
}

// The size is that of the whole picture, even when a crop is set; the crop is only handed to the
// converter.
int32_t XJPEGBitmap::Width() {
    return static_cast<int32_t>(decompressor.image_width);
}

int32_t XJPEGBitmap::Height() {
    return static_cast<int32_t>(decompressor.image_height);
}

// Rows are packed, with no padding at the end: 101 RGB pixels give 303 bytes.
int32_t XJPEGBitmap::RowBytes() {
    return Components() * Width();
}

IVLUnknown* XJPEGBitmap::AcquireColorTable(const TGUID&) {
    return nullptr;
}

// Returns the unit of the two values. When it is neither inch nor centimetre the numbers say
// nothing about size, so x and y are left as they were.
int32_t XJPEGBitmap::GetResolution(float* x, float* y) {
    const int16_t unit = resolution.hResUnit != 0 ? resolution.hResUnit : resolution.vResUnit;
    if (unit != kResolutionPerInch && unit != kResolutionPerCentimetre) return kResolutionUnknown;
    if (x) *x = static_cast<float>(resolution.hRes) / 65536.0f;
    if (y) *y = static_cast<float>(resolution.vRes) / 65536.0f;
    return unit;
}

bool XJPEGBitmap::IsColorMatched() {
    return creationFlag != 0;
}

// The pixels come from a conversion object and not from this decompressor, so rows being read with
// ReadScanlines are not disturbed. Null when there is no stream to convert.
TStream* XJPEGBitmap::AcquirePixelStream() {
    TempRef<IVLUnknown> converter(CreateConverter(IID_IBitmapConversion));
    if (!converter) return nullptr;
    TempRef<IBitmap> bitmap(static_cast<IBitmap*>(converter->AcquireInterface(IID_IBitmap)));
    if (!bitmap) return nullptr;
    return bitmap->AcquirePixelStream();
}

void XJPEGBitmap::GetClassID(TGUID* out) {
    if (!out) ThrowError(kStatusMissing);
    *out = kJPEGSourceFormat;
}

// Refused for a cropped bitmap for the same reason as in AcquireInterface: the native data would
// show the whole picture.
IVLUnknown* XJPEGBitmap::AcquireNative(const TGUID& iid) {
    if (crop || iid != IID_IJPEGAccess) return nullptr;
    AddRef();
    return static_cast<IJPEGAccess*>(this);
}

bool XJPEGBitmap::IsOpaque() {
    return true;
}

bool XJPEGBitmap::CanWriteAs(const TGUID&) {
    return false;
}

int32_t XJPEGBitmap::WriteAs(TStream*, const TGUID&, const TRecord&) {
    return 0;
}

// The other interfaces.

TCubics* XJPEGBitmap::AcquireClipPath() {
    try {
        TempRef<TStream> block(AcquirePhotoshopBlock());
        if (!block) return nullptr;
        TempRef<XPhShopImgRsrcHandler> handler(new XPhShopImgRsrcHandler(block.Get()));
        return handler->AcquireClipPath();
    } catch (CException* e) {
        // A damaged Photoshop block counts as having no clip path; the picture itself stays
        // usable.
        e->Release();
    }
    return nullptr;
}

// With a null `out` this only asks whether there is a profile, as found by ReadExtras when the
// header was read.
bool XJPEGBitmap::AcquireProfile(TValue* out) {
    if (!hasProfile) return false;
    if (!out) return true;
    TempRef<TStream> profile(new CJpegICCProfileStream(this));
    if (profile->EoF() > 0) out->Set(profile.Get(), kTStreamClassTag);
    return true;
}

// Hands out the very stream the decompressor reads from, not a copy, with a reference for the
// caller.
TStream* XJPEGBitmap::AcquireJPEGStream() {
    if (source.stream) source.stream->AddRef();
    return source.stream;
}

// The Adobe marker matters because Adobe programs customarily store CMYK values inverted. YCCK
// files count too, as libjpeg gives them out as CMYK.
bool XJPEGBitmap::IsAdobeCMYK() {
    return decompressor.out_color_space == JCS_CMYK && decompressor.saw_Adobe_marker;
}

// The conversion is built on the source stream, with the crop and the creation flag passed on; a
// null crop means the whole picture. The caller owns the new object.
IVLUnknown* XJPEGBitmap::CreateConverter(const TGUID& iid) {
    if (iid != IID_IBitmapConversion || !source.stream) return nullptr;
    auto* conversion =
        new XJPEGBitmapConversion(source.stream, crop ? &*crop : nullptr, creationFlag);
    return static_cast<IBitmapConversion*>(conversion);
}

} // namespace Sorvex
