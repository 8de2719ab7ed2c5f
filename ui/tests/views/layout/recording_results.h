// A layout results object for tests: records what an element reports.
#pragma once

#include "core/layout/layout_interfaces.h"

#include <vector>

// Records what reaches the caller's results object.
class TRecordingResults final : public Sorvex::ILayoutResults {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 2; }
    int32_t Release() override { return 1; }
    void SetMinimalSize(const Sorvex::TLayoutPoint& size) override { minimal.push_back(size); }
    void SetMaximalSize(const Sorvex::TLayoutPoint& size) override { maximal.push_back(size); }
    void SetBaseline(float b) override { baseline = b; }
    void SetRectA(const Sorvex::TLayoutFrame&) override {}
    void SetRectB(const Sorvex::TLayoutFrame&) override {}
    void SetUserValue(uint32_t value) override { user = value; }
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t which) override { computed.push_back(which); }
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    int8_t GetAxisValue(int32_t axis) override { return static_cast<int8_t>(10 + axis); }
    void SetLayoutData(IVLUnknown*) override {}
    IVLUnknown* AcquireLayoutData(const TGUID&) override { return nullptr; }

    std::vector<Sorvex::TLayoutPoint> minimal, maximal;
    std::vector<int32_t> computed;
    float baseline = 0;
    uint32_t user = 0;
};
