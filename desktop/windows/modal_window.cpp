#include "desktop/windows/modal_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_access.h"
#include "core/strings/string_list.h"
#include "host/messages/message_numbers.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/headless.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/modal_loop.h"
#include "host/window/window_fonts.h"
#include "host/window/window_frame.h"
#include "host/window/window_calls.h"
#include "desktop/services/input_state.h"
#include "desktop/services/module_file.h"
#include "desktop/windows/modal_help.h"
#include "desktop/window_behaviors/win_date_time.h"
#include "desktop/window_behaviors/win_popdown_menu.h"
#include "host/window/menus/menus.h"
#include "ui/menus/menu.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/display_focus.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/main_event_loop.h"
#include "runtime/hooks/event_hooks.h"
#include "ui/views/windows/close_window_signal.h"
#include "ui/views/container.h"
#include "ui/views/controls/box_views.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/date_time_control.h"
#include "ui/views/controls/icon_control.h"
#include "ui/views/controls/icon_view.h"
#include "ui/views/controls/item_box.h"
#include "ui/views/controls/popup_menu_control.h"
#include "ui/views/controls/tab_control.h"
#include "ui/views/panels/panel.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

namespace {

constexpr char16_t kModalWindowClass[] = u"SorvexModalWindow";
// The host window of a control that draws its own face.
constexpr char16_t kModalViewClass[] = u"SorvexModalView";
// The message tag the window's panel is given when it edits a record (the panel sends nothing:
// the record has no receiver).
constexpr uint32_t kEditedRecordMessage = kMsgCloseOK;
// A click's buttons as a view takes them: the primary one.
constexpr int32_t kPrimaryButton = 1;
// A pop-up menu's title: the room after its text, and how much lower it stands than the menu.
constexpr int32_t kPopUpTitleGap = 6;
constexpr int32_t kPopUpTitleDrop = 3;
// The size of a posed window whose template gives none.
constexpr int32_t kDefaultWidth = 320;
constexpr int32_t kDefaultHeight = 120;

// Calls `each` for every control among the container's views at any depth that draws its own
// face.
template <typename F>
void ForEachOwnFaceControl(CContainer* container, const F& each) {
    TViewHierIter walk(container, kHierIterAllLevels, 0);
    CView* view = nullptr;
    while (walk.PlusPlus(&view))
        if (view != container && view->IsA(kCControlClassTag) &&
            view->HasFeature(kFeatureDrawsOwnFace))
            each(static_cast<CControl*>(view));
}

// The text of a resource string reference the record holds under the tag; false without one.
bool RecordStringRef(TRecord* record, uint32_t tag, CStr* text) {
    if (tag == 0) return false;
    TempRef<TValue> value(record->LookupElement(tag));
    if (!value || value->IsEmpty() || value->Type() != kTypeResStringRef) return false;
    TStrSpec named;
    named.Set(value.Get(), false);
    return named.AsString(text) != nullptr;
}

// The views whose tag names a resource string reference of the record take its text: a static
// text as its text, a control as its title, the window as its title. So an asker whose texts lie
// in a string list that a template cannot name still gives the dialog its words.
void TakeRecordTexts(CWindow* window, TRecord* record) {
    CStr text;
    if (RecordStringRef(record, window->Tag(), &text)) window->SetTitle(text);
    TViewHierIter walk(window, kHierIterAllLevels, 0);
    CView* view = nullptr;
    while (walk.PlusPlus(&view)) {
        if (view == window || !RecordStringRef(record, view->Tag(), &text)) continue;
        if (view->IsA(kCStaticTextClassTag))
            static_cast<CStaticText*>(view)->SetText(text);
        else if (view->IsA(kCControlClassTag))
            static_cast<CControl*>(view)->SetTitle(text);
    }
}

// Calls `each` for every control of the class with a tag among the container's views at any
// depth (the pages of tab controls among them).
template <typename T, typename F>
void ForEachTaggedControl(CContainer* container, uint32_t classTag, const F& each) {
    const int32_t count = container->SubViewCount();
    for (int32_t i = 1; i <= count; ++i) {
        CView* view = container->Index2SubView(i);
        if (!view) continue;
        if (view->IsA(classTag)) {
            if (view->Tag() != 0) each(static_cast<T*>(view));
        } else if (view->IsA(kCContainerClassTag)) {
            ForEachTaggedControl<T>(static_cast<CContainer*>(view), classTag, each);
        }
    }
}

// The check boxes take the record's booleans of their tags; a box whose tag the record lacks
// keeps its state. Of the radio buttons of one tag the one whose value the record holds under
// that tag is on, the others off.
void TakeRecordValues(CContainer* window, TRecord* record) {
    ForEachTaggedControl<CCheckBox>(window, kCCheckBoxClassTag, [record](CCheckBox* box) {
        TempRef<TValue> value(record->LookupElement(box->Tag()));
        if (!value || value->IsEmpty()) return;
        TValue on(kTypeBoolean, uintptr_t{value->GetBoolean() ? 1u : 0u});
        box->SetProperty(kPropControlValue, &on, nullptr);
    });
    ForEachTaggedControl<CRadioButton>(
        window, kCRadioButtonClassTag, [record](CRadioButton* button) {
            if (!button->OwnValue()) return;
            TempRef<TValue> value(record->LookupElement(button->Tag()));
            if (!value || value->IsEmpty()) return;
            button->SetState(value->Equal(*button->OwnValue()) ? kButtonOn : kButtonOff);
        });
    // A pop-up menu shows the record's number of its tag (a number it does not offer is left
    // alone), a date picker its date and time.
    ForEachTaggedControl<CENumPopUpMenu>(
        window, kCENumPopUpMenuClassTag, [record](CENumPopUpMenu* menu) {
            TempRef<TValue> value(record->LookupElement(menu->Tag()));
            if (value && !value->IsEmpty())
                menu->SetProperty(kPropControlValue, value.Get(), nullptr);
        });
    ForEachTaggedControl<CDateTimeControl>(
        window, kCDateTimeControlClassTag, [record](CDateTimeControl* date) {
            TempRef<TValue> value(record->LookupElement(date->Tag()));
            if (value && !value->IsEmpty())
                date->SetProperty(kPropControlValue, value.Get(), nullptr);
        });
}

// Each check box's value goes into the record under the box's tag, and the value of the radio
// button that is on under its tag.
void GiveRecordValues(CContainer* window, TRecord* record) {
    ForEachTaggedControl<CCheckBox>(window, kCCheckBoxClassTag, [record](CCheckBox* box) {
        TValue on(kTypeBoolean, uintptr_t{box->State() == kButtonOn ? 1u : 0u});
        record->SetElement(box->Tag(), &on, true);
    });
    ForEachTaggedControl<CRadioButton>(
        window, kCRadioButtonClassTag, [record](CRadioButton* button) {
            if (!button->OwnValue()) return;
            // The record takes a copy.
            if (button->State() == kButtonOn)
                record->SetElement(button->Tag(), const_cast<TValue*>(button->OwnValue()), true);
        });
    ForEachTaggedControl<CENumPopUpMenu>(
        window, kCENumPopUpMenuClassTag, [record](CENumPopUpMenu* menu) {
            if (menu->Chosen() < 1) return;
            TValue chosen(kTypeInt16, uintptr_t{static_cast<uint16_t>(menu->Chosen())});
            record->SetElement(menu->Tag(), &chosen, true);
        });
    ForEachTaggedControl<CDateTimeControl>(
        window, kCDateTimeControlClassTag, [record](CDateTimeControl* date) {
            TValue days;
            if (date->GetProperty(kPropControlValue, &days, nullptr, false) >= 0 && !days.IsEmpty())
                record->SetElement(date->Tag(), &days, true);
        });
}

// The owner of a waiting modal window takes no input of its own. At the end it is enabled
// again and the modal window hidden, which hands the activation (and the keyboard) back to it,
// before the modal window closes: a dialog owner gives the keyboard back to the control that
// had it (the Find field under a Format window), noted before the disabling takes it away.
class TOwnerDisabled {
public:
    explicit TOwnerDisabled(HWND modal) : host(modal), owner(GetWindow(modal, kGWOwner)) {
        if (!DisableModalOwner(owner)) owner = nullptr;
    }
    ~TOwnerDisabled() {
        if (!owner || !IsWindow(owner)) return;
        EnableWindow(owner, 1);
        if (IsWindow(host) && GetActiveWindow() == host) ShowWindow(host, kSWHide);
    }
    TOwnerDisabled(const TOwnerDisabled&) = delete;
    TOwnerDisabled& operator=(const TOwnerDisabled&) = delete;

private:
    HWND host;
    HWND owner;
};

class CModalHostWindow;
// Draws again every face of the window's controls that draw themselves.
void RedrawFaces(HWND window);
void StopKeysWithoutLoop(CModalHostWindow* window);

// The text a host edit field holds.
std::u16string FieldText(HWND field) {
    const int32_t length = std::max<int32_t>(GetWindowTextLengthW(field), 0);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    const int32_t got = GetWindowTextW(field, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::clamp<int32_t>(got, 0, length)));
    return text;
}

// A posed window: its host window goes when it closes.
class CModalHostWindow final : public CWindow {
public:
    explicit CModalHostWindow(uint32_t id) : windowId(id) {}
    ~CModalHostWindow() override { StopKeysWithoutLoop(this); }
    void CloseWindow(int32_t how) override {
        StopKeysWithoutLoop(this);
        ownerWaits.reset();
        HWND host = WinWindow();
        SetWinWindow(nullptr);
        if (host && IsWindow(host)) {
            SetWindowLongPtrW(host, kGWLUserData, 0);
            DestroyWindow(host);
        }
        CWindow::CloseWindow(how);
    }
    uint32_t WindowId() const { return windowId; }
    // A title given before the host window exists is the one it is made with.
    void SetTitle(const CStr& text) override {
        CWindow::SetTitle(text);
        givenTitle = text.ToUTF16();
        if (HWND host = WinWindow()) SetWindowTextW(host, givenTitle.c_str());
    }
    std::u16string HostTitle() const { return givenTitle.empty() ? Title().ToUTF16() : givenTitle; }

    bool Ended() const { return ended; }
    int32_t Answer() const { return answer; }
    // The first end counts. A window that holds delayed commands performs them when it ends
    // with any answer but the cancel answer, and cancels them with that.
    void End(int32_t a) {
        if (ended) return;
        ended = true;
        answer = a;
        if (choiceList && IsWindow(choiceList) && a != kModalCancelAnswer) {
            const LRESULT at = SendMessageW(choiceList, kLBGetCurSel, 0, 0);
            if (at >= 0) chosen = static_cast<int32_t>(at) + 1;
        }
        if (answers && a != kModalCancelAnswer) {
            GiveRecordValues(this, answers);
            GiveFieldTexts();
        }
        if (a != kModalCancelAnswer) TakeChoicesMade();
        if (DelayedCount() == 0) return;
        if (a == kModalCancelAnswer)
            Cancel(0);
        else
            Perform(0);
    }
    // A window asked from a thread that waits for it keeps its owner waiting (without input:
    // a click on the owner's menu bar is refused, not queued behind the window) until it closes.
    std::unique_ptr<TOwnerDisabled> ownerWaits;
    // The host edit fields that stand for static texts, with the record tags they write.
    std::vector<std::pair<HWND, uint32_t>> editFields;
    // Each edit field's text goes into the record under its tag.
    void GiveFieldTexts() {
        for (const auto& [field, tag] : editFields) {
            if (!IsWindow(field)) continue;
            const std::u16string text = FieldText(field);
            TSafeObjPtr string(new CStr(text.c_str()));
            TValue value(string.Get(), kCStrClassTag);
            answers->SetElement(tag, &value, true);
        }
    }
    // The choices offered as pop-up menus or radio buttons (not counted: the asker waits for the
    // window), and the host controls of each: the pop-up, or one radio button per choice.
    std::vector<TModalChoice>* offered = nullptr;
    std::vector<std::pair<size_t, std::vector<HWND>>> choiceControls;
    // A click on a radio button checks it and clears the other buttons of its choice.
    void RadioClicked(HWND clicked) {
        for (const auto& entry : choiceControls) {
            const std::vector<HWND>& buttons = entry.second;
            if (std::find(buttons.begin(), buttons.end(), clicked) == buttons.end()) continue;
            for (HWND button : buttons)
                if (IsWindow(button))
                    SendMessageW(button, kBMSetCheck,
                                 button == clicked ? kBSTChecked : kBSTUnchecked, 0);
            return;
        }
    }
    // Each choice takes what its controls show.
    void TakeChoicesMade() {
        if (!offered) return;
        for (const auto& [at, controls] : choiceControls) {
            if (at >= offered->size()) continue;
            TModalChoice& choice = (*offered)[at];
            if (!choice.radio) {
                const LRESULT selected = !controls.empty() && IsWindow(controls[0])
                                             ? SendMessageW(controls[0], kCBGetCurSel, 0, 0)
                                             : kCBErr;
                if (selected >= 0) choice.chosen = static_cast<int32_t>(selected) + 1;
                continue;
            }
            for (size_t i = 0; i < controls.size(); ++i)
                if (IsWindow(controls[i]) && SendMessageW(controls[i], kBMGetCheck, 0, 0) ==
                                                 static_cast<LRESULT>(kBSTChecked))
                    choice.chosen = static_cast<int32_t>(i) + 1;
        }
    }
    // The controls shown as host check boxes, by their control id (not counted: each is looked
    // for among the window's views again before it is used).
    std::vector<std::pair<int32_t, CControl*>> checkBoxes;
    // The radio buttons shown as host radio buttons: control id, the button (not counted, as
    // the check boxes) and its host control. The buttons of one tag are one group.
    struct TRadio {
        int32_t id;
        CRadioButton* button;
        HWND host;
    };
    std::vector<TRadio> radios;
    // The tab controls shown as host tab controls: the host control, the control (not counted,
    // as the check boxes) and the host controls of each of its pages.
    struct TTabPages {
        HWND tabs;
        CTabControl* control;
        std::vector<std::vector<HWND>> pages;
    };
    std::vector<TTabPages> tabPages;
    // Shows the host controls of page n (from 1) of the tab control, and hides the others'.
    static void ShowTabPage(const TTabPages& tabs, int32_t n) {
        for (size_t i = 0; i < tabs.pages.size(); ++i)
            for (HWND control : tabs.pages[i])
                if (IsWindow(control))
                    ShowWindow(control, static_cast<int32_t>(i) + 1 == n ? kSWShow : kSWHide);
    }
    // The pop-up menus and the date pickers shown as host controls (the controls not counted).
    std::vector<std::pair<HWND, CENumPopUpMenu*>> popUps;
    // The pop-down menus shown as host buttons (the controls not counted).
    std::vector<std::pair<HWND, CPopDownMenu*>> popDowns;
    // The push buttons that end nothing (answer 0): a click sends the message of the button's
    // tag to the window's views (the buttons not counted).
    std::vector<std::pair<HWND, CPushButton*>> commandButtons;
    // The hints and help texts of the controls.
    TModalHelp help;
    std::vector<std::pair<HWND, CDateTimeControl*>> datePickers;
    // The edit field (by its tag) that takes the keyboard when the check box of a tag turns on.
    std::vector<std::pair<uint32_t, uint32_t>> fieldAfterCheck;
    // The tags of the edit fields that hold several lines (Return breaks the line there).
    std::vector<uint32_t> multiLineFields;
    // The static texts with tags, shown as host static texts, by tag.
    std::vector<std::pair<uint32_t, HWND>> shownTexts;
    // What the asker does after each change the user makes to a field or a choice.
    std::function<void(CWindow*)> changeAction;
    bool changing = false; // the change action runs
    void UserChanged() {
        if (!changeAction || changing) return;
        changing = true;
        AddRef();
        TempRef<CModalHostWindow> hold(this);
        try {
            changeAction(this);
        } catch (CException* e) {
            // What the change shows cannot be worked out: the window stays as it was.
            e->Release();
        }
        changing = false;
        // What the controls that draw themselves show may follow from the change (a preview).
        RedrawFaces(WinWindow());
    }
    // Starts a new posing: no answer yet.
    void Restart() {
        ended = false;
        answer = kModalCancelAnswer;
    }
    // The record the window's check boxes answer into (not counted: its asker waits for the
    // window).
    TRecord* answers = nullptr;
    int32_t returnAnswer = 0;
    int32_t escapeAnswer = kModalCancelAnswer;
    bool keysGiven = false; // the key answers were set, not taken from the buttons
    bool realized = false;  // the host controls of the sub-views are made
    // The list of choices a window offers, the choice (from 1) and its host list.
    std::vector<std::u16string> choices;
    int32_t chosen = 0;
    HWND choiceList = nullptr;

private:
    uint32_t windowId;
    std::u16string givenTitle;
    bool ended = false;
    int32_t answer = kModalCancelAnswer;
};

std::mutex sScriptLock;
std::deque<int32_t> sScript;

bool TakeScriptedAnswer(int32_t* answer) {
    std::lock_guard<std::mutex> hold(sScriptLock);
    if (sScript.empty()) return false;
    *answer = sScript.front();
    sScript.pop_front();
    return true;
}

CModalHostWindow* PosedOf(HWND host) {
    return reinterpret_cast<CModalHostWindow*>(GetWindowLongPtrW(host, kGWLUserData));
}

// The windows shown without a loop of their own (asked from a thread that waits for them):
// the main loop's filter gives them Return and Escape, as a window's own loop does.
std::vector<CModalHostWindow*> sKeyedWithoutLoop;
std::unique_ptr<TMainEventLoopHook> sKeysWithoutLoopHook;

bool PosedDialogKey(CModalHostWindow* window, const MSG& message);

bool TakeKeyWithoutLoop(TEventData* event) {
    // A session's end closes them first, as Cancel would: the threads that wait for them go
    // on, and the quit's questions come with no such window over them.
    if (DialogYieldsToSessionEnd(*event)) {
        // A window whose end or close fails is let go all the same: the failure does not leave
        // the main loop, and the request posted again does not meet the window again.
        const std::vector<CModalHostWindow*> standing = sKeyedWithoutLoop;
        for (CModalHostWindow* window : standing) {
            TempRef<CModalHostWindow> hold;
            hold.Assign(window);
            try {
                window->End(kModalCancelAnswer);
            } catch (CException* e) {
                e->Release();
            }
            try {
                window->CloseWindow(0);
            } catch (CException* e) {
                e->Release();
                StopKeysWithoutLoop(window);
            }
        }
        return true;
    }
    if (!event->hwnd) return false;
    HWND root = GetAncestor(event->hwnd, kGARoot);
    const auto at = std::find_if(sKeyedWithoutLoop.begin(), sKeyedWithoutLoop.end(),
                                 [root](CModalHostWindow* w) { return w->WinWindow() == root; });
    if (at == sKeyedWithoutLoop.end()) return false;
    // The pointer's messages reach the window's hints too.
    if ((*at)->help.Take(root, *event)) return true;
    return event->message == kWMKeyDown && PosedDialogKey(*at, *event);
}

void KeysWithoutLoop(CModalHostWindow* window) {
    sKeyedWithoutLoop.push_back(window);
    if (!sKeysWithoutLoopHook)
        sKeysWithoutLoopHook = std::make_unique<TMainEventLoopHook>(&TakeKeyWithoutLoop);
}

void StopKeysWithoutLoop(CModalHostWindow* window) {
    std::erase(sKeyedWithoutLoop, window);
    if (sKeyedWithoutLoop.empty()) sKeysWithoutLoopHook.reset();
}

bool IsButton(HWND window) {
    char16_t name[16] = {};
    return GetClassNameW(window, name, 16) > 0 && std::u16string(name) == kButtonClass;
}

bool IsPushButton(HWND button) {
    const uint32_t kind = static_cast<uint32_t>(GetWindowLongPtrW(button, kGWLStyle)) & kBSTypeMask;
    return IsButton(button) && (kind == kBSPushButton || kind == kBSDefPushButton);
}

bool IsRadioButton(HWND button) {
    return (static_cast<uint32_t>(GetWindowLongPtrW(button, kGWLStyle)) & kBSTypeMask) ==
           kBSRadioButton;
}

// The tab stop after `from` (before it when `back`; from null, the first) in the order the
// window's controls were made, which is the template's. Each control lies over those made
// before it, so that order runs up from the bottom of the window's children.
HWND NextPosedTabStop(HWND host, HWND from, bool back) {
    return GetNextDlgTabItem(host, from, back ? 0 : 1);
}

// Gives the control the keyboard; a field reached so shows its whole text chosen, to be typed
// over.
void FocusControl(HWND control) {
    SetFocus(control);
    if (SendMessageW(control, kWMGetDlgCode, 0, 0) & kDlgcHasSetSel)
        SendMessageW(control, kEMSetSel, 0, -1);
}

// The control of a posed window that takes the keyboard when it opens: its first tab stop that
// is no push button (a field, a box, a list); among buttons alone its default one, so that
// Return keeps answering as the default button until the user moves the focus; else the window.
void FocusFirstControl(HWND host) {
    HWND first = NextPosedTabStop(host, nullptr, false);
    HWND chosen = nullptr, defaultButton = nullptr;
    HWND at = first;
    for (size_t seen = 0; at && !chosen && seen < kMaxDialogItems; ++seen) {
        if (!IsPushButton(at))
            chosen = at;
        else if (!defaultButton && (static_cast<uint32_t>(GetWindowLongPtrW(at, kGWLStyle)) &
                                    kBSTypeMask) == kBSDefPushButton)
            defaultButton = at;
        at = NextPosedTabStop(host, at, false);
        if (at == first) break;
    }
    if (!chosen) chosen = defaultButton ? defaultButton : first;
    if (!chosen) {
        SetFocus(host);
        return;
    }
    FocusControl(chosen);
    // Opened, the window shows its focus ring once the keyboard moves it.
    if (IsButton(chosen)) SendMessageW(chosen, HostControls::kButtonHideFocusRing, 0, 0);
}

// The keyboard of a posed window, for a key pressed in it: Tab and Shift+Tab move the focus
// through its controls in their order (those of the tab page shown among them), Return presses
// the push button that has the focus or else answers as the default button, Escape as the
// cancelling one (nothing when the button either would press is switched off). A control that asks
// for the key (a text of several lines, an open list) keeps it. False for every other key.
bool PosedDialogKey(CModalHostWindow* window, const MSG& message) {
    HWND host = window->WinWindow();
    if (message.message != kWMKeyDown || !host) return false;
    if (HostKeyState(kVKControl) & kKeyStateDown || HostKeyState(kVKMenu) & kKeyStateDown)
        return false;
    // A key that reached the window's loop outside its controls (typed before it opened) is the
    // window's own.
    HWND in = message.hwnd && IsChild(host, message.hwnd) ? message.hwnd : host;
    MSG copy = message;
    const LRESULT wants = in == host ? 0
                                     : SendMessageW(in, kWMGetDlgCode, message.wParam,
                                                    reinterpret_cast<LPARAM>(&copy));
    if (wants & kDlgcWantAllKeys) return false;
    switch (message.wParam) {
    case kVKTab: {
        if (wants & kDlgcWantTab) return false;
        const bool back = HostKeyState(kVKShift) & kKeyStateDown;
        HWND next = NextPosedTabStop(host, in == host ? nullptr : in, back);
        if (next && next != in) FocusControl(next);
        return true;
    }
    case kVKReturn:
    case kVKEscape: {
        // Which button Return and Escape press is every dialog's rule; for its default and
        // cancelling buttons the window gives its Return and Escape answers.
        if (message.wParam == kVKReturn) {
            const TDialogPress pressed = DialogReturnButton(host, in == host ? nullptr : in);
            if (!pressed.presses) return true;
            if (pressed.button && pressed.button == in) {
                SendMessageW(
                    host, kWMCommand,
                    static_cast<WPARAM>(static_cast<uint32_t>(PackWords(pressed.id, kBNClicked))),
                    reinterpret_cast<LPARAM>(in));
                return true;
            }
        }
        const int32_t answer =
            message.wParam == kVKReturn ? window->returnAnswer : window->escapeAnswer;
        if (answer == 0) return false;
        if (message.wParam == kVKEscape && !DialogEscapeButton(host, answer).presses) return true;
        window->End(answer);
        // A window shown without its own loop closes when it ends.
        if (!window->IsModal()) PostMessageW(host, kWMClose, 0, 0);
        return true;
    }
    default:
        return false;
    }
}

// Whether the view is among the container's views at any depth. The view is only compared: it
// may have gone.
bool HoldsView(CContainer* container, const CView* view) {
    const int32_t count = container->SubViewCount();
    for (int32_t i = 1; i <= count; ++i) {
        CView* at = container->Index2SubView(i);
        if (at == view) return true;
        if (at && at->IsA(kCContainerClassTag) && HoldsView(static_cast<CContainer*>(at), view))
            return true;
    }
    return false;
}

// A control's disabled state: its own flags, or what its platform part holds once it has one
// (availability set through the property then lives there).
bool ControlUnavailable(CControl* control) {
    if (control->ControlFlags() & kControlUnavailable) return true;
    TValue value;
    return control->HandleGetProp(kPropUnavailable, &value, nullptr, false) >= 0 &&
           !value.IsEmpty() && value.GetBoolean();
}

// Whether the control's value is on, as the control answers it.
bool ControlIsOn(CControl* control) {
    TValue value;
    return control->GetProperty(kPropControlValue, &value, nullptr, false) >= 0 &&
           !value.IsEmpty() && value.GetBoolean();
}

// A click on a check box gives its control the other value; the box then shows what the
// control holds.
void CheckBoxClicked(CModalHostWindow* window, HWND box, int32_t id) {
    for (const auto& [boxId, control] : window->checkBoxes) {
        if (boxId != id || !HoldsView(window, control)) continue;
        control->AddRef();
        TempRef<CControl> hold(control);
        TValue value(kTypeBoolean, ControlIsOn(control) ? 0 : 1);
        control->SetProperty(kPropControlValue, &value, nullptr);
        const bool on = ControlIsOn(control);
        SendMessageW(box, kBMSetCheck, on ? kBSTChecked : kBSTUnchecked, 0);
        if (!on) return;
        // A box that turns something on may lead to the field that goes with it.
        for (const auto& [boxTag, fieldTag] : window->fieldAfterCheck) {
            if (boxTag != control->Tag()) continue;
            for (const auto& [field, tag] : window->editFields)
                if (tag == fieldTag && IsWindow(field)) {
                    SetFocus(field);
                    SendMessageW(field, kEMSetSel, 0, static_cast<LPARAM>(-1));
                }
        }
        return;
    }
}

// A click on a radio button turns it on and the others of its group (its tag) off; one with a
// command performs it. Answers false when the id is no radio button's.
bool RadioButtonClicked(CModalHostWindow* window, int32_t id) {
    CRadioButton* clicked = nullptr;
    for (const auto& radio : window->radios)
        if (radio.id == id && HoldsView(window, radio.button)) clicked = radio.button;
    if (!clicked) return false;
    clicked->AddRef();
    TempRef<CRadioButton> hold(clicked);
    if (clicked->Command()) {
        clicked->Click();
    } else {
        for (const auto& radio : window->radios)
            if (radio.button != clicked && radio.button->Tag() == clicked->Tag() &&
                HoldsView(window, radio.button))
                radio.button->SetState(kButtonOff);
        clicked->SetState(kButtonOn);
    }
    for (const auto& radio : window->radios)
        if (IsWindow(radio.host) && HoldsView(window, radio.button))
            SendMessageW(radio.host, kBMSetCheck,
                         radio.button->State() == kButtonOn ? kBSTChecked : kBSTUnchecked, 0);
    return true;
}

// A tab chosen on a host tab control shows its page's controls and tells the tab control,
// which performs its command. A host control of no tab control of the window changes nothing.
void TabChosen(CModalHostWindow* window, HWND tabs) {
    for (const auto& entry : window->tabPages) {
        if (entry.tabs != tabs || !HoldsView(window, entry.control)) continue;
        const LRESULT at = SendMessageW(tabs, kTCMGetCurSel, 0, 0);
        if (at < 0) return;
        CModalHostWindow::ShowTabPage(entry, static_cast<int32_t>(at) + 1);
        entry.control->AddRef();
        TempRef<CTabControl> hold(entry.control);
        entry.control->SelectPage(static_cast<int32_t>(at) + 1);
        return;
    }
}

// A host button of a pop-down menu opens the control's menu below it; the entry chosen is
// performed. Answers false when the button is no pop-down menu's.
bool PopDownClicked(CModalHostWindow* window, HWND button) {
    for (const auto& [control, popDown] : window->popDowns) {
        if (control != button || !HoldsView(window, popDown)) continue;
        popDown->AddRef();
        TempRef<CPopDownMenu> hold(popDown);
        auto* member =
            static_cast<CWinPopdownMenu*>(popDown->FindBehavior(kCWinPopdownMenuClassTag));
        CMenu* menu = member ? member->Menu() : nullptr;
        if (!menu) return true;
        menu->AddRef();
        TempRef<CMenu> holdMenu(menu);
        menu->Activate(true);
        menu->Setup(0);
        if (!menu->NativeMenu()) return true;
        RECT below;
        GetWindowRect(button, &below);
        const BOOL picked = TrackPopupMenu(menu->NativeMenu(), kTPMReturnCmd, below.left,
                                           below.bottom, 0, GetParent(button), nullptr);
        const auto id = static_cast<uint32_t>(picked & 0xFFFF);
        if (id == 0) return true;
        for (int32_t i = 1; i <= menu->EntryCount(); ++i)
            if (const TMenuEntry* entry = menu->Entry(i); entry && entry->nativeId == id) {
                menu->PerformEntry(i);
                break;
            }
        return true;
    }
    return false;
}

// Whether the window's views take the message of the tag now: the first view that answers
// its query form gives the answer; none answering counts as unavailable.
bool CommandAvailable(CModalHostWindow* window, uint32_t tag) {
    TMessage query(tag | kMsgQueryBit, nullptr);
    TViewHierIter walk(window, kHierIterAllLevels, 0);
    CView* view = nullptr;
    while (walk.PlusPlus(&view)) {
        if (view == window || view->IsA(kCPushButtonClassTag)) continue;
        const auto answer = static_cast<int32_t>(view->Message(&query));
        if (answer != kStatusNotHandled) return answer >= 0;
    }
    return false;
}

// Each command button is greyed while the window's views do not take its message.
void UpdateCommandButtons(CModalHostWindow* window) {
    for (const auto& [control, button] : window->commandButtons)
        if (IsWindow(control) && HoldsView(window, button))
            EnableWindow(control, CommandAvailable(window, button->Tag()) ? 1 : 0);
}

// A command button's message goes to the first of the window's views that takes it; then the
// buttons follow what is available and every face is drawn again. Answers false when the
// button is no command button.
bool CommandClicked(CModalHostWindow* window, HWND button) {
    for (const auto& [control, pushButton] : window->commandButtons) {
        if (control != button || !HoldsView(window, pushButton)) continue;
        window->AddRef();
        TempRef<CModalHostWindow> hold(window);
        TMessage command(pushButton->Tag() & ~kMsgQueryBit, nullptr);
        TViewHierIter walk(window, kHierIterAllLevels, 0);
        CView* view = nullptr;
        try {
            while (walk.PlusPlus(&view)) {
                if (view == window || view->IsA(kCPushButtonClassTag)) continue;
                if (static_cast<int32_t>(view->Message(&command)) != kStatusNotHandled) break;
            }
        } catch (CException* e) {
            TellUser(e);
            e->Release();
        }
        UpdateCommandButtons(window);
        RedrawFaces(window->WinWindow());
        return true;
    }
    return false;
}

// A choice made on a host pop-up menu goes to its control.
bool PopUpChosen(CModalHostWindow* window, HWND popUp) {
    for (const auto& [control, menu] : window->popUps) {
        if (control != popUp || !HoldsView(window, menu)) continue;
        const LRESULT at = SendMessageW(popUp, kCBGetCurSel, 0, 0);
        if (at < 0) return true;
        menu->AddRef();
        TempRef<CENumPopUpMenu> hold(menu);
        menu->Choose(static_cast<int32_t>(at) + 1);
        return true;
    }
    return false;
}

// A date changed on a host picker goes to its control.
void DateChosen(CModalHostWindow* window, HWND picker, const NMDATETIMECHANGE& change) {
    if (change.dwFlags != kGDTValid) return;
    for (const auto& [control, date] : window->datePickers) {
        if (control != picker || !HoldsView(window, date)) continue;
        date->AddRef();
        TempRef<CDateTimeControl> hold(date);
        date->ValueChanged(DateOfPickerTime(change.st, date->Shows()));
        return;
    }
}

// While a control of the window follows a drag, the application's mouse tracker hears the
// mouse first, as it does in the program's other windows.
bool TrackedMouse(HWND host, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message < kWMMouseFirst || message > kWMMouseLast) return false;
    CObject* tracker = gApplication ? gApplication->MouseTracker() : nullptr;
    if (!tracker || !gDesktopHooks) return false;
    TEventData event{};
    event.hwnd = host;
    event.message = message;
    event.wParam = wParam;
    event.lParam = lParam;
    return gDesktopHooks->TrackMouse(tracker, &event);
}

// A push button clicked in the window ends it with the button's id; a check box clicked changes
// its control; closing the window otherwise cancels.
LRESULT ModalWindowProc(HWND host, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (TrackedMouse(host, message, wParam, lParam)) return 0;
    if (message == kWMCommand && lParam != 0 &&
        ((static_cast<uint32_t>(wParam) >> 16) & 0xFFFF) == kBNClicked) {
        if (CModalHostWindow* window = PosedOf(host)) {
            HWND button = reinterpret_cast<HWND>(lParam);
            const auto id = static_cast<int32_t>(wParam & 0xFFFF);
            if (IsRadioButton(button)) {
                // A template's radio button, else one of an offered choice.
                if (!RadioButtonClicked(window, id)) {
                    window->RadioClicked(button);
                    window->UserChanged();
                }
                return 0;
            }
            if (!IsPushButton(button)) {
                CheckBoxClicked(window, button, id);
                return 0;
            }
            if (PopDownClicked(window, button)) return 0;
            if (CommandClicked(window, button)) return 0;
            window->End(static_cast<int32_t>(wParam & 0xFFFF));
            // A window shown without its own loop closes when it ends.
            if (!window->IsModal()) PostMessageW(host, kWMClose, 0, 0);
            return 0;
        }
    }
    if (message == kWMCommand && lParam != 0 &&
        ((static_cast<uint32_t>(wParam) >> 16) & 0xFFFF) == kCBNSelChange) {
        if (CModalHostWindow* window = PosedOf(host)) {
            if (PopUpChosen(window, reinterpret_cast<HWND>(lParam))) return 0;
            // A choice the asker offered.
            window->UserChanged();
            return 0;
        }
    }
    if (message == kWMCommand && lParam != 0 &&
        ((static_cast<uint32_t>(wParam) >> 16) & 0xFFFF) == kENChange) {
        if (CModalHostWindow* window = PosedOf(host)) {
            window->UserChanged();
            return 0;
        }
    }
    if (message == kWMNotify && lParam != 0) {
        if (CModalHostWindow* window = PosedOf(host)) {
            const auto* head = reinterpret_cast<const NMHDR*>(lParam);
            if (head->code == kTCNSelChange) TabChosen(window, head->hwndFrom);
            if (head->code == kDTNDateTimeChange)
                DateChosen(window, head->hwndFrom,
                           *reinterpret_cast<const NMDATETIMECHANGE*>(lParam));
            return 0;
        }
    }
    if (message == kWMHelp) {
        if (CModalHostWindow* window = PosedOf(host))
            if (window->help.Help(host, reinterpret_cast<const HELPINFO*>(lParam))) return 1;
        return 0;
    }
    if (message == kWMClose) {
        if (CModalHostWindow* window = PosedOf(host)) {
            window->End(kModalCancelAnswer);
            if (!window->IsModal()) {
                window->AddRef();
                TempRef<CModalHostWindow> hold(window);
                window->CloseWindow(0);
            }
            return 0;
        }
    }
    return DefWindowProcW(host, message, wParam, lParam);
}

// The host window of a control that draws itself: it paints the control through a display
// focus and gives it the primary button's clicks, drawing it again after each.
CView* ViewOfHost(HWND host) {
    return reinterpret_cast<CView*>(GetWindowLongPtrW(host, kGWLUserData));
}

void RedrawFaces(HWND window) {
    if (!window) return;
    for (HWND face = GetWindow(window, kGWChild); face; face = GetWindow(face, kGWHwndNext))
        if (ViewOfHost(face)) InvalidateRect(face, nullptr, 0);
}

IFocus* HostViewFocus(HWND host, HDC context, CView* view) {
    auto* focus = new Sorvex::Win::XGDIPlusDisplayFocus(host, context, nullptr, nullptr);
    try {
        focus->Setup();
        focus->SetView(view);
    } catch (...) {
        focus->Release();
        throw;
    }
    return focus;
}

LRESULT ModalViewProc(HWND host, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (TrackedMouse(host, message, wParam, lParam)) return 0;
    CView* view = ViewOfHost(host);
    if (view && message == kWMPaint) {
        PAINTSTRUCT paint;
        HDC context = BeginPaint(host, &paint);
        try {
            if (context) {
                TempRef<IFocus> focus;
                focus.Attach(HostViewFocus(host, context, view));
                // The host window lies where the view does: the view draws its face in its own
                // coordinates.
                view->Draw(focus.Get(), CView::kPassBefore);
                // And what its behaviours draw in that pass (an icon view's icon).
                view->BehaviorDraw(focus.Get(), CView::kPassBefore);
                // A face drawn over what comes before it (a colour sample).
                if (view->StateA() & CView::kStateDrawsAfter)
                    view->Draw(focus.Get(), CView::kPassAfter);
            }
        } catch (CException* e) {
            // A face that cannot be drawn leaves the window as it is.
            e->Release();
        }
        EndPaint(host, &paint);
        return 0;
    }
    const bool dragging = GetCapture() == host;
    if (view && ((message == kWMMouseMove && dragging && (wParam & kMKLButton)) ||
                 (message == kWMLButtonUp && dragging))) {
        // The held button's moves and its release go to the control that took the press.
        const auto x = static_cast<int16_t>(lParam & 0xFFFF);
        const auto y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        const bool released = message == kWMLButtonUp;
        if (released) ReleaseCapture();
        view->AddRef();
        TempRef<CView> hold(view);
        try {
            if (view->IsA(kCControlClassTag))
                static_cast<CControl*>(view)->FaceDrag(TPoint(IntToFixed(x), IntToFixed(y)),
                                                       released);
        } catch (CException* e) {
            e->Release();
        }
        if (!released) {
            InvalidateRect(host, nullptr, 0);
            return 0;
        }
        RedrawFaces(GetParent(host));
        return 0;
    }
    if (view && message == kWMLButtonDown) {
        const auto x = static_cast<int16_t>(lParam & 0xFFFF);
        const auto y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        view->AddRef();
        TempRef<CView> hold(view);
        bool follows = false;
        try {
            view->DispatchMouseDown(kPrimaryButton, TPoint(IntToFixed(x), IntToFixed(y)), 0, 1, 0,
                                    0, nullptr, nullptr);
            follows =
                view->IsA(kCControlClassTag) &&
                static_cast<CControl*>(view)->FaceDrag(TPoint(IntToFixed(x), IntToFixed(y)), false);
        } catch (CException* e) {
            e->Release();
        }
        // A control that follows the drag hears the moves until the button is released.
        if (follows) SetCapture(host);
        // A click may change what the window's other faces show (a choice of group shows
        // other pictures, the icon button of another item goes off): every face is drawn again,
        // an icon button's with the state its command gives now (the views of a posed window
        // do not hear their commands' changes).
        if (HWND window = GetParent(host))
            for (HWND face = GetWindow(window, kGWChild); face;
                 face = GetWindow(face, kGWHwndNext)) {
                CView* shown = ViewOfHost(face);
                if (!shown) continue;
                const bool iconButton = shown->IsA(kCIconControlClassTag);
                if (iconButton) {
                    try {
                        static_cast<CControl*>(shown)->DoSetup(0);
                    } catch (CException* e) {
                        e->Release();
                    }
                }
                // An icon button that went off draws no face: its old one is wiped first.
                InvalidateRect(face, nullptr, iconButton ? 1 : 0);
            }
        return 0;
    }
    return DefWindowProcW(host, message, wParam, lParam);
}

void RegisterModalViewClass() {
    WNDCLASSEXW existing;
    if (GetClassInfoExW(gActInstance, kModalViewClass, &existing)) return;
    TWndClassPB description;
    PrepareWNDCLASS(&description, nullptr, gActInstance);
    description.lpszClassName = kModalViewClass;
    description.lpfnWndProc = &ModalViewProc;
    if (!RegisterClassExW(&description)) ThrowError(kStatusRefused);
}

void RegisterModalClass() {
    WNDCLASSEXW existing;
    if (GetClassInfoExW(gActInstance, kModalWindowClass, &existing)) return;
    TWndClassPB description;
    PrepareWNDCLASS(&description, nullptr, gActInstance);
    description.lpszClassName = kModalWindowClass;
    description.lpfnWndProc = &ModalWindowProc;
    // The face of dialogs behind the controls.
    description.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{kColorBtnFace + 1});
    if (!RegisterClassExW(&description)) ThrowError(kStatusRefused);
}

// The modal loop counts for the loom while it runs.
class TModalCount {
public:
    TModalCount() {
        if (gLoom) gLoom->SetModalLoops(static_cast<int8_t>(gLoom->ModalLoops() + 1));
    }
    ~TModalCount() {
        if (gLoom) gLoom->SetModalLoops(static_cast<int8_t>(gLoom->ModalLoops() - 1));
    }
    TModalCount(const TModalCount&) = delete;
    TModalCount& operator=(const TModalCount&) = delete;
};

int32_t Pixels(Fixed v, int32_t otherwise) {
    const int32_t whole = (v + 0x8000) >> 16;
    return whole > 0 ? whole : otherwise;
}

// The host window's size for a client area of `width` by `height`: the frame's caption and
// edges come on top of the window's own size, so that its views and buttons all show.
SIZE OuterSizeFor(uint32_t style, uint32_t exStyle, int32_t width, int32_t height) {
    const HostWindow::TFrameLayout layout = HostWindow::FrameLayoutOf(style, exStyle);
    const RECT client = HostWindow::FrameClient(layout, RECT{0, 0, width, height});
    return SIZE{width + (width - (client.right - client.left)),
                height + (height - (client.bottom - client.top))};
}

// Gives the window its hidden host window.
void MakeHost(CModalHostWindow* window) {
    RegisterModalClass();
    const TPoint& size = window->Size();
    const std::u16string title = window->HostTitle();
    // A dialog's frame: a caption with the close box and the help box that starts context help.
    constexpr uint32_t kModalHostStyle = kWSPopup | kWSCaption | kWSSysMenu;
    constexpr uint32_t kModalHostExStyle = kWSExDlgModalFrame | kWSExContextHelp;
    const SIZE outer = OuterSizeFor(kModalHostStyle, kModalHostExStyle,
                                    Pixels(size.x, kDefaultWidth), Pixels(size.y, kDefaultHeight));
    HWND host =
        CreateWindowExW(kModalHostExStyle, kModalWindowClass, title.c_str(), kModalHostStyle, 0, 0,
                        outer.cx, outer.cy, nullptr, nullptr, gActInstance, nullptr);
    if (!host) ThrowError(kStatusRefused);
    window->SetWinWindow(host);
    SetWindowLongPtrW(host, kGWLUserData, reinterpret_cast<LONG_PTR>(window));
}

// Template windows posed by this layer are posed windows with their host window.
CWindow* MakeTemplateHostWindow(TMessage*) {
    return new CModalHostWindow(0);
}

// Makes a host control for the view, at the view's place in the window (`origin` is where the
// view's superview lies in it).
HWND AddControl(HWND host, const char16_t* cls, const std::u16string& text, uint32_t style,
                int32_t id, const CView& view, TPoint origin) {
    const TPoint& at = view.Location();
    const TPoint& size = view.Size();
    HWND control = CreateWindowExW(
        0, cls, text.c_str(), kWSChild | kWSVisible | style, Pixels(origin.x + at.x, 0),
        Pixels(origin.y + at.y, 0), Pixels(size.x, 1), Pixels(size.y, 1), host,
        reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), gActInstance, nullptr);
    if (!control) ThrowError(kStatusRefused);
    if (CModalHostWindow* window = PosedOf(host))
        window->help.Note(control, const_cast<CView*>(&view));
    return control;
}

// A title as a host control shows it: its access key marked with "&", an "&" of the text doubled.
std::u16string ControlText(const CStr& title) {
    TUStringAccess access(&title, kAccessForControl);
    return std::u16string(access.Text() ? access.Text() : u"",
                          static_cast<size_t>(std::max<int32_t>(access.Count(), 0)));
}

// Whether the record holds a string under the tag (into *text when given).
bool RecordString(TRecord* record, uint32_t tag, std::u16string* text) {
    TempRef<TValue> value(record->LookupElement(tag));
    if (!value || value->Type() != kCStrClassTag) return false;
    TempRef<CStr> string(value->AcquireStr());
    if (!string) return false;
    if (text) *text = string->ToUTF16();
    return true;
}

struct TRealizing {
    CModalHostWindow* window;
    HWND host;
    int32_t nextText = kModalFirstTextId;
    int32_t defaultAnswer = 0, cancelAnswer = 0, onlyAnswer = 0, buttons = 0;
};

// The place among the window's offered choices of the one with the tag that has choices, or -1.
int32_t OfferedAt(CModalHostWindow* window, uint32_t tag) {
    if (!window->offered) return -1;
    for (size_t i = 0; i < window->offered->size(); ++i)
        if ((*window->offered)[i].tag == tag && !(*window->offered)[i].choices.empty())
            return static_cast<int32_t>(i);
    return -1;
}

// A pop-up menu of the choices over the view's frame, choice `chosen` (from 1) shown. A combo
// box is made as tall as it is with its list dropped down (at most eight rows).
// `titleWidth` pixels at the left of the frame are left to a title.
HWND AddPopUp(HWND host, const std::vector<std::u16string>& choices, int32_t chosen,
              const CView& view, TPoint origin, int32_t titleWidth = 0) {
    const TPoint& at = view.Location();
    const TPoint& size = view.Size();
    const int32_t rows = static_cast<int32_t>(std::min<size_t>(choices.size(), 8));
    HWND popUp = CreateWindowExW(
        0, kComboBoxClass, u"",
        kWSChild | kWSVisible | kWSTabStop | kWSVScroll | kCBSDropDownList | kCBSHasStrings,
        Pixels(origin.x + at.x, 0) + titleWidth, Pixels(origin.y + at.y, 0),
        std::max<int32_t>(1, Pixels(size.x, 1) - titleWidth), Pixels(size.y, 1) * (rows + 1) + 4,
        host, reinterpret_cast<HMENU>(static_cast<uintptr_t>(CControl::GetNewControlID())),
        gActInstance, nullptr);
    if (!popUp) ThrowError(kStatusRefused);
    if (CModalHostWindow* window = PosedOf(host))
        window->help.Note(popUp, const_cast<CView*>(&view));
    for (const std::u16string& text : choices)
        SendMessageW(popUp, kCBAddString, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (chosen >= 1 && chosen <= static_cast<int32_t>(choices.size()))
        SendMessageW(popUp, kCBSetCurSel, static_cast<WPARAM>(chosen - 1), 0);
    return popUp;
}

// A choice in the place of its static text: a pop-up menu of the choices over the text's frame,
// or radio buttons, one a row down the frame (each row an equal part of its height).
void RealizeChoice(TRealizing& r, size_t at, const CView& view, TPoint origin) {
    TModalChoice& choice = (*r.window->offered)[at];
    std::vector<HWND> controls;
    const int32_t count = static_cast<int32_t>(choice.choices.size());
    if (!choice.radio) {
        controls.push_back(AddPopUp(r.host, choice.choices, choice.chosen, view, origin));
    } else {
        const TPoint& place = view.Location();
        const TPoint& size = view.Size();
        const int32_t left = Pixels(origin.x + place.x, 0);
        const int32_t width = Pixels(size.x, 1);
        const int32_t top = Pixels(origin.y + place.y, 0);
        const int32_t row = std::max(Pixels(size.y, 1) / std::max(count, 1), 1);
        for (int32_t i = 0; i < count; ++i) {
            // The window checks the buttons itself (RadioClicked): those of one choice exclude
            // each other and leave those of another choice alone.
            HWND button = CreateWindowExW(
                0, kButtonClass, choice.choices[static_cast<size_t>(i)].c_str(),
                kWSChild | kWSVisible | kWSTabStop | kBSRadioButton | (i == 0 ? kWSGroup : 0), left,
                top + i * row, width, row, r.host,
                reinterpret_cast<HMENU>(static_cast<uintptr_t>(CControl::GetNewControlID())),
                gActInstance, nullptr);
            if (!button) ThrowError(kStatusRefused);
            if (i + 1 == choice.chosen) SendMessageW(button, kBMSetCheck, kBSTChecked, 0);
            controls.push_back(button);
        }
    }
    r.window->choiceControls.emplace_back(at, std::move(controls));
}

void RealizeViews(TRealizing& r, CContainer* container, TPoint origin);

// The host windows the window has now.
std::set<HWND> HostChildren(HWND host) {
    std::set<HWND> children;
    for (HWND c = GetWindow(host, kGWChild); c; c = GetWindow(c, kGWHwndNext))
        children.insert(c);
    return children;
}

// A tab control: a host tab control over the view's frame with its tabs, and below it the
// host controls of each page, those of the pages not shown hidden.
void RealizeTabs(TRealizing& r, CTabControl* control, TPoint origin) {
    // The tab control is a tab stop of its own, before the controls of its pages.
    HWND tabs =
        AddControl(r.host, kTabControlClass, u"", kWSTabStop | kWSClipSiblings | kTCSMultiLine,
                   CControl::GetNewControlID(), *control, origin);
    for (std::u16string title : control->TabTitles()) {
        TCITEMW item;
        item.mask = kTCIFText;
        item.pszText = title.data();
        SendMessageW(tabs, kTCMInsertItemW,
                     static_cast<WPARAM>(SendMessageW(tabs, kTCMGetItemCount, 0, 0)),
                     reinterpret_cast<LPARAM>(&item));
    }
    const int32_t shown = std::max(control->Selected(), 1);
    SendMessageW(tabs, kTCMSetCurSel, static_cast<WPARAM>(shown - 1), 0);
    // The pages lie in the tab control's page area.
    const TPoint& at = control->Location();
    const TPoint& size = control->Size();
    RECT area{Pixels(origin.x + at.x, 0), Pixels(origin.y + at.y, 0), 0, 0};
    area.right = area.left + Pixels(size.x, 1);
    area.bottom = area.top + Pixels(size.y, 1);
    SendMessageW(tabs, kTCMAdjustRect, 0, reinterpret_cast<LPARAM>(&area));
    CModalHostWindow::TTabPages entry{tabs, control, {}};
    const int32_t count = control->PageCount();
    for (int32_t k = 1; k <= count; ++k) {
        CView* page = control->Page(k);
        std::vector<HWND> made;
        if (page && page->IsA(kCContainerClassTag)) {
            const std::set<HWND> before = HostChildren(r.host);
            const TPoint& place = page->Location();
            RealizeViews(r, static_cast<CContainer*>(page),
                         TPoint(IntToFixed(area.left) + place.x, IntToFixed(area.top) + place.y));
            for (HWND child : HostChildren(r.host))
                if (!before.count(child)) made.push_back(child);
        }
        entry.pages.push_back(std::move(made));
    }
    control->ShowPage(shown);
    CModalHostWindow::ShowTabPage(entry, shown);
    r.window->tabPages.push_back(std::move(entry));
}

// A pop-up menu: a host pop-up of its choices (or, without choices of its own, of those the
// window is offered under its tag) with its title as a label at the left of its frame.
void RealizePopUp(TRealizing& r, CENumPopUpMenu* menu, TPoint origin) {
    int32_t titleWidth = 0;
    const std::u16string title = ControlText(menu->Title());
    if (!title.empty()) {
        const int32_t width = Pixels(menu->Size().x, 1);
        titleWidth =
            std::min(HostTextWidth(HostDefaultControlFont(), title) + kPopUpTitleGap, width / 2);
        const TPoint& at = menu->Location();
        HWND label = CreateWindowExW(
            0, kStaticClass, title.c_str(), kWSChild | kWSVisible | kSSLeft,
            Pixels(origin.x + at.x, 0), Pixels(origin.y + at.y, 0) + kPopUpTitleDrop, titleWidth,
            std::max<int32_t>(1, Pixels(menu->Size().y, 1) - kPopUpTitleDrop), r.host,
            reinterpret_cast<HMENU>(static_cast<uintptr_t>(r.nextText++)), gActInstance, nullptr);
        if (!label) ThrowError(kStatusRefused);
    }
    std::vector<std::u16string> choices = menu->Choices();
    const int32_t offered =
        choices.empty() && menu->Tag() != 0 ? OfferedAt(r.window, menu->Tag()) : -1;
    if (offered >= 0) {
        // The asker's choices: the window puts the choice made into them, as for a text's.
        TModalChoice& choice = (*r.window->offered)[static_cast<size_t>(offered)];
        HWND popUp = AddPopUp(r.host, choice.choices, choice.chosen, *menu, origin, titleWidth);
        r.window->choiceControls.emplace_back(static_cast<size_t>(offered),
                                              std::vector<HWND>{popUp});
        return;
    }
    HWND popUp = AddPopUp(r.host, choices, menu->Chosen(), *menu, origin, titleWidth);
    if (ControlUnavailable(menu)) EnableWindow(popUp, 0);
    r.window->popUps.emplace_back(popUp, menu);
}

// A date and time control: a host picker in the program's format and range, showing its date.
void RealizeDatePicker(TRealizing& r, CDateTimeControl* date, TPoint origin) {
    const uint16_t shows = date->Shows();
    const bool time = shows & (kAttachShowTime | kAttachShowSeconds);
    HWND picker = AddControl(r.host, kDateTimeClass, u"", kWSTabStop | (time ? kDTSUpDown : 0),
                             CControl::GetNewControlID(), *date, origin);
    const SYSTEMTIME range[2] = {kDateTimeEarliest, kDateTimeLatest};
    SendMessageW(picker, kDTMSetRange, kGDTRMin | kGDTRMax, reinterpret_cast<LPARAM>(range));
    const std::u16string format = DateTimePickerFormat(shows);
    if (!format.empty())
        SendMessageW(picker, kDTMSetFormatW, 0, reinterpret_cast<LPARAM>(format.c_str()));
    const SYSTEMTIME shown = PickerTimeOf(date->Date());
    SendMessageW(picker, kDTMSetSystemTime, kGDTValid, reinterpret_cast<LPARAM>(&shown));
    if (ControlUnavailable(date)) EnableWindow(picker, 0);
    r.window->datePickers.emplace_back(picker, date);
}

// The host controls of the container's shown views and, inside views that group others (panels),
// of theirs: static texts, push buttons, and every other control as a check box.
void RealizeViews(TRealizing& r, CContainer* container, TPoint origin) {
    const int32_t count = container->SubViewCount();
    for (int32_t i = 1; i <= count; ++i) {
        CView* view = container->Index2SubView(i);
        if (!view || view->IsHidden()) continue;
        if (view->IsA(kCStaticTextClassTag) && view->Tag() == kModalChoiceListTag &&
            !r.window->choices.empty()) {
            // The list tells the window of each new selection, so that a change action can
            // follow it.
            HWND list =
                AddControl(r.host, kListBoxClass, u"",
                           kWSTabStop | kWSBorder | kWSVScroll | kLBSHasStrings | kLBSNotify,
                           CControl::GetNewControlID(), *view, origin);
            for (const std::u16string& choice : r.window->choices)
                SendMessageW(list, kLBAddString, 0, reinterpret_cast<LPARAM>(choice.c_str()));
            if (r.window->chosen >= 1)
                SendMessageW(list, kLBSetCurSel, static_cast<WPARAM>(r.window->chosen - 1), 0);
            r.window->choiceList = list;
        } else if (view->IsA(kCStaticTextClassTag) && view->Tag() != 0 &&
                   OfferedAt(r.window, view->Tag()) >= 0) {
            RealizeChoice(r, static_cast<size_t>(OfferedAt(r.window, view->Tag())), *view, origin);
        } else if (view->IsA(kCStaticTextClassTag) && r.window->answers && view->Tag() != 0 &&
                   RecordString(r.window->answers, view->Tag(), nullptr)) {
            std::u16string text;
            RecordString(r.window->answers, view->Tag(), &text);
            const auto& lines = r.window->multiLineFields;
            const bool multiLine =
                std::find(lines.begin(), lines.end(), view->Tag()) != lines.end();
            const uint32_t style =
                multiLine ? kWSTabStop | kWSBorder | kWSVScroll | kESMultiLine | kESWantReturn
                          : kWSTabStop | kWSBorder | kESAutoHScroll;
            HWND field = AddControl(r.host, kEditClass, text, style, CControl::GetNewControlID(),
                                    *view, origin);
            r.window->editFields.emplace_back(field, view->Tag());
        } else if (view->IsA(kCStaticTextClassTag)) {
            HWND text =
                AddControl(r.host, kStaticClass, static_cast<CStaticText*>(view)->Text().ToUTF16(),
                           kSSLeft, r.nextText++, *view, origin);
            if (view->Tag() != 0) r.window->shownTexts.emplace_back(view->Tag(), text);
        } else if (view->IsA(kCPushButtonClassTag) &&
                   static_cast<CPushButton*>(view)->Answer() == 0 && view->Tag() != 0) {
            auto* button = static_cast<CPushButton*>(view);
            HWND control =
                AddControl(r.host, kButtonClass, ControlText(button->Title()),
                           kWSTabStop | kBSPushButton, CControl::GetNewControlID(), *view, origin);
            r.window->commandButtons.emplace_back(control, button);
        } else if (view->IsA(kCPushButtonClassTag)) {
            auto* button = static_cast<CPushButton*>(view);
            AddControl(r.host, kButtonClass, ControlText(button->Title()),
                       kWSTabStop | (button->IsDefault() ? kBSDefPushButton : kBSPushButton) |
                           (ControlUnavailable(button) ? kWSDisabled : 0),
                       button->Answer(), *view, origin);
            ++r.buttons;
            r.onlyAnswer = button->Answer();
            if (button->IsDefault() && r.defaultAnswer == 0) r.defaultAnswer = button->Answer();
            if (button->Answer() == kModalCancelAnswer) r.cancelAnswer = button->Answer();
        } else if (view->IsA(kCTabControlClassTag)) {
            RealizeTabs(r, static_cast<CTabControl*>(view), origin);
        } else if (view->IsA(kCENumPopUpMenuClassTag)) {
            RealizePopUp(r, static_cast<CENumPopUpMenu*>(view), origin);
        } else if (view->IsA(kCDateTimeControlClassTag)) {
            RealizeDatePicker(r, static_cast<CDateTimeControl*>(view), origin);
        } else if (view->IsA(kCBoxViewClassTag) || view->IsA(kCSeparatorLineClassTag)) {
            // A box's frame and a separator's line as their platform parts draw them, beneath
            // the controls (which lie inside and over the frame) and passing the pointer on.
            RegisterModalViewClass();
            HWND face = AddControl(r.host, kModalViewClass, u"", 0, CControl::GetNewControlID(),
                                   *view, origin);
            SetWindowLongPtrW(face, kGWLUserData, reinterpret_cast<LONG_PTR>(view));
            SetWindowPos(face, kHwndBottom, 0, 0, 0, 0, kSWPNoMove | kSWPNoSize | kSWPNoActivate);
            HostControls::PassPointerThrough(face);
            if (view->IsA(kCBoxViewClassTag)) {
                const TPoint& at = view->Location();
                RealizeViews(r, static_cast<CContainer*>(view),
                             TPoint(origin.x + at.x, origin.y + at.y));
            }
        } else if (view->IsA(kCContainerViewClassTag)) {
            const TPoint& at = view->Location();
            RealizeViews(r, static_cast<CContainer*>(view),
                         TPoint(origin.x + at.x, origin.y + at.y));
        } else if (view->IsA(kCIconViewClassTag) ||
                   (view->IsA(kCControlClassTag) && view->HasFeature(kFeatureDrawsOwnFace))) {
            RegisterModalViewClass();
            HWND face = AddControl(r.host, kModalViewClass, u"", 0, CControl::GetNewControlID(),
                                   *view, origin);
            SetWindowLongPtrW(face, kGWLUserData, reinterpret_cast<LONG_PTR>(view));
        } else if (view->IsA(kCPopDownMenuClassTag)) {
            // A button that opens the menu, its arrow after the title.
            auto* popDown = static_cast<CPopDownMenu*>(view);
            HWND button = AddControl(
                r.host, kButtonClass, ControlText(popDown->Title()) + u"  \u25BE",
                kWSTabStop | kBSPushButton | (ControlUnavailable(popDown) ? kWSDisabled : 0),
                CControl::GetNewControlID(), *view, origin);
            r.window->popDowns.emplace_back(button, popDown);
        } else if (view->IsA(kCItemBoxClassTag)) {
            // A group box round the views it holds (a button manager's are its buttons).
            auto* box = static_cast<CItemBox*>(view);
            if (box->Title().ByteLength() > 0)
                AddControl(r.host, kButtonClass, ControlText(box->Title()), kBSGroupBox,
                           r.nextText++, *view, origin);
            const TPoint& at = view->Location();
            RealizeViews(r, box, TPoint(origin.x + at.x, origin.y + at.y));
        } else if (view->IsA(kCRadioButtonClassTag)) {
            auto* radio = static_cast<CRadioButton*>(view);
            const int32_t id = CControl::GetNewControlID();
            HWND button = AddControl(r.host, kButtonClass, ControlText(radio->Title()),
                                     kWSTabStop | kBSRadioButton, id, *view, origin);
            if (radio->State() == kButtonOn) SendMessageW(button, kBMSetCheck, kBSTChecked, 0);
            r.window->radios.push_back({id, radio, button});
        } else if (view->IsA(kCControlClassTag)) {
            auto* control = static_cast<CControl*>(view);
            const int32_t id = CControl::GetNewControlID();
            HWND box = AddControl(r.host, kButtonClass, ControlText(control->Title()),
                                  kWSTabStop | kBSCheckBox |
                                      (ControlUnavailable(control) ? kWSDisabled : 0),
                                  id, *view, origin);
            if (ControlIsOn(control)) SendMessageW(box, kBMSetCheck, kBSTChecked, 0);
            r.window->checkBoxes.emplace_back(id, control);
        } else if (view->IsA(kCContainerClassTag)) {
            const TPoint& at = view->Location();
            RealizeViews(r, static_cast<CContainer*>(view),
                         TPoint(origin.x + at.x, origin.y + at.y));
        }
    }
}

// Makes the host controls of the window's views, as the program left them, and takes the key
// answers from the buttons unless they were given.
void Realize(CModalHostWindow* window) {
    if (!window->WinWindow()) MakeHost(window);
    if (window->realized) return;
    window->realized = true;
    TRealizing r{window, window->WinWindow()};
    RealizeViews(r, window, TPoint(0, 0));
    UpdateCommandButtons(window);
    window->help.MakeTips(r.host);
    if (window->keysGiven || r.buttons == 0) return;
    window->returnAnswer = r.defaultAnswer;
    window->escapeAnswer = r.cancelAnswer != 0 ? r.cancelAnswer : r.buttons == 1 ? r.onlyAnswer : 0;
}

// Headless with nothing waiting nobody could ever answer: the window's default answer
// (Return's, else the cancel answer).
bool HeadlessDefaultAnswer(CModalHostWindow* posed, int32_t* answer) {
    MSG waiting;
    if (!HostWindowsAreHeadless() || PeekMessageW(&waiting, nullptr, 0, 0, kPMNoRemove))
        return false;
    *answer = posed && posed->returnAnswer != 0 ? posed->returnAnswer : kModalCancelAnswer;
    return true;
}

// A modal window stands over the top-level the user works in when it is shown (the frame): so
// owned, it stays above that window on every display and takes the owner's clicks and
// activation while it waits. A window given an owner keeps it.
void OwnByActiveWindow(HWND host) {
    if (GetWindow(host, kGWOwner)) return;
    HWND active = GetActiveWindow();
    if (active && active != host && IsWindowVisible(active))
        SetWindowLongPtrW(host, kGWLHwndParent, reinterpret_cast<LONG_PTR>(active));
}

// A modal window is shown where the eye is on its owner: centred across it, a third of the
// way down (never above its top edge). Without an owner it stays where it was made.
void PlaceOverOwner(HWND host) {
    HWND owner = GetWindow(host, kGWOwner);
    RECT over{}, own{};
    if (!owner || !GetWindowRect(owner, &over) || !GetWindowRect(host, &own)) return;
    const int32_t width = own.right - own.left, height = own.bottom - own.top;
    const int32_t x = over.left + std::max<int32_t>(0, (over.right - over.left - width) / 2);
    const int32_t y = over.top + std::max<int32_t>(0, (over.bottom - over.top - height) / 3);
    SetWindowPos(host, nullptr, x, y, 0, 0, kSWPNoSize | kSWPNoZOrder | kSWPNoActivate);
}

// The answer a window gets without waiting: a scripted one, or the headless default.
bool ImmediateAnswer(CModalHostWindow* posed, int32_t* answer) {
    return TakeScriptedAnswer(answer) || HeadlessDefaultAnswer(posed, answer);
}

// The close signal's wait on the main thread: the window is run posed until it closes.
void PumpUntilClosed(CWindow* window, CCloseWindowSignal* signal) {
    if (!signal->Closed() && window->WinWindow()) ShowModal(window);
}

struct TAskCall {
    uint32_t templateId;
    CObject* owner;
    CObject* data;
    TRecord* answers = nullptr;
    const std::vector<std::u16string>* choices = nullptr;
    int32_t chosen = 0;
    const std::function<void(CWindow*)>* prepare = nullptr;
    std::vector<TModalChoice>* offered = nullptr;
    CModalHostWindow* window = nullptr;   // one reference
    CCloseWindowSignal* signal = nullptr; // one reference
};

// On the main thread: the window made, its close signal attached, the window shown; a window
// answered at once closes at once.
uintptr_t MakeAndShowAsked(uintptr_t argument) {
    auto& call = *reinterpret_cast<TAskCall*>(argument);
    TempRef<CWindow> window(PoseModalWindow(call.templateId, call.owner));
    auto* posed = dynamic_cast<CModalHostWindow*>(window.Get());
    if (!posed) ThrowError(kStatusRefused);
    window->SetWindowData(call.data);
    TempRef<CCloseWindowSignal> signal(new CCloseWindowSignal(window.Get()));
    posed->Restart();
    int32_t answer = kModalCancelAnswer;
    try {
        if (call.answers) {
            TakeRecordTexts(posed, call.answers);
            TakeRecordValues(posed, call.answers);
            posed->answers = call.answers;
            // The window's controls edit the record: it is their panel's target, and the
            // controls that wait for the window's end write their values into it then.
            TempRef<CRecordWrapper> edited(
                new CRecordWrapper(posed, nullptr, nullptr, call.answers, call.answers, 0));
            posed->SetPanelFlags(static_cast<uint16_t>(posed->PanelFlags() | kPanelDelaysCommands));
            posed->SetTargetAndMessage(edited.Get(), 0, kEditedRecordMessage);
            ForEachOwnFaceControl(posed, [](CControl* control) { control->Setup(0); });
        }
        if (call.choices) {
            posed->choices = *call.choices;
            posed->chosen = call.chosen;
        }
        posed->offered = call.offered;
        if (call.prepare) (*call.prepare)(window.Get());
        Realize(posed);
        if (ImmediateAnswer(posed, &answer)) {
            posed->End(answer);
            window->CloseWindow(0);
        } else {
            OwnByActiveWindow(window->WinWindow());
            PlaceOverOwner(window->WinWindow());
            posed->ownerWaits = std::make_unique<TOwnerDisabled>(window->WinWindow());
            ShowWindow(window->WinWindow(), kSWShow);
            FocusFirstControl(window->WinWindow());
            KeysWithoutLoop(posed);
        }
    } catch (...) {
        if (!signal->Closed()) window->CloseWindow(0);
        throw;
    }
    call.window = static_cast<CModalHostWindow*>(window.Forget());
    call.signal = signal.Forget();
    return 0;
}

} // namespace

CWindow* PoseModalWindow(uint32_t windowId) {
    auto* window = new CModalHostWindow(windowId);
    try {
        MakeHost(window);
    } catch (...) {
        window->Release();
        throw;
    }
    return window;
}

namespace {
uintptr_t PoseFromTemplate(uintptr_t argument) {
    const auto& call = *reinterpret_cast<const TAskCall*>(argument);
    const TTemplateWindowMaker before = SetTemplateWindowMaker(&MakeTemplateHostWindow);
    CWindow* window = nullptr;
    try {
        window = CWindow::CreateFromTemplate(call.templateId, nullptr, call.owner, 0, nullptr);
    } catch (...) {
        SetTemplateWindowMaker(before);
        throw;
    }
    SetTemplateWindowMaker(before);
    if (window && !dynamic_cast<CModalHostWindow*>(window)) {
        window->Release();
        ThrowError(kStatusRefused);
    }
    return reinterpret_cast<uintptr_t>(window);
}
} // namespace

CWindow* PoseModalWindow(uint32_t templateId, CObject* owner) {
    TAskCall call{templateId, owner, nullptr};
    return reinterpret_cast<CWindow*>(
        RunOnMainThread(&PoseFromTemplate, reinterpret_cast<uintptr_t>(&call)));
}

namespace {

int32_t AskPosed(TAskCall& call, int32_t* chosen) {
    RunOnMainThread(&MakeAndShowAsked, reinterpret_cast<uintptr_t>(&call));
    TempRef<CModalHostWindow> window(call.window);
    TempRef<CCloseWindowSignal> signal(call.signal);
    // No window was made: the program has left its main loop, which runs no more windows.
    if (!window.Get() || !signal.Get()) return kModalCancelAnswer;
    const CCloseWindowSignal::TPumpHook before = CCloseWindowSignal::SetPumpHook(&PumpUntilClosed);
    try {
        signal->Wait();
    } catch (...) {
        CCloseWindowSignal::SetPumpHook(before);
        window->answers = nullptr;
        window->offered = nullptr;
        if (call.answers) window->SetTargetAndMessage(nullptr, 0, 0);
        throw;
    }
    CCloseWindowSignal::SetPumpHook(before);
    // The record and the choices are the asker's again.
    window->answers = nullptr;
    window->offered = nullptr;
    if (call.answers) window->SetTargetAndMessage(nullptr, 0, 0);
    if (!window->Ended()) return kModalCancelAnswer;
    if (chosen && window->Answer() != kModalCancelAnswer && window->chosen >= 1)
        *chosen = window->chosen;
    return window->Answer();
}

} // namespace

int32_t AskWithWindow(uint32_t templateId, CObject* owner, CObject* data, TRecord* answers) {
    TAskCall call{templateId, owner, data, answers};
    return AskPosed(call, nullptr);
}

int32_t AskWithWindow(uint32_t templateId, CObject* owner, CObject* data, TRecord* answers,
                      std::vector<TModalChoice>* choices,
                      const std::function<void(CWindow*)>* prepare) {
    TAskCall call{templateId, owner, data, answers};
    call.offered = choices;
    call.prepare = prepare;
    return AskPosed(call, nullptr);
}

int32_t AskChoiceWithWindow(uint32_t templateId, CObject* owner,
                            const std::vector<std::u16string>& choices, int32_t* chosen) {
    TAskCall call{templateId, owner, owner};
    call.choices = &choices;
    call.chosen = chosen ? *chosen : 0;
    return AskPosed(call, chosen);
}

int32_t AskChoiceWithWindow(uint32_t templateId, CObject* owner,
                            const std::vector<std::u16string>& choices, int32_t* chosen,
                            const std::function<void(CWindow*)>& prepare) {
    TAskCall call{templateId, owner, owner};
    call.choices = &choices;
    call.chosen = chosen ? *chosen : 0;
    call.prepare = &prepare;
    return AskPosed(call, chosen);
}

int32_t AskChoiceWithWindow(uint32_t templateId, CObject* owner,
                            const std::vector<std::u16string>& choices, int32_t* chosen,
                            const std::function<void(CWindow*)>& prepare, TRecord* answers) {
    TAskCall call{templateId, owner, owner, answers};
    call.choices = &choices;
    call.chosen = chosen ? *chosen : 0;
    call.prepare = &prepare;
    return AskPosed(call, chosen);
}

void InstallCloseWindowPump() {
    CCloseWindowSignal::SetPumpHook(&PumpUntilClosed);
}

void SetModalKeyAnswers(CWindow* window, int32_t returnAnswer, int32_t escapeAnswer) {
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (!posed) return;
    posed->returnAnswer = returnAnswer;
    posed->escapeAnswer = escapeAnswer;
    posed->keysGiven = true;
}

void SetModalFieldAfterCheck(CWindow* window, uint32_t boxTag, uint32_t fieldTag) {
    if (auto* posed = dynamic_cast<CModalHostWindow*>(window))
        posed->fieldAfterCheck.emplace_back(boxTag, fieldTag);
}

void PutRecordField(TRecord* record, uint32_t tag, const std::u16string& text) {
    TSafeObjPtr string(new CStr(text.c_str()));
    TValue value(string.Get(), kCStrClassTag);
    record->SetElement(tag, &value, true);
}

std::u16string RecordField(TRecord* record, uint32_t tag) {
    TempRef<TValue> value(record->LookupElement(tag));
    if (!value || value->IsEmpty()) return {};
    TempRef<CStr> text(value->AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

void SetWindowPartTitle(CWindow* window, uint32_t tag, const std::u16string& title) {
    CView* view = window ? window->FindSubViewWithTag(tag, nullptr, 0) : nullptr;
    if (!view) return;
    TempRef<CStr> text(new CStr(title.c_str()));
    TValue value(text.Get(), kTypeCStr);
    view->SetProperty(kPropButtonTitle, &value, nullptr);
}

void SetWindowPartText(CWindow* window, uint32_t tag, const std::u16string& text) {
    CView* view = window ? window->FindSubViewWithTag(tag, nullptr, 0) : nullptr;
    if (CObject::IsA(view, kCStaticTextClassTag))
        static_cast<CStaticText*>(view)->SetText(CStr(text.c_str()));
}

void TellUser(CException* e) {
    if (!e) return;
    try {
        e->ErrorAlert(nullptr, 0);
    } catch (CException* failed) {
        failed->Release();
    }
    e->Release();
}

bool AskUntilTaken(const std::function<bool()>& ask, const std::function<void()>& take) {
    for (int32_t asked = 1;; ++asked) {
        if (!ask()) return false;
        try {
            take();
            return true;
        } catch (CException* refusal) {
            if (asked >= kMostAsksAfterRefusal || refusal->IsA(kCCancelExceptionClassTag)) throw;
            TellUser(refusal);
        }
    }
}

void PutRecordBoolean(TRecord* record, uint32_t tag, bool on) {
    TValue value(kTypeBoolean, on ? 1u : 0u);
    record->SetElement(tag, &value, true);
}

int32_t TypedNumber(const std::u16string& text, int32_t most) {
    size_t begin = text.find_first_not_of(u' ');
    if (begin == std::u16string::npos) return -1;
    const size_t end = text.find_last_not_of(u' ') + 1;
    int64_t number = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return -1;
        number = number * 10 + (text[i] - u'0');
        if (number > most) return -1;
    }
    return static_cast<int32_t>(number);
}

bool TypedDecimal(const std::u16string& text, double* out) {
    size_t at = text.find_first_not_of(u' ');
    const size_t end = text.find_last_not_of(u' ');
    if (at == std::u16string::npos) return false;
    bool negative = false;
    if (text[at] == u'-') {
        negative = true;
        ++at;
    }
    double n = 0, scale = 0;
    bool digits = false;
    for (; at <= end && at < text.size(); ++at) {
        const char16_t c = text[at];
        if ((c == u'.' || c == u',') && scale == 0) {
            scale = 1;
            continue;
        }
        if (c < u'0' || c > u'9') return false;
        digits = true;
        if (scale > 0) {
            scale /= 10;
            n += (c - u'0') * scale;
        } else {
            n = n * 10 + (c - u'0');
        }
        if (n > 1e9) return false;
    }
    if (!digits) return false;
    *out = negative ? -n : n;
    return true;
}

std::u16string DecimalFieldText(double n) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", n);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return std::u16string(text.begin(), text.end());
}

bool RecordBoolean(TRecord* record, uint32_t tag) {
    TempRef<TValue> value(record->LookupElement(tag));
    return value && !value->IsEmpty() && value->GetBoolean();
}

void SetModalMultiLineField(CWindow* window, uint32_t fieldTag) {
    if (auto* posed = dynamic_cast<CModalHostWindow*>(window))
        posed->multiLineFields.push_back(fieldTag);
}

void SetModalChangeAction(CWindow* window, std::function<void(CWindow*)> action) {
    if (auto* posed = dynamic_cast<CModalHostWindow*>(window))
        posed->changeAction = std::move(action);
}

std::u16string ModalFieldText(CWindow* window, uint32_t tag) {
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (!posed) return {};
    for (const auto& [field, fieldTag] : posed->editFields) {
        if (fieldTag == tag && IsWindow(field)) return FieldText(field);
    }
    if (posed->answers) return RecordField(posed->answers, tag);
    return {};
}

void SetModalFieldText(CWindow* window, uint32_t tag, const std::u16string& text) {
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (!posed) return;
    for (const auto& [field, fieldTag] : posed->editFields)
        if (fieldTag == tag && IsWindow(field)) SetWindowTextW(field, text.c_str());
}

int32_t ModalListChosen(CWindow* window) {
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (!posed) return 0;
    if (!posed->choiceList || !IsWindow(posed->choiceList)) return posed->chosen;
    const LRESULT at = SendMessageW(posed->choiceList, kLBGetCurSel, 0, 0);
    return at >= 0 ? static_cast<int32_t>(at) + 1 : 0;
}

int32_t ModalChoiceShown(CWindow* window, uint32_t tag) {
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (!posed || !posed->offered) return 0;
    for (const auto& [at, controls] : posed->choiceControls) {
        if (at >= posed->offered->size() || (*posed->offered)[at].tag != tag) continue;
        if (!(*posed->offered)[at].radio) {
            const LRESULT selected = !controls.empty() && IsWindow(controls[0])
                                         ? SendMessageW(controls[0], kCBGetCurSel, 0, 0)
                                         : kCBErr;
            return selected >= 0 ? static_cast<int32_t>(selected) + 1 : 0;
        }
        for (size_t i = 0; i < controls.size(); ++i)
            if (IsWindow(controls[i]) &&
                SendMessageW(controls[i], kBMGetCheck, 0, 0) == static_cast<LRESULT>(kBSTChecked))
                return static_cast<int32_t>(i) + 1;
        return 0;
    }
    for (const TModalChoice& choice : *posed->offered)
        if (choice.tag == tag) return choice.chosen;
    return 0;
}

void SetModalShownText(CWindow* window, uint32_t tag, const std::u16string& text) {
    SetWindowPartText(window, tag, text);
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (!posed) return;
    for (const auto& [textTag, control] : posed->shownTexts)
        if (textTag == tag && IsWindow(control)) {
            SetWindowTextW(control, text.c_str());
            InvalidateRect(control, nullptr, 1);
        }
}

void RedrawModalFace(CView* view) {
    CView* window = view ? view->Window() : nullptr;
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    HWND host = posed ? posed->WinWindow() : nullptr;
    if (!host) return;
    for (HWND face = GetWindow(host, kGWChild); face; face = GetWindow(face, kGWHwndNext))
        if (ViewOfHost(face) == view) InvalidateRect(face, nullptr, 0);
}

void EndModal(CWindow* window, int32_t answer) {
    if (auto* posed = dynamic_cast<CModalHostWindow*>(window)) posed->End(answer);
}

void ScriptModalAnswers(std::vector<int32_t> answers) {
    std::lock_guard<std::mutex> hold(sScriptLock);
    sScript.assign(answers.begin(), answers.end());
}

int32_t ShowModal(CWindow* window) {
    if (!window) ThrowError(kStatusMissing);
    window->AddRef();
    TempRef<CWindow> hold(window);
    auto* posed = dynamic_cast<CModalHostWindow*>(window);
    if (posed) {
        posed->Restart();
        try {
            Realize(posed);
        } catch (...) {
            window->CloseWindow(0);
            throw;
        }
    }
    HWND host = window->WinWindow();
    if (!host) ThrowError(kStatusMissing);
    const int32_t closes = window->Closes();
    int32_t answer = kModalCancelAnswer;
    if (ImmediateAnswer(posed, &answer)) {
        if (posed) posed->End(answer);
        if (window->Closes() == closes) window->CloseWindow(0);
        return answer;
    }
    window->SetModal(true);
    try {
        TModalCount counted;
        OwnByActiveWindow(host);
        PlaceOverOwner(host);
        // The owner waits from before the window shows, so that the display shows it modal.
        TOwnerDisabled ownerDisabled(host);
        ShowWindow(host, kSWShow);
        FocusFirstControl(host);
        THostModalLoop loop;
        loop.filterCode = kMSGFDialogBox;
        loop.source = host;
        loop.endsForSessionEnd = true;
        loop.take = [posed, host](const MSG& message) {
            // Ctrl+Tab and Ctrl+Shift+Tab step the window's tab control, from any of its
            // controls, before the frame's hooks take them for its document windows.
            if (message.message == kWMKeyDown && message.wParam == kVKTab &&
                (HostKeyState(kVKControl) & kKeyStateDown) &&
                !(HostKeyState(kVKMenu) & kKeyStateDown) &&
                StepDialogTabs(host, (HostKeyState(kVKShift) & kKeyStateDown) != 0))
                return true;
            if (posed && posed->help.Take(host, message)) return true;
            TEventData event = message;
            if (TMainEventLoopHook::Filter(&event)) return true;
            return posed && PosedDialogKey(posed, message);
        };
        // Headless, the messages that were waiting are served first (they may answer it);
        // once the queue runs empty the default answers, as it would have at once.
        loop.ended = [&] {
            return (posed && posed->Ended()) || window->Closes() != closes || !IsWindow(host) ||
                   HeadlessDefaultAnswer(posed, &answer);
        };
        RunHostModalLoop(loop);
    } catch (...) {
        window->SetModal(false);
        if (window->Closes() == closes) window->CloseWindow(0);
        throw;
    }
    window->SetModal(false);
    if (posed && posed->Ended()) answer = posed->Answer();
    if (posed) posed->End(answer);
    if (window->Closes() == closes) window->CloseWindow(0);
    return answer;
}
