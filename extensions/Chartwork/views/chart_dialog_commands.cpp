/*
 * Runs three modal chart dialogs, the 3D view, the column widths and the axis options, and
 * registers the messages that open them. The first two share one path: the dialog's controls act
 * on a modal selection while the window is open, and confirming applies it to the chart. The axis
 * options take a longer way: the axis is read into a plain struct, shown through a record and a
 * pop-up, read back, and compared with what was shown so that just the differences are set. In
 * both paths a cancelled window ends with the chart untouched. A command that finds no fitting
 * chart part answers kStatusNotAvailable, which lets the same code serve as the query for whether
 * the command applies.
 */
#include "extensions/Chartwork/views/chart_dialog_commands.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "desktop/windows/modal_window.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/modal_selection.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "extensions/Chartwork/types/xy_type.h"
#include "extensions/Chartwork/views/gallery_command.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/views/controls/controls.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Picks the object a dialog edits, and by answering null also decides that the dialog doesn't
// apply. The 3D view edits the chart itself, provided one of the two 3D display flags is set. The
// column widths belong to axis 1 of an xy type, and then just when it is a category axis whose
// kScalerSpacesColumns flag is set; a value axis in that place gives null.
CObject* ChartDialogSubject(uint32_t dialog, CGContents* chart) {
    if (!chart) return nullptr;
    if (dialog == kCg3DViewDialog)
        return (chart->DisplayFlags() & (kDisplay3DOneLayer | kDisplay3D)) ? chart : nullptr;
    if (dialog != kCgColumnWidthsDialog) return nullptr;
    CGType* type = chart->GetType();
    CGScaler* categories = type ? type->Axis(1) : nullptr;
    if (!CObject::IsA(type, kCGXYTypeClassTag) || !categories || !categories->IsCategoryAxis() ||
        !(categories->Flags() & kScalerSpacesColumns))
        return nullptr;
    return categories;
}

// Ties the window to the modal selection before it is used: the panel's commands go to that
// selection and not to the chart. The window must also be a CPanel, since the cast through CView
// is unchecked.
void CgPrepareChartDialog(CWindow* window, CGModalSelection* modal, uint32_t viewTag) {
    auto* panel = static_cast<CPanel*>(static_cast<CView*>(window));
    panel->SetPanelFlags(static_cast<uint16_t>(panel->PanelFlags() | kPanelDelaysCommands));
    panel->SetTargetAndMessage(modal, 0, 0);
    // Setup comes after the target is set, so the control is set up with the modal selection
    // already in place. A window without a control under this tag simply skips the step.
    CView* view = window->FindSubViewWithTag(viewTag, nullptr, kFindHiddenToo);
    if (CObject::IsA(view, kCControlClassTag)) static_cast<CControl*>(view)->Setup(0);
}

// Serves both the query and the command: a query stops once the subject is known and opens
// nothing. The caller gets 0 for a cancelled dialog as well as for an applied one.
int32_t ChartDialogMessage(uint32_t dialog, TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    CObject* subject = ChartDialogSubject(dialog, chart);
    if (!subject || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    // The chart has to outlive the modal window, during which other code can run. The reference
    // added here is the one the TempRef gives back on every return below.
    chart->AddRef();
    TempRef<CGContents> hold(chart);
    CGSelection* real = chart->GetSelection(1, nullptr);
    if (!real) return kStatusNotAvailable;
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    modal->EditObject(subject);
    const uint32_t viewTag =
        dialog == kCg3DViewDialog ? kCgPerspectiveViewTag : kCgColumnWidthViewTag;
    // The lambda captures a bare pointer, which is enough because modal keeps the object until
    // after AskWithWindow has returned.
    CGModalSelection* editing = modal.Get();
    const std::function<void(CWindow*)> prepare = [editing, viewTag](CWindow* w) {
        CgPrepareChartDialog(w, editing, viewTag);
    };
    const int32_t answer = AskWithWindow(dialog, nullptr, editing, nullptr, nullptr, &prepare);
    // Cancelled: the preview goes with the modal selection, the chart stays as it is.
    if (answer == kModalCancelAnswer) return 0;
    // Up to here the edits lived in the modal selection alone; this step carries them to the
    // chart.
    modal->Apply(nullptr);
    return 0;
}

// ---- the axis options ----

namespace {

// The dialog's texts, in the module's list 234: 5 to 11 its labels, then the scalings offered.
constexpr int16_t kAxisOptionsTexts = 234;
// Item numbers within list 234, so they must move together with the texts of that list.
constexpr int32_t kTextLinear = 12;
constexpr int32_t kTextLogarithmic = 13;
constexpr int32_t kTextTime = 14;
constexpr int32_t kTextDate = 15;
constexpr int32_t kTextByCategory = 16;
// The scalings the dialog offers, in the order of its pop-up.
constexpr uint32_t kOfferedScalings[] = {kCGScalingLinearClassTag, kCGScalingLogClassTag,
                                         kCGScalingTimeClassTag, kCGScalingDateClassTag};
// Runs parallel to kOfferedScalings: entry i here names the scaling at entry i there, so a change
// of order or length must be made in both.
constexpr int32_t kOfferedTexts[] = {kTextLinear, kTextLogarithmic, kTextTime, kTextDate};
// The tags of the dialog's views are the axis properties they show; the pop-up of the
// scalings stands in the place of the static text of the scaling property.
constexpr uint32_t kViewScaling = kPropAxisScaling;

// Attach takes over the reference of the new string; a string that can't be had gives an empty
// text.
std::u16string ModuleText(int32_t item) {
    TempRef<CStr> text;
    text.Attach(CgNewModuleString(kAxisOptionsTexts, item));
    return text.Get() ? text->ToUTF16() : std::u16string();
}

// A failed read and an empty value both count as "not told" and give the caller's default.
bool ReadBoolean(CGScaler* axis, uint32_t tag, bool otherwise) {
    TValue value;
    if (axis->GetProperty(tag, &value, nullptr, true) < 0 || value.IsEmpty()) return otherwise;
    return value.GetBoolean();
}

// NaN stands for a value the axis doesn't tell; PutText, TakeNumber and SetBound each treat it as
// nothing to show or set.
double ReadDouble(CGScaler* axis, uint32_t tag) {
    TValue value;
    if (axis->GetProperty(tag, &value, nullptr, true) < 0 || value.IsEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    return value.GetDouble();
}

// A number as the dialog's field shows it: the shortest text that reads back as the same value.
std::u16string NumberText(double v) {
    // NaN and infinity become an empty text, so an empty field compares equal to a value that was
    // never known.
    if (!std::isfinite(v)) return std::u16string();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::u16string(buffer, result.ptr);
}

// The number a field's text gives (a decimal comma read as a point); NaN for anything else.
double NumberOf(const std::u16string& text) {
    // Spaces are dropped wherever they stand, so "1 234,5" is read as 1234.5. A character outside
    // ASCII, a no-break space included, rejects the whole text.
    std::string narrow;
    for (const char16_t c : text) {
        if (c == u' ') continue;
        if (c > 0x7F) return std::numeric_limits<double>::quiet_NaN();
        narrow.push_back(c == u',' ? '.' : static_cast<char>(c));
    }
    double v = std::numeric_limits<double>::quiet_NaN();
    const char* end = narrow.data() + narrow.size();
    const auto result = std::from_chars(narrow.data(), end, v);
    // The number must use up the entire text: "1.234,5" turns into "1.234.5", parsing stops at the
    // second point, and the result is NaN. The finite test is needed because from_chars also
    // accepts "inf" and "nan".
    if (narrow.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(v))
        return std::numeric_limits<double>::quiet_NaN();
    return v;
}

void PutText(TRecord* record, uint32_t tag, double v) {
    if (!std::isfinite(v)) return; // the field stays a plain text: the axis tells no value
    TSafeObjPtr string(new CStr(NumberText(v).c_str()));
    TValue value(string.Get(), kCStrClassTag);
    record->SetElement(tag, &value, true);
}

// A missing element keeps the value that was shown, so a view the dialog lacks can't alter the
// axis.
bool TakeBoolean(const TRecord& record, uint32_t tag, bool otherwise) {
    TempRef<TValue> value(record.LookupElement(tag));
    return value ? value->GetBoolean() : otherwise;
}

// The field's value: its number when its text changed from the one shown; otherwise the value
// shown (so that an untouched field changes nothing, however it rounds).
double TakeNumber(const TRecord& record, uint32_t tag, double shown, bool* typed) {
    *typed = false;
    TempRef<TValue> value(record.LookupElement(tag));
    if (!value || value->Type() != kCStrClassTag) return shown;
    TempRef<CStr> string(value->AcquireStr());
    const std::u16string text = string ? string->ToUTF16() : std::u16string();
    // The comparison is between texts, not numbers. With 0.1 shown, "0.1" counts as untouched,
    // while "0,1" goes on to be parsed and counts as typed although the number is the same.
    if (text == NumberText(shown)) return shown;
    const double v = NumberOf(text);
    if (std::isnan(v)) return shown; // no number: the value stays
    *typed = true;
    return v;
}

} // namespace

// The elements carry the same property tags that CgConfirmedAxisOptions looks up afterwards. The
// scaling is left out, as it travels through the pop-up's choice.
TRecord CgAxisOptionsRecord(const TCgAxisOptions& o) {
    TRecord record;
    PutRecordBoolean(&record, kPropAxisMinAuto, o.minimumAuto);
    PutRecordBoolean(&record, kPropAxisMaxAuto, o.maximumAuto);
    PutRecordBoolean(&record, kPropAxisStepAuto, o.stepAuto);
    PutText(&record, kPropAxisMinimum, o.minimum);
    PutText(&record, kPropAxisMaximum, o.maximum);
    PutText(&record, kPropAxisStep, o.step);
    PutRecordBoolean(&record, kPropAxisMajorGrid, o.majorGrid);
    PutRecordBoolean(&record, kPropAxisMinorGrid, o.minorGrid);
    return record;
}

// Starts from the shown options, so whatever the record doesn't answer, the scaling among them,
// stays as it was. For each bound the typed number is looked at after its switch and overrules it:
// typing 50 as the maximum while "automatic" is still on gives maximumAuto false and maximum 50.
TCgAxisOptions CgConfirmedAxisOptions(const TRecord& record, const TCgAxisOptions& shown) {
    TCgAxisOptions o = shown;
    bool typed = false;
    o.minimumAuto = TakeBoolean(record, kPropAxisMinAuto, shown.minimumAuto);
    o.minimum = TakeNumber(record, kPropAxisMinimum, shown.minimum, &typed);
    if (typed) o.minimumAuto = false;
    o.maximumAuto = TakeBoolean(record, kPropAxisMaxAuto, shown.maximumAuto);
    o.maximum = TakeNumber(record, kPropAxisMaximum, shown.maximum, &typed);
    if (typed) o.maximumAuto = false;
    o.stepAuto = TakeBoolean(record, kPropAxisStepAuto, shown.stepAuto);
    o.step = TakeNumber(record, kPropAxisStep, shown.step, &typed);
    if (typed) o.stepAuto = false;
    o.majorGrid = TakeBoolean(record, kPropAxisMajorGrid, shown.majorGrid);
    o.minorGrid = TakeBoolean(record, kPropAxisMinorGrid, shown.minorGrid);
    return o;
}

namespace {

// A refused property leaves by exception, which skips the remaining settings and the Apply at the
// end of CgApplyAxisOptions.
void SetOn(CGModalSelection* modal, uint32_t tag, const TValue& value) {
    const int32_t answer = modal->SetProperty(tag, &value, nullptr);
    if (answer < 0) ThrowError(answer);
}

void SetBooleanOn(CGModalSelection* modal, uint32_t tag, bool on) {
    SetOn(modal, tag, TValue(kTypeBoolean, on ? 1u : 0u));
}

void SetDoubleOn(CGModalSelection* modal, uint32_t tag, double v) {
    TValue value;
    value.Set(kTypeDouble, &v, sizeof v, false);
    SetOn(modal, tag, value);
}

// One automatic value: switched on, fixed at a new value, or fixed where it stands.
void SetBound(CGModalSelection* modal, uint32_t autoTag, uint32_t valueTag, bool autoBefore,
              bool autoAfter, double before, double after) {
    // An automatic value ignores the number altogether; if it was automatic before too, nothing is
    // set.
    if (autoAfter) {
        if (!autoBefore) SetBooleanOn(modal, autoTag, true);
        return;
    }
    // The switch goes off first, so that undoing the two puts it back on after the value.
    if (autoBefore) SetBooleanOn(modal, autoTag, false);
    // An equal number is not set again, so switching "automatic" off alone fixes the bound where
    // it stands. A bound that was unknown (NaN) differs from any number, so a typed 5 is set.
    if (std::isfinite(after) && after != before) SetDoubleOn(modal, valueTag, after);
}

} // namespace

// The first axis in the order of the selection's tokens wins when several are selected. The
// pointer is borrowed, so AxisOptionsMessage adds its own reference.
CGScaler* CgSelectedAxis(CGContents* chart) {
    CGSelection* selection = chart ? chart->GetSelection(0, nullptr) : nullptr;
    if (!selection) return nullptr;
    for (const TToken& token : selection->Tokens())
        if (CObject::IsA(token.Object(), kCGScalerClassTag))
            return static_cast<CGScaler*>(token.Object());
    return nullptr;
}

// Unanswered switches read as automatic and unanswered grids as off. The scaling is taken over
// just when the axis tells one; AxisOptionsMessage treats scaling 0 as an axis of categories.
TCgAxisOptions CgReadAxisOptions(CGScaler* axis) {
    TCgAxisOptions o;
    if (!axis) return o;
    TValue scaling;
    if (axis->GetProperty(kPropAxisScaling, &scaling, nullptr, true) >= 0 && !scaling.IsEmpty())
        o.scaling = scaling.GetTag();
    o.minimumAuto = ReadBoolean(axis, kPropAxisMinAuto, true);
    o.maximumAuto = ReadBoolean(axis, kPropAxisMaxAuto, true);
    o.stepAuto = ReadBoolean(axis, kPropAxisStepAuto, true);
    o.minimum = ReadDouble(axis, kPropAxisMinimum);
    o.maximum = ReadDouble(axis, kPropAxisMaximum);
    o.step = ReadDouble(axis, kPropAxisStep);
    o.majorGrid = ReadBoolean(axis, kPropAxisMajorGrid, false);
    o.minorGrid = ReadBoolean(axis, kPropAxisMinorGrid, false);
    return o;
}

// Sets what differs between the two structs on the modal selection, the scaling ahead of the
// bounds so that these are set under the new one. Apply comes last and once, after every setting
// was accepted.
void CgApplyAxisOptions(CGModalSelection* modal, const TCgAxisOptions& shown,
                        const TCgAxisOptions& confirmed) {
    if (!modal) return;
    if (confirmed.scaling != 0 && confirmed.scaling != shown.scaling)
        SetOn(modal, kPropAxisScaling, TValue(kTypeTag, confirmed.scaling));
    SetBound(modal, kPropAxisMinAuto, kPropAxisMinimum, shown.minimumAuto, confirmed.minimumAuto,
             shown.minimum, confirmed.minimum);
    SetBound(modal, kPropAxisMaxAuto, kPropAxisMaximum, shown.maximumAuto, confirmed.maximumAuto,
             shown.maximum, confirmed.maximum);
    SetBound(modal, kPropAxisStepAuto, kPropAxisStep, shown.stepAuto, confirmed.stepAuto,
             shown.step, confirmed.step);
    if (confirmed.majorGrid != shown.majorGrid)
        SetBooleanOn(modal, kPropAxisMajorGrid, confirmed.majorGrid);
    if (confirmed.minorGrid != shown.minorGrid)
        SetBooleanOn(modal, kPropAxisMinorGrid, confirmed.minorGrid);
    modal->Apply(nullptr);
}

int32_t AxisOptionsMessage(TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    CGScaler* axis = CgSelectedAxis(chart);
    if (!axis || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    chart->AddRef();
    TempRef<CGContents> hold(chart);
    axis->AddRef();
    TempRef<CGScaler> holdAxis(axis);
    CGSelection* real = chart->GetSelection(1, nullptr);
    if (!real) return kStatusNotAvailable;
    // This snapshot both fills the dialog and serves as the base for comparison later, so it must
    // stay unchanged while the window is open.
    const TCgAxisOptions shown = CgReadAxisOptions(axis);
    TRecord answers = CgAxisOptionsRecord(shown);
    std::vector<TModalChoice> choices(1);
    choices[0].tag = kViewScaling;
    if (shown.scaling == 0) {
        // An axis of categories keeps its scaling.
        choices[0].choices = {ModuleText(kTextByCategory)};
    } else {
        for (size_t i = 0; i < std::size(kOfferedScalings); ++i) {
            choices[0].choices.push_back(ModuleText(kOfferedTexts[i]));
            // The choice counts from 1: a logarithmic axis, at index 1, is shown as choice 2, and
            // choice 2 is turned back into index 1 after the dialog.
            if (kOfferedScalings[i] == shown.scaling)
                choices[0].chosen = static_cast<int32_t>(i) + 1;
        }
    }
    // The record and the choices go in with the shown values and are read again afterwards for the
    // user's answers.
    const int32_t answer =
        AskWithWindow(kCgAxisOptionsDialog, nullptr, chart, &answers, &choices, nullptr);
    if (answer == kModalCancelAnswer) return 0;
    TCgAxisOptions confirmed = CgConfirmedAxisOptions(answers, shown);
    const int32_t chosen = choices[0].chosen;
    // The range test guards the array access, and the test for 0 keeps the "by category" entry,
    // which is also a first choice, from being taken for the linear scaling.
    if (shown.scaling != 0 && chosen >= 1 &&
        chosen <= static_cast<int32_t>(std::size(kOfferedScalings)))
        confirmed.scaling = kOfferedScalings[chosen - 1];
    // Tried on a preview first: a value the axis refuses leaves the chart as it was.
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    modal->EditObject(axis);
    CgApplyAxisOptions(modal.Get(), shown, confirmed);
    return 0;
}

namespace {

// The message functions report failure as a negative number; the handlers turn that into an
// exception for the dispatcher. They pass no context, leaving GalleryChartOf to find the chart
// without one.
void AxisOptionsHandler(TMessage* message, uint32_t) {
    const int32_t answer = AxisOptionsMessage(message, nullptr);
    if (answer < 0) ThrowError(answer);
}

void ViewHandler(TMessage* message, uint32_t) {
    const int32_t answer = ChartDialogMessage(kCg3DViewDialog, message, nullptr);
    if (answer < 0) ThrowError(answer);
}

void ColumnsHandler(TMessage* message, uint32_t) {
    const int32_t answer = ChartDialogMessage(kCgColumnWidthsDialog, message, nullptr);
    if (answer < 0) ThrowError(answer);
}

// These objects register the handlers as they are constructed, at static initialization. Each
// command is registered twice, plain and with the query bit, on the same handler; the message's
// IsQuery tells the two apart.
TMsgReg sViewMessage(kMsgCg3DViewDialog, &ViewHandler);
TMsgReg sViewQuery(kMsgCg3DViewDialog | kMsgQueryBit, &ViewHandler);
TMsgReg sColumnsMessage(kMsgCgColumnWidthsDialog, &ColumnsHandler);
TMsgReg sColumnsQuery(kMsgCgColumnWidthsDialog | kMsgQueryBit, &ColumnsHandler);
TMsgReg sAxisOptionsMessage(kMsgCgAxisOptionsDialog, &AxisOptionsHandler);
TMsgReg sAxisOptionsQuery(kMsgCgAxisOptionsDialog | kMsgQueryBit, &AxisOptionsHandler);

} // namespace
