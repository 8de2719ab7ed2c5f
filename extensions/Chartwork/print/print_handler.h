// CGPrintHandler: the behaviour that prints a chart on its own, outside a page layout. Here it
// only marks that a chart has its print handler; the tiling over printer pages comes later.
#pragma once

#include "runtime/application/actors/actor.h"

#include <cstdint>

constexpr uint32_t kCGPrintHandlerClassTag = 0x16D9842;

class CGPrintHandler : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CGPrintHandler(const CObject* parent) : CBehavior(parent) {}
};
