// The walker of Word 97 property modifier lists (grpprls) and the readers of the formatted disk
// pages that hold the run and paragraph exceptions. Every byte comes from a document file: the
// walker and the page readers check each length against the bytes they have.
#pragma once

#include "core/kernel/object.h"

#include <cstddef>
#include <cstdint>

class TStream;

namespace Word97 {

// Error codes of the Word module.
constexpr int32_t kWordErrorNotWord = static_cast<int32_t>(0x81B4B818);
constexpr int32_t kWordErrorDamaged = static_cast<int32_t>(0x81B4B828);
constexpr int32_t kWordErrorMissingResource = static_cast<int32_t>(0x81B4B838);

// The accumulators and the style sheet are classes of their own, made per import and never
// stored. The Word 6/95 module, built from these sources too, gives them tags of its own.
#ifdef VORLANO_WORD97_SOURCES_IN_WORD6
constexpr uint32_t kCSprmTableClassTag = 0x1B46042;
constexpr uint32_t kCWordCharacterStyleClassTag = 0x1B46842;
constexpr uint32_t kCWordParagraphStyleClassTag = 0x1B47042;
constexpr uint32_t kCWordStyleSheetClassTag = 0x1B47842;
#else
constexpr uint32_t kCSprmTableClassTag = 0x1B4C042;
constexpr uint32_t kCWordCharacterStyleClassTag = 0x1B4C842;
constexpr uint32_t kCWordParagraphStyleClassTag = 0x1B4D042;
constexpr uint32_t kCWordStyleSheetClassTag = 0x1B4D842;
#endif

// Modifier groups (sgc).
constexpr int kSgcParagraph = 1;
constexpr int kSgcCharacter = 2;
constexpr int kSgcPicture = 3;
constexpr int kSgcSection = 4;
constexpr int kSgcTable = 5;

constexpr uint16_t kSprmTDefTable10 = 0xD606;
constexpr uint16_t kSprmTDefTable = 0xD608;

constexpr int SprmGroup(uint16_t opcode) {
    return (opcode >> 10) & 7;
}
constexpr int SprmSizeCode(uint16_t opcode) {
    return (opcode >> 13) & 7;
}

// Little-endian reads of operand bytes.
inline uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16);
}

// An operand value as a handler reads it: a size other than the expected one gives 0.
inline uint8_t OperandByte(uint16_t size, const uint8_t* operand) {
    return size >= 1 ? operand[0] : 0;
}
inline uint16_t Operand16(uint16_t size, const uint8_t* operand) {
    return size == 2 ? Get16(operand) : 0;
}
inline uint32_t Operand32(uint16_t size, const uint8_t* operand) {
    return size == 4 ? Get32(operand) : 0;
}

// The abstract accumulator: walks a modifier list and hands each whole modifier to ApplySprm.
class CSprmTable : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSprmTable() = default;
    ~CSprmTable() override = default;
    CSprmTable(const CSprmTable&) = delete;
    CSprmTable& operator=(const CSprmTable&) = delete;

    // Walks `length` bytes of modifiers; a list that ends inside an operand ends the walk.
    void ApplySprms(uint16_t length, const uint8_t* bytes, TStream* dataStream);
    virtual void ApplySprm(uint16_t opcode, uint16_t size, const uint8_t* operand,
                           TStream* dataStream) = 0;
};

// Formatted disk pages.
constexpr size_t kFkpSize = 512;
constexpr int kFkpNoExceptionsIndex = 127; // indices from here on have no exceptions
constexpr int kPapxEntrySize = 13;

// Reads 512 bytes at the stream's position; fewer throw kWordErrorDamaged.
void ReadFkp(TStream& stream, uint8_t* page);
int ChpxLength(const uint8_t* page, int index);
void ChpxCopy(const uint8_t* page, int index, int length, uint8_t* out);
int PapxLength(const uint8_t* page, int index);
uint16_t PapxIstd(const uint8_t* page, int index);
void PapxCopy(const uint8_t* page, int index, int length, uint8_t* out);

} // namespace Word97
