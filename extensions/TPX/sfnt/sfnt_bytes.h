// Reading sfnt tables in place: every field is big-endian, and every read of a table's bytes is
// checked against the table's length first. A table is held by one reference while read.
#pragma once

#include "core/kernel/temp_ref.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>

namespace TPX::Sfnt {

// Missing objects (a table a reader cannot do without, a null output).
constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusOutOfRange = static_cast<int32_t>(0x800CE018);
constexpr int32_t kStatusUnsupported = static_cast<int32_t>(0x8003B018);
// The newest major version of 'head', 'maxp' and 'hhea' that is read.
constexpr uint32_t kLargestTableVersion = 0x0001FFFF;

inline uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline int16_t S16(const uint8_t* p) {
    return static_cast<int16_t>(U16(p));
}
inline uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The bytes of one table and the checks on them.
struct TTableBytes {
    const uint8_t* data = nullptr;
    uint32_t length = 0;

    // Whether `size` bytes from `offset` lie in the table.
    bool Has(uint64_t offset, uint64_t size) const { return offset + size <= length; }
    uint16_t U16At(uint32_t offset) const { return Has(offset, 2) ? U16(data + offset) : 0; }
    int16_t S16At(uint32_t offset) const { return static_cast<int16_t>(U16At(offset)); }
    uint32_t U32At(uint32_t offset) const { return Has(offset, 4) ? U32(data + offset) : 0; }
};

// The bytes of a held table (none for a null table or a negative length).
inline TTableBytes BytesOf(ITTTableData* table) {
    TTableBytes bytes;
    if (!table) return bytes;
    int32_t length = 0;
    bytes.data = table->GetData(&length);
    bytes.length = bytes.data && length > 0 ? static_cast<uint32_t>(length) : 0;
    return bytes;
}

// The table of that tag, one reference; `missing` is thrown when the font has none.
inline ITTTableData* RequireTable(ITTTableDataAccess* source, uint32_t tag, int32_t missing) {
    if (!source) ThrowError(kStatusMissingObject);
    ITTTableData* table = source->GetTable(tag);
    if (!table) ThrowError(missing);
    return table;
}

} // namespace TPX::Sfnt
