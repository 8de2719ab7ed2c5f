// The collection service: makes containers and loose values and reads containers from
// property-list files and streams through the reader registered for the format. Clients find
// it through the service registry under CLSID_XSimpleCollectionService, asking for
// ICollectionService.
#pragma once

#include "core/collections/collection_interfaces.h"
#include "core/kernel/interface_impl.h"

namespace Sorvex {

class XSimpleCollectionService final : public XBase<TInterfaceList<ICollectionService>> {
public:
    IVLUnknown* CreateContainer(const TGUID& iid, int32_t extra) override;
    IVLUnknown* ReadContainer(TFilePath* file, int32_t format, const TGUID& iid,
                              int32_t extra) override;
    IVLUnknown* ReadContainerFromStream(TStream* stream, int32_t format, const TGUID& iid,
                                        int32_t extra) override;
    IVLUnknown* CreateObject(int32_t kind, const TGUID& iid, int32_t extra) override;
};

// The program's collection service (one reference), from the service registry.
ICollectionService* AcquireCollectionService();

} // namespace Sorvex
