// Document windows in the frame's MDI client on headless windows: framework windows of kind 80
// get their "P01DOCUMENT" windows in the client, are arranged by the window menu's commands
// (cascade, tiles, icons) as the host's MDI client lays them out, keep the frame's
// children-maximised state in step with their system commands, hand the activation on when
// hidden, enable the arrange commands only when they would do something, and keep the document
// targeteers on the document window that was the target last, behind any palette.
#include "desktop/windows/help_balloon.h"
#include "components/kernel/mivo_sel.h"
#include "print/handlers/print_handler.h"
#include "runtime/application/actors/actor.h"
#include "desktop/mdi/mdi_child_window.h"
#include "desktop/mdi/docking_view_implementation.h"
#include "desktop/mdi/mdi_client_impl.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/mdi/menu_bar_command.h"
#include "desktop/palettes/docked_view_with_target.h"
#include "desktop/palettes/palette_service.h"
#include "desktop/windows/floating_window.h"
#include "desktop/windows/win_sorvex_window.h"
#include "desktop/window_behaviors/back_buffer.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "desktop/tests/window_access_test_support.h"
#include "host/messages/event_source.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/mdi_client.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/tests/loom_fixture.h"
#include "storage/documents/document.h"
#include "ui/component_views/mivo_window.h"
#include "ui/component_views/vl_window.h"
#include "ui/component_views/window_content.h"
#include "ui/desktop/desktop.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// This source's own names: the using-directives below reach no further than this namespace,
// so the next source of a unity batch sees none of them.
namespace WinMDIDocumentWindowTests {

using namespace Sorvex;
using namespace Sorvex::Win;

namespace {

// The Save As command.
constexpr uint32_t kSaveAs = 0x7D1CC;

const THostScreen kDwScreen{RECT{0, 0, 1280, 1024}, RECT{0, 0, 1280, 1000}, 96};

class MDIDocumentWindowTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        SetHostScreens({kDwScreen});
        english = std::make_unique<TEnglishProgramResources>();
        app = new CApplication;
        desktop = new CDesktop;
        // Views that join a desktop on screen come on screen with it.
        desktop->SetVisibleOnScreen(true);
        desktop->InitDesktop(1);
        frame = static_cast<CMDIFrame*>(desktop->Frame());
        ASSERT_NE(frame, nullptr);
        frame->SetChildsMaximized(false);
        frame->FixVisibility();
        frame->LayoutToWindow();
    }
    void TearDown() override {
        for (CWindow* window : windows) {
            window->CloseWindow(1);
            window->Release();
        }
        windows.clear();
        if (desktop) {
            desktop->ReleaseFrame();
            if (frame) desktop->RemoveSubView(frame, 0);
            desktop->Release();
        }
        if (app) app->Release();
        english.reset();
        SetHostScreens({});
        LoomTest::TearDown();
    }
    // A shown document window of `width` × `height` pixels, titled.
    CWindow* Open(const char* title, int32_t width = 300, int32_t height = 200, int8_t kind = 80,
                  bool buffered = false) {
        auto* window = new CWindow(nullptr, kind);
        windows.push_back(window);
        if (buffered) window->SetViewFlags(kViewDoubleBuffered, true);
        TempRef<CStr> text(CStr::Create(title));
        window->Init(0, text.Get());
        window->SetSizeDirect(::TPoint{IntToFixed(width), IntToFixed(height)});
        window->SetVisible(true);
        return window;
    }
    static CMDIChildWindow* Impl(CWindow* window) {
        CBehavior* found = window->FindBehavior(kCMDIChildWindowClassTag);
        return static_cast<CMDIChildWindow*>(found);
    }
    // A shown child window of `parent` that does what every window does by default.
    static HWND PlainChild(HWND parent, int32_t width, int32_t height) {
        WNDCLASSEXW description{};
        description.lpfnWndProc = [](HWND w, uint32_t m, WPARAM wp, LPARAM lp) -> LRESULT {
            return DefWindowProcW(w, m, wp, lp);
        };
        description.lpszClassName = u"MDIDocumentWindowTestChild";
        RegisterClassExW(&description);
        return CreateWindowExW(0, u"MDIDocumentWindowTestChild", u"", kWSChild | kWSVisible, 0, 0,
                               width, height, parent, nullptr, nullptr, nullptr);
    }
    static HWND Native(CWindow* window) {
        CMDIChildWindow* impl = Impl(window);
        return impl ? impl->WinWindow() : nullptr;
    }
    // A control with a help text in the window; `at` is its middle on the screen.
    static CView* HelpedControl(CWindow* window, POINT* at) {
        auto* control = new CView;
        control->SetLocation(::TPoint(IntToFixed(50), IntToFixed(40)));
        control->SetSizeDirect(::TPoint(IntToFixed(120), IntToFixed(30)));
        window->AddSubView(control, nullptr, 0);
        control->Release();
        TempRef<CStr> help(CStr::Create("[^0Print...`Prints the document]"));
        CView::RegisterHelpTextStr(control, help.Get());
        *at = POINT{110, 55};
        ClientToScreen(Native(window), at);
        return control;
    }
    CMDIClientImpl* Client() const {
        CBehavior* found = frame->ClientContainer()->FindBehavior(kCMDIClientImplClassTag);
        return static_cast<CMDIClientImpl*>(found);
    }
    HWND Active() const {
        return reinterpret_cast<HWND>(SendMessageW(frame->ClientWindow(), kWMMDIGetActive, 0, 0));
    }
    // The window's place in the client, in the client's pixels.
    RECT PlaceOf(HWND window) const {
        RECT r;
        GetWindowRect(window, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        MapWindowPoints(nullptr, frame->ClientWindow(), corners, 2);
        return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    static void ExpectRect(const RECT& r, const RECT& want) {
        EXPECT_EQ(r.left, want.left);
        EXPECT_EQ(r.top, want.top);
        EXPECT_EQ(r.right, want.right);
        EXPECT_EQ(r.bottom, want.bottom);
    }
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    int32_t ArrangeQuery(uint32_t code) {
        TMessage ask(kMsgArrangeWindows, nullptr, 0, 1, kParamArrangeCode, kEncode32,
                     kTypeEnumeration, code);
        ask.MakeQuery();
        return static_cast<int32_t>(Client()->Message(&ask));
    }
    int32_t ArrangeRun(uint32_t code) {
        TMessage run(kMsgArrangeWindows, nullptr, 0, 1, kParamArrangeCode, kEncode32,
                     kTypeEnumeration, code);
        return static_cast<int32_t>(Client()->Message(&run));
    }

    std::unique_ptr<TEnglishProgramResources> english;
    CApplication* app = nullptr;
    CDesktop* desktop = nullptr;
    CMDIFrame* frame = nullptr;
    std::vector<CWindow*> windows;
};

TEST_F(MDIDocumentWindowTest, ADocumentWindowIsAChildOfTheClientWithItsTitleAndBecomesActive) {
    CWindow* window = Open("Report");
    HWND native = Native(window);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(window->SuperView(), frame->ClientContainer());
    EXPECT_EQ(GetParent(native), frame->ClientWindow());
    char16_t className[32] = {};
    GetClassNameW(native, className, 32);
    EXPECT_EQ(std::u16string(className), kMDIDocumentWindowClass);
    char16_t title[32] = {};
    GetWindowTextW(native, title, 32);
    EXPECT_EQ(std::u16string(title), u"Report");
    EXPECT_TRUE(GetWindowLongW(native, kGWLExStyle) & kWSExMDIChild);
    // Overlapping document windows leave each other's pixels alone.
    EXPECT_TRUE(GetWindowLongW(native, kGWLStyle) & kWSClipSiblings);
    EXPECT_TRUE(IsWindowVisible(native));
    EXPECT_EQ(Active(), native);
    EXPECT_TRUE(Impl(window)->IsActiveChild());
    EXPECT_TRUE(Impl(window)->IsActiveCaption());
    EXPECT_EQ(Impl(window)->Frame(), frame);
}

TEST_F(MDIDocumentWindowTest, FourWindowsCascadeTileBothWaysAndArrangeTheirIcons) {
    HWND native[4];
    for (int i = 0; i < 4; ++i)
        native[i] = Native(Open(i == 0 ? "A" : i == 1 ? "B" : i == 2 ? "C" : "D"));
    RECT area;
    GetClientRect(frame->ClientWindow(), &area);
    ASSERT_GT(area.right, 400);
    ASSERT_GT(area.bottom, 300);
    // Z-order from the top: the last opened is active and on top.
    ASSERT_EQ(Active(), native[3]);

    // Cascade: from the bottom of the z-order, each a caption and frame lower and to the right,
    // three quarters of the client in size; the active window ends lowest and right.
    EXPECT_EQ(ArrangeRun(kArrangeCascade), 0);
    const int32_t step = GetSystemMetrics(kSMCyCaption) + GetSystemMetrics(kSMCyFrame);
    const int32_t width = area.right * 3 / 4;
    const int32_t height = area.bottom * 3 / 4;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const int32_t offset = i * step;
        ExpectRect(PlaceOf(native[i]), {offset, offset, offset + width, offset + height});
    }

    // Four windows tile as two strips of two, the top of the z-order first; horizontally the
    // strips are rows, vertically columns.
    const int32_t w2 = area.right / 2;
    const int32_t h2 = area.bottom / 2;
    EXPECT_EQ(ArrangeRun(kArrangeTileHorizontal), 0);
    ExpectRect(PlaceOf(native[3]), {0, 0, w2, h2});
    ExpectRect(PlaceOf(native[2]), {w2, 0, area.right, h2});
    ExpectRect(PlaceOf(native[1]), {0, h2, w2, area.bottom});
    ExpectRect(PlaceOf(native[0]), {w2, h2, area.right, area.bottom});
    EXPECT_EQ(ArrangeRun(kArrangeTileVertical), 0);
    ExpectRect(PlaceOf(native[3]), {0, 0, w2, h2});
    ExpectRect(PlaceOf(native[2]), {0, h2, w2, area.bottom});
    ExpectRect(PlaceOf(native[1]), {w2, 0, area.right, h2});
    ExpectRect(PlaceOf(native[0]), {w2, h2, area.right, area.bottom});

    // Two minimised windows: their icons line up along the bottom of the client.
    SendMessageW(native[0], kWMSysCommand, kSCMinimize, 0);
    SendMessageW(native[1], kWMSysCommand, kSCMinimize, 0);
    ASSERT_TRUE(IsIconic(native[0]) && IsIconic(native[1]));
    SetWindowPos(native[0], nullptr, 300, 10, 160, 30, kSWPNoZOrder | kSWPNoActivate);
    EXPECT_EQ(ArrangeRun(kArrangeIcons), 0);
    const int32_t iconHeight = GetSystemMetrics(kSMCyCaption) + 2 * GetSystemMetrics(kSMCyFrame);
    const RECT first = PlaceOf(native[0]);
    const RECT second = PlaceOf(native[1]);
    EXPECT_EQ(first.bottom, area.bottom);
    EXPECT_EQ(second.bottom, area.bottom);
    EXPECT_EQ(first.bottom - first.top, iconHeight);
    EXPECT_EQ(std::min(first.left, second.left), 0);
    EXPECT_EQ(std::abs(first.left - second.left), 160);
}

TEST_F(MDIDocumentWindowTest, HiddenWindowsTakeNoPlaceInTheTilesAndNoTurnInTheActivation) {
    HWND a = Native(Open("A"));
    CWindow* second = Open("B");
    HWND b = Native(second);
    HWND c = Native(Open("C"));
    second->Hide(true);
    ASSERT_FALSE(IsWindowVisible(b));
    RECT area;
    GetClientRect(frame->ClientWindow(), &area);
    // Two shown windows tile as two columns; the hidden one keeps its place.
    const RECT hiddenBefore = PlaceOf(b);
    EXPECT_EQ(ArrangeRun(kArrangeTileVertical), 0);
    ExpectRect(PlaceOf(c), {0, 0, area.right / 2, area.bottom});
    ExpectRect(PlaceOf(a), {area.right / 2, 0, area.right, area.bottom});
    ExpectRect(PlaceOf(b), hiddenBefore);
    // Hiding the active window hands the activation to the shown one, past the hidden one.
    ASSERT_EQ(Active(), c);
    SendMessageW(frame->ClientWindow(), kWMMDINext, reinterpret_cast<WPARAM>(c), 0);
    EXPECT_EQ(Active(), a);
}

TEST_F(MDIDocumentWindowTest, TheArrangeCommandsAreEnabledOnlyWhenTheyWouldDoSomething) {
    HWND a = Native(Open("A"));
    HWND b = Native(Open("B"));
    struct TCase {
        const char* state;
        uint32_t code;
        bool enabled;
    };
    auto check = [this](const char* state, std::initializer_list<TCase> cases) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(state) + " " + std::to_string(c.code));
            EXPECT_EQ(ArrangeQuery(c.code), c.enabled ? 0 : kStatusNotAvailable);
        }
    };
    check("none minimised", {{"", kArrangeIcons, false},
                             {"", kArrangeCascade, true},
                             {"", kArrangeTileHorizontal, true},
                             {"", kArrangeTileVertical, true}});
    SendMessageW(a, kWMSysCommand, kSCMinimize, 0);
    check("one minimised", {{"", kArrangeIcons, true}, {"", kArrangeCascade, true}});
    SendMessageW(b, kWMSysCommand, kSCMinimize, 0);
    check("all minimised", {{"", kArrangeIcons, true},
                            {"", kArrangeCascade, false},
                            {"", kArrangeTileHorizontal, false},
                            {"", kArrangeTileVertical, false}});
    // A hidden window counts for nothing.
    ShowWindow(b, kSWRestore);
    ShowWindow(b, kSWHide);
    check("the other hidden", {{"", kArrangeIcons, true}, {"", kArrangeCascade, false}});
    frame->SetChildsMaximized(true);
    check("children maximised", {{"", kArrangeIcons, false}});
    EXPECT_EQ(ArrangeQuery(0x41424344), static_cast<int32_t>(0x8003B018)) << "no such command";
}

// Notes the frame's children-maximised state whenever the client is told to maximise or
// restore a child, before the client's own procedure.
class XDwClientWatch final : public XBase<TInterfaceList<IWindowProc>> {
public:
    explicit XDwClientWatch(CMDIFrame* f) : frame(f) {}
    int32_t WindowProc(HWND, uint32_t message, WPARAM, LPARAM, LRESULT*,
                       TWindowProcContext*) override {
        seen.push_back({message, frame->ChildsMaximized()});
        return kWindowProcPass;
    }
    CMDIFrame* frame;
    std::vector<std::pair<uint32_t, bool>> seen;
};

// The view flags of a view whose width and height the layout sets.
constexpr uint16_t kDwStretchesBothWays = 0x0018;

// The content of a window that holds contents: a container that the layout sizes as its view.
class XDwPlainContent final : public ISorvexWindowContent {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override {
        if (--refCount) return refCount;
        delete this;
        return 0;
    }
    void GetTitle(CStr* out) override { *out = CStr(u"Sized"); }
    ISorvexWindowContent* Clone() override { return nullptr; }
    CView* CreateContentView() override {
        view = new CContainer(nullptr, nullptr, nullptr, kDwStretchesBothWays);
        return view;
    }
    void SetWindowSite(IVLUnknown*) override {}
    IVLUnknown* AcquireWindowSite(const TGUID&) override { return nullptr; }
    void GetContentToken(TToken*) override {}
    bool GetContentAddress(TAddress*) override { return false; }
    int32_t MakeDefaultSelection(TMessage*) override { return 0; }

    CView* view = nullptr; // the window holds it
    int32_t refCount = 1;
};

// Sizing a document window lays its content out again: the content view fills the new client
// area, not the one the window had before.
TEST_F(MDIDocumentWindowTest, SizingTheWindowLaysTheContentOutAgain) {
    auto* window = new CVLWindow(nullptr, 80);
    windows.push_back(window);
    auto* content = new XDwPlainContent;
    window->SetWindowContent(content, 1);
    content->Release();
    window->Init(0, nullptr);
    window->SetSizeDirect(::TPoint{IntToFixed(300), IntToFixed(200)});
    window->SetVisible(true);
    HWND native = Native(window);
    ASSERT_NE(native, nullptr);
    ASSERT_NE(content->view, nullptr);
    Drain();

    // The steps of a drag: each new size lays the content out again at the new client size.
    const RECT start = PlaceOf(native);
    for (const auto& [width, height] : {std::pair{360, 260}, {420, 330}, {380, 300}}) {
        SCOPED_TRACE(width);
        SetWindowPos(native, nullptr, start.left, start.top, width, height,
                     kSWPNoZOrder | kSWPNoActivate | kSWPNoSendChanging);
        Drain();
        RECT client;
        GetClientRect(native, &client);
        const ::TPoint clientSize{IntToFixed(client.right), IntToFixed(client.bottom)};
        EXPECT_EQ(window->Size(), clientSize);
        EXPECT_EQ(content->view->Size(), clientSize);
    }
}

// A message that the noting selection counts.
constexpr uint32_t kMsgDtNoted = 0x71064;

// A selection that counts the noted messages that reach it.
class CDtNotingSelection : public CSelection {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgDtNoted, &Note); }
    TClass* Class() const override { return &sClass; }
    CDtNotingSelection(CContextTarget* target, CObject* ownerObject)
        : CSelection(nullptr, target, ownerObject) {}
    static uintptr_t Note(CObject* self) {
        ++static_cast<CDtNotingSelection*>(self)->noted;
        return 0;
    }
    int32_t noted = 0;
};
TClass CDtNotingSelection::sClass(ClassId(0xF0D41), kCSelectionClassTag, 0,
                                  &CDtNotingSelection::RegisterClass);

// Gives the window a context target holding one noting selection, which the caller holds too.
CDtNotingSelection* GiveSelection(CWindow* window) {
    TempRef<CContextTarget> target(new CContextTarget(window, window));
    window->SetContextTarget(target.Get());
    TempRef<CDtNotingSelection> selection(new CDtNotingSelection(target.Get(), window));
    target->SetSelection(selection.Get(), 0);
    return selection.Forget();
}

// Sends the noted message the way the commands aimed at the document's selection do: to the
// token of the document selection targeteer the application names.
void SendToDocumentSelection(CApplication* app) {
    auto* targeteer = static_cast<CTargeteer*>(app->LookupTargeteer(kTargetDocuSelTargeteer));
    ASSERT_EQ(targeteer, &gDocuSelTargeteer);
    TMessage message(kMsgDtNoted, nullptr);
    TToken token(targeteer->TargetPiece());
    message.SetElement(kElemTargetToken, &token, true);
    app->DispatchMessage(&message, nullptr, nullptr);
}

// A view that shows an object: the outermost such view with a print handler is what its
// window prints.
class CDtShowingView final : public CView {
public:
    explicit CDtShowingView(CObject* shown_) : shown(shown_) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropViewShownToken) return CView::GetProperty(tag, out, parameter, flag);
        TToken token(shown, nullptr);
        out->Set(&token, true);
        return 0;
    }

private:
    CObject* shown;
};

// File > Save, Save As… and Print… name nothing: they can be done only when the window the
// commands go to shows a document (not with no window, nor in one like the File Browser); Print…
// also needs the window to show something that prints (not a button's or a sound's window). The
// table of contents, the index entries and the inventory need a document of the program's own:
// none is available without one.
TEST_F(MDIDocumentWindowTest, SaveSaveAsAndPrintAreAvailableOnlyForAWindowWithADocument) {
    constexpr uint32_t kSave = 0x7D1C0;
    constexpr uint32_t kPrint = 0x7D1D4;
    constexpr uint32_t kGenerateTOC = 0x1451060;
    constexpr uint32_t kIndexEntries = 0x1485030;
    constexpr uint32_t kShowInventory = 0x1458044;
    const auto available = [](uint32_t tag) {
        TempRef<CMenuBarCommand> command(new CMenuBarCommand(nullptr, tag));
        return command->Available(nullptr);
    };
    const auto check = [&](const char* state, int32_t wanted, int32_t prints) {
        for (uint32_t tag : {kSave, kSaveAs})
            EXPECT_EQ(available(tag), wanted) << state << " " << std::hex << tag;
        EXPECT_EQ(available(kPrint), prints) << state << " print";
        for (uint32_t tag : {kGenerateTOC, kIndexEntries, kShowInventory})
            EXPECT_EQ(available(tag), 0) << state << " " << std::hex << tag;
    };
    check("no window", 0, 0);
    auto* window = new CWindow(nullptr, 80);
    windows.push_back(window);
    TempRef<CDtNotingSelection> text(GiveSelection(window));
    TempRef<CStr> title(CStr::Create("A"));
    window->Init(0, title.Get());
    window->SetSizeDirect(::TPoint{IntToFixed(300), IntToFixed(200)});
    window->SetVisible(true);
    Drain();
    check("a window without a document", 0, 0);
    auto* document = new CDocument(nullptr, false);
    window->SetWindowData(document);
    check("the window of a document that shows nothing printable", 1, 0);
    {
        // Its view shows an object with a print handler.
        TempRef<CActor> shown(new CActor(nullptr, nullptr));
        TSafeObjPtr handler(new CPrintHandler(nullptr));
        static_cast<CPrintHandler*>(handler.Get())->AddTo(shown.Get());
        TempRef<CDtShowingView> view(new CDtShowingView(shown.Get()));
        window->AddSubView(view.Get(), nullptr, 0);
        check("the window of a document that prints", 1, 1);
        window->RemoveSubView(view.Get(), 0);
    }
    window->SetWindowData(nullptr);
    document->Release();
    check("the document gone from the window", 0, 0);
    TempRef<TMessage> named(new TMessage(kPrint | kMsgQueryBit, nullptr));
    TToken token(window, nullptr);
    named->SetElement(kElemDirectObject, &token, true);
    EXPECT_GE(app->AskQuery(named.Get()), 0) << "a print request that names what it prints";
}

// A print handler whose run fails with the failure it is given.
class CDtFailingPrintHandler final : public CPrintHandler {
public:
    explicit CDtFailingPrintHandler(std::function<CException*()> fail_)
        : CPrintHandler(nullptr), fail(std::move(fail_)) {}
    void Print(uint16_t, TMessage*, CPrintDriver*, uint32_t) override { throw fail(); }

private:
    std::function<CException*()> fail;
};

// File > Print… that fails tells the user why in the print's own sentence, also when what failed
// would pass silently elsewhere (a value nothing converts, a failure without a text); a failure
// with a text of its own keeps it, and a cancellation stays silent.
TEST_F(MDIDocumentWindowTest, AFailedPrintTellsTheUserWhy) {
    constexpr uint32_t kPrint = 0x7D1D4;
    // The error texts of the program's resources, whatever an earlier test left of them.
    CException::LoadErrorTexts();
    auto* window = new CWindow(nullptr, 80);
    windows.push_back(window);
    TempRef<CDtNotingSelection> text(GiveSelection(window));
    window->Init(0, nullptr);
    window->SetSizeDirect(::TPoint{IntToFixed(300), IntToFixed(200)});
    window->SetVisible(true);
    Drain();
    auto* document = new CDocument(nullptr, false);
    window->SetWindowData(document);
    const struct {
        const char* name;
        std::function<CException*()> fail;
        const char* told; // null: nothing
    } cases[] = {
        {"a conversion", [] { return new CConversionException(1, 2); },
         "Printing the document could not be completed. A value could not be given in the form "
         "that was needed."},
        {"a failure without a text", [] { return new CException; },
         "Printing the document could not be completed. An unexpected error occurred."},
        {"a failure with its own text", [] { return new CErrorException(kStatusBadParameter); },
         "Printing the document could not be completed. A value was not valid."},
        {"a cancellation", [] { return new CCancelException; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempRef<CActor> shown(new CActor(nullptr, nullptr));
        TSafeObjPtr handler(new CDtFailingPrintHandler(c.fail));
        static_cast<CPrintHandler*>(handler.Get())->AddTo(shown.Get());
        TempRef<CDtShowingView> view(new CDtShowingView(shown.Get()));
        window->AddSubView(view.Get(), nullptr, 0);
        TMessage print(kPrint, nullptr);
        CException* failure = nullptr;
        try {
            app->DispatchMessage(&print, nullptr, nullptr);
        } catch (CException* e) {
            failure = e;
        }
        window->RemoveSubView(view.Get(), 0);
        ASSERT_NE(failure, nullptr) << "the failure went no further";
        CStr* said = failure->ErrorText(&print, 0);
        if (c.told) {
            ASSERT_NE(said, nullptr);
            EXPECT_EQ(said->ToUTF8(), c.told);
        } else {
            EXPECT_TRUE(failure->IsA(kCCancelExceptionClassTag));
            EXPECT_EQ(said, nullptr);
        }
        if (said) said->Release();
        failure->Release();
    }
    window->SetWindowData(nullptr);
    document->Release();
}

// A close whose save fails, and a failed Save As, name their task in the alert's first
// sentence, the reason after it.
TEST_F(MDIDocumentWindowTest, AFailedCloseOrSaveAsNamesItsTaskFirst) {
    CException::LoadErrorTexts();
    const struct {
        uint32_t task;
        const char* told;
    } cases[] = {
        {kMsgDeleteObject, "Closing could not be completed. A value was not valid."},
        {kSaveAs, "Saving the document could not be completed. A value was not valid."},
    };
    for (const auto& c : cases) {
        TMessage message(c.task, nullptr);
        auto* failure = new CErrorException(kStatusBadParameter);
        CStr* said = failure->ErrorText(&message, 0);
        ASSERT_NE(said, nullptr) << std::hex << c.task;
        EXPECT_EQ(said->ToUTF8(), c.told);
        said->Release();
        failure->Release();
    }
}

// The document targeteers name the document window that was the target last and its
// selection, whatever palette took the target since: a command aimed at the document's
// selection reaches the text in the document window, not the palette's field. Without a
// document window they name nothing.
TEST_F(MDIDocumentWindowTest, TheDocumentTargeteersFollowTheDocumentWindowBehindAPalette) {
    auto* first = new CVLWindow(nullptr, 80);
    windows.push_back(first);
    auto* content = new XDwPlainContent;
    first->SetWindowContent(content, 1);
    content->Release();
    TempRef<CDtNotingSelection> firstText(GiveSelection(first));
    first->Init(0, nullptr);
    first->SetSizeDirect(::TPoint{IntToFixed(300), IntToFixed(200)});
    first->SetVisible(true);
    Drain();
    ASSERT_EQ(Active(), Native(first));
    EXPECT_EQ(gDocuWndTargeteer.TargetObject(), first);
    EXPECT_EQ(gDocuSelTargeteer.TargetObject(), firstText.Get());

    // A second document window, of the other document window class, takes over when it is
    // activated, and gives the targeteers back when the first is activated again.
    auto* second = new CMivoWindow(nullptr, kMivoWindowKind, 3000, 9);
    windows.push_back(second);
    TempRef<CDtNotingSelection> secondText(GiveSelection(second));
    TempRef<CStr> title(CStr::Create("B"));
    second->Init(0, title.Get());
    second->SetSizeDirect(::TPoint{IntToFixed(300), IntToFixed(200)});
    second->SetVisible(true);
    Drain();
    ASSERT_EQ(Active(), Native(second));
    EXPECT_EQ(gDocuWndTargeteer.TargetObject(), second);
    EXPECT_EQ(gDocuSelTargeteer.TargetObject(), secondText.Get());
    first->Select();
    Drain();
    EXPECT_EQ(gDocuWndTargeteer.TargetObject(), first);
    EXPECT_EQ(gDocuSelTargeteer.TargetObject(), firstText.Get());

    // A floating palette whose field takes the keyboard: the selection targeteer follows the
    // palette's field, the document targeteers stay with the document.
    CWindow* palette = Open("Palette", 200, 150, 110);
    TempRef<CDtNotingSelection> field(GiveSelection(palette));
    auto* floating =
        static_cast<CWinFloatingWindow*>(palette->FindBehavior(kCWinFloatingWindowClassTag));
    ASSERT_NE(floating, nullptr);
    floating->BecomeTarget();
    EXPECT_EQ(gSelTargeteer.TargetObject(), field.Get());
    EXPECT_EQ(gDocuWndTargeteer.TargetObject(), first);
    EXPECT_EQ(gDocuSelTargeteer.TargetObject(), firstText.Get());
    SendToDocumentSelection(app);
    EXPECT_EQ(firstText->noted, 1);
    EXPECT_EQ(field->noted, 0);
    EXPECT_EQ(secondText->noted, 0);

    // Closing the document windows leaves the targeteers naming nothing, and a command aimed
    // there reaches no selection.
    second->CloseWindow(1);
    first->CloseWindow(1);
    Drain();
    EXPECT_EQ(gDocuWndTargeteer.TargetObject(), nullptr);
    EXPECT_EQ(gDocuSelTargeteer.TargetObject(), nullptr);
    EXPECT_TRUE(gDocuSelTargeteer.TargetPiece().IsEmpty());
    SendToDocumentSelection(app);
    EXPECT_EQ(firstText->noted, 1);
    EXPECT_EQ(field->noted, 0);
}

// The active docked palette lets go when the user clicks back into the document window that is
// already in front (no new activation comes then) and when the frame loses its activation.
int sPaletteDeactivations = 0;

TEST_F(MDIDocumentWindowTest, AClickIntoTheFrontDocumentOrTheFrameGoingBackDeactivatesThePalette) {
    struct TDeactivatorKept {
        TDockedPaletteDeactivator before =
            SetDockedPaletteDeactivator([] { ++sPaletteDeactivations; });
        ~TDeactivatorKept() {
            SetDockedPaletteDeactivator(before);
            sPaletteDeactivations = 0;
        }
    } kept;
    CWindow* document = Open("A");
    Drain();
    ASSERT_EQ(Active(), Native(document));
    const WPARAM top = reinterpret_cast<WPARAM>(frame->FrameWindow());
    const LPARAM click = static_cast<LPARAM>(kWMLButtonDown) << 16 | kHTClient;
    sPaletteDeactivations = 0;
    // The focus in a window of the frame outside the document (a docked palette's): the keys
    // follow the click into the document.
    const HWND palette = PlainChild(frame->FrameWindow(), 20, 20);
    ASSERT_NE(palette, nullptr);
    SetFocus(palette);
    ASSERT_EQ(GetFocus(), palette);
    SendMessageW(Native(document), kWMMouseActivate, top, click);
    EXPECT_EQ(sPaletteDeactivations, 1);
    EXPECT_EQ(Active(), Native(document));
    const HWND focus = GetFocus();
    EXPECT_TRUE(focus == Native(document) || IsChild(Native(document), focus));
    DestroyWindow(palette);
    sPaletteDeactivations = 0;
    SendMessageW(frame->FrameWindow(), kWMNCActivate, 0, 0);
    EXPECT_EQ(sPaletteDeactivations, 1);
    SendMessageW(frame->FrameWindow(), kWMNCActivate, 1, 0);
}

// A floating palette asked to take the keyboard (as the formula palette is when a menu's command
// opens it) takes it once the event that asked is over, after what that event gave back to the
// document: for its field, or for itself when the window named is none of its own.
TEST_F(MDIDocumentWindowTest, AFloatingPaletteAskedForTheKeyboardGivesItToItsField) {
    CWindow* document = Open("A");
    Drain();
    ASSERT_EQ(Active(), Native(document));
    CWindow* palette = Open("Palette", 200, 150, 110);
    Drain();
    const HWND host = palette->HostWindow();
    ASSERT_NE(host, nullptr);
    const HWND field = PlainChild(host, 20, 20);
    const HWND foreign = PlainChild(Native(document), 20, 20);
    ASSERT_TRUE(field && foreign);
    const struct {
        const char* what;
        HWND named;
        HWND wanted;
    } cases[] = {
        {"its field", field, field},
        {"a window of the document", foreign, host},
        {"no window", nullptr, host},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocus(Native(document));
        PostMessageW(host, kWMPaletteTakeKeyboard, reinterpret_cast<WPARAM>(c.named), 0);
        // The rest of the event (a menu's command) gives the keys back to the document first.
        SetFocus(Native(document));
        Drain();
        EXPECT_EQ(GetFocus(), c.wanted);
    }
    DestroyWindow(field);
    DestroyWindow(foreign);
}

// The active docked palette takes the menus' commands from the front document; a click into the
// document takes them back, and so does the document when the active palette goes.
TEST_F(MDIDocumentWindowTest, TheFrontDocumentTakesTheCommandsBackFromTheActiveDockedPalette) {
    CWindow* document = Open("A");
    Drain();
    ASSERT_EQ(Active(), Native(document));
    // A document's window with a selection of its own becomes the target.
    TempRef<CContextTarget> own(new CContextTarget(document, document));
    document->SetContextTarget(own.Get());
    CContextTarget* documentTarget = own.Get();
    gFrontWndTargeteer.SetTargetPiece(document, nullptr);
    gFrontWindowAccess = nullptr;
    Impl(document)->BecomeTarget();
    ASSERT_EQ(gSelTargeteer.ContextTarget(), documentTarget);
    const WPARAM top = reinterpret_cast<WPARAM>(frame->FrameWindow());
    const LPARAM click = static_cast<LPARAM>(kWMLButtonDown) << 16 | kHTClient;
    TempRef<CView> view(new CView);
    TempRef<IVLUnknown> outer(view->AcquireAggregation(IID_IVLUnknown));
    auto* docked = new CDockedViewWithTargetImpl(view.Get(), outer.Get());
    docked->Release();
    docked->SetPalette(nullptr, false);
    docked->ChildClicked(kWMLButtonDown);
    EXPECT_EQ(gSelTargeteer.ContextTarget(), docked->ContextTarget());
    EXPECT_FALSE(documentTarget->Active());
    SendMessageW(Native(document), kWMMouseActivate, top, click);
    EXPECT_EQ(CDockedViewWithTargetImpl::ActivePalette(), nullptr);
    EXPECT_EQ(gSelTargeteer.ContextTarget(), documentTarget);
    EXPECT_TRUE(documentTarget->Active());
    // Active again, the palette closes.
    docked->ChildClicked(kWMLButtonDown);
    ASSERT_EQ(gSelTargeteer.ContextTarget(), docked->ContextTarget());
    outer = TempRef<IVLUnknown>();
    view = TempRef<CView>();
    EXPECT_EQ(gSelTargeteer.ContextTarget(), documentTarget);
    EXPECT_TRUE(documentTarget->Active());
    gFrontWndTargeteer.ClearTargetPiece(true);
}

// A view of a document window with a host window of its own, as the sheet's formula line has.
class CDwFieldView final : public CView {
public:
    explicit CDwFieldView(HWND window) : window(window) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IWinWindowAccess) return new XTestWindowAccess(window);
        return CView::AcquireInterface(iid);
    }

private:
    HWND window;
};

TEST_F(MDIDocumentWindowTest, KeysGoBackToTheFieldWhenAPaletteWhoseButtonTookThemCloses) {
    CWindow* document = Open("A");
    Drain();
    ASSERT_EQ(Active(), Native(document));
    const HWND fieldWindow = PlainChild(Native(document), 200, 20);
    ASSERT_NE(fieldWindow, nullptr);
    // The field's text is the window's top selection, and the field has the keys.
    auto* field = new CDwFieldView(fieldWindow);
    document->AddSubView(field, nullptr, 0);
    field->Release();
    TempRef<CContextTarget> target(new CContextTarget(document, document));
    document->SetContextTarget(target.Get());
    TempRef<CDtNotingSelection> text(new CDtNotingSelection(target.Get(), field));
    target->SetSelection(text.Get(), 0);
    SetFocus(fieldWindow);
    Drain();
    ASSERT_EQ(GetFocus(), fieldWindow);

    // A floating palette's push button takes the keys when pressed, which activates the palette;
    // the press closes the palette. The frame takes the activation back and hands the keys down
    // through the client to the document window, which gives them to its field.
    CWindow* palette = Open("Palette", 200, 150, 110);
    auto* floating =
        static_cast<CWinFloatingWindow*>(palette->FindBehavior(kCWinFloatingWindowClassTag));
    ASSERT_NE(floating, nullptr);
    const HWND button =
        CreateWindowExW(0, u"Button", u"Insert", kWSChild | kWSVisible | kBSPushButton, 10, 10, 80,
                        24, floating->WinWindow(), nullptr, nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    SetFocus(button);
    ASSERT_EQ(GetFocus(), button);
    ASSERT_EQ(GetActiveWindow(), floating->WinWindow());
    palette->CloseWindow(1);
    Drain();
    EXPECT_EQ(GetActiveWindow(), frame->FrameWindow());
    EXPECT_EQ(GetFocus(), fieldWindow);

    // The document window itself taking the keys again passes them on the same way.
    SetFocus(frame->FrameWindow());
    EXPECT_EQ(GetFocus(), fieldWindow);
}

// A palette in the frame's bars whose content may refuse to go (as AutoText does with an
// unfinished entry): its moves make a new content, so they ask first, as the close box does.
constexpr uint32_t kDwPaletteTag = 0x7E570011;
bool sDwPaletteMayGo = true;
int sDwPaletteGone = 0;

CStr DwPaletteTitle() {
    return CStr("Moved");
}
CView* DwPaletteContent(int32_t) {
    return new CView;
}
void DwPaletteGone(CView*) {
    ++sDwPaletteGone;
}
bool DwPaletteMayGo(CView*) {
    return sDwPaletteMayGo;
}

TEST_F(MDIDocumentWindowTest, APaletteWhoseContentMayNotGoStaysWhereItIsWhenMoved) {
    TPaletteDescription described;
    described.tag = kDwPaletteTag;
    described.flags = kPaletteFlagDocked | 0x0003; // docked in the right bar
    described.width = 120;
    described.height = 90;
    described.title = &DwPaletteTitle;
    described.makeContent = &DwPaletteContent;
    described.gone = &DwPaletteGone;
    described.mayClose = &DwPaletteMayGo;
    RegisterPaletteDescription(described);
    struct TDescriptionKept {
        ~TDescriptionKept() {
            UnregisterPaletteDescription(kDwPaletteTag);
            sDwPaletteMayGo = true;
            sDwPaletteGone = 0;
        }
    } kept;
    TempRef<ICollectionService> collections(AcquireCollectionService());
    TempRef<IMutableDictionary> root(static_cast<IMutableDictionary*>(
        collections->CreateObject(kCollectionKindDictionary, IID_IMutableDictionary, 0)));
    TempRef<CWinPaletteService> service(new CWinPaletteService(root.Get()));
    CWinPaletteObject* palette = service->FindPalette(kDwPaletteTag);
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(palette->SetState(kPaletteStateOpen));
    ASSERT_TRUE(palette->IsDocked());
    CView* docked = palette->DockedContent();
    CDockingView* bar = frame->DockingView(kDockSideRight);
    ASSERT_NE(bar, nullptr);
    POINT inBar{0, 0};
    ClientToScreen(frame->FrameWindow(), &inBar);

    // Docked: floating it again or tearing it off leaves it in its bar with the same content.
    sDwPaletteMayGo = false;
    palette->FloatAgain();
    palette->TearOff(POINT{400, 300});
    EXPECT_EQ(palette->DockedContent(), docked);
    EXPECT_EQ(palette->FloatingWindow(), nullptr);
    EXPECT_EQ(sDwPaletteGone, 0);
    sDwPaletteMayGo = true;
    palette->FloatAgain();
    CWindow* floating = palette->FloatingWindow();
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(sDwPaletteGone, 1);

    // Floating: docking it again or dropping it on a bar leaves its window as it is.
    sDwPaletteMayGo = false;
    palette->DockAgain();
    palette->DockAtCursor(bar, inBar);
    EXPECT_EQ(palette->FloatingWindow(), floating);
    EXPECT_FALSE(palette->IsDocked());
    EXPECT_EQ(sDwPaletteGone, 1);
    sDwPaletteMayGo = true;
    palette->DockAgain();
    EXPECT_TRUE(palette->IsDocked());
    EXPECT_EQ(palette->FloatingWindow(), nullptr);
    EXPECT_EQ(sDwPaletteGone, 2);
    palette->SetState(kPaletteStateClosed);
    service->Shutdown();
}

TEST_F(MDIDocumentWindowTest, MaximisingAndRestoringGivesBackTheRectangleAndTellsTheFrameFirst) {
    HWND a = Native(Open("A"));
    HWND b = Native(Open("B", 250, 180));
    SetWindowPos(b, nullptr, 40, 30, 250, 180, kSWPNoZOrder | kSWPNoActivate);
    const RECT before = PlaceOf(b);
    TempRef<IWindowProcRegistration> client(static_cast<IWindowProcRegistration*>(
        frame->ClientContainer()->AcquireInterface(IID_IWindowProcRegistration)));
    ASSERT_NE(client.Get(), nullptr);
    auto* watch = new XDwClientWatch(frame);
    const uint32_t watched[] = {kWMMDIMaximize, kWMMDIRestore};
    client->Register(watch, false, watched, 2);

    // The system command changes the frame's state before the default processing hands the
    // request to the client.
    SendMessageW(b, kWMSysCommand, kSCMaximize, 0);
    EXPECT_TRUE(IsZoomed(b));
    EXPECT_TRUE(frame->ChildsMaximized());
    SendMessageW(b, kWMSysCommand, kSCRestore, 0);
    EXPECT_FALSE(IsZoomed(b));
    EXPECT_FALSE(frame->ChildsMaximized());
    ExpectRect(PlaceOf(b), before);
    EXPECT_EQ(watch->seen, (std::vector<std::pair<uint32_t, bool>>{{kWMMDIMaximize, true},
                                                                   {kWMMDIRestore, false}}));
    client->Unregister(watch);
    watch->Release();
    EXPECT_FALSE(IsZoomed(a));
}

// The frame's stored state says maximised (its default) while the windows are shown side by
// side: a window that loses the activation stays in view and must keep its picture. Only one
// really maximised, which the next maximised window hides, stops drawing.
TEST_F(MDIDocumentWindowTest, OnlyAWindowHiddenBehindTheNextMaximisedOneStopsDrawing) {
    frame->SetChildsMaximized(true);
    CWindow* first = Open("A", 300, 200, 80, true);
    CWindow* second = Open("B", 300, 200, 80, true);
    HWND a = Native(first);
    HWND b = Native(second);
    ASSERT_EQ(Active(), b);
    ASSERT_FALSE(IsZoomed(a));
    ASSERT_NE(Impl(first)->BackBuffer(), nullptr);
    EXPECT_FALSE(Impl(first)->BackBuffer()->Suspended()) << "still in view beside the active one";
    SendMessageW(b, kWMSysCommand, kSCMaximize, 0);
    ASSERT_TRUE(IsZoomed(b));
    SendMessageW(frame->ClientWindow(), kWMMDIActivate, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_EQ(Active(), a);
    EXPECT_TRUE(Impl(second)->BackBuffer()->Suspended()) << "hidden behind the maximised one";
    EXPECT_FALSE(Impl(first)->BackBuffer()->Suspended());
}

// Notes who is the client's active child when the window is hidden.
class XDwHideWatch final : public XBase<TInterfaceList<IWindowProc>> {
public:
    explicit XDwHideWatch(HWND c) : client(c) {}
    int32_t WindowProc(HWND, uint32_t message, WPARAM wParam, LPARAM, LRESULT*,
                       TWindowProcContext*) override {
        if (message == kWMShowWindow && !wParam)
            activeWhenHidden = reinterpret_cast<HWND>(SendMessageW(client, kWMMDIGetActive, 0, 0));
        return kWindowProcPass;
    }
    HWND client;
    HWND activeWhenHidden = nullptr;
};

TEST_F(MDIDocumentWindowTest, HidingTheActiveWindowActivatesTheNextChildFirst) {
    HWND a = Native(Open("A"));
    HWND b = Native(Open("B"));
    CWindow* third = Open("C");
    HWND c = Native(third);
    ASSERT_EQ(Active(), c);
    TempRef<IWindowProcRegistration> registration(Impl(third)->AcquireRegistration());
    auto* watch = new XDwHideWatch(frame->ClientWindow());
    const uint32_t watched[] = {kWMShowWindow};
    registration->Register(watch, false, watched, 1);
    third->Hide(true);
    EXPECT_FALSE(IsWindowVisible(c));
    EXPECT_EQ(watch->activeWhenHidden, b) << "the next child took over before the window went";
    EXPECT_EQ(Active(), b);
    EXPECT_TRUE(IsWindowVisible(a));
    // Shown again it comes back.
    third->Hide(false);
    EXPECT_TRUE(IsWindowVisible(c));
    registration->Unregister(watch);
    watch->Release();
}

TEST_F(MDIDocumentWindowTest, SelectingAWindowActivatesItThroughTheClient) {
    CWindow* first = Open("A");
    HWND a = Native(first);
    HWND b = Native(Open("B"));
    ASSERT_EQ(Active(), b);
    first->Select();
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(GetWindow(frame->ClientWindow(), kGWChild), a) << "on top of the client's children";
    EXPECT_TRUE(Impl(first)->IsActiveCaption());
    EXPECT_FALSE(Impl(first)->InFront() && !Impl(first)->IsActiveChild());
}

TEST_F(MDIDocumentWindowTest, AKind82WindowRestoresTheMaximisedWindowInFrontFirst) {
    HWND a = Native(Open("A"));
    SendMessageW(a, kWMSysCommand, kSCMaximize, 0);
    ASSERT_TRUE(IsZoomed(a));
    HWND b = Native(Open("Tool", 200, 150, 82));
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(IsZoomed(a)) << "restored before the new window joined the client";
    EXPECT_FALSE(IsZoomed(b));
}

TEST_F(MDIDocumentWindowTest, TheClientAnswersItsMenuResourceAndItsEdge) {
    TValue menu;
    EXPECT_EQ(Client()->GetProperty(kPropContextMenu, &menu, nullptr, false), 0);
    EXPECT_EQ(menu.Type(), kTypeMenuResource);
    TRect frameRect{IntToFixed(10), IntToFixed(20), IntToFixed(110), IntToFixed(220)};
    EXPECT_TRUE(Client()->ConvertFrame(&frameRect, true));
    EXPECT_EQ(frameRect.left, IntToFixed(8));
    EXPECT_EQ(frameRect.bottom, IntToFixed(222));
    EXPECT_TRUE(Client()->ConvertFrame(&frameRect, false));
    EXPECT_EQ(frameRect.top, IntToFixed(20));
    EXPECT_EQ(frameRect.right, IntToFixed(110));
    EXPECT_EQ(app->RegisteredObject(kWindowMenuObjectTag), Client());
    EXPECT_ERROR_STATUS(CMDIClientImpl(frame->ClientContainer(), nullptr), 0x80041018);
}

// A document window whose persistent record holds the given size and position.
class CDwStoredWindow final : public CWindow {
public:
    CDwStoredWindow(TIntPoint size, bool sizeFound, TWindowPos pos, bool posFound)
        : CWindow(nullptr, 80), storedSize(size), storedPos(pos), hasSize(sizeFound),
          hasPos(posFound) {}
    void RestorePersState(const CStr*, TIntPoint* size, bool* sizeFound, TWindowPos* pos,
                          bool* posFound) override {
        *size = storedSize;
        *sizeFound = hasSize;
        *pos = storedPos;
        *posFound = hasPos;
    }

private:
    TIntPoint storedSize;
    TWindowPos storedPos;
    bool hasSize;
    bool hasPos;
};

TEST_F(MDIDocumentWindowTest, AStoredPlacementPlacesTheWindowWithItsCaptionInTheClient) {
    RECT area;
    GetClientRect(frame->ClientWindow(), &area);
    // Stored far beyond the right edge: the window comes back so that its caption shows.
    TWindowPos far;
    far.hCentre = 3 << 16;
    far.vCentre = 1 << 15;
    TIntPoint size;
    size.x = 320;
    size.y = 240;
    auto* stored = new CDwStoredWindow(size, true, far, true);
    windows.push_back(stored);
    stored->Init(0, nullptr);
    stored->SetSizeDirect(::TPoint(IntToFixed(100), IntToFixed(80)));
    stored->SetVisible(true);
    HWND native = Native(stored);
    ASSERT_NE(native, nullptr);
    const RECT place = PlaceOf(native);
    EXPECT_EQ(place.right - place.left, 320);
    EXPECT_EQ(place.bottom - place.top, 240);
    EXPECT_EQ(place.right, area.right) << "pulled back to the client's right edge";
    // The stored centre half way down, rounded to a whole pixel.
    EXPECT_EQ(place.top, static_cast<int32_t>(std::floor(area.bottom / 2.0 - 120 + 0.5)));
    EXPECT_FALSE(Client()->IsPending(stored)) << "placed once";

    // A stored size of nothing counts as none: the window keeps its own size.
    TIntPoint nothing;
    auto* empty = new CDwStoredWindow(nothing, true, TWindowPos(), false);
    windows.push_back(empty);
    empty->Init(0, nullptr);
    empty->SetSizeDirect(::TPoint(IntToFixed(260), IntToFixed(150)));
    TRect before;
    empty->SetVisible(true);
    empty->DispatchSizeInfo(CView::kSizeOuterFrame, &before);
    const RECT shown = PlaceOf(Native(empty));
    EXPECT_GT(shown.right - shown.left, 260) << "its own size with the frame round it";
    EXPECT_GT(shown.bottom - shown.top, 150);
}

// The balloon window on the screen, or null.
HWND ShownBalloon() {
    for (HWND top = GetWindow(GetDesktopWindow(), kGWChild); top;
         top = GetWindow(top, kGWHwndNext)) {
        char16_t name[32] = {};
        GetClassNameW(top, name, 32);
        if (std::u16string(name) == kHelpWindowClass && IsWindowVisible(top)) return top;
    }
    return nullptr;
}

// A click at `at` waits in the queue while `start` runs the context help; the click shows the
// balloon of the control there, with the mode over, and a key press closes it.
void ClickForHelpAndClose(POINT at, const std::function<void()>& start,
                          const std::function<void()>& drain) {
    THostEventSource source(HostMainQueue());
    source.MouseMove(0, {at.x, at.y});
    source.MouseButton(0, THostMouseButton::kLeft, true, {at.x, at.y});
    source.MouseButton(0, THostMouseButton::kLeft, false, {at.x, at.y});
    start();
    CMDIFrame* frame = DesktopMDIFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->ContextHelpMode()) << "the mode ends with the click";
    HWND balloon = ShownBalloon();
    ASSERT_NE(balloon, nullptr) << "the control's help shows";
    source.KeyDown('A');
    source.KeyUp('A');
    drain();
    EXPECT_FALSE(IsWindow(balloon));
}

TEST_F(MDIDocumentWindowTest, InContextHelpModeAClickOnAControlShowsItsBalloonAndAKeyClosesIt) {
    CWindow* window = Open("Report", 400, 300);
    POINT at{};
    CView* control = HelpedControl(window, &at);

    // The frame's context-help command runs the loop; the click on the control ends it.
    PostMessageW(frame->FrameWindow(), kWMSysCommand, kSCContextHelp, 0);
    THostEventSource source(HostMainQueue());
    source.MouseMove(0, {at.x, at.y});
    source.MouseButton(0, THostMouseButton::kLeft, true, {at.x, at.y});
    source.MouseButton(0, THostMouseButton::kLeft, false, {at.x, at.y});
    Drain();
    EXPECT_FALSE(frame->ContextHelpMode()) << "the mode ends with the click";
    HWND balloon = ShownBalloon();
    ASSERT_NE(balloon, nullptr) << "the control's help shows";
    EXPECT_EQ(GetWindow(balloon, kGWOwner), frame->FrameWindow());
    EXPECT_EQ(GetCapture(), balloon);
    RECT place;
    GetWindowRect(balloon, &place);
    EXPECT_EQ(place.top, at.y + 10);
    EXPECT_LE(std::abs((place.left + place.right) / 2 - at.x), 1) << "centred on the click";
    // Outside the mode the help key's message is left to the window.
    HELPINFO info;
    info.MousePos = at;
    LRESULT result = 0;
    EXPECT_FALSE(frame->HandleHelp(window, 0, &info, &result));
    // A key press closes the balloon.
    source.KeyDown('A');
    source.KeyUp('A');
    Drain();
    EXPECT_FALSE(IsWindow(balloon));
    EXPECT_EQ(ShownBalloon(), nullptr);
    CView::RemoveHelpText(control);
}

// The context-help command of a document window itself (its caption's help box) runs the same
// mode: the frame's flag is on while the window's loop runs, so the click shows the balloon.
TEST_F(MDIDocumentWindowTest, AWindowsOwnContextHelpCommandShowsTheBalloonOfTheControlClicked) {
    CWindow* window = Open("Report", 400, 300);
    POINT at{};
    CView* control = HelpedControl(window, &at);

    ClickForHelpAndClose(
        at,
        [&] {
            PostMessageW(Native(window), kWMSysCommand, kSCContextHelp, 0);
            Drain();
        },
        &Drain);
    CView::RemoveHelpText(control);
}

// Help > What's This?: the menu command goes to the frame, which runs its context help; the next
// click shows the balloon of the control clicked.
TEST_F(MDIDocumentWindowTest, TheWhatsThisCommandStartsTheFramesContextHelp) {
    CWindow* window = Open("Report", 400, 300);
    POINT at{};
    CView* control = HelpedControl(window, &at);
    TempRef<CMenuBarCommand> command(new CMenuBarCommand(nullptr, kContextHelpMsg));
    EXPECT_EQ(command->Available(nullptr), 1) << "the frame has its window";

    ClickForHelpAndClose(
        at, [&] { command->Perform(nullptr, nullptr, 0, 0); }, &Drain);
    CView::RemoveHelpText(control);
}

} // namespace

} // namespace WinMDIDocumentWindowTests
