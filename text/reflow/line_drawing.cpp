#include "text/reflow/line_drawing.h"

namespace {

TPageRefInsertionHook gPageRefInsertionHook = nullptr;

} // namespace

TPageRefInsertionHook SetPageRefInsertionHook(TPageRefInsertionHook hook) {
    const TPageRefInsertionHook old = gPageRefInsertionHook;
    gPageRefInsertionHook = hook;
    return old;
}

TPageRefInsertionHook PageRefInsertionHook() {
    return gPageRefInsertionHook;
}
