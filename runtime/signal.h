// The waitable object of the program threads. Only its place in the class tree stands here so
// far: the semaphores and, later, the queues and threads derive from it.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"

constexpr uint32_t kCSignalClassTag = ClassId(432);

class CSignal : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
};
