// A small writer of version-3 files for the tests: a big-endian header with the fields the
// import reads, a slot table of blank records and an empty item directory, patched field by
// field where a test needs another value.
#pragma once

#include "extensions/legacyio/vl3_file_header.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TVL3FileWriter {
public:
    TVL3FileWriter() : bytes(kVL3HeaderSize, 0) {
        Put16(kVL3HdrVersion, 400);
        Put32(kVL3HdrFlags, static_cast<int32_t>(kVL3FlagNewLayout));
        SetSlots(1);
        Put16(kVL3HdrPageCount, 1);
        Put16(kVL3HdrFirstPageNumber, 1);
        Put16(kVL3HdrFirstPageSlot, 1);
    }

    void Put8(size_t at, uint8_t v) {
        Grow(at + 1);
        bytes[at] = v;
    }
    void Put16(size_t at, int32_t v) {
        Grow(at + 2);
        bytes[at] = static_cast<uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<uint8_t>(v);
    }
    void Put32(size_t at, int32_t v) {
        Grow(at + 4);
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(uint32_t(v) >> (24 - 8 * i));
    }
    // Sets the slot count and sizes the file to the header, the blank slot records and an empty
    // directory (its size field only).
    void SetSlots(int16_t count) {
        Put16(kVL3HdrSlotCount, count);
        const size_t slots = count > 0 ? size_t(count) : 0;
        bytes.resize(kVL3HeaderSize + slots * kVL3SlotRecordSize, 0);
        const size_t directory = bytes.size();
        Put16(directory, 2);
    }
    void Truncate(size_t size) { bytes.resize(size); }

    const std::vector<uint8_t>& Bytes() const { return bytes; }

private:
    void Grow(size_t size) {
        if (bytes.size() < size) bytes.resize(size, 0);
    }

    std::vector<uint8_t> bytes;
};
