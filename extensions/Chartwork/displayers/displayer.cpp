#include "extensions/Chartwork/displayers/displayer.h"

#include "core/kernel/class_list.h"

TClass CGDisplayer::sClass(kCGDisplayerClassTag, kCObjectClassTag, 1, &CGDisplayer::RegisterClass);

void CGDisplayer::RegisterClass() {
    // Never made by class id: each kind of displayer is.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGDisplayer), nullptr);
}
