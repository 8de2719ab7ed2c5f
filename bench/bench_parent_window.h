// The parent window of the control benchmarks: a visible pop-up at the screen's origin of a
// class registered for it, destroyed with its children and the class at the end, the queue left
// empty.
#pragma once

#include "host/window/window_calls.h"

struct TBenchParent {
    TBenchParent(const char16_t* className, WNDPROC procedure, int32_t width, int32_t height)
        : name(className) {
        WNDCLASSEXW description;
        description.lpfnWndProc = procedure;
        description.lpszClassName = className;
        RegisterClassExW(&description);
        window = CreateWindowExW(0, className, u"", kWSPopup | kWSVisible | kWSClipChildren, 0, 0,
                                 width, height, nullptr, nullptr, nullptr, nullptr);
    }
    ~TBenchParent() {
        DestroyWindow(window);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
        }
        UnregisterClassW(name, nullptr);
    }
    TBenchParent(const TBenchParent&) = delete;
    TBenchParent& operator=(const TBenchParent&) = delete;

    const char16_t* name;
    HWND window = nullptr;
};
