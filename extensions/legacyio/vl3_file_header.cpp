#include "extensions/legacyio/vl3_file_header.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <cstring>

namespace {

// The header's fields in reading order: offset, width of one value, number of values. Each value
// is swapped on its own; bytes are taken as they stand.
struct TFieldRun {
    int16_t offset;
    int8_t width;
    int8_t count;
};

constexpr TFieldRun kHeaderFields[] = {
    {0, 4, 1},   {4, 2, 1},   {6, 4, 1},   {10, 2, 16}, {42, 4, 1},  {46, 2, 1},  {48, 2, 1},
    {50, 4, 1},  {54, 4, 1},  {58, 4, 1},  {62, 4, 1},  {66, 4, 1},  {70, 4, 1},  {74, 4, 2},
    {82, 1, 1},  {83, 1, 1},  {84, 1, 2},  {86, 2, 2},  {90, 2, 1},  {92, 4, 1},  {96, 2, 1},
    {98, 2, 2},  {102, 2, 1}, {104, 2, 1}, {106, 2, 1}, {108, 2, 4}, {116, 2, 1}, {118, 2, 1},
    {120, 2, 1}, {122, 2, 1}, {124, 2, 6}, {136, 1, 2}, {138, 2, 1}, {140, 2, 1}, {142, 1, 1},
    {143, 4, 2}, {151, 2, 2}, {155, 1, 2}, {157, 2, 1}, {159, 4, 1}, {163, 2, 1}, {165, 4, 1},
    {169, 4, 5}, {189, 1, 2}, {191, 4, 1}, {195, 4, 2},
};

// The runs must tile the read part of the header exactly.
constexpr bool FieldsTileHeader() {
    int32_t next = 0;
    for (const TFieldRun& run : kHeaderFields) {
        if (run.offset != next) return false;
        next += run.width * run.count;
    }
    return next == kVL3HeaderReadSize;
}
static_assert(FieldsTileHeader(), "the header's fields must cover bytes 0 ... 202 in order");

void CheckAgainstFile(const TVL3FileHeader& header, int32_t fileLength) {
    const int16_t version = header.Version();
    if (version < kVL3OldestVersion || version > kVL3NewestVersion)
        ThrowError(kStatusVL3Unreadable);
    if (header.SlotCount() <= 0) ThrowError(kStatusVL3Unreadable);
    // The slot table must lie inside the file before any slot is read or sized.
    if (header.DirectoryPosition() > fileLength) ThrowError(kStatusVL3Unreadable);
}

} // namespace

int16_t TVL3FileHeader::Int16At(int offset) const {
    int16_t v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

int32_t TVL3FileHeader::Int32At(int offset) const {
    int32_t v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

uint8_t TVL3FileHeader::RulerTable() const {
    const uint8_t index = bytes[kVL3HdrRulerTable];
    return index > kVL3LargestRulerTable ? 0 : index;
}

TVL3FixedPoint TVL3FileHeader::PageSize() const {
    // The four 16-bit values are taken in file order as w0 ... w3 and combined as
    // x = w2 + 65536 * w3, y = w0 + 65536 * w1. Open question: the writer may have stored two
    // big-endian 16.16 values (height, then width), which would read as w0 * 65536 + w1 and
    // w2 * 65536 + w3; the combination here is kept until a real file settles it.
    const uint32_t w0 = static_cast<uint16_t>(Int16At(kVL3HdrPageSize));
    const uint32_t w1 = static_cast<uint16_t>(Int16At(kVL3HdrPageSize + 2));
    const uint32_t w2 = static_cast<uint16_t>(Int16At(kVL3HdrPageSize + 4));
    const uint32_t w3 = static_cast<uint16_t>(Int16At(kVL3HdrPageSize + 6));
    TVL3FixedPoint size;
    size.x = static_cast<int32_t>(w2 + (w3 << 16));
    size.y = static_cast<int32_t>(w0 + (w1 << 16));
    return size;
}

bool TVL3FileHeader::OlderFile() const {
    return Version() < kVL3LayoutVersion && (Flags() & kVL3FlagNewLayout) == 0;
}

int32_t TVL3FileHeader::DirectoryPosition() const {
    // The slot count is 16-bit, so this cannot overflow.
    return kVL3SlotTablePosition + kVL3SlotRecordSize * int32_t{SlotCount()};
}

void ReadVL3FileHeader(TStream* stream, TVL3FileHeader* header) {
    const int32_t fileLength = stream->EoF();
    if (fileLength < kVL3HeaderSize) ThrowError(kStatusVL3Unreadable);
    stream->SetPos(0);
    stream->SetSex(true);
    std::memset(header->bytes, 0, sizeof header->bytes);
    for (const TFieldRun& run : kHeaderFields)
        stream->ReadSexed(run.count, run.width, header->bytes + run.offset);
    CheckAgainstFile(*header, fileLength);
}
