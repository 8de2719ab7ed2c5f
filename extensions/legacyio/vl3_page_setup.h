// The page setup item of a version-3 document (the item the header names at offset 92): the
// older system's 120-byte print record followed by the document's page rectangle, origin and
// page properties. The item comes from the file, so its size is checked before any field is
// swapped or read; the record's device field chooses the 'MPRD' property table that says which
// bits of the item become which page property.
#pragma once

#include <cstdint>
#include <vector>

class TValue;

constexpr uint32_t kResTypePageSetupProperties = 0x4D505244; // 'MPRD'
// The property table read when the device's own table is missing.
constexpr int16_t kVL3DefaultPropertyTable = 256;

constexpr int32_t kVL3PrintRecordSize = 120;
// The fields up to offset 152 are present in every page setup item.
constexpr int32_t kVL3PageSetupSize = 152;
// A format above this holds the fields at 266 ... 281 as well.
constexpr int16_t kVL3PageSetupExtendedFormat = 32;
constexpr int32_t kVL3PageSetupExtendedSize = 282;
// With this format the two percentages at 278 and 280 are applied.
constexpr int16_t kVL3PageSetupPercentFormat = 162;
constexpr int16_t kVL3NoSecondPercent = -400;
// The largest property table read; a real one holds a few dozen entries.
constexpr int32_t kVL3MaxPropertyEntries = 1024;
constexpr int32_t kVL3PropertyTableHeaderSize = 6;
constexpr int32_t kVL3PropertyEntrySize = 12;
constexpr uint8_t kVL3PropertyYieldsValue = 0x04;

// Offsets in the page setup item.
constexpr int kVL3PsDevice = 24;
constexpr int kVL3PsVerticalResolution = 4;
constexpr int kVL3PsHorizontalResolution = 6;
constexpr int kVL3PsPaperTop = 16;
constexpr int kVL3PsPaperLeft = 18;
constexpr int kVL3PsFormat = 120;
constexpr int kVL3PsPageRect = 122;
constexpr int kVL3PsOriginVertical = 130;
constexpr int kVL3PsOriginHorizontal = 134;
constexpr int kVL3PsProperty138 = 138;
constexpr int kVL3PsProperty140 = 140;
constexpr int kVL3PsFlags = 142;
constexpr int kVL3PsProperty144 = 144;
constexpr int kVL3PsPercent = 278;
constexpr int kVL3PsSecondPercent = 280;

// The page setup item in host order; `bytes` keeps the converted item whole, since the property
// tables address it by bit offset.
struct TVL3PageSetup {
    std::vector<uint8_t> bytes;

    int16_t Int16At(int offset) const;
    int32_t Int32At(int offset) const;
    bool Has(int offset, int width) const {
        return offset >= 0 && offset + width <= static_cast<int>(bytes.size());
    }

    int16_t Format() const { return Int16At(kVL3PsFormat); }
    // The id of the property table: the high byte of the print record's device field.
    int16_t PropertyTableId() const {
        return static_cast<int16_t>(static_cast<uint16_t>(Int16At(kVL3PsDevice)) >> 8);
    }
    int16_t PageTop() const { return Int16At(kVL3PsPageRect); }
    int16_t PageLeft() const { return Int16At(kVL3PsPageRect + 2); }
    int16_t PageBottom() const { return Int16At(kVL3PsPageRect + 4); }
    int16_t PageRight() const { return Int16At(kVL3PsPageRect + 6); }
    int32_t OriginVertical() const { return Int32At(kVL3PsOriginVertical); }
    int32_t OriginHorizontal() const { return Int32At(kVL3PsOriginHorizontal); }
    bool HasPercentages() const;
};

// Converts a page setup item as read from the file (big-endian) into host order. False, with
// the setup left empty, when the item is shorter than its fixed part, or, for an extended
// format, than the extended part: such an item leaves the document's page setup untouched.
bool ConvertVL3PageSetup(const uint8_t* item, int32_t length, TVL3PageSetup* setup);

// One entry of an 'MPRD' property table (host order).
struct TVL3PageProperty {
    uint32_t tag = 0;
    uint8_t filter = 0;
    uint8_t kind = 0;
    int16_t bitOffset = 0;
    int16_t bitCount = 0;
    int16_t defaultValue = 0;
};

// Reads a property table resource: three 16-bit values, the third the number of entries, then
// the entries. False for a table whose count is negative, above kVL3MaxPropertyEntries, or
// larger than the bytes given.
bool ReadVL3PropertyTable(const uint8_t* data, int32_t size, std::vector<TVL3PageProperty>* out);

// The entries of a property table that count in the walk (any of these flag bits) and, of
// those, the ones whose value is set.
constexpr uint8_t kVL3PropertyWalkFilter = 0x06;

// The value an entry of a property table makes from the page setup: false for a kind that
// makes none or a field outside the item.
bool VL3PropertyValue(const TVL3PageSetup& setup, const TVL3PageProperty& entry, TValue* out);

// A percentage of the page setup as a 16.16 number (value / 100, rounded half away from 0).
int32_t VL3PercentFraction(int16_t value);
