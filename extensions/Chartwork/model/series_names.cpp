// The name of a series and the formulas of the series: its name lives as one part of the
// module document's small text, and the name and each value list may be computed by a formula
// of the formula service, linked through the chart's reference list.
#include "extensions/Chartwork/model/series.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/calc_interface.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/module_entry.h"
#include "storage/item_addresses/address.h"
#include "word/small_text.h"

#include <string>

namespace {

// The error text an empty result reads as.
constexpr int32_t kStatusEmptyResult = static_cast<int32_t>(0x800B88C8);

CSmallText* NameTexts(CGContents* contents) {
    CGModuleDocument* module = contents ? contents->ModuleDocument() : nullptr;
    return module ? module->SmallText() : nullptr;
}

} // namespace

CStr* CGSeries::CreateDefaultName() {
    // Without the module's texts the series stays unnamed.
    CStr* name = CgNewModuleString(kCgSeriesStrings, kCgSeriesDefaultName);
    if (!name) return nullptr;
    const CStr number(std::to_string(orderNr).c_str());
    name->ReplaceParam(&number, 0);
    return name;
}

void CGSeries::SetFirstOrderNr(bool name) {
    CGContents* contents = Contents();
    if (!contents) return;
    orderNr = contents->NextSeriesNumber();
    if (!name) return;
    TempRef<CStr> text;
    text.Attach(CreateDefaultName());
    if (!text.Get()) return;
    TValue value;
    value.Set(text.Get(), kTypeCStr);
    SetNameText(&value);
}

std::u16string CGSeries::NameText() const {
    CSmallText* texts = namePart > 0 ? NameTexts(Contents()) : nullptr;
    return texts ? texts->Text(static_cast<uint32_t>(namePart)) : std::u16string();
}

bool CGSeries::SetNameText(const TValue* text) {
    CSmallText* texts = namePart > 0 && text ? NameTexts(Contents()) : nullptr;
    if (!texts) return false;
    const bool changed = texts->SetDataForPart(static_cast<uint32_t>(namePart), text);
    if (changed) Changed(0, true);
    return changed;
}

// ---- formulas ----

int32_t CGSeries::GetFormula(uint32_t listTag) {
    if (listTag == kSeriesNameTag) return nameFormula;
    const CGValueList* list = ValueList(listTag);
    return list ? list->Formula() : 0;
}

void CGSeries::SetFormula(uint32_t listTag, int32_t formula) {
    CGValueList* list = listTag == kSeriesNameTag ? nullptr : ValueList(listTag);
    if (listTag == kSeriesNameTag)
        nameFormula = formula;
    else if (list)
        list->SetFormula(formula);
    else
        return;
    CGContents* contents = Contents();
    if (formula != 0 || !contents) return;
    CGReleaseLinkEntry(contents, this, listTag);
    Changed(0, true);
    if (list && list->SetValues(nullptr, 0)) Changed(0, true);
}

void CGSeries::CalcFormula(uint32_t listTag) {
    auto* service = dynamic_cast<CCalculator*>(CGFormulaService());
    CGContents* contents = Contents();
    if (!service || !contents) return;
    CGContents* master = contents->Master();
    CGCalcInterface* calc = master->CalcInterface();
    if (calc->FormulaListField() == CCalcInterface::kFormulaListNotLookedUp)
        calc->MakeFormulaList(0);
    // The chart's formula list holds the formulas; a service that keeps its own is asked by
    // the chart.
    const CObject* formulas = calc->FormulaListField();
    if (!formulas) formulas = master;
    const auto calculate = [&](uint32_t tag, int32_t formula) {
        if (formula == 0) return;
        TAddress receiver;
        const int32_t entry = CGLinkAddress(master, this, tag, &receiver);
        TValue result;
        try {
            service->CalcFormula(TAddress(formulas, static_cast<uint32_t>(formula)), receiver,
                                 &result);
            master->ReferenceList()->DeleteAt(entry);
        } catch (...) {
            master->ReferenceList()->DeleteAt(entry);
            throw;
        }
        SetFormulaValue(tag, &result, nullptr);
    };
    if (listTag == 0 || listTag != kSeriesNameTag) {
        // Copied first: a result may change the lists.
        std::map<uint32_t, CGValueList*> now = lists;
        for (const auto& [tag, list] : now)
            if (listTag == 0 || tag == listTag) calculate(tag, list->Formula());
    }
    if (listTag == 0 || listTag == kSeriesNameTag) calculate(kSeriesNameTag, nameFormula);
}

int32_t CGSeries::SetFormulaValue(uint32_t listTag, const TValue* value, TCalcValueInfo*) {
    if (listTag != kSeriesNameTag) {
        CGValueList* list = ValueList(listTag);
        if (!list || !value) return 0;
        if (!list->SetValues(value, 0)) return 0;
        // New values may give the axes a new range: every series' drawn positions are stale.
        if (CGContents* contents = Contents()) contents->SetSeriesAllDirty();
        return kCgChanged;
    }
    if (!value) return kSeriesNameTaken;
    // An error or an empty result shows as its error text.
    const bool error = value->Kind() == kKindError;
    const bool empty = !error && (value->IsEmpty() ||
                                  (value->Kind() == kKindList &&
                                   static_cast<const TValueList*>(value)->ElementCount() == 0));
    if (error || empty) {
        TempRef<CStr> text(new CStr);
        TArithmetic::ErrorToText(empty ? kStatusEmptyResult : static_cast<int32_t>(value->payload),
                                 text.Get());
        TValue shown;
        shown.Set(text.Get(), kTypeCStr);
        SetNameText(&shown);
    } else {
        SetNameText(value);
    }
    return kSeriesNameTaken;
}

void CGSeries::DeleteFormula() {
    CGContents* contents = Contents();
    if (nameFormula == 0 || !contents) return;
    CGDeleteFormulaLink(contents, this, kSeriesNameTag);
    // The link is gone: a number kept here would name a formula that no longer exists.
    nameFormula = 0;
}
