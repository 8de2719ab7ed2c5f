// Feeds raw bytes to the spreadsheet module's readers of stored references: the first byte picks
// the reader, the rest is the data.
//   0..3 (the first byte's low two bits): an old-format reference of that kind (1 a name, 2 a
//        cell, 3 a range, 0 none), converted; a descriptor must hold the data its kind says
//   otherwise: a reference descriptor block written in the other byte order, made native
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"
#include "fuzz/fuzz_kernel.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    if (selector < 0x80) {
        ConvertOld(uint8_t(selector & 0x3), data + 1, size - 1);
    } else {
        // An aligned copy, as a list hands out its elements.
        std::vector<uint32_t> block((size - 1 + 3) / 4 + 1, 0);
        std::memcpy(block.data(), data + 1, size - 1);
        MakeNative(reinterpret_cast<const uint8_t*>(block.data()), size - 1);
    }
    return 0;
}
