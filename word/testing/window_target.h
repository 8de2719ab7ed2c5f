// A window with a context target of its own, as the views of a text need to hold their text
// selections; both go when it goes. Tests share it.
#pragma once

#include "runtime/application/actors/context_target.h"
#include "ui/views/windows/window.h"

namespace word_testing {

struct TWindowTarget {
    CWindow* window = new CWindow;
    CContextTarget* target = new CContextTarget;

    TWindowTarget() { window->SetContextTarget(target); }
    ~TWindowTarget() {
        window->SetContextTarget(nullptr);
        target->Release();
        window->Release();
    }
    TWindowTarget(const TWindowTarget&) = delete;
    TWindowTarget& operator=(const TWindowTarget&) = delete;
};

} // namespace word_testing
