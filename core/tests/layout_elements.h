// Layout elements that stand in for views in the tests of the layout service and the
// layouter: a leaf measured directly and a box that stacks its children downwards. Each
// records what it was asked.
#pragma once

#include "core/kernel/exception.h"
#include "core/layout/layout_service.h"
#include "core/kernel/temp_ref.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace layout_test {

using Sorvex::TLayoutFrame;
using Sorvex::TLayoutPoint;

inline int32_t gLiveElements = 0;

// What CalcDesires was given.
struct TAsked {
    int8_t kindH;
    float sizeH;
    int8_t kindV;
    float sizeV;
    uint32_t flags;
    bool wantMaximal;
};

// The element part: a frame in the parent's coordinates; the own measure is the layout's
// divided by `scale`, and coordinates sit `border` further in.
template <class... I>
class XTestElement : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ILayoutElement, I...>> {
public:
    explicit XTestElement(TLayoutFrame f) : frame(f) { ++gLiveElements; }
    ~XTestElement() override { --gLiveElements; }

    TLayoutFrame GetFrame() override { return frame; }
    void SetFrame(const TLayoutFrame& f) override {
        frame = f;
        framesSet.push_back(f);
    }
    TLayoutPoint TransformSize(const TLayoutPoint& size, bool toLayout) override {
        return toLayout ? TLayoutPoint{size.x * scale, size.y * scale}
                        : TLayoutPoint{size.x / scale, size.y / scale};
    }
    float TransformCoordinate(float value, int32_t axis, bool toLayout) override {
        lastCoordinateAxis = axis;
        return toLayout ? value + border : value - border;
    }
    int32_t Count() const { return this->refCount; }

    TLayoutFrame frame;
    float scale = 1;
    float border = 0;
    int32_t lastCoordinateAxis = -1;
    std::vector<TLayoutFrame> framesSet;
};

// A leaf: reports the sizes it is given; may read an axis value or fail.
class XLeafElement final : public XTestElement<Sorvex::ISimpleLayoutable> {
public:
    explicit XLeafElement(TLayoutFrame f = {0, 0, 10, 10}) : XTestElement(f) {}

    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints*, bool wantMaximal,
                     Sorvex::ILayoutResults* results) override {
        asked.push_back({kindH, sizeH, kindV, sizeV, flags, wantMaximal});
        if (failWith) ThrowError(failWith);
        if (readAxis >= 0) axisValue = results->GetAxisValue(readAxis);
        if (wantMaximal) {
            if (maximal) results->SetMaximalSize(*maximal);
        } else {
            if (minimal) results->SetMinimalSize(*minimal);
            if (baseline) results->SetBaseline(*baseline);
            if (rectA) results->SetRectA(*rectA);
            if (rectB) results->SetRectB(*rectB);
            if (userValue) results->SetUserValue(*userValue);
            if (data) results->SetLayoutData(data);
        }
    }

    std::optional<TLayoutPoint> minimal, maximal;
    std::optional<float> baseline;
    std::optional<TLayoutFrame> rectA, rectB;
    std::optional<uint32_t> userValue;
    IVLUnknown* data = nullptr; // attached while measuring; not held
    int32_t readAxis = -1;
    int8_t axisValue = 0;
    int32_t failWith = 0;
    std::vector<TAsked> asked;
};

// A box: its minimal size holds its children stacked downwards; its layout gives each child
// its minimal height across the box's width.
class XBoxElement final
    : public XTestElement<Sorvex::IComplexLayoutable, Sorvex::ILayoutPostProcess> {
public:
    explicit XBoxElement(TLayoutFrame f = {0, 0, 100, 100}) : XTestElement(f) {}
    ~XBoxElement() override {
        for (IVLUnknown* child : children)
            child->Release();
    }
    void Add(IVLUnknown* child) {
        child->AddRef();
        children.push_back(child);
    }

    bool IsLayoutValid() override { return valid; }
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints*, bool wantMaximal, Sorvex::ILayoutSession* session,
                     Sorvex::ILayoutResults* results) override {
        asked.push_back({kindH, sizeH, kindV, sizeV, flags, wantMaximal});
        if (!session) ThrowError(kStatusMissing);
        TLayoutPoint total{0, 0};
        for (IVLUnknown* child : children) {
            TempRef<Sorvex::ILayoutInfo> info(session->AcquireInfo(child));
            TLayoutPoint size{0, 0};
            if (info->GetMinimalSize(&size)) {
                total.x = std::max(total.x, size.x);
                total.y += size.y;
            }
        }
        if (wantMaximal)
            results->SetMaximalSize(total);
        else
            results->SetMinimalSize(total);
    }
    void Layout(const TLayoutPoint& size, uint32_t flags, Sorvex::IAxisConstraints*,
                IVLUnknown* layoutData, Sorvex::ILayoutSession* session) override {
        laidOut.push_back(size);
        layoutFlags = flags;
        lastLayoutData = layoutData;
        float y = 0;
        for (IVLUnknown* child : children) {
            TempRef<Sorvex::ILayoutInfo> info(session->AcquireInfo(child));
            TLayoutPoint wanted{0, 0};
            info->GetMinimalSize(&wanted);
            info->SetNewFrame({0, y, size.x, y + wanted.y});
            y += wanted.y;
        }
        if (onLayout) onLayout(session);
    }
    void PostProcess(Sorvex::ILayoutSession*) override { ++postProcessed; }

    std::vector<IVLUnknown*> children; // one reference each
    bool valid = true;
    std::vector<TAsked> asked;
    std::vector<TLayoutPoint> laidOut;
    uint32_t layoutFlags = 0;
    IVLUnknown* lastLayoutData = nullptr;
    int32_t postProcessed = 0;
    std::function<void(Sorvex::ILayoutSession*)> onLayout;
};

// Offers IVLUnknown and nothing of a layout element, or the element part alone.
class XNotAnElement final : public Sorvex::XBase<Sorvex::TInterfaceList<ICObject>> {
public:
    CObject* BaseObject() override { return nullptr; }
};
class XElementOnly final : public XTestElement<> {
public:
    XElementOnly() : XTestElement(TLayoutFrame{0, 0, 1, 1}) {}
};

} // namespace layout_test
