/*
 * Fills the sound window with a column of push buttons and keeps a second window from being opened
 * while one is open. OpenSoundWindow looks for the open window first and makes one from the
 * template only when there is none; AddSoundWindowButtons then builds one button for each entry of
 * kButtonCommands. A press does not touch a sound itself: it posts the button's command to the
 * selection of the document window in front.
 */
#include "extensions/Sound/view/sound_window.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Sound/contents/sound_contents.h"
#include "extensions/Sound/module_entry.h"
#include "extensions/Sound/selection/sound_selection.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/hooks/event_hooks.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <iterator>

namespace {

// The buttons, one below the other with a gap around them, in points.
constexpr int32_t kButtonGap = 10;
constexpr int32_t kButtonHeight = 24;
// The clear command as the menus send it.
constexpr uint32_t kMsgSndClearCommand = kMsgSndSelClear | 0x4u;

// The order here is the order in the window and in the string list: entry k stands at place k and
// takes string k + 2 as its title.
constexpr uint32_t kButtonCommands[] = {kMsgSndPlay, kMsgSndPause, kMsgSndStop, kMsgSndRecord,
                                        kMsgSndClearCommand};

// A button of the window: a press posts its command to the selection of the document window in
// front, as the Sound menu's commands reach it.
class CSoundWindowButton final : public CPushButton {
public:
    CSoundWindowButton(CView* parent, const TRect& frame, const CStr& title, uint32_t command)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, &title, 0, 0, 0), command(command) {}
    void Press(bool) override {
        CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
        if (!dispatcher) return;
        // The target is looked up at each press, because another document may have come to the
        // front since the window was opened. Without a document window or a selection in it, the
        // press does nothing.
        CObject* front = gDesktopTargets ? gDesktopTargets->FrontDocumentWindow() : nullptr;
        CObject* context = front ? gDesktopTargets->WindowContextTarget(front) : nullptr;
        CSelection* selection = CObject::IsA(context, kCContextTargetClassTag)
                                    ? static_cast<CContextTarget*>(context)->TopSelection()
                                    : nullptr;
        if (!selection) return;
        TempRef<TMessage> posted(new TMessage(command, nullptr));
        dispatcher->PostMessage(posted.Get(), selection, nullptr, kPostRecord);
    }

private:
    uint32_t command;
};

} // namespace

void AddSoundWindowButtons(CWindow* window) {
    if (!window) return;
    const TRect bounds = window->Bounds();
    const Fixed left = IntToFixed(kButtonGap);
    // Measured from the window's own left edge: bounds from 100 to 300 points give 190, and so
    // buttons 180 points wide.
    const Fixed right = bounds.right - bounds.left - IntToFixed(kButtonGap);
    for (int32_t k = 0; k < int32_t(std::size(kButtonCommands)); ++k) {
        // One button starts 34 points below the last: the tops lie at 10, 44, 78, 112 and 146
        // points.
        const Fixed top = IntToFixed(kButtonGap + k * (kButtonHeight + kButtonGap));
        const TRect frame(left, top, right, top + IntToFixed(kButtonHeight));
        // String 1 titles the window; the buttons' titles follow.
        TempRef<CStr> title(ResGetString(kSndWindowStrings, k + 2, nullptr, SndModuleDomain()));
        const CStr empty;
        TempRef<CSoundWindowButton> button(new CSoundWindowButton(
            window, frame, title ? *title.Get() : empty, kButtonCommands[k]));
    }
}

void OpenSoundWindow() {
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return;
    if (CObject* open = windows->FindWindow(kSndWindowTemplate)) {
        windows->SelectWindow(open);
        return;
    }
    TempRef<CObject> made(windows->CreateWindow(kSndWindowTemplate, nullptr));
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return;
    auto* window = static_cast<CWindow*>(made.Get());
    try {
        AddSoundWindowButtons(window);
        windows->ShowWindow(window);
    } catch (...) {
        // A window whose setup failed is closed before the exception goes on, so that the next
        // request does not find it and bring it to the front.
        windows->CloseWindow(window);
        throw;
    }
}
