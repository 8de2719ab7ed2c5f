#include "extensions/Picture/readers/eps_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "graphics/shapes/bitmap_interface.h"

TClass CEPSFReader::sClass(kCEPSFReaderClassTag, kCBitmapReaderClassTag, 0,
                           &CEPSFReader::RegisterClass);

namespace {

CObject* MakeEPSFReader(uintptr_t registry) {
    return new CEPSFReader(reinterpret_cast<CBaseTranslators*>(registry));
}

Sorvex::IPsbridgeInterface* AcquirePsbridge() {
    TempRef<ISorvexServiceRegistry> registry;
    registry.Attach(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry.Get()) ThrowError(kStatusPictNoBitmap);
    auto* service = static_cast<Sorvex::IPsbridgeInterface*>(
        registry->AcquireService(Sorvex::kPsbridgeServiceId, Sorvex::IID_IPsbridgeInterface));
    if (!service) ThrowError(kStatusPictNoBitmap);
    return service;
}

} // namespace

void CEPSFReader::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CEPSFReader), nullptr);
    RegisterReaderClass(&sClass, &MakeEPSFReader);
}

CEPSFReader::CEPSFReader(CBaseTranslators* registry)
    : CServiceBitmapReader(registry, kPictTypeEPSF) {}

CEPSFReader::~CEPSFReader() {
    if (rendered) rendered->Release();
}

uint32_t CEPSFReader::ScreenRepFlavourType() {
    return kScreenRepPNG;
}

Sorvex::IBitmap* CEPSFReader::MakeBitmap(Sorvex::IBitmapService*, TStream* data,
                                         const Sorvex::TBitmapCrop*, bool) {
    if (!rendered) {
        TempRef<Sorvex::IPsbridgeInterface> service(AcquirePsbridge());
        service->CheckTools(true);
        TempRef<Sorvex::IPSStream2Raster> raster;
        raster.Attach(static_cast<Sorvex::IPSStream2Raster*>(
            service->AcquireConverter(data, Sorvex::kPSToRaster, Sorvex::IID_IPSStream2Raster)));
        if (!raster.Get()) ThrowError(kStatusPictNoBitmap);
        rendered = raster->Convert(kEPSRenderScale, kEPSRenderScale, false);
        if (!rendered) ThrowError(kStatusPictNoBitmap);
    }
    rendered->AddRef();
    return rendered;
}

void CEPSFReader::DescribeFormat(Sorvex::IBitmap* bitmap, int16_t* colorSpace, TPixelType* type) {
    Sorvex::TPixelFormat format;
    if (!bitmap->GetPixelFormat(&format)) ThrowError(kStatusPictNoBitmap);
    *colorSpace = kConvSpaceRGB;
    *type = SamplesPixelType(format);
}
