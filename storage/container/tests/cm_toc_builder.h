// Builds container files by hand for tests of the reader: data, TOC entries, label.
#pragma once

#include "storage/container/tests/cm_test_support.h"

namespace cmtest {

struct TocEntry {
    uint8_t code;
    std::vector<uint32_t> numbers;
};

// A file whose TOC holds object 1 (seed, minimum seed, TOC, container, deleted) followed by the
// given entries; `data` lies at offset 0. The label says version 2.0 with 1 KB buffers.
inline Bytes BuildFile(const Bytes& data, const std::vector<TocEntry>& entries,
                       uint32_t seed = 0x10100) {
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
    EXPECT_LE(tocSize, 1020u) << "keep hand-made TOCs within one buffer";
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
    PutBe32(label, 16, tocOffset);
    PutBe32(label, 20, uint32_t(tocSize));
    f.insert(f.end(), label.begin(), label.end());
    return f;
}

inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

} // namespace cmtest
