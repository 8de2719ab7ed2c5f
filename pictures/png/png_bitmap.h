// XPNGBitmap: one PNG picture held in a stream, decoded by libpng only when its rows are read.
// It answers the graphics back end's bitmap interfaces (`IBitmap`, `ICLUT` for the palette) and
// two of its own: `IPNGAccess` (the untouched PNG data) and `IColorProfile` (the embedded ICC
// profile). Gray and RGB pictures with a transparent colour read as gray-alpha and RGB-alpha;
// 16-bit samples read least significant byte first; palettes keep their transparency in `ICLUT`.
#pragma once

#include "graphics/shapes/bitmap_creators.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/color_profile.h"
#include "pictures/png/png_callbacks.h"

#include <cstdint>
#include <optional>

class CStr;
class TStream;
class TValue;

namespace Sorvex {

// {00156B0E-5E01-4BAF-8956-F28FBB8976B1}
inline constexpr TGUID IID_IPNGAccess = {
    0x00156B0E, 0x5E01, 0x4BAF, {0x89, 0x56, 0xF2, 0x8F, 0xBB, 0x89, 0x76, 0xB1}};
// {155FC344-6495-4F38-BD2D-A94724C7BAA9}: the data format a PNG bitmap reads.
inline constexpr TGUID kPNGSourceFormat = {
    0x155FC344, 0x6495, 0x4F38, {0xBD, 0x2D, 0xA9, 0x47, 0x24, 0xC7, 0xBA, 0xA9}};

// Errors of PNG bitmaps.
constexpr int32_t kPNGError = PNGCallbacks::kPNGError;
constexpr int32_t kPNGNoKind = static_cast<int32_t>(0x80121038);
constexpr int32_t kPNGBadInterlace = static_cast<int32_t>(0x80121068);

class IPNGAccess : public IVLUnknown {
public:
    // The PNG data stream with a reference, or null.
    virtual TStream* AcquirePNGStream() = 0;

protected:
    ~IPNGAccess() = default;
};

class XPNGBitmap final : public ICLUT,
                         public IBitmap,
                         public IBitmapCreateConverter,
                         public IPNGAccess,
                         public IColorProfile {
public:
    // Opens the picture in `png` (never null; the picture starts at position 0) and applies the
    // standing transformations; a failure is thrown with nothing left behind.
    XPNGBitmap(TStream* png, const TBitmapCrop* crop, uint16_t creationFlag);
    XPNGBitmap(const XPNGBitmap&) = delete;
    XPNGBitmap& operator=(const XPNGBitmap&) = delete;

    // IVLUnknown (the ICLUT view stands for the object).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;

    // ICLUT: the palette; all 0 without a PLTE chunk.
    int32_t Count() override;
    int32_t ColorKind() override;
    int32_t AlphaCount() override;
    int32_t ChannelCount() override;
    int32_t GetEntries(int32_t first, int32_t count, float* out) override;

    // IBitmap.
    bool GetPixelFormat(TPixelFormat* out) override;
    int32_t Width() override;
    int32_t Height() override;
    int32_t RowBytes() override;
    IVLUnknown* AcquireColorTable(const TGUID& iid) override;
    int32_t GetResolution(float* x, float* y) override;
    bool IsColorMatched() override;
    TStream* AcquirePixelStream() override;
    void GetClassID(TGUID* out) override;
    IVLUnknown* AcquireNative(const TGUID& iid) override;
    bool IsOpaque() override;
    bool CanWriteAs(const TGUID& format) override;
    int32_t WriteAs(TStream* out, const TGUID& format, const TRecord& options) override;

    // IBitmapCreateConverter: a new XPNGBitmapConversion over the same data.
    IVLUnknown* CreateConverter(const TGUID& iid) override;

    // IPNGAccess.
    TStream* AcquirePNGStream() override;

    // IColorProfile.
    bool AcquireProfile(TValue* out) override;

    // Opens the picture over `stream` (replacing any earlier one) from position 0.
    void Open(TStream* stream);
    // Destroys the libpng structures and forgets the header; releases the stream.
    void Close();
    // When the transformations were applied, opens the picture again over the same stream, so
    // that new transformations can be set.
    void Reopen();
    // Applies the transformations in force (reopening first when they already ran); answers the
    // channels per pixel.
    int32_t UpdateInfo();
    void ApplyStandingTransforms(bool update);
    // The bitmap kind of the colour type (kBitmap...); 0x80121038 for another colour type.
    int32_t Kind();
    bool HasAlphaChannel();
    int32_t Channels();
    int32_t BitDepth();
    // Sets `name` to the colour-space name of the colour type and channels.
    void ColorSpaceName(CStr* name);
    // The ICC profile's bytes in a new stream, or null.
    TStream* AcquireProfileStream();
    // The ICC profile's length (0 without one) and, when there is one, its bytes, which libpng
    // keeps while the picture is open.
    int32_t ProfileBytes(const uint8_t** bytes);
    // Reads byteCount / row bytes rows into the buffer (each pass of an interlaced picture over
    // all of them); a picture left unreadable by an earlier failure is opened again first.
    void ReadRows(int64_t byteCount, void* buffer);

    // The read structure and its information, opened again when an earlier failure closed them;
    // for the conversion, which sets its transformations on them.
    png_structp ReadStructure() {
        EnsureOpen();
        return png;
    }
    png_infop Info() {
        EnsureOpen();
        return info;
    }
    TStream* Stream() const { return input.stream; }
    int32_t ColorType() const { return colorType; }
    int32_t InterlaceType() const { return interlaceType; }
    int32_t Passes() const { return passes; }
    const std::optional<TBitmapCrop>& Crop() const { return crop; }

private:
    ~XPNGBitmap();
    void DestroyStructures();
    void ReadHeader();
    void EnsureOpen();
    void EnsureUpdated();
    void Failed();
    // The tRNS entries of a palette picture.
    int32_t PaletteAlphaCount();

    int32_t refCount = 1;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    void* errorPointer = nullptr;
    PNGCallbacks::TPNGInput input;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t bitDepth = 0;
    int32_t colorType = 0;
    int32_t interlaceType = 0;
    int32_t passes = 1;
    uint8_t channels = 0;
    uint16_t state = 0;
    std::optional<TBitmapCrop> crop;
    uint16_t creationFlag = 0;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPNGAccess>) {
    return IID_IPNGAccess;
}

} // namespace Sorvex
