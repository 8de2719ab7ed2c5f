// The picture module's static registrations: the class and record types of its persistent
// classes and records, the document defaults of new pictures, and the converters of its two
// enumeration-byte value types. The records link themselves while the library loads; the
// extension manager registers them and resolves their bases.
//
// A class of the module that is built holds its own record (`sClass`); the records of the
// classes not built yet are held here, one each, so that documents and lookups by tag find
// them.
#pragma once

#include <cstdint>
#include <span>

class TValue;

// Value types of the module.
constexpr uint32_t kTypeScreenShape = 0x17188C0;  // enumeration byte 0..3
constexpr uint32_t kTypeRepColorMode = 0x17198C0; // enumeration byte 0..2
constexpr uint32_t kTypePixelType = 0x171E840;    // the pixel format, four bytes
constexpr uint32_t kTypeFlagByte = 0x368C0;       // a byte of flags
constexpr uint32_t kTypePictDataInfo = 0x1720840;
constexpr uint32_t kTypePSPrintProps = 0x1720040;

// A value outside its enumeration's range, or a code that names no member.
constexpr int32_t kStatusPictBadEnum = static_cast<int32_t>(0x8007D118);

// Document defaults of the module.
constexpr uint32_t kDocuPropConnectContainers = 0x146F81A;
constexpr uint32_t kDocuPropKeepProportions = 0x170C95A;
constexpr uint32_t kDocuPropLinkImported = 0x7D297;
constexpr uint32_t kDocuPropKeepLinkedCopy = 0x7D27A;
constexpr uint32_t kDocuPropColorize = 0x170CA3A;
constexpr uint32_t kDocuPropRepColorMode = 0x170C94A;
constexpr uint32_t kDocuPropBitmapDraw = 0x170CCAA;
constexpr uint32_t kDocuPropScreenRange = 0x170CC9A;

struct TPictClassRow {
    const char* name = nullptr;
    uint32_t tag = 0;
    uint32_t baseTag = 0;
    int16_t flags = 0;
    bool built = false; // the class holds its own record
};

struct TPictFieldRow {
    uint32_t tag;
    uint32_t type;
    int16_t offset;
};

struct TPictStructRow {
    const char* name;
    uint32_t tag;
    uint32_t baseTag; // 0 for none
    int16_t flags;
    int16_t size;
    std::span<const TPictFieldRow> fields;
    // The container records lie packed in a container list's client data.
    bool packed = false;
};

struct TPictDefaultRow {
    uint32_t property;
    uint32_t type;
    uint32_t value;
};

std::span<const TPictClassRow> PictClassTable();
std::span<const TPictClassRow> PictAwaitingClasses();
std::span<const TPictStructRow> PictStructTable();
std::span<const TPictDefaultRow> PictDefaultTable();

// The converters, also called directly: each throws kStatusPictBadEnum outside its range.
void ByteToScreenShape(const TValue* source, TValue* destination, uint32_t target);
void ScreenShapeToByte(const TValue* source, TValue* destination, uint32_t target);
void CodeToScreenShape(const TValue* source, TValue* destination, uint32_t target);
void ByteToRepColorMode(const TValue* source, TValue* destination, uint32_t target);
void RepColorModeToByte(const TValue* source, TValue* destination, uint32_t target);
void CodeToRepColorMode(const TValue* source, TValue* destination, uint32_t target);
// The screen shape of a code ('CPdt' 3, 'CPln' 2, 'CPns' and 'CPss' 1); throws otherwise.
int8_t ScreenShapeOfCode(uint32_t code);
