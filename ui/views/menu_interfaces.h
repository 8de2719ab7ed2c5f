// The interfaces of the menu service and its menus that views use to show contextual menus, and
// of the watchers that report the mouse entering and leaving an area of a view. The platform
// layer implements them.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CObject;
class CView;
class RShape;
class RStyle;
class TStream;
struct TResSpec;
struct TStyleData;

namespace Sorvex {

// {36955278-4ADC-11D6-81DF-000A27D760C8}
inline constexpr TGUID IID_ISorvexMenuService = {
    0x36955278, 0x4ADC, 0x11D6, {0x81, 0xDF, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {AE08CFEE-2869-11D7-993D-0003931BAB54}
inline constexpr TGUID IID_ISorvexMenu = {
    0xAE08CFEE, 0x2869, 0x11D7, {0x99, 0x3D, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {87BE2944-521C-11D6-B696-000A27D760C8}
inline constexpr TGUID IID_ISorvexStandaloneMenu = {
    0x87BE2944, 0x521C, 0x11D6, {0xB6, 0x96, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {9B031C36-7643-11D7-B4CB-000393B0893C}
inline constexpr TGUID IID_IWatchMouseInRegionImpl = {
    0x9B031C36, 0x7643, 0x11D7, {0xB4, 0xCB, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {8C965D14-7643-11D7-B34A-000393B0893C}
inline constexpr TGUID IID_IMouseInRegionWatcher = {
    0x8C965D14, 0x7643, 0x11D7, {0xB3, 0x4A, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {945E9A90-7643-11D7-B6E9-000393B0893C}
inline constexpr TGUID IID_IMouseInRegionWatcherEvent = {
    0x945E9A90, 0x7643, 0x11D7, {0xB6, 0xE9, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// The kind of menu a contextual menu is made as.
constexpr int32_t kMenuKindContextual = 4;

class ISorvexMenuElement;

class ISorvexMenuService : public IVLUnknown {
public:
    // A new menu of the kind, answered as `iid` (its only reference), or null.
    virtual IVLUnknown* CreateMenu(int32_t kind, const TGUID& iid) = 0;

protected:
    ~ISorvexMenuService() = default;
};

class ISorvexMenu : public IVLUnknown {
public:
    virtual void GetGUID(TGUID* out) = 0;
    virtual void GetMenuStyle(RStyle* out) = 0;
    virtual void SetMenuStyle(TStyleData* style) = 0;
    virtual IVLUnknown* AcquireParentMenu(const TGUID& iid, int32_t* index) = 0;
    virtual IVLUnknown* FindMenu(const TGUID& guid, bool thisLevelOnly, const TGUID& iid) = 0;
    virtual IVLUnknown* FindMilieuMenu(uint32_t tag, bool thisLevelOnly, const TGUID& iid) = 0;
    virtual int32_t Count() = 0;
    virtual IVLUnknown* AcquireElement(int32_t index, const TGUID& iid) = 0;
    virtual int32_t IndexOfElement(IVLUnknown* element) = 0;
    virtual int32_t InsertElementInOrder(ISorvexMenuElement* element) = 0;
    virtual int32_t InsertElementBefore(int32_t index, ISorvexMenuElement* element) = 0;
    virtual int32_t DeleteAt(int32_t index) = 0;
    // Appends the menu resources that the resource specification names.
    virtual void ReadMenuResource(const TResSpec* spec) = 0;
    virtual void ReadMenu(TStream* stream, const TResSpec& spec) = 0;
    virtual IVLUnknown* CreateSubMenuItem(CObject* title, const TGUID& iid) = 0;
    virtual int32_t NativeCount() = 0;

protected:
    ~ISorvexMenu() = default;
};

class ISorvexStandaloneMenu : public IVLUnknown {
public:
    virtual bool PopUp(CView* view, uint8_t flags, const ::TPoint& where) = 0;
    // Shows the menu for the view at the point (in the view's coordinates) and lets it go again.
    virtual bool PopUpTemporarily(CView* view, uint8_t flags, const ::TPoint& where,
                                  int32_t extra) = 0;

protected:
    ~ISorvexStandaloneMenu() = default;
};

// Offered by the views (as a rule their window behaviours) that can watch the mouse.
class IWatchMouseInRegionImpl : public IVLUnknown {
public:
    // A watcher of the region (in `view`'s coordinates) for the view; one reference.
    virtual IVLUnknown* CreateWatcher(CView* view, const RShape& region, uint16_t flags) = 0;

protected:
    ~IWatchMouseInRegionImpl() = default;
};

// The client of a watcher: told once that the mouse left the area or the window.
class IMouseInRegionWatcherEvent : public IVLUnknown {
public:
    virtual void MouseLeft() = 0;

protected:
    ~IMouseInRegionWatcherEvent() = default;
};

// Watches an area of a view for the mouse leaving it.
class IMouseInRegionWatcher : public IVLUnknown {
public:
    // Starts watching for `client` (kept with a reference). A null client throws 0x80041018, a
    // watcher that has a client already 0x8003B018.
    virtual void Start(IMouseInRegionWatcherEvent* client) = 0;
    // Ends the watch and tells the client (nothing without one).
    virtual void Stop() = 0;

protected:
    ~IMouseInRegionWatcher() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMouseInRegionWatcherEvent>) {
    return IID_IMouseInRegionWatcherEvent;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMouseInRegionWatcher>) {
    return IID_IMouseInRegionWatcher;
}

} // namespace Sorvex

class TValue;
// The stand-alone menu a contextual-menu value names (one reference), or null: a menu resource
// is made into a menu by the menu service, any other value is asked for the interface itself.
Sorvex::ISorvexStandaloneMenu* AcquireContextualMenu(const TValue& menu);
