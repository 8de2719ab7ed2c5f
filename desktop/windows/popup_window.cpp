/*
 * Makes, owns and destroys the native window behind a pop-up framework window: a dialog box built
 * from an in-memory template, or a plain window of a registered class. Being added to the desktop
 * starts the work: HierachyChange readies the view tree on the main thread and asks for the native
 * windows, and CreateWinWindow looks up the styles by kind, picks an owner and takes one of the
 * two ways. The ownership flag set there decides later whether DestroyWinWindow destroys the
 * handle or merely forgets it. WindowProc ties the focus and the temporary selection to the
 * window's life, taking them at show and restoring them at destroy.
 */
#include "desktop/windows/popup_window.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "host/messages/message_numbers.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/menus/menus.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/services/input_state.h"
#include "desktop/services/module_file.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "ui/desktop/desktop.h"
#include "ui/views/hierarchy_info.h"
#include "ui/views/view_iterator.h"
#include "ui/views/windows/window.h"

#include <algorithm>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::IWindowProcRegistry;
using Sorvex::Win::TWindowProcContext;

TClass CWinPopupWindow::sClass(kCWinPopupWindowClassTag, kCWinSorvexWindowClassTag, 0,
                               &CWinPopupWindow::RegisterClass);

namespace {

// Styles of dialog boxes.
constexpr uint32_t kPopupDialogStyle = kWSPopup | kWSCaption | kWSSysMenu | kDSModalFrame | 0x0004;
constexpr uint32_t kPopupBorderlessDialogStyle = kWSPopup | kDSModalFrame | 0x0004;
constexpr uint32_t kPopupDSContextHelpStyle = 0x2000;
// Creation flags of the window: a sizing border, no system menu.
constexpr uint16_t kPopupWindowFlagSizingBorder = 0x08;
constexpr uint16_t kPopupWindowFlagNoSysMenu = 0x40;
// A failed window class registration.
constexpr int32_t kPopupStatusClassRefused = static_cast<int32_t>(0x8003B018);
// The view tag of a modal window that never owns a dialog.
constexpr uint32_t kPopupNeverOwnerViewTag = 0x9F087;
// Kinds whose window menu is reset before the window goes.
constexpr int8_t kPopupMenuResetKinds[] = {20, 21, 40, 60, 110, 111};
constexpr int8_t kPopupPlainPopupKind = 75;
constexpr int8_t kPopupLastDialogKind = 60;
// Kinds past this bound are owned by the application window even when they are dialogs: kind 60 is
// made from a template, yet ChooseOwner does not look for a window it opens over.
constexpr int8_t kPopupLastModalKind = 50;

// Zero until the first plain pop-up registers the class; RegisterPopupClass reads it to register
// no second time.
ATOM gPopupPopupClassAtom = 0;

CDesktop* PopupTheDesktop() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

// The native window of the framework window, through its implementation or its own record.
HWND PopupNativeWindowOf(CWindow* window) {
    // The implementation's window is preferred; the framework window's own record is asked when
    // there is no such interface or the interface has no window yet. Null in, null out.
    if (!window) return nullptr;
    TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
        window->AcquireInterface(IID_IWinWindowAccess)));
    if (access && access->WinWindow()) return access->WinWindow();
    return window->WinWindow();
}

// The constructor list passes its parameters as pointer-sized integers, so the casts here must
// follow the order in which EnterWindowImplMaker adds them: the window, then the outer unknown.
CObject* PopupMakePopupWindow(uintptr_t window, uintptr_t outer) {
    return new CWinPopupWindow(reinterpret_cast<const CObject*>(window),
                               reinterpret_cast<IVLUnknown*>(outer));
}

} // namespace

void EnterWindowImplMaker(uint32_t constructorId, CObject* (*make)(uintptr_t, uintptr_t)) {
    // Without a constructor list nothing is registered and no error is raised.
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(constructorId, make);
    gConstructorList->AddParameter(maker, kElemImplWindow, kTypeImplWindow, 0,
                                   static_cast<int16_t>(sizeof(uintptr_t)), 0);
    gConstructorList->AddParameter(maker, kElemImplOuter, kTypeImplOuter, 0,
                                   static_cast<int16_t>(sizeof(uintptr_t)), 0);
}

void CWinPopupWindow::RegisterClass() {
    EnterWindowImplMaker(kWindowImplPopup, &PopupMakePopupWindow);
}

// `styles` may be null when only the answer matters, and it is left untouched for a kind without a
// native window. Example: kind 20 with flags 0x48 gets the dialog style plus a thick frame, is
// marked sizeable and loses its system menu.
bool PopupWindowStyles(int8_t kind, uint16_t windowFlags, TPopupStyles* styles) {
    TPopupStyles s;
    switch (kind) {
    case 10:
    case 20:
    case 40:
    case 60:
        s.style = kPopupDialogStyle;
        s.exStyle = kWSExContextHelp;
        if (windowFlags & kPopupWindowFlagSizingBorder) {
            s.style |= kWSThickFrame;
            s.sizeable = true;
        }
        break;
    case 21:
        s.style = kPopupBorderlessDialogStyle;
        break;
    case kPopupPlainPopupKind:
        s.style = kWSPopup;
        s.exStyle = kWSExTopmost;
        break;
    default:
        return false;
    }
    // Done after the switch so that it holds for every kind; kinds 21 and 75 have no system menu
    // bit to lose.
    if (windowFlags & kPopupWindowFlagNoSysMenu) s.style &= ~kWSSysMenu;
    if (styles) *styles = s;
    return true;
}

CWinPopupWindow::CWinPopupWindow(const CObject* window, IVLUnknown* outer)
    : CWinSorvexWindow(window, outer) {
    stateFlags |= kWinStatePopUp;
}

CWinPopupWindow::~CWinPopupWindow() {
    // A selection is still held here only if the destroy message did not hand it back; that path
    // clears the pointer, so it is not released twice.
    if (heldSelection) heldSelection->Release();
}

CView* CWinPopupWindow::GetParentWinWindow() {
    return PopupTheDesktop();
}

void CWinPopupWindow::ReleasePendingTitle() {
    if (pendingTitle) pendingTitle->Release();
    pendingTitle = nullptr;
}

ATOM CWinPopupWindow::RegisterPopupClass(const char16_t* name, ATOM* slot) {
    // The slot is filled only after a successful registration, so a refused class is tried again
    // by the next window.
    if (*slot) return *slot;
    TWndClassPB record;
    PrepareWNDCLASS(&record, name, gActInstance);
    // Windows sends double-click messages only to windows whose class has this style.
    record.style |= kCSDblClks;
    record.lpfnWndProc = &WinWindowProc;
    // Windows takes a system colour as a class brush in the form of its index plus one.
    record.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t{kColorBtnFace + 1});
    record.lpszClassName = name;
    const ATOM atom = RegisterClassExW(&record);
    if (!atom) ThrowError(kPopupStatusClassRefused);
    *slot = atom;
    return atom;
}

// Candidates in rising priority: the modeless front window, the desktop's modal window, the window
// holding the temporary selection. A candidate without a native window falls back to the
// application window, and that is null without a desktop.
HWND CWinPopupWindow::ChooseOwner(int8_t kind) {
    CDesktop* desktop = PopupTheDesktop();
    HWND owner = desktop ? desktop->AppWindow() : nullptr;
    if (kind == 0 || kind > kPopupLastModalKind) return owner;
    CWindow* chosen = desktop ? desktop->ModalWindow() : nullptr;
    if (chosen && chosen->Tag() == kPopupNeverOwnerViewTag) chosen = nullptr;
    if (CSelection* temporary = gTempSelTargeteer.TemporarySelection(nullptr)) {
        CObject* holder = temporary->OwnerObject();
        if (holder && holder->IsA(kCViewClassTag))
            if (CView* held = static_cast<CView*>(holder)->GetWindow())
                if (held->IsA(kCWindowClassTag)) chosen = static_cast<CWindow*>(held);
    }
    if (!chosen && desktop) chosen = desktop->ModelessFrontWindow();
    // The new window may itself be the desktop's modal or front window by now, and it cannot be
    // its own owner.
    if (chosen == FrameworkWindow()) chosen = nullptr;
    if (HWND native = PopupNativeWindowOf(chosen)) return native;
    return owner;
}

HWND CWinPopupWindow::MakeClassWindow(const char16_t* className, const TPopupStyles& styles,
                                      HWND owner) {
    // The registry travels as the creation parameter, so it is there for the messages Windows
    // sends while CreateWindowExW is still running.
    TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&DefWindowProcW, false));
    POINT pos, size;
    CalcFinalWinWindowBounds(nullptr, &pos, &size);
    const std::u16string title = pendingTitle ? pendingTitle->ToUTF16() : std::u16string();
    HWND made =
        CreateWindowExW(styles.exStyle, className, title.c_str(), styles.style, pos.x, pos.y,
                        size.x, size.y, owner, nullptr, gActInstance, registry.Get());
    if (gLoom) gLoom->RaisePendingException();
    if (made) SetWinWindow(made, true);
    return made;
}

void CWinPopupWindow::TakeMadeWindow() {
    ownsWinWindow = 1;
    if (icon && WinWindow())
        VHSendMessage(WinWindow(), kWMSetIcon, kIconSmall, reinterpret_cast<LPARAM>(icon));
}

void CWinPopupWindow::CreateWinWindow(CView*) {
    // The pending title goes on every way out: the early returns, an exception and the normal end.
    struct TTitleRelease {
        CWinPopupWindow* self;
        ~TTitleRelease() { self->ReleasePendingTitle(); }
    } release{this};
    if (WinWindow()) return;
    const int8_t kind = Kind();
    TPopupStyles styles;
    if (!PopupWindowStyles(kind, windowFlags, &styles)) return;
    sizeable = styles.sizeable ? 1 : 0;
    HWND owner = ChooseOwner(kind);
    HWND made = nullptr;
    if (kind > 0 && kind <= kPopupLastDialogKind) {
        if (styles.exStyle & kWSExContextHelp) styles.style |= kPopupDSContextHelpStyle;
        POINT pos, size;
        CalcFinalWinWindowBounds(nullptr, &pos, &size);
        // The template gives the dialog's client size: the outer bounds less the frame.
        const int32_t menu = HasMenu() ? menuHeight : 0;
        // Example: an outer size of 400 by 300 with no extra left part, borders of 3, a caption of
        // 20 and no menu gives 394 by 274. Bounds smaller than the frame would turn negative and
        // are held at 0 below.
        const int32_t innerWidth = size.x - (extraLeft + 2 * borderWidth);
        const int32_t innerHeight = size.y - (captionHeight + menu + 2 * borderHeight);
        const RECT frame{pos.x, pos.y, pos.x + std::max(innerWidth, 0),
                         pos.y + std::max(innerHeight, 0)};
        const std::u16string title = pendingTitle ? pendingTitle->ToUTF16() : std::u16string();
        // Dialog templates measure in dialog units while the frame is in pixels, hence the base
        // units.
        const std::vector<uint16_t> dialog = MakePopupDialogTemplate(
            styles.style, styles.exStyle, frame, title, GetDialogBaseUnits());
        made = CreateDialogIndirectParamW(gActInstance, dialog.data(),
                                          dialog.size() * sizeof(uint16_t), owner, nullptr, 0);
        if (gLoom) gLoom->RaisePendingException();
        if (made) {
            // The dialog is created without a dialog procedure and is subclassed only now, so
            // messages sent during its creation do not come through this subclassing. The created
            // message must follow it to be seen by the subclass.
            SubClassWinWindow(made, 1);
            VHSendMessage(made, kDialogCreatedMessage, 0, 0);
        }
    } else if (kind == kPopupPlainPopupKind) {
        RegisterPopupClass(kPopupWindowClassName, &gPopupPopupClassAtom);
        // Clears whatever sizing state was set before: a plain pop-up is never sizeable.
        sizeable = sizeableAlt = 0;
        made = MakeClassWindow(kPopupWindowClassName, styles, owner);
    }
    // A failed creation leaves the ownership flag alone, so DestroyWinWindow has nothing to
    // destroy.
    if (made) TakeMadeWindow();
}

void CWinPopupWindow::DestroyWinWindow(bool) {
    HWND window = WinWindow();
    if (!window) return;
    if (ownsWinWindow) {
        const int8_t kind = Kind();
        // Passing 1 makes Windows drop the window's changed copy of the system menu and return to
        // the default one. It needs a live handle, so it comes before the destruction.
        for (int8_t k : kPopupMenuResetKinds)
            if (k == kind) GetSystemMenu(window, 1);
        // The destroy message arrives during this call, while the window is still recorded; the
        // record is cleared only afterwards.
        VHDestroyWindow(window);
        ownsWinWindow = 0;
    }
    ClearWinWindow();
}

void CWinPopupWindow::InstallMessages(IWindowProcRegistration* registration) {
    CWinSorvexWindow::InstallMessages(registration);
    // The two messages WindowProc acts on itself, added to those the base class installs.
    static constexpr uint32_t kPopupMessages[] = {kWMShowWindow, kWMDestroy};
    registration->AddMessages(OwnWindowProc(), kPopupMessages,
                              static_cast<int32_t>(std::size(kPopupMessages)));
}

bool CWinPopupWindow::HierachyChange(THierachyInfo* info, int32_t mode) {
    CView* view = View();
    CDesktop* desktop = PopupTheDesktop();
    if (mode == kHierachyAdded && info && view && desktop && !WinWindow()) {
        uint16_t cursor = 0;
        uint32_t tag = 0;
        CView* payload[2] = {nullptr, nullptr};
        // Only the first record of the change is read. It counts when it names a new superview and
        // that superview, the second pointer of the payload, is the desktop.
        if (info->Next(&cursor, &tag, payload, sizeof payload) && tag == kHierachyRecordSuperView &&
            payload[1] == desktop) {
            // A native window belongs to the thread that creates it, and its messages are
            // delivered there, so creation is moved to the main thread whoever changed the
            // hierarchy.
            RunOnMainThread([&] {
                TViewHierIter walk(view, kHierIterAllLevels, 0);
                CView* v = nullptr;
                while (walk.PlusPlus(&v))
                    v->ForceImplementation();
                // A placement already decided, buffered or not, is kept. It must be settled before
                // the wrappers, which are made according to the buffered flag.
                if (!(stateFlags & (kWinStateBuffered | kWinStateNotBuffered)))
                    ComputeBufferPlacement();
                CreateViewWrappers((stateFlags & kWinStateBuffered) != 0);
                CreateWinWindows(desktop);
            });
        }
    }
    return CWinSorvexWindow::HierachyChange(info, mode);
}

int32_t CWinPopupWindow::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result, TWindowProcContext* context) {
    // A non-zero wParam means the window is being shown, not hidden. Focus and selection are kept
    // only when the temporary selection belongs to a view; otherwise nothing is restored at the
    // end.
    if (message == kWMShowWindow && wParam && IsModalWindow()) {
        CSelection* temporary = gTempSelTargeteer.TemporarySelection(nullptr);
        CObject* holder = temporary ? temporary->OwnerObject() : nullptr;
        if (holder && holder->IsA(kCViewClassTag)) {
            savedFocus = GetFocus();
            // The new reference is taken before the old one is released, so that showing the
            // window again with the same selection cannot free it in between.
            temporary->AddRef();
            if (heldSelection) heldSelection->Release();
            heldSelection = temporary;
        }
    } else if (message == kWMDestroy && savedFocus) {
        // The selection becomes the target again before this window's reference to it is released,
        // and the focus follows. Both messages still go on to the base class.
        gTempSelTargeteer.SetTargetPiece(heldSelection, nullptr);
        if (heldSelection) heldSelection->Release();
        heldSelection = nullptr;
        SetFocus(savedFocus);
        savedFocus = nullptr;
    }
    return CWinSorvexWindow::WindowProc(window, message, wParam, lParam, result, context);
}
