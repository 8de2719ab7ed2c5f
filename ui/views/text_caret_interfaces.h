// The insertion point of a text view as the text views know it: a line between two points of
// the view that the platform draws, moves, suspends and blinks. The platform's caret is made
// by its class identifier through the class-factory service.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CView;
class IFocus;

namespace Sorvex {

// {29806B52-D25C-11D7-92A7-000A958A2DE0}
inline constexpr TGUID IID_ITextCaret = {
    0x29806B52, 0xD25C, 0x11D7, {0x92, 0xA7, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {2FD13676-D25C-11D7-A5D9-000A958A2DE0}: the platform caret's class.
inline constexpr TGUID kTextCaretClassId = {
    0x2FD13676, 0xD25C, 0x11D7, {0xA5, 0xD9, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {E119192E-0164-11D7-9420-000393B0893C}
inline constexpr TGUID IID_IVLDeferredClipping = {
    0xE119192E, 0x0164, 0x11D7, {0x94, 0x20, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// The caret's looks.
constexpr int32_t kCaretNone = 0;
constexpr int32_t kCaretStopped = 2;
constexpr int32_t kCaretSteadyGrey = 4;
constexpr int32_t kCaretSteadyBlack = 6;
constexpr int32_t kCaretBlinking = 8;

class ITextCaret : public IVLUnknown {
public:
    virtual void AttachTo(CView* view) = 0;
    virtual void SetKind(int32_t kind) = 0;
    virtual void Detach() = 0;
    // Before drawing, the super view applies the clipping it keeps for the view.
    virtual void SetPrepareFocus(bool on) = 0;
    // The upper end first, in the view's coordinates.
    virtual void SetPosition(const ::TPoint& top, const ::TPoint& bottom) = 0;
    // True hides the caret until the next position; false stops it.
    virtual void Suspend(bool suspend) = 0;
    virtual void Offset(int32_t dx, int32_t dy) = 0;
    virtual void Configure(int32_t) = 0;

protected:
    ~ITextCaret() = default;
};

// A view that clips its sub-views itself applies that clipping to a focus about to draw one.
class IVLDeferredClipping : public IVLUnknown {
public:
    virtual void ApplyClipping(IFocus* focus, CView* subView, int32_t, int32_t) = 0;

protected:
    ~IVLDeferredClipping() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::ITextCaret>) {
    return Sorvex::IID_ITextCaret;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IVLDeferredClipping>) {
    return Sorvex::IID_IVLDeferredClipping;
}
