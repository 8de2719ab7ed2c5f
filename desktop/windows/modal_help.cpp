/*
 * Keeps a hint and a help text for each host control and shows them in one shared tool tip or in a
 * help balloon. Controls are noted first, then the tip is made from those entries; after that the
 * message loop passes its messages through Take, and WM_HELP arrives at Help. Both ways to a
 * balloon end in ShowBalloon, which finds the entry by the control's handle.
 */
#include "desktop/windows/modal_help.h"

#include "desktop/services/module_file.h"
#include "desktop/windows/help_balloon.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/tool_tip_messages.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "ui/views/view_template.h"

TModalHelp::~TModalHelp() {
    // The tip is owned by the dialog's window and goes with it, so the handle may already be dead
    // here.
    if (tip && IsWindow(tip)) DestroyWindow(tip);
}

void TModalHelp::Note(HWND control, CView* view) {
    if (!control || !view) return;
    TEntry entry{control, ViewHelpString(view, kPropStatusHelp),
                 ViewHelpString(view, kPropToolTip)};
    // A view with a hint but no text is dropped too, so a kept entry has a text.
    if (entry.text.empty()) return;
    entries.push_back(std::move(entry));
}

void TModalHelp::MakeTips(HWND host) {
    // Once the tip exists a further call adds nothing: controls noted later get no tool.
    if (tip || !host) return;
    bool hints = false;
    for (const TEntry& entry : entries)
        hints = hints || !entry.hint.empty();
    if (!hints) return;
    tip = CreateWindowExW(0, kToolTipClass, u"", kWSPopup | kTTSAlwaysTip, 0, 0, 0, 0, host,
                          nullptr, gActInstance, nullptr);
    if (!tip) return; // the dialog works without hints
    for (TEntry& entry : entries) {
        if (entry.hint.empty()) continue;
        TOOLINFOW tool;
        tool.cbSize = kToolInfoSize;
        // The tool is named by its window handle, so it covers the whole control without a
        // rectangle.
        tool.uFlags = kTTFIdIsHwnd;
        tool.hwnd = host;
        tool.uId = reinterpret_cast<uintptr_t>(entry.control);
        tool.lpszText = entry.hint.data();
        SendMessageW(tip, kTTMAddToolW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

bool TModalHelp::Take(HWND host, const MSG& message) {
    const bool ours = message.hwnd && (message.hwnd == host || IsChild(host, message.hwnd));
    if (tip && ours && message.message >= kWMMouseFirst && message.message <= kWMMouseLast) {
        MSG relayed = message;
        SendMessageW(tip, kTTMRelayEvent, 0, reinterpret_cast<LPARAM>(&relayed));
        // The tip only listens; the control must still get the pointer's message.
        return false;
    }
    if (message.message != kWMKeyDown && message.message != kWMSysKeyDown) return false;
    // Alt combinations hide the tip as well, but only a plain key-down can ask for help below.
    if (tip) SendMessageW(tip, kTTMPop, 0, 0);
    if (message.message != kWMKeyDown || message.wParam != kVKF1 || !ours) return false;
    if (HostKeyState(kVKShift) & kKeyStateDown) {
        // What's this: the next click names the control.
        SendMessageW(host, kWMSysCommand, kSCContextHelp, 0);
        return true;
    }
    HWND focus = GetFocus();
    RECT frame{};
    if (!focus || !EntryOf(focus) || !GetWindowRect(focus, &frame)) return false;
    // A key has no pointer position, so the balloon points at the control's middle: edges 100 and
    // 180 across, 40 and 60 down, give (140, 50).
    return ShowBalloon(host, focus,
                       POINT{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2});
}

bool TModalHelp::Help(HWND host, const HELPINFO* info) {
    if (!info) return false;
    return ShowBalloon(host, reinterpret_cast<HWND>(info->hItemHandle), info->MousePos);
}

const TModalHelp::TEntry* TModalHelp::EntryOf(HWND control) const {
    for (const TEntry& entry : entries)
        if (entry.control == control) return &entry;
    return nullptr;
}

const std::u16string* TModalHelp::HintOf(HWND control) const {
    const TEntry* entry = EntryOf(control);
    // The pointer leads into the entries and may dangle after another Note.
    return entry && !entry->hint.empty() ? &entry->hint : nullptr;
}

const std::u16string* TModalHelp::TextOf(HWND control) const {
    const TEntry* entry = EntryOf(control);
    return entry ? &entry->text : nullptr;
}

bool TModalHelp::ShowBalloon(HWND host, HWND control, POINT anchor) const {
    const TEntry* entry = EntryOf(control);
    if (!entry) return false;
    if (tip) SendMessageW(tip, kTTMPop, 0, 0);
    ShowHelpBalloon(entry->text, entry->hint, anchor, host);
    return true;
}
