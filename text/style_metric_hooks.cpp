/*
 * Holds one unowned pointer for the whole program, null at start; installing returns the old one
 * for restoring.
 */
#include "text/style_metric_hooks.h"

namespace {
IStyleMetricHooks* gStyleMetricHooks = nullptr;
}

IStyleMetricHooks* StyleMetricHooks() {
    return gStyleMetricHooks;
}

IStyleMetricHooks* SetStyleMetricHooks(IStyleMetricHooks* hooks) {
    IStyleMetricHooks* before = gStyleMetricHooks;
    gStyleMetricHooks = hooks;
    return before;
}
