// The focus interfaces: a focus is the surface through which everything draws, hit-tests and
// clips. Callers hold an IFocus and ask it for the others by identifier. The order of the
// operations in each interface is fixed (every focus kind implements the same slots), so new
// operations are only ever added at the end.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "graphics/shapes/shape.h"

#include <cstdarg>
#include <cstdint>

class CColorWorld;
class CObject;
class CView;
class TSimpleValue;
class TValue;
class TDirectColor;
struct TRGBColor;
class CStr;

inline constexpr TGUID kIID_IFocus = {
    0x4CF13C45, 0x8910, 0x11D7, {0x8A, 0x64, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

namespace Sorvex {
inline constexpr TGUID kIID_IDisplayFocus = {
    0x58FE0E4E, 0x8910, 0x11D7, {0x9E, 0x33, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IFocusHitTest = {
    0x058E4542, 0x891A, 0x11D7, {0xBA, 0xD2, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IFocusColorSep = {
    0x0D676FBE, 0x891A, 0x11D7, {0xA2, 0x90, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IFocusColorManagement = {
    0x15ACEB06, 0x891A, 0x11D7, {0xA8, 0x47, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IFocusCTM = {
    0xF783C8F3, 0x8919, 0x11D7, {0x90, 0x02, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IFocusGradients = {
    0xFE4E097C, 0x8919, 0x11D7, {0x87, 0xB8, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IFocusClipUpdate = {
    0xEF48F985, 0x8919, 0x11D7, {0x8C, 0xE0, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
namespace Win {
inline constexpr TGUID kIID_IFocusDCDrawing = {
    0xA7390ED7, 0x8EED, 0x449A, {0x89, 0x84, 0x95, 0xAB, 0xD8, 0xB0, 0xBD, 0x28}};
} // namespace Win
} // namespace Sorvex

// Focus flags.
constexpr uint32_t kFocusNoGradients = 0x01;
constexpr uint32_t kFocusPrinting = 0x10;
constexpr uint32_t kFocusPreciseOutput = 0x20;
constexpr uint32_t kFocusSeparating = 0x80;
constexpr uint32_t kFocusThinLinesOutlined = 0x100;
constexpr uint32_t kFocusNoBitmapMatching = 0x1000;

// Clip modes of IFocus::ClipShape.
constexpr int16_t kClipIntersect = 0;
constexpr int16_t kClipSubtract = 1;

// Output colour spaces.
constexpr uint32_t kColorSpaceCodeRGB = 0x52474220;  // 'RGB '
constexpr uint32_t kColorSpaceCodeCMYK = 0x434D594B; // 'CMYK'

class IFocus : public IVLUnknown {
public:
    virtual void Setup() = 0;
    virtual void SetView(CView* view) = 0;
    virtual void SetFocusSeed(int16_t seed) = 0;
    virtual void ConcatMatrix(const TSMatrix& matrix) = 0;
    virtual void Translate(int32_t dx, int32_t dy) = 0;
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    // Mode 0 intersects the clip with the shape, 1 subtracts it.
    virtual uint8_t ClipShape(int16_t mode, RShape shape, int16_t regionOption) = 0;
    virtual bool HasVisibleClip() = 0;
    virtual bool IsRectVisible(const TRect& rect) = 0;
    // Writes the bounds of the clip into *out when the focus knows them.
    virtual void GetClipBounds(TRect* out) = 0;
    virtual RShape GetClipShape() = 0;
    virtual int32_t DrawShape(RShape shape) = 0;
    virtual void SetBackgroundInk(RInk ink) = 0;
    virtual void BeginLayer(float opacity, RShape clip) = 0;
    virtual void EndLayer() = 0;
    virtual void SetAntialiasing(bool on) = 0;
    // The view the focus was first made for, with a reference, or null once it died.
    virtual CObject* AcquireOwner() = 0;
    virtual CView* GetView() = 0;
    virtual bool IsPrinting() = 0;
    virtual uint32_t GetFlags() = 0;
    // Sets (on) or clears the mask bits; answers the flags as they were.
    virtual uint32_t SetFlags(uint32_t mask, bool on) = 0;
    // depth[0] bits per pixel, depth[1] colour.
    virtual bool GetColorDepth(uint32_t unused, uint8_t* depth) = 0;
    // Dots per inch in 16.16.
    virtual TPoint GetResolution() = 0;
    virtual bool IsPreciseOutput() = 0;
    virtual void Escape(uint32_t selector, ...) = 0;

protected:
    ~IFocus() = default;
};

namespace Sorvex {

class IDisplayFocus : public IVLUnknown {
public:
    virtual ::TPoint LocalToDevice(::TPoint point) = 0;
    virtual ::TPoint DeviceToLocal(::TPoint point) = 0;
    virtual ::TPoint ConvertScreenPoint(::TPoint point, CView* view, bool toView) = 0;
    virtual void OffsetPatternOrigin(int32_t dx, int32_t dy) = 0;
    virtual void GetPatternOrigin(int32_t* x, int32_t* y) = 0;
    virtual void SetDisplayFactor(int32_t factor) = 0;
    virtual Fixed GetDisplayFactor() = 0;
    virtual void GetMousePosition(::TPoint* out) = 0;
    virtual void InvalidateShape(RShape shape) = 0;
    virtual void InvalidateRect(const TRect& rect) = 0;
    virtual void ScrollRect(const TRect& rect, int32_t dx, int32_t dy) = 0;
    virtual int32_t SaveOrRestoreBits(RShape& bits, RShape* otherBits, TIntRect* rect,
                                      uint32_t options) = 0;
    virtual void FlushDisplay() = 0;
    virtual void Refresh() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual bool IsLocked() = 0;
    virtual IFocus* AcquireOffscreenFocus(RShape area, bool option) = 0;
    virtual int32_t DrawOffscreenFocus(IFocus* offscreen) = 0;
    virtual bool SetDirectDrawing(bool on, TRect* rect, bool deviceRect) = 0;
    virtual void NotifyClipChanged() = 0;

protected:
    ~IDisplayFocus() = default;
};

} // namespace Sorvex

// What a hit test found: the shape, its part, an index within it and a further value.
struct THitDescription {
    RShape shape;
    int32_t part = 0;
    int32_t index = 0;
    int32_t extra = 0;
};

namespace Sorvex {

class IFocusHitTest : public IVLUnknown {
public:
    virtual void BeginHitTest(::TPoint* where, TValue* target, int32_t parameter,
                              uint8_t option) = 0;
    virtual void SetHitTarget(TValue* target, int32_t parameter, uint8_t option) = 0;
    virtual void EndHitTest(THitDescription* hit, TSimpleValue* target, int32_t* parameter) = 0;
    virtual TValue* GetHitTarget() = 0;
    virtual bool IsHitTesting() = 0;
    virtual bool HasHit() = 0;
    virtual void ReportHit(RShape shape, int32_t part, int32_t index, int32_t extra) = 0;
    virtual void AcceptHit() = 0;

protected:
    ~IFocusHitTest() = default;
};

class IFocusColorSep : public IVLUnknown {
public:
    virtual void SetPlate(int16_t plate) = 0;
    // A CStr or a CStrList naming the plate, or null.
    virtual void SetPlateName(CObject* name) = 0;
    virtual void NoteColor(TDirectColor* colour, CStr* name) = 0;
    virtual int16_t GetPlate() = 0;
    virtual bool HasPlateName() = 0;
    virtual bool IsSeparating() = 0;
    virtual bool IsPlateNamed(const CStr& colourName) = 0;

protected:
    ~IFocusColorSep() = default;
};

// The world transformation of a focus, in 16.16.
class IFocusCTM : public IVLUnknown {
public:
    // A null out throws 0x80041018.
    virtual void GetCTM(TSMatrix* out) = 0;
    virtual void SetCTMHint(int32_t hint) = 0;
    // 0 identity, 1 translation, 2 scale, 3 shear only, 4 general.
    virtual int16_t CTMComplexity() = 0;

protected:
    ~IFocusCTM() = default;
};

class IFocusColorManagement : public IVLUnknown {
public:
    virtual void SetProfile(TValue* profile) = 0;
    virtual uint32_t GetColorSpace() = 0;
    virtual CColorWorld* AcquireColorWorld(TValue* source, int32_t intent, bool useDefault) = 0;
    virtual TRGBColor* InkToRGB(TInkData* ink, TRGBColor* out) = 0;

protected:
    ~IFocusColorManagement() = default;
};

} // namespace Sorvex

// ---- gradient fills and soft shadows ----

namespace Sorvex {

inline constexpr TGUID kIID_IFocusShadow = {
    0x013C7029, 0x5CDD, 0x11D9, {0x8D, 0x90, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

// Fills a shape with a gradient between two inks instead of its own ink.
class IFocusGradients : public IVLUnknown {
public:
    // `angle` is a binary angle (0x10000 a full turn, 0x4000 a quarter, clockwise).
    virtual void FillLinearGradient(RShape shape, RInk start, RInk end, uint16_t angle) = 0;
    // fx, fy (16.16, 0 to 1) place the centre inside the shape's bounds.
    virtual void FillRadialGradient(RShape shape, RInk centre, RInk outer, Fixed fx, Fixed fy) = 0;

protected:
    ~IFocusGradients() = default;
};

// A soft drop shadow drawn under every shape while set; part of the saved state.
struct TShadowOffset {
    float x = 0;
    float y = 0;
};

class IFocusShadow : public IVLUnknown {
public:
    // A blur of 0 sets no shadow; a null colour is black.
    virtual void SetShadow(const TShadowOffset& offset, float blur, const TDirectColor* colour,
                           float opacity) = 0;
    virtual void ClearShadow() = 0;

protected:
    ~IFocusShadow() = default;
};

} // namespace Sorvex
