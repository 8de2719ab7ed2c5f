#include "extensions/Chartwork/views/chart_dialog_commands.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "desktop/windows/modal_window.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/modal_selection.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/xy_type.h"
#include "extensions/Chartwork/views/gallery_command.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/views/controls/controls.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window.h"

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

void CgPrepareChartDialog(CWindow* window, CGModalSelection* modal, uint32_t viewTag) {
    auto* panel = static_cast<CPanel*>(static_cast<CView*>(window));
    panel->SetPanelFlags(static_cast<uint16_t>(panel->PanelFlags() | kPanelDelaysCommands));
    panel->SetTargetAndMessage(modal, 0, 0);
    CView* view = window->FindSubViewWithTag(viewTag, nullptr, kFindHiddenToo);
    if (CObject::IsA(view, kCControlClassTag)) static_cast<CControl*>(view)->Setup(0);
}

int32_t ChartDialogMessage(uint32_t dialog, TMessage* request, CObject* context) {
    CGContents* chart = GalleryChartOf(context);
    CObject* subject = ChartDialogSubject(dialog, chart);
    if (!subject || !gApplication) return kStatusNotAvailable;
    if (request && request->IsQuery()) return 0;
    chart->AddRef();
    TempRef<CGContents> hold(chart);
    CGSelection* real = chart->GetSelection(1, nullptr);
    if (!real) return kStatusNotAvailable;
    TempRef<CGModalSelection> modal(new CGModalSelection(real, nullptr));
    modal->EditObject(subject);
    const uint32_t viewTag =
        dialog == kCg3DViewDialog ? kCgPerspectiveViewTag : kCgColumnWidthViewTag;
    CGModalSelection* editing = modal.Get();
    const std::function<void(CWindow*)> prepare = [editing, viewTag](CWindow* w) {
        CgPrepareChartDialog(w, editing, viewTag);
    };
    const int32_t answer = AskWithWindow(dialog, nullptr, editing, nullptr, nullptr, &prepare);
    // Cancelled: the preview goes with the modal selection, the chart stays as it is.
    if (answer == kModalCancelAnswer) return 0;
    modal->Apply(nullptr);
    return 0;
}

namespace {

void ViewHandler(TMessage* message, uint32_t) {
    const int32_t answer = ChartDialogMessage(kCg3DViewDialog, message, nullptr);
    if (answer < 0) ThrowError(answer);
}

void ColumnsHandler(TMessage* message, uint32_t) {
    const int32_t answer = ChartDialogMessage(kCgColumnWidthsDialog, message, nullptr);
    if (answer < 0) ThrowError(answer);
}

TMsgReg sViewMessage(kMsgCg3DViewDialog, &ViewHandler);
TMsgReg sViewQuery(kMsgCg3DViewDialog | kMsgQueryBit, &ViewHandler);
TMsgReg sColumnsMessage(kMsgCgColumnWidthsDialog, &ColumnsHandler);
TMsgReg sColumnsQuery(kMsgCgColumnWidthsDialog | kMsgQueryBit, &ColumnsHandler);

} // namespace
