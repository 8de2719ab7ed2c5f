#include "extensions/Chartwork/model/series.h"

#include "core/kernel/class_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/scaler.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

TClass CGSeries::sClass(kCGSeriesClassTag, kCGSelObjectClassTag, 3, &CGSeries::RegisterClass);

void CGSeries::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGSeries), nullptr);
}

CGSeries::CGSeries(CGContents* contents) : CGSelObject(contents, contents) {}

CGSeries::~CGSeries() {
    for (auto& [tag, list] : lists) {
        list->OwnerGone(this);
        list->Release();
    }
    if (displayer) displayer->Release();
}

void CGSeries::SetDisplayer(CGDisplayer* d) {
    if (d) d->AddRef();
    if (displayer) displayer->Release();
    displayer = d;
}

int32_t CGSeries::GetFormula(uint32_t listTag) {
    const CGValueList* list = ValueList(listTag);
    return list ? list->Formula() : 0;
}

void CGSeries::SetFormula(uint32_t listTag, int32_t formula) {
    if (CGValueList* list = ValueList(listTag)) list->SetFormula(formula);
}

int32_t CGSeries::SetFormulaValue(uint32_t listTag, const TValue* value, TCalcValueInfo*) {
    CGValueList* list = ValueList(listTag);
    if (!list || !value) return 0;
    return list->SetValues(value, 0) ? kCgChanged : 0;
}

void CGSeries::ListsOwnerGone(const CObject* owner) {
    for (auto& [tag, list] : lists)
        list->OwnerGone(owner);
}

CGValueList* CGSeries::ValueList(uint32_t tag) const {
    const auto found = lists.find(tag);
    return found == lists.end() ? nullptr : found->second;
}

void CGSeries::AddValueList(CGValueList* list) {
    if (!list) return;
    list->AddRef();
    CGValueList*& slot = lists[list->Tag()];
    if (slot) slot->Release();
    slot = list;
}

CGValueList* CGSeries::GetValueList(CGScaler* axis) {
    CGValueList* list = axis ? ValueList(axis->AxisKind()) : nullptr;
    if (list) list->ReadyForScaler(axis);
    return list;
}

int16_t CGSeries::GetTextStyle(int32_t, bool) const {
    return textStyle;
}

void CGSeries::SetTextStyle(int32_t n, int16_t style) {
    if (n >= 1) return; // values keep no text style of their own yet
    CMivoDocument* document = Contents() ? Contents()->ChartDocument() : nullptr;
    CTextStyles* styles = document ? document->TextStyles() : nullptr;
    if (style < 0) style = 0;
    if (style == textStyle) return;
    if (styles && style > 0) styles->UseFreeAt(style, true);
    if (styles && textStyle > 0) styles->DeleteAt(textStyle);
    textStyle = style;
}

void CGSeries::ActualiseForeColor(int16_t position) {
    autoColourPosition = position;
    if (CGContents* contents = Contents())
        contents->ActualiseAutoDrawStyle(position, &foreStyle, colourFlags);
}

void CGSeries::SetFirstOrderNr(bool) {
    if (CGContents* contents = Contents()) orderNr = contents->NextSeriesNumber();
}

void CGSeries::SetOverlay(bool on) {
    displayState = on ? static_cast<uint16_t>(displayState | kSeriesOverlay)
                      : static_cast<uint16_t>(displayState & ~kSeriesOverlay);
}

int32_t CGSeries::CountValueLists() const {
    int32_t n = 0;
    for (const auto& [tag, list] : lists)
        if (list && list->Count() > 0) ++n;
    return n;
}

bool CGSeries::ValueListExists(uint32_t tag) const {
    const CGValueList* list = ValueList(tag);
    return list && list->Count() > 0;
}
