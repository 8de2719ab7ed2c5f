// The window given as the front document window, shown or not, while the guard lives: the
// program's tests have no desktop, and a range is revealed through a container's view only in
// a window that counts.
#pragma once

#include "components/kernel/container_views.h"

namespace program_testing {

class TFrontWindowCalls {
public:
    explicit TFrontWindowCalls(CObject* window) : before(ViewCalls()) {
        Front() = window;
        TViewCalls calls = before;
        calls.windowCounts = [](CObject* w) { return w != nullptr; };
        calls.frontDocumentWindow = []() { return Front(); };
        calls.nextDocumentWindow = [](CObject*) -> CObject* { return nullptr; };
        calls.makeFrontDocumentWindow = [](CObject*) {};
        SetViewCalls(calls);
    }
    ~TFrontWindowCalls() {
        SetViewCalls(before);
        Front() = nullptr;
    }
    TFrontWindowCalls(const TFrontWindowCalls&) = delete;
    TFrontWindowCalls& operator=(const TFrontWindowCalls&) = delete;

private:
    static CObject*& Front() {
        static CObject* window = nullptr;
        return window;
    }
    TViewCalls before;
};

} // namespace program_testing
