// TDevMode: one printer settings record (a device mode) in its wide form, the master copy, and
// on demand in its narrow form with eight-bit names. It remembers whether each form has passed
// through the printer's driver since it last changed, and merges the device modes of printers,
// documents and pages. The driver's private bytes behind the public part travel with the
// record unchanged and are never read.
#pragma once

#include "host/printing/device_mode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CObject;
class TWinPrinterCache;

// The value types of device modes: the wide record as it stands, and the older stored block
// that carries a narrow record behind a small header.
constexpr uint32_t kTypeDevModeBlock = 0x333140;
constexpr uint32_t kTypeStoredDevModeBlock = 0x323840;
// The property under which a document or page keeps its device mode, and the parameter value
// with which the print code asks for stored settings.
constexpr uint32_t kPropDevMode = 0x8703A;
constexpr uint32_t kParamStoredSettings = 0x87007;
// Page properties merged into a device mode.
constexpr uint32_t kPropDevLandscape = 0xB503A;
constexpr uint32_t kPropDevScale = 0xB504A;
constexpr uint32_t kPropDeviceFonts = 0xB508A;

// The largest record a value can carry (its size is a signed 16-bit number).
constexpr int32_t kLargestDevMode = 0x7FFF;
// The stored block: its first byte 1, two 32-bit little-endian numbers at bytes 2 and 6 whose
// sum, plus the header of 18 bytes, is where the narrow record starts.
constexpr uint8_t kStoredBlockVersion = 1;
constexpr int32_t kStoredBlockHeader = 18;
// The two forms differ by the two names, 32 characters of two bytes against one.
constexpr int32_t kDevModeNameBytesDifference = 64;

class TDevMode {
public:
    using TWide = HostPrinting::TDeviceMode;
    using TNarrow = HostPrinting::TDeviceModeNarrow;

    TDevMode() = default;
    // A record of dmSize + dmDriverExtra bytes at the pointer.
    explicit TDevMode(const TWide* mode);
    explicit TDevMode(const TNarrow* mode);
    // The other's wide form and its validated flag; no narrow form, no open change.
    TDevMode(const TDevMode& other);
    ~TDevMode() = default;

    TDevMode& operator=(const TWide* mode);
    TDevMode& operator=(const TDevMode& other);
    TDevMode& operator=(const TNarrow* mode);

    // Records from outside (a stored value of `size` bytes): a wide record in either byte
    // order, or the older stored block. False, the device mode left empty, when the bytes do
    // not hold a whole record.
    bool AssignWideBytes(const uint8_t* bytes, size_t size);
    bool AssignStoredBlock(const uint8_t* bytes, size_t size);

    void Dispose();
    bool Valid() const { return !wide.empty(); }
    int32_t SizeW() const;
    int32_t SizeA() const;
    bool WideValidated() const { return wideValidated; }
    bool NarrowValidated() const { return narrowValidated; }
    // Read-only views (null without the form).
    const TWide* Wide() const { return wide.empty() ? nullptr : Record<TWide>(wide); }
    const TNarrow* Narrow() const { return narrow.empty() ? nullptr : Record<TNarrow>(narrow); }
    const uint8_t* WideBytes() const { return wide.empty() ? nullptr : wide.data(); }

    TWide* ChangeW();
    TNarrow* ChangeA();
    void EndChange(bool unchanged);

    // The wide or narrow form, passed through the printer's driver first when not validated
    // and a printer is given.
    const TWide* GetW(TWinPrinterCache* printer);
    const TNarrow* GetA(TWinPrinterCache* printer);
    // Loads the printer's current settings (empty when it cannot be opened).
    TDevMode& GetDefault(TWinPrinterCache* printer);
    // Loads the device mode that `source` stores (empty when it stores none).
    TDevMode& GetDevMode(CObject* source);

    // The driver's scale as a 16.16 fraction (0 without DM_SCALE).
    int32_t Scale() const;
    void SetScale(int32_t fixed);

    void MergePrintProps(CObject* source);
    void MergeDevModes(const TDevMode& other, bool sameDriver, bool pageOnly);
    void ThreeWayMerge(const TDevMode& base, CObject* source);

private:
    template <class T>
    static T* Record(const std::vector<uint8_t>& bytes) {
        return reinterpret_cast<T*>(const_cast<uint8_t*>(bytes.data()));
    }
    TWide* W() { return Record<TWide>(wide); }
    TNarrow* A() { return Record<TNarrow>(narrow); }
    void ConvertWToA();
    void ConvertAToW();
    bool AssignNarrowBytes(const uint8_t* bytes, size_t size);

    std::vector<uint8_t> wide;   // empty: no device mode
    std::vector<uint8_t> narrow; // empty: not built
    bool wideValidated = false;
    bool narrowValidated = false;
    int8_t changeState = 0;
};

// Percent of a 16.16 scale, and the scale of a percentage (100 exactly 1.0).
int16_t PercentOfScale(int32_t fixed);
int32_t ScaleOfPercent(int32_t percent);
