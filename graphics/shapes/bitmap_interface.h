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
class TRecord;
class TStream;
class TValue;

namespace Sorvex {

class ICLUT;

// Kinds of bitmap pixels.
constexpr int32_t kBitmapIndexed = 1;
constexpr int32_t kBitmapOneComponent = 2;
constexpr int32_t kBitmapGray = 3;
constexpr int32_t kBitmapRGB = 4;
constexpr int32_t kBitmapCMYK = 5;
constexpr int32_t kBitmapLab = 6;
constexpr int32_t kBitmapLab2 = 8;

// Units of `IBitmap::GetResolution`.
constexpr int32_t kResolutionUnknown = 0;
constexpr int32_t kResolutionPerInch = 1;
constexpr int32_t kResolutionPerCentimetre = 2;

// What a bitmap's pixels are: kind (kBitmap...), alpha mode (0 none, 1 straight, 2
// premultiplied), bits per component and per pixel (all components, alpha and spare bits), and
// the colour-space code ("rgb", "argb", "cmyk", ...): a reader that wants it points `name` at a
// string of its own, which the bitmap overwrites; null means not wanted (when writing: leave
// it as it is).
struct TPixelFormat {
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
    // Fills `out`; false when the bitmap cannot describe its pixels.
    virtual bool GetPixelFormat(TPixelFormat* out) = 0;
    virtual int32_t Width() = 0;
    virtual int32_t Height() = 0;
    virtual int32_t RowBytes() = 0;
    // The colour table of an indexed bitmap as the interface asked for (normally ICLUT), with a
    // reference; null when there is none.
    virtual IVLUnknown* AcquireColorTable(const TGUID& iid) = 0;
    // Pixels per unit in x and y; answers the unit (kResolution...), 0 leaving both alone.
    virtual int32_t GetResolution(float* x, float* y) = 0;
    // True when the pixel values are already matched to their output colour space.
    virtual bool IsColorMatched() = 0;
    // A stream over the pixel rows from position 0, top row first, each row `RowBytes` long,
    // with a reference; or null.
    virtual TStream* AcquirePixelStream() = 0;
    // The identifier of the bitmap's implementation (a null `out` throws 0x80041018).
    virtual void GetClassID(TGUID* out) = 0;
    // The implementation's own interface named by `iid`, with a reference, else null.
    virtual IVLUnknown* AcquireNative(const TGUID& iid) = 0;
    // True when the pixels carry no alpha.
    virtual bool IsOpaque() = 0;
    // True when the bitmap can write itself in the picture format without its pixels.
    virtual bool CanWriteAs(const TGUID& format) = 0;
    // Writes itself in that format; answers the bytes written, 0 when it cannot.
    virtual int32_t WriteAs(TStream* out, const TGUID& format, const TRecord& options) = 0;

protected:
    ~IBitmap() = default;
};

// Kinds of colour-table entries.
constexpr int32_t kCLUTEntryNone = 0;
constexpr int32_t kCLUTEntryGray = 3;
constexpr int32_t kCLUTEntryRGB = 4;

class ICLUT : public IVLUnknown {
public:
    virtual int32_t Count() = 0;
    // The kind of the entries' colours: 3 gray, 4 RGB, 5 CMYK.
    virtual int32_t ColorKind() = 0;
    // 1 when every entry carries an alpha component (its last), else 0.
    virtual int32_t AlphaCount() = 0;
    // Float components per entry, alpha included.
    virtual int32_t ChannelCount() = 0;
    // Writes the components of up to `count` entries from `first` as floats 0 to 1, entry after
    // entry; answers the entries written.
    virtual int32_t GetEntries(int32_t first, int32_t count, float* out) = 0;

protected:
    ~ICLUT() = default;
};

// A conversion of a bitmap's pixels, changed one step at a time: each step checks whether it
// can make the change and answers false when it cannot (preparatory steps it completed may
// stay). It also offers `IBitmap` for the converted pixels. Profiles are profile references
// (null for none); `out`, when given, receives the format after the step.
class IBitmapConversion : public IVLUnknown {
public:
    // Colour model and alpha mode; `bitsPerPixel` and `code` describe the wanted layout of a
    // colour-matched result; `tint` colours a gray source turned to CMYK.
    virtual bool ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                               const TValue* destinationProfile, int32_t intent,
                               const TDirectColor* tint, int32_t bitsPerPixel, const CStr* code,
                               TPixelFormat* out) = 0;
    // Matches the colours from one profile to another, keeping the kind.
    virtual bool MatchProfiles(const TValue* source, const TValue* destination, int32_t intent,
                               int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) = 0;
    // Bits per component: 8, or 1 for a mask.
    virtual bool ConvertDepth(int32_t bits, TPixelFormat* out) = 0;
    // Byte layout: 24 or 32 bits per pixel in the order of the code ("argb", "bgr", ...).
    virtual bool ConvertLayout(int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) = 0;
    // Rows of the pixel stream padded to a multiple of `alignment` bytes (0 or 1: packed).
    virtual bool SetRowAlignment(int32_t alignment) = 0;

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

// {8A384834-2F12-11D8-BB7A-000A958A2DE0}
inline constexpr TGUID IID_IBitmapService = {
    0x8A384834, 0x2F12, 0x11D8, {0xBB, 0x7A, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {9081502B-2F12-11D8-933A-000A958A2DE0}: the bitmap service in the service registry.
inline constexpr TGUID CLSID_XBitmapService = {
    0x9081502B, 0x2F12, 0x11D8, {0x93, 0x3A, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {CE5E3FD5-3AF7-11DA-898C-000393A14038}
inline constexpr TGUID IID_IAlphaMask = {
    0xCE5E3FD5, 0x3AF7, 0x11DA, {0x89, 0x8C, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

// The one place where bitmaps and the objects working on them are made; each answers the
// interface asked for, with a reference.
class IBitmapService : public IVLUnknown {
public:
    virtual IVLUnknown* AcquireConversion(IVLUnknown* bitmap, const TGUID& iid) = 0;
    // A PNG or JPEG bitmap over the stream; `extra` (an optional crop record of four 16-bit
    // values) and `option` go to its constructor unchanged.
    virtual IVLUnknown* AcquirePNGBitmap(TStream* stream, const void* extra, int32_t option,
                                         const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireJPEGBitmap(TStream* stream, const void* extra, int32_t option,
                                          const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireBitmapIterator(IVLUnknown* bitmap, const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireAlphaMask(IVLUnknown* bitmap, bool grayAlpha, const TGUID& iid) = 0;
    virtual ~IBitmapService() = default;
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
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IBitmapService>) {
    return IID_IBitmapService;
}

} // namespace Sorvex
