// Telling the file browser's services about document files.
#include "transfer/files/file_palette_services.h"

#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"

namespace {

// The service registered for the interface (its own id names the service), with a reference.
IVLUnknown* AcquireFileService(const TGUID& iid) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    return registry ? registry->AcquireService(iid, iid) : nullptr;
}

} // namespace

void TellFileWritten(const TFileSpec& file) {
    TempRef<IVLUnknown> service(AcquireFileService(Sorvex::IID_IMRUFileList));
    if (service) static_cast<Sorvex::IMRUFileList*>(service.Get())->AddFile(&file);
}

void TellFileOpening(const TFileSpec& file, int16_t openMode) {
    TempRef<IVLUnknown> service(AcquireFileService(Sorvex::IID_IFileAvailability));
    if (service)
        static_cast<Sorvex::IFileAvailability*>(service.Get())->BeginFileUse(&file, openMode);
}

void TellFileUseEnded(int16_t openMode) {
    TempRef<IVLUnknown> service(AcquireFileService(Sorvex::IID_IFileAvailability));
    if (service) static_cast<Sorvex::IFileAvailability*>(service.Get())->EndFileUse(openMode);
}
