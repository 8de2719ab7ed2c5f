// CJPEGReader: the reader of JPEG pictures. The main program's bitmap service decodes them; the
// reader describes and draws the decoded bitmap, and screen representations of a JPEG are JPEG.
#pragma once

#include "extensions/Picture/readers/service_bitmap_reader.h"

constexpr uint32_t kCJPEGReaderClassTag = 0x172E042;

class VL_PICT_EXPORT CJPEGReader : public CServiceBitmapReader {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CJPEGReader(CBaseTranslators* registry = nullptr);
    ~CJPEGReader() override;

    uint32_t ScreenRepFlavourType() override;

protected:
    // The decoder delivers RGB rows blue first.
    bool RowsBlueFirst() override;
    Sorvex::IBitmap* MakeBitmap(Sorvex::IBitmapService* service, TStream* data,
                                const Sorvex::TBitmapCrop* crop, bool matched) override;
    void DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) override;
};
