// CPNGReader: the reader of PNG pictures, kept as they are. The main program's bitmap service
// decodes them; the reader describes and draws the decoded bitmap, tells whether it has
// transparent pixels, and screen representations of a PNG are PNG.
#pragma once

#include "extensions/Picture/readers/service_bitmap_reader.h"

constexpr uint32_t kCPNGReaderClassTag = 0x1735042;

class VL_PICT_EXPORT CPNGReader : public CServiceBitmapReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPNGReader(CBaseTranslators* registry = nullptr);
    ~CPNGReader() override;

    uint32_t ScreenRepFlavourType() override;
    // Whether some pixel is not opaque.
    bool HasTransparency() override;
    // Whether the bitmap has a colour table, read with the header.
    bool HasColorTable() const { return colorTable; }

protected:
    Sorvex::IBitmap* MakeBitmap(Sorvex::IBitmapService* service, TStream* data,
                                const Sorvex::TBitmapCrop* crop, bool matched) override;
    void DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) override;

private:
    bool colorTable = false;
};
