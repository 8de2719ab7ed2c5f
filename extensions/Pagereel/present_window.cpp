/*
 * Runs the slide show's full-screen window and its keyboard handling. Clicks reach the window and
 * keys reach its selection. Both become messages posted to the application, so neither turns a
 * page itself. Painting goes the other way: the controller's background and page picture are read
 * at each draw, and ShowPicture only invalidates the window to cause one. Window and selection
 * share the count of digits typed so far, which a click resets. The window's pointer to its
 * controller may become null while the window still exists, so it is tested before each use.
 */
#include "extensions/Pagereel/present_window.h"

#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Pagereel/present_app_behavior.h"
#include "extensions/Pagereel/show_codes.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/ink.h"
#include "host/window/window_cursors.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "ui/desktop/desktop.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window_impl.h"

namespace Pagereel {

TClass CPresentWindow::sClass(kCPresentWindowClassTag, kCWindowClassTag, 0,
                              &CPresentWindow::RegisterClass);
TClass CPresentSelection::sClass(kCPresentSelectionClassTag, kCSelectionClassTag, 0,
                                 &CPresentSelection::RegisterClass);

namespace {

// The window is a plain top-most pop-up, which covers the task bar. (The window layer reads
// the level from the kind: a dialog's kind would make the show a modal window, which the
// program's quit and the other windows' commands would wait for.)
constexpr int16_t kPresentWindowKind = 75;
// It draws itself, opaque, in the pass before its sub-views, and takes clicks of the main
// button.
constexpr uint16_t kPresentDrawNeeds = 0x83;
constexpr uint8_t kPresentMouseMask = 0x01;
// The answer of AquireSel: the window took the selection for good.
constexpr int32_t kSelectionTaken = 80;
// The main button among the event flags of a click.
constexpr int32_t kMainButton = 0x01;
// The program's own cancel key.
constexpr uint16_t kKeyCancel = 4096;

// Null when there is no desktop object of the expected class; the cursor methods below then do
// nothing.
CDesktop* TheDesktop() {
    return CObject::IsA(gDesktop, kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
}

void PostPlain(uint32_t tag, uint16_t flags) {
    TempRef<TMessage> message(new TMessage(tag, nullptr));
    PostToApplication(message.Get(), flags);
}

} // namespace

void CPresentWindow::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPresentWindow), nullptr);
}

CPresentWindow::CPresentWindow(CPresentAppBehavior* owner, const TRect& screen, uint32_t mode)
    : CWindow(owner, kPresentWindowKind, &screen, 0, 0, nullptr, nullptr, gApplication, 0, 0,
              kWindowFlagOwnContextTarget, nullptr, nullptr, 0, kViewDoubleBuffered,
              kWindowImplPopup),
      controller(owner), mouseMode(mode) {
    DeclareHINeeds(kPresentDrawNeeds, kPresentMouseMask);
    SetSize(screen.left, screen.top, screen.right, screen.bottom);
}

CPresentWindow::~CPresentWindow() {
    if (selection) selection->Release();
}

void CPresentWindow::CloseWindow(int32_t how) {
    // The pointer is cleared before the controller is told, so a second CloseWindow arriving
    // during WindowGone finds null and does not report again. A controller that no longer names
    // this window as its own is not told either.
    CPresentAppBehavior* owner = controller;
    controller = nullptr;
    // Closed from outside (the system, the window menu): the show ends with it.
    if (owner && owner->Window() == this) {
        AddRef();
        TempRef<CPresentWindow> held;
        held.Attach(this);
        owner->WindowGone(this);
    }
    CWindow::CloseWindow(how);
}

// The selection is made on the first request that finds a context target, and set again on later
// ones. The reference from its creation stays in the member until the destructor releases it. The
// answer is the same even if nothing was set.
int32_t CPresentWindow::AquireSel(uint16_t how) {
    if ((how & kAquireSelMake) && ContextTarget()) {
        if (!selection) selection = new CPresentSelection(this, ContextTarget());
        ContextTarget()->SetSelection(selection, 0);
    }
    return kSelectionTaken;
}

int32_t CPresentWindow::HandleMouseDown(int32_t button, const TPoint& where, uint32_t,
                                        uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                        TEventData*) {
    if (!(button & kMainButton)) return 0;
    // A click count other than 1 is answered as handled but turns no page, so a double click moves
    // one page, not two.
    if (clicks != 1) return 1;
    const TRect bounds = Bounds();
    // Measured from the window's left edge, as x need not start at 0. With a width of 1921 the
    // half is 960: offsets 0 to 959 go back, 960 and above go on.
    const int32_t half = (bounds.right - bounds.left) / 2;
    if (mouseMode == kMouseBack && where.x - bounds.left < half) {
        // Unlike the keys that go back in TakeKey, a click sends the stay element along.
        TempRef<TMessage> back(new TMessage(kMsgPreviousPage, nullptr));
        TValue stay(kTypeBoolean, 1);
        back->SetElement(kElemStay, &stay, true);
        PostToApplication(back.Get(), kDispatchWhileModalRecorded);
    } else {
        PostPlain(kMsgNextPage, kDispatchWhileModalRecorded);
    }
    if (selection) selection->ResetDigits();
    return 1;
}

void CPresentWindow::Draw(IFocus* focus, uint16_t) {
    if (!focus) return;
    TRect bounds = Bounds();
    RShape fill(kShapeRect, &bounds, kShapeCopy);
    fill.SetFill(kFillPaint);
    const TDirectColor black(kColorRGB, 0, 0, 0);
    // Without a controller the window paints plain black. The casts give both branches one type
    // and bind to the colours by reference.
    RInk ink(controller ? static_cast<const TColor&>(controller->Background())
                        : static_cast<const TColor&>(black));
    fill.SetInk(ink.Record());
    focus->DrawShape(fill);
    // The picture goes over the fill, so the background shows wherever the picture does not cover;
    // an empty picture leaves the background alone.
    if (controller && controller->PagePicture().Type() != kShapeEmpty)
        focus->DrawShape(controller->PagePicture());
}

void CPresentWindow::DesiredSizeSelf(TLayoutPB* request) {
    if (!request) return;
    request->desired = Size();
    request->min = Size();
    request->max = Size();
}

void CPresentWindow::ShowPicture() {
    // A window not on the screen has nothing to paint.
    if (!HostWindow()) return;
    // Through the window's own focus the change reaches its buffer and wakes its paint.
    RunOnMainThread([this] {
        TempRef<IFocus> focus;
        focus.Attach(Focus(0));
        if (!focus) return;
        const TRect everything = Bounds();
        Invalidate(focus.Get(), &everything, 1);
    });
}

void CPresentWindow::ShowWaitCursor() {
    if (CDesktop* desktop = TheDesktop())
        RunOnMainThread([desktop] { desktop->SetCursor(kIDCWait, nullptr, kCursorStandard); });
}

void CPresentWindow::HideCursor() {
    // The desktop is only tested here, since the call itself is static.
    if (TheDesktop()) RunOnMainThread([] { CDesktop::ObscureCursor(true); });
}

void CPresentWindow::RestoreCursor() {
    if (CDesktop* desktop = TheDesktop()) RunOnMainThread([desktop] { desktop->SetStdCursor(); });
}

// ---- The selection ----

void CPresentSelection::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPresentSelection), nullptr);
}

CPresentSelection::CPresentSelection(CObject* owner, CContextTarget* target)
    : CSelection(owner, target, owner) {}

void CPresentSelection::GetSelectionToken(TValue* out) {
    if (!out) return;
    TToken token(ApplicationObject(), nullptr);
    out->Set(&token, true);
}

uint32_t CPresentSelection::NeededEvents() {
    return CSelection::NeededEvents() | kSelNeedsKeys;
}

int32_t CPresentSelection::HandleKeyEvent(bool, uint16_t key, uint8_t, TEventData*,
                                          TShortcutDesc*) {
    // Stays 0 when the owner is not the show's window or has lost its controller; each digit then
    // goes out as a page number by itself.
    int32_t pageCount = 0;
    if (CObject* owner = OwnerObject(); CObject::IsA(owner, kCPresentWindowClassTag))
        if (CPresentAppBehavior* controller = static_cast<CPresentWindow*>(owner)->Controller())
            pageCount = controller->PageCount();
    return TakeKey(key, pageCount) ? kKeyHandled : kKeyNotHandled;
}

bool CPresentSelection::TakeKey(uint16_t key, int32_t pageCount) {
    uint32_t message = 0;
    switch (key) {
    case 8:  // Backspace
    case 37: // Left
    case 38: // Up
        message = kMsgPreviousPage;
        break;
    case 9:  // Tab
    case 32: // space
    case 39: // Right
    case 40: // Down
        message = kMsgNextPage;
        break;
    case 13: // Return
    case 27: // Escape
    case 46: // Delete
    case kKeyCancel:
        message = kMsgEndShow;
        break;
    default:
        break;
    }
    // A page or end key drops a half-typed number, so its digits cannot join ones typed later.
    if (message) {
        PostPlain(message, kDispatchWhileModalRecorded);
        digitCount = 0;
        return true;
    }
    if (key < '0' || key > '9') {
        digitCount = 0;
        return false;
    }
    const int32_t digit = key - '0';
    // The first digit overwrites the old number, which is why resetting only the count is enough
    // to start afresh.
    typedNumber = digitCount == 0 ? digit : typedNumber * 10 + digit;
    ++digitCount;
    // Dividing the page count by ten per typed digit tells whether another digit could follow.
    // With 120 pages, the keys 0, 0, 5 leave 12, 1 and 0, so page 5 is posted at the third key.
    // With 9 pages one digit is enough; with 10 pages two are needed.
    int32_t left = pageCount;
    for (int32_t i = 0; i < digitCount; ++i)
        left /= 10;
    if (left >= 1) return true; // a longer number is coming
    TempRef<TMessage> go(new TMessage(kMsgSetData, nullptr));
    // The jump is a general set message: the token names the shown-page property of the
    // application object, and the new value is the number as typed.
    TToken shown(ApplicationObject(), kPropShownPage, nullptr);
    go->SetElement(kElemToken, &shown, true);
    TValue page(kTypeIndex, static_cast<uint32_t>(typedNumber));
    go->SetElement(kElemNewValue, &page, true);
    PostToApplication(go.Get(), kDispatchWhileModalRecorded);
    digitCount = 0;
    return true;
}

} // namespace Pagereel
