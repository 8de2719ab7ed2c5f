#include "core/collections/collection_service.h"

#include "core/services/class_factory.h"
#include "core/collections/collection_container.h"
#include "core/collections/collection_member.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"

namespace Sorvex {

namespace {

TSorvexClassFactoryCreater<XSimpleCollectionService>
    sCollectionServiceCreater(CLSID_XSimpleCollectionService);

// A new reader for the format, from the class-factory service; anything but the XML property
// list, or no reader, fails with kStatusCollectionBadFormat.
TempRef<ICollectionReader> MakeReader(int32_t format) {
    if (format != kCollectionFormatXMLPropertyList) ThrowError(kStatusCollectionBadFormat);
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    TempRef<ICollectionReader> reader;
    if (factories)
        reader.Attach(static_cast<ICollectionReader*>(
            factories->CreateInstance(CLSID_XXMLCollectionReader, nullptr, IID_ICollectionReader)));
    if (!reader) ThrowError(kStatusCollectionBadFormat);
    return reader;
}

} // namespace

IVLUnknown* XSimpleCollectionService::CreateContainer(const TGUID& iid, int32_t) {
    auto* made = new XSimpleCollectionContainer;
    IVLUnknown* answer = made->AcquireInterface(iid);
    made->Release();
    return answer;
}

IVLUnknown* XSimpleCollectionService::ReadContainer(TFilePath* file, int32_t format,
                                                    const TGUID& iid, int32_t) {
    TempRef<ICollectionReader> reader = MakeReader(format);
    return reader->ReadFile(file, format, 0, iid);
}

IVLUnknown* XSimpleCollectionService::ReadContainerFromStream(TStream* stream, int32_t format,
                                                              const TGUID& iid, int32_t) {
    TempRef<ICollectionReader> reader = MakeReader(format);
    return reader->ReadStream(stream, format, 0, iid);
}

IVLUnknown* XSimpleCollectionService::CreateObject(int32_t kind, const TGUID& iid, int32_t) {
    return Sorvex::CreateObject(kind, iid, nullptr);
}

ICollectionService* AcquireCollectionService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    return static_cast<ICollectionService*>(
        registry->AcquireService(CLSID_XSimpleCollectionService, IID_ICollectionService));
}

} // namespace Sorvex
