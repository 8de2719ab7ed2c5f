/*
 * Keeps the one hooks pointer of the program. It starts null, and a static installer fills it
 * during start-up unless another initialiser set it first; setting answers the previous pointer.
 */
#include "text/styles/style_metric_hooks.h"

namespace {
IStyleMetricHooks* gStyleMetricHooks = nullptr;

// The sheets' style metrics answer from the start.
struct TSheetStyleMetricHooksInstaller {
    TSheetStyleMetricHooksInstaller() {
        if (!gStyleMetricHooks) gStyleMetricHooks = SheetStyleMetricHooks();
    }
} sSheetStyleMetricHooksInstaller;
} // namespace

IStyleMetricHooks* StyleMetricHooks() {
    return gStyleMetricHooks;
}

IStyleMetricHooks* SetStyleMetricHooks(IStyleMetricHooks* hooks) {
    IStyleMetricHooks* before = gStyleMetricHooks;
    gStyleMetricHooks = hooks;
    return before;
}
