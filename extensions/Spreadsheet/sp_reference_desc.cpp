/*
 * Builds, reads, compares and moves the records that stand for a cell, range or name of a sheet,
 * and turns the packed old format into such records. New records are made in one sequence:
 * allocate with the byte size, set component, kind and flags, add the data, set the data size.
 * Functions that look into an existing record's data first pass it to SpSwapRefDesc, which changes
 * that record in place, so even a read or a comparison may write to its arguments. Names are
 * resolved through the sheet's dictionary and then its reference list. The kind, range and flags
 * SpReadRefDesc hands out are the input of SpAppendRefText.
 */
#include "extensions/Spreadsheet/sp_reference_desc.h"

#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"

#include <cstring>
#include <string>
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
        // Only tag 2 means relative; a whole-line mark therefore also comes out as absolute.
        absolute[i] = tag != kPackedTagRelative;
        if (tag == kPackedTagWholeLine) {
            values[i] = kSpWholeLineMark;
            continue;
        }
        // The low six bits choose the form: below 0x10 the value itself, below 0x20 a small
        // negative, below 0x30 the high four bits of a twelve-bit value, from 0x30 on a full
        // 16-bit value in the next two bytes.
        const uint8_t c = first & 0x3F;
        if (c < 0x10) {
            values[i] = c;
        } else if (c < 0x20) {
            // Covers -16 to -1: 0x10 gives -16, 0x1F gives -1.
            values[i] = int16_t(c - 0x20);
        } else if (c < 0x30) {
            if (at >= length) return false;
            // Twelve bits with sign, -2048 to 2047: c 0x2F followed by 0xF0 makes 15 * 256 + 240 =
            // 4080, which is at least 2048, so 4096 comes off and -16 remains.
            int32_t v = (c - 0x20) * 256 + p[at++];
            if (v >= kTwelveBitSign) v -= 2 * kTwelveBitSign;
            values[i] = int16_t(v);
        } else {
            if (length - at < 2) return false;
            // High byte first whatever the machine's byte order; the low four bits of the lead
            // byte are ignored here.
            values[i] = int16_t(uint16_t((p[at] << 8) | p[at + 1]));
            at += 2;
        }
    }
    return at == length;
}

// A set top bit in the first byte means a 7-bit count and one byte per character, so 0x83
// announces three; otherwise a 15-bit count, high byte first, and two bytes per character. Unlike
// ReadPacked, it accepts bytes left over after the name.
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
    // Cannot overflow: the count is at most 0x7FFF, which makes 65534 bytes.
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
    // A cell loses only the marks 0x08 and 0x10, so flags 0x3F are stored as 0x27.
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
    // The mark is cleared after the swap, so a second call does nothing; without this test it
    // would turn the units back.
    if (!desc || !(desc->flags & kRefDescOtherByteOrder)) return;
    uint16_t size = 0;
    uint8_t* data = desc->GetDataPtr(&size);
    int32_t units = size / 2;
    // A cell or range may carry more data than its coordinates; the units beyond them keep their
    // order.
    if (desc->dataType == kSpRefKindCell && units > kSpCellWords) units = kSpCellWords;
    if (desc->dataType == kSpRefKindRange && units > kSpRangeWords) units = kSpRangeWords;
    for (int32_t i = 0; i < units; ++i)
        std::swap(data[2 * i], data[2 * i + 1]);
    desc->flags = uint16_t(desc->flags & ~kRefDescOtherByteOrder);
}

TReferenceDesc* SpMakeNameDesc(CSpNameDict* names, int32_t number, uint16_t flags) {
    // Name numbers start at 1, and a number within the count may still have no valid element.
    if (!names || number < 1 || number > names->Count() || !names->ElementValid(number))
        return nullptr;
    CStr name;
    if (!names->Key(number, nullptr, &name)) return nullptr;
    const std::u16string text = name.ToUTF16();
    if (text.find_first_not_of(u" \t") == std::u16string::npos) return nullptr;
    // Keeps the byte size within 16 bits; a longer name is refused, not cut.
    if (text.size() > kSpLongestNameChars) return nullptr;
    const auto bytes = uint16_t(text.size() * sizeof(char16_t));
    TReferenceDesc* desc = TReferenceDesc::New(bytes);
    desc->Set(kSpReferenceComponent, kSpRefKindName, flags);
    desc->AddData(text.data(), bytes);
    desc->SetDataSize(bytes);
    return desc;
}

bool SpEqualRefDescs(TReferenceDesc* a, TReferenceDesc* b) {
    // Two nulls are equal, a null and a descriptor are not.
    if (!a || !b) return a == b;
    SpSwapRefDesc(a);
    SpSwapRefDesc(b);
    // Flags 0x47 and 0x87 match, as both leave 0x07 without the kind bits. Sizes must agree before
    // memcmp, which reads that many bytes from both.
    if (a->dataType != b->dataType || a->dataSize != b->dataSize ||
        (a->flags & ~kSpRefKindBits) != (b->flags & ~kSpRefKindBits))
        return false;
    return std::memcmp(a->GetDataPtr(), b->GetDataPtr(), a->dataSize) == 0;
}

bool SpAppendRefText(uint32_t kind, const TRefRange& ref, uint16_t flags, const T3DCoords* receiver,
                     bool rc, std::u16string* out) {
    const auto inside = [](int16_t v) { return v >= kSpFirstLine && v <= kSpLastLine; };
    if (kind == kSpRefKindCell && inside(ref.range.colStart) && inside(ref.range.rowStart) &&
        inside(ref.range.planeStart)) {
        // SpReadRefDesc holds a cell as a one-cell range, so the start corner gives the cell back.
        SpAppendCellText(T3DCoords(ref.range.colStart, ref.range.rowStart, ref.range.planeStart),
                         flags, receiver, rc, out);
        return true;
    }
    if (kind == kSpRefKindRange && ref.range.ValidColRowOrRange()) {
        SpAppendRangeText(ref.range, flags, receiver, rc, out);
        return true;
    }
    return false;
}

uint32_t SpReadRefDesc(TReferenceDesc* desc, CObject* component, TRefRange* out, uint16_t* flags) {
    if (!desc || desc->kind != kSpReferenceComponent) return 0;
    SpSwapRefDesc(desc);
    uint16_t size = 0;
    const uint8_t* data = desc->GetDataPtr(&size);
    // Written before the data are checked, so the flags may be set even when the result is 0; the
    // range is written only on success.
    if (flags) *flags = desc->flags;
    TRefRange ref;
    switch (desc->dataType) {
    case kSpRefKindCell: {
        if (size < kSpCellWords * 2) return 0;
        int16_t w[kSpCellWords];
        std::memcpy(w, data, sizeof w);
        ref.range = T3DCoords(w[0], w[1], w[2]);
        break;
    }
    case kSpRefKindRange:
        if (size < kSpRangeWords * 2) return 0;
        // A raw copy: it relies on T3DRange holding its six coordinates in the stored order.
        std::memcpy(static_cast<void*>(&ref.range), data, sizeof(T3DRange));
        break;
    case kSpRefKindName: {
        if (size == 0 || size % 2 != 0) return 0;
        // Only a name needs the component; cells and ranges read the same with a null one.
        auto* sheet = dynamic_cast<CSpContents*>(component);
        CSpNameDict* names = sheet ? sheet->NameDict(false) : nullptr;
        CSpReferenceList* list = sheet ? sheet->ReferenceList() : nullptr;
        if (!names || !list) return 0;
        std::u16string text(size / 2, u'\0');
        std::memcpy(text.data(), data, size);
        const int32_t number = names->FindName(CStr(text.c_str()));
        if (number <= 0) return 0;
        // The low 24 bits are the list entry: a word of 0x02000005 leads to entry 5.
        const auto entry = static_cast<int32_t>(names->ReferenceAt(number) & kSpEntryNumberMask);
        if (!list->GetAt(entry, &ref)) return 0;
        ref.tag = uint16_t(number);
        break;
    }
    default:
        return 0;
    }
    if (out) *out = ref;
    return desc->dataType;
}

bool SpRelocateRefDesc(TReferenceDesc* desc, const int16_t offset[3]) {
    if (!desc || desc->kind != kSpReferenceComponent || !offset) return false;
    if (desc->dataType != kSpRefKindCell && desc->dataType != kSpRefKindRange) return false;
    // Leaves before the byte swap, so a zero offset does not touch the descriptor at all.
    if (offset[0] == 0 && offset[1] == 0 && offset[2] == 0) return false;
    SpSwapRefDesc(desc);
    uint16_t size = 0;
    uint8_t* data = desc->GetDataPtr(&size);
    const bool cell = desc->dataType == kSpRefKindCell;
    if (size < (cell ? kSpCellWords : kSpRangeWords) * 2) return false;
    int16_t w[kSpRangeWords] = {};
    std::memcpy(w, data, cell ? kSpCellWords * 2 : kSpRangeWords * 2);
    const uint16_t f = desc->flags;
    const auto move = [](int16_t* v, int16_t by, bool absolute) {
        if (absolute || *v == kSpWholeLineMark) return;
        *v = int16_t(*v + by);
    };
    if (cell) {
        // The marks 0x1, 0x2 and 0x4 stand in the same order as a cell's words, so bit d belongs
        // to word d.
        for (int d = 0; d < kSpCellWords; ++d)
            move(&w[d], offset[d], f & (1u << d));
    } else {
        // Column end, row end, column start, row start, plane start, plane end; the end of a
        // whole dimension stays with its start.
        const bool whole[3] = {w[2] == kSpWholeLineMark, w[3] == kSpWholeLineMark,
                               w[4] == kSpWholeLineMark};
        // Each corner moves by its own mark, so a range can change size: columns 3 to 5 with only
        // 0x01 set and a column offset of 2 become 3 to 7.
        move(&w[2], offset[0], f & 0x01);
        move(&w[3], offset[1], f & 0x02);
        move(&w[4], offset[2], f & 0x04);
        move(&w[0], offset[0], (f & 0x08) || whole[0]);
        move(&w[1], offset[1], (f & 0x10) || whole[1]);
        move(&w[5], offset[2], (f & 0x20) || whole[2]);
    }
    std::memcpy(data, w, cell ? kSpCellWords * 2 : kSpRangeWords * 2);
    return true;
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
        // Bytes 0x05, 0x9F, 0x01 read as column 5 absolute, row -1 relative and plane 1 absolute,
        // which gives flags 0x5.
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
        // The marks follow the packed order, first and last of each dimension in turn: an absolute
        // last column is absolute[1] and sets 0x08.
        const uint16_t marks[kSpRangeWords] = {0x1, 0x8, 0x2, 0x10, 0x4, 0x20};
        for (int i = 0; i < kSpRangeWords; ++i)
            if (absolute[i]) flags |= marks[i];
        // The stored order of a range: column end, row end, column start, row start, plane
        // start, plane end.
        const int16_t range[kSpRangeWords] = {v[1], v[3], v[0], v[2], v[4], v[5]};
        // Packed values 2, 5, 1, 9, 0, 1 are stored as 5, 9, 2, 1, 0, 1.
        return MakeSpReferenceDesc(nullptr, range, flags);
    }
    default:
        return nullptr;
    }
}
