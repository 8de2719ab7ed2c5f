// TCompletePicture: a compiled number, date or time picture, one plain memory block (Malloc)
// that value format lists store behind their entries and the formatter works from. The block
// is two header bytes (section count, picture flags) followed by the sections:
//   7 header bytes (integer places, decimal places, decimal shift, extra, kind, options, N),
//   N code bytes, then the text style index (option 0x20), the fill style index (option 0x40)
//   and the condition value (4 bytes with option 0x10, else 8, when an operator is set).
// Multi-byte fields are in the machine's byte order in memory; EleConv turns stored ones.
//
// This form compiles the general format and plain digit pictures (digit placeholders, decimal
// point, thousands grouping and literal characters, in sections); dates, conditions, styles
// and the local words come with the full picture compiler.
#pragma once

#include <cstdint>

class CDocument;
class CMivoDocument;
class CStr;

// Picture flags (byte 1).
constexpr uint8_t kPictSamePrecision = 0x02;
constexpr uint8_t kPictHasNumberPart = 0x04;
constexpr uint8_t kPictHasDatePart = 0x08;

// Section kinds (low two bits of section byte 4) and flags.
constexpr uint8_t kSectionGeneral = 0;
constexpr uint8_t kSectionTextOnly = 1;
constexpr uint8_t kSectionDigits = 3;
constexpr uint8_t kSectionKindMask = 0x03;
constexpr uint8_t kSectionGrouping = 0x08;

// Section options (byte 5).
constexpr uint8_t kSectionOperatorMask = 0x07;
constexpr uint8_t kSectionFixedCondition = 0x10;
constexpr uint8_t kSectionTextStyle = 0x20;
constexpr uint8_t kSectionFillStyle = 0x40;

// Number codes.
constexpr uint8_t kCodeGeneralNumber = 1;
constexpr uint8_t kCodeDigitZero = 2;
constexpr uint8_t kCodeDigitOptional = 3;
constexpr uint8_t kCodeDigitSpace = 4;
constexpr uint8_t kCodeDecimalPoint = 5;
constexpr uint8_t kCodeFirstLiteral = 32;
constexpr uint8_t kCodeLastLiteral = 191;
constexpr uint8_t kCodeWideLiteral = 255; // followed by a 16-bit character, high byte first

constexpr int32_t kPictHeaderBytes = 2;
constexpr int32_t kSectionHeaderBytes = 7;
// Text taken from a picture text; the rest is ignored.
constexpr int32_t kMaxPictureTextLength = 16000;

// A stored picture whose sections run past its bytes.
constexpr int32_t kStatusBadPicture = static_cast<int32_t>(0x8003B018);

struct TCompletePicture {
    uint8_t sectionCount;
    uint8_t flags;
    // The sections follow.

    // A new block owned by the caller: a null or empty text, or one that yields no section,
    // gives the general format. Bit 0 of `notation`: the neutral notation.
    static TCompletePicture* CompilePictFormat(const CStr* text, uint16_t notation,
                                               CMivoDocument* document);
    // One general number section; flags 0x06.
    static TCompletePicture* CreateGeneralFormat();
    // Null when size <= 0; else a copy of `size` bytes adapted to the target document.
    static TCompletePicture* CloneFormat(const TCompletePicture* picture, int32_t size,
                                         CDocument* from, CDocument* to, uint16_t flags);
    // At most one section, no date section, the first one of the general kind.
    static bool IsGeneralFormat(const TCompletePicture* picture);
    static uint8_t PictureFlags(const TCompletePicture* picture) { return picture->flags; }

    // The size of a picture in memory (it must be whole).
    int32_t ByteSize() const;
    // The size of a picture that lies in `available` bytes of outside data, or -1 when its
    // sections run past them; the sizes are single bytes, so either byte order reads alike.
    static int32_t CheckedByteSize(const uint8_t* bytes, int32_t available);
    // Puts the multi-byte fields of a stored picture of `available` bytes into the machine's
    // byte order; throws kStatusBadPicture when its sections run past the bytes.
    static void EleConv(uint8_t* bytes, int32_t available);

    // Adapts the style indexes to the target document (none are compiled yet).
    void Transfer(CDocument* from, CDocument* to, uint16_t flags);
    // Takes negative exponents out of the picture's scientific sections, as older program
    // versions wrote them; answers how many were changed (none: no scientific sections are
    // compiled yet).
    int32_t RemoveNegativeExponents() { return 0; }
    // Gives back the style uses the picture holds in the document (none are compiled yet).
    void FreeReferences(CDocument* document);

    // The text of a number in the picture, written into `out` (replacing its contents).
    static void ValueToText(const TCompletePicture* picture, CMivoDocument* document, double number,
                            CStr* out);
};
