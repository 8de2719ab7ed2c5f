/*
 * Serves bitmap pixels as two byte streams that run forward through their rows. The first joins 54
 * prepared header bytes to pixel rows that the bitmap info's callback supplies one band at a time;
 * position is the place in the file, while bandStart and bandSize give the span of pixel bytes now
 * in memory. Bands are produced forwards, so going back means starting them again. The second
 * locks groups of rows, packs them into its own chunk and serves reads from there until the chunk
 * is used up.
 */
#include "graphics/gdiplus/bitmap_streams.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "graphics/shapes/shape.h"
#include "host/graphics/graphics_bitmap.h"

#include <algorithm>
#include <cstring>

namespace Sorvex::Win {

namespace {

constexpr uint16_t kBMPType = 0x4D42; // "BM"
constexpr uint16_t kBMPBitsPerPixel = 24;
constexpr int32_t kBMPPixelsPerMetre = 1;

// Stores the low byte first whatever the host's byte order, so 0x4D42 becomes 42 4D. Higher bits
// are dropped, which lets Put32 pass its whole value for the lower half.
void Put16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
    Put16(at, v);
    Put16(at + 2, v >> 16);
}

} // namespace

// ---- TDynBitmapStream ----

TDynBitmapStream::TDynBitmapStream(TDynBitmapInfo* banded) : info(banded) {
    if (!info) ThrowError(kStatusMissing);
    const TBitmap& b = info->bitmap;
    // Positive values are required before the casts to unsigned below, where a negative one would
    // turn into a huge size.
    if (b.width <= 0 || b.height <= 0 || b.rowBytes <= 0) ThrowError(kStatusBadParameter);
    // Counts the rows as the bitmap stores them, which is what Read delivers; the padded size goes
    // into the header.
    const uint64_t pixelBytes = uint64_t(uint32_t(b.rowBytes)) * uint32_t(b.height);
    // Rows of 24-bit pixels padded to 4 bytes: what a BMP reader expects of every row.
    const uint64_t paddedRow = (uint64_t(uint32_t(b.width)) * 3 + 3) / 4 * 4;
    // A width of 5 gives 15 bytes, padded to 16; with 10 rows the image size is 160.
    const uint64_t imageSize = paddedRow * uint32_t(b.height);
    // Keeping both sizes below 2^31 lets the file size and the header fields fit in 32 bits.
    if (pixelBytes + kBMPHeaderBytes > 0x7FFFFFFF || imageSize > 0x7FFFFFFF)
        ThrowError(kStatusBadParameter);
    fileSize = static_cast<uint32_t>(pixelBytes + kBMPHeaderBytes);
    uint8_t* f = headers;
    Put16(f, kBMPType);
    Put32(f + 2, fileSize);
    // The pixels start right behind the two headers, at byte 54. Bytes 6 to 9, skipped here, stay
    // zero from the array's initializer.
    Put32(f + 10, kBMPHeaderBytes);
    uint8_t* h = headers + kBMPFileHeaderBytes;
    Put32(h, kBMPInfoHeaderBytes);
    Put32(h + 4, static_cast<uint32_t>(b.width));
    // A positive height declares the bottom row first in a BMP. Read passes the rows on in band
    // order and does not flip them.
    Put32(h + 8, static_cast<uint32_t>(b.height));
    Put16(h + 12, 1);
    Put16(h + 14, kBMPBitsPerPixel);
    Put32(h + 16, 0);
    // The padded size, so that header and file agree (rows of 3 × width bytes would not).
    Put32(h + 20, static_cast<uint32_t>(imageSize));
    Put32(h + 24, kBMPPixelsPerMetre);
    Put32(h + 28, kBMPPixelsPerMetre);
    // Comes last because it may run the callback and multiplies by the row size checked above.
    StartBands();
}

// The count starts at 1 for the creator, so the last Release deletes the stream. The destructor is
// private, which keeps the object on the heap.
uint32_t TDynBitmapStream::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return static_cast<uint32_t>(--refCount);
}

HRESULT TDynBitmapStream::QueryInterface(const TGUID& iid, void** object) {
    if (!object) return kSTGEInvalidPointer;
    if (iid == IID_IUnknown || iid == IID_IStream) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return kSOK;
    }
    *object = nullptr;
    return kENoInterface;
}

void TDynBitmapStream::StartBands() {
    info->restart[0] = 0;
    info->restart[1] = 0;
    if (info->callback) info->callback(info, kDynBitmapFirstBand);
    position = 0;
    bandStart = 0;
    // Read after the callback, so a band height set there counts. Without a positive one the whole
    // bitmap is a single band.
    const int32_t rows = info->bandRows > 0 ? info->bandRows : info->bitmap.height;
    bandSize = static_cast<uint32_t>(info->bitmap.rowBytes) * static_cast<uint32_t>(rows);
    firstBand = true;
}

bool TDynBitmapStream::NextBand() {
    if (info->callback) info->callback(info, kDynBitmapNextBand);
    // Tested after the callback has run, so a callback can end the bands by leaving bandRows at 0
    // or below. The current band's span then stays as it was.
    if (!info->callback || info->bandRows <= 0) return false;
    // Moves on by the old band's size before the new size is computed, since bands may differ in
    // height. With 30-byte rows and bands of 10 rows, bandStart goes from 0 to 300.
    bandStart += bandSize;
    bandSize = static_cast<uint32_t>(info->bitmap.rowBytes) * static_cast<uint32_t>(info->bandRows);
    firstBand = false;
    return true;
}

uint8_t TDynBitmapStream::HeaderByte(uint32_t at) const {
    return headers[at];
}

// Copies what is left of the headers first, then pixels across as many bands as the count needs.
// Running out of data is no failure: the result is still kSOK, and the number of bytes read tells
// the caller.
HRESULT TDynBitmapStream::Read(void* buffer, uint32_t count, uint32_t* read) {
    if (!buffer) return kSTGEInvalidPointer;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count && position < kBMPHeaderBytes)
        out[done++] = HeaderByte(position++);
    while (done < count && position < fileSize) {
        const uint32_t at = position - kBMPHeaderBytes;
        if (at >= bandStart + bandSize) {
            if (!NextBand()) break;
            continue;
        }
        if (at < bandStart) break; // cannot happen: seeks restart the bands
        const uint32_t inBand = at - bandStart;
        // Stops at the end of the request, the band or the file, whichever is nearest. With bands
        // of 300 bytes, position 340 is pixel byte 286, so a request for 100 takes 14 here and the
        // rest from the next band.
        const uint32_t n = std::min({count - done, bandSize - inBand, fileSize - position});
        // Looked up on each pass because the callback may move the data. Without band data zeros
        // are delivered, so the length still agrees with the header.
        const uint8_t* band = info->bandData ? info->bandData + info->bandOffset : nullptr;
        if (band)
            std::memcpy(out + done, band + inBand, n);
        else
            std::memset(out + done, 0, n);
        done += n;
        position += n;
    }
    if (read) *read = done;
    return kSOK;
}

HRESULT TDynBitmapStream::Seek(int64_t move, uint32_t origin, uint64_t* newPosition) {
    int64_t target = 0;
    switch (origin) {
    case kStreamSeekSet:
        // The shift also catches negative moves, whose upper bits are set once they are unsigned.
        if (static_cast<uint64_t>(move) >> 32) return kSTGEInvalidFunction;
        target = move;
        break;
    case kStreamSeekCur:
        if (move < INT32_MIN || move > INT32_MAX) return kSTGEInvalidFunction;
        // Widened to 64 bits so the sum cannot wrap before the range check below.
        target = int64_t{position} + move;
        break;
    case kStreamSeekEnd:
        if (move < INT32_MIN || move > 0) return kSTGEInvalidFunction;
        target = int64_t{fileSize} + move;
        break;
    default:
        return kSTGEInvalidFunction;
    }
    if (target < 0 || target > 0xFFFFFFFFll) return kSTGEInvalidFunction;
    const uint32_t to = static_cast<uint32_t>(target);
    // Position 54 is the first pixel byte, so this whole range needs just the first band, and the
    // callback is spared when that band is still current.
    if (to <= kBMPHeaderBytes) {
        if (!firstBand) StartBands();
    } else {
        const uint32_t at = to - kBMPHeaderBytes;
        // An earlier band can be reached only from the start: with bandStart at 300, a seek to 154
        // wants pixel byte 100, so the bands restart and the loop walks forward.
        if (at < bandStart) StartBands();
        // A target at or past the end of the file needs no band, so seeking there to learn the
        // size produces none.
        while (at >= bandStart + bandSize && to < fileSize)
            if (!NextBand()) return kSFalse;
    }
    position = to;
    if (newPosition) *newPosition = to;
    return kSOK;
}

HRESULT TDynBitmapStream::Stat(STATSTG* record, uint32_t) {
    if (!record) return kSTGEInvalidPointer;
    std::memset(record, 0, sizeof(STATSTG));
    record->type = kSTGTYStream;
    record->cbSize = fileSize;
    return kSOK;
}

// ---- TGDIBitmapBitsStream ----

TGDIBitmapBitsStream::TGDIBitmapBitsStream(std::shared_ptr<HostGraphics::TBitmap> b)
    : bitmap(std::move(b)) {
    if (!bitmap) ThrowError(kStatusMissing);
    // Matches BSRead, which can rewind to the start but not jump elsewhere.
    flags = static_cast<uint16_t>(flags | kStreamSequential | kStreamMayRewind);
    height = static_cast<int32_t>(bitmap->Height());
    width = static_cast<int32_t>(bitmap->Width());
    // The format's second byte holds the bits per pixel; shifting by 11 instead of 8 also divides
    // by 8, so 32 bits (0x2000) give 4 bytes. Formats below 8 bits give 0 and are refused by the
    // row check.
    bytesPerPixel = (bitmap->Format() >> 11) & 0x1F;
    const int64_t rowBytes = int64_t{width} * bytesPerPixel;
    if (rowBytes <= 0 || rowBytes > 0x7FFFFFFF) ThrowError(kStatusBadParameter);
    // Rows of 2560 bytes come 25 to a chunk; a row longer than the chunk limit is still fetched
    // whole, one at a time.
    rowsPerChunk = std::max<int32_t>(1, static_cast<int32_t>(kBitsStreamChunkBytes / rowBytes));
    rowsPerChunk = std::min(rowsPerChunk, height);
    const int64_t size = rowBytes * rowsPerChunk;
    if (size > 0x7FFFFFFF) ThrowError(kStatusBadParameter);
    chunkSize = static_cast<int32_t>(size);
    // Allocated after the last check, because the destructor does not run when the constructor
    // throws.
    chunk = static_cast<uint8_t*>(ReAlloc(nullptr, static_cast<uint32_t>(chunkSize), kAllocThrow));
}

TGDIBitmapBitsStream::~TGDIBitmapBitsStream() {
    Free(chunk);
}

// Position 0 rewinds; any other position is ignored and reading goes on where the last call
// stopped. A result below count means the rows are used up.
int32_t TGDIBitmapBitsStream::BSRead(int32_t count, int32_t at, void* destination) {
    if (count < 1) return 0;
    if (at == 0) {
        nextRow = 0;
        chunkFilled = 0;
        chunkOffset = 0;
    }
    auto* out = static_cast<uint8_t*>(destination);
    const int32_t rowBytes = width * bytesPerPixel;
    int32_t done = 0;
    while (done < count) {
        if (chunkOffset >= chunkFilled) {
            if (nextRow >= height) break;
            // The last chunk may be shorter: 60 rows at 25 per chunk come as 25, 25 and 10.
            const int32_t rows = std::min(rowsPerChunk, height - nextRow);
            const HostGraphics::TRect rect{0, nextRow, width, rows};
            HostGraphics::TBitmapData data;
            HostGraphics::TGraphicsStatus status =
                bitmap->LockBits(&rect, HostGraphics::kLockRead, bitmap->Format(), &data);
            if (status != HostGraphics::TGraphicsStatus::kOk)
                ThrowGDIStatus(static_cast<int32_t>(status));
            // The chunk holds rows without gaps. When the locked rows have another stride they are
            // copied singly, and the signed offset also allows a negative stride.
            if (data.stride == rowBytes) {
                std::memcpy(chunk, data.scan0, static_cast<size_t>(rowBytes) * rows);
            } else {
                for (int32_t r = 0; r < rows; ++r)
                    std::memcpy(chunk + static_cast<size_t>(r) * rowBytes,
                                data.scan0 + static_cast<ptrdiff_t>(r) * data.stride,
                                static_cast<size_t>(rowBytes));
            }
            // The pixels are already copied, so the lock ends before any are handed out. The
            // counters move on only after a good unlock.
            status = bitmap->UnlockBits(&data);
            if (status != HostGraphics::TGraphicsStatus::kOk)
                ThrowGDIStatus(static_cast<int32_t>(status));
            nextRow += rows;
            lastChunkRows = rows;
            chunkFilled = rows * rowBytes;
            chunkOffset = 0;
        }
        const int32_t n = std::min(count - done, chunkFilled - chunkOffset);
        std::memcpy(out + done, chunk + chunkOffset, static_cast<size_t>(n));
        done += n;
        chunkOffset += n;
    }
    return done;
}

} // namespace Sorvex::Win
