#include "extensions/Chartwork/displayers/displayer.h"

#include "core/kernel/class_list.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"

TClass CGDisplayer::sClass(kCGDisplayerClassTag, kCObjectClassTag, 1, &CGDisplayer::RegisterClass);

void CGDisplayer::RegisterClass() {
    // Never made by class id: each kind of displayer is.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGDisplayer), nullptr);
}

void CGDisplayer::RegisterCGSeriesProperties(CGSeries* s, bool) {
    series = s;
    valueList = s ? s->GetValueList(kListTagSeriesY, true) : nullptr;
}

CGDisplayer* CGDisplayer::CanWithType(CGSeries* s) {
    series = s;
    AddRef();
    return this;
}
