// Pop-up, dialog and palette windows of framework windows on headless windows: their styles,
// dialog templates and titles, nested hiding, a modal dialog's keyboard, owner and modal stack,
// closing from the system menu, palettes that never take the activation, and the framework
// window messages (sizing limits, inert borders, typed characters in batches, the white
// background of borderless dialogs).
#include "desktop/windows/floating_window.h"
#include "desktop/windows/popup_window.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/layout/layout_interfaces.h"
#include "core/services/aggregate.h"
#include "core/strings/str.h"
#include "host/alerts/beep.h"
#include "host/graphics/device_context.h"
#include "host/graphics/graphics_status.h"
#include "host/messages/message_numbers.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_messages.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/painting/memory_context.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/icons/colour_icon.h"
#include "desktop/services/win_desktop.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "desktop/window_procedures/window_procedures.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/desktop/desktop.h"
#include "ui/tests/views/windows/window_impl_constructors.h"
#include "ui/views/windows/window.h"
#include "ui/views/windows/window_owner.h"
#include "components/commands/command.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;

using Sorvex::IWindowOwner;
using Sorvex::TInterfaceList;
using Sorvex::XBase;

// Plain window class for the frame and the stand-alone controls. SetUp registers it with the
// default window procedure and TearDown removes it.
constexpr char16_t kPwControlClass[] = u"PopupTestControl";
// RegisterClass declares CloseRequest under these ids. They have to match what the window code
// sends, or sPwCloseRequests stays empty.
constexpr uint32_t kPwCloseRequest = 0x7D074;
constexpr uint32_t kPwParamCloseHow = 0x78057;
constexpr uint32_t kPwTypeCloseHow = 0x328C0;

// The close requests the test windows heard, with how they close (-1: not said).
std::vector<int32_t> sPwCloseRequests;

// A window whose class hears the close request.
class CPwClosingWindow : public CWindow {
public:
    static TClass sClass;
    static void RegisterClass() {
        // The method is entered in the class's table, so a close request that is dispatched to the
        // window reaches CloseRequest. The last argument of AddParameter is the value used when
        // the sender leaves the parameter out, here -1.
        const int32_t at = RegisterMethod(&sClass, kPwCloseRequest, &CloseRequest);
        AddParameter(&sClass, at, kPwParamCloseHow, kPwTypeCloseHow, 0, sizeof(int32_t), -1);
    }
    // Names the class whose method table is searched. Without this override the object would count
    // as a plain CWindow and its close method would not be found.
    TClass* Class() const override { return &sClass; }
    CPwClosingWindow(int8_t kind) : CWindow(nullptr, kind) {}
    // Only notes the request and leaves the window open, so a test can send a second close to the
    // same window.
    static uintptr_t CloseRequest(CObject*, int32_t how) {
        sPwCloseRequests.push_back(how);
        return 0;
    }
};
TClass CPwClosingWindow::sClass(ClassId(0xF0A01), kCWindowClassTag, 0,
                                &CPwClosingWindow::RegisterClass);

// An owner that takes the close of its windows when told to.
class XPwOwnerHook final : public XBase<TInterfaceList<IWindowOwner>> {
public:
    // Records the window whatever the answer is, so a test can tell a hook that was not asked from
    // one that declined. Returning true means that the owner has dealt with the close.
    bool CloseHook(CWindow* window) override {
        asked.push_back(window);
        return takes;
    }
    bool takes = false;
    std::vector<CWindow*> asked;
};
class CPwOwner final : public CObject {
public:
    // The window owner interface is answered by the hook member, anything else by CObject. The
    // hook lives inside this object, so the owner has to outlive the windows' use of it.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_IWindowOwner) return hook.AcquireInterface(iid);
        return CObject::AcquireInterface(iid);
    }
    XPwOwnerHook hook;
};

// A selection that notes the characters it is given in each call; it refuses them when told.
class CPwTypingSelection final : public CSelection {
public:
    using CSelection::CSelection;
    bool HandleChar(TCharEvents* events) override {
        // The call is counted and the number of waiting characters noted before any decision, so
        // refused characters show up in both records too.
        ++calls;
        waiting.push_back(events->MoreChars());
        // The order of the cases matters. The first character may open the field; once a field is
        // set, later ones are refused; only without a field do handTo and refuse have a say.
        if (TakeFirstAndOpen(events)) return true;
        if (opens) return false;
        // Moves the target while the character is still being handled. Together with refuse, the
        // caller gets a refusal and finds a different target afterwards.
        if (handTo) gTempSelTargeteer.SetTargetPiece(handTo, nullptr);
        if (refuse) return false;
        // Takes one character per call, so a batch of three needs three calls before typed holds
        // all of it.
        typed.push_back(static_cast<char16_t>(events->Char()));
        return true;
    }
    std::u16string typed;
    // The characters the batch held at each call.
    std::vector<int32_t> waiting;
    int calls = 0;
    bool refuse = false;
    // A refusing selection that hands the target to this one instead.
    CSelection* handTo = nullptr;
    // A field that the first character opens and gives the keys to (as "=" opens the
    // formula line): the selection then refuses the characters, the field's window takes them.
    HWND opens = nullptr;
    bool opened = false;
    bool TakeFirstAndOpen(TCharEvents* events) {
        if (!opens || opened) return false;
        // Set before SetFocus, which sends its focus messages synchronously; a character arriving
        // meanwhile would already find the field opened.
        opened = true;
        SetFocus(opens);
        typed.push_back(static_cast<char16_t>(events->Char()));
        return true;
    }
};

// A part of a window's aggregate that measures it: its layout takes at least `minimal` and at
// most `maximal` (content sizes in pixels).
class XPwMeasuringPart final
    : public Sorvex::XAggregatable<Sorvex::TInterfaceList<Sorvex::ISimpleLayoutable>> {
public:
    using XAggregatable::XAggregatable;
    void CalcDesires(int8_t, float, int8_t, float, uint32_t, Sorvex::IAxisConstraints*,
                     bool wantMaximal, Sorvex::ILayoutResults* results) override {
        // The constraints are ignored and one bound is answered per call, chosen by wantMaximal. A
        // test can therefore change minimal or maximal between two messages and the next
        // measurement uses the new values.
        if (wantMaximal)
            results->SetMaximalSize(maximal);
        else
            results->SetMinimalSize(minimal);
    }
    // The fractions are there to show the rounding: a least size of 250.4 x 150.2 has to become
    // 251 x 151 whole pixels.
    Sorvex::TLayoutPoint minimal{250.4f, 150.2f};
    Sorvex::TLayoutPoint maximal{600, 500};
};

// Makes the window lay itself out, measured by a new part of its aggregate.
XPwMeasuringPart* PwMeasure(CWindow* window) {
    // The pointer is first taken as the interface that was asked for and then cast down to the
    // class. Casting straight to XAggregate would skip the adjustment between the two.
    auto* aggregate = static_cast<Sorvex::XAggregate*>(
        static_cast<Sorvex::IAggregate*>(window->AcquireAggregation(Sorvex::IID_IAggregate)));
    auto* part = new XPwMeasuringPart(aggregate->Unknown());
    // The aggregate is given the part's inner unknown, because the part's other interfaces count
    // their references on the aggregate itself.
    aggregate->AddMember(part->InnerUnknown());
    aggregate->Release(); // the part's creation reference, which counts on the aggregate now
    aggregate->Release(); // ours
    // Switches the window over to doing layout, so that its size limits come from the part. The
    // returned pointer is borrowed: it stays good as long as the window's aggregate does, and the
    // caller does not release it.
    window->SetStateA(CView::kStateDoesLayout, true);
    return part;
}

// A pop-up that notes the commands its dialog sends itself and what the framework procedure
// answers for the non-client clicks.
template <class B>
class TPwNoting : public B {
public:
    using B::B;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override {
        // The low word of wParam is the control's id and lParam its window. The message still goes
        // on to the framework's procedure below, so noting it changes nothing.
        if (message == kWMCommand) {
            commands.push_back(static_cast<int32_t>(wParam & 0xFFFF));
            commandSources.push_back(reinterpret_cast<HWND>(lParam));
        }
        // The framework procedure is still run and its answer kept, but the caller is told the
        // click was handled, whatever that answer was.
        if (message == kWMNCLButtonDown && noteNonClient) {
            nonClientAnswers.push_back(
                B::WindowProc(window, message, wParam, lParam, result, context));
            return kWindowProcHandled; // no system sizing loop in the test
        }
        return B::WindowProc(window, message, wParam, lParam, result, context);
    }
    std::vector<int32_t> commands;
    std::vector<HWND> commandSources;
    std::vector<int32_t> nonClientAnswers;
    bool noteNonClient = false;
};
using CPwPopup = TPwNoting<CWinPopupWindow>;
using CPwPalette = TPwNoting<CWinFloatingWindow>;

// Withholds the window implementations' constructors so that the windows the tests make carry
// only the implementation each test builds itself; puts them back as they were.
class TPwWindowImplsWithheld {
public:
    // With these three constructors out of the list, a new CWindow finds none to build an
    // implementation from, and the one made by the fixture's Make is not a second one.
    TPwWindowImplsWithheld() {
        for (uint32_t id : {kWindowImplPopup, kWindowImplDocument, kWindowImplFloating})
            constructors.Withhold(id);
    }

private:
    // Putting the constructors back hangs on this member's destruction. That is why the fixture
    // holds the object by pointer: a test can reset it early and work with the real constructors.
    TWindowImplConstructors constructors;
};

// Gives each test a desktop of 1600 x 1200, the platform's desktop object and an active frame
// window that owns the others. Windows and implementations made through Make are cleaned up in
// TearDown, so a test does not release them itself.
class PopupWindowTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        // Has to come before the first window is made, since the list is consulted when a window
        // gets its implementation.
        withheld = std::make_unique<TPwWindowImplsWithheld>();
        sPwCloseRequests.clear();
        WNDCLASSEXW description;
        description.lpfnWndProc = &DefWindowProcW;
        description.lpszClassName = kPwControlClass;
        // The frame and the controls are created from this class, so a failure here ends the
        // set-up at once.
        ASSERT_NE(RegisterClassExW(&description), 0);
        desktop = new CDesktop;
        desktop->SetSizeDirect(TPoint(IntToFixed(1600), IntToFixed(1200)));
        winDesktop = new Sorvex::Win::XWinDesktop;
        // The frame: a plain top-level the windows are owned by.
        frame = CreateWindowExW(0, kPwControlClass, u"frame", kWSOverlappedWindow | kWSVisible, 0,
                                0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        // Tells the desktop which native window owns the pop-ups. The tests on ownership and on
        // disabling the owner compare against this handle.
        desktop->SetFrameWindow(frame);
        // The palette tests check that the activation stays where it was, so it has to be at a
        // known window to begin with.
        SetActiveWindow(frame);
    }
    void TearDown() override {
        // Native windows go first, while the framework windows still keep the implementations
        // alive: made holds plain pointers without a reference. Some tests have already destroyed
        // theirs, so a second DestroyWinWindow has to be harmless.
        for (CWinPopupWindow* b : made)
            b->DestroyWinWindow(true);
        made.clear();
        for (CWindow* w : windows) {
            // A window that was added to the desktop is taken off it before the fixture's
            // reference is given up.
            if (w->SuperView()) w->SuperView()->RemoveSubView(w, 0);
            w->Release();
        }
        windows.clear();
        // The targeteers are globals, so a target left behind by one test would receive the next
        // test's characters.
        gTempSelTargeteer.ClearTargetPiece(true);
        DestroyWindow(frame);
        delete winDesktop;
        desktop->Release();
        // Comes after the frame is destroyed, because a window class cannot be unregistered while
        // windows of it exist.
        UnregisterClassW(kPwControlClass, nullptr);
        withheld.reset();
        DispatchTest::TearDown();
    }
    // A window of the kind at (100, 80), 300 x 200, with its implementation B initialised.
    template <class B>
    B* Make(int8_t kind, uint16_t flags = 0, const char* title = nullptr,
            CWindow* window = nullptr) {
        if (!window) window = new CWindow(nullptr, kind);
        window->SetLocation(TPoint(IntToFixed(100), IntToFixed(80)));
        window->SetSizeDirect(TPoint(IntToFixed(300), IntToFixed(200)));
        // From here on the fixture owns the reference, also for a window that the caller passed
        // in. The newest window is windows.back(), which the tests use to reach the window behind
        // the implementation they got.
        windows.push_back(window);
        TempRef<IVLUnknown> outer(window->AcquireAggregation(IID_IVLUnknown));
        auto* b = new B(window, outer.Get());
        if (title) {
            CStr text(title);
            b->InitWindow(window, flags, &text);
        } else {
            // A missing title is passed on as null and not as an empty string: a dialog kind then
            // takes the application's standard name.
            b->InitWindow(window, flags, nullptr);
        }
        b->Release(); // the aggregate keeps it
        // Inserted at the front, so that TearDown destroys the native windows in the reverse order
        // of their making.
        made.insert(made.begin(), b);
        return b;
    }
    template <class B>
    B* Shown(int8_t kind, uint16_t flags = 0, const char* title = nullptr,
             CWindow* window = nullptr) {
        B* b = Make<B>(kind, flags, title, window);
        // Creates the native window but does not promise that it is visible. Tests that need it on
        // the screen call ShowWindow or FixVisibility themselves.
        b->CreateWinWindows(desktop);
        return b;
    }
    static std::u16string TextOf(HWND window) {
        char16_t text[128] = {};
        GetWindowTextW(window, text, 128);
        return text;
    }
    static std::u16string ClassOf(HWND window) {
        char16_t name[64] = {};
        GetClassNameW(window, name, 64);
        return name;
    }
    static uint32_t StyleOf(HWND window) {
        return static_cast<uint32_t>(GetWindowLongW(window, kGWLStyle));
    }
    static uint32_t ExStyleOf(HWND window) {
        return static_cast<uint32_t>(GetWindowLongW(window, kGWLExStyle));
    }
    HWND Control(HWND parent, int32_t id, uint32_t style) {
        // For a child window the menu parameter carries the control's id. The id also sets the
        // row, 10 + 30 * id, so controls with different ids do not overlap: id 3 starts at 100, id
        // 4 at 130.
        return CreateWindowExW(
            0, kPwControlClass, u"", kWSChild | kWSVisible | style, 10, 10 + 30 * id, 80, 24,
            parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    }
    static void Key(HWND dialog, uint8_t key) {
        MSG message;
        // The key is addressed to whichever control has the focus now, as a real key would be, and
        // is handed straight to the dialog manager without passing through the queue.
        message.hwnd = GetFocus();
        message.message = kWMKeyDown;
        message.wParam = key;
        EXPECT_TRUE(IsDialogMessageW(dialog, &message));
    }
    // Serves what waits in the queue (paints included, which end only when served).
    static void DrainQueue() {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&m);
    }

    std::unique_ptr<TPwWindowImplsWithheld> withheld;
    // Made in SetUp and given back in TearDown after the windows on it are gone.
    CDesktop* desktop = nullptr;
    Sorvex::Win::XWinDesktop* winDesktop = nullptr;
    HWND frame = nullptr;
    // Borrowed pointers, newest first. Each implementation is kept alive by its window's
    // aggregate.
    std::vector<CWinPopupWindow*> made;
    // One reference per entry, released in TearDown.
    std::vector<CWindow*> windows;
};

TEST(PopupWindowStyles, ByKindAndCreationFlags) {
    // Flag 0x08 adds the sizing border: 0x80C80084 + 0x40000 = 0x80CC0084, and marks the window
    // sizeable. Flag 0x40 takes the system menu bit 0x80000 away, leaving 0x80C00084. Kind 75 is
    // unmoved by 0x40, and the last four kinds get no native window at all.
    struct TCase {
        int8_t kind;
        uint16_t flags;
        bool made;
        uint32_t style, exStyle;
        bool sizeable;
    } cases[] = {
        {10, 0, true, 0x80C80084, 0x400, false},
        {20, 0, true, 0x80C80084, 0x400, false},
        {40, 0, true, 0x80C80084, 0x400, false},
        {60, 0, true, 0x80C80084, 0x400, false},
        {10, 0x08, true, 0x80CC0084, 0x400, true},
        {10, 0x40, true, 0x80C00084, 0x400, false},
        {10, 0x48, true, 0x80C40084, 0x400, true},
        {21, 0, true, 0x80000084, 0, false},
        {75, 0, true, 0x80000000, 0x8, false},
        {75, 0x40, true, 0x80000000, 0x8, false},
        {30, 0, false, 0, 0, false},
        {0, 0, false, 0, 0, false},
        {85, 0, false, 0, 0, false},
        {-5, 0, false, 0, 0, false},
    };
    for (const TCase& c : cases) {
        TPopupStyles s;
        SCOPED_TRACE(c.kind);
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(PopupWindowStyles(c.kind, c.flags, &s), c.made);
        // For a refused kind just the return value counts; the styles are not looked at.
        if (!c.made) continue;
        EXPECT_EQ(s.style, c.style);
        EXPECT_EQ(s.exStyle, c.exStyle);
        EXPECT_EQ(s.sizeable, c.sizeable);
    }
}

TEST(PopupDialogTemplate, FieldsInTruncatedDialogUnits) {
    // Base units 7 across and 15 down; DS_SETFONT never reaches the template.
    const int32_t base = (15 << 16) | 7;
    const RECT frame{10, 20, 110, 220};
    const std::vector<uint16_t> t =
        MakePopupDialogTemplate(0x80C80084 | kDSSetFont, 0x400, frame, u"Hi", base);
    // Words in the template's order: style and extended style with the low half first, no
    // controls, position, size, no menu, the default class, the title and its zero. The style's
    // low word stays 0x0084, so the font bit is gone. Across, units are pixels * 4 / 7; down,
    // pixels * 8 / 15.
    const std::vector<uint16_t> expected = {
        0x0084,      0x80C8,       0x0400, 0x0000, 0,    10 * 4 / 7, 20 * 8 / 15,
        100 * 4 / 7, 200 * 8 / 15, 0,      0,      u'H', u'i',       0};
    EXPECT_EQ(t, expected);
    // Truncated, not rounded: 10 * 4 / 7 = 5.7 gives 5, and 200 * 8 / 15 = 106.7 gives 106.
    EXPECT_EQ(t[5], 5);
    EXPECT_EQ(t[8], 106);
    // Without a title a single zero.
    const std::vector<uint16_t> untitled = MakePopupDialogTemplate(0x80000084, 0, frame, u"", base);
    // Eleven words come before the title, and the empty title adds its zero as the twelfth.
    ASSERT_EQ(untitled.size(), 12u);
    EXPECT_EQ(untitled.back(), 0);
}

TEST_F(PopupWindowTest, DialogIsMadeFromItsTemplateThroughTheDialogManager) {
    CWinPopupWindow* dialog = Shown<CWinPopupWindow>(10, 0x08, "Settings");
    HWND window = dialog->WinWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialog->OwnsWinWindow());
    EXPECT_TRUE(dialog->IsSizeable());
    EXPECT_EQ(TextOf(window), u"Settings");
    // The visible bit is masked out because it depends on showing, not on creation. The rest is
    // the table's style for kind 10 with flag 0x08, plus 0x2000.
    EXPECT_EQ(StyleOf(window) & ~kWSVisible, 0x80CC0084u | 0x2000u); // with DS_CONTEXTHELP
    EXPECT_TRUE(ExStyleOf(window) & kWSExContextHelp);
    // A dialog belongs to the dialog manager's own window class, unlike the plain pop-up in the
    // next test.
    EXPECT_NE(ClassOf(window), kPopupWindowClassName);
    // The dialog's size is the frame's in whole dialog units.
    RECT client;
    GetClientRect(window, &client);
    const int32_t base = GetDialogBaseUnits();
    // The divisions truncate in this order, so the width goes to dialog units and back. With a
    // base width of 7, 300 * 4 / 7 = 171 units, and 171 * 7 / 4 = 299 pixels.
    EXPECT_EQ(client.right, 300 * 4 / (base & 0xFFFF) * (base & 0xFFFF) / 4);
    EXPECT_EQ(GetWindow(window, kGWOwner), frame);
}

TEST_F(PopupWindowTest, PlainPopupHasItsOwnClassTopmost) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Tip");
    HWND window = popup->WinWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassOf(window), kPopupWindowClassName);
    // Compared whole and not bit by bit, so a caption or border style that crept in would fail
    // here.
    EXPECT_EQ(StyleOf(window) & ~kWSVisible, kWSPopup);
    EXPECT_EQ(ExStyleOf(window) & kWSExTopmost, kWSExTopmost);
    EXPECT_FALSE(popup->IsSizeable());
    EXPECT_EQ(TextOf(window), u"Tip");
    RECT r;
    GetWindowRect(window, &r);
    // The frame is the inside; the native window adds the kind's frame metrics around it.
    EXPECT_EQ(r.right - r.left, 300 + 2 * popup->BorderWidth());
    EXPECT_EQ(r.bottom - r.top, 200 + popup->CaptionHeight() + 2 * popup->BorderHeight());
}

TEST_F(PopupWindowTest, TitleWaitsForTheWindowAndDialogsTakeTheStandardName) {
    CWinPopupWindow* popup = Make<CWinPopupWindow>(75);
    TempRef<CStr> none(popup->GetTitle(nullptr));
    EXPECT_TRUE(none->IsEmpty());
    // There is no native window yet, so the title has to be kept by the implementation. GetTitle
    // already returns it, and CreateWinWindows puts it on the window.
    popup->SetTitle(CStr("Later"));
    TempRef<CStr> pending(popup->GetTitle(nullptr));
    EXPECT_EQ(pending->ToUTF16(), u"Later");
    popup->CreateWinWindows(desktop);
    ASSERT_NE(popup->WinWindow(), nullptr);
    EXPECT_EQ(TextOf(popup->WinWindow()), u"Later");
    popup->SetTitle(CStr("Now"));
    EXPECT_EQ(TextOf(popup->WinWindow()), u"Now");

    // A dialog kind without a title takes the application's standard name.
    CStr standard;
    app->GetStdName(kStdNameProduct, standard);
    // Made without a title and without a native window: the standard name is there as soon as the
    // window is initialised.
    CWinPopupWindow* dialog = Make<CWinPopupWindow>(20);
    TempRef<CStr> named(dialog->GetTitle(nullptr));
    EXPECT_EQ(named->ToUTF16(), standard.ToUTF16());

    // A kind without a native window lets its title go when asked to make one.
    CWinPopupWindow* other = Make<CWinPopupWindow>(30, 0, "Gone");
    other->CreateWinWindows(desktop);
    EXPECT_EQ(other->WinWindow(), nullptr);
    TempRef<CStr> gone(other->GetTitle(nullptr));
    EXPECT_TRUE(gone->IsEmpty());
}

TEST_F(PopupWindowTest, AddedToTheDesktopTheWindowIsMade) {
    CWinPopupWindow* popup = Make<CWinPopupWindow>(75, 0, "Added");
    // Entering the desktop's view tree is enough to make the native window; CreateWinWindows is
    // not called here. TearDown finds the superview set and removes the window again.
    desktop->AddSubView(windows.back(), nullptr, 0);
    ASSERT_NE(popup->WinWindow(), nullptr);
    EXPECT_EQ(TextOf(popup->WinWindow()), u"Added");
}

TEST_F(PopupWindowTest, HidesNestAndSurplusShowsAreIgnored) {
    CWinPopupWindow* popup = Make<CWinPopupWindow>(75);
    // The framework window has to count as visible first, since FixVisibility brings the native
    // window in line with it.
    windows.back()->SetVisibleOnScreen(true);
    popup->CreateWinWindows(desktop);
    HWND window = popup->WinWindow();
    ASSERT_NE(window, nullptr);
    popup->FixVisibility();
    EXPECT_TRUE(IsWindowVisible(window));
    popup->Hide(true); // nothing to undo
    EXPECT_EQ(popup->HideCount(), 0);
    // Hide(false) hides and Hide(true) undoes one hide. Two hides bring the count to 2; the first
    // undo leaves 1 and the window hidden, the second leaves 0 and shows it. A further undo must
    // not take the count below 0, or the next hide would be lost.
    popup->Hide(false);
    popup->Hide(false);
    EXPECT_FALSE(IsWindowVisible(window));
    popup->Hide(true);
    EXPECT_FALSE(IsWindowVisible(window));
    popup->Hide(true);
    EXPECT_TRUE(IsWindowVisible(window));
    popup->Hide(true);
    EXPECT_EQ(popup->HideCount(), 0);
    EXPECT_TRUE(IsWindowVisible(window));
}

TEST_F(PopupWindowTest, ModalDialogKeysOwnerAndModalStack) {
    CPwPopup* dialog = Shown<CPwPopup>(10, 0, "Ask");
    HWND window = dialog->WinWindow();
    ASSERT_NE(window, nullptr);
    // The ids start at 3, since 1 and 2 are the standard ids of OK and Cancel, which the Return
    // and Escape keys send.
    HWND a = Control(window, 3, kWSTabStop);
    HWND b = Control(window, 4, kWSTabStop);
    HWND c = Control(window, 5, kWSTabStop);
    Control(window, 6, 0); // no tab stop
    // The default button, out of the tab order.
    HWND ok = CreateWindowExW(
        0, u"Button", u"OK", kWSChild | kWSVisible | kBSDefPushButton, 10, 200, 80, 24, window,
        reinterpret_cast<HMENU>(static_cast<uintptr_t>(kIdOk)), nullptr, nullptr);
    ASSERT_NE(ok, nullptr);
    // Tells the dialog manager which button the Return key stands for.
    SendMessageW(window, kDMSetDefId, kIdOk, 0);
    // The state before showing is pinned down, so that the checks after it prove that showing made
    // the change.
    ASSERT_TRUE(IsWindowEnabled(frame));
    ASSERT_FALSE(main->MainFlags() & kMainDispatching);

    // Showing alone starts the modal state, with no message loop run in between: the owner is
    // disabled, the dialog goes on the modal stack and the main thread's flag is set.
    ShowWindow(window, kSWShowNormal);
    EXPECT_FALSE(IsWindowEnabled(frame));
    EXPECT_EQ(dialog->DisabledOwner(), frame);
    EXPECT_EQ(winDesktop->TopModal(), dialog);
    // While the modal window is up the main thread counts as dispatching.
    EXPECT_TRUE(main->MainFlags() & kMainDispatching);

    // Tab visits the three tab stops once each and comes back to the first.
    SetFocus(a);
    std::vector<HWND> visited;
    for (int i = 0; i < 3; ++i) {
        Key(window, kVKTab);
        visited.push_back(GetFocus());
    }
    // Checked before sorting, while the last entry is still the last stop visited. Sorting then
    // drops the order, so the test does not depend on which stop follows which, just that the
    // three are visited and nothing else.
    EXPECT_EQ(visited.back(), a);
    std::sort(visited.begin(), visited.end());
    std::vector<HWND> stops{a, b, c};
    std::sort(stops.begin(), stops.end());
    EXPECT_EQ(visited, stops);
    Key(window, kVKReturn);
    Key(window, kVKEscape);
    EXPECT_EQ(dialog->commands, (std::vector<int32_t>{kIdOk, kIdCancel}));
    // The Return command names the default button as its source, though the focus was on another
    // control.
    EXPECT_EQ(dialog->commandSources.front(), ok);

    // Activated and deactivated while shown, it keeps the dispatching forced until it hides.
    SendMessageW(window, kWMActivate, kWAActive, 0);
    SendMessageW(window, kWMActivate, kWAInactive, 0);
    EXPECT_TRUE(main->MainFlags() & kMainDispatching);
    // Hiding has to undo what showing did: enable the owner, leave the modal stack and end the
    // forced dispatching.
    ShowWindow(window, kSWHide);
    EXPECT_TRUE(IsWindowEnabled(frame));
    EXPECT_EQ(dialog->DisabledOwner(), nullptr);
    EXPECT_EQ(winDesktop->TopModal(), nullptr);
    EXPECT_FALSE(main->MainFlags() & kMainDispatching);
}

TEST_F(PopupWindowTest, ModalDialogLeavesAnAlreadyDisabledOwnerAlone) {
    CWinPopupWindow* dialog = Shown<CWinPopupWindow>(20, 0, "Ask");
    // Disabled before the dialog is shown, by someone other than the dialog. Since DisabledOwner
    // stays null, hiding the dialog does not enable a window that it had not disabled.
    EnableWindow(frame, 0);
    ShowWindow(dialog->WinWindow(), kSWShowNormal);
    EXPECT_EQ(dialog->DisabledOwner(), nullptr);
    ShowWindow(dialog->WinWindow(), kSWHide);
    EXPECT_FALSE(IsWindowEnabled(frame));
    EnableWindow(frame, 1);
}

TEST_F(PopupWindowTest, ModalDialogGivesBackFocusAndTemporarySelection) {
    // A view's temporary selection and the focus in the frame when the dialog comes.
    auto* holder = new CWindow(nullptr, 90);
    // This window just serves as the selection's view; it gets no implementation from the fixture
    // but is released with the others.
    windows.push_back(holder);
    TempRef<CPwTypingSelection> temporary(new CPwTypingSelection(nullptr, nullptr, holder));
    temporary->SetSelFlags(kSelTemporary, true);
    gTempSelTargeteer.SetTargetPiece(temporary.Get(), nullptr);
    HWND field = Control(frame, 1, kWSTabStop);
    SetFocus(field);

    CWinPopupWindow* dialog = Shown<CWinPopupWindow>(10, 0, "Ask");
    // Focus and temporary selection are saved at the moment of showing, so both have to be in
    // place before this line.
    ShowWindow(dialog->WinWindow(), kSWShowNormal);
    EXPECT_EQ(dialog->SavedFocus(), field);
    EXPECT_EQ(dialog->HeldSelection(), temporary.Get());
    // Both are cleared on purpose: otherwise the checks below would pass even if the dialog gave
    // nothing back.
    gTempSelTargeteer.ClearTargetPiece(true);
    SetFocus(nullptr);

    // Destroyed while still shown, without a hide first, so giving back the focus and the
    // selection has to work on this path as well.
    dialog->DestroyWinWindow(true);
    EXPECT_EQ(GetFocus(), field);
    EXPECT_EQ(gTempSelTargeteer.TargetObject(), temporary.Get());
    EXPECT_EQ(dialog->HeldSelection(), nullptr);
}

TEST_F(PopupWindowTest, SystemMenuCloseSendsTheCloseRequestUnlessTheOwnerTakesIt) {
    TempRef<CPwOwner> owner(new CPwOwner);
    auto* window = new CPwClosingWindow(10);
    window->SetOwnerObject(owner.Get());
    CWinPopupWindow* dialog = Shown<CWinPopupWindow>(10, 0, "Close me", window);
    HWND native = dialog->WinWindow();
    ASSERT_NE(native, nullptr);
    // The owner is asked first and declines, so the window gets the request, with 2 as the way of
    // closing.
    SendMessageW(native, kWMSysCommand, kSCClose, 0);
    EXPECT_EQ(sPwCloseRequests, (std::vector<int32_t>{2}));
    EXPECT_EQ(owner->hook.asked, (std::vector<CWindow*>{window}));
    owner->hook.takes = true;
    SendMessageW(native, kWMSysCommand, kSCClose, 0);
    // Still the one request from before: once the hook takes the close, no second request is sent.
    EXPECT_EQ(sPwCloseRequests.size(), 1u);
    EXPECT_TRUE(IsWindow(native)); // never closed by the system
}

TEST_F(PopupWindowTest, PaletteStylesByKind) {
    CWinFloatingWindow* thin = Shown<CWinFloatingWindow>(110, 0, "Tools");
    HWND t = thin->WinWindow();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(ClassOf(t), kFloatingWindowClassName);
    // For kind 110 the style is a pop-up with a thin border, 0x80000000 + 0x800000. Kind 111 below
    // has a caption, 0xC00000, and the sizing border, 0x40000.
    EXPECT_EQ(StyleOf(t) & ~kWSVisible, 0x80800000u);
    EXPECT_EQ(ExStyleOf(t) & 0x180u, 0x180u);
    EXPECT_FALSE(thin->IsSizeable());
    EXPECT_EQ(TextOf(t), u"Tools");
    CWinFloatingWindow* wide = Shown<CWinFloatingWindow>(111, 0x40, "Colours");
    EXPECT_EQ(StyleOf(wide->WinWindow()) & ~kWSVisible, 0x80C40000u);
    EXPECT_TRUE(wide->IsSizeable());
    EXPECT_TRUE(wide->IsSizeableAlt());
}

TEST_F(PopupWindowTest, PaletteNeverTakesTheActivation) {
    CWinFloatingWindow* palette = Shown<CWinFloatingWindow>(110, 0, "Tools");
    HWND window = palette->WinWindow();
    windows.back()->SetVisibleOnScreen(true);
    palette->FixVisibility();
    ASSERT_TRUE(IsWindowVisible(window));
    ASSERT_EQ(GetActiveWindow(), frame);
    // Shown without activation, with the caption drawn active.
    WINDOWINFO info;
    ASSERT_TRUE(GetWindowInfo(window, &info));
    // The window status tells how the caption is drawn, which may differ from the real activation:
    // the frame is the active window here.
    EXPECT_EQ(info.dwWindowStatus, kWSActiveCaption);
    // The low word of lParam is the part of the window that was hit, the high word the mouse
    // message. The answer refuses the activation but, unlike the eating variants, lets the click
    // through.
    const LRESULT answer = SendMessageW(window, kWMMouseActivate, reinterpret_cast<WPARAM>(frame),
                                        (kWMLButtonDown << 16) | kHTCaption);
    EXPECT_EQ(answer, kMANoActivate);
    // The caption stays drawn active while the application is in front.
    SendMessageW(window, kWMNCActivate, 0, 0);
    ASSERT_TRUE(GetWindowInfo(window, &info));
    EXPECT_EQ(info.dwWindowStatus, kWSActiveCaption);
    // Selected, it comes to the top of the windows without taking the activation.
    SetWindowPos(frame, nullptr, 0, 0, 0, 0, kSWPNoActivate | kSWPNoMove | kSWPNoSize);
    ASSERT_EQ(GetTopWindow(nullptr), frame);
    palette->Select();
    EXPECT_EQ(GetTopWindow(nullptr), window);
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_TRUE(palette->InFront());
}

TEST_F(PopupWindowTest, PaletteHidesInTheBackgroundAndRemembersItsFocus) {
    CWinFloatingWindow* palette = Shown<CWinFloatingWindow>(111, 0, "Tools");
    HWND window = palette->WinWindow();
    windows.back()->SetVisibleOnScreen(true);
    palette->FixVisibility();
    HWND field = Control(window, 1, kWSTabStop);
    SetFocus(field);
    // Stands for the program going to the background. The palette hides and has to remember the
    // focus before it loses it by hiding.
    SendMessageW(window, kWMActivateApp, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(palette->InactiveFocus(), field);
    // The focus is moved away so that finding it in the field again proves that the palette put it
    // back.
    SetFocus(frame);
    SendMessageW(window, kWMActivateApp, 1, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetFocus(), field);
    EXPECT_EQ(palette->InactiveFocus(), nullptr);

    // A palette that held no focus comes back without taking the activation.
    CWinFloatingWindow* other = Shown<CWinFloatingWindow>(110, 0, "Colours");
    HWND second = other->WinWindow();
    windows.back()->SetVisibleOnScreen(true);
    other->FixVisibility();
    // Takes the activation, and the focus with it, off the palettes before the second one is told
    // of the switch; it therefore has nothing to remember.
    SetActiveWindow(frame);
    SendMessageW(second, kWMActivateApp, 0, 0);
    EXPECT_FALSE(IsWindowVisible(second));
    EXPECT_EQ(other->InactiveFocus(), nullptr);
    SendMessageW(second, kWMActivateApp, 1, 0);
    EXPECT_TRUE(IsWindowVisible(second));
    EXPECT_EQ(GetActiveWindow(), frame);
}

TEST_F(PopupWindowTest, PaletteWindowMenuDoubleClickPostsClose) {
    CWinFloatingWindow* palette = Shown<CWinFloatingWindow>(110, 0, "Tools");
    HWND window = palette->WinWindow();
    // Emptied first, so that the system command found below can be just the one posted by the
    // palette.
    DrainQueue();
    // The double-click arrives as command 0xF160 with a low bit set. The system keeps the low four
    // bits for itself, so they are carried over: 0xF160 | 0x2 becomes the close command | 0x2,
    // with the same lParam.
    SendMessageW(window, kWMSysCommand, 0xF160 | 0x2, 77);
    MSG posted;
    // Found in the queue, so the close was posted and not carried out inside the double-click's
    // own handling.
    ASSERT_TRUE(PeekMessageW(&posted, window, kWMSysCommand, kWMSysCommand, kPMRemove));
    EXPECT_EQ(posted.wParam, kSCClose | 0x2);
    EXPECT_EQ(posted.lParam, 77);
}

TEST_F(PopupWindowTest, PaletteTakesTheTargetButNeverTheModelessTarget) {
    auto* paletteWindow = new CWindow(nullptr, 110);
    TempRef<CContextTarget> paletteTarget(new CContextTarget(nullptr, paletteWindow));
    paletteWindow->SetContextTarget(paletteTarget.Get());
    CWinFloatingWindow* palette = Shown<CWinFloatingWindow>(110, 0, "Tools", paletteWindow);
    auto* plainWindow = new CWindow(nullptr, 75);
    TempRef<CContextTarget> plainTarget(new CContextTarget(nullptr, plainWindow));
    plainWindow->SetContextTarget(plainTarget.Get());
    CWinPopupWindow* plain = Shown<CWinPopupWindow>(75, 0, "Plain", plainWindow);

    // The plain window becomes both front and target first. The palette then takes over the front,
    // while the target has to stay with the plain window.
    plain->BecomeTarget();
    EXPECT_EQ(gFrontWindowAccess, plain->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, plain->WindowAccess());
    palette->BecomeTarget();
    EXPECT_EQ(gFrontWindowAccess, palette->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, plain->WindowAccess());
    EXPECT_TRUE(palette->IsAppTarget());
    EXPECT_NE(gTargetWndTargeteer.TargetObject(), paletteWindow);
    // The context targets are released at the end of this test, the windows not until TearDown, so
    // the windows have to let go of them first.
    paletteWindow->SetContextTarget(nullptr);
    plainWindow->SetContextTarget(nullptr);
    gTargetWndTargeteer.ClearTargetPiece(true);
    gFrontWndTargeteer.ClearTargetPiece(true);
}

TEST_F(PopupWindowTest, MouseActivationOfFrameworkWindows) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    HWND window = popup->WinWindow();
    // While the program is in front, a click on the window passes through without the system
    // activating it.
    EXPECT_EQ(SendMessageW(window, kWMMouseActivate, reinterpret_cast<WPARAM>(window),
                           (kWMLButtonDown << 16) | kHTClient),
              kMANoActivate);
    // A pending switch stands for the program being in the background. The click then brings it
    // forward and is eaten, so it does not also act on what lies under it.
    app->SwitchSignal()->SetPending(true); // in the background
    EXPECT_EQ(SendMessageW(window, kWMMouseActivate, reinterpret_cast<WPARAM>(window),
                           (kWMLButtonDown << 16) | kHTCaption),
              kMAActivateAndEat);
    EXPECT_FALSE(popup->InFront());
    app->SwitchSignal()->SetPending(false);
}

// The program's front state follows any of its windows that is told the program left or came
// back (the one the activation left or the first one activated again), not the frame alone:
// else, after an alert had the last activation, every click in such a window was eaten.
TEST_F(PopupWindowTest, AnyWindowBringsTheProgramBackToTheFront) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    HWND window = popup->WinWindow();
    const auto click = [&] {
        return SendMessageW(window, kWMMouseActivate, reinterpret_cast<WPARAM>(window),
                            (kWMLButtonDown << 16) | kHTClient);
    };
    // Sent to the pop-up alone. The frame hears nothing, so the change of the front state must
    // come from this window's handling.
    SendMessageW(window, kWMActivateApp, 0, 0);
    EXPECT_TRUE(app->SwitchSignal()->Pending());
    EXPECT_EQ(click(), kMAActivateAndEat);
    SendMessageW(window, kWMActivateApp, 1, 0);
    EXPECT_FALSE(app->SwitchSignal()->Pending());
    EXPECT_EQ(click(), kMANoActivate);
}

TEST_F(PopupWindowTest, MinimalTrackSizeIsAtLeastTheSystemMinimum) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    MINMAXINFO info;
    SendMessageW(popup->WinWindow(), kWMGetMinMaxInfo, 0, reinterpret_cast<LPARAM>(&info));
    // At least and not equal, because the layout or the window's frame may ask for more than the
    // system's minimum.
    EXPECT_GE(info.ptMinTrackSize.x, GetSystemMetrics(kSMCxMin));
    EXPECT_GE(info.ptMinTrackSize.y, GetSystemMetrics(kSMCyMin));
    // A fixed-size window leaves the default's record alone.
    windows.back()->SetOptionFlags(kWindowFixedSize);
    MINMAXINFO fixed;
    // Odd values that a computed minimum would not give. The check below shows that a fixed-size
    // window does not get the limit that the same window had before.
    fixed.ptMinTrackSize = {-7, -9};
    SendMessageW(popup->WinWindow(), kWMGetMinMaxInfo, 0, reinterpret_cast<LPARAM>(&fixed));
    EXPECT_NE(fixed.ptMinTrackSize.x, info.ptMinTrackSize.x);
}

TEST_F(PopupWindowTest, MinimalTrackSizeIsTheLayoutsMinimumRoundedUp) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    PwMeasure(windows.back());
    // The larger of the layout's and the system's minimum counts, so this test means something
    // only if the system's is the smaller one. The assertion makes that condition visible.
    ASSERT_LT(GetSystemMetrics(kSMCxMin), 251);
    ASSERT_LT(GetSystemMetrics(kSMCyMin), 151);
    // The layout measures the window with its frame.
    RECT outer;
    ASSERT_TRUE(GetWindowRect(popup->WinWindow(), &outer));
    // The content was set to 300 x 200, so the rest of the outer rectangle is frame. The limits
    // are for the content and the frame is added on top.
    const int32_t frameWidth = (outer.right - outer.left) - 300;
    const int32_t frameHeight = (outer.bottom - outer.top) - 200;
    MINMAXINFO info;
    SendMessageW(popup->WinWindow(), kWMGetMinMaxInfo, 0, reinterpret_cast<LPARAM>(&info));
    // 250.4 rounds up to 251 and 150.2 to 151. Rounding down would let the user drag the window
    // smaller than its layout can take.
    EXPECT_EQ(info.ptMinTrackSize.x, 251 + frameWidth);
    EXPECT_EQ(info.ptMinTrackSize.y, 151 + frameHeight);
}

TEST_F(PopupWindowTest, SizingKeepsTheLayoutsLimitsAndTheOppositeEdge) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    XPwMeasuringPart* part = PwMeasure(windows.back());
    // Whole numbers here, so that rounding plays no part in the sums below.
    part->minimal = {250, 150};
    HWND window = popup->WinWindow();
    RECT now;
    ASSERT_TRUE(GetWindowRect(window, &now));
    const int32_t frameWidth = (now.right - now.left) - 300;
    const int32_t frameHeight = (now.bottom - now.top) - 200;
    // Dragged from the left and top edges to a size below the minimum: the right and bottom
    // edges stay.
    WINDOWPOS pos{};
    // The message is sent with a proposed position and the window corrects the record in place;
    // the window itself does not move. The left edge goes in by 100, leaving a content width of
    // 200, below the least 250.
    pos.hwnd = window;
    pos.x = now.left + 100;
    pos.y = now.top + 100;
    pos.cx = (now.right - now.left) - 100;
    pos.cy = (now.bottom - now.top) - 100;
    SendMessageW(window, kWMWindowPosChanging, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_EQ(pos.cx, 250 + frameWidth);
    EXPECT_EQ(pos.cy, 150 + frameHeight);
    // The width was raised by 50, so the left edge has to go back by 50. Correcting the size alone
    // would push the right edge out while the user drags the left one.
    EXPECT_EQ(pos.x + pos.cx, now.right);
    EXPECT_EQ(pos.y + pos.cy, now.bottom);
    // Dragged from the right edge past the maximum: the left edge stays.
    pos.x = now.left;
    pos.y = now.top;
    // 900 is above the largest 600 and is cut to it; 250 lies between 150 and 500 and is kept.
    pos.cx = 900 + frameWidth;
    pos.cy = 250 + frameHeight;
    SendMessageW(window, kWMWindowPosChanging, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_EQ(pos.x, now.left);
    EXPECT_EQ(pos.cx, 600 + frameWidth);
    EXPECT_EQ(pos.cy, 250 + frameHeight);
    // A layout that is no larger at its largest than at its least (panes that scroll) sets no
    // upper limit: the window takes the size it is dragged to.
    part->maximal = part->minimal;
    pos.cx = 900 + frameWidth;
    pos.cy = 700 + frameHeight;
    SendMessageW(window, kWMWindowPosChanging, 0, reinterpret_cast<LPARAM>(&pos));
    EXPECT_EQ(pos.cx, 900 + frameWidth);
    EXPECT_EQ(pos.cy, 700 + frameHeight);
    // A move alone is left as it is.
    WINDOWPOS move{};
    move.hwnd = window;
    move.x = 7;
    move.cx = 1;
    // With the no-size flag the size fields carry no meaning. A width of 1, far below the minimum,
    // must therefore come back untouched.
    move.flags = kSWPNoSize;
    SendMessageW(window, kWMWindowPosChanging, 0, reinterpret_cast<LPARAM>(&move));
    EXPECT_EQ(move.x, 7);
    EXPECT_EQ(move.cx, 1);
}

TEST_F(PopupWindowTest, MovingOrSizingTheWindowMarksItsPlacementChanged) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    CWindow* window = windows.back();
    // The flags rule out moving, sizing and reordering, so this call changes nothing and must not
    // mark the window.
    SetWindowPos(popup->WinWindow(), nullptr, 0, 0, 0, 0,
                 kSWPNoActivate | kSWPNoMove | kSWPNoSize | kSWPNoZOrder);
    EXPECT_FALSE(window->PosOrSizeChanged());
    SetWindowPos(popup->WinWindow(), nullptr, 130, 90, 0, 0,
                 kSWPNoActivate | kSWPNoSize | kSWPNoZOrder);
    EXPECT_TRUE(window->PosOrSizeChanged());
}

TEST_F(PopupWindowTest, TheColourIconReachesTheTopLevel) {
    TColourIconImage image;
    image.width = image.height = 2;
    // One value per pixel, row by row, with the opacity in the top byte: two opaque pixels on the
    // diagonal and two fully transparent ones.
    image.argb = {0xFFFF0000u, 0, 0, 0xFF00FF00u};
    // Given before the window exists, the icon comes with its creation.
    CWinPopupWindow* popup = Make<CWinPopupWindow>(75, 0, "Icon");
    ASSERT_TRUE(popup->SetIconImage(image));
    popup->CreateWinWindows(desktop);
    HWND window = popup->WinWindow();
    ASSERT_NE(window, nullptr);
    // Asks the native window itself which small icon it has, so the test sees that the icon
    // arrived there and was not merely stored.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, kWMGetIcon, kIconSmall, 0)),
              popup->Icon());
    // A new one replaces it on the window.
    ASSERT_TRUE(popup->SetIconImage(image));
    // Icon() is read anew: the second image gives the implementation its own icon again, and the
    // window has to report that one and not the one from its creation.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, kWMGetIcon, kIconSmall, 0)),
              popup->Icon());
}

TEST_F(PopupWindowTest, SizingBordersOfAFixedSizeWindowAreInert) {
    CPwPopup* popup = Shown<CPwPopup>(75, 0, "Plain");
    // Switched on for this test alone; the subclass then records the framework's answer to
    // non-client clicks.
    popup->noteNonClient = true;
    HWND window = popup->WinWindow();
    for (int32_t hit : {kHTLeft, kHTBottomRight, kHTCaption})
        SendMessageW(window, kWMNCLButtonDown, static_cast<WPARAM>(hit), 0);
    windows.back()->SetOptionFlags(kWindowFixedSize);
    for (int32_t hit : {kHTLeft, kHTTop, kHTBottomRight, kHTCaption})
        SendMessageW(window, kWMNCLButtonDown, static_cast<WPARAM>(hit), 0);
    // Three clicks on the sizeable window pass. After the fixed-size flag the left, top and corner
    // borders are handled, which keeps the system from sizing, while the caption still passes so
    // that the window can be moved.
    EXPECT_EQ(
        popup->nonClientAnswers,
        (std::vector<int32_t>{kWindowProcPass, kWindowProcPass, kWindowProcPass, kWindowProcHandled,
                              kWindowProcHandled, kWindowProcHandled, kWindowProcPass}));
}

TEST_F(PopupWindowTest, QueuedCharactersReachTheTargetInOneBatchUntilAShortcut) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    HWND window = popup->WinWindow();
    TempRef<CPwTypingSelection> selection(new CPwTypingSelection);
    gTempSelTargeteer.SetTargetPiece(selection.Get(), nullptr);
    DrainQueue();
    // These are posted first and wait in the queue. The 'a' is sent, so it is handled at once and
    // comes first; its handling then collects 'b' and 'c' from the queue.
    PostMessageW(window, kWMChar, u'b', 0);
    PostMessageW(window, kWMKeyUp, 'B', 0);
    PostMessageW(window, kWMChar, u'c', 0);
    PostMessageW(window, kWMKeyDown, kVKF1 + 4, 0); // may be a shortcut: the batch ends
    PostMessageW(window, kWMChar, u'd', 0);
    SendMessageW(window, kWMChar, u'a', 0);
    EXPECT_EQ(selection->typed, u"abc");
    // The first call found the three characters together in the buffer: the first and the
    // two after it.
    ASSERT_FALSE(selection->waiting.empty());
    EXPECT_EQ(selection->waiting.front(), 2);
    MSG next;
    ASSERT_TRUE(PeekMessageW(&next, nullptr, 0, 0, kPMRemove));
    // The key-up between the characters is gone from the queue, while the key-down that ended the
    // batch is still its first message. The 'd' behind it stays for later, or it would overtake
    // the shortcut.
    EXPECT_EQ(next.message, kWMKeyDown);
    ASSERT_TRUE(PeekMessageW(&next, nullptr, 0, 0, kPMRemove));
    EXPECT_EQ(next.message, kWMChar);
    EXPECT_EQ(next.wParam, u'd');
}

TEST_F(PopupWindowTest, RefusedCharactersAndNoTargetBeep) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    HWND window = popup->WinWindow();
    DrainQueue();
    // The host counts beeps across tests, so the test compares with the count at its start.
    const uint32_t before = HostBeepCount();
    // No target is set yet, which is treated like a refusal: one beep.
    SendMessageW(window, kWMChar, u'x', 0);
    EXPECT_EQ(HostBeepCount(), before + 1);
    TempRef<CPwTypingSelection> selection(new CPwTypingSelection);
    selection->refuse = true;
    gTempSelTargeteer.SetTargetPiece(selection.Get(), nullptr);
    // The 'y' waits in the queue and joins the batch begun by the sent 'x'. Two refusals add two
    // beeps to the first one.
    PostMessageW(window, kWMChar, u'y', 0);
    SendMessageW(window, kWMChar, u'x', 0);
    // Each refused character beeps once and is dropped.
    EXPECT_EQ(HostBeepCount(), before + 3);
    EXPECT_EQ(selection->calls, 2);
}

TEST_F(PopupWindowTest, CharactersCollectedWhileAFieldOpensReachItInTheirOrder) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    HWND window = popup->WinWindow();
    HWND field = CreateWindowExW(0, kEditClass, u"", kWSChild | kWSVisible, 10, 10, 120, 24, window,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(field, nullptr);
    // The window has the focus at the start, so finding it in the field later shows that the
    // selection moved it.
    SetFocus(window);
    DrainQueue();
    TempRef<CPwTypingSelection> selection(new CPwTypingSelection);
    selection->opens = field;
    gTempSelTargeteer.SetTargetPiece(selection.Get(), nullptr);
    const uint32_t before = HostBeepCount();
    // Five characters wait while the '=' is sent ahead of them. They are collected with it, but by
    // their turn the selection has opened the field and refuses them, so they have to go on to the
    // field.
    for (char16_t ch : std::u16string(u"A1+A2"))
        PostMessageW(window, kWMChar, ch, 1);
    SendMessageW(window, kWMChar, u'=', 1);
    EXPECT_EQ(selection->typed, u"=");
    char16_t text[32] = {};
    GetWindowTextW(field, text, 32);
    EXPECT_EQ(std::u16string(text), u"A1+A2") << "no key lost, none out of order";
    // The refusals must not beep here, since another window has taken the characters.
    EXPECT_EQ(HostBeepCount(), before);
    EXPECT_EQ(GetFocus(), field);
    DestroyWindow(field);
}

TEST_F(PopupWindowTest, BorderlessDialogBackgroundIsWhite) {
    CWinPopupWindow* dialog = Shown<CWinPopupWindow>(21, 0, nullptr);
    HWND window = dialog->WinWindow();
    ASSERT_NE(window, nullptr);
    HDC context = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(context, 400, 300);
    HBITMAP old = SelectObject(context, bitmap);
    // Sends the erase request with a memory context, so the result can be read back. The answer 1
    // says the background is done and the system need not paint it.
    EXPECT_EQ(SendMessageW(window, kWMEraseBkgnd, reinterpret_cast<WPARAM>(context), 0), 1);
    uint32_t pixel = 0;
    // Read from the context's surface; the comparison leaves out the top byte and looks at the
    // colour alone.
    ASSERT_EQ(context->surface->GetPixel(5, 5, &pixel), HostGraphics::TGraphicsStatus::kOk);
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu);
    // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
    SelectObject(context, old);
    DeleteObject(bitmap);
    DeleteDC(context);
}

TEST_F(PopupWindowTest, FocusIntoADialogPassesOverItsButtonsAndTakesTheTarget) {
    auto* window = new CWindow(nullptr, 10);
    TempRef<CContextTarget> target(new CContextTarget(nullptr, window));
    window->SetContextTarget(target.Get());
    CWinPopupWindow* dialog = Shown<CWinPopupWindow>(10, 0, "Ask", window);
    HWND native = dialog->WinWindow();
    ASSERT_NE(native, nullptr);
    HWND button = CreateWindowExW(
        0, u"Button", u"OK", kWSChild | kWSVisible | kWSTabStop, 10, 10, 80, 24, native,
        reinterpret_cast<HMENU>(static_cast<uintptr_t>(kIdOk)), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    HWND field = Control(native, 7, kWSTabStop);
    ShowWindow(native, kSWShowNormal);
    SetFocus(nullptr);
    // The dialog itself is told it has the focus and has to pass it on. The button was made first
    // and is a tab stop, so landing on the field shows that buttons are skipped.
    SendMessageW(native, kWMSetFocus, 0, 0);
    EXPECT_EQ(GetFocus(), field);
    EXPECT_EQ(gFrontWindowAccess, dialog->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, nullptr); // a modal window is never the modeless target
    EXPECT_TRUE(target->Active());
    // Hidden first, so that the modal state ends while the window still has its target.
    ShowWindow(native, kSWHide);
    window->SetContextTarget(nullptr);
}

TEST_F(PopupWindowTest, ActivationMakesAModelessWindowTheTargetAndDeactivatesThePrevious) {
    auto* first = new CWindow(nullptr, 75);
    TempRef<CContextTarget> firstTarget(new CContextTarget(nullptr, first));
    first->SetContextTarget(firstTarget.Get());
    CWinPopupWindow* one = Shown<CWinPopupWindow>(75, 0, "One", first);
    auto* second = new CWindow(nullptr, 75);
    TempRef<CContextTarget> secondTarget(new CContextTarget(nullptr, second));
    second->SetContextTarget(secondTarget.Get());
    CWinPopupWindow* two = Shown<CWinPopupWindow>(75, 0, "Two", second);

    SendMessageW(one->WinWindow(), kWMActivate, kWAActive, 0);
    EXPECT_EQ(gFrontWindowAccess, one->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, one->WindowAccess());
    EXPECT_EQ(gFrontWndTargeteer.TargetObject(), first);
    EXPECT_TRUE(firstTarget->Active());
    // The first window is not told that it lost the activation. Its target still has to go
    // inactive, which must come from the second window taking over.
    SendMessageW(two->WinWindow(), kWMActivate, kWAActive, 0);
    EXPECT_EQ(gFrontWindowAccess, two->WindowAccess());
    EXPECT_EQ(gTargetWindowAccess, two->WindowAccess());
    EXPECT_FALSE(firstTarget->Active());
    EXPECT_TRUE(secondTarget->Active());
    // Deactivation clears the front window. The modeless target has its own targeteer, which the
    // test clears itself at the end.
    SendMessageW(two->WinWindow(), kWMActivate, kWAInactive, 0);
    EXPECT_EQ(gFrontWndTargeteer.TargetObject(), nullptr);
    first->SetContextTarget(nullptr);
    second->SetContextTarget(nullptr);
    gTargetWndTargeteer.ClearTargetPiece(true);
}

TEST_F(PopupWindowTest, CharacterRefusedByTargetsHandingOnToEachOtherIsDropped) {
    CWinPopupWindow* popup = Shown<CWinPopupWindow>(75, 0, "Plain");
    HWND window = popup->WinWindow();
    DrainQueue();
    TempRef<CPwTypingSelection> ping(new CPwTypingSelection);
    TempRef<CPwTypingSelection> pong(new CPwTypingSelection);
    ping->refuse = pong->refuse = true;
    // Each selection makes the other one the target and refuses the character. A caller that tried
    // the new target after each refusal would go round for ever, so it has to stop after a limited
    // number of tries.
    ping->handTo = pong.Get();
    pong->handTo = ping.Get();
    gTempSelTargeteer.SetTargetPiece(ping.Get(), nullptr);
    const uint32_t before = HostBeepCount();
    SendMessageW(window, kWMChar, u'x', 0);
    // The whole round trip counts as one lost character and so gives one beep.
    EXPECT_EQ(HostBeepCount(), before + 1);
    EXPECT_LT(ping->calls + pong->calls, 40);
}

TEST_F(PopupWindowTest, ImplementationsAreMadeThroughTheConstructorList) {
    // Puts the real constructors back, since this test has the implementations built through the
    // list.
    withheld.reset();
    for (uint32_t id : {kWindowImplPopup, kWindowImplFloating}) {
        SCOPED_TRACE(id);
        auto* window =
            new CWindow(nullptr, id == kWindowImplPopup ? 75 : 110, CWindow::TOwnPlatformSide{});
        windows.push_back(window);
        TempRef<IVLUnknown> outer(window->AcquireAggregation(IID_IVLUnknown));
        // The request's id selects the constructor. The window and the outer object travel in it
        // as plain pointer values, so both have to stay alive until the construction is over.
        TMessage request(id, nullptr);
        TValue view;
        view.Set(kTypeObjectPtr, reinterpret_cast<uintptr_t>(window));
        request.SetElement(kElemImplWindow, &view, true);
        TValue aggregate;
        aggregate.Set(kTypeImplOuter, reinterpret_cast<uintptr_t>(outer.Get()));
        request.SetElement(kElemImplOuter, &aggregate, true);
        CObject* made = gConstructorList->Construct(&request);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->IsA(id == kWindowImplPopup ? kCWinPopupWindowClassTag
                                                     : kCWinFloatingWindowClassTag));
        // The palette implementation derives from the pop-up one, so this cast serves both kinds.
        auto* impl = static_cast<CWinPopupWindow*>(made);
        EXPECT_EQ(impl->Aggregate(), outer.Get());
        impl->InitWindow(window, 0, nullptr);
        impl->Release(); // the aggregate keeps it
        EXPECT_EQ(impl->View(), window);
    }
}

TEST_F(PopupWindowTest, AWindowGetsThePopupOrPaletteImplementationByItsKind) {
    withheld.reset();
    const struct {
        int8_t kind;
        uint32_t classTag;
    } cases[] = {{10, kCWinPopupWindowClassTag},     {21, kCWinPopupWindowClassTag},
                 {75, kCWinPopupWindowClassTag},     {0, kCWinPopupWindowClassTag},
                 {110, kCWinFloatingWindowClassTag}, {111, kCWinFloatingWindowClassTag}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TempRef<CWindow> window(new CWindow(nullptr, c.kind));
        IWindowImpl* impl = window->Implementation();
        ASSERT_NE(impl, nullptr);
        TempRef<Sorvex::Win::ISorvexWindowAccess> access(
            static_cast<Sorvex::Win::ISorvexWindowAccess*>(
                impl->AcquireInterface(Sorvex::Win::IID_ISorvexWindowAccess)));
        ASSERT_TRUE(access);
        // Init is what attaches the implementation to the window as a behaviour, so the behaviour
        // is asked for after it.
        window->Init(0, nullptr);
        CViewBehavior* behavior = window->NextViewBehavior(nullptr);
        // A window of kind 0 is not set up: its platform side never rides on it.
        if (c.kind <= 0) {
            EXPECT_EQ(behavior, nullptr);
            continue;
        }
        ASSERT_NE(behavior, nullptr);
        EXPECT_TRUE(behavior->IsA(c.classTag));
        // The check above would also accept a palette where a pop-up is expected, because of the
        // inheritance. This one tells the two apart.
        EXPECT_EQ(behavior->IsA(kCWinFloatingWindowClassTag),
                  c.classTag == kCWinFloatingWindowClassTag);
    }
}

// The host buttons below a host window, in the order made: push buttons, or check boxes.
void CollectHostButtons(HWND parent, bool checkBoxes, std::vector<HWND>* found) {
    for (HWND child = GetWindow(parent, kGWChild); child; child = GetWindow(child, kGWHwndNext)) {
        char16_t name[32] = {};
        GetClassNameW(child, name, 32);
        // The button's type sits in a few low bits of the style and has to be masked out before it
        // can be compared.
        const uint32_t kind = static_cast<uint32_t>(GetWindowLongW(child, kGWLStyle)) & kBSTypeMask;
        const bool push = kind == kBSPushButton || kind == kBSDefPushButton;
        // With checkBoxes set, any button that is not a push button is taken. A template with
        // radio buttons or group boxes would therefore give more entries than it has check boxes.
        if (std::u16string(name) == kButtonClass && (checkBoxes ? !push : push))
            found->push_back(child);
        // Goes down into nested children, since a control need not be a direct child of the
        // dialog.
        CollectHostButtons(child, checkBoxes, found);
    }
}

// A command that counts what it performs.
class CPwPerformCounter : public CCommand {
public:
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override {
        ++performed;
        return 0;
    }
    int performed = 0;
};

// The search dialog's template shown as a modeless dialog: its push buttons and check boxes are
// host controls of the window, titled as the template says, the default button marked; a click
// on a push button performs its command and its answer ends (closes) the window, the cancel
// answer as well; a check box shows the state it has, and a click turns it on.
TEST_F(PopupWindowTest, ATemplatesButtonsAreHostButtonsOfItsModelessWindowAndAnswerClicks) {
    constexpr uint32_t kSearchDialogTemplate = 0x145D257;
    constexpr int8_t kModelessDialogKind = 60;
    TProgramTemplates templates;
    // The Format… button (answer 5) and Close (the cancel answer).
    for (const int32_t answer : {5, 2}) {
        SCOPED_TRACE(answer);
        CWindow* window =
            CWindow::CreateFromTemplate(kSearchDialogTemplate, nullptr, nullptr, 0, nullptr);
        ASSERT_NE(window, nullptr);
        std::vector<CPushButton*> buttons;
        std::vector<CCheckBox*> boxes;
        // Subviews are counted from 1, so the loop includes SubViewCount() itself.
        for (int32_t i = 1; i <= window->SubViewCount(); ++i) {
            CView* view = window->Index2SubView(i);
            if (CObject::IsA(view, kCPushButtonClassTag))
                buttons.push_back(static_cast<CPushButton*>(view));
            if (CObject::IsA(view, kCCheckBoxClassTag))
                boxes.push_back(static_cast<CCheckBox*>(view));
        }
        ASSERT_EQ(buttons.size(), 7u);
        ASSERT_EQ(boxes.size(), 2u);
        // A state given before the window shows is the host box's first state.
        boxes.back()->SetState(kButtonOn);
        // Shown as a modeless dialog.
        window->SetKind(kModelessDialogKind);
        CWinPopupWindow* shown = Shown<CWinPopupWindow>(kModelessDialogKind, 0, nullptr, window);
        ASSERT_NE(shown->WinWindow(), nullptr);
        // A modal window would disable the frame and take part in the modal stack; this test is
        // about the modeless case.
        ASSERT_FALSE(window->IsModal());
        std::vector<HWND> hostButtons, hostBoxes;
        CollectHostButtons(shown->WinWindow(), false, &hostButtons);
        CollectHostButtons(shown->WinWindow(), true, &hostBoxes);
        ASSERT_EQ(hostButtons.size(), buttons.size()) << "every push button is shown";
        ASSERT_EQ(hostBoxes.size(), boxes.size()) << "every check box is shown";
        // Pairs a control with its host window by title and returns null if there is none. The
        // first match wins, so this relies on the titles within a group being different.
        const auto hostOf = [](const std::vector<HWND>& hosts, CControl* control) {
            for (HWND h : hosts)
                if (TextOf(h) == control->Title().ToUTF16()) return h;
            return HWND{};
        };
        HWND clicked = nullptr;
        CPushButton* button = nullptr;
        for (CPushButton* b : buttons) {
            HWND mine = hostOf(hostButtons, b);
            ASSERT_NE(mine, nullptr) << "a host button titled as the button";
            EXPECT_TRUE(StyleOf(mine) & kWSVisible) << "shown with its window";
            const uint32_t kind = StyleOf(mine) & kBSTypeMask;
            // Checked both ways: the default button has the default style, and the others must not
            // have it.
            EXPECT_EQ(kind == kBSDefPushButton, b->IsDefault());
            if (b->Answer() == answer) {
                clicked = mine;
                button = b;
            }
        }
        // Without a button for this answer the clicks below would go nowhere, so the round stops
        // here.
        ASSERT_TRUE(clicked && button);
        HWND box = hostOf(hostBoxes, boxes.front());
        ASSERT_NE(box, nullptr) << "a host box titled as the box";
        EXPECT_EQ(SendMessageW(box, kBMGetCheck, 0, 0), static_cast<LRESULT>(kBSTUnchecked));
        // The box that was turned on before it had a host window comes up checked, while the
        // untouched one above is unchecked.
        EXPECT_EQ(SendMessageW(hostOf(hostBoxes, boxes.back()), kBMGetCheck, 0, 0),
                  static_cast<LRESULT>(kBSTChecked));
        // The click has to change both sides: the framework control's state and the mark that the
        // host box shows.
        SendMessageW(box, kBMClick, 0, 0);
        EXPECT_EQ(boxes.front()->State(), kButtonOn);
        EXPECT_EQ(SendMessageW(box, kBMGetCheck, 0, 0), static_cast<LRESULT>(kBSTChecked));
        EXPECT_EQ(window->Closes(), 0);
        TempRef<CPwPerformCounter> command(new CPwPerformCounter);
        // The counter takes the place of the button's own command, so the test sees the call
        // without running what the real dialog does.
        button->SetCommand(command.Get());
        SendMessageW(clicked, kBMClick, 0, 0);
        EXPECT_EQ(command->performed, 1);
        // Zero before the click and above zero after it, so the close was caused by the button's
        // answer.
        EXPECT_GT(window->Closes(), 0) << "the answer ends the window";
    }
}

} // namespace
