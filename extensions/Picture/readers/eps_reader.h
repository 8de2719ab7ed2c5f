// CEPSFReader: the reader of EPS pictures, kept as they are (with or without a binary preview
// header). The PDF and PostScript service renders them through Ghostscript into a bitmap, once
// per reader, which describes and draws the picture; a picture of a machine without the tools
// fails with the service's error.
#pragma once

#include "extensions/Picture/readers/service_bitmap_reader.h"

#include <cstdint>

namespace Sorvex {
class IBitmap;
}

constexpr uint32_t kCEPSFReaderClassTag = 0x1720842;
// The resolution EPS pictures are rendered at for the screen: twice 72 dots per inch.
constexpr float kEPSRenderScale = 2.0f;

class VL_PICT_EXPORT CEPSFReader : public CServiceBitmapReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CEPSFReader(CBaseTranslators* registry = nullptr);
    ~CEPSFReader() override;

    uint32_t ScreenRepFlavourType() override;
    bool HasTransparency() override { return true; }

protected:
    Sorvex::IBitmap* MakeBitmap(Sorvex::IBitmapService* service, TStream* data,
                                const Sorvex::TBitmapCrop* crop, bool matched) override;
    void DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) override;

private:
    Sorvex::IBitmap* rendered = nullptr; // one reference, made on first need
};
