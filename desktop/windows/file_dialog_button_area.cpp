#include "desktop/windows/file_dialog_button_area.h"

#include <algorithm>

#include "components/commands/action_command.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"

namespace {

// The button area's measures in points: its height, the button's place and size.
constexpr int32_t kButtonAreaHeight = 36;
constexpr int32_t kButtonAreaMargin = 8;
constexpr int32_t kButtonAreaTop = 6;
constexpr int32_t kButtonWidth = 110;
constexpr int32_t kButtonHeight = 24;

} // namespace

CView* MakeFileDialogButtonArea(CObject* dialog, const CStr& title, uint32_t messageTag,
                                int32_t width) {
    // A container: the area holds the button as its sub-view.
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
