// The 'cmap' table: its encoding records, the choice of the record that gives a font's Unicode
// mapping, and one object per subtable of formats 0, 4, 6 and 12 (other formats give none),
// each answering ITPXCMap and, for 4, 6 and 12, IUnicodeMapping. The objects read the table in
// place and keep it alive; a code whose data lies outside the table maps to glyph 0.
#pragma once

#include "graphics/typography/font_handler.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>

namespace TPX {

constexpr int32_t kCMapFormat0 = 0;
constexpr int32_t kCMapFormat4 = 0x00040000;
constexpr int32_t kCMapFormat6 = 0x00060000;
constexpr int32_t kCMapFormat12 = 0x000C0000;
constexpr uint32_t kCMapRecordSize = 8;

// The encoding records of a 'cmap' table: the version must be 0 or 1 (else 0x8313A018);
// records that do not fit in the table are not counted.
class TCMapDirectory {
public:
    explicit TCMapDirectory(const Sfnt::TTableBytes& cmap);

    uint16_t Count() const { return count; }
    // The 8-byte record as stored: platformID, encodingID, 32-bit offset.
    const uint8_t* Record(uint16_t i) const { return bytes.data + 4 + kCMapRecordSize * i; }
    uint16_t PlatformID(uint16_t i) const { return Sfnt::U16(Record(i)); }
    uint16_t EncodingID(uint16_t i) const { return Sfnt::U16(Record(i) + 2); }
    // The record that gives the font's Unicode mapping, or null.
    const uint8_t* ChooseUnicodeRecord() const;

private:
    Sfnt::TTableBytes bytes;
    uint16_t count = 0;
};

// The record of the font's Unicode mapping among `count` stored records: a (3,10) record at
// once, else the last (3,1), else the highest platform-0 encoding seen before any (3,1), else
// a (3,0) seen before any Unicode record.
const uint8_t* ChooseUnicodeRecord(const uint8_t* records, uint16_t count);

// The object of the subtable a stored encoding record points at, as `iid` (one reference);
// null for a format that is not read. `*languageOut` gets its language (cut to 16 bits). A
// subtable too short for its header or arrays throws 0x8313A018.
IVLUnknown* MakeCMap(const uint8_t* encodingRecord, uint16_t glyphCount, ITTTableData* cmap,
                     uint16_t* languageOut, const TGUID& iid);

// How many group searches a format 12 object made (0 for other objects), for tests of the
// group it remembers between calls.
uint32_t Format12SearchCount(ITPXCMap* map);

} // namespace TPX
