// XOpenComponentProxy: what a component gives out when it is opened in a window of its own. It
// names the component for titles, tokens and addresses and makes the component's view of its
// own window. A component has at most one; the proxy clears the component's record of it as it
// goes.
#pragma once

#include "ui/component_views/window_content.h"

#include <cstdint>

class CMivoComponent;

class XOpenComponentProxy final : public IVLOpenContentProxy,
                                  public IVLWindowContentViewFactory,
                                  public ISorvexFlattenState {
public:
    // Takes a reference on the component; a null component throws 0x80041018.
    explicit XOpenComponentProxy(CMivoComponent* component);
    XOpenComponentProxy(const XOpenComponentProxy&) = delete;
    XOpenComponentProxy& operator=(const XOpenComponentProxy&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    // IVLOpenContentProxy
    void GetTitle(CStr* out) override;
    ISorvexWindowContent* Clone() override;
    CView* CreateContentView() override;
    void SetWindowSite(IVLUnknown* site) override;
    IVLUnknown* AcquireWindowSite(const TGUID& iid) override;
    void GetContentToken(TToken* token) override;
    bool GetContentAddress(TAddress* address) override;
    int32_t MakeDefaultSelection(TMessage* message) override;
    int16_t WindowNumber() override { return 0; }

    // IVLWindowContentViewFactory
    CView* CreateRuler(CView*, int32_t) override { return nullptr; }
    CView* CreateRulerCorner(CView*) override { return nullptr; }
    CView* CreateBarView(CView*, int32_t) override { return nullptr; }
    CView* CreateContentView(CView* scrollables) override;
    IVLUnknown* AcquireScrollSynchronizer(CView*, int32_t, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireViewController(const TGUID&) override { return nullptr; }

    // ISorvexFlattenState: the window's view controller keeps the window's own state (its
    // zoom); nothing without one.
    void StoreState(Sorvex::ITaggedAccess* block) override;
    void RestoreState(Sorvex::ITaggedAccess* block) override;
    // The state of the view controller of the window the proxy's content now fills (counted;
    // null lets it go).
    void SetViewState(ISorvexFlattenState* state);

    CMivoComponent* Component() const { return component; }

private:
    ~XOpenComponentProxy();

    int32_t refCount = 1;
    CMivoComponent* component;                // counted
    IVLUnknown* site = nullptr;               // counted
    ISorvexFlattenState* viewState = nullptr; // counted
};
