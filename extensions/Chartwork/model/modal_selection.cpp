/*
 * Lets a dialog edit a chart through a copy. The first property asked or set makes the copy and
 * selects in it the counterparts of what is selected in the chart; from then on, questions and
 * settings go to the copy's objects, and accepted changes are collected in a pending record. Apply
 * sends that record to the chart's own objects as one undo step and then gives up the copy, while
 * destroying the selection without Apply drops the changes. The state bits decide what is still
 * possible: once the preview has failed or ended, no new one is made. The chart's own series list
 * is kept from sorting meanwhile, because series are matched and saved by place.
 */
#include "extensions/Chartwork/model/modal_selection.h"

#include "core/dictionaries/dictionary.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/object.h"
#include "extensions/Chartwork/displayers/bar_displayer.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/displayers/std_displayer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_objects_ind.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/views/panels/panel.h"

#include <algorithm>
#include <cmath>

TClass CGModalSelection::sClass(kCGModalSelectionClassTag, kCObjectClassTag, 0,
                                &CGModalSelection::RegisterClass);

namespace {

// The series list sorts its series, and the bits that go with sorting.
constexpr uint16_t kSortBit = 0x0001;
constexpr uint16_t kSortBits = 0x000D;
// The set-data messages the confirmation sends are recorded for undo and go while a modal
// window is up.
constexpr uint16_t kApplyPostFlags = kPostRecord | kPostWhileModal;
// The value list of a series' y values.
constexpr uint32_t kListTagY = 0x16B482A;
// Series of both groups.
constexpr uint16_t kBothGroups = kSeriesMain | kSeriesOverlayGroup;

// The cast through uint32_t keeps a negative status from being widened with its sign into a 64-bit
// result.
uintptr_t ApplyHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CGModalSelection*>(self)->Apply(message));
}

uintptr_t SelectAllHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CGModalSelection*>(self)->SelectAllMsg(message));
}

// The object of the copy that stands for an object of the chart: the helpers, the chart type,
// an axis by its key and a series by its place; any other object stands for itself.
CObject* CopyOf(CObject* object, CGContents* from, CGContents* to) {
    // Without both charts, or without a counterpart in the copy, the object itself is the answer,
    // so callers get null only for a null object.
    if (!object || !from || !to) return object;
    if (object == from) return to;
    if (object == from->SelObject()) return to->SelObject();
    if (object == from->TitleHelper()) return to->TitleHelper();
    if (object == from->LegendHelper()) return to->LegendHelper();
    if (object == from->GetType()) return to->GetType();
    if (CObject::IsA(object, kCGScalerClassTag)) {
        CObject* copy = to->ScalerDict()->LookupObj(static_cast<CGScaler*>(object)->AxisKey());
        return copy ? copy : object;
    }
    if (CObject::IsA(object, kCGSeriesClassTag)) {
        // Places count from 1. The match by place holds only while both lists stand in the same
        // order, so it has to be made before the copy may sort.
        const int16_t at = from->SeriesList()->GetIndexByCGSeries(static_cast<CGSeries*>(object));
        CGSeries* copy = at > 0 ? to->SeriesList()->QuickGetCGSeries(at, kSeriesMain) : nullptr;
        return copy ? static_cast<CObject*>(copy) : object;
    }
    return object;
}

// The copy's chart type shows the copies of the axes the chart's type shows: a copy made outside
// a document's clone operation finds no pairs to name them by, so they are looked up by key.
void TakeAxisSlots(CGContents* from, CGContents* to) {
    CGType* type = from->GetType();
    CGType* copy = to->GetType();
    // If both charts share one type object there is nothing to fill in.
    if (!type || !copy || copy == type) return;
    const auto copyOf = [to](CGScaler* axis) -> CGScaler* {
        if (!axis) return nullptr;
        return dynamic_cast<CGScaler*>(to->ScalerDict()->LookupObj(axis->AxisKey()));
    };
    // Only empty slots are filled; an axis that the clone operation has already set stays.
    for (int slot = 1; slot <= 4; ++slot)
        if (!copy->Axis(slot))
            if (CGScaler* axis = copyOf(type->Axis(slot))) copy->SetAxis(slot, axis);
    if (!copy->mainXAxis) copy->mainXAxis = copyOf(type->mainXAxis);
    if (!copy->overlayXAxis) copy->overlayXAxis = copyOf(type->overlayXAxis);
    // A second pass, because the partner links are set on the copy's own axes and the slots must
    // be filled first.
    for (int slot = 1; slot <= 4; ++slot) {
        CGScaler* axis = type->Axis(slot);
        CGScaler* mine = copy->Axis(slot);
        if (axis && mine && axis->GetOtherAxis() && !mine->GetOtherAxis())
            mine->SetOtherAxis(copyOf(axis->GetOtherAxis()));
    }
}

// Whether a value is a property named as a parameter.
bool NamesProperty(const TValue* parameter) {
    return parameter && parameter->Type() == kTypeElementTag;
}

} // namespace

void CGModalSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CGModalSelection), nullptr);
    RegisterMessageMethod(&sClass, kMsgCgModalApply, &ApplyHandler);
    RegisterMessageMethod(&sClass, kMsgCgModalSelectAll, &SelectAllHandler);
}

CGModalSelection::CGModalSelection(CGSelection* real_, CPanel* panel_)
    : CGSelection(nullptr), pending(kTypeRecord), panel(panel_), real(real_) {
    // Without a selection there is no chart either, and StartPreview will then refuse.
    if (!real) return;
    real->AddRef();
    realContents = real->Contents();
    if (realContents) realContents->AddRef();
    // The states are saved before sorting is switched off, and RestoreSeriesStates later allows
    // sorting again. Between the two, a series keeps its place, which is what ties a saved state
    // to its series.
    SaveSeriesStates();
    if (CGSeriesList* list = realContents ? realContents->SeriesList() : nullptr;
        list && (list->ListFlags() & kSortBit))
        list->ClearListFlags(kSortBits);
    if (panel && (panel->PanelFlags() & kPanelDelaysCommands)) panel->AddDelayedCommand(this);
}

CGModalSelection::~CGModalSelection() {
    if (panel && !(state & kModalFailed)) {
        try {
            // An exception must not leave a destructor, so it is released here and the clean-up
            // goes on.
            panel->RemoveDelayedCommand(this);
        } catch (CException* e) {
            e->Release();
        }
    }
    // The preview ends while the references to the chart are still held, as ending it works on the
    // chart's series list and flags. The states restored next are those from the opening of the
    // dialog or, after Apply, the ones Apply saved anew.
    EndPreview();
    RestoreSeriesStates();
    ModalFlag(false);
    if (edited) edited->Release();
    if (realContents) realContents->Release();
    if (real) real->Release();
}

void CGModalSelection::EditObject(CObject* object) {
    // Once the copy exists its selection has been built, so a new object to edit would come too
    // late and is ignored.
    if (state & kModalStarted) return;
    // The new reference is taken before the old one is given back, so passing the same object
    // again cannot destroy it.
    if (object) object->AddRef();
    if (edited) edited->Release();
    edited = object;
}

// ---- the series ----

void CGModalSelection::SaveSeriesStates() {
    savedStates.clear();
    CGSeriesList* list = realContents ? realContents->SeriesList() : nullptr;
    for (int16_t i = 1; list && i <= list->Count(); ++i)
        if (CGSeries* series = list->QuickGetCGSeries(i, kSeriesMain))
            savedStates.push_back(series->DisplayState());
}

void CGModalSelection::RestoreSeriesStates() {
    CGSeriesList* list = realContents ? realContents->SeriesList() : nullptr;
    if (!list) return;
    // The list may have grown or shrunk since the save; only places present in both are restored.
    // With 5 saved states and 4 series now, the first 4 are used.
    const int16_t n = std::min<int16_t>(list->Count(), static_cast<int16_t>(savedStates.size()));
    for (int16_t i = 1; i <= n; ++i)
        if (CGSeries* series = list->QuickGetCGSeries(i, kSeriesMain))
            series->SetDisplayState(savedStates[static_cast<size_t>(i - 1)]);
    // Sorting is allowed again.
    list->SetListFlags(kSortBit);
}

void CGModalSelection::ModalFlag(bool on) {
    if (!realContents) return;
    const uint16_t flags = realContents->DisplayFlags();
    realContents->SetDisplayFlags(
        static_cast<uint16_t>(on ? flags | kDisplayModalEditing : flags & ~kDisplayModalEditing));
}

// ---- the preview ----

bool CGModalSelection::StartPreview() {
    if (state & kModalStarted) return true;
    // After a failure or after Apply the answer stays false, so a late question from a control
    // does not bring up a second copy.
    if ((state & (kModalFailed | kModalEnded)) || !realContents) return false;
    CGContents* made = nullptr;
    try {
        // A copy of the chart in the chart's document, made as a plain copy.
        TClonePB block;
        made = static_cast<CGContents*>(realContents->Clone(&block));
        if (!made) ThrowError(kStatusCgNoPreview);
        if (!made->ChartDocument()) made->SetChartDocument(realContents->ChartDocument());
        // The axes must be in their slots before the tokens are added and before the copy is laid
        // out.
        TakeAxisSlots(realContents, made);
        // What is selected in the chart is selected in the copy.
        SetContents(made);
        // An object given to EditObject takes the place of the selection: only its counterpart is
        // selected in the copy, without a part code.
        if (edited)
            AddToken(CopyOf(edited, realContents, made), nullptr);
        else
            for (const TToken& token : real->Tokens())
                AddToken(CopyOf(token.Object(), realContents, made), token.PartCode());
    } catch (CException* e) {
        // The exception may come before or after the copy was made; a half-prepared copy is
        // released here. The failed bit is set before the exception passes on, so later calls find
        // it and do not try again.
        if (made) {
            made->SeriesList()->CheckAllSeriesToContentsLinks();
            made->Release();
        }
        SetContents(nullptr);
        state |= kModalFailed;
        throw;
    }
    // The member is set only after each step that may throw in the block above has passed, so a
    // failed start leaves no copy behind in it.
    clone = made;
    ModalFlag(true);
    // The copy sorts its series, and is laid out at once.
    clone->SeriesList()->SetListFlags(kSortBit);
    clone->InvalidateCache(true, true);
    state |= kModalStarted;
    return true;
}

void CGModalSelection::EndPreview() {
    // After a failed start the copy has already been released, so only the chart's flag is left to
    // clear.
    if (state & kModalFailed) {
        ModalFlag(false);
        return;
    }
    if (state & kModalStarted) {
        // The ended bit is set before the change is announced: whoever asks for the preview's
        // series list in answer is told there is none and does not get hold of a copy about to go.
        state |= kModalEnded;
        Changed(kPropCgPreviewSeriesList, false);
        // The tokens name objects of the copy, so they go before it does. The member is cleared
        // before the release as well, so nothing called from there can reach the copy through it.
        // A second call finds the started bit gone and only clears the chart's flag.
        Empty();
        SetContents(nullptr);
        CGContents* copy = clone;
        clone = nullptr;
        state &= static_cast<uint16_t>(~kModalStarted);
        if (copy) copy->Release();
        if (realContents) realContents->SeriesList()->CheckAllSeriesToContentsLinks();
    }
    ModalFlag(false);
}

// ---- asking and setting through the preview ----

int32_t CGModalSelection::AskSelected(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    // The empty selection stands for the chart area.
    std::vector<TToken> tokens = Tokens();
    // The loop runs over a copy of the token list, so an object that changes the selection while
    // answering does not disturb it.
    if (tokens.empty() && clone) tokens.emplace_back(clone->SelObject(), nullptr);
    int32_t answer = kStatusNotHandled;
    bool first = true;
    for (const TToken& token : tokens) {
        CObject* object = token.Object();
        if (!object) continue;
        TValue one;
        // A parameter from the caller wins over the part code of the token.
        answer = object->GetProperty(tag, &one, parameter ? parameter : token.PartCode(), flag);
        // The first error ends the question, even if earlier objects have answered.
        if (answer < 0) return answer;
        if (first && out) out->Set(&one, true);
        // Objects that answer differently have no common value.
        if (!first && out && !one.Equal(*out)) {
            // Two objects that answer 1 and 2 give an empty value with a good status, so a control
            // can show "mixed"; 1 and 1 give 1.
            out->Set(kTypeEmpty, 0);
            return answer;
        }
        first = false;
    }
    // With no object to ask, the answer is still "not handled" and the base class gets the
    // question.
    if (answer == kStatusNotHandled) return CGSelection::GetProperty(tag, out, parameter, flag);
    return answer;
}

int32_t CGModalSelection::SetOnSelected(uint32_t tag, const TValue* value,
                                        const TValue* parameter) {
    std::vector<TToken> tokens = Tokens();
    if (tokens.empty() && clone) tokens.emplace_back(clone->SelObject(), nullptr);
    int32_t answer = kStatusNotHandled;
    int32_t changed = 0;
    for (const TToken& token : tokens) {
        CObject* object = token.Object();
        if (!object) continue;
        answer = object->SetProperty(tag, value, parameter ? parameter : token.PartCode());
        // Unlike asking, setting goes on after an error. If the first object changes and the
        // second fails, the result is still "changed", and SetAndRecord then records the value.
        if (answer > 0) changed = answer;
    }
    if (answer == kStatusNotHandled) return CGSelection::SetProperty(tag, value, parameter);
    return changed > 0 ? changed : answer;
}

void CGModalSelection::Record(uint32_t tag, const TValue* value, const TValue* parameter) {
    TValue copy;
    if (value) copy.Set(const_cast<TValue*>(value), true);
    if (NamesProperty(parameter)) {
        // A change with a named parameter is wrapped in a record of two elements: the value under
        // the property's own tag, and the name under kElemCgChangeParameter. GetProperty and
        // SendPending unwrap it by the same two keys.
        TRecord change(kRecordCgParameterChange, 2);
        change.AddElement(tag, &copy, true);
        TValue named;
        named.Set(const_cast<TValue*>(parameter), true);
        change.AddElement(kElemCgChangeParameter, &named, true);
        pending.SetElement(tag, &change, true);
    } else {
        // Only the value is kept; the part codes are taken from the chart's selected tokens when
        // the change is sent.
        pending.SetElement(tag, &copy, true);
    }
    state |= kModalPending;
    // The dialog's controls show the change.
    Changed(tag, false);
}

int32_t CGModalSelection::SetAndRecord(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t answer = SetOnSelected(tag, value, parameter);
    // Only a positive answer, a real change, is recorded. A value the objects refused or already
    // had is not sent to the chart.
    if (answer > 0) Record(tag, value, parameter);
    return answer;
}

int32_t CGModalSelection::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                      bool flag) {
    // Answered before StartPreview, so asking for the series list does not by itself make a copy.
    if (tag == kPropCgPreviewSeriesList) {
        if ((state & kModalEnded) || !clone) return kCgNoSmallTextPart;
        if (out) out->Set(clone->SeriesList(), kCGSeriesListClassTag);
        return 0;
    }
    if (!StartPreview()) return kStatusCgNoPreview;
    switch (tag) {
    case kPropCgFormulaText:
    case kPropCgNamedValue:
        if (NamesProperty(parameter)) {
            // SetProperty may only have collected this change without setting it in the copy, so
            // the pending record is searched first. The entry counts only if it was made for the
            // same named property; otherwise the copy is asked.
            TempRef<TValue> kept(pending.LookupElement(tag));
            if (kept && kept->RecordType() == kRecordCgParameterChange) {
                const auto* change =
                    static_cast<const TRecord*>(static_cast<TSimpleValue*>(kept.Get()));
                TempRef<TValue> named(change->LookupElement(kElemCgChangeParameter));
                TempRef<TValue> value(change->LookupElement(tag));
                if (named && value && named->Equal(*parameter)) {
                    if (out) out->Set(value.Get(), true);
                    return 0;
                }
            }
        }
        return AskSelected(tag, out, parameter, flag);
    case kPropCgObjectIndex:
    case kPropCgObjectIndexToo:
    case kPropCgSelectedParts:
    case kPropCgSelectedParts2:
    case kPropCgSelectedParts3:
    case kPropCgSelectedParts4: {
        if (flag) return kStatusCgNoList;
        const int32_t answer = CGSelection::GetProperty(tag, out, parameter, false);
        // The chart's own selection is asked the same, so that its index stays in step.
        TValue ignored;
        // The answer is thrown away; the call is made for its effect on the chart's selection.
        if (real) real->GetProperty(tag, &ignored, parameter, false);
        return answer;
    }
    case kPropCgMainSelection:
    case kPropCgMainSelectionToo:
    case kPropCgSubSelection:
        if (flag) return kStatusCgNoList;
        return CGSelection::GetProperty(tag, out, parameter, false);
    default:
        return AskSelected(tag, out, parameter, flag);
    }
}

int32_t CGModalSelection::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // The call in which the preview fails passes the exception on; later settings are answered 0,
    // "nothing changed", so that the dialog's controls do not each report the failure again.
    if (!StartPreview()) return (state & kModalFailed) ? 0 : kStatusCgNoPreview;
    switch (tag) {
    case kPropCgPreviewSeriesList:
    case kPropCgObjectIndex:
    case kPropCgObjectIndexToo:
        // These concern the dialog's own selection only: nothing is recorded and the chart is not
        // told.
        return CGSelection::SetProperty(tag, value, parameter);
    case kPropCgFormulaText:
    case kPropCgNamedValue:
        if (NamesProperty(parameter)) {
            // A property the selection knows only collects the value; the preview keeps its own.
            TValue probe;
            // The parameter's payload is the tag of the property the formula or name belongs to.
            // The question after it is a probe: any answer that is not an error shows that the
            // selection knows the property.
            const uint32_t named = static_cast<uint32_t>(parameter->payload);
            if (AskSelected(named, &probe, nullptr, false) >= 0) {
                Record(tag, value, parameter);
                return kCgChanged;
            }
        }
        return SetAndRecord(tag, value, parameter);
    case kPropAxisCrossing: {
        const int32_t answer = SetAndRecord(tag, value, parameter);
        if (answer > 0) DataSignCheck(true);
        return answer;
    }
    case kPropAxisCrossingValue: {
        TValue before;
        // Setting a crossing value may also switch the axis to crossing at a value. The kind of
        // crossing is compared before and after, and the check looks at that mode only if it has
        // just changed, so typing another value in the same mode does not bring the caution again.
        AskSelected(kPropAxisCrossing, &before, nullptr, false);
        const int32_t answer = SetAndRecord(tag, value, parameter);
        TValue after;
        AskSelected(kPropAxisCrossing, &after, nullptr, false);
        if (answer > 0) DataSignCheck(!after.Equal(before));
        return answer;
    }
    case kPropCgMainSelection:
    case kPropCgMainSelectionToo:
    case kPropCgSubSelection: {
        // Choosing objects in the dialog chooses them in the preview and in the chart.
        const int32_t answer = CGSelection::SetProperty(tag, value, parameter);
        // The chart's selection follows only when the copy's selection accepted the choice. They
        // must agree, because the pending changes are later sent to what is selected in the chart.
        if (answer >= 0 && real) real->SetProperty(tag, value, parameter);
        return answer;
    }
    default:
        return SetAndRecord(tag, value, parameter);
    }
}

// ---- the data-sign check ----

void CGModalSelection::DataSignCheck(bool withValue) {
    CGType* type = clone ? clone->GetType() : nullptr;
    CGScaler* categories = type ? type->Axis(1) : nullptr;
    CGScaler* values = type ? type->Axis(2) : nullptr;
    // The check concerns a category axis in slot 1 with a value axis in slot 2, and only while
    // that value axis is among the selected objects.
    if (!categories || !values || !categories->IsCategoryAxis() || !ContainsObject(values)) return;
    bool bars = false, nonNegative = false, negative = false;
    CGSeriesList* list = clone->SeriesList();
    CGSeriesList* own = realContents->SeriesList();
    for (int16_t i = 1; i <= list->CountSeries(kBothGroups); ++i) {
        CGSeries* series = list->QuickGetCGSeries(i, kSeriesMain);
        // Shown by bars or areas. The copy chooses its displayers when it is first drawn: until
        // then the chart's series of the same order number tells how the series is shown (the
        // two lists need not stand in one order while the copy's series have no displayers).
        CGDisplayer* displayer = series ? series->CurrentDisplayer() : nullptr;
        for (int16_t k = 1; series && !displayer && k <= own->CountSeries(kBothGroups); ++k)
            if (CGSeries* mine = own->QuickGetCGSeries(k, kSeriesMain);
                mine && mine->OrderNr() == series->OrderNr())
                displayer = mine->CurrentDisplayer();
        if (!series || !(CObject::IsA(displayer, kCGBarDisplayerClassTag) ||
                         CObject::IsA(displayer, kCGBarAreaDisplayerClassTag)))
            continue;
        bars = true;
        CGValueList* y = series->GetValueList(kListTagY, false);
        for (int32_t j = 1; y && j <= y->Count(); ++j) {
            double v = 0;
            // Entries without a number and NaN count for neither sign; a zero counts as not
            // negative.
            if (y->GetNumAt(j, &v, values) == 0 || std::isnan(v)) continue;
            if (v >= 0)
                nonNegative = true;
            else
                negative = true;
        }
    }
    if (!bars) return;
    TValue zeroBaseValue;
    if (AskSelected(kPropAxisZeroBaseCrossing, &zeroBaseValue, nullptr, false) < 0) return;
    const bool zeroBase = zeroBaseValue.GetBoolean();
    const uint32_t mode = values->Flags() & kScalerCrossingModes;
    const bool a = mode == kScalerCrossAtZero, b = mode == kScalerCrossAtMinimum,
               c = mode == kScalerCrossAtMaximum, d = withValue && mode == kScalerCrossAtValue;
    // The bits under the mask are compared as one mode, so at most one of the four holds. Crossing
    // at a value counts only when the caller asked for it.
    if (!(a || b || c || d)) return;
    int32_t caution = 0;
    // With values 3 and -2, crossing at the minimum and no zero base, the caution for both signs
    // is chosen. With 3 and 5, crossing at the maximum and a zero base, it is the caution for the
    // maximum.
    if (nonNegative && negative) {
        if (!zeroBase && (b || c || d)) caution = kCgCautionBothSigns;
    } else if (nonNegative) {
        if (zeroBase && c) caution = kCgCautionCrossAtMaximum;
    } else if (negative) {
        if (zeroBase && b) caution = kCgCautionCrossAtMinimum;
    }
    if (!caution) return;
    if (gApplication) {
        TToken context(this, nullptr);
        gApplication->CautionUser(kCgCautionList, caution, CgModuleDomain(), nullptr, this,
                                  &context);
    }
    // The setting is turned round whether or not the caution could be shown. It goes through
    // SetAndRecord, so the copy shows it at once and Apply sends it along with the change that
    // caused it.
    TValue negated(kTypeBoolean, zeroBase ? 0u : 1u);
    SetAndRecord(kPropAxisZeroBaseCrossing, &negated, nullptr);
}

// ---- confirming ----

void CGModalSelection::SendPending(uint32_t tag, TValue* value) {
    TValue* sent = value;
    TempRef<TValue> named;
    TempRef<TValue> recorded;
    if (value->RecordType() == kRecordCgParameterChange) {
        const auto* change = static_cast<const TRecord*>(static_cast<TSimpleValue*>(value));
        named.Attach(change->LookupElement(kElemCgChangeParameter));
        recorded.Attach(change->LookupElement(tag));
        // A wrapped change without its value cannot be sent and is passed over.
        if (!recorded) return;
        sent = recorded.Get();
    }
    // The targets are objects of the chart, not this selection's own tokens, which name objects of
    // the copy. An empty selection falls back to the chart area, just as asking and setting do.
    std::vector<TToken> targets;
    if (edited)
        targets.emplace_back(edited, nullptr);
    else
        targets = real->Tokens();
    if (targets.empty()) targets.emplace_back(realContents->SelObject(), nullptr);
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    for (const TToken& target : targets) {
        CObject* object = target.Object();
        if (!object) continue;
        // A named property takes the place of the part code as the token's parameter.
        TToken property(object, tag, named ? named.Get() : target.PartCode());
        TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
        message->SetElement(kElemDirectObject, &property, true);
        message->SetElement(kElemSetDataValue, sent, true);
        // Without a dispatcher the object gets the message directly, so the change is still made,
        // but without the posting flags.
        if (dispatcher)
            dispatcher->PostMessage(message.Get(), object, nullptr, kApplyPostFlags);
        else
            object->Message(message.Get());
    }
}

int32_t CGModalSelection::Apply(TMessage* message) {
    // A query only asks whether the message is handled, so nothing may be sent or closed.
    if (message && message->IsQuery()) return 0;
    if ((state & kModalPending) && real && realContents) {
        // The chart is told of the coming change before the first message goes out.
        realContents->WantChange();
        const int32_t n = PendingCount();
        {
            // What the dialog changed is undone as one step.
            TUndoGroup group;
            for (int32_t i = 1; i <= n; ++i) {
                uint32_t tag = 0;
                TempRef<TValue> value(pending.NthElement(i, &tag));
                if (value) SendPending(tag, value.Get());
            }
        }
        // The record is emptied and its bit cleared together, so a second Apply does not send the
        // changes again.
        pending.SetRecord(kTypeRecord, 0);
        state &= static_cast<uint16_t>(~kModalPending);
    }
    if ((state & kModalStarted) && realContents) {
        CGSeriesList* list = realContents->SeriesList();
        list->CheckAllSeriesToContentsLinks();
        // Sorting is allowed while the series are marked dirty and then switched off again; the
        // destructor finally allows it for good.
        list->SetListFlags(kSortBit);
        realContents->SetSeriesAllDirty();
        if (list->ListFlags() & kSortBit) list->ClearListFlags(kSortBits);
    }
    // The states are saved anew after the changes were sent. Without this the destructor would put
    // back the states from before the dialog and undo part of what was just confirmed.
    SaveSeriesStates();
    // The preview ends even when nothing was pending, and the ended bit keeps this object from
    // starting another.
    EndPreview();
    return 0;
}

int32_t CGModalSelection::SelectAllMsg(TMessage* message) {
    if (message && message->IsQuery()) return 0;
    if (!StartPreview()) return kStatusCgNoPreview;
    if (realContents && real) {
        // Both selections are extended, the chart's and then the copy's, so that the confirmed
        // changes go to the same objects the preview showed. Each is bracketed as one change.
        real->BeginChange();
        realContents->SelObjectsInd()->SelectAll(real);
        real->EndChange();
    }
    BeginChange();
    if (clone) clone->SelObjectsInd()->SelectAll(this);
    EndChange();
    return 0;
}
