// The bitmap interfaces of the graphics back end: a bitmap (`IBitmap`) that the back end draws,
// converts and writes, its colour table (`ICLUT`), and the conversion a bitmap offers of its own
// pixels (`IBitmapConversion`, made through `IBitmapCreateConverter`). Shapes hold bitmaps as
// counted references.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;
class TDirectColor;
class TStream;
class TValue;

namespace Sorvex {

class ICLUT;

// Kinds of bitmap pixels.
constexpr int32_t kBitmapIndexed = 1;
constexpr int32_t kBitmapGray = 3;
constexpr int32_t kBitmapRGB = 4;
constexpr int32_t kBitmapCMYK = 5;
constexpr int32_t kBitmapLab = 6;
constexpr int32_t kBitmapLab2 = 8;

// Units of `IBitmap::GetResolution`.
constexpr int32_t kResolutionUnknown = 0;
constexpr int32_t kResolutionPerInch = 1;
constexpr int32_t kResolutionPerCentimetre = 2;

// What a bitmap's pixels are: kind, alpha channels (0 or 1), bits per component and per pixel,
// and the colour-space name (filled when not null).
struct TBitmapFormat {
    int32_t kind = 0;
    int32_t alpha = 0;
    int32_t bitsPerComponent = 0;
    int32_t bitsPerPixel = 0;
    CStr* name = nullptr;
};

// {1BCB0948-2BDB-11D8-B8B1-000A958A2DE0}
inline constexpr TGUID IID_IBitmap = {
    0x1BCB0948, 0x2BDB, 0x11D8, {0xB8, 0xB1, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {881D9555-45E2-11D8-8FF0-000A958A2DE0}
inline constexpr TGUID IID_ICLUT = {
    0x881D9555, 0x45E2, 0x11D8, {0x8F, 0xF0, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {96BF187C-2F12-11D8-86B2-000A958A2DE0}
inline constexpr TGUID IID_IBitmapConversion = {
    0x96BF187C, 0x2F12, 0x11D8, {0x86, 0xB2, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {44C0279C-45D3-11D8-894C-000A958A2DE0}
inline constexpr TGUID IID_IBitmapCreateConverter = {
    0x44C0279C, 0x45D3, 0x11D8, {0x89, 0x4C, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {07943C81-AD2B-11D7-8AA9-000393A14038}: the PNG format in which offscreens are written; a
// PNG bitmap can write itself directly in it.
inline constexpr TGUID kPNGWriteFormat = {
    0x07943C81, 0xAD2B, 0x11D7, {0x8A, 0xA9, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

class IBitmap : public IVLUnknown {
public:
    // Fills `out` (false when it is null).
    virtual bool GetFormat(TBitmapFormat* out) = 0;
    virtual int32_t Width() = 0;
    virtual int32_t Height() = 0;
    virtual int32_t RowBytes() = 0;
    // The colour table with a reference, or null.
    virtual ICLUT* AcquireCLUT(int32_t which) = 0;
    // Pixels per unit in x and y; answers the unit (kResolution...).
    virtual int32_t GetResolution(float* x, float* y) = 0;
    // The flag given when the bitmap was made.
    virtual bool CreationFlag() = 0;
    // A new stream over the pixel rows, top row first, components interleaved, each row
    // (width × bits per pixel + 7) / 8 bytes as `GetFormat` describes them; or null.
    virtual TStream* AcquirePixelStream() = 0;
    // The data format the bitmap reads.
    virtual void GetSourceFormat(TGUID* out) = 0;
    virtual IVLUnknown* AcquireNativeAccess(const TGUID& iid) = 0;
    virtual bool IsOpaque() = 0;
    virtual bool CanWriteDirect(const TGUID& format) = 0;
    // Copies the source data, already in that format, to `out`; answers the bytes copied.
    virtual int32_t WriteDirect(TStream* out, const TGUID* format, const TValue* options) = 0;

protected:
    ~IBitmap() = default;
};

// Kinds of colour-table entries.
constexpr int32_t kCLUTEntryNone = 0;
constexpr int32_t kCLUTEntryGray = 3;
constexpr int32_t kCLUTEntryRGB = 4;

class ICLUT : public IVLUnknown {
public:
    virtual int32_t EntryCount() = 0;
    virtual int32_t EntryKind() = 0;
    virtual bool HasAlpha() = 0;
    virtual int32_t ComponentsPerEntry() = 0;
    // Writes entries first .. first + n - 1 as floats 0 to 1; answers n.
    virtual int32_t GetEntries(int32_t first, int32_t count, float* out) = 0;

protected:
    ~ICLUT() = default;
};

// A conversion that a bitmap offers of its own pixels; a refused request answers false and
// changes nothing. It also offers `IBitmap` for the converted pixels.
class IBitmapConversion : public IVLUnknown {
public:
    virtual bool SetColorModel(int32_t kind, int32_t alpha, int32_t a, int32_t b, int32_t c,
                               const TDirectColor* tint, int32_t bitsPerPixel, const CStr* name,
                               TBitmapFormat* out) = 0;
    virtual bool SetColorMatching(const TValue* source, const TValue* destination, int32_t intent,
                                  int32_t a, int32_t b, int32_t c) = 0;
    virtual bool SetBitsPerComponent(int32_t bits, TBitmapFormat* out) = 0;
    virtual bool SetPixelLayout(int32_t bitsPerPixel, const CStr* name, TBitmapFormat* out) = 0;
    // Answers whether the option is taken.
    virtual bool SetOption(int32_t option) = 0;

protected:
    ~IBitmapConversion() = default;
};

class IBitmapCreateConverter : public IVLUnknown {
public:
    // The bitmap's own conversion for `iid`, or null.
    virtual IVLUnknown* CreateConverter(const TGUID& iid) = 0;

protected:
    ~IBitmapCreateConverter() = default;
};

// Interface ids of the bitmap interfaces, for the interface machinery.
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IBitmap>) {
    return IID_IBitmap;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICLUT>) {
    return IID_ICLUT;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IBitmapConversion>) {
    return IID_IBitmapConversion;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IBitmapCreateConverter>) {
    return IID_IBitmapCreateConverter;
}

} // namespace Sorvex
