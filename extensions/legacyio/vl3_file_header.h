// The file header of a version-3 document: 204 big-endian bytes at the start of the file, read
// field by field with byte swapping into the host-order record that the translator, the list
// managers and the unit readers address by offset. The header says which version wrote the file,
// where the slot table and the pages start, which items hold each unit kind's document-wide
// record and the page setup, and where the document window stood.
#pragma once

#include <cstdint>

class TStream;

// The file is not a version-3 document that can be read.
constexpr int32_t kStatusVL3Unreadable = static_cast<int32_t>(0x81A45008);

constexpr int32_t kVL3HeaderSize = 204;
// The header is read up to here; its last byte is not read.
constexpr int32_t kVL3HeaderReadSize = 203;
constexpr int32_t kVL3SlotTablePosition = kVL3HeaderSize;
constexpr int32_t kVL3SlotRecordSize = 54;
constexpr int16_t kVL3OldestVersion = 300;
constexpr int16_t kVL3NewestVersion = 499;
// Files older than this may hold older layouts in some units.
constexpr int16_t kVL3LayoutVersion = 400;
constexpr uint8_t kVL3LargestRulerTable = 8;
constexpr uint32_t kVL3FlagNewLayout = 0x80000000u;

// Offsets of the interpreted fields in the header record.
constexpr int kVL3HdrVersion = 46;
constexpr int kVL3HdrManagerWord = 48;
constexpr int kVL3HdrFlags = 50;
constexpr int kVL3HdrTextItem = 58;
constexpr int kVL3HdrSheetItem = 62;
constexpr int kVL3HdrPictureItem = 66;
constexpr int kVL3HdrChartItem = 70;
constexpr int kVL3HdrRulerTable = 82;
constexpr int kVL3HdrFileLink = 90;
constexpr int kVL3HdrPageSetupItem = 92;
constexpr int kVL3HdrSlotCount = 96;
constexpr int kVL3HdrPageCount = 102;
constexpr int kVL3HdrFirstPageNumber = 104;
constexpr int kVL3HdrFirstPageSlot = 106;
constexpr int kVL3HdrPageSize = 108;
constexpr int kVL3HdrWindowTop = 116;
constexpr int kVL3HdrWindowLeft = 118;
constexpr int kVL3HdrWindowBottom = 120;
constexpr int kVL3HdrWindowRight = 122;
constexpr int kVL3HdrPagesProperty = 138;

// A point of two 16.16 values.
struct TVL3FixedPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The header record in host order, with named views of the fields that are interpreted.
struct TVL3FileHeader {
    uint8_t bytes[kVL3HeaderSize] = {};

    int16_t Int16At(int offset) const;
    int32_t Int32At(int offset) const;
    uint8_t ByteAt(int offset) const { return bytes[offset]; }

    int16_t Version() const { return Int16At(kVL3HdrVersion); }
    uint32_t Flags() const { return static_cast<uint32_t>(Int32At(kVL3HdrFlags)); }
    int32_t TextItem() const { return Int32At(kVL3HdrTextItem); }
    int32_t SheetItem() const { return Int32At(kVL3HdrSheetItem); }
    int32_t PictureItem() const { return Int32At(kVL3HdrPictureItem); }
    int32_t ChartItem() const { return Int32At(kVL3HdrChartItem); }
    // The row of the ruler table; a value past the table counts as its first row.
    uint8_t RulerTable() const;
    int16_t FileLink() const { return Int16At(kVL3HdrFileLink); }
    int32_t PageSetupItem() const { return Int32At(kVL3HdrPageSetupItem); }
    int16_t SlotCount() const { return Int16At(kVL3HdrSlotCount); }
    int16_t PageCount() const { return Int16At(kVL3HdrPageCount); }
    int16_t FirstPageNumber() const { return Int16At(kVL3HdrFirstPageNumber); }
    int16_t FirstPageSlot() const { return Int16At(kVL3HdrFirstPageSlot); }
    // The page size as the pages element takes it (width, height in 16.16 points).
    TVL3FixedPoint PageSize() const;
    int16_t WindowTop() const { return Int16At(kVL3HdrWindowTop); }
    int16_t WindowLeft() const { return Int16At(kVL3HdrWindowLeft); }
    int16_t WindowBottom() const { return Int16At(kVL3HdrWindowBottom); }
    int16_t WindowRight() const { return Int16At(kVL3HdrWindowRight); }
    int16_t PagesProperty() const { return Int16At(kVL3HdrPagesProperty); }
    // A file older than the newer unit layouts whose writer did not mark it as newer.
    bool OlderFile() const;
    // The position of the item directory, behind the slot table.
    int32_t DirectoryPosition() const;
};

// Reads the header from the start of the stream (byte swapping is switched on) and checks it
// against the file: a file shorter than the header, a version outside 300 ... 499, no slots, or
// a slot table that runs past the file's end throws kStatusVL3Unreadable before anything is
// made. The stream is left behind the last field read.
void ReadVL3FileHeader(TStream* stream, TVL3FileHeader* header);
