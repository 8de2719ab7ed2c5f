/*
 * Registers the PNG service's class factory and makes TIFF converters: the creating reference is
 * dropped on each path, so only the one taken by AcquireInterface keeps the converter alive.
 */
#include "pictures/png/png_service.h"

#include "core/services/class_factory.h"
#include "pictures/png/png_to_tiff.h"

namespace Sorvex {

IVLUnknown* XPNGService::CreateTiffConverter(const TGUID& iid) {
    auto* converter = new XPNGToTiffConverter;
    IVLUnknown* answer = nullptr;
    try {
        answer = converter->AcquireInterface(iid);
    } catch (...) {
        converter->Release();
        throw;
    }
    converter->Release(); // gone when it does not offer iid
    return answer;
}

} // namespace Sorvex

namespace {

TSorvexClassFactoryCreater<Sorvex::XPNGService> sPNGServiceCreater(Sorvex::CLSID_XPNGService);

} // namespace
