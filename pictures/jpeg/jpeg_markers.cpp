/*
 * Picks out APP segments while libjpeg reads the header, and later plays recorded segments back as
 * one continuous stream. One marker routine sets the bitmap's kind; the other adds an entry to the
 * bitmap's marker list. The marker stream gathers the entries of one marker from that list, and
 * the ICC stream then checks and strips the part headers. All of them share the JPEG stream with
 * the decompressor, so its place is noted before reading and restored afterwards.
 */
#include "pictures/jpeg/jpeg_markers.h"

#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/numeric/platform_wrappers.h"
#include "pictures/jpeg/jpeg_bitmap.h"

#include <algorithm>
#include <cstring>

namespace Sorvex {

TClass CJpegAPPMarkerStream::sClass(kCJpegAPPMarkerStreamClassTag, kTStreamClassTag, 0,
                                    &TStream::RegisterClass);
TClass CJpegICCProfileStream::sClass(kCJpegICCProfileStreamClassTag, kCJpegAPPMarkerStreamClassTag,
                                     0, &CJpegAPPMarkerStream::RegisterClass);

namespace {

XJPEGBitmap* BitmapOf(j_decompress_ptr info) {
    // The bitmap must be stored in client_data before header reading starts.
    return static_cast<XJPEGBitmap*>(info->client_data);
}

// The segment length that follows a marker, less its own two bytes (never below 0).
int32_t PayloadLength(j_decompress_ptr info) {
    // The high byte comes first, and separate statements fix the order of the two reads. Bytes
    // 0x0C 0x58 give 3160, so 3158 bytes of payload.
    const int32_t high = JPEGLibrary::NextByte(info);
    const int32_t low = JPEGLibrary::NextByte(info);
    return std::max((high << 8 | low) - 2, 0);
}

// Puts a stream back at a position, in a destructor or on the way out of an error.
void SetPosQuietly(TStream* stream, int32_t position) {
    try {
        stream->SetPos(position);
    } catch (CException* e) {
        e->Release();
    }
}

} // namespace

void PackSegment(const TJPEGSegment& segment, uint8_t* entry) {
    // Copying field by field keeps structure padding out of the entry: marker at 0, position at 4,
    // length at 8, ten bytes in all. UnpackSegment must use the same offsets.
    std::memcpy(entry, &segment.marker, 4);
    std::memcpy(entry + 4, &segment.position, 4);
    std::memcpy(entry + 8, &segment.length, 2);
}

TJPEGSegment UnpackSegment(const uint8_t* entry) {
    TJPEGSegment segment;
    std::memcpy(&segment.marker, entry, 4);
    std::memcpy(&segment.position, entry + 4, 4);
    std::memcpy(&segment.length, entry + 8, 2);
    return segment;
}

boolean ReadHighWaterMarker(j_decompress_ptr info) {
    int32_t rest = PayloadLength(info);
    // The smallest length has to cover the identifier, the skipped bytes and the value byte, or
    // the reads below would run into the next marker.
    if (rest < kHighWaterSmallest) {
        JPEGLibrary::SkipBytes(info, rest);
        return TRUE;
    }
    char identifier[kHighWaterIdentifierLength];
    for (char& c : identifier)
        c = static_cast<char>(JPEGLibrary::NextByte(info));
    rest -= kHighWaterIdentifierLength;
    if (std::memcmp(identifier, kHighWaterIdentifier, kHighWaterIdentifierLength) != 0) {
        JPEGLibrary::SkipBytes(info, rest);
        return TRUE;
    }
    for (int32_t i = 0; i < kHighWaterSkipped; ++i)
        JPEGLibrary::NextByte(info);
    rest -= kHighWaterSkipped;
    const uint8_t value = JPEGLibrary::NextByte(info);
    // The value byte has not yet been taken off the rest, hence the 1. The skip leaves the input
    // at the next marker, where libjpeg goes on.
    JPEGLibrary::SkipBytes(info, rest - 1);
    if (value == kHighWaterLab)
        BitmapOf(info)->SetKind(kBitmapLab);
    else if (value == kHighWaterLab2)
        BitmapOf(info)->SetKind(kBitmapLab2);
    return TRUE;
}

boolean RecordSegmentMarker(j_decompress_ptr info) {
    XJPEGBitmap* bitmap = BitmapOf(info);
    const int32_t length = PayloadLength(info);
    TJPEGSegment segment;
    segment.marker = static_cast<uint32_t>(info->unread_marker);
    // Taken after the two length bytes were read, so it points at the first payload byte.
    segment.position = bitmap->NextUnreadPosition();
    segment.length = static_cast<uint16_t>(length);
    // No exception may pass libjpeg's frames: a list that cannot grow ends the header reading.
    try {
        uint8_t entry[kJPEGSegmentEntrySize];
        PackSegment(segment, entry);
        CFixedList* list = bitmap->Markers();
        // Inserting before Count() + 1 appends, which keeps the segments in file order; the ICC
        // part check depends on that order.
        list->InsertBefore(list->Count() + 1, entry, true);
    } catch (CException* e) {
        e->Release();
        return FALSE;
    } catch (...) {
        return FALSE;
    }
    JPEGLibrary::SkipBytes(info, length);
    return TRUE;
}

// Marker streams.

CJpegAPPMarkerStream::CJpegAPPMarkerStream(XJPEGBitmap* bitmap, int32_t marker,
                                           const char* identifier, uint16_t identifierLength) {
    if (!bitmap || !bitmap->Stream() || !bitmap->Markers()) ThrowError(kStatusMissing);
    jpeg = bitmap->Stream();
    // The decompressor reads ahead into its buffer, so its next unread byte is noted here rather
    // than the stream's own position.
    startPosition = bitmap->NextUnreadPosition();
    try {
        CFixedList* list = bitmap->Markers();
        uint8_t entry[kJPEGSegmentEntrySize];
        std::vector<uint8_t> read(identifierLength);
        for (int32_t i = 1; i <= list->Count(); ++i) {
            list->GetAt(i, entry);
            TJPEGSegment segment = UnpackSegment(entry);
            if (segment.marker != static_cast<uint32_t>(marker)) continue;
            if (identifierLength > 0) {
                if (segment.length < identifierLength) continue;
                jpeg->SetPos(segment.position);
                if (jpeg->ReadMax(identifierLength, read.data()) != identifierLength ||
                    VHBlockCompare(read.data(), identifier, identifierLength) != 1)
                    continue;
                // With a 12-byte identifier, a segment of 3158 bytes at 24 becomes 3146 bytes at
                // 36.
                segment.position += identifierLength;
                segment.length = static_cast<uint16_t>(segment.length - identifierLength);
            }
            segments.push_back(segment);
        }
    } catch (...) {
        PutBack(bitmap);
        throw;
    }
    PutBack(bitmap);
    // The reference is taken last: if the search throws, the destructor does not run to release
    // it.
    jpeg->AddRef();
}

CJpegAPPMarkerStream::~CJpegAPPMarkerStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
    SetPosQuietly(jpeg, startPosition);
    jpeg->Release();
}

void CJpegAPPMarkerStream::PutBack(XJPEGBitmap* bitmap) {
    // Dropping the buffered bytes makes the decompressor read again from the noted position.
    bitmap->RestartSourceAt(startPosition);
    SetPosQuietly(jpeg, startPosition);
}

int32_t CJpegAPPMarkerStream::BSEoF() {
    int64_t sum = 0;
    for (const TJPEGSegment& s : segments)
        sum += s.length;
    return static_cast<int32_t>(std::min<int64_t>(sum, kStreamNoLimit));
}

int32_t CJpegAPPMarkerStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (count <= 0 || position < 0) return 0;
    // The segment holding the position, and the offset in it.
    size_t index = 0;
    int64_t sum = 0;
    for (; index < segments.size(); ++index) {
        // With segments of 100 and 50 bytes, position 120 passes the first and gives offset 20 in
        // the second. Empty segments are passed over.
        if (position < sum + segments[index].length) break;
        sum += segments[index].length;
    }
    if (index == segments.size()) return 0;
    int32_t offset = static_cast<int32_t>(position - sum);
    auto* out = static_cast<uint8_t*>(destination);
    int32_t done = 0;
    try {
        for (; index < segments.size() && done < count; ++index) {
            const TJPEGSegment& s = segments[index];
            const int32_t n = std::min(count - done, int32_t(s.length) - offset);
            jpeg->SetPos(s.position + offset);
            const int32_t got = jpeg->ReadMax(n, out + done);
            done += got;
            // Only the first segment is entered partway; the following ones are read from their
            // start.
            offset = 0;
            // A short read ends the loop, so that later segments are not joined on after a gap.
            if (got < n) break;
        }
    } catch (...) {
        // Restored quietly so that the original exception is the one that reaches the caller.
        SetPosQuietly(jpeg, startPosition);
        throw;
    }
    jpeg->SetPos(startPosition);
    return done;
}

CJpegICCProfileStream::CJpegICCProfileStream(XJPEGBitmap* bitmap)
    : CJpegAPPMarkerStream(bitmap, kJPEGMarkerAPP2, kICCProfileIdentifier,
                           kICCProfileIdentifierLength) {
    try {
        const size_t parts = segments.size();
        for (size_t i = 0; i < parts; ++i) {
            TJPEGSegment& s = segments[i];
            if (s.length < kICCPartHeader) ThrowError(kJPEGError);
            uint8_t header[kICCPartHeader];
            jpeg->SetPos(s.position);
            if (jpeg->ReadMax(kICCPartHeader, header) != kICCPartHeader) ThrowError(kJPEGError);
            // Parts are numbered from 1 and each names the total: three parts must read 1 of 3, 2
            // of 3, 3 of 3 in file order. Without parts the loop does not run and the stream is
            // empty.
            if (size_t(header[0]) != i + 1 || size_t(header[1]) != parts) ThrowError(kJPEGError);
            s.position += kICCPartHeader;
            s.length = static_cast<uint16_t>(s.length - kICCPartHeader);
        }
    } catch (...) {
        // The base part is already complete here, so its destructor runs after the throw and
        // releases the JPEG stream.
        PutBack(bitmap);
        throw;
    }
    PutBack(bitmap);
}

} // namespace Sorvex
