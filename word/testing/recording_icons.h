// An icon service whose one model records where it is drawn, in which state, and where its
// area is given back to the display, in the order these happen.
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "ui/views/icon_interfaces.h"

#include <utility>
#include <vector>

namespace word_testing {

class TRecordingIconModel final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconModel>> {
public:
    void GetSize(TPoint*) override {}
    void GetMetrics(float*, float*, float*) override {}
    void DrawInRect(const TRect*, IFocus*, int32_t) override {}
    void DrawAt(const TPoint* where, IFocus*, int32_t state) override {
        draws.emplace_back(*where, state);
        order.push_back('d');
    }
    void InvalidateAt(const TPoint* where, IVLUnknown*) override {
        invalidated.push_back(*where);
        order.push_back('i');
    }
    std::vector<std::pair<TPoint, int32_t>> draws;
    std::vector<TPoint> invalidated;
    std::vector<char> order; // 'd' a drawing, 'i' an invalidation
};

class TRecordingIconService final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexIconService>> {
public:
    IVLUnknown* CreateIconModel(const TGUID&, const TResSpec* picture, const TResSpec*, int16_t,
                                const TGUID&) override {
        asked.push_back(picture ? picture->id : 0);
        model->AddRef();
        return static_cast<Sorvex::ISorvexIconModel*>(model.Get());
    }
    void ForgetDomain(CDomain*) override {}
    TempRef<TRecordingIconModel> model{new TRecordingIconModel};
    std::vector<int16_t> asked;
};

} // namespace word_testing
