// CWinSorvexWindow: the implementation of a framework window on its platform window, the
// behaviour that document, pop-up and floating windows build on. So far only the class, which
// the document window's implementation derives from.
#pragma once

#include "platform/win/win_window_behavior.h"

constexpr uint32_t kCWinSorvexWindowClassTag = 0x33B042;

class CWinSorvexWindow : public CWinWindowBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CWinSorvexWindow(const CObject* owner = nullptr) : CWinWindowBehavior(owner) {}
};
