/*
 * Draws a JPEG picture on a focus as a column of bitmap shapes, one stripe of rows at a time, and
 * prepares a libjpeg compressor that writes into a stream. Draw brackets its loop over DrawStripe
 * with StartDecompress and EndDecompress. DrawStripe takes the next rows from the running
 * decompression, so stripes have to be asked for in order from 0. On the writer's side Setup
 * installs callbacks that lend libjpeg the stream's own write buffer and then report how much of
 * it was filled.
 */
#include "pictures/jpeg/jpeg_reader.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "pictures/jpeg/jpeg_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <jerror.h>

namespace Sorvex {

TClass CSorvexJPEGReader::sClass(kCSorvexJPEGReaderClassTag, kCObjectClassTag, 0,
                                 &CSorvexJPEGReader::RegisterClass);
TClass CSorvexJPEGWriter::sClass(kCSorvexJPEGWriterClassTag, kCObjectClassTag, 0,
                                 &CSorvexJPEGWriter::RegisterClass);

namespace {

// The stripe bitmap's pixel format of the decompressor's output.
int32_t StripeFormat(J_COLOR_SPACE space) {
    switch (space) {
    case JCS_GRAYSCALE:
        return kStripeFormatGray;
    case JCS_RGB:
    case JCS_EXT_BGR:
        return kStripeFormatRGB;
    case JCS_CMYK:
        return kStripeFormatCMYK;
    default:
        ThrowError(kJPEGNoKind);
    }
}

} // namespace

CSorvexJPEGReader::CSorvexJPEGReader(const CObject* owner) : CObject(owner) {}

CSorvexJPEGReader::~CSorvexJPEGReader() {
    if (bitmap) bitmap->Release();
}

void CSorvexJPEGReader::Setup() {
    state |= kJPEGReaderSetUp;
}

void CSorvexJPEGReader::SetJPEGStream(TStream* stream) {
    Setup();
    if (bitmap && bitmap->Stream() == stream) return;
    state = static_cast<uint16_t>(state & ~kJPEGReaderHasBitmap);
    auto* made = new XJPEGBitmap(stream, nullptr, 0);
    // The old bitmap goes only once the new one exists, so an exception from the constructor
    // leaves the member pointing at a live object.
    if (bitmap) bitmap->Release();
    bitmap = made;
    state |= kJPEGReaderHasBitmap;
}

void CSorvexJPEGReader::JPEGSize(TPoint* size) {
    Setup();
    if (!bitmap || !size) return;
    // 16.16 reaches to 32767: larger sizes stop there.
    const auto fixed = [](int32_t v) {
        return static_cast<int32_t>(std::min<int64_t>(int64_t(v) << 16, INT32_MAX));
    };
    *size = TPoint{fixed(bitmap->Width()), fixed(bitmap->Height())};
}

// Rows are padded to a multiple of four bytes: 101 pixels of 3 components take 303 bytes and
// become 304, and RowsPerStripe then gets 32767 / 304 = 107. The caller has to make sure that a
// bitmap is set.
int32_t CSorvexJPEGReader::StripeRowBytes() const {
    const int64_t bytes = int64_t(bitmap->Components()) * bitmap->Width();
    return static_cast<int32_t>((bytes + 3) & ~int64_t(3));
}

int32_t CSorvexJPEGReader::RowsPerStripe() const {
    if (!bitmap) return 0;
    // A row longer than a stripe is a stripe of its own.
    return std::max(kJPEGStripeBytes / std::max(StripeRowBytes(), 1), 1);
}

void CSorvexJPEGReader::Draw(TPoint* where, IFocus* focus, uint16_t options) {
    if (!focus || focus->IsPrinting()) return;
    Setup();
    if (!(state & kJPEGReaderHasBitmap) || !bitmap) return;
    bitmap->StartDecompress();
    TPoint at = where ? *where : TPoint{0, 0};
    try {
        for (int32_t stripeIndex = 0; DrawStripe(stripeIndex, &at, focus, options); ++stripeIndex) {
        }
    } catch (...) {
        bitmap->EndDecompress();
        throw;
    }
    bitmap->EndDecompress();
}

bool CSorvexJPEGReader::DrawStripe(int32_t stripeIndex, TPoint* where, IFocus* focus, uint16_t) {
    if (!bitmap || !focus || !where || stripeIndex < 0) return false;
    const int32_t rowSize = StripeRowBytes();
    const int64_t perStripe = RowsPerStripe();
    const int64_t height = bitmap->Height();
    // Rows count from 1 here. With 250 rows and 107 to a stripe, stripe 2 runs from 215 to 250 and
    // has 36 rows. The index settles just the row count, as ReadScanlines is told no position.
    const int64_t first = int64_t(stripeIndex) * perStripe + 1;
    if (first > height) return false;
    const int64_t last = std::min(first + perStripe - 1, height);
    const auto rows = static_cast<int32_t>(last - first + 1);
    const int32_t format = StripeFormat(bitmap->Decompressor()->out_color_space);
    stripe.SetSize(rows * rowSize);
    const int32_t got = bitmap->ReadScanlines(stripe.Data(), rows, rowSize);
    // The buffer is reused, so rows that the decompressor did not deliver are zeroed; otherwise
    // they could show pixels of the preceding stripe.
    if (got < rows)
        std::memset(stripe.Data() + int64_t(got) * rowSize, 0, size_t(rows - got) * rowSize);
    // The shape takes the record and its pixels over.
    auto* record = new (SiMalloc(sizeof(TBitmap))) TBitmap{};
    record->pixels = SiMalloc(static_cast<uint32_t>(rows * rowSize));
    std::memcpy(record->pixels, stripe.Data(), size_t(rows) * rowSize);
    record->ownsPixels = 1;
    record->width = bitmap->Width();
    record->height = rows;
    record->rowBytes = rowSize;
    record->depth = static_cast<int16_t>(8 * bitmap->Components());
    record->colorKind = format;
    record->position = *where;
    RShape shape;
    try {
        shape.SetBitmap(record, kShapeTakeOver);
    } catch (...) {
        // SetBitmap did not take the record over, so both blocks are still ours to free; after a
        // successful call they belong to the shape.
        Free(record->pixels);
        Free(record);
        throw;
    }
    focus->DrawShape(shape);
    if (last >= height) return false;
    // The position is 16.16, so 107 rows add 107 * 65536, summed in 64 bits and held at the 32-bit
    // limits instead of wrapping. After the last stripe `where` stays as it was.
    const int64_t y = int64_t(where->y) + int64_t(rows) * 65536;
    where->y = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    return true;
}

// The writer.

namespace {

using TDestination = CSorvexJPEGWriter::TDestination;

TDestination* DestinationOf(j_compress_ptr info) {
    return reinterpret_cast<TDestination*>(info->dest);
}

// Hands libjpeg the stream's write buffer; an unwritable stream gives it none, and libjpeg's
// next write then fails through its error exit.
bool GiveBuffer(j_compress_ptr info) {
    TDestination* d = DestinationOf(info);
    void* buffer = nullptr;
    int32_t n = 0;
    try {
        // Stream exceptions stop here and become a count of 0, as they must not unwind through
        // libjpeg's C frames.
        if (d->stream) n = d->stream->AccessWriteBuffer(&buffer);
    } catch (CException* e) {
        e->Release();
        n = 0;
    }
    d->given = n;
    d->base.next_output_byte = static_cast<JOCTET*>(buffer);
    d->base.free_in_buffer = n > 0 ? static_cast<size_t>(n) : 0;
    return n > 0;
}

// Tells the stream how many bytes of its write buffer libjpeg filled.
bool Commit(j_compress_ptr info) {
    TDestination* d = DestinationOf(info);
    // What libjpeg used is what it was given less what is still free: 4096 given with 1000 free
    // makes 3096. Clearing `given` keeps a second call from reporting the same bytes again.
    const auto used = static_cast<int32_t>(d->given - int32_t(d->base.free_in_buffer));
    d->given = 0;
    try {
        if (d->stream && used > 0) d->stream->WrittenBytesOfAccess(used);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    return true;
}

void InitDestination(j_compress_ptr info) {
    TDestination* d = DestinationOf(info);
    try {
        if (d->stream) d->stream->SetPos(0);
    } catch (CException* e) {
        e->Release();
    }
    GiveBuffer(info);
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
    TDestination* d = DestinationOf(info);
    // libjpeg calls this when the whole buffer is used, and its free count is not to be relied on
    // then; 0 makes Commit report everything that was given.
    d->base.free_in_buffer = 0;
    if (!Commit(info) || !GiveBuffer(info)) ERREXIT(info, JERR_FILE_WRITE);
    return TRUE;
}

void TermPictureDestination(j_compress_ptr info) {
    if (!Commit(info)) ERREXIT(info, JERR_FILE_WRITE);
}

void StepCreateCompress(void* info) {
    jpeg_CreateCompress(static_cast<j_compress_ptr>(info), JPEGLibrary::kLibraryVersion,
                        sizeof(jpeg_compress_struct));
}

} // namespace

CSorvexJPEGWriter::CSorvexJPEGWriter(const CObject* owner) : CObject(owner) {}

CSorvexJPEGWriter::~CSorvexJPEGWriter() {
    if (state & kJPEGWriterCreated) jpeg_destroy_compress(&compressor);
    if (destination.stream) destination.stream->Release();
}

void CSorvexJPEGWriter::Setup() {
    if (state & kJPEGWriterSetUp) return;
    // The error manager has to be in place before the create step, which can already fail through
    // it. The destination is set afterwards because jpeg_CreateCompress clears most of the record.
    compressor.err = JPEGLibrary::SetupErrorManager(&error);
    if (!JPEGLibrary::RunStep(&error, StepCreateCompress, &compressor)) {
        // Destroyed here because the created bit is still off and the destructor would pass the
        // compressor by.
        jpeg_destroy_compress(&compressor);
        ThrowError(kJPEGError);
    }
    state |= kJPEGWriterSetUp | kJPEGWriterCreated;
    destination.base = jpeg_destination_mgr{};
    destination.base.init_destination = InitDestination;
    destination.base.empty_output_buffer = EmptyOutputBuffer;
    destination.base.term_destination = TermPictureDestination;
    compressor.dest = &destination.base;
}

void CSorvexJPEGWriter::WriteDataToStream(TStream* stream, CView*, int16_t, TPoint*, uint16_t) {
    Setup();
    // Adding the new reference before dropping the old one keeps the stream alive when the same
    // one is passed again.
    if (stream) stream->AddRef();
    if (destination.stream) destination.stream->Release();
    destination.stream = stream;
}

} // namespace Sorvex
