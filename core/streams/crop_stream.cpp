#include "core/streams/crop_stream.h"

#include "core/kernel/exception.h"

#include <algorithm>
#include <cstring>

TClass CCropSteam::sClass(kCCropSteamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);

namespace {

constexpr int64_t kLargestStream = 0x7FFFFFFF;

int16_t Clamp(int16_t v, int16_t high) {
    return std::clamp<int16_t>(v, 0, high);
}

} // namespace

CCropSteam::CCropSteam(TStream* s, int16_t width, int16_t height, int32_t bpp, int32_t srcRowBytes,
                       const Sorvex::TPPRectangle<int16_t>* crop)
    : TStream(TNoBuffer{}), source(s), sourceRowBytes(srcRowBytes) {
    if (!source) ThrowError(kStatusMissing);
    width = std::max<int16_t>(width, 0);
    height = std::max<int16_t>(height, 0);
    // The image's measures come with the data: rows that cannot hold the width, or more bytes
    // than a stream can address, are refused before anything is read.
    if (bpp < 1 || bpp > kCropLargestBitsPerPixel || srcRowBytes < 0 ||
        srcRowBytes < (static_cast<int64_t>(width) * bpp + 7) / 8 ||
        (static_cast<int64_t>(height) + 1) * srcRowBytes > kLargestStream)
        ThrowError(kStatusBadParameter);
    flags = static_cast<uint16_t>(flags | kStreamSequential | kStreamMayRewind);
    if (crop) {
        left = Clamp(crop->x0, width);
        top = Clamp(crop->y0, height);
        right = std::max(Clamp(crop->x1, width), left);
        bottom = std::max(Clamp(crop->y1, height), top);
    } else {
        right = width;
        bottom = height;
    }
    const int64_t leftBit = static_cast<int64_t>(left) * bpp;
    const int64_t rightBit = static_cast<int64_t>(right) * bpp;
    rowBytes = static_cast<int32_t>((rightBit - leftBit + 7) / 8);
    skipBefore = static_cast<int32_t>(leftBit / 8);
    leftShift = static_cast<int>(leftBit % 8);
    takeBytes = static_cast<int32_t>((rightBit + 7) / 8) - skipBefore;
    skipAfter = sourceRowBytes - skipBefore - takeBytes;
    // All the rows in the buffer when the memory is there, else one row.
    try {
        SetBufferSize(BSEoF());
    } catch (CException* e) {
        if (!e->IsA(kCMemoryExceptionClassTag)) throw;
        e->Release();
        SetBufferSize(rowBytes);
    }
    row.SetSize(takeBytes + 1);
    source->AddRef(); // last: a constructor that throws holds nothing
}

CCropSteam::~CCropSteam() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    if (source) source->Release();
}

void CCropSteam::Restart() {
    source->SetPos(0);
    rowsLeft = bottom - top;
    rowUsed = rowBytes; // nothing of a row at hand
    delivered = 0;
}

bool CCropSteam::NextRow() {
    if (rowsLeft <= 0) return false;
    // The first row is reached from the source's start, every later one from the end of the
    // row before.
    const int64_t skip = rowsLeft == bottom - top
                             ? static_cast<int64_t>(top) * sourceRowBytes + skipBefore
                             : static_cast<int64_t>(skipAfter) + skipBefore;
    if (skip > 0) source->SetPos(static_cast<int32_t>(skip), 1);
    uint8_t* bytes = row.Data();
    if (source->ReadMax(takeBytes, bytes) < takeBytes) {
        rowsLeft = 0; // the source ended inside the image
        return false;
    }
    bytes[takeBytes] = 0;
    if (leftShift != 0)
        for (int32_t i = 0; i < rowBytes; ++i)
            bytes[i] =
                static_cast<uint8_t>(bytes[i] << leftShift | bytes[i + 1] >> (8 - leftShift));
    --rowsLeft;
    rowUsed = 0;
    return true;
}

int32_t CCropSteam::BSRead(int32_t count, int32_t position, void* destination) {
    if (position < 0 || rowBytes == 0) return 0;
    if (position == 0 || delivered < 0 || position < delivered) Restart();
    auto* out = static_cast<uint8_t*>(destination);
    int32_t done = 0;
    // Bytes before the position asked for are passed over.
    while (delivered < position || done < count) {
        if (rowUsed == rowBytes && !NextRow()) break;
        const int32_t want = delivered < position ? position - delivered : count - done;
        const int32_t n = std::min(want, rowBytes - rowUsed);
        if (delivered >= position) {
            std::memcpy(out + done, row.Data() + rowUsed, static_cast<size_t>(n));
            done += n;
        }
        rowUsed += n;
        delivered += n;
    }
    return done;
}
