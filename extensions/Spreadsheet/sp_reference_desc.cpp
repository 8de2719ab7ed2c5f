#include "extensions/Spreadsheet/sp_reference_desc.h"

#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kOldKindName = 1;
constexpr uint8_t kOldKindCell = 2;
constexpr uint8_t kOldKindRange = 3;

// Packed coordinates: the top two bits of the first byte are the tag.
constexpr uint8_t kPackedTagRelative = 0x2;  // 10: the absolute flag is clear
constexpr uint8_t kPackedTagWholeLine = 0x1; // 01: the whole-line mark, one byte
constexpr int32_t kTwelveBitSign = 0x800;

// Reads the packed coordinates of an old cell or range, in order; false when one runs past
// the data or the data are not used up exactly.
bool ReadPacked(const uint8_t* p, int32_t length, int count, int16_t* values, bool* absolute) {
    int32_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (at >= length) return false;
        const uint8_t first = p[at++];
        const uint8_t tag = first >> 6;
        absolute[i] = tag != kPackedTagRelative;
        if (tag == kPackedTagWholeLine) {
            values[i] = kSpWholeLineMark;
            continue;
        }
        const uint8_t c = first & 0x3F;
        if (c < 0x10) {
            values[i] = c;
        } else if (c < 0x20) {
            values[i] = int16_t(c - 0x20);
        } else if (c < 0x30) {
            if (at >= length) return false;
            int32_t v = (c - 0x20) * 256 + p[at++];
            if (v >= kTwelveBitSign) v -= 2 * kTwelveBitSign;
            values[i] = int16_t(v);
        } else {
            if (length - at < 2) return false;
            values[i] = int16_t(uint16_t((p[at] << 8) | p[at + 1]));
            at += 2;
        }
    }
    return at == length;
}

TReferenceDesc* ConvertName(const uint8_t* p, int32_t length) {
    if (length < 2) return nullptr;
    std::vector<char16_t> text;
    if (p[0] & 0x80) {
        const int32_t n = p[0] & 0x7F;
        if (length < n + 1) return nullptr;
        for (int32_t i = 0; i < n; ++i)
            text.push_back(char16_t(p[1 + i]));
    } else {
        const int32_t n = ((p[0] << 8) | p[1]) & 0x7FFF;
        if (length < 2 * n + 2) return nullptr;
        for (int32_t i = 0; i < n; ++i)
            text.push_back(char16_t((p[2 + 2 * i] << 8) | p[3 + 2 * i]));
    }
    const auto bytes = uint16_t(text.size() * sizeof(char16_t));
    TReferenceDesc* desc = TReferenceDesc::New(bytes);
    desc->Set(kSpReferenceComponent, kSpRefKindName, kSpRefNameFlags);
    if (bytes) desc->AddData(text.data(), bytes);
    desc->SetDataSize(bytes);
    return desc;
}

} // namespace

TReferenceDesc* MakeSpReferenceDesc(const int16_t* cell, const int16_t* range, uint16_t flags) {
    if (!cell && !range) return nullptr;
    const int words = cell ? kSpCellWords : kSpRangeWords;
    const auto bytes = uint16_t(words * sizeof(int16_t));
    TReferenceDesc* desc = TReferenceDesc::New(bytes);
    if (cell)
        desc->Set(kSpReferenceComponent, kSpRefKindCell,
                  uint16_t(flags & ~kSpRefSecondCornerMarks));
    else
        desc->Set(kSpReferenceComponent, kSpRefKindRange, flags);
    desc->AddData(cell ? cell : range, bytes);
    desc->SetDataSize(bytes);
    return desc;
}

void SpSwapRefDesc(TReferenceDesc* desc) {
    if (!desc || !(desc->flags & kRefDescOtherByteOrder)) return;
    uint16_t size = 0;
    uint8_t* data = desc->GetDataPtr(&size);
    int32_t units = size / 2;
    if (desc->dataType == kSpRefKindCell && units > kSpCellWords) units = kSpCellWords;
    if (desc->dataType == kSpRefKindRange && units > kSpRangeWords) units = kSpRangeWords;
    for (int32_t i = 0; i < units; ++i)
        std::swap(data[2 * i], data[2 * i + 1]);
    desc->flags = uint16_t(desc->flags & ~kRefDescOtherByteOrder);
}

TReferenceDesc* ConvertOldSpReference(uint8_t kind, const void* data, int32_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || length < 0) return nullptr;
    switch (kind) {
    case kOldKindName:
        return ConvertName(p, length);
    case kOldKindCell: {
        int16_t cell[kSpCellWords];
        bool absolute[kSpCellWords];
        if (!ReadPacked(p, length, kSpCellWords, cell, absolute)) return nullptr;
        uint16_t flags = 0;
        const uint16_t marks[kSpCellWords] = {0x1, 0x2, 0x4};
        for (int i = 0; i < kSpCellWords; ++i)
            if (absolute[i]) flags |= marks[i];
        return MakeSpReferenceDesc(cell, nullptr, flags);
    }
    case kOldKindRange: {
        // First column, last column, first row, last row, first plane, last plane.
        int16_t v[kSpRangeWords];
        bool absolute[kSpRangeWords];
        if (!ReadPacked(p, length, kSpRangeWords, v, absolute)) return nullptr;
        uint16_t flags = 0;
        const uint16_t marks[kSpRangeWords] = {0x1, 0x8, 0x2, 0x10, 0x4, 0x20};
        for (int i = 0; i < kSpRangeWords; ++i)
            if (absolute[i]) flags |= marks[i];
        // The stored order of a range: column end, row end, column start, row start, plane
        // start, plane end.
        const int16_t range[kSpRangeWords] = {v[1], v[3], v[0], v[2], v[4], v[5]};
        return MakeSpReferenceDesc(nullptr, range, flags);
    }
    default:
        return nullptr;
    }
}
