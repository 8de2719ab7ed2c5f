// CServiceBitmapReader: the common part of the bitmap readers whose data the main program's
// bitmap service decodes (JPEG and PNG). The picture's geometry, resolution and pixel format are
// those of a service bitmap over the reader's data, its rows are that bitmap's decoded rows, and
// it is drawn from such a bitmap. Each derived reader names its picture type and asks the
// service for its own kind of bitmap.
#pragma once

#include "extensions/Picture/conversion/pict_export.h"
#include "extensions/Picture/readers/bitmap_reader.h"

#include <cstdint>

namespace Sorvex {
class IBitmapService;
struct TBitmapCrop;
struct TPixelFormat;
} // namespace Sorvex

// Failures: the service made no bitmap of the data (or one beyond the reader's sizes).
constexpr int32_t kStatusPictNoBitmap = static_cast<int32_t>(0x80041018);
// The largest side of a picture that bitmap readers keep (their geometry is 16-bit).
constexpr int32_t kBitmapLargestSide = 0xFFFF;

// The main program's bitmap service, with a reference; none throws.
Sorvex::IBitmapService* AcquirePictBitmapService();

class VL_PICT_EXPORT CServiceBitmapReader : public CBitmapReader {
public:
    CServiceBitmapReader(CBaseTranslators* registry, uint32_t pictType);
    ~CServiceBitmapReader() override;

    TStream* CreateStream() override;
    void Initialize(const RItem* data, const TFileSpec* file, CTransfer* transfer,
                    const RItem* extra, uint16_t flags, uint16_t options) override;
    void GetInfo(CPictContents* contents, TPictInfoICBase* info) override;
    uint16_t GetInfoFlags() override;
    TStream* AcquireEmbeddedProfile() override;

    void SetUpDynInfo(TTIFFDynBitmapInfo2*) override {}
    TStream* SetupUnpacker() override;
    CCPColorMap* GetColorMap() override { return nullptr; }
    // The decoded rows for PostScript: alpha dropped, indexed rows through the bitmap's colour
    // table, colour brought to 8-bit RGB or CMYK, grey kept at 2, 4 or 8 bits.
    TConvProcess* CreateConvProcessForPS(IFocus* focus, TDirectColor* colour, uint32_t options,
                                         int16_t plate, const TRect* crop,
                                         CPictContents* contents) override;
    void ReadHeader(int level) override;
    Sorvex::IBitmap* AcquirePictBitmap(CPictContents* contents, const TRect* crop, bool matched,
                                       bool invert) override;

    uint32_t PictType() const { return pictType; }
    // The resolution as the bitmap reports it: its unit (Sorvex::kResolution...) and values.
    int32_t ResolutionUnit() const { return resolutionUnit; }
    float ResolutionX() const { return resolutionX; }
    float ResolutionY() const { return resolutionY; }
    bool HasEmbeddedProfile() const { return embeddedProfile; }
    // The picture's resolution in 16.16 dots per inch: the bitmap's own, else the module's
    // default for its pixel size (with the bitmap's aspect ratio when it gives only that).
    TPoint PictureResolution();

protected:
    void Dispose() override;
    void PrintUseEnded() override;
    // A bitmap over `data`, or over the reader's data the one kept for the print in use; none
    // throws kStatusPictNoBitmap.
    Sorvex::IBitmap* OpenBitmap(TStream* data, const Sorvex::TBitmapCrop* crop, bool matched);
    // Whether the decoded colour rows hold blue, green, red in that order.
    virtual bool RowsBlueFirst() { return false; }
    // A new bitmap of the service over `data` (interface IBitmap, one reference), or null.
    virtual Sorvex::IBitmap* MakeBitmap(Sorvex::IBitmapService* service, TStream* data,
                                        const Sorvex::TBitmapCrop* crop, bool matched) = 0;
    // The pixel type of samples of the format: its channel and pixel sizes, with the colour
    // flag for more than one channel.
    static TPixelType SamplesPixelType(const Sorvex::TPixelFormat& format);
    // The colour-space code and pixel type of a bitmap of `format`.
    virtual void DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) = 0;

private:
    void DropPrintBitmap();
    // Takes the geometry, resolution, pixel type and profile flag from the bitmap; a picture
    // without pixels, or with a side beyond kBitmapLargestSide, throws kStatusPictNoBitmap.
    void InitializeDimensions(Sorvex::IBitmap* bitmap);

    uint32_t pictType;
    int32_t resolutionUnit = 0;
    float resolutionX = 0;
    float resolutionY = 0;
    bool embeddedProfile = false;
    // The whole picture's bitmap opened during a print use (one reference), and whether its
    // colours were taken as matched.
    Sorvex::IBitmap* printBitmap = nullptr;
    bool printBitmapMatched = false;
};
