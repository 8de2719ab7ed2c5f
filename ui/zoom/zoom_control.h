// CMivoZoomControl: the small view at the bottom left of a document window that shows the zoom
// factor and offers three actions: toggling between 100 % and the last other zoom, zooming out
// and zooming in. It keeps no zoom of its own: it works on the IVLViewZoom of the window's view
// controller and follows its key "Zoom" through the key-value service. Its drawing and mouse
// handling belong to a platform implementation (IMivoZoomControlImpl) that it makes through the
// constructor list and that calls ZoomCommand for a click on one of its three parts.
#pragma once

#include "core/collections/key_value_service.h"
#include "ui/views/view.h"

#include <cstdint>

class IVLViewZoom;

constexpr uint32_t kCMivoZoomControlClassTag = 0x17F1042;
// The platform implementation's constructor.
constexpr uint32_t kZoomControlImplTag = 0x17F1016;
constexpr uint16_t kZoomControlViewFlags = 0x4018;
// The zoom property of the view controller: an enumerated value steps the zoom.
constexpr uint32_t kPropViewZoomStep = 0x10581A;
// The commands of the control's parts.
constexpr int32_t kZoomCommandToggle = 0;
constexpr int32_t kZoomCommandOut = 1;
constexpr int32_t kZoomCommandIn = 2;

// {6B3D1E20-5F7A-4C61-9E0B-3A84C2D7F114}
inline constexpr TGUID IID_IMivoZoomControlImpl = {
    0x6B3D1E20, 0x5F7A, 0x4C61, {0x9E, 0x0B, 0x3A, 0x84, 0xC2, 0xD7, 0xF1, 0x14}};

// The platform side of a zoom control.
class IMivoZoomControlImpl : public IVLUnknown {
public:
    // Binds the implementation to the control's view.
    virtual void SetZoomView(CView* view) = 0;
    // Shows the factor (1.0 is 100 %).
    virtual void ShowZoom(double factor) = 0;

protected:
    ~IMivoZoomControlImpl() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMivoZoomControlImpl>) {
    return IID_IMivoZoomControlImpl;
}

class CMivoZoomControl : public CView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // On the view zoom of `contentProvider` (null: 0x80041018; without IVLViewZoom the
    // missing-interface exception), with its platform implementation (none: 0x80041018).
    explicit CMivoZoomControl(IVLUnknown* contentProvider);
    ~CMivoZoomControl() override;

    // 0 toggles 100 % and the last other zoom (at 100 % with nothing remembered it zooms in),
    // 1 zooms out a step, 2 in. A step the controller refuses throws its status.
    void ZoomCommand(int32_t command);
    float LastZoom() const { return lastZoom; }
    IMivoZoomControlImpl* Implementation() const { return impl; }

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // Entering a window the control observes the zoom and shows it; leaving it, it stops.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;

private:
    class XObserver final : public Sorvex::IKeyValueObserver {
    public:
        explicit XObserver(CMivoZoomControl* c) : control(c) {}
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            return control->AcquireInterface(iid);
        }
        int32_t AddRef() override { return control->AddRef(); }
        int32_t Release() override { return control->Release(); }
        void ObserveValue(const Sorvex::TKeyRecord* key, Sorvex::IKeyValueAccess* object,
                          Sorvex::IMutableDictionary* change, int32_t context) override;

    private:
        CMivoZoomControl* control;
    };

    // The key-value service's registration side (one reference), or null.
    static Sorvex::IKeyValueService* AcquireKeyValueService();
    void Observe(bool on);
    void ShowCurrentZoom();
    void SetStep(uint32_t direction);

    IMivoZoomControlImpl* impl = nullptr; // kept by the aggregate
    IVLViewZoom* viewZoom = nullptr;      // counted
    float lastZoom = 1.0f;
    uint32_t zoomKey = 0;
    uint32_t newValueKey = 0;
    bool observing = false;
    XObserver observer{this};
};

// A new zoom control on the content provider's view zoom (one reference), null when memory
// runs out; other failures are thrown.
CView* CreateStdMivoZoomControlView(IVLUnknown* contentProvider);
