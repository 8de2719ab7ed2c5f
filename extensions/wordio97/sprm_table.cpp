#include "extensions/wordio97/sprm_table.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"

#include <cstring>

namespace Word97 {

// No fields and no constructor from a cluster: a walker is never stored.
TClass CSprmTable::sClass(kCSprmTableClassTag, kCObjectClassTag, 0, &CSprmTable::RegisterClass);

void CSprmTable::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSprmTable), nullptr);
}

namespace {

// Operand sizes by size code; 0 marks the variable size.
constexpr uint8_t kOperandSizes[8] = {1, 1, 2, 4, 2, 2, 0, 3};
constexpr int kVariableSizeCode = 6;

// The run count of a page and whether a run index names exceptions.
int RunCount(const uint8_t* page) {
    return page[kFkpSize - 1];
}
bool HasEntry(const uint8_t* page, int index) {
    return index >= 0 && index < kFkpNoExceptionsIndex && index < RunCount(page);
}
size_t EntriesStart(const uint8_t* page) {
    return size_t(4) * size_t(RunCount(page) + 1);
}

// Where the paragraph exceptions of an entry start (the count byte), or 0 for none.
size_t PapxOffset(const uint8_t* page, int index) {
    if (!HasEntry(page, index)) return 0;
    const size_t entry = EntriesStart(page) + size_t(index) * kPapxEntrySize;
    if (entry >= kFkpSize) return 0;
    return size_t(page[entry]) * 2;
}

// The modifier length, the offset of the istd, of a paragraph entry; -1 when it has none.
int PapxLayout(const uint8_t* page, int index, size_t* istdAt) {
    const size_t at = PapxOffset(page, index);
    if (at == 0 || at >= kFkpSize - 1) return -1;
    int count = page[at];
    size_t next = at + 1;
    if (count == 0) {
        count = page[at + 1];
        next = at + 2;
    }
    *istdAt = next;
    return 2 * count - 2;
}

// The bytes of a paragraph entry that fit in the page (the run count byte excluded).
int PapxFitting(size_t istdAt, int length) {
    const size_t start = istdAt + 2;
    if (length <= 0 || start >= kFkpSize - 1) return 0;
    const size_t room = kFkpSize - 1 - start;
    return size_t(length) > room ? int(room) : length;
}

} // namespace

void CSprmTable::ApplySprms(uint16_t length, const uint8_t* bytes, TStream* dataStream) {
    if (length == 0 || !bytes) return;
    const size_t end = length;
    size_t at = 0;
    while (at + 1 < end) {
        const uint16_t opcode = Get16(bytes + at);
        at += 2;
        size_t size = kOperandSizes[SprmSizeCode(opcode)];
        if (SprmSizeCode(opcode) == kVariableSizeCode) {
            if (opcode == kSprmTDefTable10 || opcode == kSprmTDefTable) {
                if (at + 2 > end) return;
                const uint16_t stored = Get16(bytes + at);
                at += 2;
                size = stored == 0 ? 0 : size_t(stored) - 1;
            } else {
                if (at + 1 > end) return;
                size = bytes[at];
                at += 1;
            }
        }
        if (size > end - at) return;
        ApplySprm(opcode, uint16_t(size), bytes + at, dataStream);
        at += size;
    }
}

void ReadFkp(TStream& stream, uint8_t* page) {
    if (stream.ReadMax(int32_t(kFkpSize), page) != int32_t(kFkpSize)) ThrowError(kWordErrorDamaged);
}

int ChpxLength(const uint8_t* page, int index) {
    if (!HasEntry(page, index)) return 0;
    const size_t entry = EntriesStart(page) + size_t(index);
    if (entry >= kFkpSize - 1) return 0;
    const size_t at = size_t(page[entry]) * 2;
    if (at == 0 || at >= kFkpSize - 1) return 0;
    const size_t room = kFkpSize - 1 - (at + 1);
    const size_t length = page[at];
    return int(length > room ? room : length);
}

void ChpxCopy(const uint8_t* page, int index, int length, uint8_t* out) {
    const int have = ChpxLength(page, index);
    if (length <= 0 || have <= 0) return;
    const size_t at = size_t(page[EntriesStart(page) + size_t(index)]) * 2 + 1;
    std::memcpy(out, page + at, size_t(length < have ? length : have));
}

int PapxLength(const uint8_t* page, int index) {
    size_t istdAt = 0;
    const int length = PapxLayout(page, index, &istdAt);
    if (length < 0) return 0;
    return PapxFitting(istdAt, length);
}

uint16_t PapxIstd(const uint8_t* page, int index) {
    size_t istdAt = 0;
    const int length = PapxLayout(page, index, &istdAt);
    if (length < 0 || istdAt + 2 > kFkpSize - 1) return 0;
    return Get16(page + istdAt);
}

void PapxCopy(const uint8_t* page, int index, int length, uint8_t* out) {
    size_t istdAt = 0;
    const int stored = PapxLayout(page, index, &istdAt);
    const int have = PapxFitting(istdAt, stored);
    if (length <= 0 || stored < 0 || have <= 0) return;
    std::memcpy(out, page + istdAt + 2, size_t(length < have ? length : have));
}

} // namespace Word97
