// A scroll bar that records the states it is told, for tests of what scrolls a view.
#pragma once

#include "core/kernel/interface_impl.h"
#include "ui/scrolling/scrollbar_interfaces.h"

#include <cstdint>
#include <vector>

namespace ui_testing {

class XRecordingScrollBar final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexScrollbar>> {
public:
    bool IsZombie() override { return false; }
    void SetScrollTarget(IVLUnknown* t) override { target = t; }
    int32_t Direction() override { return 0; }
    void SetState(int32_t t, int32_t v, int32_t p, uint32_t mask) override {
        states.push_back({t, v, p, mask});
    }
    void GetState(int32_t*, int32_t*, int32_t*) override {}
    void SetOption(int32_t) override {}
    int32_t Option() override { return 0; }
    struct TState {
        int32_t total, visible, position;
        uint32_t mask;
        bool operator==(const TState&) const = default;
    };
    std::vector<TState> states;
    IVLUnknown* target = nullptr;
};

} // namespace ui_testing
