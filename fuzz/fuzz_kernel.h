// Start-up of the object kernel that the readers under fuzzing need, once per process, and the
// guard that runs a step whose refusals (the system's exceptions) are expected.
#pragma once

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/type_registry.h"

inline void StartKernelOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        return true;
    }();
    (void)started;
}

// Runs body; an exception of the system it throws is released and ends only this step.
template <class Body>
void Guarded(Body body) {
    try {
        body();
    } catch (CException* e) {
        e->Release();
    }
}
