// XOpenComponentProxy: what a component gives out when it is opened in a window of its own. It
// names the component for titles, tokens and addresses, builds the window's contents (split
// panes with a zoom control and a scroll container around the component's view), makes the
// rulers, the ruler corner, the scrollers and the scroll synchronisers of the panes, and passes
// the window's properties and state to the window's view controller. A component has at most
// one; the proxy clears the component's record of it as it goes. A component kind whose window
// needs its own view controller, scroll synchronisers or content view derives its proxy from this
// one and registers the maker of it for its class.
#pragma once

#include "ui/component_views/window_content.h"

#include <cstdint>
#include <vector>

class CMivoComponent;
class CSplitPanesContainer;
class IVLSplitViewController;
class XComponentViewController;

class XOpenComponentProxy : public ISorvexFlattenState,
                            public IVLProperty,
                            public IVLWindowContentViewFactory,
                            public IVLOpenContentProxy {
public:
    // Takes a reference on the component; a null component throws 0x80041018.
    explicit XOpenComponentProxy(CMivoComponent* component);
    XOpenComponentProxy(const XOpenComponentProxy&) = delete;
    XOpenComponentProxy& operator=(const XOpenComponentProxy&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    // ISorvexFlattenState: the view controller's state; nothing without one.
    void StoreState(Sorvex::ITaggedAccess* block) override;
    void RestoreState(Sorvex::ITaggedAccess* block) override;

    // IVLProperty: the view controller first, then the split panes, then the component.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // IVLWindowContentViewFactory, asked by the panes.
    CView* CreateRuler(CView* scrollables, int32_t axis) override;
    CView* CreateRulerCorner(CView* scrollables) override;
    CView* CreateBarView(CView*, int32_t) override { return nullptr; }
    // The scroller around a new view of the component (one reference).
    CView* CreateContentView(CView* scrollables) override;
    IVLUnknown* AcquireScrollSynchronizer(CView* scrollContainer, int32_t axis,
                                          const TGUID& iid) override;
    IVLUnknown* AcquireViewController(const TGUID& iid) override;

    // IVLOpenContentProxy
    void GetTitle(CStr* out) override;
    ISorvexWindowContent* Clone() override;
    // The window's contents: split panes holding one scroll container (one reference).
    CView* CreateContentView() override;
    void SetWindowSite(IVLUnknown* site) override;
    IVLUnknown* AcquireWindowSite(const TGUID& iid) override;
    void GetContentToken(TToken* token) override;
    bool GetContentAddress(TAddress* address) override;
    int32_t MakeDefaultSelection(TMessage* message) override;
    int16_t WindowNumber() override { return 0; }

    CMivoComponent* Component() const { return component; }
    CSplitPanesContainer* SplitPanes() const { return splitPanes; }
    // The window's view controller when it is the components' standard one, else null.
    XComponentViewController* ViewController() const;
    IVLSplitViewController* Controller() const { return controller; }

protected:
    virtual ~XOpenComponentProxy();
    // The view controller of new window contents around the split panes (one reference).
    virtual IVLSplitViewController* MakeViewController(CSplitPanesContainer* panes);
    // Whether the window's panes get a zoom control (its view controller then answers
    // IVLViewZoom).
    virtual bool HasZoomControl() const { return true; }
    // The run-time-only home of the component's document, where the window's views live.
    CObject* Home() const;

private:
    // Makes the split panes and the view controller of a new window content.
    CView* BuildContentView();
    void ReleaseContents();
    // The window's view controller lets go of the panes that hold it, which breaks the cycle
    // through the panes' scrollers and rulers; both are released.
    static void LetGo(CSplitPanesContainer* panes, IVLSplitViewController* controller);

    int32_t refCount = 1;
    CMivoComponent* component;                    // counted
    IVLUnknown* site = nullptr;                   // counted
    CSplitPanesContainer* splitPanes = nullptr;   // counted
    IVLSplitViewController* controller = nullptr; // counted
    IVLProperty* controllerProperties = nullptr;  // counted
    // The contents made before for another window showing the same content (each counted),
    // let go when their window closes.
    struct TOlderContents {
        CSplitPanesContainer* panes;
        IVLSplitViewController* controller;
    };
    std::vector<TOlderContents> older;
};

// The maker of the open-content proxy of a component class (one reference); registered by the
// module of the class while it is loaded (null takes it away). A component of another class
// gets the standard proxy.
using TOpenProxyMaker = XOpenComponentProxy* (*)(CMivoComponent* component);
void SetOpenProxyMaker(uint32_t classTag, TOpenProxyMaker maker);
// The proxy for the component: its class's maker's, else the standard one.
XOpenComponentProxy* MakeOpenProxy(CMivoComponent* component);
