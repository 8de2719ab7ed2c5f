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
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/views/chart_dialog_commands.h"
#include "extensions/Chartwork/views/gallery_command.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

namespace {

// Whether the axis's title is shown: the placement of the title at the first position in the
// flat modes, the title switch of its positions in 3D.
constexpr uint32_t kPlaceHidden = 0x48696465; // 'Hide'
// The display modes the switch goes between: flat and full 3D.
constexpr uint32_t kMode2D = 0x32442020; // '2D  '
constexpr uint32_t kMode3D = 0x33442020; // '3D  '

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

} // namespace

bool CgAxisTitleShown(CGScaler* axis) {
    if (!axis) return false;
    TValue shown;
    if (FlatChart(axis->Contents())) {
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

void CgSwitch3D(CGContents* chart) {
    CGType* type = chart ? chart->GetType() : nullptr;
    if (!type) return;
    const bool flat = FlatChart(chart);
    const TValue mode(kTypeEnumeration, flat ? kMode3D : kMode2D);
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
    if (!chart || !chart->GetType() || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    CgSwitch3D(chart);
    return 0;
}

namespace {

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
TMsgReg s3DChartMessage(kMsgCg3DChart, &Chart3DHandler);
TMsgReg s3DChartQuery(kMsgCg3DChart | kMsgQueryBit, &Chart3DHandler);

} // namespace
