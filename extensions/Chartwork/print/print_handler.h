// CGPrintHandler: the behaviour that prints a chart on its own, outside a page layout. Here it
// only marks that a chart has its print handler; the tiling over printer pages comes later.
#pragma once

#include "core/kernel/object.h"
#include "runtime/application/actors/actor.h"

#include <cstdint>

constexpr uint32_t kCGPrintHandlerClassTag = 0x16D9842;

class CGPrintHandler : public CBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGPrintHandler(const CObject* parent) : CBehavior(parent) {}
    // The handler has no properties of its own yet: every one passes on to the chart (the
    // object's own answer would send document-kind tags to the document before the chart).
    int32_t GetProperty(uint32_t, TValue*, const TValue*, bool) override { return kStatusRefused; }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return kStatusRefused; }
};
