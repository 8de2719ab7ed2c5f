// CMivoScrollContainer: the view that fills one pane of a document window. It owns the pane's
// two scroll synchronisers, which the content's factory supplies, and holds the pane's
// scrollables container. (The bars, split boxes, auto-scrolling and splitting come with it
// later; so far it is the pane the scrollables container needs.)
#pragma once

#include "ui/views/container.h"

#include <cstdint>

class CMivoScrollablesContainer;
class IVLScrollSynchronizer;
class IVLWindowContentViewFactory;

constexpr uint32_t kCMivoScrollContainerClassTag = 0x17EB842;

class CMivoScrollContainer : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A null provider throws 0x80041018, one without the content-view factory the
    // missing-interface error.
    CMivoScrollContainer(const CObject* owner, IVLUnknown* contentProvider, uint16_t options);
    ~CMivoScrollContainer() override;

    // The synchroniser of an axis asked for `iid` (one reference); null without one.
    IVLUnknown* AcquireSynchronizerInterface(int32_t axis, const TGUID& iid);
    IVLScrollSynchronizer* Synchronizer(int32_t axis) const { return synchronizers[axis ? 1 : 0]; }
    CMivoScrollablesContainer* Scrollables() const { return scrollables; }
    uint16_t Options() const { return options; }

private:
    IVLWindowContentViewFactory* factory = nullptr;               // counted
    CMivoScrollablesContainer* scrollables = nullptr;             // held by the sub-view list
    IVLScrollSynchronizer* synchronizers[2] = {nullptr, nullptr}; // counted
    uint16_t options = 0;
};
