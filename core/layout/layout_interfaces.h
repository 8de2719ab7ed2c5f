// The interfaces of the layout service. A layout element offers ILayoutElement (its frame and
// the conversion between its own measure and the layout's) and one measuring interface:
// ISimpleLayoutable (measured directly) or IComplexLayoutable (measured and laid out within a
// session, placing what lies inside it). Elements report what they need into ILayoutResults;
// a session keeps those answers per element (ILayoutInfo) and applies the frames that layouts
// assign. The order of the operations is binding: modules call them through these tables.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/pp_point.h"
#include "core/numeric/pp_rectangle.h"

#include <cstdint>

class TLayouter;

namespace Sorvex {

using TLayoutPoint = TPoint<float>;
using TLayoutFrame = TPPRectangle<float>;

// Per-axis constraint kinds. Unchanged is only an argument (keep what is set); any other
// value behaves as free when results are reported.
constexpr int8_t kLayoutKeepConstraint = 0;
constexpr int8_t kLayoutFree = 1;
constexpr int8_t kLayoutExactly = 2;
constexpr int8_t kLayoutAtMost = 4;
constexpr int8_t kLayoutAtLeast = 5;

// Axes as the elements and results name them.
constexpr int32_t kLayoutAxisH = 0;
constexpr int32_t kLayoutAxisV = 1;

// {96CF883C-9512-11D7-A587-000393B0893C}: the class of the layout service, and the service
// under which users acquire it.
inline constexpr TGUID CLSID_XLayoutService = {
    0x96CF883C, 0x9512, 0x11D7, {0xA5, 0x87, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {9F6BDE6C-9512-11D7-8970-000393B0893C}
inline constexpr TGUID IID_ILayoutService = {
    0x9F6BDE6C, 0x9512, 0x11D7, {0x89, 0x70, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {57BE7AF0-9CCD-11D6-933C-000A27E132D0}
inline constexpr TGUID IID_ILayoutSession = {
    0x57BE7AF0, 0x9CCD, 0x11D6, {0x93, 0x3C, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {4CF38BC5-A08A-11D6-85EA-000393B0893C}
inline constexpr TGUID IID_ILayouterAccess = {
    0x4CF38BC5, 0xA08A, 0x11D6, {0x85, 0xEA, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {8A50FB59-9CCD-11D6-BB79-000A27E132D0}
inline constexpr TGUID IID_ILayoutInfo = {
    0x8A50FB59, 0x9CCD, 0x11D6, {0xBB, 0x79, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {303AB090-B83C-11D7-B335-000393B0893C}
inline constexpr TGUID IID_ILayoutResults = {
    0x303AB090, 0xB83C, 0x11D7, {0xB3, 0x35, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {177B3C2E-B83C-11D7-8DDC-000393B0893C}
inline constexpr TGUID IID_ISimpleLayoutable = {
    0x177B3C2E, 0xB83C, 0x11D7, {0x8D, 0xDC, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {C38BCD09-B90A-11D7-8B6A-000393B0893C}
inline constexpr TGUID IID_IComplexLayoutable = {
    0xC38BCD09, 0xB90A, 0x11D7, {0x8B, 0x6A, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {7270A5CF-AA3E-11D6-9A32-000A27E132D0}
inline constexpr TGUID IID_ILayoutElement = {
    0x7270A5CF, 0xAA3E, 0x11D6, {0x9A, 0x32, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {49ED20A6-9F3A-11D6-9480-000A27E132D0}
inline constexpr TGUID IID_ILayoutPostProcess = {
    0x49ED20A6, 0x9F3A, 0x11D6, {0x94, 0x80, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {F3EA0393-A7A9-11D6-B448-000A27E132D0}
inline constexpr TGUID IID_ILayoutClient = {
    0xF3EA0393, 0xA7A9, 0x11D6, {0xB4, 0x48, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// Constraints between the axes that a layouter may hand to the elements; the service passes
// the pointer through and never looks inside.
class IAxisConstraints;
class ILayoutSession;
class ILayoutInfo;

// Where an element reports what it needs.
class ILayoutResults : public IVLUnknown {
public:
    virtual void SetMinimalSize(const TLayoutPoint& size) = 0;
    virtual void SetMaximalSize(const TLayoutPoint& size) = 0;
    virtual void SetBaseline(float baseline) = 0;
    virtual void SetRectA(const TLayoutFrame& rect) = 0;
    virtual void SetRectB(const TLayoutFrame& rect) = 0;
    virtual void SetUserValue(uint32_t value) = 0;
    virtual void SetExtraA(float a, float b, float c, float d) = 0; // unused by the service
    virtual void SetExtraB(float a, float b, float c, float d) = 0; // unused by the service
    // 0: the minimal answers are computed; 1: the maximal ones.
    virtual void MarkComputed(int32_t which) = 0;
    virtual void SetExtraC(int32_t a, int32_t b, int32_t c) = 0; // unused by the service
    // The layouter's value for an axis (kLayoutAxisH or kLayoutAxisV); asking for it makes the
    // answer depend on that axis's constraint.
    virtual int8_t GetAxisValue(int32_t axis) = 0;
    // An object the element attaches while measuring and gets back when it is laid out.
    virtual void SetLayoutData(IVLUnknown* data) = 0;
    virtual IVLUnknown* AcquireLayoutData(const TGUID& iid) = 0;

protected:
    ~ILayoutResults() = default;
};

// An element measured directly: nothing inside it to place.
class ISimpleLayoutable : public IVLUnknown {
public:
    virtual void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                             IAxisConstraints* axis, bool wantMaximal, ILayoutResults* results) = 0;

protected:
    ~ISimpleLayoutable() = default;
};

// An element measured and laid out within a session; it places what lies inside it.
class IComplexLayoutable : public IVLUnknown {
public:
    virtual bool IsLayoutValid() = 0;
    virtual void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                             IAxisConstraints* axis, bool wantMaximal, ILayoutSession* session,
                             ILayoutResults* results) = 0;
    virtual void Layout(const TLayoutPoint& size, uint32_t flags, IAxisConstraints* axis,
                        IVLUnknown* layoutData, ILayoutSession* session) = 0;

protected:
    ~IComplexLayoutable() = default;
};

// The element's frame in its parent's coordinates, and its own measure.
class ILayoutElement : public IVLUnknown {
public:
    virtual TLayoutFrame GetFrame() = 0;
    virtual void SetFrame(const TLayoutFrame& frame) = 0;
    // A size between the element's own measure and the layout's (toLayout true: towards the
    // layout).
    virtual TLayoutPoint TransformSize(const TLayoutPoint& size, bool toLayout) = 0;
    virtual float TransformCoordinate(float value, int32_t axis, bool toLayout) = 0;

protected:
    ~ILayoutElement() = default;
};

// The root element of a session is told once all frames have been applied.
class ILayoutPostProcess : public IVLUnknown {
public:
    virtual void PostProcess(ILayoutSession* session) = 0;

protected:
    ~ILayoutPostProcess() = default;
};

// The host of a layout: what it arranges, where its own frame goes, and whether positions must
// fall on whole pixels.
class ILayoutClient : public IVLUnknown {
public:
    // A new iterator over the elements to arrange, for the element-iterator interface only
    // (any other fails with kStatusBadParameter); one reference.
    virtual IVLUnknown* NewElementIterator(const TGUID& iid) = 0;
    virtual void SetFrame(const TLayoutFrame& frame) = 0;
    virtual bool RequiredRounding() = 0;

protected:
    ~ILayoutClient() = default;
};

// What a session knows about one element.
class ILayoutInfo : public IVLUnknown {
public:
    enum ERounding : uint32_t {
        kRoundNone = 0,
        kRoundUp = 1, // reported sizes are rounded up to whole units
    };

    virtual void SetConstraints(int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                                uint32_t flags) = 0;
    // Stores both values clamped to a signed byte; answers the clamped v.
    virtual int32_t SetAxisValues(int32_t h, int32_t v) = 0;
    virtual void SetAxisConstraints(IAxisConstraints* axis) = 0; // does nothing
    virtual void SetExtra(uint32_t value) = 0;                   // does nothing
    virtual void SetRounding(ERounding rounding) = 0;
    virtual ERounding GetRounding() = 0;
    virtual bool GetMinimalSize(TLayoutPoint* out) = 0;
    virtual bool GetMaximalSize(TLayoutPoint* out) = 0;
    virtual bool GetBaseline(float* out) = 0;
    virtual bool GetRectA(TLayoutFrame* out) = 0;
    virtual bool GetRectB(TLayoutFrame* out) = 0;
    virtual uint32_t GetUserValue() = 0;
    virtual bool GetExtraFlag() = 0;     // answers false
    virtual double GetExtraValueA() = 0; // answers not-a-number
    virtual double GetExtraValueB() = 0; // answers not-a-number
    virtual void SetNewFrame(const TLayoutFrame& frame) = 0;
    virtual void SetExtraFrame(const TLayoutFrame& frame) = 0; // does nothing
    virtual void GetInitialFrame(TLayoutFrame* out) = 0;
    virtual bool GetNewFrame(TLayoutFrame* out) = 0;
    virtual double GetExtraValueC() = 0; // answers not-a-number
    virtual void NeedsLayout() = 0;

protected:
    ~ILayoutInfo() = default;
};

// Measures and lays out a tree of elements; the answers stay valid for the session's life.
class ILayoutSession : public IVLUnknown {
public:
    virtual void SetRoot(IVLUnknown* element) = 0;
    virtual void LayoutRoot(const TLayoutPoint& size) = 0;
    virtual void LayoutRootInPlace() = 0;
    virtual ILayoutInfo* AcquireRootInfo() = 0;
    virtual ILayoutInfo* AcquireInfo(IVLUnknown* element) = 0;
    // Applies the frames and runs the layouts still due, then post-processes the root.
    virtual void Finish() = 0;
    virtual void SetExtra(uint32_t value) = 0; // does nothing

protected:
    ~ILayoutSession() = default;
};

class ILayouterAccess : public IVLUnknown {
public:
    virtual TLayouter* Layouter() = 0;

protected:
    ~ILayouterAccess() = default;
};

class ILayoutService : public IVLUnknown {
public:
    // The minimal size with both axes free.
    virtual TLayoutPoint DesiredSize(IVLUnknown* element) = 0;
    virtual TLayoutPoint CalcSize(IVLUnknown* element, int8_t kindH, float sizeH, int8_t kindV,
                                  float sizeV, uint32_t flags, IAxisConstraints* axis,
                                  bool wantMaximal) = 0;
    virtual void CalcDesires(IVLUnknown* element, int8_t kindH, float sizeH, int8_t kindV,
                             float sizeV, uint32_t flags, IAxisConstraints* axis, bool wantMaximal,
                             ILayoutResults* results) = 0;
    // Lays the element out at its present size; answers what releasing the session answered.
    virtual int32_t Relayout(IVLUnknown* element) = 0;
    virtual ILayoutSession* NewSession() = 0;
    // The atom of "Minimal" (1), "Maximal" (2), "Baseline" (3) or "TextStart" (4).
    virtual uint32_t LayoutAtom(int32_t which) = 0;

protected:
    ~ILayoutService() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ILayoutService>) {
    return IID_ILayoutService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ILayoutSession>) {
    return IID_ILayoutSession;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ILayouterAccess>) {
    return IID_ILayouterAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ILayoutInfo>) {
    return IID_ILayoutInfo;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ILayoutResults>) {
    return IID_ILayoutResults;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISimpleLayoutable>) {
    return IID_ISimpleLayoutable;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IComplexLayoutable>) {
    return IID_IComplexLayoutable;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ILayoutElement>) {
    return IID_ILayoutElement;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ILayoutPostProcess>) {
    return IID_ILayoutPostProcess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ILayoutClient>) {
    return IID_ILayoutClient;
}

} // namespace Sorvex
