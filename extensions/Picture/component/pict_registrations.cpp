// The picture module's class and record types, document defaults and converters.
#include "extensions/Picture/component/pict_registrations.h"

#include "core/collections/default_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_record_table.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "storage/documents/mivo_document.h"

#include <list>

namespace {

constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Bases of the module's classes.
constexpr uint32_t kCObject = 0x3C042;
constexpr uint32_t kCView = 0x65042;
constexpr uint32_t kCUndoer = 0x7F842;
constexpr uint32_t kCTranslator = 0x8A842;
constexpr uint32_t kCPropCommand = 0xA0842;
constexpr uint32_t kCDocuBehavior = 0xC3042;
constexpr uint32_t kCStream = 0xCC042;
constexpr uint32_t kCThread = 0xDA842;
constexpr uint32_t kCSubStream = 0xE6842;
constexpr uint32_t kCMivoModule = 0x1450842;
constexpr uint32_t kCMivoComponent = 0x1454842;
constexpr uint32_t kCMivoView = 0x146B842;
constexpr uint32_t kCMivoSel = 0x1487042;
constexpr uint32_t kCMivoPrHdl = 0x1492042;
// The module's own classes that others build on.
constexpr uint32_t kCPictReader = 0x171F042;
constexpr uint32_t kCBitmapReader = 0x172F042;
constexpr uint32_t kCWMFReader = 0x1729842;

constexpr TPictClassRow kClasses[] = {
    {"CPictContents", 0x170C842, kCMivoComponent, 4, true},
    {"CPictSelection", 0x1715842, kCMivoSel, 1, true},
    {"CPictUndoer", 0x171E042, kCUndoer, 0, true},
    {"CPictModule", 0x170C042, kCMivoModule, 0, true},
    {"CPictDocBehavior", 0x1730842, kCDocuBehavior, 0, true},
    {"CPictOverviewSubNode", 0x1730042, kCObject, 0, true},
    {"CPictureThread", 0x1728042, kCThread, 0, true},
    {"CPictView", 0x170D842, kCMivoView, 0, true},
    {"CFitFrameToPictView", 0x1734042, kCView, 0, true},
    {"CPPrintHandler", 0x171E842, kCMivoPrHdl, 0, true},
    {"CScreeningPropsCommand", 0x1723042, kCPropCommand, 0, true},
    {"CTWAINShell", 0x171C042, kCTranslator, 0, true},
    {"CPictReader", kCPictReader, kCTranslator, 0, true},
    {"CJPEGReader", 0x172E042, kCBitmapReader, 0, true},
    {"CPNGReader", 0x1735042, kCBitmapReader, 0, true},
    {"CCPTIFFReader", 0x1721042, kCBitmapReader, 0, true},
    {"CMacPICTReader", 0x1720042, kCPictReader, 0, true},
    {"CEPSFReader", 0x1720842, kCBitmapReader, 0, true},
    {"CWMFReader", kCWMFReader, kCPictReader, 0, true},
    {"CEMFReader", 0x172A042, kCWMFReader, 0, true},
    {"COldWMFReader", 0x172B042, kCWMFReader, 0, true},
    {"CWinBmpTranslator", 0x172B842, kCTranslator, 0, true},
    {"CPngTranslator", 0x172A842, kCTranslator, 0, true},
    {"CMacPaintTranslator", 0x171A042, kCTranslator, 0},
    {"CCPColorMap", 0x1716042, kCObject, 0, true},
    {"CBoundingBoxStream", 0x1736042, kCStream, 0},
    {"CInsertEPSFInHeaderStream", 0x1736842, kCStream, 0},
    {"CPSHexSubStream", 0x1732842, kCSubStream, 0},
};

// ---- records ----
constexpr uint32_t kTPictContainerInfo = 0x1710040;

constexpr TPictFieldRow kContainerInfoFields[] = {{0x1710015, kTypeRect, 0},
                                                  {0x1710025, kTypeUInt16, 16}};
constexpr TPictFieldRow kCompleteContainerInfoFields[] = {{0x171F815, kTypeIndex16, 18},
                                                          {0x171F825, kTypeUInt16, 20}};
constexpr TPictFieldRow kPrintPropsFields[] = {
    {0x1720015, kTypeFixed, 0}, {0x1720025, kTypeInt16, 4},        {0x1720035, kTypeInt16, 6},
    {0x1720045, kTypeFixed, 8}, {0x1720055, kTypeScreenShape, 12}, {0x1720075, kTypeInt8, 13}};
constexpr TPictFieldRow kDataInfoFields[] = {
    {0x1720815, kTypePoint, 0},   {0x1720825, kTypePoint, 8},      {0x1720835, kTypeUInt16, 16},
    {0x1720845, kTypeUInt16, 18}, {0x1720855, kTypePixelType, 20}, {0x1720865, kTypeInt16, 24}};

// The pixel format: four bytes, each stored as it is in either byte order.
constexpr TPictFieldRow kPixelTypeFields[] = {{0x171E815, kTypeFlagByte, 0},
                                              {0x171E825, kTypeFlagByte, 1},
                                              {0x171E835, kTypeFlagByte, 2},
                                              {0x171E845, kTypeFlagByte, 3}};

constexpr TPictStructRow kStructs[] = {
    {"TPictContainerInfo", kTPictContainerInfo, 0, 1, 18, kContainerInfoFields, true},
    {"TCompletePictContainerInfo", 0x171F840, kTPictContainerInfo, 0, 22,
     kCompleteContainerInfoFields, true},
    {"TPSPrintProps", kTypePSPrintProps, 0, 1, 14, kPrintPropsFields},
    {"TPictDataInfo", kTypePictDataInfo, 0, 2, 26, kDataInfoFields},
    {"TPixelType", kTypePixelType, 0, 0, 4, kPixelTypeFields},
};

// The records of the classes not built yet, and the record types, linked at load. A derived
// record gets its base's fields from the base.
const TModuleRecordTable<kClasses, kStructs> gPictRecords;

// ---- defaults ----
constexpr TPictDefaultRow kDefaults[] = {
    {kDocuPropConnectContainers, kTypeBoolean, 1},
    {kDocuPropKeepProportions, kTypeBoolean, 1},
    {kDocuPropLinkImported, kTypeBoolean, 0},
    {kDocuPropKeepLinkedCopy, kTypeBoolean, 0},
    {kDocuPropColorize, kTypeBoolean, 0},
    {kDocuPropRepColorMode, kTypeEnumeration, FourCC("usAk")},
    {kDocuPropBitmapDraw, kTypeBoolean, 1},
    {kDocuPropScreenRange, kTypeEnumeration, FourCC("PSrA")},
};

struct TPictDefaults {
    TPictDefaults() {
        for (const TPictDefaultRow& row : kDefaults)
            values.emplace_back(row.property, row.type, row.value, int16_t(0), &gDocumentDefaults);
    }
    std::list<TDefaultValue> values;
} gPictDefaults;

// ---- converters ----
// The signed byte of a byte-sized value in range 0..highest, else the enumeration error.
int8_t CheckedByte(const TValue* source, int8_t highest) {
    const auto value = static_cast<int8_t>(source->payload & 0xFF);
    if (value < 0 || value > highest) ThrowError(kStatusPictBadEnum);
    return value;
}

constexpr int8_t kHighestScreenShape = 3;
constexpr int8_t kHighestRepColorMode = 2;

TConverterRegistrator sConverters[] = {
    {kTypeInt8, kTypeScreenShape, &ByteToScreenShape},
    {kTypeScreenShape, kTypeInt8, &ScreenShapeToByte},
    {kTypeEnumeration, kTypeScreenShape, &CodeToScreenShape},
    {kTypeInt8, kTypeRepColorMode, &ByteToRepColorMode},
    {kTypeRepColorMode, kTypeInt8, &RepColorModeToByte},
    {kTypeEnumeration, kTypeRepColorMode, &CodeToRepColorMode},
};

} // namespace

std::span<const TPictClassRow> PictClassTable() {
    return kClasses;
}

std::span<const TPictClassRow> PictAwaitingClasses() {
    return gPictRecords.Awaiting();
}

std::span<const TPictStructRow> PictStructTable() {
    return kStructs;
}

std::span<const TPictDefaultRow> PictDefaultTable() {
    return kDefaults;
}

int8_t ScreenShapeOfCode(uint32_t code) {
    if (code == FourCC("CPdt")) return 3;
    if (code == FourCC("CPln")) return 2;
    if (code == FourCC("CPns") || code == FourCC("CPss")) return 1;
    ThrowError(kStatusPictBadEnum);
}

void ByteToScreenShape(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeScreenShape,
                     uintptr_t(uint8_t(CheckedByte(source, kHighestScreenShape))));
}

void ScreenShapeToByte(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeInt8, uintptr_t(uint8_t(CheckedByte(source, kHighestScreenShape))));
}

void CodeToScreenShape(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeScreenShape,
                     uintptr_t(uint8_t(ScreenShapeOfCode(uint32_t(source->payload)))));
}

void ByteToRepColorMode(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeRepColorMode,
                     uintptr_t(uint8_t(CheckedByte(source, kHighestRepColorMode))));
}

void RepColorModeToByte(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeInt8, uintptr_t(uint8_t(CheckedByte(source, kHighestRepColorMode))));
}

void CodeToRepColorMode(const TValue* source, TValue* destination, uint32_t) {
    const auto code = uint32_t(source->payload);
    int8_t mode = 0;
    if (code == FourCC("usAk"))
        mode = 0;
    else if (code == FourCC("CoCo"))
        mode = 1;
    else if (code == FourCC("SaMe"))
        mode = 2;
    else
        ThrowError(kStatusPictBadEnum);
    destination->Set(kTypeRepColorMode, uintptr_t(uint8_t(mode)));
}
