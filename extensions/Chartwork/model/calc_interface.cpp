/*
 * Turns each request of the calculation engine into a call on the chart object that owns the
 * formula. Entry does the lookup, and its null result, for a bad index or a lost chart, passes
 * through dynamic_cast as null, so such requests touch no formula. Both setters call WantChange
 * before the lookup.
 */
#include "extensions/Chartwork/model/calc_interface.h"

#include "core/kernel/class_list.h"

#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "storage/documents/mivo_document.h"
#include "runtime/application/threads/semaphore.h"

TClass CGCalcInterface::sClass(kCGCalcInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                               &CGCalcInterface::RegisterClass);

void CGCalcInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGCalcInterface), nullptr);
}

CGCalcInterface::CGCalcInterface(CGContents* contents) : CCalcInterface(contents, contents) {}

CGCalcInterface::~CGCalcInterface() = default;

CGContents* CGCalcInterface::Chart() const {
    // The cast holds because the constructor accepts only a CGContents.
    return static_cast<CGContents*>(Component());
}

CObject* CGCalcInterface::Entry(uint32_t index, uint32_t* tag) const {
    *tag = 0;
    CGContents* chart = Chart();
    CGReferenceList* references = chart ? chart->ReferenceList() : nullptr;
    // Indexes count from 1: with three references, 1 to 3 pass and 0 or 4 give null with a tag of
    // 0. The test comes before the cast to a signed index.
    if (!references || index < 1 || index > static_cast<uint32_t>(references->Count()))
        return nullptr;
    return references->GetReference(static_cast<int32_t>(index), tag);
}

void CGCalcInterface::SetFormulaAddr(uint32_t index, int32_t address, uint16_t) {
    if (CGContents* chart = Chart()) chart->WantChange();
    uint32_t tag = 0;
    if (auto* owner = dynamic_cast<CGSelObject*>(Entry(index, &tag)))
        owner->SetFormula(tag, address);
}

int32_t CGCalcInterface::GetFormulaAddr(uint32_t index) {
    uint32_t tag = 0;
    auto* owner = dynamic_cast<CGSelObject*>(Entry(index, &tag));
    return owner ? owner->GetFormula(tag) : 0;
}

int32_t CGCalcInterface::SetFormulaValue(uint32_t index, TValue* value, TCalcValueInfo* info,
                                         TIterParams*, uint16_t) {
    CGContents* chart = Chart();
    if (!chart) return 1;
    chart->WantChange();
    // The views and other threads see the chart either before or after the new value.
    TOwnerSemaphoreHolder held(chart->ChartDocument(), 0);
    uint32_t tag = 0;
    auto* owner = dynamic_cast<CGSelObject*>(Entry(index, &tag));
    if (!owner) return 1;
    int32_t status = owner->SetFormulaValue(tag, value, info);
    // An object already removed still takes its value, but the change is not announced for it.
    if (!(owner->ObjectFlags() & kSelRemoved))
        if (CGContents* contents = owner->Contents()) contents->IChanged(&status, owner, nullptr);
    return 1;
}

uint32_t CGCalcInterface::OwnerFlags(uint32_t asked, uint32_t) {
    // Only the frozen bit is ever answered; a chart without a type counts as not frozen.
    if (!(asked & kOwnerFlagFrozen)) return 0;
    CGContents* chart = Chart();
    CGType* type = chart ? chart->GetType() : nullptr;
    return type && (type->Options() & kTypeFrozen) ? kOwnerFlagFrozen : 0;
}
