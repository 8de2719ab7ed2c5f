// A desktop for the windows' tests: screens of 1000 x 800, staggered places that tell the
// extent asked for, and a record of what the windows told it. Installed while it lives.
#pragma once

#include "ui/views/windows/window_desktop.h"

#include <vector>

class XFakeWindowDesktop final : public IWindowDesktop {
public:
    XFakeWindowDesktop() : before(gWindowDesktop) { gWindowDesktop = this; }
    ~XFakeWindowDesktop() { gWindowDesktop = before; }
    XFakeWindowDesktop(const XFakeWindowDesktop&) = delete;
    XFakeWindowDesktop& operator=(const XFakeWindowDesktop&) = delete;

    void FixUIWindows(CWindow*, bool visible) override { uiChanges.push_back(visible); }
    void TitleChanged(CWindow*) override { ++titleChanges; }
    void StartStateChange() override {
        ++depth;
        ++stateChanges;
    }
    void EndStateChange() override { --depth; }
    void RemoveWindow(CWindow* window) override { removed.push_back(window); }
    void GetScreenBounds(TRect* out, int32_t, int32_t) override { *out = TRect(0, 0, 1000, 800); }
    Fixed FindHStaggerPos(Fixed, Fixed, Fixed extent, int32_t, CWindow*) override {
        return 7 + extent;
    }
    Fixed FindVStaggerPos(Fixed, Fixed, Fixed extent, int32_t, CWindow*) override {
        return 9 + extent;
    }

    std::vector<bool> uiChanges;
    std::vector<CWindow*> removed;
    int titleChanges = 0;
    int depth = 0;
    int stateChanges = 0; // brackets opened

private:
    IWindowDesktop* before;
};
