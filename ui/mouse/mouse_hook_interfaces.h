// Mouse hooks: mouse commands (the drawing tools, the magnifying glass, the reference picking of
// formulas) register for a range of window kinds and see mouse-downs and cursor questions in
// those windows before the windows handle them. The platform provides the service, found in the
// service registry under kMouseHookServiceId.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CView;

namespace Sorvex {

// {90922C62-8DA3-11D6-8705-000393B0893C}: the service, with its IMouseHookService side.
inline constexpr TGUID kMouseHookServiceId = {
    0x90922C62, 0x8DA3, 0x11D6, {0x87, 0x05, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {97150BB2-8DA3-11D6-A843-000393B0893C}
inline constexpr TGUID IID_IMouseHookService = {
    0x97150BB2, 0x8DA3, 0x11D6, {0xA8, 0x43, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {1CD24CC0-0EA5-11D7-A760-000393B0893C}
inline constexpr TGUID IID_IMouseReferenceHookService = {
    0x1CD24CC0, 0x0EA5, 0x11D7, {0xA7, 0x60, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {9D1AAD5B-8DA3-11D6-A91C-000393B0893C}
inline constexpr TGUID IID_IMouseEvents = {
    0x9D1AAD5B, 0x8DA3, 0x11D6, {0xA9, 0x1C, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {DFDCDA84-258D-4FE5-8F80-1BE80B0EFAE7}
inline constexpr TGUID IID_IMouseHook = {
    0xDFDCDA84, 0x258D, 0x4FE5, {0x8F, 0x80, 0x1B, 0xE8, 0x0B, 0x0E, 0xFA, 0xE7}};

// Button codes of a mouse-down.
constexpr uint8_t kMouseButtonLeft = 17;
constexpr uint8_t kMouseButtonRight = 34;
constexpr uint8_t kMouseButtonMiddle = 64;
// A mouse-down answer: the command took it.
constexpr int32_t kMouseHandled = 1;
// A cursor answer with this bit leaves the cursor to the window.
constexpr int16_t kCursorUndecided = 4;

// The document windows' kinds: the only ones the reference mode works on.
constexpr int32_t kFirstDocumentWindowKind = 80;
constexpr int32_t kLastDocumentWindowKind = 90;

// What a mouse command offers the hooks.
class IMouseEvents : public IVLUnknown {
public:
    // The point is in the view's coordinates; the answer kMouseHandled takes the mouse-down.
    virtual int32_t MouseDown(CView* view, uint8_t button, int32_t clicks, const ::TPoint& point,
                              uint32_t time, uint8_t modifiers, IVLUnknown* extra) = 0;
    virtual int32_t MouseWheel(CView* view, int32_t delta, int32_t unused, const ::TPoint& point,
                               uint32_t time, uint8_t modifiers, IVLUnknown* extra) = 0;
    // An answer with kCursorUndecided leaves the decision to the next command or the window.
    virtual int16_t SetCursor(CView* view, const ::TPoint& point, uint8_t modifiers) = 0;

protected:
    ~IMouseEvents() = default;
};

// The mouse-events side of a command that takes mouse events through the hooks: it counts with
// its owner and hands a mouse-down and a cursor question to the owner's HookMouseDown and
// HookCursor; wheels it leaves alone.
template <class Owner>
class TMouseHookEvents final : public IMouseEvents {
public:
    explicit TMouseHookEvents(Owner* owner) : owner(owner) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override { return owner->AcquireInterface(iid); }
    int32_t AddRef() override { return owner->AddRef(); }
    int32_t Release() override { return owner->Release(); }
    int32_t MouseDown(CView* view, uint8_t button, int32_t clicks, const ::TPoint& point,
                      uint32_t time, uint8_t modifiers, IVLUnknown*) override {
        return owner->HookMouseDown(view, button, clicks, point, time, modifiers);
    }
    int32_t MouseWheel(CView*, int32_t, int32_t, const ::TPoint&, uint32_t, uint8_t,
                       IVLUnknown*) override {
        return 0;
    }
    int16_t SetCursor(CView* view, const ::TPoint& point, uint8_t modifiers) override {
        return owner->HookCursor(view, point, modifiers);
    }

private:
    Owner* owner;
};

class IMouseHookService : public IVLUnknown {
public:
    // Registers `events` (its IMouseEvents: null 0x80041018, none: the missing-interface
    // exception) for the window kinds first to last; answers the entry's id, never 0.
    virtual int32_t AddMouseHook(int16_t firstKind, int16_t lastKind, int32_t value,
                                 IVLUnknown* events) = 0;
    // An id that is not registered changes nothing.
    virtual void RemoveMouseHook(int32_t id) = 0;

protected:
    ~IMouseHookService() = default;
};

// The mouse-hook service from the service registry (one reference); without it 0x80041018.
IMouseHookService* AcquireMouseHookService();

class IMouseReferenceHookService : public IVLUnknown {
public:
    // Starts the mouse-reference mode for `events` on the document windows; answers the mode's
    // interface `iid` (the caller's reference keeps the mode), or null for kinds outside the
    // document windows' kinds.
    virtual IVLUnknown* CreateReferenceHook(int32_t firstKind, int32_t lastKind, int32_t value,
                                            IVLUnknown* events, const TGUID& iid) = 0;

protected:
    ~IMouseReferenceHookService() = default;
};

// The mouse-reference mode.
class IMouseHook : public IVLUnknown {
public:
    // Ends the mode; a second call does nothing.
    virtual void Unhook() = 0;

protected:
    ~IMouseHook() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMouseHookService>) {
    return IID_IMouseHookService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMouseReferenceHookService>) {
    return IID_IMouseReferenceHookService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMouseEvents>) {
    return IID_IMouseEvents;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IMouseHook>) {
    return IID_IMouseHook;
}

} // namespace Sorvex
