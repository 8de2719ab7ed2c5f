// Builds container files by hand for tests of the reader: data, TOC entries, label.
#pragma once

#include "storage/container/tests/cm_test_support.h"

#include <algorithm>

namespace cmtest {

struct TocEntry {
    uint8_t code;
    std::vector<uint32_t> numbers;
};

// A file whose TOC holds object 1 (seed, minimum seed, TOC, container, deleted) followed by the
// given entries; `data` lies at offset 0. The label says version 2.0 with buffers of
// `bufferKB` KB, and the TOC is one buffer.
inline Bytes BuildFile(const Bytes& data, const std::vector<TocEntry>& entries,
                       uint32_t seed = 0x10100, uint16_t bufferKB = 1) {
    Bytes f = data;
    while (f.size() % 4)
        f.push_back(0xFF);
    uint32_t tocOffset = uint32_t(f.size());
    auto size = [](const std::vector<TocEntry>& es) {
        size_t n = 0;
        for (auto& e : es)
            n += 1 + 4 * e.numbers.size();
        return n;
    };
    std::vector<TocEntry> all = {{1, {1, 2, 19}}, {4, {1}},     {13, {seed}}, {2, {3, 19}},
                                 {13, {0x10000}}, {2, {4, 19}}, {5, {0, 0}},  {2, {5, 19}},
                                 {5, {0, 0}},     {2, {6, 19}}, {13, {0}}};
    all.insert(all.end(), entries.begin(), entries.end());
    size_t tocSize = size(all);
    EXPECT_LE(tocSize, bufferKB * 1024u - 4) << "keep hand-made TOCs within one buffer";
    tocSize = (tocSize + 1 + 3) & ~size_t(3);
    all[6].numbers = {tocOffset, uint32_t(tocSize)};
    all[8].numbers = {0, uint32_t(tocOffset + tocSize + 24)};
    for (auto& e : all) {
        f.push_back(e.code);
        for (uint32_t n : e.numbers)
            for (int i = 0; i < 4; ++i)
                f.push_back(uint8_t(n >> (24 - 8 * i)));
    }
    f.push_back(24);
    while (f.size() % 4)
        f.push_back(0xFF);
    Bytes label = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7, 0, 0, 0, 1,
                   0,    2,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0};
    label[10] = uint8_t(bufferKB >> 8);
    label[11] = uint8_t(bufferKB);
    PutBe32(label, 16, tocOffset);
    PutBe32(label, 20, uint32_t(tocSize));
    f.insert(f.end(), label.begin(), label.end());
    return f;
}

inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

} // namespace cmtest

namespace cmtest {

// One segment entry of a TOC with the value it belongs to.
struct ParsedSegment {
    uint32_t object, property, type;
    uint8_t code;
    uint32_t a, b; // offset and length, or the immediate bytes
};

// Parses a TOC of 1 KB buffers at offset/size of a file.
inline std::vector<ParsedSegment> ParseToc(const Bytes& f, size_t offset, size_t size) {
    std::vector<ParsedSegment> out;
    uint32_t object = 0, property = 0, type = 0;
    size_t pos = offset, buffer = offset;
    bool unfilled = false;
    while (pos < offset + size) {
        uint8_t code = f[pos];
        if (code == 0xFF) {
            ++pos;
            continue;
        }
        if (code == 24) {
            // The writer fills the rest of a buffer it ends as an empty table is filled.
            for (size_t q = pos + 1; q < std::min(buffer + 1024, offset + size) && !unfilled; ++q)
                if (f[q] != 0xFF) {
                    ADD_FAILURE() << "a buffer's end is followed by " << int(f[q]) << " at " << q;
                    unfilled = true; // told once for the table
                }
            buffer += 1024;
            pos = buffer;
            continue;
        }
        size_t len = code == 1 ? 12 : (code == 2 || code == 5 || code == 6) ? 8 : code == 9 ? 0 : 4;
        if (code == 1)
            object = Be32(f, pos + 1), property = Be32(f, pos + 5), type = Be32(f, pos + 9);
        if (code == 2) property = Be32(f, pos + 1), type = Be32(f, pos + 5);
        if (code == 3) type = Be32(f, pos + 1);
        EXPECT_LE(pos + 1 + len, buffer + 1024) << "entry crosses a TOC buffer";
        if (code >= 5 && code <= 14 && code != 7 && code != 8)
            out.push_back({object, property, type, code, len >= 4 ? Be32(f, pos + 1) : 0,
                           len >= 8 ? Be32(f, pos + 5) : 0});
        pos += 1 + len;
        if (pos - buffer == 1024) buffer = pos;
    }
    return out;
}

// The segments of the first TOC (the label's) of a file.
inline std::vector<ParsedSegment> ParseFirstToc(const Bytes& f) {
    size_t label = f.size() - 24;
    return ParseToc(f, Be32(f, label + 16), Be32(f, label + 20));
}

inline const ParsedSegment* FindSegment(const std::vector<ParsedSegment>& toc, uint32_t object,
                                        uint32_t property) {
    for (auto& s : toc)
        if (s.object == object && s.property == property) return &s;
    return nullptr;
}

} // namespace cmtest
