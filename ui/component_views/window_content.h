// What a window holds when it shows a separate content (a component opened in a window of its
// own): the content interface through which the window asks for its title, its view, its token
// and address; the open-content proxy a component gives out; and the factory of the content's
// views.
#pragma once

#include "components/kernel/component_windows.h"
#include "core/kernel/interfaces.h"
#include "ui/scrolling/flatten_state.h"

#include <cstdint>

class CStr;
class CView;
class TAddress;
class TMessage;
class TToken;

class ISorvexWindowContent : public IVLUnknown {
public:
    virtual void GetTitle(CStr* out) = 0;
    // Contents are not copied: throws 0x8003B018.
    virtual ISorvexWindowContent* Clone() = 0;
    // The view that fills the window (one reference), or null.
    virtual CView* CreateContentView() = 0;
    // The window's site while it holds the content (null as it closes).
    virtual void SetWindowSite(IVLUnknown* site) = 0;
    virtual IVLUnknown* AcquireWindowSite(const TGUID& iid) = 0;
    virtual void GetContentToken(TToken* token) = 0;
    virtual bool GetContentAddress(TAddress* address) = 0;
    virtual int32_t MakeDefaultSelection(TMessage* message) = 0;

protected:
    ~ISorvexWindowContent() = default;
};

// A window that holds contents: the one the user works in, and an iterator over all of them.
class ISorvexWindowContentHolder : public IVLUnknown {
public:
    // The active content's interface `iid` (one reference), or null.
    virtual IVLUnknown* AcquireActiveContent(const TGUID& iid) = 0;
    // An iterator over the contents asked for `iid` (one reference), or null.
    virtual IVLUnknown* NewContentIterator(const TGUID& iid) = 0;

protected:
    ~ISorvexWindowContentHolder() = default;
};

// The window as its content sees it: the content asks it to take a new title or to close.
class ISorvexWindowContentSite : public IVLUnknown {
public:
    virtual void UpdateTitle() = 0;
    virtual void CloseWindow() = 0;

protected:
    ~ISorvexWindowContentSite() = default;
};

// The content a component gives out; its last operation is the window number.
class IVLOpenContentProxy : public ISorvexWindowContent {
public:
    virtual int16_t WindowNumber() = 0;

protected:
    ~IVLOpenContentProxy() = default;
};

// The parts a window's content view is built of. Rulers, corners, bar views and scroll
// synchronisers come with the scroll containers; until then they are none.
class IVLWindowContentViewFactory : public IVLUnknown {
public:
    virtual CView* CreateRuler(CView* scrollables, int32_t axis) = 0;
    virtual CView* CreateRulerCorner(CView* scrollables) = 0;
    virtual CView* CreateBarView(CView* scrollContainer, int32_t axis) = 0;
    // The component's view of its own window (one reference).
    virtual CView* CreateContentView(CView* scrollables) = 0;
    virtual IVLUnknown* AcquireScrollSynchronizer(CView* scrollContainer, int32_t axis,
                                                  const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireViewController(const TGUID& iid) = 0;

protected:
    ~IVLWindowContentViewFactory() = default;
};

// {C3A1D0E4-7B4E-4F7A-9D35-6E2B9A1F0C41}
inline constexpr TGUID IID_ISorvexWindowContentHolder = {
    0xC3A1D0E4, 0x7B4E, 0x4F7A, {0x9D, 0x35, 0x6E, 0x2B, 0x9A, 0x1F, 0x0C, 0x41}};
// {C3A1D0E2-7B4E-4F7A-9D35-6E2B9A1F0C41}
inline constexpr TGUID IID_IVLOpenContentProxy = {
    0xC3A1D0E2, 0x7B4E, 0x4F7A, {0x9D, 0x35, 0x6E, 0x2B, 0x9A, 0x1F, 0x0C, 0x41}};
// {C3A1D0E3-7B4E-4F7A-9D35-6E2B9A1F0C41}
inline constexpr TGUID IID_IVLWindowContentViewFactory = {
    0xC3A1D0E3, 0x7B4E, 0x4F7A, {0x9D, 0x35, 0x6E, 0x2B, 0x9A, 0x1F, 0x0C, 0x41}};

// {C3A1D0E5-7B4E-4F7A-9D35-6E2B9A1F0C41}
inline constexpr TGUID IID_ISorvexWindowContentSite = {
    0xC3A1D0E5, 0x7B4E, 0x4F7A, {0x9D, 0x35, 0x6E, 0x2B, 0x9A, 0x1F, 0x0C, 0x41}};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexWindowContentHolder>) {
    return IID_ISorvexWindowContentHolder;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexWindowContentSite>) {
    return IID_ISorvexWindowContentSite;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLWindowContentViewFactory>) {
    return IID_IVLWindowContentViewFactory;
}
