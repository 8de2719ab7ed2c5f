// The printer settings record the print code reads, merges and stores with documents, in the
// byte layout of the Windows wide-character device mode: a public part of 220 bytes followed by
// `dmDriverExtra` private bytes of the driver that wrote it. The record is stored in documents
// as it stands (little-endian), so its layout never changes; the private bytes are kept opaque.
// The narrow form (eight-bit names, 156 bytes) is converted by its users.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace HostPrinting {

constexpr int32_t kDeviceModeNameChars = 32;

// The record with names of `TChar`: UTF-16 in the wide form, eight-bit in the narrow one.
template <typename TChar>
struct TDeviceModeOf {
    TChar dmDeviceName[kDeviceModeNameChars];
    uint16_t dmSpecVersion;
    uint16_t dmDriverVersion;
    uint16_t dmSize;        // bytes of the public part
    uint16_t dmDriverExtra; // private bytes behind it
    uint32_t dmFields;      // which of the fields below the record carries (kDm... bits)
    int16_t dmOrientation;
    int16_t dmPaperSize;
    int16_t dmPaperLength; // tenths of a millimetre
    int16_t dmPaperWidth;
    int16_t dmScale; // percent
    int16_t dmCopies;
    int16_t dmDefaultSource;
    int16_t dmPrintQuality; // dots per inch across when positive
    int16_t dmColor;
    int16_t dmDuplex;
    int16_t dmYResolution; // dots per inch down
    int16_t dmTTOption;
    int16_t dmCollate;
    TChar dmFormName[kDeviceModeNameChars];
    uint16_t dmLogPixels;
    uint32_t dmBitsPerPel;
    uint32_t dmPelsWidth;
    uint32_t dmPelsHeight;
    uint32_t dmDisplayFlags;
    uint32_t dmDisplayFrequency;
    uint32_t dmICMMethod;
    uint32_t dmICMIntent;
    uint32_t dmMediaType;
    uint32_t dmDitherType;
    uint32_t dmReserved1;
    uint32_t dmReserved2;
    uint32_t dmPanningWidth;
    uint32_t dmPanningHeight;
};

using TDeviceMode = TDeviceModeOf<char16_t>;
using TDeviceModeNarrow = TDeviceModeOf<char>;

constexpr uint16_t kDeviceModeSize = 220;
constexpr uint16_t kDeviceModeNarrowSize = 156;
static_assert(sizeof(TDeviceMode) == kDeviceModeSize);
static_assert(sizeof(TDeviceModeNarrow) == kDeviceModeNarrowSize);
static_assert(offsetof(TDeviceMode, dmFields) == 72 && offsetof(TDeviceMode, dmFormName) == 102 &&
              offsetof(TDeviceMode, dmBitsPerPel) == 168);
static_assert(offsetof(TDeviceModeNarrow, dmFormName) == 70 &&
              offsetof(TDeviceModeNarrow, dmBitsPerPel) == 104);

constexpr uint16_t kDeviceModeSpecVersion = 0x0401;

// dmFields bits.
constexpr uint32_t kDmOrientation = 0x1;
constexpr uint32_t kDmPaperSize = 0x2;
constexpr uint32_t kDmPaperLength = 0x4;
constexpr uint32_t kDmPaperWidth = 0x8;
constexpr uint32_t kDmScale = 0x10;
constexpr uint32_t kDmCopies = 0x100;
constexpr uint32_t kDmDefaultSource = 0x200;
constexpr uint32_t kDmPrintQuality = 0x400;
constexpr uint32_t kDmColor = 0x800;
constexpr uint32_t kDmDuplex = 0x1000;
constexpr uint32_t kDmYResolution = 0x2000;
constexpr uint32_t kDmTTOption = 0x4000;
constexpr uint32_t kDmCollate = 0x8000;
constexpr uint32_t kDmFormName = 0x10000;

// Field values.
constexpr int16_t kOrientPortrait = 1;
constexpr int16_t kOrientLandscape = 2;
constexpr int16_t kColorMonochrome = 1;
constexpr int16_t kColorColor = 2;
constexpr int16_t kDuplexSimplex = 1;
constexpr int16_t kDuplexVertical = 2;   // turned on the long edge of a portrait page
constexpr int16_t kDuplexHorizontal = 3; // turned on the short edge
constexpr int16_t kCollateFalse = 0;
constexpr int16_t kCollateTrue = 1;
constexpr int16_t kTTOptionDownload = 2;
constexpr int16_t kTTOptionSubstituteDevice = 3;
constexpr int16_t kPaperUser = 256; // a size of the user's own in dmPaperWidth and dmPaperLength

// Paper sources (dmDefaultSource). Sources without a number of their own get kBinUser and up.
constexpr int16_t kBinUpper = 1;
constexpr int16_t kBinLower = 2;
constexpr int16_t kBinMiddle = 3;
constexpr int16_t kBinManual = 4;
constexpr int16_t kBinEnvelope = 5;
constexpr int16_t kBinAuto = 7;
constexpr int16_t kBinLargeCapacity = 11;
constexpr int16_t kBinUser = 256;

// The modes of a device-mode exchange with a printer.
constexpr uint32_t kDmOutBuffer = 2;
constexpr uint32_t kDmInPrompt = 4;
constexpr uint32_t kDmInBuffer = 8;

// The bytes of a record: public part and private bytes.
inline int32_t DeviceModeBytes(const TDeviceMode& mode) {
    return mode.dmSize + mode.dmDriverExtra;
}

// A name field from text: cut to 31 characters and ended by a zero.
void SetDeviceModeName(char16_t (&field)[kDeviceModeNameChars], std::u16string_view name);
// The text of a name field, up to its zero or its 32 characters.
std::u16string DeviceModeName(const char16_t (&field)[kDeviceModeNameChars]);

} // namespace HostPrinting
