// A small writer of version-3 files for the tests: a big-endian header with the fields the
// import reads, a slot table of blank records and an empty item directory, patched field by
// field where a test needs another value. Slots, the items of the directory (lists among them)
// and the data blocks of containers, texts with their runs and rulers, are written through
// helpers of the same big-endian form.
#pragma once

#include "extensions/legacyio/vl3_file_header.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The fields of a slot record that the tests set.
struct TVL3TestSlot {
    uint8_t kind = 0;
    uint8_t lineWidth = 0; // whole points
    uint16_t lineFraction = 0;
    uint32_t flags = 0;
    int32_t top = 0, left = 0, bottom = 0, right = 0; // whole points
    int16_t next = 0;                                 // next slot on the page (pages: next page)
    int16_t link = 0; // pages: first slot; texts: next container of the chain
    int16_t group = 0;
    int16_t number = 0; // on the page, or the page's number
    int16_t page = 0;
    int16_t anchor = 0;
    uint8_t insetFlags = 0;
    uint8_t fillKind = 0;
    int16_t color = 0;
    int16_t secondColor = 0;
    int32_t data = 0; // position of the data block
};

// One item of the directory.
struct TVL3TestItem {
    uint32_t key = 0;
    int16_t subId = 0;
    std::vector<uint8_t> data;
};

// A character run of a text block: its first character and its style reference.
struct TVL3TestRun {
    int16_t first = 0;
    int16_t source = 1; // 0x8000: no format of its own
    int16_t spacing = 0;
    int8_t baseline = 0;
    int8_t language = 0;
    int16_t color = 0;
};

// A paragraph run of a text block: its first character and its ruler.
struct TVL3TestRuler {
    int16_t first = 0;
    int16_t left = 0, right = 0;
    uint8_t alignment = 0, tabCount = 0;
    int8_t spacingValue = 0;
    uint8_t spacingKind = 0;
    int16_t indent = 0;
    std::vector<uint16_t> tabs;
    uint8_t before = 0, after = 0;
    bool keep = false; // the marker: no ruler of its own
};

// Appends big-endian numbers to a byte vector.
struct TVL3Bytes {
    std::vector<uint8_t> bytes;
    TVL3Bytes& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    TVL3Bytes& I16(int32_t v) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    TVL3Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(uint32_t(v) >> (24 - 8 * i)));
        return *this;
    }
    TVL3Bytes& Raw(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// A list item: its 32-byte header, the elements of `elementSize` bytes and, when any element
// has variable data, a 16-bit offset field at element offset `fieldAt` for each element and
// one behind the last, the variable data behind them.
inline std::vector<uint8_t> VL3TestList(int16_t elementSize,
                                        const std::vector<std::vector<uint8_t>>& elements,
                                        const std::vector<std::vector<uint8_t>>& variable = {},
                                        int16_t fieldAt = 0) {
    const bool hasVariable = !variable.empty();
    const size_t count = elements.size();
    const size_t first = 32;
    const size_t tableEnd = first + (count + (hasVariable ? 1 : 0)) * size_t(elementSize);
    std::vector<uint8_t> item(tableEnd, 0);
    auto put16 = [&](size_t at, int32_t v) {
        item[at] = static_cast<uint8_t>(v >> 8);
        item[at + 1] = static_cast<uint8_t>(v);
    };
    put16(0, int32_t(first));
    put16(2, elementSize);
    put16(4, int32_t(count));
    put16(8, fieldAt);
    put16(10, hasVariable ? 2 : 0);
    size_t total = 0;
    for (const auto& v : variable)
        total += v.size();
    item[12] = static_cast<uint8_t>(total >> 24);
    item[13] = static_cast<uint8_t>(total >> 16);
    item[14] = static_cast<uint8_t>(total >> 8);
    item[15] = static_cast<uint8_t>(total);
    for (size_t i = 0; i < count; ++i)
        for (size_t b = 0; b < elements[i].size() && b < size_t(elementSize); ++b)
            item[first + i * size_t(elementSize) + b] = elements[i][b];
    if (hasVariable) {
        size_t at = tableEnd;
        for (size_t i = 0; i <= count; ++i) {
            put16(first + i * size_t(elementSize) + size_t(fieldAt), int32_t(at));
            if (i < count && i < variable.size()) {
                item.insert(item.end(), variable[i].begin(), variable[i].end());
                at += variable[i].size();
            }
        }
    }
    return item;
}

// The data block of a text container: the characters, the character runs, the paragraph runs
// and the object entries (written whole, as the file holds them).
inline std::vector<uint8_t> VL3TestTextBlock(const std::string& chars,
                                             const std::vector<TVL3TestRun>& runs,
                                             const std::vector<TVL3TestRuler>& rulers,
                                             const std::vector<uint8_t>& objects = {}) {
    TVL3Bytes b;
    b.I16(int32_t(chars.size()));
    for (char c : chars)
        b.U8(static_cast<uint8_t>(c));
    if (chars.size() & 1) b.U8(0);
    b.I16(int32_t(runs.size()));
    for (const TVL3TestRun& r : runs)
        b.I16(r.first)
            .I16(r.source)
            .I16(r.spacing)
            .U8(uint8_t(r.baseline))
            .U8(uint8_t(r.language))
            .I16(r.color);
    b.I16(int32_t(rulers.size()));
    for (const TVL3TestRuler& r : rulers) {
        b.I16(r.first).I16(r.keep ? 0x8000 : r.left).I16(r.right);
        b.U8(r.alignment).U8(r.tabCount).U8(uint8_t(r.spacingValue)).U8(r.spacingKind);
        b.I16(r.indent);
        for (size_t i = 0; i < 16; ++i)
            b.I16(i < r.tabs.size() ? r.tabs[i] : 0);
        b.U8(r.before).U8(r.after).U8(0).U8(0);
    }
    b.I32(int32_t(objects.size())).Raw(objects);
    return b.bytes;
}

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

    // The file position of slot n (1-based).
    static size_t SlotAt(int n) { return kVL3HeaderSize + size_t(n - 1) * kVL3SlotRecordSize; }
    void SetSlot(int n, const TVL3TestSlot& s) {
        const size_t at = SlotAt(n);
        Put8(at, s.kind);
        Put8(at + 1, s.lineWidth);
        Put16(at + 2, s.lineFraction);
        Put32(at + 4, static_cast<int32_t>(s.flags));
        Put32(at + 8, s.top * 0x10000);
        Put32(at + 12, s.left * 0x10000);
        Put32(at + 16, s.bottom * 0x10000);
        Put32(at + 20, s.right * 0x10000);
        Put16(at + 26, s.next);
        Put16(at + 30, s.link);
        Put16(at + 34, s.group);
        Put16(at + 36, s.number);
        Put16(at + 38, s.page);
        if (s.kind == 0) {
            Put32(at + 40, s.anchor);
        } else {
            Put16(at + 40, s.anchor);
            Put8(at + 42, s.insetFlags);
            Put8(at + 43, s.fillKind);
            Put16(at + 44, s.color);
            Put16(at + 46, s.secondColor);
        }
        Put32(at + 50, s.data);
    }
    // Writes the directory behind the slot table with the items behind it; what stood after the
    // directory goes (data blocks are appended afterwards). Item i takes the id 10 * i + 3.
    void SetItems(const std::vector<TVL3TestItem>& items) {
        const size_t base = kVL3HeaderSize + size_t(Int16(kVL3HdrSlotCount)) * kVL3SlotRecordSize;
        bytes.resize(base);
        const int32_t size = 2 + 10 * int32_t(items.size());
        Put16(base, size);
        size_t at = base + size_t(size);
        for (size_t i = 0; i < items.size(); ++i) {
            const size_t entry = base + 2 + 10 * i;
            Put32(entry, int32_t(at - base));
            Put32(entry + 4, int32_t(items[i].key));
            Put16(entry + 8, items[i].subId);
            Put32(at, int32_t(items[i].data.size()));
            bytes.insert(bytes.end(), items[i].data.begin(), items[i].data.end());
            at = bytes.size();
        }
    }
    // Appends a slot's data block behind a 16-bit length field; answers the field's position.
    int32_t AppendData(const std::vector<uint8_t>& block) {
        const size_t at = bytes.size();
        Put16(at, int32_t(block.size()));
        bytes.insert(bytes.end(), block.begin(), block.end());
        return int32_t(at);
    }

    const std::vector<uint8_t>& Bytes() const { return bytes; }

    int32_t Int16(size_t at) const { return int16_t((bytes[at] << 8) | bytes[at + 1]); }

private:
    void Grow(size_t size) {
        if (bytes.size() < size) bytes.resize(size, 0);
    }

    std::vector<uint8_t> bytes;
};
