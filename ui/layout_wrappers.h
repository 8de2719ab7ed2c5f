// Wrappers that let a view's fixed width or height hold when another part of the view's
// aggregate measures the view for the layout service.
#pragma once

#include "core/layout/layout_interfaces.h"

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
