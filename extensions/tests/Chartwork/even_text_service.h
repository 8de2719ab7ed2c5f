// A typography service for the chart text tests that lays out every character 5 points wide,
// 8 above the base line and 2 below, registered while it lives; and one whose characters are
// 5 points and one unit wide, so that a text's width can be an odd number of units.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "graphics/testing/text_service_stub.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/text_style_data.h"

#include <algorithm>

// Text objects of the typography service that lay out every character `kAdvance` wide, 8
// points above the base line and 2 below.
template <Fixed kAdvance>
class XEvenTextOf final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IText>> {
public:
    void SetText(const char16_t*, uint16_t n, bool, IVLUnknown*) override { count = n; }
    void Layout() override {}
    Fixed MeasureRange(uint16_t start, uint16_t end) override {
        return kAdvance * (std::min<int32_t>(end, count) - start);
    }
    bool GetGlyphRun(uint16_t, uint16_t, TPX::TGlyphRun*) override { return false; }
    bool GetCharStyleMetric(TCharStyleMetric* out) override {
        *out = TCharStyleMetric{};
        out->values[kMetricAscent] = IntToFixed(8);
        out->values[kMetricDescent] = IntToFixed(2);
        out->values[kMetricHeight] = IntToFixed(10);
        out->values[kMetricMaximumWidth] = kAdvance;
        return true;
    }

private:
    int32_t count = 0;
};

using XEvenText = XEvenTextOf<IntToFixed(5)>;
using XOddText = XEvenTextOf<IntToFixed(5) + 1>;

// The service of the text objects, registered while it lives.
template <class TText>
class TTextServiceOf {
public:
    TTextServiceOf() {
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        service.Attach(new TService);
        if (registry) registry->RegisterService(TPX::kTPXServiceId, Provider());
    }
    ~TTextServiceOf() {
        if (registry) registry->UnregisterService(TPX::kTPXServiceId, Provider());
    }

private:
    using TService = graphics_testing::XTextServiceStub<TText>;
    TPX::ITPXService* Provider() { return static_cast<TPX::ITPXService*>(service.Get()); }
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<TService> service;
};

using TEvenTextService = TTextServiceOf<XEvenText>;
using TOddTextService = TTextServiceOf<XOddText>;
