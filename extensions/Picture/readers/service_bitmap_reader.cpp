/*
 * Gives a picture its size, resolution, pixel format and rows from a bitmap that the bitmap
 * service makes over the picture's data. ReadHeader takes the geometry from such a bitmap once,
 * and GetInfo, GetInfoFlags and PictureResolution call it first. During a print use OpenBitmap
 * keeps the uncropped bitmap in printBitmap and shares it with later calls that make the same
 * matching choice. SetupUnpacker hands out the decoded rows, and CreateConvProcessForPS sets them
 * as the source of a chain of stages that brings them to PostScript colours.
 */
#include "extensions/Picture/readers/service_bitmap_reader.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/conversion/row_converters.h"
#include "extensions/Picture/readers/bitmap_inverter.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/bitmap_creators.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/color_profile.h"
#include "print/postscript/ps_focus.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The information flags of these pictures, and their import form.
constexpr uint16_t kServiceInfoFlags = 0x204A;
// One inch in centimetres, 16.16.
constexpr int64_t kCentimetresPerInch = 0x28A3D;
constexpr int64_t kResolutionOne = 0x10000;
constexpr int64_t kLargestFixed = 0x7FFF0000;
constexpr int32_t kPointsPerInch = 72;

// A resolution the bitmap reports as a 16.16 value, bounded; nonsense becomes 0.
int64_t FixedOfFloat(float value) {
    // The negated test also catches NaN, which fails every comparison.
    if (!(value > 0)) return 0;
    const double fixed = std::floor(double(value) * 65536.0 + 0.5);
    // The bound is tested on the double, because casting one beyond int64_t, infinity included, is
    // undefined. A value of 72.5 gives 4751360.
    return fixed >= double(kLargestFixed) ? kLargestFixed : int64_t(fixed);
}

// Points (16.16) of `pixels` at `resolution` (16.16 dots per inch), bounded.
Fixed PointsOf(int32_t pixels, int32_t resolution) {
    if (resolution <= 0) return 0;
    // The shift by 32 leaves 16 fraction bits after dividing by a 16.16 resolution: 300 pixels at
    // 150 dpi give 300 * 72 / 150 = 144 points, or 0x900000.
    const int64_t n = (int64_t(pixels) * kPointsPerInch) << 32;
    return Fixed(std::min<int64_t>((n + resolution / 2) / resolution, kLargestFixed));
}

// Pixels of an edge (16.16 points) at a resolution (16.16 dpi; 0: whole points), as a crop
// value.
int16_t CropPixels(Fixed edge, int32_t resolution) {
    int64_t pixels;
    // Edge and resolution are both 16.16, so their product has 32 fraction bits and 1 << 31 is the
    // half that rounds it. An edge of 36 points at 300 dpi gives 150 pixels.
    if (resolution <= 0)
        pixels = (int64_t(edge) + 0x8000) >> 16;
    else
        pixels = (int64_t(edge) * resolution / kPointsPerInch + (int64_t(1) << 31)) >> 32;
    // Without the clamp an edge past 32767 pixels would not fit the 16-bit crop value.
    return int16_t(std::clamp<int64_t>(pixels, 0, INT16_MAX));
}

} // namespace

Sorvex::IBitmapService* AcquirePictBitmapService() {
    TempRef<ISorvexFactoryService> factories;
    factories.Attach(AcquireSorvexFactoryService());
    if (!factories.Get()) ThrowMissingInterface(Sorvex::IID_IBitmapService);
    auto* service = static_cast<Sorvex::IBitmapService*>(factories->CreateInstance(
        Sorvex::CLSID_XBitmapService, nullptr, Sorvex::IID_IBitmapService));
    if (!service) ThrowMissingInterface(Sorvex::IID_IBitmapService);
    // The factory's reference ends with this function, while the service's reference passes to the
    // caller.
    return service;
}

CServiceBitmapReader::CServiceBitmapReader(CBaseTranslators* registry, uint32_t type)
    : CBitmapReader(registry), pictType(type) {}

CServiceBitmapReader::~CServiceBitmapReader() {
    DropPrintBitmap();
}

void CServiceBitmapReader::DropPrintBitmap() {
    // The member is cleared before the release, so a repeated call, as from Dispose and then the
    // destructor, finds null and does nothing.
    if (Sorvex::IBitmap* bitmap = std::exchange(printBitmap, nullptr)) bitmap->Release();
}

void CServiceBitmapReader::Initialize(const RItem* data, const TFileSpec* file, CTransfer* transfer,
                                      const RItem* extra, uint16_t flags, uint16_t options) {
    DropPrintBitmap(); // of the data before
    CBitmapReader::Initialize(data, file, transfer, extra, flags, options);
}

void CServiceBitmapReader::Dispose() {
    DropPrintBitmap();
    CBitmapReader::Dispose();
}

void CServiceBitmapReader::PrintUseEnded() {
    DropPrintBitmap();
}

TStream* CServiceBitmapReader::CreateStream() {
    return CreateTypedStream(pictType, true);
}

Sorvex::IBitmap* CServiceBitmapReader::OpenBitmap(TStream* data, const Sorvex::TBitmapCrop* crop,
                                                  bool matched) {
    if (!data) ThrowError(kStatusPictNoData);
    // A kept bitmap is returned without comparing `data` to the stream it was made from, so a call
    // without a crop must pass the reader's own data.
    if (!crop && printBitmap && printBitmapMatched == matched) {
        printBitmap->AddRef();
        return printBitmap;
    }
    TempRef<Sorvex::IBitmapService> service;
    service.Attach(AcquirePictBitmapService());
    Sorvex::IBitmap* bitmap = MakeBitmap(service.Get(), data, crop, matched);
    if (!bitmap) ThrowError(kStatusPictNoBitmap);
    // The bitmap reads its data through its own position in the stream, so that the others
    // who read the stream meanwhile do not disturb it.
    if (!crop && InPrintUse()) {
        // A kept bitmap with the other matching choice gives way here, so at most one is held. The
        // added reference is the member's; the one from MakeBitmap goes to the caller.
        DropPrintBitmap();
        bitmap->AddRef();
        printBitmap = bitmap;
        printBitmapMatched = matched;
    }
    return bitmap;
}

void CServiceBitmapReader::InitializeDimensions(Sorvex::IBitmap* bitmap) {
    if (!bitmap) ThrowError(kStatusPictNoBitmap);
    const int32_t w = bitmap->Width();
    const int32_t h = bitmap->Height();
    // SetGeometry gets the sides as uint16_t, so a side of 65536 would arrive as 0 if it were not
    // refused here.
    if (w <= 0 || h <= 0 || w > kBitmapLargestSide || h > kBitmapLargestSide)
        ThrowError(kStatusPictNoBitmap);
    const int32_t rows = bitmap->RowBytes();
    if (rows <= 0) ThrowError(kStatusPictNoBitmap);
    float x = 0;
    float y = 0;
    resolutionUnit = bitmap->GetResolution(&x, &y);
    resolutionX = x;
    resolutionY = y;
    int16_t space = 0;
    TPixelType type;
    DescribeFormat(bitmap, &space, &type);
    SetGeometry(uint16_t(w), uint16_t(h), type, rows);
    SetColorSpace(space);
    // With a null target AcquireProfile only tells whether there is a profile;
    // AcquireEmbeddedProfile fetches the stream when it is wanted.
    TempRef<Sorvex::IColorProfile> profile;
    embeddedProfile =
        profile.AcquireFrom(bitmap, Sorvex::IID_IColorProfile) && profile->AcquireProfile(nullptr);
}

TPixelType CServiceBitmapReader::SamplesPixelType(const Sorvex::TPixelFormat& format) {
    TPixelType type{0, kPixelKindSamples, uint8_t(format.bitsPerComponent),
                    uint8_t(format.bitsPerPixel)};
    // The first test prevents a division by zero. 24 bits a pixel with 8 a component make 3
    // channels and set the flag, while 8 with 8 make 1 and leave it clear.
    if (format.bitsPerComponent > 0 && format.bitsPerPixel / format.bitsPerComponent > 1)
        type.flags |= kPixelColor;
    return type;
}

void CServiceBitmapReader::ReadHeader(int level) {
    // Whatever level is asked for, one pass reads everything. If the bitmap cannot be opened, the
    // exception leaves the level as it was and the next call tries again.
    if (ReadLevel() >= level) return;
    TTempPRStream data(this);
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(OpenBitmap(data.Stream(), nullptr, false));
    InitializeDimensions(bitmap.Get());
    SetReadLevel(kBitmapReadEvaluated);
}

TStream* CServiceBitmapReader::SetupUnpacker() {
    // The stream is acquired by hand, so the normal path and the exception path must each release
    // it.
    TStream* source = AcquireStream();
    if (!source) ThrowError(kStatusPictNoData);
    try {
        TempRef<Sorvex::IBitmap> bitmap;
        bitmap.Attach(OpenBitmap(source, nullptr, IsColorMatched()));
        // When nothing has been read yet, the header values come from this bitmap, which spares
        // ReadHeader from opening one.
        if (ReadLevel() == kBitmapReadNothing) {
            InitializeDimensions(bitmap.Get());
            SetReadLevel(kBitmapReadEvaluated);
        }
        TStream* rows = bitmap->AcquirePixelStream();
        ReleaseStream(source);
        return rows;
    } catch (...) {
        ReleaseStream(source);
        throw;
    }
}

TPoint CServiceBitmapReader::PictureResolution() {
    ReadHeader(kBitmapReadHeader);
    int64_t x = FixedOfFloat(resolutionX);
    int64_t y = FixedOfFloat(resolutionY);
    TPoint resolution;
    // Below one dot per unit on either axis the default for the pixel size is taken, with an
    // aspect ratio of 1.0. This also keeps y above zero for the division further down.
    if (x < kResolutionOne || y < kResolutionOne) {
        CPictModule::DefaultResolution(Width(), Height(), int32_t(kResolutionOne), &resolution);
        return resolution;
    }
    switch (resolutionUnit) {
    case Sorvex::kResolutionPerInch:
        break;
    case Sorvex::kResolutionPerCentimetre:
        // Both factors are 16.16, so the 64-bit product is rounded back by 16 bits: 100 dots per
        // centimetre become about 254 per inch. The bound keeps the result within int32_t.
        x = std::min((x * kCentimetresPerInch + 0x8000) >> 16, kLargestFixed);
        y = std::min((y * kCentimetresPerInch + 0x8000) >> 16, kLargestFixed);
        break;
    // The ratio is x over y in 16.16, so reported values of 2 and 1 give 0x20000.
    default:
        // Only an aspect ratio: the default resolution with that ratio.
        CPictModule::DefaultResolution(
            Width(), Height(), int32_t(std::min((x << 16) / y, kLargestFixed)), &resolution);
        return resolution;
    }
    return TPoint(int32_t(x), int32_t(y));
}

void CServiceBitmapReader::GetInfo(CPictContents*, TPictInfoICBase* info) {
    if (!info || info->kind != kPictInfoDescription) return;
    auto* d = static_cast<TPictDescription*>(info);
    d->flags = GetInfoFlags();
    ReadHeader(kBitmapReadHeader);
    d->resolution = PictureResolution();
    // The resolution has to be set first, because the size in points is derived from it: 600
    // pixels at 300 dpi are 144 points.
    d->width = PointsOf(Width(), d->resolution.x);
    d->height = PointsOf(Height(), d->resolution.y);
    d->readerWord = PixelType().Word();
    d->colorSpace = ColorSpace();
    d->type = pictType;
}

uint16_t CServiceBitmapReader::GetInfoFlags() {
    ReadHeader(kBitmapReadHeader);
    uint16_t flags =
        ImportFlag() ? uint16_t(kServiceInfoFlags | kPictInfoImport) : kServiceInfoFlags;
    if (SrcFileSpec()) flags |= kPictInfoFromFile;
    // A profile counts only for colour pictures; a grey picture that has one is still reported
    // without kPictInfoOwnProfile.
    if (PixelType().IsColor()) {
        flags |= kPictInfoColorMatched;
        if (embeddedProfile) flags |= kPictInfoOwnProfile;
    } else {
        flags |= kPictInfoNoColor;
    }
    return flags;
}

TStream* CServiceBitmapReader::AcquireEmbeddedProfile() {
    TTempPRStream data(this);
    TempRef<Sorvex::IBitmap> bitmap;
    bitmap.Attach(OpenBitmap(data.Stream(), nullptr, false));
    TempRef<Sorvex::IColorProfile> profile;
    if (!profile.AcquireFrom(bitmap.Get(), Sorvex::IID_IColorProfile)) return nullptr;
    TValue value;
    if (!profile->AcquireProfile(&value) || value.Type() != kTStreamClassTag) return nullptr;
    CObject* stream = value.ObjectPayload();
    if (!stream || !stream->IsA(kTStreamClassTag)) return nullptr;
    // The value is gone when this function returns, so the caller gets a reference of its own.
    stream->AddRef();
    return static_cast<TStream*>(stream);
}

Sorvex::IBitmap* CServiceBitmapReader::AcquirePictBitmap(CPictContents* contents, const TRect* crop,
                                                         bool matched, bool invert) {
    TempRef<TStream> lazy;
    lazy.Attach(AcquireLazyStream(contents));
    if (!lazy.Get()) return nullptr;
    Sorvex::TBitmapCrop pixels;
    // The crop arrives in 16.16 points and the service takes pixels, so each edge is scaled by the
    // resolution of its own axis.
    if (crop) {
        const TPoint resolution = PictureResolution();
        pixels.x0 = CropPixels(crop->left, resolution.x);
        pixels.x1 = CropPixels(crop->right, resolution.x);
        pixels.y0 = CropPixels(crop->top, resolution.y);
        pixels.y1 = CropPixels(crop->bottom, resolution.y);
    }
    // A picture without colour management is taken as it is.
    if (!(GetInfoFlags() & kPictInfoColorMatched)) matched = true;
    TempRef<Sorvex::IBitmapService> service;
    service.Attach(AcquirePictBitmapService());
    TempRef<Sorvex::IBitmap> bitmap;
    // Calling MakeBitmap directly means that a null bitmap is returned as null instead of
    // throwing, and that the kept print bitmap is neither used nor replaced.
    bitmap.Attach(MakeBitmap(service.Get(), lazy.Get(), crop ? &pixels : nullptr, matched));
    if (!bitmap.Get()) return nullptr;
    if (!invert) {
        bitmap->AddRef();
        return bitmap.Get();
    }
    TempRef<XBitmapInverter> inverter;
    inverter.Attach(new XBitmapInverter(bitmap.Get()));
    // AcquireInterface supplies the caller's reference; the inverter's first one goes with the
    // TempRef.
    return static_cast<Sorvex::IBitmap*>(inverter->AcquireInterface(Sorvex::IID_IBitmap));
}

TConvProcess* CServiceBitmapReader::CreateConvProcessForPS(IFocus* focus, TDirectColor* colour,
                                                           uint32_t options, int16_t plate,
                                                           const TRect* crop,
                                                           CPictContents* contents) {
    ReadHeader(kBitmapReadEvaluated);
    TConvProcess* process = CreateConvProcess(contents, crop, 0);
    if (!process) ThrowMemoryException();
    try {
        process->SetDestColorSpace(ColorSpace());
        const TPixelType type = PixelType();
        const int bits = type.bitsPerChannel;
        const int channels = bits > 0 ? type.bitsPerPixel / bits : 0;
        if (bits < 1 || channels < 1) ThrowError(kStatusConvBadRequest);
        if (type.flags & kPixelIndexed) {
            // The bitmap's own colour table gives the colours of the indices.
            TTempPRStream data(this);
            TempRef<Sorvex::IBitmap> bitmap;
            bitmap.Attach(OpenBitmap(data.Stream(), nullptr, false));
            TempRef<Sorvex::ICLUT> table;
            if (!table.AcquireFrom(bitmap.Get(), Sorvex::IID_ICLUT))
                ThrowError(kStatusPictNoBitmap);
            process->SetCLUT(table.Get());
            RequireStage(process->AddConversion(ClutIndexToDirectRGB8, uint16_t(bits)));
            // Inversion follows the table lookup, since inverted indices would pick other entries
            // rather than inverted colours.
            if (options & kDrawInvertedSamples)
                RequireStage(process->AddConversion(InvertBits, 24));
            AddColorEndForPS(process, 3, options, plate,
                             MakeColorMatchingForPS(focus, ColorSpace(), 3, plate, contents));
        } else if (channels >= 3) {
            // RGB with alpha, or CMYK.
            const bool cmyk = ColorSpace() == kConvSpaceCMYK;
            const int colours = cmyk ? 4 : 3;
            // Extra channels go first, so that the later stages see only colour samples: RGBA at
            // 16 bits keeps 48 bits of each pixel and drops 16.
            if (channels > colours)
                process->AddRemoveExtraSamples(uint16_t(bits * colours),
                                               uint16_t(bits * (channels - colours)));
            if (bits != 8) {
                const TConvStageFunction to8 =
                    bits > 8 ? CrunchSingle8_16ToSingle8 : BlowupSingleSmallToSingle8;
                RequireStage(process->AddConversion(
                    new TChannelConvInfo(to8, uint16_t(bits), uint16_t(colours))));
            }
            // The reordering stage takes 24-bit pixels, so it comes after the change to 8 bits a
            // sample.
            if (!cmyk && RowsBlueFirst())
                RequireStage(process->AddConversion(DirectRGB8ToGDIDirectRGB8, 24));
            if (options & kDrawInvertedSamples)
                RequireStage(process->AddConversion(InvertBits, uint16_t(8 * colours)));
            AddColorEndForPS(process, colours, options, plate,
                             MakeColorMatchingForPS(focus, ColorSpace(), colours, plate, contents));
        } else {
            // Grey, with or without alpha; a focus of CMYK output prints it in black ink.
            if (channels > 1)
                process->AddRemoveExtraSamples(uint16_t(bits), uint16_t(bits * (channels - 1)));
            // Black ink in full, the other inks at 0. It is used only when the caller gave no
            // colour, and it lives just to the end of this branch, so `colour` must not be read
            // after that.
            TDirectColor black(kColorCMYK, 0, 0, 0, 0xFFFF);
            if (!colour && focus && (focus->GetFlags() & kPSOptionCMYK)) colour = &black;
            AddGreyChainForPS(process, bits, colour, options);
        }
        TempRef<TStream> rows;
        // The rows are opened after the stages have been accepted, so a refused layout fails
        // before a pixel stream is made.
        rows.Attach(SetupUnpacker());
        process->SetSourceStream(rows.Get());
    } catch (...) {
        // The process has not reached the caller yet, so it is deleted here before the exception
        // goes on.
        delete process;
        throw;
    }
    return process;
}
