// XPNGToTiffConverter: turns a PNG picture into TIFF data in memory, for readers that read TIFF.
// The picture is decoded by a PNG bitmap and written by the TIFF writer, keeping its colour model
// (gray, bilevel, palette, RGB), its alpha channel as an unassociated extra sample, its
// resolution and its ICC profile. Samples of 1 and 2 bits that TIFF readers do not take are
// widened to 4 bits; 16-bit samples keep the TIFF's own byte order.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CObject;
class CTIFFWriter;
class TStream;

namespace Sorvex {

class XPNGBitmap;

// {4E239E1B-85BB-440A-9760-73221D737E1C}
inline constexpr TGUID IID_IPNGToTiffConverter = {
    0x4E239E1B, 0x85BB, 0x440A, {0x97, 0x60, 0x73, 0x22, 0x1D, 0x73, 0x7E, 0x1C}};

// The picture type of TIFF data, which the result stream carries.
constexpr uint32_t kTIFFPictureType = 0x01717040;

// Errors of the conversion.
constexpr int32_t kPNGToTiffBadDepth = static_cast<int32_t>(0x80121028);
constexpr int32_t kPNGToTiffPaletteTooLarge = static_cast<int32_t>(0x80121058);
constexpr int32_t kPNGToTiffBadColorType = static_cast<int32_t>(0x80121078);

class IPNGToTiffConverter : public IVLUnknown {
public:
    // A new stream (the caller's) holding the picture in `png` as TIFF data; `owner` owns the
    // writer's objects. Nothing is left behind when it fails.
    virtual TStream* ConvertToTIFF(const CObject* owner, TStream* png) = 0;

protected:
    ~IPNGToTiffConverter() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPNGToTiffConverter>) {
    return IID_IPNGToTiffConverter;
}

class XPNGToTiffConverter final : public XBase<TInterfaceList<IPNGToTiffConverter>> {
public:
    XPNGToTiffConverter() = default;
    ~XPNGToTiffConverter() override;

    TStream* ConvertToTIFF(const CObject* owner, TStream* png) override;

private:
    // Sets the writer up for the picture, writes its rows and finishes the file.
    void Convert();
    void SetUpWriter(int32_t colorType, int32_t width, int32_t height);
    void SetResolution();
    void CopyProfile();
    void WriteRows(int32_t width, int32_t height);
    void Forget();

    CTIFFWriter* writer = nullptr;
    uint8_t tiffBits = 0;
    int32_t pngRowBytes = 0;
    int32_t tiffRowBytes = 0;
    XPNGBitmap* bitmap = nullptr;
};

} // namespace Sorvex
