/*
 * Gives the base defaults: a client is ignored and joining an aggregate always fails.
 */
#include "ui/views/layout/layout.h"

#include "core/kernel/exception.h"

TClass CLayout::sClass(kCLayoutClassTag, kCObjectClassTag, 0, &CLayout::RegisterClass);

void CLayout::SetClient(IVLUnknown*) {}

void CLayout::AddToAggregate(IVLUnknown*) {
    ThrowError(kStatusBadParameter);
}
