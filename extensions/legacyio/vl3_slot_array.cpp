/*
 * Loads a version-3 file's slot table into a fixed-size list and adds up the sizes of selected
 * data blocks as a progress range. Each record is read whole, swapped to host order by the layout
 * of its kind and stored under a 1-based index. A second pass then visits the data blocks the
 * records point to and reads their length fields. The stream's position is put back at the end,
 * also after a failure once reading has begun.
 */
#include "extensions/legacyio/vl3_slot_array.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "extensions/legacyio/vl3_file_header.h"

#include <bit>
#include <climits>
#include <cstring>
#include <utility>

TClass CSlotArray::sClass(kCSlotArrayClassTag, kCFixedListClassTag, 0, &CSlotArray::RegisterClass);

static_assert(kVL3SlotRecordBytes == kVL3SlotRecordSize);

namespace {

// A run of fields of one width: `count` fields of `width` bytes (1 = left as it stands).
struct TSlotRun {
    int8_t offset;
    int8_t width;
    int8_t count;
};

// The fields every kind shares, up to offset 30.
constexpr TSlotRun kCommonRuns[] = {{0, 1, 2}, {2, 2, 1}, {4, 4, 1}, {8, 4, 4}, {24, 2, 3}};
// The kinds differ only from offset 30 on. Bytes 50 to 53 are one 4-byte field in this layout and
// in the general one, but two 2-byte fields for kind 5.
constexpr TSlotRun kKind0Runs[] = {{30, 2, 5}, {40, 4, 1}, {44, 2, 1}, {46, 4, 2}};
constexpr TSlotRun kKind5Runs[] = {{30, 2, 1}, {32, 1, 2}, {34, 2, 4}, {42, 1, 2},
                                   {44, 2, 1}, {46, 1, 2}, {48, 2, 3}};
constexpr TSlotRun kOtherRuns[] = {{30, 2, 1}, {32, 1, 2}, {34, 2, 4}, {42, 1, 2},
                                   {44, 2, 1}, {46, 2, 2}, {50, 4, 1}};

// Each layout covers the record's bytes in order, without gaps or overlaps.
template <size_t N>
constexpr int RunsEnd(const TSlotRun (&runs)[N], int from) {
    int at = from;
    for (const TSlotRun& r : runs) {
        if (r.offset != at) return -1;
        at += r.width * r.count;
    }
    return at;
}
static_assert(RunsEnd(kCommonRuns, 0) == 30);
static_assert(RunsEnd(kKind0Runs, 30) == kVL3SlotRecordBytes);
static_assert(RunsEnd(kKind5Runs, 30) == kVL3SlotRecordBytes);
static_assert(RunsEnd(kOtherRuns, 30) == kVL3SlotRecordBytes);

template <size_t N>
void SwapRuns(uint8_t* record, const TSlotRun (&runs)[N]) {
    for (const TSlotRun& r : runs) {
        for (int i = 0; i < r.count; ++i) {
            uint8_t* p = record + r.offset + i * r.width;
            if (r.width == 2) {
                std::swap(p[0], p[1]);
            } else if (r.width == 4) {
                std::swap(p[0], p[3]);
                std::swap(p[1], p[2]);
            }
        }
    }
}

bool KindSelected(uint8_t kind, uint16_t mask) {
    switch (kind) {
    case 2:
        return (mask & kVL3MaskKind2) != 0;
    case 3:
        return (mask & kVL3MaskKind3) != 0;
    case 6:
        return (mask & kVL3MaskKind6) != 0;
    case 4:
        return (mask & kVL3MaskKind4) != 0;
    default:
        return false; // kinds 0, 1 and 5 are never counted
    }
}

} // namespace

// The bytes are copied because a field may lie at an address not aligned for its type. The offset
// is not checked, and the result is right only after the record was converted to host order.
int16_t TVL3SlotRecord::Int16At(int offset) const {
    int16_t v;
    std::memcpy(&v, bytes + offset, 2);
    return v;
}

int32_t TVL3SlotRecord::Int32At(int offset) const {
    int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

int32_t TVL3SlotRecord::DataPosition() const {
    // Kind 5 has other fields at this offset, which must not be taken for a file position.
    return Kind() == kVL3SlotKindNoData ? 0 : Int32At(kVL3SlotDataPositionOffset);
}

void ConvertVL3SlotRecord(uint8_t* record) {
    if constexpr (std::endian::native == std::endian::big) return;
    SwapRuns(record, kCommonRuns);
    // The kind is a single byte, so it reads the same before and after the common fields are
    // swapped. Converting a record twice would undo the work.
    const uint8_t kind = record[kVL3SlotKindOffset];
    if (kind == 0)
        SwapRuns(record, kKind0Runs);
    else if (kind == kVL3SlotKindNoData)
        SwapRuns(record, kKind5Runs);
    else
        SwapRuns(record, kOtherRuns);
}

CSlotArray::CSlotArray(int32_t position, int32_t count, TStream* stream, uint16_t kindMask,
                       int32_t* total)
    : CFixedList(nullptr, kVL3SlotRecordBytes, 0, 0, kFixedNoContainer, 0) {
    *total = 0;
    if (count <= 0 || position <= 0) ThrowError(kStatusVL3Unreadable);
    // The sum is made in 64 bits: 100 records at position 512 need a file of at least 512 + 5400 =
    // 5912 bytes.
    const int64_t fileLength = stream->EoF();
    // The whole table lies inside the file before any record is made.
    if (position + int64_t{count} * kVL3SlotRecordBytes > fileLength)
        ThrowError(kStatusVL3Unreadable);
    const int32_t start = stream->GetPos();
    try {
        Allocate(count);
        stream->SetPos(position);
        TVL3SlotRecord record;
        for (int32_t i = 1; i <= count; ++i) {
            stream->Read(kVL3SlotRecordBytes, record.bytes);
            ConvertVL3SlotRecord(record.bytes);
            InsertBefore(i, record.bytes, true);
        }
        // The lengths are summed in a pass of their own, because reading them moves the stream
        // away from the table that the first loop reads straight through.
        int64_t sum = 0;
        for (int32_t i = 1; i <= count; ++i) {
            GetAt(i, record.bytes);
            if (!KindSelected(record.Kind(), kindMask)) continue;
            const int64_t at = record.DataPosition();
            if (at <= 0 || (record.Flags() & kVL3SlotHasData) == 0) continue;
            const bool wide = (record.Flags() & kVL3SlotLongLength) != 0;
            const int width = wide ? 4 : 2;
            if (at + width > fileLength) continue;
            stream->SetPos(static_cast<int32_t>(at));
            int32_t length;
            if (wide) {
                *stream >> length;
            } else {
                int16_t shortLength;
                *stream >> shortLength;
                length = shortLength;
            }
            // Only data that the file holds counts toward the progress range.
            if (length < 0 || length > fileLength - at - width) continue;
            // The sum is kept in 64 bits and cut to the largest 32-bit value at the end, since
            // several slots may name the same data and together exceed the file's size.
            sum += length;
        }
        *total = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum);
    } catch (...) {
        stream->SetPos(start);
        throw;
    }
    stream->SetPos(start);
}

CSlotArray::~CSlotArray() = default;

bool CSlotArray::RecordAt(int32_t index, TVL3SlotRecord* record) {
    *record = TVL3SlotRecord();
    // The record is cleared first, so a caller that goes on after false sees kind 0, no flags and
    // no data position.
    if (index < 1 || index > Count()) return false;
    GetAt(index, record->bytes);
    return true;
}
