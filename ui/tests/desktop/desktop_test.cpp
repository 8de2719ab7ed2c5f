/*
 * Checks the desktop object by building one in place of the global gDesktop, putting windows into
 * it and comparing what the desktop and gDesktopHooks answer. DesktopTest supplies that desktop,
 * and SystemInksTest adds saving and restoring of the global inks around it. WindowOrderTest makes
 * no desktop itself, because its tests first choose where the window order comes from. Desktop
 * pointer, hooks, inks, constructor list and host window classes are shared by the whole process,
 * so what a test changes has to be put back before the next one runs.
 */
#include "ui/desktop/desktop.h"

#include "core/kernel/aggregation_interfaces.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "host/messages/message_numbers.h"
#include "host/window/screens.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "host/window/window_cursors.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/selections/selection.h"
#include "ui/cursors/busy_pointer.h"
#include "ui/mouse/mouse_tracker.h"
#include "core/kernel/temp_ref.h"
#include "ui/desktop/window_zorder.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowKinds, KindsOneToSixtyAndNegativeOnesTakeDialogKeys) {
    struct Case {
        int8_t kind;
        bool takes;
    };
    // The cases stand on both sides of each edge: 0 and 1, 60 and 61, and the ends of int8_t, -128
    // and 127. The kind is signed, so a value above 127 cannot be expressed and wraps to a
    // negative kind.
    const Case cases[] = {{0, false}, {61, false}, {127, false}, {1, true},
                          {60, true}, {-1, true},  {-128, true}};
    for (const Case& c : cases) {
        auto* w = new CWindow(nullptr, c.kind);
        // The cast makes a failure print a number; an int8_t would be streamed as a character.
        EXPECT_EQ(w->TakesDialogKeys(), c.takes) << int(c.kind);
        w->Release();
    }
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The global is emptied before the desktop is made, so that its registration can be
        // checked: gDesktop is expected to be the new object afterwards.
        previous = gDesktop;
        gDesktop = nullptr;
        desktop = new CDesktop;
    }
    void TearDown() override {
        // The views go first, while the desktop they belong to still exists. The release after it
        // is expected to be the last one, which the null check on gDesktop confirms before the
        // earlier value returns.
        desktop->RemoveAllSubViews(true);
        desktop->Release();
        EXPECT_EQ(gDesktop, nullptr);
        gDesktop = previous;
    }
    // Returns a borrowed pointer: the creation reference is released here and the desktop's own
    // reference keeps the window alive. A test that looks at a window after it was closed or
    // removed must take a reference first. Each call adds at the front, so the last window added
    // is the front one.
    CWindow* Add(int8_t kind) {
        auto* w = new CWindow(nullptr, kind);
        desktop->AddSubView(w, nullptr, 0); // at the front
        w->Release();
        return w;
    }
    CObject* previous = nullptr;
    CDesktop* desktop = nullptr;
};

TEST_F(DesktopTest, TheFrontWindowIsTheFrontMostShownOneAndModalWindowsCount) {
    EXPECT_EQ(gDesktop, desktop);
    EXPECT_EQ(desktop->FrontWindow(), nullptr);
    CWindow* back = Add(0);
    CWindow* front = Add(5);
    EXPECT_EQ(desktop->FrontWindow(), front);
    front->SetHidden(true);
    EXPECT_EQ(desktop->FrontWindow(), back);
    front->SetHidden(false);
    EXPECT_EQ(desktop->Modality(), 0);
    // The modal window is the one at the back, so a Modality of 1 shows that the windows behind
    // the front one count as well.
    back->SetModal(true);
    EXPECT_EQ(desktop->Modality(), 1);
    EXPECT_EQ(gDesktopHooks->Modality(), 1);
}

TEST_F(DesktopTest, ClosingAllWindowsSparesTheFrameViewAndRemovesOtherViews) {
    CWindow* a = Add(0);
    // Closing takes the window off the desktop, which drops the desktop's reference; this one
    // keeps the object alive for the checks on Closes, OptionFlags and SuperView.
    a->AddRef();
    auto* frame = new CView;
    desktop->AddSubView(frame, nullptr, 0);
    desktop->SetFrameView(frame);
    auto* other = new CView;
    desktop->AddSubView(other, nullptr, 0);
    Add(3);
    gDesktopHooks->CloseAllWindows();
    EXPECT_EQ(desktop->SubViewCount(), 1);
    // Subview indexes start at 1, so with one view left this is the whole list.
    EXPECT_EQ(desktop->Index2SubView(1), frame);
    EXPECT_EQ(a->Closes(), 1);
    EXPECT_NE(a->OptionFlags() & kWindowClosing, 0); // views that compute later leave it alone
    EXPECT_EQ(a->SuperView(), nullptr);
    a->Release();
    // These two were added without giving up their creation references, unlike the windows from
    // Add, so they are released here. The desktop still holds the frame view until TearDown.
    frame->Release();
    other->Release();
}

// A view that counts the stores of its window's state.
class CStoreCountingView final : public CView {
public:
    void FlattenExtra(int16_t code, void* data) override {
        // Other codes pass uncounted, and the base class gets each call either way, so counting
        // does not alter how the view is stored.
        if (code == kFlattenSaveGeometry) ++stores;
        CView::FlattenExtra(code, data);
    }
    int stores = 0;
};

// Three windows are placed one after another, each against those already shown, and then two of
// them are moved close to the right edge to force smaller steps. FindHStaggerPos takes its start
// relative to the left of the screen but returns an absolute position, so a start of 7 pixels
// comes back as screen.left plus 7.
TEST_F(DesktopTest, DocumentWindowsStaggerByTheTitleBarAndKeep150PixelsVisible) {
    TRect screen;
    ASSERT_NE(desktop->GetScreenBounds(&screen, 0, 1), nullptr);
    // The work area is in whole pixels and the desktop's bounds are in Fixed, hence the conversion
    // of each side before comparing.
    const RECT work = HostPrimaryWorkArea();
    EXPECT_EQ(screen, TRect(IntToFixed(work.left), IntToFixed(work.top), IntToFixed(work.right),
                            IntToFixed(work.bottom)));
    const TPoint size(IntToFixed(300), IntToFixed(200));
    // Without a shown document window the start comes back unchanged.
    EXPECT_EQ(desktop->FindHStaggerPos(IntToFixed(7), 0, 0, 0, nullptr),
              screen.left + IntToFixed(7));
    std::vector<TempRef<CWindow>> opened;
    std::vector<TPoint> places;
    for (int n = 0; n < 3; ++n) {
        CWindow* w = Add(80);
        w->SetDocumentWindow(true);
        opened.emplace_back(w);
        // TempRef takes over a reference and adds none. Add returned a borrowed pointer, so this
        // supplies the reference that the TempRef will release.
        w->AddRef();
        TPoint at;
        // The position is asked for before the window is shown, so only the windows of the earlier
        // rounds are in its way.
        ASSERT_TRUE(w->DefaultPos(&size, &at, nullptr));
        w->Resize(at.x, at.y, at.x + size.x, at.y + size.y, 0);
        // From here on the window counts as a shown document window, and the next round has to
        // step past it.
        w->DispatchSetVisible(true);
        places.push_back(at);
    }
    const Fixed step = IntToFixed(kStaggerDefaultStep); // headless windows have no title bar
    // With a step of 16 pixels the three windows stand 0, 16 and 32 pixels from the top left
    // corner of the screen.
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(places[n].x, screen.left + n * step) << n;
        EXPECT_EQ(places[n].y, screen.top + n * step) << n;
    }
    // Near the right edge less the part kept visible the step halves down to one pixel.
    const Fixed edge = screen.right - IntToFixed(kStaggerKeepVisible);
    CWindow* nearEdge = opened[2].Get();
    nearEdge->Resize(edge - IntToFixed(10), 0, edge - IntToFixed(10) + size.x, size.y, 0);
    // The search begins exactly where nearEdge stands, so the start itself is taken and at least
    // one step is needed.
    const Fixed from = edge - IntToFixed(10) - screen.left;
    const Fixed x = desktop->FindHStaggerPos(from, 0, size.y, 0, nullptr);
    EXPECT_GT(x, edge - IntToFixed(10));
    // The edge may be passed by one pixel, the smallest step, so the limit is edge plus one and
    // not edge itself.
    EXPECT_LE(x, edge + kFixedOne);
    // One step of 16 would pass the edge: 8 pixels on is free of the window 10 pixels before it.
    EXPECT_EQ(x, edge - IntToFixed(2));
    // Windows 8 pixels before the edge and at it: the step halves through 8, 4 and 2 to one
    // pixel, which then goes past the edge.
    CWindow* before = opened[1].Get();
    // The search now starts at edge - 8, which is taken. 16 pixels on would be edge + 8, too far;
    // 8 pixels on is edge, where nearEdge stands. No whole-pixel step from there stays within the
    // edge, so the answer is edge + 1.
    before->Resize(edge - IntToFixed(8), 0, edge - IntToFixed(8) + size.x, size.y, 0);
    nearEdge->Resize(edge, 0, edge + size.x, size.y, 0);
    EXPECT_EQ(desktop->FindHStaggerPos(edge - IntToFixed(8) - screen.left, 0, size.y, 0, nullptr),
              edge + kFixedOne);
    // The user-interface windows shown; a closed window leaves the desktop.
    for (auto& w : opened)
        w->CloseWindow(0);
    EXPECT_EQ(desktop->ShownUIWindows(), 0);
    // Readable after the close because the TempRef still holds the window.
    EXPECT_EQ(opened[0]->SuperView(), nullptr);
}

TEST_F(DesktopTest, AtQuitEveryShownWindowStoresItsStateOnce) {
    CWindow* window = Add(85);
    window->AddRef();
    // The view is held apart from its window so that its counter can be read once the close has
    // taken the window down.
    TempRef<CStoreCountingView> view(new CStoreCountingView);
    window->AddSubView(view.Get(), nullptr, 0);
    window->DispatchSetVisible(true);
    gDesktopHooks->CloseAllWindows();
    // Exactly one: a window whose state was stored on two paths during the same close would give 2
    // here.
    EXPECT_EQ(view->stores, 1);
    EXPECT_EQ(window->Closes(), 1);
    window->Release();
}

TEST_F(DesktopTest, TheHooksFindTheWindowOfAHostWindowAndItsDialogKeys) {
    WNDCLASSEXW c;
    c.lpfnWndProc = &DefWindowProcW;
    c.lpszClassName = u"VorlanoDesktopTest";
    RegisterClassExW(&c);
    HWND top = CreateWindowExW(0, c.lpszClassName, u"", kWSPopup, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
    HWND child = CreateWindowExW(0, c.lpszClassName, u"", kWSChild, 0, 0, 10, 10, top, nullptr,
                                 nullptr, nullptr);
    CWindow* w = Add(7);
    // Only top is tied to a CWindow. The child is tied to none, so an answer for it must come from
    // going up through its host parents.
    w->SetWinWindow(top);
    auto* selection = new CSelection;
    w->SetCurrentSelection(selection);
    // Tells two null answers apart: no window was found at all, or a window was found that has no
    // selection.
    bool found = false;
    EXPECT_EQ(gDesktopHooks->SelectionOfWindow(child, &found), selection);
    EXPECT_TRUE(found);
    EXPECT_EQ(gDesktopHooks->SelectionOfWindow(nullptr, &found), nullptr);
    EXPECT_FALSE(found);
    // Kind 7 lies within 1 to 60, so the window takes dialog keys and its host window is the
    // answer. Setting the kind to 0 below is enough to lose it, with the window still in front.
    EXPECT_EQ(gDesktopHooks->FrontDialogWindow(), top);
    w->SetKind(0);
    EXPECT_EQ(gDesktopHooks->FrontDialogWindow(), nullptr);
    // The window lets go of the selection before the reference is released, so it is not left
    // pointing at an object that may be gone.
    w->SetCurrentSelection(nullptr);
    selection->Release();
    // Destroying the popup destroys its child too. That must come before the class is
    // unregistered, which Windows refuses while a window of the class exists.
    DestroyWindow(top);
    UnregisterClassW(c.lpszClassName, nullptr);
}

// A modeless dialog beside a document window has the dialog keys (Tab between its fields)
// while the keyboard is in it, though the document window is in front.
TEST_F(DesktopTest, TheWindowOfTheFocusTakesTheDialogKeysBeforeTheFrontOne) {
    WNDCLASSEXW c;
    c.lpfnWndProc = &DefWindowProcW;
    c.lpszClassName = u"VorlanoDesktopFocusTest";
    RegisterClassExW(&c);
    // Without a parent it makes a popup, with one a child, so two calls build a host window with a
    // field inside.
    const auto make = [&](HWND parent) {
        return CreateWindowExW(0, c.lpszClassName, u"", parent ? kWSChild : kWSPopup, 0, 0, 10, 10,
                               parent, nullptr, nullptr, nullptr);
    };
    HWND dialogHost = make(nullptr);
    HWND field = make(dialogHost);
    HWND documentHost = make(nullptr);
    HWND text = make(documentHost);
    CWindow* dialog = Add(20);
    dialog->SetWinWindow(dialogHost);
    CWindow* document = Add(80);
    document->SetWinWindow(documentHost);
    // An assertion, because the checks below mean something only while the dialog is not the front
    // window.
    ASSERT_EQ(desktop->FrontWindow(), document);
    // The focus is on the child, so the dialog is found by climbing from field to dialogHost. Kind
    // 20 takes dialog keys and its host window is returned although the document is in front.
    SetFocus(field);
    EXPECT_EQ(gDesktopHooks->FrontDialogWindow(), dialogHost);
    // The focus leads to the document, whose kind 80 takes no dialog keys. The answer is then null
    // and does not fall back to the dialog behind it.
    SetFocus(text);
    EXPECT_EQ(gDesktopHooks->FrontDialogWindow(), nullptr) << "a document's keys are its own";
    // With no focus the front window decides, and that is again the document.
    SetFocus(nullptr);
    EXPECT_EQ(gDesktopHooks->FrontDialogWindow(), nullptr);
    DestroyWindow(documentHost);
    DestroyWindow(dialogHost);
    UnregisterClassW(c.lpszClassName, nullptr);
}

// A click into a document window makes a selection the top of the window's context target;
// the keys typed in the window's host window (a child of the frame's client) go to it.
TEST_F(DesktopTest, KeysInADocumentWindowOfTheFrameGoToItsTargetsTopSelection) {
    WNDCLASSEXW c;
    c.lpfnWndProc = &DefWindowProcW;
    c.lpszClassName = u"VorlanoDesktopKeysTest";
    RegisterClassExW(&c);
    // Three nested host windows: frame, client, document. The frame and the document get a CWindow
    // below and the client window gets none, which is what the second lookup relies on.
    HWND frameWindow = CreateWindowExW(0, c.lpszClassName, u"", kWSPopup, 0, 0, 300, 300, nullptr,
                                       nullptr, nullptr, nullptr);
    HWND clientWindow = CreateWindowExW(0, c.lpszClassName, u"", kWSChild, 0, 0, 290, 290,
                                        frameWindow, nullptr, nullptr, nullptr);
    HWND documentWindow = CreateWindowExW(0, c.lpszClassName, u"", kWSChild, 0, 0, 200, 200,
                                          clientWindow, nullptr, nullptr, nullptr);
    CWindow* frame = Add(0);
    frame->SetWinWindow(frameWindow);
    auto* client = new CContainer;
    desktop->SetClientContainer(client);
    // The document goes into the client container and not directly into the desktop, so the lookup
    // has to search there as well.
    auto* document = new CWindow(nullptr, 80);
    client->AddSubView(document, nullptr, 0);
    document->SetWinWindow(documentWindow);
    auto* target = new CContextTarget;
    document->SetContextTarget(target);
    auto* selection = new CSelection;
    // No current selection is set on the document itself; the selection can be reached only
    // through its context target.
    target->SetSelection(selection, 0);

    bool found = false;
    EXPECT_EQ(gDesktopHooks->SelectionOfWindow(documentWindow, &found), selection);
    EXPECT_TRUE(found);
    // The client window has no CWindow, so the climb ends at the frame. The frame is found but has
    // no selection: null together with found being true.
    EXPECT_EQ(gDesktopHooks->SelectionOfWindow(clientWindow, &found), nullptr) << "the frame's";
    EXPECT_TRUE(found);

    // Taken apart from the inside out: the target gives up its selection, the document its target,
    // the client the document and the desktop the client. Each object is detached before its
    // reference is released.
    target->MakeEmpty();
    selection->Release();
    document->SetContextTarget(nullptr);
    target->Release();
    client->RemoveSubView(document, 0);
    document->Release();
    desktop->SetClientContainer(nullptr);
    client->Release();
    DestroyWindow(frameWindow);
    UnregisterClassW(c.lpszClassName, nullptr);
}

// Accepts each event and remembers its message, so a test can see both that it was called and with
// what.
class CTakingTracker : public CMouseTracker {
public:
    bool MouseEvent(TEventData* e) override {
        last = e->message;
        return true;
    }
    uint32_t last = 0;
};

TEST(MouseTracker, TheHookAsksOnlyTrackers) {
    auto* tracker = new CTakingTracker;
    TEventData e{};
    e.message = kWMLButtonDown;
    EXPECT_TRUE(gDesktopHooks->TrackMouse(tracker, &e));
    EXPECT_EQ(tracker->last, kWMLButtonDown);
    // The base tracker is asked too but declines the event, so false here is the tracker's own
    // answer.
    auto* plain = new CMouseTracker;
    EXPECT_FALSE(gDesktopHooks->TrackMouse(plain, &e));
    // The hook accepts a plain object, so it must find out whether it is a tracker before calling
    // MouseEvent on it; here false means it was not asked.
    auto* notATracker = new CObject;
    EXPECT_FALSE(gDesktopHooks->TrackMouse(notATracker, &e));
    tracker->Release();
    plain->Release();
    notATracker->Release();
}

// The application window: made once, at the first ask, by the platform's maker; the frame
// window takes its place once there is one; it goes with the desktop.
int sMade = 0;
// The class AppWindowTest must be registered before this runs, otherwise CreateWindowExW returns
// null. The window is made without the visible style and so stays hidden.
HWND MakeTestApplicationWindow() {
    ++sMade;
    return CreateWindowExW(0, u"AppWindowTest", u"", kWSPopup, 0, 0, 0, 0, nullptr, nullptr,
                           nullptr, nullptr);
}

TEST_F(DesktopTest, TheApplicationWindowIsMadeOnceAndGoesWithTheDesktop) {
    WNDCLASSEXW description;
    description.lpfnWndProc = &DefWindowProcW;
    description.lpszClassName = u"AppWindowTest";
    ASSERT_NE(RegisterClassExW(&description), 0);
    // The setter returns the maker that was in force, which is put back at the end because it is
    // shared by all desktops.
    const TApplicationWindowMaker previous = SetApplicationWindowMaker(&MakeTestApplicationWindow);
    sMade = 0;
    // A desktop beside the fixture's own, so that it can be released within the test and its
    // effect on the window observed.
    auto* other = new CDesktop;
    HWND app = other->AppWindow();
    ASSERT_TRUE(IsWindow(app));
    EXPECT_FALSE(IsWindowVisible(app));
    EXPECT_EQ(other->AppWindow(), app);
    EXPECT_EQ(sMade, 1);
    HWND frame = CreateWindowExW(0, u"AppWindowTest", u"", kWSOverlapped, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    other->SetFrameWindow(frame);
    EXPECT_EQ(other->AppWindow(), frame);
    other->Release();
    // The desktop destroys the window it had made even though the frame window had taken its place
    // in the answers.
    EXPECT_FALSE(IsWindow(app));
    EXPECT_TRUE(IsWindow(frame)); // the frame is its owner's
    DestroyWindow(frame);
    // Without a maker there is none.
    SetApplicationWindowMaker(nullptr);
    auto* bare = new CDesktop;
    EXPECT_EQ(bare->AppWindow(), nullptr);
    bare->Release();
    SetApplicationWindowMaker(previous);
    UnregisterClassW(u"AppWindowTest", nullptr);
}

} // namespace

namespace {

struct TInkCase {
    RInk* ink;
    // An index for GetSysColor, not a colour value; Widened turns it into the colour to expect.
    int32_t colour;
    const char* name;
};

// SystemInksTest pairs its saved colours with these entries by position, so the table is walked in
// the same order when saving and when restoring.
const TInkCase kInkCases[] = {
    {&kDisableInk, kColorGrayText, "kDisableInk"},
    {&kInkHilite, kColorHighlight, "kInkHilite"},
    {&kInkHiliteText, kColorHighlightText, "kInkHiliteText"},
    {&kInkWindowText, kColorWindowText, "kInkWindowText"},
    {&kInkWindowBackground, static_cast<int32_t>(kColorWindow), "kInkWindowBackground"},
    {&kInkWindowFrame, kColorWindowFrame, "kInkWindowFrame"},
    {&kInkBtnHilite, kColorBtnHighlight, "kInkBtnHilite"},
    {&kInkBtnFace, static_cast<int32_t>(kColorBtnFace), "kInkBtnFace"},
    {&kInkBtnShadow, kColorBtnShadow, "kInkBtnShadow"},
    {&kInk3DLight, kColor3DLight, "kInk3DLight"},
    {&kInkBtnText, kColorBtnText, "kInkBtnText"},
};

// Keeps the system inks as they were before a test and gives them back after it.
class SystemInksTest : public DesktopTest {
protected:
    void SetUp() override {
        // Saved before the base SetUp, because making the desktop there already overwrites the
        // inks. An ink without a record has no colour to read, so only its emptiness is noted.
        for (const TInkCase& c : kInkCases) {
            Saved s{c.ink->Record() != nullptr, {}};
            if (s.had) c.ink->GetColor(&s.colour);
            saved.push_back(s);
        }
        DesktopTest::SetUp();
    }
    void TearDown() override {
        // The desktop goes first and the inks are restored after it, so nothing its destruction
        // does to them can undo the restoring.
        DesktopTest::TearDown();
        for (size_t i = 0; i < saved.size(); ++i) {
            // An ink that was empty is emptied again rather than given a default colour, so the
            // next test sees the same state.
            if (saved[i].had)
                kInkCases[i].ink->SetColor(saved[i].colour);
            else
                kInkCases[i].ink->Dispose();
        }
    }
    struct Saved {
        bool had;
        TDirectColor colour;
    };
    std::vector<Saved> saved;
};

// The system colour 0x00BBGGRR with each channel widened to 16 bits.
TDirectColor Widened(int32_t index) {
    // Red is the lowest byte. Multiplying by 257 repeats the byte in both halves, so 0xFF becomes
    // 0xFFFF and 0 stays 0. A system colour of 0x00336699 gives red 0x9999, green 0x6666 and blue
    // 0x3333.
    const uint32_t bgr = GetSysColor(index);
    return TDirectColor(kColorRGB, static_cast<uint16_t>((bgr & 0xFF) * 257),
                        static_cast<uint16_t>((bgr >> 8 & 0xFF) * 257),
                        static_cast<uint16_t>((bgr >> 16 & 0xFF) * 257));
}

void ExpectSystemColours() {
    for (const TInkCase& c : kInkCases) {
        // Checked before the colour is read. A failure leaves only this helper: the remaining inks
        // are skipped and the calling test goes on.
        ASSERT_NE(c.ink->Record(), nullptr) << c.name;
        TDirectColor got;
        c.ink->GetColor(&got);
        const TDirectColor want = Widened(c.colour);
        EXPECT_EQ(got.kind, want.kind) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got.components[i], want.components[i]) << c.name;
    }
}

TEST_F(SystemInksTest, ANewDesktopGivesTheInksTheSystemColoursWidenedTo16Bits) {
    // The desktop of the fixture set them; empty them and make another desktop.
    for (const TInkCase& c : kInkCases)
        c.ink->Dispose();
    // Making the desktop is the only thing between the emptying and the check, so the colours must
    // come from its constructor.
    CDesktop* other = new CDesktop;
    ExpectSystemColours();
    other->Release();
    // Colours that drifted come back when the routine runs again, as on a change of the
    // display's colours.
    for (const TInkCase& c : kInkCases)
        c.ink->SetColor(TDirectColor(kColorRGB, 1, 2, 3));
    // A static routine that needs no desktop object; it has to overwrite inks that already hold a
    // colour, not just fill empty ones.
    CDesktop::SetSystemInks();
    ExpectSystemColours();
}

TEST_F(SystemInksTest, ShutDownGivesUpTheInksOnlyTheDesktopSets) {
    CDesktop::ReleaseSystemInks();
    // These eight and the three checked below make up the eleven inks of kInkCases, so an ink
    // added to the table needs a place in one of the two groups.
    for (RInk* gone : {&kInkWindowBackground, &kInkHiliteText, &kInkWindowText, &kInkWindowFrame,
                       &kInkBtnHilite, &kInkBtnFace, &kInkBtnShadow, &kInkBtnText})
        EXPECT_EQ(gone->Record(), nullptr);
    // The highlight, grey-text and 3D-light inks stay: drawing after shut-down may still use them.
    EXPECT_NE(kInkHilite.Record(), nullptr);
    EXPECT_NE(kDisableInk.Record(), nullptr);
    EXPECT_NE(kInk3DLight.Record(), nullptr);
}

// ---- the window order ----

bool* sPartGone = nullptr;

// A window order that answers one window for every question and records what it was told.
class XFixedOrder : public Sorvex::XAggregatable<Sorvex::TInterfaceList<IWindowZOrder>> {
public:
    // Serves both ways of use: with no outer object it stands alone, as in CFixedOrderObject, and
    // with one it joins an aggregate, as in JoinFixedOrder.
    explicit XFixedOrder(IVLUnknown* outer = nullptr, CWindow* w = nullptr, bool* gone_ = nullptr)
        : XAggregatable(outer), window(w), gone(gone_) {}
    ~XFixedOrder() override {
        // The only sign a test gets that the order was destroyed; the flag must therefore outlive
        // the object.
        if (gone) *gone = true;
    }
    CWindow* FrontWindow() override { return Give(); }
    CWindow* TargetWindow() override { return Give(); }
    CWindow* ModalWindow() override { return Give(); }
    CWindow* ModelessFrontWindow() override { return Give(); }
    CWindow* FrontDocumentWindow() override { return Give(); }
    CWindow* ModelessWindow() override { return Give(); }
    CWindow* TargetOfTarget() override { return Give(); }
    // With no modal windows around, the desktop's own order would answer 0, so a 7 proves that the
    // question reached this object.
    uint16_t Modality() override { return 7; }
    void MakeFrontDocuWindow(CWindow* w) override { madeFront = w; }
    void WindowOrderChanged(CWindow*) override {}
    bool InStateChange() override { return false; }

    // Borrowed, without a reference: whoever sets it must keep the window alive as long as this
    // order is asked.
    CWindow* window;
    CWindow* madeFront = nullptr;
    bool* gone;

private:
    // Each answer carries a reference that the asker must release. Without a window the answer is
    // null and nothing is counted.
    CWindow* Give() {
        if (window) window->AddRef();
        return window;
    }
};

// An object of the constructor list that answers the fixed order.
class CFixedOrderObject : public CObject {
public:
    // The window is read once, at construction, so sWindow must be set before a desktop makes this
    // object.
    CFixedOrderObject() : order(new XFixedOrder(nullptr, sWindow)) {}
    ~CFixedOrderObject() override { order->Release(); }
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWindowZOrder) {
            // The caller receives its own reference; the creation reference stays with this object
            // and is released in its destructor.
            order->AddRef();
            return static_cast<IWindowZOrder*>(order);
        }
        return CObject::AcquireInterface(iid);
    }
    static CObject* Make() { return new CFixedOrderObject; }
    static CWindow* sWindow;
    XFixedOrder* order;
};
CWindow* CFixedOrderObject::sWindow = nullptr;

// Makes no desktop in SetUp, since each test must first arrange the source of the window order
// that the constructor will look for.
class WindowOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = gDesktop;
        gDesktop = nullptr;
    }
    void TearDown() override {
        // Both settings belong to the process. If the own order stayed forbidden, desktops made by
        // later tests would throw in their constructors.
        CDesktop::AllowOwnWindowOrder(true);
        SetDesktopPlatformPart(nullptr);
        gDesktop = previous;
    }
    CObject* previous = nullptr;
};

TEST_F(WindowOrderTest, WithoutAnyWindowOrderTheDesktopIsNotMade) {
    CDesktop::AllowOwnWindowOrder(false);
    int32_t code = 0;
    try {
        auto* desktop = new CDesktop;
        // Reached only if no exception came; the desktop is then given back and the code left at 0
        // fails the check below.
        desktop->Release();
    } catch (CException* e) {
        // The class is confirmed before the cast, since only a CErrorException carries an error
        // code.
        ASSERT_TRUE(e->IsA(kCErrorExceptionClassTag));
        code = static_cast<CErrorException*>(e)->ErrorCode();
        // Exceptions are thrown as counted pointers, so the handler that ends the journey releases
        // them, after reading the code.
        e->Release();
    }
    EXPECT_EQ(code, kStatusNoWindowZOrder);
    // A constructor that throws must not leave the global pointing at the object that was never
    // finished.
    EXPECT_EQ(gDesktop, nullptr);
}

TEST_F(WindowOrderTest, TheOrderOfTheConstructorListComesFirst) {
    CConstructorList* kept = gConstructorList;
    CConstructorList list;
    // The local list stands in only when there is none yet; otherwise the maker is registered in
    // the existing one. The old pointer returns at the end, before the local list goes out of
    // scope.
    if (!kept) gConstructorList = &list;
    TempRef<CWindow> window(new CWindow(nullptr, 80));
    CFixedOrderObject::sWindow = window.Get();
    RegisterMaker(kCDesktopClassTag, &CFixedOrderObject::Make);
    CDesktop::AllowOwnWindowOrder(false); // not needed: the list gives one
    auto* desktop = new CDesktop;
    ASSERT_NE(desktop->WindowZOrder(), nullptr);
    EXPECT_NE(desktop->WindowZOrder(), desktop->OwnWindowOrder());
    // The desktop lends the answers: the window keeps only the test's reference.
    EXPECT_EQ(desktop->FrontWindow(), window.Get());
    EXPECT_EQ(desktop->ModalWindow(), window.Get());
    EXPECT_EQ(desktop->FrontDocumentWindow(), window.Get());
    EXPECT_EQ(desktop->TargetOfTarget(), window.Get());
    // The four answers above each came with a reference from Give. A count of 1, that of the
    // TempRef, shows that the desktop released them all.
    EXPECT_EQ(window->RefCount(), 1);
    EXPECT_EQ(desktop->Modality(), 7);
    // The cast holds because the order can only be the one made by CFixedOrderObject: it is
    // neither null nor the desktop's own.
    auto* order = static_cast<XFixedOrder*>(desktop->WindowZOrder());
    desktop->MakeFrontDocuWindow(window.Get());
    EXPECT_EQ(order->madeFront, window.Get());
    desktop->Release();
    CFixedOrderObject::sWindow = nullptr;
    // Must run while gConstructorList still points to the list that was used, so that later
    // desktops do not get the fixed order.
    gConstructorList->RegisterConstructor(kCDesktopClassTag, nullptr);
    gConstructorList = kept;
}

// The platform part joins the desktop's aggregate; the desktop holds the order without a
// reference, so that it still goes when its last holder lets go.
void JoinFixedOrder(CDesktop* desktop) {
    // The aggregate comes with a reference, which the last Release of this function gives back;
    // the Release before that one settles the creation reference of the new order.
    auto* aggregate =
        static_cast<Sorvex::IAggregate*>(desktop->AcquireAggregation(Sorvex::IID_IAggregate));
    ASSERT_NE(aggregate, nullptr);
    // The window is null, so this order answers null to each question about a window; only its
    // Modality tells it from the own order.
    IVLUnknown* carried =
        Sorvex::CreateAggregatable<XFixedOrder>(aggregate, IID_IWindowZOrder, nullptr, sPartGone);
    aggregate->AddMember(Sorvex::InnerFromCarried(carried));
    // The creation reference now counts on the aggregate.
    aggregate->Release();
    aggregate->Release();
}

TEST_F(WindowOrderTest, ThePlatformPartAnswersThroughTheDesktopsAggregate) {
    bool gone = false;
    // Set before the desktop is made, because JoinFixedOrder runs during construction and hands
    // this pointer to the order.
    sPartGone = &gone;
    SetDesktopPlatformPart(&JoinFixedOrder);
    auto* desktop = new CDesktop;
    EXPECT_EQ(gDesktop, desktop);
    ASSERT_NE(desktop->WindowZOrder(), nullptr);
    EXPECT_NE(desktop->WindowZOrder(), desktop->OwnWindowOrder());
    EXPECT_EQ(desktop->Modality(), 7);
    // Only the creation reference counts. A counted hold of the desktop on a member of its own
    // aggregate would be a cycle, and the Release below would not destroy either.
    EXPECT_EQ(desktop->HolderCount(), 1);
    desktop->Release();
    EXPECT_TRUE(gone);
    EXPECT_EQ(gDesktop, nullptr);
    // The flag is a local variable, so the static pointer to it is cleared before it goes out of
    // scope.
    sPartGone = nullptr;
}

TEST_F(DesktopTest, TheOwnOrderAnswersTheModalWindowsModalityAndMakesADocumentWindowFront) {
    EXPECT_EQ(desktop->WindowZOrder(), desktop->OwnWindowOrder());
    CWindow* document = Add(80);
    document->SetDocumentWindow(true);
    CWindow* second = Add(80);
    second->SetDocumentWindow(true);
    // The stack is now, from front to back, palette, second, document. The palette is not marked
    // as a document window, so the front window and the front document window differ.
    CWindow* palette = Add(110);
    EXPECT_EQ(desktop->FrontWindow(), palette);
    EXPECT_EQ(desktop->FrontDocumentWindow(), second);
    EXPECT_EQ(desktop->ModalWindow(), nullptr);
    EXPECT_EQ(desktop->Modality(), 0);
    // The document is the rearmost window, so it is found as the modal one by what it is and not
    // by its place, while the modeless front window stays the palette.
    document->SetModal(true);
    EXPECT_EQ(desktop->ModalWindow(), document);
    EXPECT_EQ(desktop->ModelessFrontWindow(), palette);
    EXPECT_EQ(desktop->Modality(), document->Modality());
    document->SetModal(false);
    desktop->MakeFrontDocuWindow(document);
    EXPECT_EQ(desktop->FrontDocumentWindow(), document);
    // Next means further back: with the document moved ahead of second, the window after it is
    // second.
    EXPECT_EQ(desktop->NextWindow(document, 1), second);
}

TEST_F(DesktopTest, ADocumentWindowOnNoScreenIsNotBroughtToTheFront) {
    CWindow* shown = Add(80);
    shown->SetDocumentWindow(true);
    // Never added to the desktop, so the test owns its only reference and releases it itself.
    auto* loose = new CWindow(nullptr, 80);
    loose->SetDocumentWindow(true);
    // The own order could also look for document windows in a client container; without one, the
    // desktop's direct subviews are all there is.
    ASSERT_EQ(desktop->ClientContainer(), nullptr);
    desktop->MakeFrontDocuWindow(loose); // no holder: nothing to reorder
    EXPECT_EQ(desktop->FrontDocumentWindow(), shown);
    loose->Release();
}

// The wait pointer of a long call goes through the desktop: the pointer the desktop showed
// before comes back at its end, with the desktop's record of it, also when the call set another
// pointer meanwhile.
TEST_F(DesktopTest, TheBusyPointerShowsTheWaitPointerAndBringsBackTheDesktopsPointer) {
    const auto standard = [](uint16_t number) {
        // A null module asks for a system cursor, whose number is passed in place of a name
        // pointer. Windows returns the same shared handle at each load, so handles can be compared
        // directly.
        return LoadCursorW(nullptr, reinterpret_cast<const char16_t*>(uintptr_t{number}));
    };
    // The first and last numbers go through the desktop's own numbering, where 1 shows the I-beam
    // and 0 the arrow; the middle one is a system number, marked as such by kCursorStandard. The
    // number alone is thus ambiguous, which is why the options must come back with it.
    const struct {
        int16_t number;
        uint16_t options;
        HCURSOR shown;
    } cases[] = {
        {1, 0, standard(kIDCIBeam)},
        {static_cast<int16_t>(kIDCCross), kCursorStandard, standard(kIDCCross)},
        {0, 0, standard(kIDCArrow)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        desktop->SetCursor(c.number, nullptr, c.options);
        {
            TBusyPointer busy;
            EXPECT_EQ(GetCursor(), standard(kIDCWait));
            // The desktop's record changes along with the pointer, so both have to be restored
            // when busy leaves its scope.
            EXPECT_EQ(desktop->CursorNumber(), static_cast<int16_t>(kIDCWait));
            // What the call shows meanwhile is put right at its end.
            desktop->SetCursor(static_cast<int16_t>(kIDCUpArrow), nullptr, kCursorStandard);
        }
        EXPECT_EQ(GetCursor(), c.shown);
        EXPECT_EQ(desktop->CursorNumber(), c.number);
        EXPECT_EQ(desktop->CursorOptions(), c.options);
    }
    // The pointer belongs to the process, so the standard one is shown again for whatever runs
    // next.
    desktop->SetStdCursor();
}

} // namespace
