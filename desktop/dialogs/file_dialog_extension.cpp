#include "desktop/dialogs/file_dialog_extension.h"

#include <algorithm>

#include "components/commands/action_command.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"

namespace {

// The button area's measures in points: its height, the button's place and size.
constexpr int32_t kButtonAreaHeight = 36;
constexpr int32_t kButtonAreaMargin = 8;
constexpr int32_t kButtonAreaTop = 6;
constexpr int32_t kButtonWidth = 110;
constexpr int32_t kButtonHeight = 24;

} // namespace

TClass CWinFileDialogExtension::sClass(kCWinFileDialogExtensionClassTag,
                                       kCWinWindowBehaviorClassTag, 0,
                                       &CWinFileDialogExtension::RegisterClass);

CWinFileDialogExtension* CWinFileDialogExtension::Join(CView* view, HWND dialog) {
    TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
    auto* extension = new CWinFileDialogExtension(view, dialog, outer.Get());
    // The aggregate keeps the behaviour.
    extension->Release();
    return extension;
}

CWinFileDialogExtension::CWinFileDialogExtension(CView* view, HWND dialog, IVLUnknown* outer)
    : CWinWindowBehavior(view, 0, outer) {
    SetCanContainWinChilds();
    AddTo(view);
    // The dialog stays where the dialog manager put it among its siblings.
    SetWinWindow(dialog, true);
}

CWinFileDialogExtension::~CWinFileDialogExtension() {
    // The base destroys a window it still knows: this one belongs to the dialog.
    ClearWinWindow();
}

void CWinFileDialogExtension::CreateWinWindow(CView*) {}

void CWinFileDialogExtension::DestroyWinWindow(bool) {
    ClearWinWindow();
}

CWinFileDialogExtension* FileDialogExtensionOf(CView* view) {
    if (!view) return nullptr;
    return dynamic_cast<CWinFileDialogExtension*>(
        view->FindBehavior(kCWinFileDialogExtensionClassTag));
}

CView* MakeFileDialogButtonArea(CObject* dialog, const CStr& title, uint32_t messageTag,
                                int32_t width) {
    auto* area = new CContainer;
    area->SetSizeDirect(TPoint(IntToFixed(std::max(width, kButtonWidth + 2 * kButtonAreaMargin)),
                               IntToFixed(kButtonAreaHeight)));
    const TRect frame(IntToFixed(kButtonAreaMargin), IntToFixed(kButtonAreaTop),
                      IntToFixed(kButtonAreaMargin + kButtonWidth),
                      IntToFixed(kButtonAreaTop + kButtonHeight));
    TempRef<CPushButton> button(
        new CPushButton(nullptr, area, &frame, 0, nullptr, 0, &title, 0, 0, 0));
    // Sent at once: the dialog is modal and its options dialog opens over it.
    TempRef<CActionCommand> command(
        new CActionCommand(0, dialog, 0, messageTag, nullptr, kActionSynchronous | kCmdModalSafe));
    button->SetCommand(command.Get());
    return area;
}
