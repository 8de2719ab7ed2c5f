/*
 * Builds the alignment window from its template and fills it in code with a container, the preview
 * and a push button whose command sends kMsgAlignApply to the preview. The menu message reaches
 * OpenAlignWindow through the dispatch entry, and a window that is already open is selected
 * instead of made again. Frames are worked out in whole points from the window's size, then turned
 * into fixed values. The window is shown once its contents are complete.
 */
#include "draw/drawings/align_window.h"

#include "components/commands/action_command.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "draw/drawings/align_view.h"
#include "runtime/application/application.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

namespace {

constexpr int32_t kTextTitle = 1;
constexpr int32_t kTextApply = 2;
// The window's room (points) when its template gives none, the margin round the preview, the
// button's size.
constexpr int32_t kDefaultWidth = 220;
constexpr int32_t kDefaultHeight = 220;
constexpr int32_t kMargin = 10;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 24;

CStr AlignText(int32_t index) {
    CStr text;
    TStringList(kStrListAlignWindow, nullptr).GetString(index, &text);
    return text;
}

TRect Frame(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return TRect(IntToFixed(left), IntToFixed(top), IntToFixed(right), IntToFixed(bottom));
}

void OpenAlignWindowMessage(TMessage* message, uint32_t) {
    // A query must not open the window.
    if (message->IsQuery()) return;
    OpenAlignWindow();
}

TMsgReg sOpenAlignWindowDispatch(kMsgOpenAlignWindow, &OpenAlignWindowMessage);

} // namespace

void OpenAlignWindow() {
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return;
    if (CObject* open = windows->FindWindow(kAlignWindowTemplate)) {
        windows->SelectWindow(open);
        return;
    }
    TempRef<CObject> made(windows->CreateWindow(kAlignWindowTemplate, nullptr));
    // The cast below relies on this class check.
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return;
    auto* window = static_cast<CWindow*>(made.Get());
    try {
        window->SetTitle(AlignText(kTextTitle));
        // Sizes are 16.16 fixed, so the shift drops the fraction: 300.5 gives 300, and 0 gives the
        // default.
        const int32_t width = window->Size().x > 0 ? window->Size().x >> 16 : kDefaultWidth;
        const int32_t height = window->Size().y > 0 ? window->Size().y >> 16 : kDefaultHeight;
        const TRect all = Frame(0, 0, width, height);
        auto* content = new CContainer(nullptr, window, &all, 0);
        content->Release(); // the window holds it
        // At 220 by 220 the button starts at 186, so the preview spans 10 to 210 across and 10 to
        // 176 down.
        const int32_t buttonTop = height - kMargin - kButtonHeight;
        const TRect preview = Frame(kMargin, kMargin, width - kMargin, buttonTop - kMargin);
        auto* view = new CAlignView(nullptr, content, &preview, 0);
        view->SetTag(kAlignPreviewTag);
        view->Release(); // the content holds it
        const CStr apply = AlignText(kTextApply);
        const TRect button =
            Frame(width - kMargin - kButtonWidth, buttonTop, width - kMargin, height - kMargin);
        TempRef<CPushButton> applyButton(new CPushButton(
            nullptr, content, &button, kAlignApplyButtonTag, nullptr, 0, &apply, 0, 0, 0));
        // The button sends the preview its apply message.
        TempRef<CActionCommand> command(
            new CActionCommand(0, view, 0, kMsgAlignApply, nullptr, kActionSynchronous));
        applyButton->SetCommand(command.Get());
        windows->ShowWindow(window);
    } catch (...) {
        // An unfinished window is closed before the error goes on to the caller.
        windows->CloseWindow(window);
        throw;
    }
}
