/*
 * Reads PNG pictures by having the bitmap service open them, then puts what the open bitmap
 * reports into the readers' terms. MakeBitmap asks the service for the bitmap, and DescribeFormat
 * turns its pixel format and colour table into a colour-space code and a pixel type.
 * DescribeFormat also sets colorTable, which HasColorTable answers from, so that answer means
 * something only after a bitmap has been described.
 */
#include "extensions/Picture/readers/png_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "graphics/shapes/bitmap_interface.h"

TClass CPNGReader::sClass(kCPNGReaderClassTag, kCBitmapReaderClassTag, 0,
                          &CPNGReader::RegisterClass);

namespace {

// The colour-space code of an indexed picture's table whose model is its own kind.
constexpr int16_t kPNGSpaceIndexed = 11;

CObject* MakePNGReader(uintptr_t registry) {
    return new CPNGReader(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CPNGReader::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CPNGReader), nullptr);
    RegisterReaderClass(&sClass, &MakePNGReader);
}

CPNGReader::CPNGReader(CBaseTranslators* registry) : CServiceBitmapReader(registry, kPictTypePNG) {}

CPNGReader::~CPNGReader() = default;

uint32_t CPNGReader::ScreenRepFlavourType() {
    return kScreenRepPNG;
}

Sorvex::IBitmap* CPNGReader::MakeBitmap(Sorvex::IBitmapService* service, TStream* data,
                                        const Sorvex::TBitmapCrop* crop, bool matched) {
    return static_cast<Sorvex::IBitmap*>(
        service->AcquirePNGBitmap(data, crop, matched ? 1 : 0, Sorvex::IID_IBitmap));
}

bool CPNGReader::HasTransparency() {
    TTempPRStream data(this);
    TempRef<Sorvex::IBitmap> bitmap;
    // Opened without a crop, so the answer is for the whole picture and not for a part of it.
    bitmap.Attach(OpenBitmap(data.Stream(), nullptr, false));
    return !bitmap->IsOpaque();
}

void CPNGReader::DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) {
    Sorvex::TPixelFormat format;
    // The throw comes before anything is written, so colorTable and both results keep what they
    // held.
    if (!bitmap->GetPixelFormat(&format)) ThrowError(kStatusPictNoBitmap);
    TempRef<Sorvex::ICLUT> table;
    // A table without entries counts as none; ColorKind is then not asked and the bitmap's own
    // kind decides.
    colorTable = table.AcquireFrom(bitmap, Sorvex::IID_ICLUT) && table->Count() > 0;
    // An indexed picture is described by its table's colour model.
    const int32_t model =
        format.kind == Sorvex::kBitmapIndexed && colorTable ? table->ColorKind() : format.kind;
    switch (model) {
    case Sorvex::kBitmapIndexed:
        *colorSpace = kPNGSpaceIndexed;
        break;
    case Sorvex::kBitmapGray:
        *colorSpace = kConvSpaceGrey;
        break;
    case Sorvex::kBitmapRGB:
        *colorSpace = kConvSpaceRGB;
        break;
    default:
        *colorSpace = 0;
        break;
    }
    if (format.kind == Sorvex::kBitmapIndexed) {
        // An index is one channel: 4-bit indices give 4 and 4, for which ChannelCount is 1 and
        // CPColorSpace, seeing the colour flag, answers RGB.
        const auto bits = uint8_t(format.bitsPerComponent);
        *type = TPixelType{kPixelIndexedColor, kPixelKindSamples, bits, bits};
        return;
    }
    *type = SamplesPixelType(format);
}
