/*
 * Registers the signal class in the class tree directly below CObject.
 */
#include "runtime/signal.h"

TClass CSignal::sClass(kCSignalClassTag, kCObjectClassTag, 0, &CSignal::RegisterClass);
