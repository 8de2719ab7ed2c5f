#include "extensions/Chartwork/displayers/displayer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"

namespace {

// The parameters of a displayer's construction: its owner and its chart.
constexpr uint32_t kParamDisplayerOwner = 0x3C037;
constexpr uint32_t kParamDisplayerContents = 0x16A8817;
constexpr uint32_t kTypeCGContentsPointer = 0x16A8852;

} // namespace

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

CGDisplayer* CGDisplayer::Construct(uint32_t displayerClass, CGContents* contents,
                                    CObject* target) {
    if (!displayerClass || !contents || !gConstructorList) return nullptr;
    CObject* made = nullptr;
    try {
        TMessage message(displayerClass, target);
        TValue owner(static_cast<CObject*>(contents), kTypeObjectPtr);
        TValue chart(kTypeCGContentsPointer, reinterpret_cast<uintptr_t>(contents));
        message.AddElement(kParamDisplayerOwner, &owner, true);
        message.AddElement(kParamDisplayerContents, &chart, true);
        made = gConstructorList->Construct(&message);
    } catch (CException* e) {
        // A displayer class without a constructor draws nothing: the chart goes on without.
        e->Release();
        return nullptr;
    }
    auto* displayerMade = dynamic_cast<CGDisplayer*>(made);
    if (!displayerMade && made) made->Release();
    return displayerMade;
}
