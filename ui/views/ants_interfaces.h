// The marching-ants outline of a view: component views mark a selected or pending area with a
// dashed outline drawn over the view. Views make one through the class-factory service for the
// class kAntsClassId and drive it through IAnts.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "graphics/shapes/shape.h"

#include <cstdint>

class CView;

namespace Sorvex {

// {0B9FE3FC-D6F4-11D7-86CD-000A958A2DE0}: the class of the outline.
inline constexpr TGUID kAntsClassId = {
    0x0B9FE3FC, 0xD6F4, 0x11D7, {0x86, 0xCD, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {03949B9F-D6F4-11D7-B43C-000A958A2DE0}
inline constexpr TGUID IID_IAnts = {
    0x03949B9F, 0xD6F4, 0x11D7, {0xB4, 0x3C, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

class IAnts : public IVLUnknown {
public:
    // Installs the outline on the view.
    virtual void AttachTo(CView* view) = 0;
    // The hilite mode of the outline.
    virtual void SetKind(int32_t kind) = 0;
    // Stops the outline and leaves the view.
    virtual void Remove() = 0;
    virtual void SetClipToSuperView(bool on) = 0;
    // A copy of the shape becomes the outline; a missing shape throws 0x80041018.
    virtual void SetShape(const RShape* shape, int32_t mode) = 0;
    // Stops the outline and drops its shape; it stays on its view.
    virtual void Stop() = 0;

protected:
    ~IAnts() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IAnts>) {
    return IID_IAnts;
}

// A new outline from the class-factory service (its only reference); null without the service.
inline IAnts* CreateAnts() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    if (!factories) return nullptr;
    return static_cast<IAnts*>(factories->CreateInstance(kAntsClassId, nullptr, IID_IAnts));
}

// The outline of a view in a hilite mode around the box: made and attached to the view on first
// use; the mode 2 (off) stops it and lets it go.
inline void UpdateViewAnts(IAnts*& ants, CView* view, int32_t mode, TRect box) {
    constexpr int32_t kOff = 2;
    if (mode == kOff) {
        if (!ants) return;
        IAnts* gone = ants;
        ants = nullptr;
        gone->Stop();
        gone->Remove();
        gone->Release();
        return;
    }
    if (!ants) {
        ants = CreateAnts();
        if (!ants) return;
        ants->AttachTo(view);
    }
    ants->SetKind(mode);
    RShape shape(kShapeRect, &box, kShapeCopy);
    ants->SetShape(&shape, 1);
}

} // namespace Sorvex
