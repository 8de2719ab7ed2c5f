// Wrappers that let a view's fixed width or height hold when another part of the view's
// aggregate measures the view for the layout service.
#pragma once

#include "core/layout/layout_interfaces.h"

class CView;
namespace Sorvex {
class XAggregate;
}

// Passes an element's answers on to the caller's results object, with the desired and the
// preferred size forced to the fixed width and height on the axes that are fixed. It lives on
// the stack of the call it serves: counting does nothing.
class XLayoutResultsWrapper final : public Sorvex::ILayoutResults {
public:
    XLayoutResultsWrapper(Sorvex::ILayoutResults* results, bool fixedX, float width, bool fixedY,
                          float height)
        : results(results), fixedX(fixedX), fixedY(fixedY), width(width), height(height) {}
    XLayoutResultsWrapper(const XLayoutResultsWrapper&) = delete;
    XLayoutResultsWrapper& operator=(const XLayoutResultsWrapper&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }

    void SetMinimalSize(const Sorvex::TLayoutPoint& size) override;
    void SetMaximalSize(const Sorvex::TLayoutPoint& size) override;
    void SetBaseline(float baseline) override { results->SetBaseline(baseline); }
    void SetRectA(const Sorvex::TLayoutFrame& rect) override { results->SetRectA(rect); }
    void SetRectB(const Sorvex::TLayoutFrame& rect) override { results->SetRectB(rect); }
    void SetUserValue(uint32_t value) override { results->SetUserValue(value); }
    void SetExtraA(float a, float b, float c, float d) override { results->SetExtraA(a, b, c, d); }
    void SetExtraB(float a, float b, float c, float d) override { results->SetExtraB(a, b, c, d); }
    void MarkComputed(int32_t which) override { results->MarkComputed(which); }
    void SetExtraC(int32_t a, int32_t b, int32_t c) override { results->SetExtraC(a, b, c); }
    int8_t GetAxisValue(int32_t axis) override { return results->GetAxisValue(axis); }
    void SetLayoutData(IVLUnknown* data) override { results->SetLayoutData(data); }
    IVLUnknown* AcquireLayoutData(const TGUID& iid) override {
        return results->AcquireLayoutData(iid);
    }

private:
    Sorvex::TLayoutPoint Forced(const Sorvex::TLayoutPoint& size) const;

    Sorvex::ILayoutResults* results; // the caller's, not counted
    bool fixedX, fixedY;
    float width, height;
};

// The common part of the wrappers that a view puts into its aggregate in place of another
// part's measuring interface: counting goes to the aggregate (the wrapper counts too), the view
// is held by a zombie hold, and the wrapped interface is kept counted. Like every pointer the
// aggregate keeps of its own members, a wrapped interface that counts on the aggregate gives
// up that count while it is kept, so that the aggregate never holds itself alive.
template <class I>
class XAggregatePartWrapper : public I {
public:
    // Takes over the caller's reference of `wrapped`.
    XAggregatePartWrapper(Sorvex::XAggregate* aggregate, CView* view, I* wrapped);
    XAggregatePartWrapper(const XAggregatePartWrapper&) = delete;
    XAggregatePartWrapper& operator=(const XAggregatePartWrapper&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override;
    int32_t Release() override;

    I* Wrapped() const { return wrapped; }

protected:
    virtual ~XAggregatePartWrapper();
    // The view while it lives, else null.
    CView* LiveView() const;
    // Whether the view's width (height) is held at its current value under the flags.
    bool FixedWidth(uint32_t flags) const;
    bool FixedHeight(uint32_t flags) const;
    Sorvex::TLayoutPoint CurrentSize() const;

    I* wrapped;

private:
    Sorvex::XAggregate* aggregate; // counted as the wrapper is
    CView* view;                   // zombie hold
    int32_t count = 1;
    bool wrappedCountsOnAggregate = false;
};

// Measures the view through another part's simple measuring interface, holding the view's
// fixed axes at their current size.
class XSimpleLayoutableWrapper final : public XAggregatePartWrapper<Sorvex::ISimpleLayoutable> {
public:
    using XAggregatePartWrapper::XAggregatePartWrapper;

    // Fixed axes become exact at the current size; with both fixed the current size is the
    // answer and the wrapped interface is not asked; else it answers with the fixed axes
    // forced into its results.
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints* axis, bool wantMaximal,
                     Sorvex::ILayoutResults* results) override;
};

// Measures and lays out the view through another part's complex measuring interface; a fixed
// axis asked free, at most or at least is asked as preferred at the current size, and asked
// again as the caller asked when the answer breaks the caller's bound.
class XComplexLayoutableWrapper final : public XAggregatePartWrapper<Sorvex::IComplexLayoutable> {
public:
    using XAggregatePartWrapper::XAggregatePartWrapper;

    bool IsLayoutValid() override { return wrapped->IsLayoutValid(); }
    void CalcDesires(int8_t kindH, float sizeH, int8_t kindV, float sizeV, uint32_t flags,
                     Sorvex::IAxisConstraints* axis, bool wantMaximal,
                     Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) override;
    void Layout(const Sorvex::TLayoutPoint& size, uint32_t flags, Sorvex::IAxisConstraints* axis,
                IVLUnknown* layoutData, Sorvex::ILayoutSession* session) override {
        wrapped->Layout(size, flags, axis, layoutData, session);
    }
};
