// Start-up of the object kernel that the readers under fuzzing need, once per process.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"

inline void StartKernelOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        return true;
    }();
    (void)started;
}
