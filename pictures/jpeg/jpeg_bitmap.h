// XJPEGBitmap: one JPEG picture held in a stream, decompressed by libjpeg when its rows are read.
// The header is read once, when the bitmap is made; meanwhile the APP segments that matter are
// located: APP13 (the Photoshop resource block: resolution and clipping path), APP2 (the ICC
// profile) and a "HighWater" APP10 segment (Lab data). It answers the graphics back end's bitmap
// interfaces (`IBitmap`, `IBitmapCreateConverter`), `IColorProfile` and two of its own:
// `IJPEGAccess` (the untouched JPEG data) and `IClipPath`. RGB rows come blue, green, red.
#pragma once

#include "graphics/shapes/bitmap_creators.h"
#include "graphics/shapes/bitmap_interface.h"
#include "pictures/jpeg/jpeg_library.h"
#include "pictures/jpeg/photoshop_resources.h"
#include "graphics/shapes/color_profile.h"

#include <cstdint>
#include <optional>

class CFixedList;
class CStr;
class TStream;
class TValue;
struct TCubics;

namespace Sorvex {

// {C3CC9816-7CAB-4251-B164-E981CCC5AB79}
inline constexpr TGUID IID_IJPEGAccess = {
    0xC3CC9816, 0x7CAB, 0x4251, {0xB1, 0x64, 0xE9, 0x81, 0xCC, 0xC5, 0xAB, 0x79}};
// {34FBE450-5FE1-4517-93D8-0B82CE7F2905}
inline constexpr TGUID IID_IClipPath = {
    0x34FBE450, 0x5FE1, 0x4517, {0x93, 0xD8, 0x0B, 0x82, 0xCE, 0x7F, 0x29, 0x05}};
// {A28CA78D-FD19-450C-9C38-93949DF77733}: the data format a JPEG bitmap reads.
inline constexpr TGUID kJPEGSourceFormat = {
    0xA28CA78D, 0xFD19, 0x450C, {0x9C, 0x38, 0x93, 0x94, 0x9D, 0xF7, 0x77, 0x33}};

using JPEGLibrary::kJPEGError;
using JPEGLibrary::kJPEGNoKind;

// State bits of a JPEG bitmap.
constexpr uint16_t kJPEGStateSetUp = 0x01;
constexpr uint16_t kJPEGStateCreated = 0x02;
constexpr uint16_t kJPEGStateHeaderRead = 0x04;
constexpr uint16_t kJPEGStateStarted = 0x08;
// Decompression ran and was ended: libjpeg needs the header again before it can start anew.
constexpr uint16_t kJPEGStateEnded = 0x10;

class IJPEGAccess : public IVLUnknown {
public:
    // The JPEG data stream with a reference, or null.
    virtual TStream* AcquireJPEGStream() = 0;
    // CMYK data that Adobe wrote (inverted).
    virtual bool IsAdobeCMYK() = 0;

protected:
    ~IJPEGAccess() = default;
};

class IClipPath : public IVLUnknown {
public:
    // The picture's clipping path in units of its size (a block of the memory manager that the
    // caller frees), or null.
    virtual TCubics* AcquireClipPath() = 0;

protected:
    ~IClipPath() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IJPEGAccess>) {
    return IID_IJPEGAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IClipPath>) {
    return IID_IClipPath;
}

// The colour-space name of a bitmap kind; a kind without one throws 0x8011C828.
const char* JPEGKindName(int32_t kind);
// The components per pixel of a kind; 0x8011C828 for a kind without a name.
int32_t JPEGKindComponents(int32_t kind);

class XJPEGBitmap final : public IBitmap,
                          public IClipPath,
                          public IColorProfile,
                          public IJPEGAccess,
                          public IBitmapCreateConverter {
public:
    // Reads the header of the picture in `jpeg` (never null; the picture starts at position 0);
    // a failure is thrown with nothing left behind.
    XJPEGBitmap(TStream* jpeg, const TBitmapCrop* crop, uint16_t creationFlag);
    XJPEGBitmap(const XJPEGBitmap&) = delete;
    XJPEGBitmap& operator=(const XJPEGBitmap&) = delete;

    // IVLUnknown (the IBitmap view stands for the object).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;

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

    // IClipPath: the path of the Photoshop block; null without one or on any error.
    TCubics* AcquireClipPath() override;
    // IColorProfile.
    bool AcquireProfile(TValue* out) override;
    // IJPEGAccess.
    TStream* AcquireJPEGStream() override;
    bool IsAdobeCMYK() override;
    // IBitmapCreateConverter: a new XJPEGBitmapConversion over the same data.
    IVLUnknown* CreateConverter(const TGUID& iid) override;

    // Reads the header of the picture in `stream` (the same stream again does nothing).
    void SetStream(TStream* stream);
    // Reads byteCount / row bytes rows into the buffer, starting decompression first.
    void ReadRows(int64_t byteCount, void* buffer);
    // Starts decompression when not yet started (reading the header again when an earlier
    // decompression was ended).
    void StartDecompress();
    // Reads `rows` rows, each `stride` bytes from the one before; answers the rows libjpeg gave.
    int32_t ReadScanlines(uint8_t* buffer, int32_t rows, int32_t stride);
    // Ends decompression: finished when all rows were read, else abandoned.
    void EndDecompress();

    int32_t Kind() const { return kind; }
    // The "HighWater" segment's Lab kind.
    void SetKind(int32_t k) { kind = k; }
    int32_t Components() const;
    uint16_t State() const { return state; }
    TStream* Stream() const { return source.stream; }
    CFixedList* Markers() const { return markers; }
    const std::optional<TBitmapCrop>& Crop() const { return crop; }
    const TPhShopResolutionInfo& Resolution() const { return resolution; }
    j_decompress_ptr Decompressor() { return &decompressor; }
    // The stream position of the decompressor's next unread byte, and the restart there after
    // someone else moved the stream.
    int32_t NextUnreadPosition() const { return JPEGLibrary::NextUnreadPosition(&source); }
    void RestartSourceAt(int32_t position) { JPEGLibrary::RestartAt(&source, position); }
    // The first APP13 block among the Photoshop identifiers, or null.
    TStream* AcquirePhotoshopBlock();

private:
    ~XJPEGBitmap();
    // A libjpeg step failed: the decompressor is destroyed (once) and 0x8011C818 thrown.
    [[noreturn]] void Failed();
    // Runs a step, handling its failure.
    void Run(void (*step)(void* context), void* context);
    void EnsureCreated();
    void EndAndDestroy();
    // The resolution, the profile flag and the JFIF values, after the header.
    void ReadExtras();

    int32_t refCount = 1;
    JPEGLibrary::TSource source;
    int32_t kind = 0;
    TPhShopResolutionInfo resolution;
    CFixedList* markers = nullptr;
    bool hasProfile = false;
    jpeg_decompress_struct decompressor{};
    JPEGLibrary::TErrorManager error{};
    uint16_t state = 0;
    std::optional<TBitmapCrop> crop;
    uint16_t creationFlag = 0;
};

} // namespace Sorvex
