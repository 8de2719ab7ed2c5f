/*
 * Reads JPEG pictures by letting the bitmap service decode them. The class supplies the decoded
 * bitmap and translates its pixel format into a colour space and sample type, leaving the rest to
 * its base class. RegisterClass pairs the class with the factory that makes its readers.
 */
#include "extensions/Picture/readers/jpeg_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "graphics/shapes/bitmap_interface.h"

TClass CJPEGReader::sClass(kCJPEGReaderClassTag, kCBitmapReaderClassTag, 0,
                           &CJPEGReader::RegisterClass);

namespace {

CObject* MakeJPEGReader(uintptr_t registry) {
    return new CJPEGReader(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CJPEGReader::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CJPEGReader), nullptr);
    RegisterReaderClass(&sClass, &MakeJPEGReader);
}

CJPEGReader::CJPEGReader(CBaseTranslators* registry)
    : CServiceBitmapReader(registry, kPictTypeJPEG) {}

CJPEGReader::~CJPEGReader() = default;

uint32_t CJPEGReader::ScreenRepFlavourType() {
    return kScreenRepJPEG;
}

// Nothing is kept between calls: each one asks the service again and passes the crop on to it,
// with matched turned into 1 or 0.
Sorvex::IBitmap* CJPEGReader::MakeBitmap(Sorvex::IBitmapService* service, TStream* data,
                                         const Sorvex::TBitmapCrop* crop, bool matched) {
    return static_cast<Sorvex::IBitmap*>(
        service->AcquireJPEGBitmap(data, crop, matched ? 1 : 0, Sorvex::IID_IBitmap));
}

// Only RGB answers true; grey, CMYK, Lab and unknown colour spaces answer false.
bool CJPEGReader::RowsBlueFirst() {
    return ColorSpace() == kConvSpaceRGB;
}

void CJPEGReader::DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) {
    Sorvex::TPixelFormat format;
    if (!bitmap->GetPixelFormat(&format)) ThrowError(kStatusPictNoBitmap);
    switch (format.kind) {
    case Sorvex::kBitmapGray:
        *colorSpace = kConvSpaceGrey;
        break;
    case Sorvex::kBitmapRGB:
        *colorSpace = kConvSpaceRGB;
        break;
    case Sorvex::kBitmapCMYK:
        *colorSpace = kConvSpaceCMYK;
        break;
    case Sorvex::kBitmapLab:
        *colorSpace = kConvSpaceLab;
        break;
    case Sorvex::kBitmapLab2:
        *colorSpace = kConvSpaceLabCIE;
        break;
    // An unknown kind does not throw: the colour space becomes 0 and the sample type is still set
    // below.
    default:
        *colorSpace = 0;
        break;
    }
    *type = SamplesPixelType(format);
}
