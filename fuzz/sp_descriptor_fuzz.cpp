// Feeds raw bytes to the spreadsheet module's readers of stored references: the first byte picks
// the reader, the rest is the data.
//   0..3 (the first byte's low two bits): an old-format reference of that kind (1 a name, 2 a
//        cell, 3 a range, 0 none), converted; a descriptor must hold the data its kind says
//   0x80..0xBF: a reference descriptor block written in the other byte order, made native
//   0xC0..0xDF: a descriptor block (bit 0: in the other byte order) read, compared with itself
//        in the other order, and relocated
//   0xE0..0xFF: a reference text in UTF-16 (bit 3: high byte first), read and written back in
//        either notation (the low bits as FuzzReferenceText takes them)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/sp_reference_text_fuzzing.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void ConvertOld(uint8_t kind, const uint8_t* data, size_t size) {
    TReferenceDesc* desc = ConvertOldSpReference(kind, data, int32_t(size));
    if (!desc) return;
    Check(kind >= 1 && kind <= 3);
    Check(desc->kind == kSpReferenceComponent);
    switch (desc->dataType) {
    case kSpRefKindName:
        Check(kind == 1 && desc->dataSize % 2 == 0 && desc->dataSize <= 2 * size);
        break;
    case kSpRefKindCell:
        Check(kind == 2 && desc->dataSize == 6 && (desc->flags & ~0x7) == 0);
        break;
    case kSpRefKindRange:
        Check(kind == 3 && desc->dataSize == 12 && (desc->flags & ~0x3F) == 0);
        break;
    default:
        Check(false);
    }
    Free(desc);
}

void MakeNative(const uint8_t* data, size_t size) {
    const TReferenceDesc* stored = TReferenceDesc::FromBytes(data, int32_t(size));
    if (!stored) return;
    TReferenceDesc* desc = TReferenceDesc::Duplicate(stored);
    desc->flags |= kRefDescOtherByteOrder;
    SpSwapRefDesc(desc);
    Check(!(desc->flags & kRefDescOtherByteOrder));
    Free(desc);
}

// The descriptor in the other byte order: each 16-bit unit of its data swapped, and the mark.
TReferenceDesc* OtherOrder(const TReferenceDesc* desc) {
    TReferenceDesc* copy = TReferenceDesc::Duplicate(desc);
    uint16_t size = 0;
    uint8_t* data = copy->GetDataPtr(&size);
    for (uint16_t i = 0; i + 1 < size; i += 2)
        std::swap(data[i], data[i + 1]);
    copy->flags |= kRefDescOtherByteOrder;
    return copy;
}

void ReadDescriptor(const uint8_t* data, size_t size, bool otherOrder) {
    const TReferenceDesc* stored = TReferenceDesc::FromBytes(data, int32_t(size));
    if (!stored) return;
    TReferenceDesc* desc = TReferenceDesc::Duplicate(stored);
    if (otherOrder) desc->flags |= kRefDescOtherByteOrder;
    TRefRange ref;
    uint16_t flags = 0;
    const uint32_t kind = SpReadRefDesc(desc, nullptr, &ref, &flags);
    Check(!(desc->flags & kRefDescOtherByteOrder) || desc->kind != kSpReferenceComponent);
    if (kind) {
        Check(kind == kSpRefKindCell || kind == kSpRefKindRange);
        // The same descriptor written in the other byte order is equal to it and reads the same.
        TReferenceDesc* swapped = OtherOrder(desc);
        TRefRange back;
        Check(SpReadRefDesc(swapped, nullptr, &back, nullptr) == kind);
        Check(back.range == ref.range);
        Free(swapped);
        swapped = OtherOrder(desc);
        Check(SpEqualRefDescs(desc, swapped));
        Free(swapped);
        const int16_t by[3] = {int16_t(size), int16_t(-1), 1};
        SpRelocateRefDesc(desc, by);
    }
    Free(desc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    if (selector < 0x80) {
        ConvertOld(uint8_t(selector & 0x3), data + 1, size - 1);
    } else if (selector < 0xE0) {
        // An aligned copy, as a list hands out its elements.
        std::vector<uint32_t> block((size - 1 + 3) / 4 + 1, 0);
        std::memcpy(block.data(), data + 1, size - 1);
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        if (selector < 0xC0)
            MakeNative(bytes, size - 1);
        else
            ReadDescriptor(bytes, size - 1, selector & 1);
    } else {
        std::u16string text;
        const bool highFirst = selector & 0x08;
        for (size_t i = 1; i + 1 < size; i += 2)
            text.push_back(
                char16_t(highFirst ? data[i] << 8 | data[i + 1] : data[i + 1] << 8 | data[i]));
        FuzzReferenceText(text, uint8_t(selector & 0x07));
    }
    return 0;
}
