#include "runtime/application/dispatch/event_dispatcher.h"

#include "core/kernel/exception.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/system_encodings.h"
#include "host/text/code_page.h"
#include "host/kernel/float_unit.h"
#include "host/input/keyboard_layout.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/mdi_accelerators.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"

#include <memory>
#include <string_view>

TClass CDispatcher::sClass(kCDispatcherClassTag, kCObjectClassTag, 0, &CDispatcher::RegisterClass);
TClass CDispatchModule::sClass(kCDispatchModuleClassTag, kCObjectClassTag, 0,
                               &CDispatchModule::RegisterClass);
TClass CStdDispatchModule::sClass(kCStdDispatchModuleClassTag, kCDispatchModuleClassTag, 0,
                                  &CStdDispatchModule::RegisterClass);
TClass CStatusbarDispatchModule::sClass(kCStatusbarDispatchModuleClassTag, kCDispatchModuleClassTag,
                                        0, &CStatusbarDispatchModule::RegisterClass);

IDesktopHooks* gDesktopHooks = nullptr;
TMouseCommandKeyEvent gMouseCommandKeyEvent = nullptr;

namespace {

// The extended-key bit of a key message's lParam, and the repeat bit.
constexpr intptr_t kKeyExtendedBit = intptr_t{1} << 24;
constexpr intptr_t kKeyRepeatBit = intptr_t{1} << 30;
// Characters below this are not typed text.
constexpr uint32_t kFirstPrintable = 32;

void RaisePending() {
    if (gLoom) gLoom->RaisePendingException();
}

bool IsKeyDown(uint32_t message) {
    return message == kWMKeyDown || message == kWMSysKeyDown;
}

uint16_t KeyCodeOf(const TEventData& m) {
    const auto key = static_cast<uint16_t>(m.wParam);
    return key == kVKReturn && (m.lParam & kKeyExtendedBit) ? kKeyKeypadEnter : key;
}

uint8_t CurrentModifiers() {
    uint8_t modifiers = 0;
    if (HostKeyState(kVKShift) & kKeyStateDown) modifiers |= kKeyModShift;
    if (HostKeyState(kVKControl) & kKeyStateDown) modifiers |= kKeyModControl;
    if (HostKeyState(kVKMenu) & kKeyStateDown) modifiers |= kKeyModAlt;
    return modifiers;
}

bool ApplicationInFront(const CApplication* app) {
    return app && (!app->SwitchSignal() || !app->SwitchSignal()->Pending());
}

} // namespace

// ---- fetching ----

bool GetNextEvent(TEventData* event, bool wait) {
    CLoom* l = gLoom;
    CThread* main = l ? l->MainThread() : nullptr;
    if (!l || !main || l->ThisThread() != main) {
        // Nobody to give the permission to: a plain look into the queue.
        if (PeekMessageW(event, nullptr, 0, 0, kPMRemove)) return true;
        if (!wait) return false;
        RestoreFloatUnitProgramMode();
        GetMessageW(event, nullptr, 0, 0);
        return true;
    }
    // While its slice lasts, the main thread keeps the permission for the messages already
    // waiting: a thread that gave it the permission at the end of its own slice (a long
    // Replace All) gets it back only after every waiting message (all the paints of a window
    // among them) has been served, not after each one.
    if (l->SliceLasts() && PeekMessageW(event, nullptr, 0, 0, kPMRemove)) {
        try {
            l->RaisePendingException();
        } catch (CException* e) {
            e->Release();
        }
        return true;
    }
    l->ReleaseRunPermission();
    bool took = PeekMessageW(event, nullptr, 0, 0, kPMRemove);
    try {
        l->RequestRunPermission(main);
        if (took || !wait) return took;
        RestoreFloatUnitProgramMode();
        l->RaisePendingException();
    } catch (CException* e) {
        e->Release();
        return took;
    }
    l->ReleaseRunPermission();
    GetMessageW(event, nullptr, 0, 0); // false for the quit message, which is taken all the same
    try {
        l->RequestRunPermission(main);
    } catch (CException* e) {
        e->Release();
    }
    return true;
}

// ---- typed characters ----

TWinCharEvents::~TWinCharEvents() {
    Reset();
    while (freeList) {
        TNode* n = freeList;
        freeList = n->next;
        delete n;
    }
}

TWinCharEvents::TNode* TWinCharEvents::TakeNode() {
    if (TNode* n = freeList) {
        freeList = n->next;
        return n;
    }
    ++nodesMade;
    return new TNode{};
}

void TWinCharEvents::Recycle(TNode* node) {
    node->next = freeList;
    freeList = node;
}

void TWinCharEvents::AppendChar(const TEventData& message) {
    TNode* n = TakeNode();
    n->next = nullptr;
    n->character = static_cast<uint16_t>(message.wParam & 0xFFFF);
    n->flags = kCharEventFlags;
    n->lParam = message.lParam;
    if (last)
        last->next = n;
    else
        first = n;
    last = n;
    ++count;
}

bool TWinCharEvents::PlusPlus() {
    TNode* n = first;
    if (!n) return false;
    first = n->next;
    if (!first) last = nullptr;
    --count;
    current = n->character;
    currentFlags = n->flags;
    currentLParam = n->lParam;
    Recycle(n);
    return true;
}

void TWinCharEvents::Reset() {
    while (first) {
        TNode* n = first;
        first = n->next;
        Recycle(n);
    }
    last = nullptr;
    count = 0;
    encoding = 0;
}

// ---- the dispatcher ----

CDispatcher::CDispatcher(const CObject* owner) : CObject(owner) {}

CDispatcher::~CDispatcher() {
    if (firstModule) firstModule->Release();
    firstModule = nullptr;
    delete cachedChars;
    cachedChars = nullptr;
}

void CDispatcher::InitDispatcher(CApplication* app) {
    application = app;
    auto* standard = new CStdDispatchModule(this);
    standard->InitDispatchModule(app);
    AddDispatchModule(standard);
    standard->Release();
}

void CDispatcher::AddDispatchModule(CDispatchModule* module) {
    if (!module) return;
    module->SetNextModule(firstModule);
    module->AddRef();
    if (firstModule) firstModule->Release();
    firstModule = module;
}

void CDispatcher::RemoveDispatchModule(CDispatchModule* module) {
    if (!module) return;
    if (firstModule == module) {
        CDispatchModule* next = module->NextModule();
        if (next) next->AddRef();
        module->SetNextModule(nullptr);
        firstModule = next;
        module->Release();
        return;
    }
    for (CDispatchModule* m = firstModule; m; m = m->NextModule())
        if (m->NextModule() == module) {
            m->SetNextModule(module->NextModule());
            module->SetNextModule(nullptr);
            return;
        }
}

bool CDispatcher::Dispatch(TEventData* event) {
    CUIThread* thread = CUIThread::Current();
    // One event is one user action and one undo step: what a key or a click changes where it is
    // handled (typing, deleting) undoes apart from what the events before it changed.
    TGroupUndo group(false);
    const uint16_t previous = thread ? thread->BeginUserAction() : 0;
    bool handled = false;
    try {
        handled = ReDispatch(event);
        if (thread) thread->ShowNotes();
    } catch (CException* e) {
        if (thread) thread->EndUserAction(previous);
        e->ErrorAlert(nullptr, 0);
        e->Release();
        return false;
    }
    if (thread) thread->EndUserAction(previous);
    return handled;
}

bool CDispatcher::ReDispatch(TEventData* event) {
    // Held while it is asked: a module may remove itself.
    for (CDispatchModule* m = firstModule; m;) {
        m->AddRef();
        bool handled = false;
        try {
            handled = m->HandleEvent(event);
        } catch (...) {
            m->Release();
            throw;
        }
        CDispatchModule* next = m->NextModule();
        m->Release();
        if (handled) return true;
        m = next;
    }
    return false;
}

bool CDispatcher::CanBeShortcut(TEventData* event, uint8_t modifiers, uint16_t selectionFlags) {
    if (modifiers & (kKeyModControl | kKeyModAlt)) return true;
    const uint16_t key = KeyCodeOf(*event);
    if ((selectionFlags & kSelTakesText) && HostMapVirtualKey(key, kMapVKToChar) >= kFirstPrintable)
        return false;
    if (modifiers == 0) {
        if (key == kVKTab && (selectionFlags & kSelKeepsTab)) return false;
        if (key == kVKReturn && (selectionFlags & kSelKeepsReturn)) return false;
        if (key == kKeyKeypadEnter && (selectionFlags & kSelKeepsEnter)) return false;
    }
    return true;
}

TWinCharEvents* CDispatcher::AcquireCharEvents() {
    TWinCharEvents* events = cachedChars;
    cachedChars = nullptr;
    if (!events) events = new TWinCharEvents;
    events->SetEncoding(InputEncoding());
    return events;
}

void CDispatcher::ReleaseCharEvents(TWinCharEvents* events) {
    if (!events) return;
    events->Reset();
    if (!cachedChars)
        cachedChars = events;
    else
        delete events;
}

void CDispatcher::SetInputLanguage(uint8_t, uintptr_t) {
    // The script manager knows no Windows character sets yet: the encoding stays.
}

int16_t CDispatcher::EncodingOfCodePage(uint16_t codePage) {
    // The system's table: a code page it lacks reads as Windows Latin 1.
    return static_cast<int16_t>(::EncodingOfCodePage(codePage));
}

int16_t CDispatcher::InputEncoding() {
    if (inputEncoding == 0) inputEncoding = EncodingOfCodePage(HostAnsiCodePage());
    return inputEncoding;
}

// ---- the modules ----

CDispatchModule::~CDispatchModule() {
    if (next) next->Release();
    next = nullptr;
}

void CDispatchModule::SetNextModule(CDispatchModule* module) {
    if (module) module->AddRef();
    if (next) next->Release();
    next = module;
}

namespace {

// Whether the window is (in) one that keeps its owner waiting, as a modal dialog keeps the frame:
// keys typed there are its own, and the program's shortcuts would act on the document behind it.
bool InWindowOverWaitingOwner(HWND window) {
    if (!window) return false;
    HWND root = GetAncestor(window, kGARoot);
    HWND owner = root ? GetWindow(root, kGWOwner) : nullptr;
    return owner && !IsWindowEnabled(owner);
}

// Whether the shortcut is an editing key that an edit control keeps for itself: cut, copy,
// paste, select all and undo of the text typed into it.
bool IsEditingShortcut(const TShortcutDesc& shortcut) {
    const uint32_t tag = shortcut.Command() & ~uint32_t{0xF};
    return tag == kMsgSelCut || tag == kMsgSelCopy || tag == kMsgSelPaste ||
           tag == kMsgSelSelectAll || tag == (kMsgUndo & ~uint32_t{0xF});
}

// Whether the window is an edit control of the host (a palette's field that no selection of ours
// holds: its editing keys are its own, not the document's behind it).
bool IsEditControl(HWND window) {
    char16_t name[8] = {};
    if (!window || GetClassNameW(window, name, 8) != 4) return false;
    // Class names are compared without case, as the host registers them.
    for (char16_t& c : name)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return std::u16string_view(name, 4) == u"EDIT";
}

} // namespace

bool CStdDispatchModule::HandleKey(TEventData* m, bool* done, bool* dialogAllowed) {
    if (InWindowOverWaitingOwner(m->hwnd)) return false;
    CApplication* app = App();
    bool viewFound = false;
    CSelection* selection =
        gDesktopHooks ? gDesktopHooks->SelectionOfWindow(m->hwnd, &viewFound) : nullptr;
    const uint16_t selectionFlags = selection ? selection->SelFlags() : 0;
    const uint16_t key = KeyCodeOf(*m);
    const uint8_t modifiers = CurrentModifiers();
    CDispatcher* dispatcher = app ? app->Dispatcher() : nullptr;
    const bool candidate =
        dispatcher ? dispatcher->CanBeShortcut(m, modifiers, selectionFlags) : true;
    if (!candidate) *dialogAllowed = false;
    const bool ownEditingKeys = !selection && IsEditControl(m->hwnd);
    if (viewFound && candidate) {
        const bool repeat = (m->lParam & kKeyRepeatBit) != 0;
        const auto character = static_cast<uint16_t>(HostMapVirtualKey(key, kMapVKToChar));
        std::unique_ptr<TShortcutDesc> shortcut;
        if (app && app->Shortcuts())
            shortcut.reset(app->Shortcuts()->LookupShortcut(key, character, modifiers, repeat,
                                                            app->CurrentMilieu()));
        // An edit control that no selection holds (a palette's field) takes its editing keys
        // itself, as its characters: the program's would cut or select in the document.
        if (ownEditingKeys && shortcut && IsEditingShortcut(*shortcut)) return false;
        int32_t answer = kKeyNotHandled;
        if (gMouseCommandKeyEvent)
            answer = gMouseCommandKeyEvent(repeat, key, modifiers, m, shortcut.get());
        if (answer == kKeyNotHandled && selection)
            answer = selection->HandleKeyEvent(repeat, key, modifiers, m, shortcut.get());
        if (answer == kKeyHandled) {
            *done = true;
            return true;
        }
        if (!(answer & kKeyDropShortcut) && shortcut) {
            shortcut->Perform();
            *done = true;
            return true;
        }
    }
    if ((modifiers & kKeyModControl) && !(modifiers & kKeyModAlt) && !ownEditingKeys &&
        (key < kVKShift || key > kVKMenu)) {
        VHBeep(); // an unassigned Ctrl combination is swallowed
        *done = true;
        return false;
    }
    return false;
}

bool CStdDispatchModule::HandleEvent(TEventData* m) {
    CApplication* app = App();
    if (m->message == kWMMouseMove && gLoom) {
        POINT p{static_cast<int16_t>(m->lParam & 0xFFFF),
                static_cast<int16_t>((m->lParam >> 16) & 0xFFFF)};
        if (m->hwnd) ClientToScreen(m->hwnd, &p);
        gLoom->SetMousePosition(p.x, p.y);
    }
    // The keys too: while a tracker on a user thread follows the mouse they are the gesture's.
    if (app && app->MouseTracker() && gDesktopHooks &&
        ((m->message >= kWMMouseFirst && m->message <= kWMMouseFirst + 0x0D) ||
         IsKeyboardMessage(m->message))) {
        if (gDesktopHooks->TrackMouse(app->MouseTracker(), m)) return true;
    }
    const bool inFront = ApplicationInFront(app);
    bool dialogAllowed = true;
    // Ctrl+Tab and Ctrl+Shift+Tab step the tab control of the window the key is typed in,
    // before the shortcuts (which would swallow the Ctrl combination).
    if (inFront && m->message == kWMKeyDown && m->wParam == kVKTab && m->hwnd) {
        const uint8_t modifiers = CurrentModifiers();
        if ((modifiers & kKeyModControl) && !(modifiers & kKeyModAlt) &&
            StepDialogTabs(GetAncestor(m->hwnd, kGARoot), (modifiers & kKeyModShift) != 0))
            return true;
    }
    if (inFront && IsKeyDown(m->message)) {
        bool done = false;
        const bool handled = HandleKey(m, &done, &dialogAllowed);
        if (done) return handled;
    }
    // Only the keys are a dialog's to take; the other messages go to their windows as they are.
    if (inFront && dialogAllowed && gDesktopHooks && IsKeyboardMessage(m->message)) {
        if (HWND front = gDesktopHooks->FrontDialogWindow()) {
            const BOOL taken = IsDialogMessageW(front, m);
            RaisePending();
            if (taken) return true;
        }
    }
    if (inFront) {
        const BOOL taken =
            TranslateMDISysAccel(gDesktopHooks ? gDesktopHooks->ClientWindow() : nullptr, m);
        RaisePending();
        if (taken) return true;
    }
    TranslateMessage(m);
    RaisePending();
    DispatchMessageW(m);
    RaisePending();
    return true;
}

bool CStatusbarDispatchModule::HandleEvent(TEventData* m) {
    if (m->message == kWMKeyDown && statusBar) statusBar->KeyDown(static_cast<uint32_t>(m->wParam));
    return false;
}
