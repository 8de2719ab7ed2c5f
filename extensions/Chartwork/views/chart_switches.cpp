#include "extensions/Chartwork/views/chart_switches.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/views/chart_dialog_commands.h"
#include "extensions/Chartwork/views/gallery_command.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include <algorithm>
#include <vector>

namespace {

// Whether the axis's title is shown: the placement of the title at the first position in the
// flat modes, the title switch of its positions in 3D.
constexpr uint32_t kPlaceHidden = 0x48696465; // 'Hide'
// The display modes the switch goes between: flat (or flat with depth) and 3D (full, or one
// layer where the chart's kind has only that).
constexpr uint32_t kMode2D = 0x32442020;         // '2D  '
constexpr uint32_t kMode2DDepth = 0x32444465;    // '2DDe'
constexpr uint32_t kMode3DOneLayer = 0x33446F4C; // '3DoL'
constexpr uint32_t kMode3D = 0x33442020;         // '3D  '
// The series groups the label switch counts: main and overlay.
constexpr int kLabelSeriesBothGroups = 3;

bool FlatChart(const CGContents* chart) {
    return chart && (chart->DisplayFlags() & (kDisplay2D | kDisplay2DDepth));
}

// The module's text a new title starts with.
TValue DefaultTitle() {
    TempRef<CStr> text;
    text.Attach(CgNewModuleString(kCgNameStrings, kCgDefaultTitleString));
    TValue value;
    if (text.Get()) value.Set(text.Get(), kTypeCStr);
    return value;
}

bool HasText(CGSelObject* owner) {
    TValue text;
    if (owner->GetProperty(kPropCgTitleText, &text, nullptr, true) < 0 || text.IsEmpty())
        return false;
    TempRef<CStr> string(text.AcquireStr());
    return string && !string->ToUTF16().empty();
}

// The series the label switch works on: those selected in the chart (by themselves or by one of
// their values), else every series of it.
std::vector<CGSeries*> LabelledSeries(CGContents* chart) {
    std::vector<CGSeries*> found;
    CGSelection* selection = chart->GetSelection(0, nullptr);
    if (selection)
        for (const TToken& token : selection->Tokens())
            if (CObject::IsA(token.Object(), kCGSeriesClassTag)) {
                auto* series = static_cast<CGSeries*>(token.Object());
                if (std::find(found.begin(), found.end(), series) == found.end())
                    found.push_back(series);
            }
    if (!found.empty()) return found;
    for (int32_t i = 1; i <= chart->CountSeries(kLabelSeriesBothGroups); ++i)
        if (CGSeries* series = chart->QuickGetCGSeries(i, kLabelSeriesBothGroups))
            found.push_back(series);
    return found;
}

} // namespace

uint32_t CgLabelPlaceFor(CGSeries* series) {
    static constexpr uint32_t kOrder[] = {kCommonLabelOver, kCommonLabelAt, kCommonLabelMiddle,
                                          kCommonLabelUnder, kCommonLabelNearAxis};
    CGDisplayer* displayer = series ? series->Displayer() : nullptr;
    const uint32_t drawn = displayer ? displayer->Features() & kDispLabelBits : 0;
    for (const uint32_t place : kOrder)
        if (drawn & place) return place;
    return kCommonLabelOver;
}

void CgSwitchValueLabels(CGContents* chart) {
    if (!chart) return;
    const std::vector<CGSeries*> targets = LabelledSeries(chart);
    if (targets.empty()) return;
    const bool shown = std::any_of(targets.begin(), targets.end(),
                                   [](CGSeries* s) { return s->LabelPlacement() != 0; });
    TUndoGroup group;
    for (CGSeries* series : targets) {
        uint32_t place = shown ? 0 : CgLabelPlaceFor(series);
        TValue placeTag;
        ReadPropValueLabelPos(&placeTag, &place, true);
        CGPostSetData(series, kPropCgLabelPlacement, &placeTag);
        if (shown || series->LabelKind() != kCommonLabelFormula) continue;
        CGValueList* texts = series->ValueList(kListTagLabelTexts);
        if (texts && texts->Formula() != 0) continue;
        uint32_t kind = kCommonLabelValue;
        TValue kindTag;
        ReadPropValueLabelKind(&kindTag, &kind, true);
        CGPostSetData(series, kPropCgLabelContent, &kindTag);
    }
}

bool CgAxisTitleShown(CGScaler* axis) {
    if (!axis) return false;
    TValue shown;
    if (FlatChart(axis->Contents())) {
        // A place without a text shows nothing: the axis has no title yet.
        if (axis->TitlePart() == 0) return false;
        if (axis->GetProperty(kPropAxisTitlePlace, &shown, nullptr, true) < 0) return false;
        // A placement: a four-letter tag.
        return !shown.IsEmpty() && static_cast<uint32_t>(shown.payload) != kPlaceHidden;
    }
    return axis->GetProperty(kPropAxisTitleShown, &shown, nullptr, true) >= 0 && !shown.IsEmpty() &&
           shown.GetBoolean();
}

void CgSwitchChartTitle(CGContents* chart) {
    CGTitleHelper* title = chart ? chart->TitleHelper() : nullptr;
    if (!title) return;
    const bool shown = (chart->DisplayFlags() & kDisplayTitleShown) != 0;
    TUndoGroup group;
    // A title without a text starts with the default one.
    if (!shown && chart->ModuleDocument() && !HasText(title)) {
        const TValue text = DefaultTitle();
        if (!text.IsEmpty()) CGPostSetData(title, kPropCgTitleText, &text);
    }
    const TValue show(kTypeBoolean, shown ? 0u : 1u);
    CGPostSetData(title, kPropCgShown, &show);
}

void CgSwitchAxisTitle(CGScaler* axis) {
    if (!axis) return;
    TUndoGroup group;
    if (CgAxisTitleShown(axis)) {
        if (FlatChart(axis->Contents())) {
            const TValue hide(kTypeEnumeration, kPlaceHidden);
            CGPostSetData(axis, kPropAxisTitlePlace, &hide);
        } else {
            const TValue off(kTypeBoolean, 0u);
            CGPostSetData(axis, kPropAxisTitleShown, &off);
        }
        return;
    }
    // Setting the text shows it where no position shows one; without a text the default one.
    TValue text;
    if (!HasText(axis) || axis->GetProperty(kPropCgTitleText, &text, nullptr, true) < 0)
        text = DefaultTitle();
    if (FlatChart(axis->Contents())) {
        if (!text.IsEmpty()) CGPostSetData(axis, kPropCgTitleText, &text);
    } else {
        const TValue on(kTypeBoolean, 1u);
        CGPostSetData(axis, kPropAxisTitleShown, &on);
    }
}

uint32_t CgSwitched3DMode(const CGContents* chart) {
    const CGType* type = chart ? chart->GetType() : nullptr;
    if (!type) return 0;
    // A kind without a mode of the other side has no switch (an XY chart is never 3D).
    const uint16_t possible = CgPossibleDimensions(type);
    if (FlatChart(chart))
        return possible & kDisplay3D           ? kMode3D
               : possible & kDisplay3DOneLayer ? kMode3DOneLayer
                                               : 0;
    return possible & kDisplay2D ? kMode2D : possible & kDisplay2DDepth ? kMode2DDepth : 0;
}

void CgSwitch3D(CGContents* chart) {
    CGType* type = chart ? chart->GetType() : nullptr;
    const uint32_t target = CgSwitched3DMode(chart);
    if (!type || !target) return;
    const TValue mode(kTypeEnumeration, target);
    // Sent to the chart's kind, which answers the mode it had for the step's undo.
    CGPostSetData(type, kPropCgTypeDisplayMode, &mode);
}

int32_t ChartTitleMessage(TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    if (!chart || !chart->TitleHelper() || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitchChartTitle(chart);
    return 0;
}

int32_t AxisTitleMessage(TMessage* request, CObject* context) {
    CGScaler* axis = CgSelectedAxis(GalleryChartOf(context));
    if (!axis || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitchAxisTitle(axis);
    return 0;
}

int32_t Chart3DMessage(TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    if (!chart || !CgSwitched3DMode(chart) || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitch3D(chart);
    return 0;
}

int32_t ValueLabelsMessage(TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    if (!chart || chart->CountSeries(kLabelSeriesBothGroups) == 0 || !gApplication)
        return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitchValueLabels(chart);
    return 0;
}

namespace {

void ValueLabelsHandler(TMessage* message, uint32_t) {
    const int32_t answer = ValueLabelsMessage(message, nullptr);
    if (answer < 0) ThrowError(answer);
}

void Chart3DHandler(TMessage* message, uint32_t) {
    const int32_t answer = Chart3DMessage(message, nullptr);
    if (answer < 0) ThrowError(answer);
}

void ChartTitleHandler(TMessage* message, uint32_t) {
    const int32_t answer = ChartTitleMessage(message, nullptr);
    if (answer < 0) ThrowError(answer);
}

void AxisTitleHandler(TMessage* message, uint32_t) {
    const int32_t answer = AxisTitleMessage(message, nullptr);
    if (answer < 0) ThrowError(answer);
}

TMsgReg sChartTitleMessage(kMsgCgChartTitle, &ChartTitleHandler);
TMsgReg sChartTitleQuery(kMsgCgChartTitle | kMsgQueryBit, &ChartTitleHandler);
TMsgReg sAxisTitleMessage(kMsgCgAxisTitle, &AxisTitleHandler);
TMsgReg sAxisTitleQuery(kMsgCgAxisTitle | kMsgQueryBit, &AxisTitleHandler);
TMsgReg sValueLabelsMessage(kMsgCgValueLabels, &ValueLabelsHandler);
TMsgReg sValueLabelsQuery(kMsgCgValueLabels | kMsgQueryBit, &ValueLabelsHandler);
TMsgReg s3DChartMessage(kMsgCg3DChart, &Chart3DHandler);
TMsgReg s3DChartQuery(kMsgCg3DChart | kMsgQueryBit, &Chart3DHandler);

} // namespace
