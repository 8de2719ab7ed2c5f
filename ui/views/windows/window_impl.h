// IWindowImpl: the platform side of a framework window. Every CWindow that has a platform side
// owns one, made through the constructor registry by the window's kind; the window hands its
// window-level requests (show, hide, select, title, front state, placement) to it.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CStr;
class CView;
class CWindow;
namespace Sorvex {
class IMutableDictionary;
}

// {04A4A169-6BCD-4CD6-ABA4-F816DA202FC4}
inline constexpr TGUID IID_IWindowImpl = {
    0x04A4A169, 0x6BCD, 0x4CD6, {0xAB, 0xA4, 0xF8, 0x16, 0xDA, 0x20, 0x2F, 0xC4}};

// Constructor ids of the implementations, chosen by kind.
constexpr uint32_t kWindowImplPopup = 0x66016;     // dialogs, plain pop-ups, the fallback
constexpr uint32_t kWindowImplDocument = 0x66036;  // kinds 80 to 90: the MDI child window
constexpr uint32_t kWindowImplFloating = 0x66046;  // kinds 101 to 120: the floating window
constexpr uint32_t kWindowImplDockable = 0x349842; // only when the creator names it
// The elements of the construction message: the window (an uncounted object pointer) and the
// outer unknown of the window's aggregate (an uncounted interface pointer).
constexpr uint32_t kElemImplWindow = 0x3C037;
constexpr uint32_t kTypeImplWindow = 0x3C052;
constexpr uint32_t kElemImplOuter = 0x3C077;
constexpr uint32_t kTypeImplOuter = 0x44053;

// A window's place relative to its superview: the frame's centre as 16.16 fractions of the
// superview's width and height, and the visible part of the frame as fractions of its own
// width and height (16.16 shifted right by 2).
struct TWindowPos {
    int32_t hCentre = 0;
    int32_t vCentre = 0;
    uint16_t visibleWidth = 0;
    uint16_t visibleHeight = 0;
    uint8_t flags = 0;
};

// What the flattening of a window's extra state carries: the window's information dictionary.
struct TWindowFlattenPB {
    int32_t kind = 8;                           // a dictionary
    Sorvex::IMutableDictionary* info = nullptr; // not counted
};

class IWindowImpl : public IVLUnknown {
public:
    virtual void InitWindow(CView* window, uint16_t flags, const CStr* title) = 0;
    // The window's superview; a window without one enters the desktop first.
    virtual CView* EnsureParent() = 0;
    virtual void WillClose(CWindow* window) = 0;
    virtual void DisposeWindow(CWindow* window) = 0;
    virtual IVLUnknown* AcquireOwnerInterface() = 0;
    virtual void InitialLayout() = 0;
    virtual bool HasWinWindow() = 0;
    virtual void SetInitialLayoutDone() = 0;
    virtual void InvalidateZoomState() = 0;
    // `show` true takes back one hide request, false adds one.
    virtual void Hide(bool show) = 0;
    virtual void Select() = 0;
    // The title into `into` (null: a new string with one reference).
    virtual CStr* GetTitle(CStr* into) = 0;
    virtual void SetTitle(const CStr& title) = 0;
    virtual void Update() = 0;
    virtual bool AcceptsPersistentSize() = 0;
    virtual bool InFront() = 0;
    virtual bool IsAppTarget() = 0;
    virtual void SetMainDocumentWindow(IVLUnknown* window) = 0;
    virtual void PersistentInfo(TIntPoint* size, bool* sizeValid, TWindowPos* pos,
                                bool* posValid) = 0;
    // Writes the window's placement on the screens into the dictionary (`restore` false).
    virtual void FlattenGeometry(bool restore, TWindowFlattenPB* pb) = 0;
    virtual void InvalidateMousePos(bool setCursor) = 0;

protected:
    ~IWindowImpl() = default;
};
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IWindowImpl>) {
    return IID_IWindowImpl;
}
