// A dialog with an edit field, an edit combo box and a text view with a blinking caret, as a
// user meets it on the X server that ctest starts with xvfb-run, through the GTK back end:
// xdotool types "abc" into the field, opens the combo box's list and picks an entry; two
// screenshots a blink apart show the caret shown and hidden over the same text.
#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/kernel/interface_impl.h"
#include "desktop/window_behaviors/back_buffer.h"
#include "desktop/window_behaviors/combo_box.h"
#include "desktop/window_behaviors/combo_grid.h"
#include "desktop/window_behaviors/edit_text.h"
#include "desktop/window_behaviors/win_window_behavior.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "desktop/window_behaviors/win_caret.h"
#include "desktop/window_procedures/window_procedures.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "host/window/caret_blink_time.h"
#include "host/kernel/tick_count.h"
#include "host/messages/message_queue.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "testing/test_paths.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Sorvex::Win::IWindowProcRegistry;

// The class name ties three places together: SetUp registers it, CTdDialogBehavior creates its
// window from it and TearDown unregisters it.
constexpr char16_t kTdWindowClass[] = u"TextControlsDialog";
// The default limit of PumpUntil, in milliseconds. It bounds a failing wait; a wait whose
// condition comes true ends at once.
constexpr uint32_t kTdWaitMs = 15000;

// Views are placed in Fixed units and native windows in whole pixels, so sizes meant for a view
// pass through here.
constexpr Fixed TdPx(int32_t v) {
    return IntToFixed(v);
}

// Runs a tool to its end and returns what it printed. A tool that fails or exceeds 20 seconds
// gives an empty string, the same as one that printed nothing. It does not go through PumpUntil,
// so it suits tools that look at the screen; tools that send input to the dialog go through
// RunPumping.
std::string TdTool(const std::vector<std::string>& arguments) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.timeoutMs = 20000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    return result.Succeeded() ? result.output : std::string();
}

// Gives the dialog view a real top-level window of the test's own class, so that the X server has
// something to show and to click on.
class CTdDialogBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    // The window procedure registry travels as the creation parameter of CreateWindowExW, and the
    // local reference to it is dropped when this method returns. SetWinWindow then ties the new
    // window to the behavior, which is what WinWindow answers from afterwards.
    void CreateWinWindow(CView*) override {
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&DefWindowProcW, false));
        // Position and size repeat those SetUp gives the dialog view (100, 100, 320 by 220).
        // Change both together, or view and window start out disagreeing.
        HWND made =
            CreateWindowExW(0, kTdWindowClass, u"Text Controls", kWSOverlappedWindow | kWSVisible,
                            100, 100, 320, 220, nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
};

// The fruit list of the combo box.
class CTdFruitCommand final : public CCommand {
public:
    // Item 0 asks about the command as a whole and is answered with the number of entries, here 3.
    // Items from 1 up ask about one entry, so the array index is the item less one: item 2 reads
    // kFruit[1], "Pear".
    void GetInfo(CObject*, TCommandInfo* info) override {
        if (info->item == 0) {
            info->itemBase = static_cast<int16_t>(std::size(kFruit));
            info->kind = kCommandHasVariants;
            return;
        }
        // Items outside 1 to 3 leave the info untouched. The check also keeps the array access
        // below in bounds.
        if (info->item < 0 || info->item > static_cast<int16_t>(std::size(kFruit))) return;
        // State and name are filled in just when the caller supplied a place for them; a null
        // pointer means that part was not asked for.
        if (info->state) *info->state = 0;
        if (info->name) {
            TempRef<CStr> held(new CStr(kFruit[info->item - 1]));
            TValue value;
            value.Set(held.Get(), kTypeCStr);
            info->name->Set(&value, true);
        }
    }
    int32_t Available(CObject*) override { return 1; }
    // Records the one-based item instead of acting on it, so the test can check both which entry
    // was picked and how often.
    int32_t Perform(CObject*, const TValue*, int16_t item, uint16_t) override {
        performed.push_back(item);
        return 0;
    }
    // The order matters: the first test clicks the second row and expects item 2 and the text
    // "Pear".
    static constexpr const char16_t* kFruit[] = {u"Apple", u"Pear", u"Plum"};
    std::vector<int16_t> performed;
};

// Eight framed colour cells after a "Custom..." entry: a colour menu.
class TTdColourGrid final : public Sorvex::ISorvexGridUI {
public:
    // Answers the grid's own interface id and nothing else. A successful answer counts a
    // reference, which the caller has to release.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == Sorvex::IID_ISorvexGridUI)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    // The count never deletes the object, even at zero, because the fixture owns it by value.
    int32_t Release() override { return --refs; } // a member of the test
    // With four columns, eight cells make two full rows: indexes 0 to 3 and 4 to 7.
    int32_t Count() override { return 8; }
    int16_t ColumnCount(bool) override { return 4; }
    void GetCellSize(int32_t, ::TPoint* size) override { *size = ::TPoint(TdPx(14), TdPx(14)); }
    int32_t FramesCells(int32_t) override { return 1; }
    // Counts the call and paints nothing. A black frame found in the screenshot therefore cannot
    // come from this method; it has to be drawn by the code that asks FramesCells.
    void DrawItem(int32_t, int32_t, int32_t, const ::TRect*, IFocus*) override { ++cellsDrawn; }
    void DrawValue(const TValue*, int32_t, int32_t, const ::TRect*, IFocus*) override {}
    int32_t GetIndex(const TValue*) override { return 0; }
    void GetValue(int32_t, TValue*) override {}
    void MakeItemShape(int32_t, RShape*, const ::TRect*) override {}
    void MakeValueShape(const TValue*, RShape*, const ::TRect*) override {}
    int32_t refs = 1;
    int32_t cellsDrawn = 0;
};

// A command whose entries are of two sorts: item 1 is a line of text, and the remaining items
// belong to the cells of the grid.
class CTdColourCommand final : public CCommand {
public:
    explicit CTdColourCommand(Sorvex::ISorvexGridUI* grid) : grid(grid) {}
    void GetInfo(CObject*, TCommandInfo* info) override {
        if (info->item == 0) {
            // One text entry plus eight cells gives 9 items. The text entry comes first, so the
            // cell with index n is item n + 2.
            info->itemBase = static_cast<int16_t>(1 + grid->Count());
            info->kind = kCommandHasVariants;
            info->gridPart = grid;
            info->gridStart = 1;
            info->otherIndex = 1;
            return;
        }
        // The cells have no names, so a question about items 2 to 9 returns with the info
        // unchanged.
        if (info->item != 1) return;
        if (info->state) *info->state = 0;
        if (info->name) {
            TempRef<CStr> held(new CStr(u"Custom..."));
            TValue value;
            value.Set(held.Get(), kTypeCStr);
            info->name->Set(&value, true);
        }
    }
    int32_t Available(CObject*) override { return 1; }
    int32_t Perform(CObject*, const TValue*, int16_t item, uint16_t) override {
        performed.push_back(item);
        return 0;
    }
    Sorvex::ISorvexGridUI* grid; // not counted
    std::vector<int16_t> performed;
};

// A drop-down list combo box over the colour command.
class CTdColourCombo final : public CWinComboBox {
public:
    using CWinComboBox::CWinComboBox;
    // The class and style are chosen here instead of by the base class. The entry height is sent
    // once the control exists, since the message needs a window to go to.
    void CreateWinWindow(CView* parent) override {
        HWND made = MakeWinWindowW(kComboBoxClass, 0x40230253, 0, nullptr, parent,
                                   kNoNativeControlId, 0, nullptr);
        if (made) SendToControl(kCBSetItemHeight, 0, EntryHeight());
    }
};

// A text view: it draws its text on white; the caret blinks over it.
class CTdTextView final : public CView {
public:
    CTdTextView() : CView(nullptr, nullptr, nullptr, 0) { DeclareHINeeds(0x5, 0); }
    // The count rises before the drawing interface is fetched, so it counts requests to draw, even
    // one that ends early without a device context. The test compares this count to show that a
    // blink does not come through here.
    void Draw(IFocus* focus, uint16_t) override {
        ++draws;
        TempRef<Sorvex::Win::IFocusDCDrawing> drawing(static_cast<Sorvex::Win::IFocusDCDrawing*>(
            focus->AcquireInterface(Sorvex::Win::kIID_IFocusDCDrawing)));
        if (!drawing) return;
        HDC context = drawing->AcquireDC(true);
        // The box starts at 0, 0 because drawing is in the view's own coordinates. For the 200 by
        // 30 view of the test it is {0, 0, 200, 30}, and the text starts 4 pixels in.
        const RECT box{0, 0, FixedRound(Size().x), FixedRound(Size().y)};
        HostFillSystemColor(context, box, static_cast<int32_t>(kColorWindow));
        HostControls::DrawControlText(
            context, u"Caret here", nullptr, RECT{4, 0, box.right, box.bottom},
            HostControls::kTextLeft | HostControls::kTextMiddle, kColorWindowText);
        // Pairs with AcquireDC above. A return added between the two would leave the context
        // unreleased.
        drawing->ReleaseDC();
    }
    int32_t draws = 0;
};

// Ticks the blinker when the test says so.
class XTdTimers final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimerService>> {
public:
    // A timer that does nothing on its own, so no blink can happen between two screenshots unless
    // the test fires the function itself.
    class XTimer final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ITimer>> {
    public:
        bool IsOneShot() override { return false; }
        void SetInterval(double) override {}
        void SetTolerance(double) override {}
        void SetFireTime(double) override {}
        void Invalidate() override {}
    };
    // Keeps the function as a plain pointer without counting it, for the test to fire by hand. A
    // second repeating timer would replace the first one here.
    Sorvex::ITimer* CreateTimer(double, double, Sorvex::ITimerFunction* f, const TGUID&) override {
        function = f;
        return new XTimer;
    }
    Sorvex::ITimer* CreateOneShotTimer(double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    Sorvex::ITimer* CreateTimerAt(double, Sorvex::ITimerFunction*, const TGUID&) override {
        return nullptr;
    }
    // Null until someone asks for a repeating timer; the caret test asserts that this has happened
    // before it fires.
    Sorvex::ITimerFunction* function = nullptr;
};

// Builds a dialog on a 1024 by 768 desktop view, backed by a real window, and offers the helpers
// that drive it from outside through the X server. Helpers that send input pump this thread's
// messages meanwhile, because the window under test lives in the same process as the test.
class DesktopTextControlsTest : public LoomTest {
protected:
    // The back end is installed once for the whole suite, and the result decides in SetUp whether
    // the tests run or are skipped.
    static void SetUpTestSuite() { installed = InstallHostGtkBackEnd(); }
    static void TearDownTestSuite() { RemoveHostGtkBackEnd(); }

    void SetUp() override {
        // The skip leaves SetUp before anything is built, yet GoogleTest still calls TearDown.
        // That is why TearDown checks its pointers and the installed flag.
        if (!installed)
            GTEST_SKIP() << "no X server could be opened (ctest runs it under xvfb-run)";
        LoomTest::SetUp();
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kTdWindowClass;
        // By the Win32 convention a class background can be a system colour's index plus one,
        // which keeps index 0 distinct from a null brush.
        description.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(15 + 1));
        ASSERT_NE(RegisterClassExW(&description), 0);
        // Both are ended before the test's timer service is registered, so the blinker has to ask
        // for its timer afterwards and gets it from timers.
        Sorvex::Win::TRedrawScheduler::End();
        Sorvex::Win::XWinCaretBlinker::End();
        registry = TempRef<ISorvexServiceRegistry>(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registry->RegisterService(kTimerServiceId, &timers);
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(TdPx(1024), TdPx(768)));
        dialog = new CWindow(nullptr, 10, CWindow::TOwnPlatformSide{});
        dialog->SetLocation(TPoint(TdPx(100), TdPx(100)));
        dialog->SetSizeDirect(TPoint(TdPx(320), TdPx(220)));
        // The caret is an overlay on the dialog's back buffer, so without double buffering the
        // caret test would find no overlay.
        dialog->SetViewFlags(kViewDoubleBuffered, true);
        desktop->AddSubView(dialog, nullptr, 0);
        dialog->SetVisibleOnScreen(true);
        TempRef<IVLUnknown> outer(dialog->AcquireAggregation(IID_IVLUnknown));
        dialogBehavior = new CTdDialogBehavior(dialog, 0, outer.Get());
        dialogBehavior->AddTo(dialog);
        // Gives up the reference from construction once AddTo has attached the behavior. The raw
        // pointer stays in use, so it relies on the dialog holding the behavior.
        dialogBehavior->Release();
        dialogBehavior->CreateWinWindows(nullptr);
        ASSERT_NE(dialogBehavior->WinWindow(), nullptr);
    }
    // Takes things down from the inside out: the caret leaves its view, the native window goes,
    // then the views, the command they used, the dialog and the desktop. The window class comes
    // after the windows made from it.
    void TearDown() override {
        if (caret) {
            caret->Detach();
            caret->Release();
        }
        if (dialogBehavior) dialogBehavior->DestroyWinWindow(true);
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        if (command) command->Release();
        if (dialog) dialog->Release();
        if (desktop) desktop->Release();
        UnregisterClassW(kTdWindowClass, nullptr);
        // After a skipped SetUp the registry is empty and the base class was never set up, so none
        // of this may run then.
        if (installed) {
            // The blinker ends while the timer service is still registered, and the service is
            // withdrawn before the fixture, which holds timers as a member, is destroyed.
            Sorvex::Win::XWinCaretBlinker::End();
            registry->UnregisterService(kTimerServiceId, &timers);
            registry.Clear();
            Sorvex::Win::TRedrawScheduler::End();
            LoomTest::TearDown();
        }
    }
    // Location and size are set before the view enters the dialog, because an edit field makes its
    // native control on entering. The caller's reference passes to the views list, which TearDown
    // releases in reverse order.
    template <class C>
    C* Add(C* view, int32_t x, int32_t y, int32_t w, int32_t h) {
        view->SetLocation(TPoint(TdPx(x), TdPx(y)));
        view->SetSizeDirect(TPoint(TdPx(w), TdPx(h)));
        dialog->AddSubView(view, nullptr, 0);
        views.push_back(view);
        return view;
    }
    // Empties the message queue, tests the condition, then sleeps briefly and starts over, so the
    // condition is tested at least once even with a limit of 0. A condition that is always false
    // turns this into a pause during which the dialog keeps working.
    template <class F>
    bool PumpUntil(F done, uint32_t ms = kTdWaitMs) {
        const uint32_t start = HostTickCount();
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (done()) return true;
            if (HostTickCount() - start > ms) return false;
            // The wait is capped at 20 ms because some conditions, such as a child process ending,
            // need not put a message in the queue.
            HostMainQueue().MsgWait(nullptr, 0, 20, kQSAllInput | kQSAllPostMessage);
        }
    }
    // Polls the child with a wait of 0 inside PumpUntil, so the dialog handles the input while the
    // tool is still sending it. Failure to start, a run over 15 seconds and a nonzero exit code
    // all give false.
    bool RunPumping(const std::vector<std::string>& arguments) {
        HostProcess::TChild child;
        HostProcess::TCommand run;
        run.arguments = arguments;
        if (child.Start(run) != 0) return false;
        if (!PumpUntil([&] { return child.Wait(0); }, 15000)) return false;
        return child.ExitCode() == 0;
    }
    // Takes client coordinates of the window and presses the left button there. True means that
    // xdotool did its part, not that the click has been handled, so callers pump until they see
    // its effect.
    bool Click(HWND window, int32_t x, int32_t y) {
        POINT p{x, y};
        ClientToScreen(window, &p);
        return RunPumping(
            {"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"});
    }
    // Asks the X server rather than the back end, because a click lands only on a window the
    // server really shows. A window without an X id yet counts as not mapped.
    bool Mapped(HWND window) {
        if (!HostGtkWindowId(window)) return false;
        const std::string id = std::to_string(HostGtkWindowId(window));
        return TdTool({"xwininfo", "-id", id}).find("IsViewable") != std::string::npos;
    }
    // Captures the whole root window, so positions in the picture are screen coordinates and fit
    // what ClientToScreen gives.
    std::string Shot(const char* name) {
        const std::string shot = (std::filesystem::path(TestBuildPath("tests")) / name).string();
        TdTool({"import", "-window", "root", shot});
        return shot;
    }
    // The pixels of a screen area of a screenshot as text ("x,y: colour" lines).
    static std::string Area(const std::string& shot, const RECT& r) {
        // Builds the width x height + left + top form that convert expects: a rectangle from 10,
        // 20 to 12, 25 becomes "2x5+10+20". Right and bottom are exclusive.
        const std::string crop = std::to_string(r.right - r.left) + "x" +
                                 std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) +
                                 "+" + std::to_string(r.top);
        // The +repage drops the crop's offset, so the printed coordinates count from the cropped
        // corner.
        return TdTool({"convert", shot, "-crop", crop, "+repage", "txt:-"});
    }
    static std::u16string TextOf(CEditText* edit) {
        TempRef<ISorvexBasicTextAccess> access(edit->AcquireTextAccess());
        CStr text;
        access->GetText(nullptr, &text);
        return text.ToUTF16();
    }

    static inline bool installed = false;
    XTdTimers timers;
    TempRef<ISorvexServiceRegistry> registry;
    CContainer* desktop = nullptr;
    CWindow* dialog = nullptr;
    CTdDialogBehavior* dialogBehavior = nullptr;
    CTdFruitCommand* command = nullptr;
    CWinCaret* caret = nullptr;
    // Outlives the views, which go in the tear-down.
    TTdColourGrid colourGrid;
    // Holds one reference for each view passed through Add.
    std::vector<CView*> views;
};

TEST_F(DesktopTextControlsTest, TypeIntoTheFieldPickAFruitAndWatchTheCaretBlink) {
    // The plain field makes its native field on entering the shown dialog, as a template's
    // field does; the combo box is made with its list first.
    auto* field = Add(new CEditText, 20, 20, 200, 24);
    ASSERT_NE(field->Impl(), nullptr) << "entering the window made the implementation";
    command = new CTdFruitCommand;
    auto* combo = new CEditText;
    ASSERT_TRUE(combo->MakeImplementation({}, command));
    Add(combo, 20, 60, 200, 24);
    auto* text = Add(new CTdTextView, 20, 110, 200, 30);
    HWND window = dialogBehavior->WinWindow();
    // Clicks sent before the server shows the window would miss it.
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    // The casts are unchecked and hold as long as Impl gives a CWinEditText.
    auto* fieldText = static_cast<CWinEditText*>(static_cast<ITextEditImpl*>(field->Impl()));
    auto* comboText = static_cast<CWinEditText*>(static_cast<ITextEditImpl*>(combo->Impl()));
    HWND fieldWindow = fieldText->Proxy()->TextWindow();
    HWND comboWindow = comboText->Proxy()->TextWindow();
    ASSERT_NE(fieldWindow, nullptr);
    ASSERT_NE(comboWindow, nullptr);
    ASSERT_TRUE(IsWindowVisible(fieldWindow)) << "the field made on entering is shown";
    ASSERT_TRUE(IsWindowVisible(comboWindow));

    // The user clicks into the field and types.
    ASSERT_TRUE(Click(fieldWindow, 20, 10));
    // The click has been sent but perhaps not yet handled; the pause lets the field take the
    // focus, since xdotool types into whatever window has it.
    PumpUntil([] { return false; }, 200);
    ASSERT_TRUE(RunPumping({"xdotool", "type", "--delay", "50", "abc"}));
    EXPECT_TRUE(PumpUntil([&] { return TextOf(field) == u"abc"; }));
    // Three letters typed one at a time make at least three changes.
    EXPECT_GE(field->TextChanges(), 3);

    // The user opens the combo box's list with its arrow and picks the second fruit.
    RECT comboRect;
    GetClientRect(comboWindow, &comboRect);
    // Eight pixels in from the right edge, at half height, is on the arrow.
    ASSERT_TRUE(Click(comboWindow, comboRect.right - 8, comboRect.bottom / 2));
    COMBOBOXINFO parts;
    ASSERT_TRUE(GetComboBoxInfo(comboWindow, &parts));
    ASSERT_TRUE(
        PumpUntil([&] { return SendMessageW(comboWindow, kCBGetDroppedState, 0, 0) != 0; }));
    PumpUntil([] { return false; }, 300);
    Shot("text-controls-list.png");
    RECT item;
    // List rows count from 0, so row 1 is the second fruit. The rectangle is in the list's client
    // coordinates, which Click expects.
    SendMessageW(parts.hwndList, kLBGetItemRect, 1, reinterpret_cast<LPARAM>(&item));
    ASSERT_TRUE(Click(parts.hwndList, item.left + 20, (item.top + item.bottom) / 2));
    EXPECT_TRUE(PumpUntil([&] { return !command->performed.empty(); }));
    ASSERT_EQ(command->performed.size(), 1u);
    // Row 1 of the list is item 2 of the command, as items count from 1.
    EXPECT_EQ(command->performed[0], 2);
    EXPECT_TRUE(PumpUntil([&] { return TextOf(combo) == u"Pear"; }));

    // The caret blinks over the text view: one screenshot shown, one hidden; the text the same.
    HostSetCaretBlinkMilliseconds(300);
    caret = new CWinCaret;
    caret->AttachTo(text);
    // The two points are the caret's ends in the view's coordinates: a vertical line at x = 90
    // from y = 5 to y = 25.
    caret->SetPosition(TPoint(TdPx(90), TdPx(5)), TPoint(TdPx(90), TdPx(25)));
    caret->SetKind(Sorvex::kCaretBlinking);
    ASSERT_NE(caret->Overlay(), nullptr) << "the dialog's back buffer carries the caret";
    ASSERT_NE(timers.function, nullptr);
    text->Invalidate(nullptr, nullptr, true);
    EXPECT_TRUE(PumpUntil([&] { return text->draws > 0; }, 2000)) << "the text view drew itself";
    PumpUntil([] { return false; }, 300);
    // Taken after the pause, so that drawing still under way from the Invalidate above is not
    // mistaken for drawing caused by a blink.
    const int32_t draws = text->draws;
    ASSERT_FALSE(caret->Overlay()->IsHidden()) << "the new caret shows at once";
    const std::string shown = Shot("text-controls-caret-shown.png");
    // The shared phase decides: at most two ticks hide it.
    for (int tick = 0; tick < 2 && !caret->Overlay()->IsHidden(); ++tick)
        timers.function->Fire(nullptr);
    ASSERT_TRUE(caret->Overlay()->IsHidden());
    // Gives the hidden state time to reach the screen before the screenshot.
    PumpUntil([] { return false; }, 300);
    const std::string hidden = Shot("text-controls-caret-hidden.png");
    EXPECT_EQ(text->draws, draws) << "a blink never draws the text again";
    POINT origin{20, 110};
    ClientToScreen(window, &origin);
    // One pixel wide, at the caret's x of 90, and 3 pixels short of the caret at both ends (8 to
    // 22 within 5 to 25).
    const RECT caretColumn{origin.x + 90, origin.y + 8, origin.x + 91, origin.y + 22};
    // Ends at x = 80, clear of the caret at 90, so the blink itself cannot alter these pixels.
    const RECT textArea{origin.x + 2, origin.y, origin.x + 80, origin.y + 30};
    EXPECT_NE(Area(shown, caretColumn), Area(hidden, caretColumn)) << "the caret blinked";
    EXPECT_EQ(Area(shown, textArea), Area(hidden, textArea)) << "the text stayed as it was";
    Shot("text-controls-dialog.png");
}

TEST_F(DesktopTextControlsTest, OpenAColourComboAndClickACellOfItsGrid) {
    TTdColourGrid& grid = colourGrid;
    auto* control = Add(new CControl, 20, 20, 160, 24);
    auto* colours = new CTdColourCommand(&grid);
    TempRef<IVLUnknown> outer(control->AcquireAggregation(IID_IVLUnknown));
    auto* combo = new CTdColourCombo(control, outer.Get());
    combo->Release();
    combo->SetCommand(colours);
    combo->AddTo(control);
    combo->DoCreateWinWindow(combo->GetParentWinWindow());
    // Runs after SetCommand and after the window is made, since the entries come from the command
    // and go into the control.
    combo->UpdateItems();
    HWND window = dialogBehavior->WinWindow();
    HWND comboWindow = combo->WinWindow();
    ASSERT_NE(comboWindow, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Mapped(window); }));
    TGridItemHandler* handler = combo->GridHandler();
    ASSERT_NE(handler, nullptr);

    // The user opens the list: the "Custom..." entry, then two rows of framed cells.
    RECT comboRect;
    GetClientRect(comboWindow, &comboRect);
    ASSERT_TRUE(Click(comboWindow, comboRect.right - 8, comboRect.bottom / 2));
    ASSERT_TRUE(
        PumpUntil([&] { return SendMessageW(comboWindow, kCBGetDroppedState, 0, 0) != 0; }));
    PumpUntil([] { return false; }, 400);
    HWND list = handler->ListWindow();
    ASSERT_NE(list, nullptr);
    // At least, not exactly: a list that paints twice counts its cells twice.
    EXPECT_GE(grid.cellsDrawn, 8) << "the list painted its cells";
    const std::string shot = Shot("text-controls-colour-grid.png");
    // Cells count from 0, so 6 is the seventh: second row, third column.
    RECT cell = handler->CellRect(6);
    POINT corner{cell.left, cell.top};
    ClientToScreen(list, &corner);
    // A single pixel on the cell's left edge, 4 pixels below its top corner, where the frame's
    // vertical line should be.
    const std::string frame = Area(shot, RECT{corner.x, corner.y + 4, corner.x + 1, corner.y + 5});
    EXPECT_NE(frame.find("#000000"), std::string::npos) << "a framed cell: " << frame;

    // A click on the seventh cell performs the value after the text entry and the six before.
    ASSERT_TRUE(Click(list, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
    EXPECT_TRUE(PumpUntil([&] { return !colours->performed.empty(); }));
    ASSERT_FALSE(colours->performed.empty());
    // Cell index 6, plus one for the text entry, plus one because items count from 1, makes 8.
    EXPECT_EQ(colours->performed[0], 8);
    PumpUntil([] { return false; }, 300);
    Shot("text-controls-colour-picked.png");
    // The combo's window goes before the test drops its own reference to the command.
    combo->DestroyWinWindow(true);
    colours->Release();
}

} // namespace
