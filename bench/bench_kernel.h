// The kernel a benchmark needs, started once per program: the class list and the converters.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"

inline void StartBenchKernel() {
    static const bool started = [] {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        return true;
    }();
    (void)started;
}
