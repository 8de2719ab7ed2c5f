// The dialog controls in posed windows and on their own: a tab control shows one page at a
// time and tells its control the tab chosen (by click and by Ctrl+Tab), a pop-up menu keeps the
// choice made and performs its command with it, a date picker hands the date the keys set to
// its control within the picker's range; the picker's format, value and size; an icon view
// whose icon is missing draws nothing and asks for a small square.
#include "desktop/mdi/menu_handler.h"
#include "desktop/window_behaviors/native_controls.h"
#include "desktop/window_behaviors/win_box_view.h"
#include "desktop/window_behaviors/win_date_time.h"
#include "desktop/window_behaviors/win_icon_view.h"
#include "desktop/window_behaviors/win_panel_page.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/image_codec.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/painting/screenshot.h"
#include "host/window/painting/window_icons.h"
#include "host/window/screens.h"
#include "desktop/window_procedures/window_procedures.h"
#include "desktop/windows/modal_window.h"
#include "graphics/focus/window_access.h"
#include "host/messages/event_source.h"
#include "host/messages/message_queue.h"
#include "host/window/dialogs/dialog_box.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/controls/panel_box.h"
#include "ui/views/controls/box_views.h"
#include "ui/views/controls/control_impl.h"

#include "components/commands/command.h"
#include "components/commands/command_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/kernel/ptr_stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/template_fixture.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "runtime/application/dispatch/main_event_loop.h"
#include "ui/tests/recording_focus.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/controls/box_views.h"
#include "ui/views/controls/buttons.h"
#include "ui/views/controls/colour_view.h"
#include "ui/views/controls/font_view.h"
#include "ui/views/controls/icon_control.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/date_time_control.h"
#include "ui/views/controls/icon_view.h"
#include "ui/views/controls/popup_menu_control.h"
#include "ui/views/controls/radio_bar.h"
#include "ui/views/controls/tab_control.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The key a test posts to look into its posed window while it waits.
constexpr uint8_t kDcLookKey = 'Z';
constexpr int32_t kDcEndAnswer = 9;

std::function<void(HWND host)>& DcLook() {
    static std::function<void(HWND)> look;
    return look;
}

bool DcLookThenEnd(TEventData* event) {
    if (event->message != kWMKeyDown || event->wParam != kDcLookKey) return false;
    HWND host = event->hwnd;
    if (DcLook()) DcLook()(host);
    PostMessageW(GetDlgItem(host, kDcEndAnswer), kBMClick, 0, 0);
    return true;
}

// The host controls of the window of one class, in their order.
std::vector<HWND> DcChildren(HWND host, const std::u16string& className) {
    std::vector<HWND> found;
    for (HWND c = GetWindow(host, kGWChild); c; c = GetWindow(c, kGWHwndNext)) {
        char16_t name[64] = {};
        GetClassNameW(c, name, 64);
        if (std::u16string(name) == className) found.push_back(c);
    }
    return found;
}

std::u16string DcText(HWND window) {
    char16_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

// A command that keeps the items and values it is performed with.
class CDcCommand final : public CCommand {
public:
    int32_t Perform(CObject*, const TValue* parameter, int16_t item, uint16_t) override {
        items.push_back(item);
        // A date and time holds its days as a double.
        double days = -1.0;
        if (parameter && parameter->Type() == kTypeDateTime && parameter->payload)
            std::memcpy(&days, reinterpret_cast<const void*>(parameter->payload), sizeof days);
        values.push_back(days);
        types.push_back(parameter ? parameter->Type() : 0);
        return 0;
    }
    int32_t Available(CObject*) override { return 1; }
    std::vector<int16_t> items;
    std::vector<double> values;
    std::vector<uint32_t> types;
};

CPushButton* DcButton(const char16_t* title, int32_t answer, Fixed x, Fixed y) {
    auto* button = new CPushButton(nullptr);
    button->SetTitle(CStr(title));
    button->SetAnswer(answer);
    button->SetLocation(TPoint(x, y));
    button->SetSizeDirect(TPoint(IntToFixed(80), IntToFixed(24)));
    return button;
}

class DialogControlsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
        ResetHostKeyboardState();
        DcLook() = nullptr;
    }
    void TearDown() override {
        DcLook() = nullptr;
        ScriptModalAnswers({});
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        ResetHostKeyboardState();
        templates.reset();
        KernelTest::TearDown();
    }
    // A posed window 400 by 300 with an end button (answer kDcEndAnswer) at its bottom.
    TempRef<CWindow> Window() {
        TempRef<CWindow> window(PoseModalWindow(0x4713));
        window->SetSizeDirect(TPoint(IntToFixed(400), IntToFixed(300)));
        TempRef<CPushButton> end(DcButton(u"End", kDcEndAnswer, IntToFixed(300), IntToFixed(260)));
        window->AddSubView(end.Get(), nullptr, 0);
        return window;
    }
    // Shows the window, runs the look while it waits and ends it; answers how it ended.
    int32_t ShowAndLook(CWindow* window, std::function<void(HWND)> look) {
        DcLook() = std::move(look);
        TMainEventLoopHook hook(&DcLookThenEnd);
        PostMessageW(window->WinWindow(), kWMKeyDown, kDcLookKey, 0);
        return ShowModal(window);
    }
    std::unique_ptr<TProgramTemplates> templates;
};

TEST_F(DialogControlsTest, ATabControlShowsOnePageAtATimeAndTellsItsControlTheTabChosen) {
    TempRef<CWindow> window(Window());
    TempRef<CTabControl> tabs(new CTabControl(nullptr));
    tabs->SetLocation(TPoint(IntToFixed(10), IntToFixed(10)));
    tabs->SetSizeDirect(TPoint(IntToFixed(380), IntToFixed(200)));
    TempRef<CDcCommand> command(new CDcCommand);
    tabs->SetCommand(command.Get());
    const char16_t* titles[] = {u"General", u"View", u"Print"};
    for (int32_t k = 0; k < 3; ++k) {
        TempRef<CPanelPage> page(new CPanelPage(nullptr));
        page->SetTitle(CStr(titles[k]));
        page->SetSizeDirect(TPoint(IntToFixed(360), IntToFixed(160)));
        TempRef<CPushButton> button(DcButton(titles[k], 20 + k, IntToFixed(10), IntToFixed(10)));
        page->AddSubView(button.Get(), nullptr, 0);
        tabs->AddSubView(page.Get(), nullptr, 0);
    }
    window->AddSubView(tabs.Get(), nullptr, 0);
    // Without the user nothing is performed.
    tabs->ShowPage(1);
    EXPECT_TRUE(command->items.empty());
    EXPECT_TRUE(tabs->Page(2)->IsHidden());

    struct TSeen {
        int32_t count = 0;
        std::vector<bool> shownAtFirst, shownAfterClick, shownAfterStep;
        int32_t selectedAfterClick = 0, selectedAfterStep = 0;
    } seen;
    const auto shown = [](HWND host) {
        std::vector<bool> visible;
        for (const char16_t* title : {u"General", u"View", u"Print"})
            for (HWND b : DcChildren(host, u"Button"))
                if (DcText(b) == title) visible.push_back(IsWindowVisible(b) != 0);
        return visible;
    };
    const int32_t answer = ShowAndLook(window.Get(), [&](HWND host) {
        const std::vector<HWND> found = DcChildren(host, u"SysTabControl32");
        ASSERT_EQ(found.size(), 1u);
        HWND control = found[0];
        seen.count = static_cast<int32_t>(SendMessageW(control, kTCMGetItemCount, 0, 0));
        seen.shownAtFirst = shown(host);
        // A click on the third tab.
        RECT third{};
        SendMessageW(control, kTCMGetItemRect, 2, reinterpret_cast<LPARAM>(&third));
        const LPARAM at = PackWords((third.left + third.right) / 2, (third.top + third.bottom) / 2);
        SendMessageW(control, kWMLButtonDown, 1, at);
        SendMessageW(control, kWMLButtonUp, 0, at);
        seen.shownAfterClick = shown(host);
        seen.selectedAfterClick = tabs->Selected();
        // Ctrl+Tab from the last tab goes round to the first.
        SendMessageW(control, kTCMStepSelection, 1, 0);
        seen.shownAfterStep = shown(host);
        seen.selectedAfterStep = tabs->Selected();
    });
    EXPECT_EQ(answer, kDcEndAnswer);
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(seen.shownAtFirst, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(seen.shownAfterClick, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(seen.selectedAfterClick, 3);
    EXPECT_EQ(seen.shownAfterStep, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(seen.selectedAfterStep, 1);
    // Each tab chosen performed the command with its number.
    EXPECT_EQ(command->items, (std::vector<int16_t>{3, 1}));
    // A tab that does not exist changes nothing.
    tabs->SelectPage(7);
    EXPECT_EQ(tabs->Selected(), 1);
    EXPECT_EQ(command->items.size(), 2u);
}

// A list command of three named entries for the menu-style controls; entry 2 is its value.
class CDcListCommand final : public CCommand {
public:
    void GetInfo(CObject*, TCommandInfo* info) override {
        static const char16_t* const kNames[] = {u"Left", u"Centre", u"Right"};
        if (info->item == 0) {
            info->kind = kCommandHasVariants | (icons ? kInfoKindItemIcons : 0);
            info->itemBase = 3;
        } else if (info->item >= 1 && info->item <= 3) {
            if (info->name) {
                TempRef<CStr> text(CStr::Create(CStr(kNames[info->item - 1])));
                const TValue named(text.Get(), kCStrClassTag);
                info->name->Set(&named, true);
            }
            if (info->state) *info->state = info->item == marked ? 1 : 0;
            if (info->resource && icons) info->resource->id = icon;
        }
    }
    int32_t Available(CObject*) override { return 1; }
    // When `choosing`, the item performed becomes the value and the command's elements hear.
    int32_t Perform(CObject*, const TValue*, int16_t item, uint16_t) override {
        items.push_back(item);
        if (choosing) Choose(item);
        return 0;
    }
    void Choose(int16_t item) {
        marked = item;
        StateChange(nullptr);
    }
    bool icons = false;
    bool choosing = false;
    int16_t icon = 0; // of every item, with `icons`
    int16_t marked = 2;
    std::vector<int16_t> items;
};

// The keys a test types into its posed window one by one, each into the control that has the
// focus then, with the control that has it after each.
struct TDcTyping {
    std::vector<std::pair<uint8_t, bool>> keys; // the key, with Shift
    // The text of the control with the focus ("tabs" for a tab control), before the first key
    // and after each.
    std::vector<std::u16string> focus;
    size_t next = 0;
};

TDcTyping*& DcTyping() {
    static TDcTyping* typing = nullptr;
    return typing;
}

constexpr uint8_t kDcTypeKey = 'Y';

bool DcTypeNext(TEventData* event) {
    if (event->message != kWMKeyDown || event->wParam != kDcTypeKey || !DcTyping()) return false;
    TDcTyping& typing = *DcTyping();
    HWND focus = GetFocus();
    char16_t name[32] = {};
    GetClassNameW(focus, name, 32);
    typing.focus.push_back(std::u16string(name) == u"SysTabControl32" ? u"tabs" : DcText(focus));
    SetHostModifierKeys(0);
    if (typing.next < typing.keys.size()) {
        const auto [key, shift] = typing.keys[typing.next++];
        SetHostModifierKeys(shift ? kModifierShift : 0);
        PostMessageW(GetFocus(), kWMKeyDown, key, 0);
        PostMessageW(event->hwnd, kWMKeyDown, kDcTypeKey, 0);
    } else {
        PostMessageW(event->hwnd, kWMKeyDown, kDcLookKey, 0);
    }
    return true;
}

// Shows the window and types the keys into it; answers how it ended (the End button ends it
// once the keys are typed, when they did not).
int32_t DcShowAndType(CWindow* window, TDcTyping& typing) {
    DcTyping() = &typing;
    TMainEventLoopHook hook(&DcTypeNext);
    TMainEventLoopHook look(&DcLookThenEnd);
    PostMessageW(window->WinWindow(), kWMKeyDown, kDcTypeKey, 0);
    const int32_t answer = ShowModal(window);
    DcTyping() = nullptr;
    SetHostModifierKeys(0);
    return answer;
}

TEST_F(DialogControlsTest, TabMovesThroughAPosedWindowsControlsInTheirOrderAndIntoTheShownPage) {
    TempRef<CWindow> window(Window()); // End first
    TempRef<CPushButton> one(DcButton(u"One", 3, IntToFixed(10), IntToFixed(220)));
    window->AddSubView(one.Get(), nullptr, 0);
    TempRef<CTabControl> tabs(new CTabControl(nullptr));
    tabs->SetLocation(TPoint(IntToFixed(10), IntToFixed(10)));
    tabs->SetSizeDirect(TPoint(IntToFixed(380), IntToFixed(200)));
    for (const char16_t* title : {u"General", u"View"}) {
        TempRef<CPanelPage> page(new CPanelPage(nullptr));
        page->SetTitle(CStr(title));
        page->SetSizeDirect(TPoint(IntToFixed(360), IntToFixed(160)));
        TempRef<CPushButton> button(DcButton(title, 20, IntToFixed(10), IntToFixed(10)));
        page->AddSubView(button.Get(), nullptr, 0);
        tabs->AddSubView(page.Get(), nullptr, 0);
    }
    window->AddSubView(tabs.Get(), nullptr, 0);
    TempRef<CPushButton> two(DcButton(u"Two", 4, IntToFixed(100), IntToFixed(220)));
    window->AddSubView(two.Get(), nullptr, 0);

    TDcTyping typing;
    typing.keys = {{kVKTab, false}, {kVKTab, false},   {kVKTab, false}, {kVKTab, false},
                   {kVKTab, false}, {kVKTab, true},    {kVKTab, true},  {kVKTab, true},
                   {kVKTab, true},  {kVKReturn, false}};
    const int32_t answer = DcShowAndType(window.Get(), typing);
    // Return presses the button that has the focus ("General"), not the one that ends the window.
    EXPECT_EQ(answer, 20);
    // The window opens with the focus in its first control that is no push button.
    const std::vector<std::u16string> expected = {u"tabs", u"General", u"Two", u"End", u"One",
                                                  u"tabs", u"One",     u"End", u"Two", u"General"};
    EXPECT_EQ(typing.focus, expected);
}

TEST_F(DialogControlsTest, ReturnAndEscapeInAPosedWindowAnswerAsItsDefaultAndCancelButtons) {
    struct TCase {
        uint8_t key;
        bool box;            // a check box before the buttons, which takes the focus first
        bool multiLineField; // the focus in a text of several lines, which keeps the key
        int32_t answer;
        bool okOff = false;     // the default button switched off: Return presses nothing
        bool cancelOff = false; // the cancelling button switched off: Escape presses nothing
    };
    // Among buttons alone the default one takes the focus first, though Cancel comes before it.
    for (const TCase c :
         {TCase{kVKReturn, true, false, 5}, TCase{kVKEscape, true, false, kModalCancelAnswer},
          TCase{kVKReturn, true, true, kDcEndAnswer}, TCase{kVKReturn, false, false, 5},
          TCase{kVKReturn, true, false, kDcEndAnswer, true},
          TCase{kVKEscape, true, false, kDcEndAnswer, false, true}}) {
        TempRef<CWindow> window(PoseModalWindow(0x4713));
        window->SetSizeDirect(TPoint(IntToFixed(400), IntToFixed(300)));
        TempRef<CCheckBox> box(new CCheckBox(nullptr));
        box->SetTitle(CStr(u"Box"));
        box->SetLocation(TPoint(IntToFixed(10), IntToFixed(10)));
        box->SetSizeDirect(TPoint(IntToFixed(100), IntToFixed(20)));
        if (c.box) window->AddSubView(box.Get(), nullptr, 0);
        TempRef<CPushButton> cancel(
            DcButton(u"Cancel", kModalCancelAnswer, IntToFixed(100), IntToFixed(260)));
        if (c.cancelOff) cancel->SetAvailable(0);
        window->AddSubView(cancel.Get(), nullptr, 0);
        TempRef<CPushButton> ok(DcButton(u"OK", 5, IntToFixed(10), IntToFixed(260)));
        ok->SetDefault(true);
        if (c.okOff) ok->SetAvailable(0);
        window->AddSubView(ok.Get(), nullptr, 0);
        TempRef<CPushButton> end(DcButton(u"End", kDcEndAnswer, IntToFixed(200), IntToFixed(260)));
        window->AddSubView(end.Get(), nullptr, 0);
        HWND field = nullptr;
        if (c.multiLineField) {
            // A field of several lines made over the window, taking the keyboard.
            field = CreateWindowExW(0, kEditClass, u"", kWSChild | kWSVisible | kESMultiLine, 10,
                                    40, 200, 60, window->WinWindow(), nullptr, nullptr, nullptr);
            ASSERT_NE(field, nullptr);
        }
        TDcTyping typing;
        typing.keys = {{c.key, false}};
        if (field) {
            // Focus the field first: the look key hands it over before the key is typed.
            DcLook() = nullptr;
            struct TFocusField {
                static bool Take(TEventData* event) {
                    if (event->message != kWMKeyDown || event->wParam != 'X') return false;
                    SetFocus(reinterpret_cast<HWND>(event->lParam));
                    return true;
                }
            };
            TMainEventLoopHook focusing(&TFocusField::Take);
            PostMessageW(window->WinWindow(), kWMKeyDown, 'X', reinterpret_cast<LPARAM>(field));
            EXPECT_EQ(DcShowAndType(window.Get(), typing), c.answer) << int(c.key);
        } else {
            EXPECT_EQ(DcShowAndType(window.Get(), typing), c.answer) << int(c.key);
        }
    }
}

TEST_F(DialogControlsTest, MenuStyleControlsShowAsGroupedRadioButtonsAMenuButtonAndABar) {
    // The program's menu handler, which numbers the entries of the pop-down's menu.
    TempRef<CMenuHandler> handler(new CMenuHandler);
    struct TUnregister {
        CMenuHandler* handler;
        ~TUnregister() {
            TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
                AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
            if (registry)
                registry->UnregisterService(kMenuServiceIdentity, static_cast<ICObject*>(handler));
        }
    } unregister{handler.Get()};
    TempRef<CWindow> window(Window());
    TempRef<CDcListCommand> command(new CDcListCommand);
    const CStr alignment(u"Alignment");
    const TRect managerFrame(IntToFixed(10), IntToFixed(10), IntToFixed(200), IntToFixed(100));
    TempRef<CButtonManager> manager(new CButtonManager(nullptr, window.Get(), &managerFrame, 0, 0,
                                                       nullptr, command.Get(), 0, nullptr, nullptr,
                                                       &alignment, 0, 0, 0, 0, nullptr));
    const CStr insert(u"Insert");
    const TRect popDownFrame(IntToFixed(220), IntToFixed(10), IntToFixed(330), IntToFixed(34));
    TempRef<CPopDownMenu> popDown(new CPopDownMenu(nullptr, window.Get(), &popDownFrame, 0,
                                                   command.Get(), 0, nullptr, &insert, nullptr, 0,
                                                   nullptr, 0, 0, nullptr));
    TempRef<CDcListCommand> icons(new CDcListCommand);
    icons->icons = true;
    const TRect barFrame(IntToFixed(220), IntToFixed(50), IntToFixed(330), IntToFixed(76));
    TempRef<CRadioBar> bar(new CRadioBar(nullptr, window.Get(), &barFrame, 0, 0, nullptr,
                                         icons.Get(), 0, nullptr, nullptr, nullptr, 0, 0, 0, 0,
                                         nullptr));
    struct TSeen {
        std::vector<std::u16string> radios, groups, buttons;
        size_t faces = 0;
        bool secondOn = false;
    } seen;
    const int32_t answer = ShowAndLook(window.Get(), [&](HWND host) {
        for (HWND b : DcChildren(host, u"Button")) {
            const auto style = static_cast<uint32_t>(GetWindowLongPtrW(b, kGWLStyle)) & 0xF;
            if (style == kBSRadioButton) {
                seen.radios.push_back(DcText(b));
                if (DcText(b) == u"Centre")
                    seen.secondOn = SendMessageW(b, kBMGetCheck, 0, 0) == kBSTChecked;
            } else if (style == kBSGroupBox) {
                seen.groups.push_back(DcText(b));
            } else {
                seen.buttons.push_back(DcText(b));
            }
        }
        seen.faces = DcChildren(host, u"SorvexModalView").size();
        // The user picks "Right".
        for (HWND b : DcChildren(host, u"Button"))
            if (DcText(b) == u"Right") SendMessageW(b, kBMClick, 0, 0);
        // Then opens the pop-down menu and takes its first entry with the keys.
        THostEventSource keys{HostMainQueue()};
        for (uint8_t key : {kVKDown, kVKReturn}) {
            keys.KeyDown(key);
            keys.KeyUp(key);
        }
        for (HWND b : DcChildren(host, u"Button"))
            if (DcText(b) == u"Insert  \u25BE") SendMessageW(b, kBMClick, 0, 0);
    });
    EXPECT_EQ(answer, kDcEndAnswer);
    EXPECT_EQ(seen.groups, (std::vector<std::u16string>{u"Alignment"}));
    std::sort(seen.radios.begin(), seen.radios.end());
    EXPECT_EQ(seen.radios, (std::vector<std::u16string>{u"Centre", u"Left", u"Right"}));
    EXPECT_TRUE(seen.secondOn) << "the command's value is shown";
    EXPECT_NE(std::find(seen.buttons.begin(), seen.buttons.end(), u"Insert  \u25BE"),
              seen.buttons.end());
    EXPECT_EQ(seen.faces, 1u) << "the radio bar draws itself";
    EXPECT_EQ(command->items, (std::vector<int16_t>{3, 1}))
        << "the radio button's item, then the menu's first entry";
}

// A view of a posed window that steps a count on its message, up to a limit past which its
// query answers not available.
constexpr uint32_t kDcStepMessage = 0x4717014;
class CDcStepper final : public CView {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kDcStepMessage & ~0xFu, &Step); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Step(CObject* self, TMessage* message) {
        auto* stepper = static_cast<CDcStepper*>(self);
        if (stepper->steps >= stepper->most) return static_cast<uint32_t>(kStatusNotAvailable);
        if (!message->IsQuery()) ++stepper->steps;
        return 0;
    }
    int steps = 0;
    int most = 2;
};
TClass CDcStepper::sClass(ClassId(0xF6481), kCViewClassTag, 0, &CDcStepper::RegisterClass);

TEST_F(DialogControlsTest, AButtonWithoutAnAnswerSendsItsTagToTheViewsAndLeavesTheWindowOpen) {
    TempRef<CWindow> window(Window());
    TempRef<CDcStepper> stepper(new CDcStepper);
    window->AddSubView(stepper.Get(), nullptr, 0);
    TempRef<CPushButton> step(DcButton(u"Step", 0, IntToFixed(20), IntToFixed(20)));
    step->SetTag(kDcStepMessage);
    window->AddSubView(step.Get(), nullptr, 0);
    struct TSeen {
        std::vector<int> steps;
        std::vector<bool> enabled;
    } seen;
    const int32_t answer = ShowAndLook(window.Get(), [&](HWND host) {
        for (HWND b : DcChildren(host, u"Button")) {
            if (DcText(b) != u"Step") continue;
            seen.enabled.push_back(IsWindowEnabled(b) != 0);
            for (int i = 0; i < 2; ++i) {
                SendMessageW(b, kBMClick, 0, 0);
                seen.steps.push_back(stepper->steps);
                seen.enabled.push_back(IsWindowEnabled(b) != 0);
            }
        }
    });
    // The window ended with the end button only; the step button greyed once the view
    // answered its query as not available.
    EXPECT_EQ(answer, kDcEndAnswer);
    EXPECT_EQ(seen.steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(seen.enabled, (std::vector<bool>{true, true, false}));
}

TEST_F(DialogControlsTest, APopUpMenuKeepsTheChoiceMadeAndPerformsItsCommandWithIt) {
    TempRef<CWindow> window(Window());
    TempRef<CENumPopUpMenu> menu(new CENumPopUpMenu(nullptr));
    menu->SetTitle(CStr(u"Size:"));
    menu->SetChoices({u"Small", u"Medium", u"Large"});
    menu->SetLocation(TPoint(IntToFixed(10), IntToFixed(10)));
    menu->SetSizeDirect(TPoint(IntToFixed(240), IntToFixed(22)));
    TValue medium(kTypeInt16, uintptr_t{2});
    EXPECT_EQ(menu->SetProperty(kPropControlValue, &medium, nullptr), kStatusChanged);
    // A choice it does not offer is refused and the one shown stays.
    TValue tenth(kTypeInt16, uintptr_t{10});
    EXPECT_EQ(menu->SetProperty(kPropControlValue, &tenth, nullptr), kStatusBadParameter);
    EXPECT_EQ(menu->Chosen(), 2);
    window->AddSubView(menu.Get(), nullptr, 0);

    int32_t shownAtFirst = -1, chosenAfter = 0;
    std::u16string label;
    const int32_t answer = ShowAndLook(window.Get(), [&](HWND host) {
        const std::vector<HWND> found = DcChildren(host, u"ComboBox");
        ASSERT_EQ(found.size(), 1u);
        shownAtFirst = static_cast<int32_t>(SendMessageW(found[0], kCBGetCurSel, 0, 0));
        for (HWND text : DcChildren(host, u"Static"))
            if (!DcText(text).empty()) label = DcText(text);
        // Down on the closed menu takes the next choice.
        SetFocus(found[0]);
        SendMessageW(found[0], kWMKeyDown, kVKDown, 0);
        chosenAfter = menu->Chosen();
    });
    EXPECT_EQ(answer, kDcEndAnswer);
    EXPECT_EQ(shownAtFirst, 1);
    EXPECT_EQ(label, u"Size:");
    EXPECT_EQ(chosenAfter, 3);
    TValue value;
    ASSERT_GE(menu->GetProperty(kPropControlValue, &value, nullptr, false), 0);
    EXPECT_EQ(value.GetInt32(), 3);

    // With a command the choice is performed.
    TempRef<CDcCommand> command(new CDcCommand);
    TempRef<CENumPopUpMenu> performing(new CENumPopUpMenu(nullptr));
    performing->SetChoices({u"One", u"Two"});
    performing->SetCommand(command.Get());
    performing->Choose(2);
    performing->Choose(5); // outside the choices: nothing
    EXPECT_EQ(command->items, std::vector<int16_t>{2});
}

TEST_F(DialogControlsTest, ADatePickerHandsTheDateTheKeysSetToItsControl) {
    TempRef<CWindow> window(Window());
    TempRef<CDateTimeControl> date(new CDateTimeControl(nullptr, kAttachShowDate));
    TempRef<CDcCommand> command(new CDcCommand);
    date->SetCommand(command.Get());
    TDateStruct shown;
    shown.SetDate(TDateStruct{2027, 1, 31}.GetDate(kGetDateStrict));
    date->ShowDate(shown);
    date->SetLocation(TPoint(IntToFixed(10), IntToFixed(10)));
    date->SetSizeDirect(TPoint(IntToFixed(160), IntToFixed(22)));
    window->AddSubView(date.Get(), nullptr, 0);

    SYSTEMTIME atFirst{}, latest[2]{};
    int32_t dayAfter = 0, monthAfter = 0;
    const int32_t answer = ShowAndLook(window.Get(), [&](HWND host) {
        const std::vector<HWND> found = DcChildren(host, u"SysDateTimePick32");
        ASSERT_EQ(found.size(), 1u);
        SendMessageW(found[0], kDTMGetSystemTime, 0, reinterpret_cast<LPARAM>(&atFirst));
        SendMessageW(found[0], kDTMGetRange, 0, reinterpret_cast<LPARAM>(latest));
        SetFocus(found[0]);
        // The first field of the program's date order steps up; Right, then the next one.
        SendMessageW(found[0], kWMKeyDown, kVKUp, 0);
        SendMessageW(found[0], kWMKeyDown, kVKRight, 0);
        SendMessageW(found[0], kWMKeyDown, kVKUp, 0);
        dayAfter = date->Date().day;
        monthAfter = date->Date().month;
    });
    EXPECT_EQ(answer, kDcEndAnswer);
    EXPECT_EQ(atFirst.wYear, 2027);
    EXPECT_EQ(atFirst.wMonth, 1);
    EXPECT_EQ(atFirst.wDay, 31);
    // Today's dates lie within the picker's range.
    EXPECT_GE(latest[1].wYear, 2099);
    // Two fields stepped: the day and the month each went one on (in whichever order the
    // program's settings put them), the day held within February.
    EXPECT_TRUE((monthAfter == 2 && dayAfter == 1) || (monthAfter == 2 && dayAfter == 28))
        << monthAfter << "/" << dayAfter;
    ASSERT_EQ(command->values.size(), 2u);
    EXPECT_EQ(command->types.back(), kTypeDateTime);
    EXPECT_DOUBLE_EQ(command->values.back(), date->Days());
    EXPECT_TRUE(date->HasValue());
    // The same date again is no change.
    date->ValueChanged(date->Date());
    EXPECT_EQ(command->values.size(), 2u);
}

TEST(DateTimePickerFormat, FollowsTheSettingsOrderDigitsSeparatorsAndClock) {
    TScanValueInfo settings{};
    settings.dayDigits = 1;
    settings.monthDigits = 1;
    settings.yearDigits = 4;
    settings.dateOrder = 1;
    settings.dateSeparator = u'.';
    settings.timeSeparator = u':';
    settings.hourDigits = settings.minuteDigits = settings.secondDigits = 2;
    const struct {
        const char* what;
        uint16_t shows;
        uint8_t twelveHour;
        uint8_t order;
        std::u16string format;
    } cases[] = {
        {"a date, day first", kAttachShowDate, 0, 1, u"d'.'M'.'yyyy"},
        {"year first", kAttachShowDate, 0, 2, u"yyyy'.'M'.'d"},
        {"month first", kAttachShowDate, 0, 0, u"M'.'d'.'yyyy"},
        {"a 12-hour time with seconds", kAttachShowTime | kAttachShowSeconds, 1, 1,
         u"hh':'mm':'sstt"},
        {"a 24-hour time with seconds", kAttachShowTime | kAttachShowSeconds, 0, 1,
         u"HH':'mm':'ss"},
        {"a date and a time", kAttachShowDate | kAttachShowTime, 0, 1, u"d'.'M'.'yyyy HH':'mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings.twelveHour = c.twelveHour;
        settings.dateOrder = c.order;
        EXPECT_EQ(DateTimePickerFormat(c.shows, settings), c.format);
    }
    // A two-digit year and no time separator.
    settings.yearDigits = 2;
    settings.timeSeparator = 0;
    settings.twelveHour = 0;
    EXPECT_EQ(DateTimePickerFormat(kAttachShowDate | kAttachShowTime, settings),
              u"d'.'M'.'yy HHmm");
}

TEST(DateTimePickerValue, SplitsTheSecondsOfTheDayAndGivesBackWhatIsShown) {
    TDateStruct date;
    date.year = 2027;
    date.month = 3;
    date.day = 4;
    date.seconds = 45296.7;
    const SYSTEMTIME t = PickerTimeOf(date);
    EXPECT_EQ(t.wHour, 12);
    EXPECT_EQ(t.wMinute, 34);
    EXPECT_EQ(t.wSecond, 56);
    EXPECT_EQ(DateOfPickerTime(t, kAttachShowTime).seconds, 45240);
    EXPECT_EQ(DateOfPickerTime(t, kAttachShowTime | kAttachShowSeconds).seconds, 45296);
    const TDateStruct dateOnly = DateOfPickerTime(t, kAttachShowDate);
    EXPECT_EQ(dateOnly.year, 2027);
    EXPECT_EQ(dateOnly.day, 4);
    EXPECT_EQ(dateOnly.seconds, 0);
    // The desired size of a date alone, with characters 7 wide and lines 13 high.
    const POINT size = CWinDateTime::SizeFor(kAttachShowDate, 13, 7);
    EXPECT_EQ(size.x, 94);
    EXPECT_EQ(size.y, 20);
}

TEST_F(DialogControlsTest, AnIconViewWithoutItsIconDrawsNothingAndAsksForASmallSquare) {
    // No picture of that number: the view is made, and stays empty.
    TResSpec missing;
    missing.id = 31999;
    TempRef<CIconView> view(new CIconView(nullptr, &missing, 0));
    ASSERT_NE(view->Impl(), nullptr);
    view->SetSizeDirect(TPoint(IntToFixed(32), IntToFixed(32)));
    TLayoutPB request;
    view->DispatchDesiredSizeSelf(&request);
    EXPECT_EQ(request.desired.x, IntToFixed(kIconViewEmptySide));
    EXPECT_EQ(request.desired.y, IntToFixed(kIconViewEmptySide));
    TRecordingFocus focus(TRect(0, 0, IntToFixed(100), IntToFixed(100)));
    EXPECT_NO_THROW(view->BehaviorDraw(&focus, CView::kPassBefore));
    EXPECT_TRUE(focus.painted.empty());
    // A picture the program has: its size, and it is drawn.
    TResSpec mark;
    mark.id = 4408; // the centre mark, 9 by 9
    TValue spec(kTypeResSpec, &mark, static_cast<int16_t>(sizeof mark), false);
    EXPECT_EQ(view->SetProperty(kPropIconViewIcon, &spec, nullptr), kStatusChanged);
    TLayoutPB sized;
    view->DispatchDesiredSizeSelf(&sized);
    EXPECT_GT(sized.desired.x, IntToFixed(kIconViewEmptySide));
    // Emptied again, it asks for the small square once more.
    TValue none;
    view->SetProperty(kPropIconViewIcon, &none, nullptr);
    TLayoutPB emptied;
    view->DispatchDesiredSizeSelf(&emptied);
    EXPECT_EQ(emptied.desired.x, IntToFixed(kIconViewEmptySide));
}

} // namespace

namespace {

// A window of the program's template formats, from bytes: a tab control without pages, a
// pop-up menu of a string list with its title and first choice, a date and time picker and an
// icon view.
TEST_F(DialogControlsTest, TheProgramsTemplateFormatsMakeTheDialogControls) {
    const auto frame = [](TTemplateBytes& b, int16_t l, int16_t t, int16_t r, int16_t bottom) {
        b.U16(static_cast<uint16_t>(l)).U16(static_cast<uint16_t>(t));
        b.U16(static_cast<uint16_t>(r)).U16(static_cast<uint16_t>(bottom));
    };
    TTemplateBytes window, tabs, popUp, date, icon, all;
    window.U16(0).U32(0).U16(1);
    frame(window, 0, 0, 400, 300);
    tabs.U16(0).U32(0x7E0B5001);
    frame(tabs, 10, 10, 390, 200);
    tabs.U16(0).U16(0);
    popUp.U16(3).U32(0x7E0B5002);
    frame(popUp, 10, 210, 250, 232);
    popUp.U16(71).U16(2).U16(27).U16(71 << 8); // list 71, its second entry; title string 27
    date.U16(1).U32(0x7E0B5003);
    frame(date, 10, 240, 200, 262);
    date.U16(static_cast<uint16_t>(kAttachShowDate | kAttachShowTime));
    icon.U16(0).U32(0x7E0B5004);
    frame(icon, 260, 240, 292, 272);
    icon.U16(4408);
    all.Record(kFmtTemplateWindow, window)
        .Record(kFmtTabControl, tabs)
        .Record(kFmtPopUpMenu, popUp)
        .Record(kFmtDateTime, date)
        .Record(kFmtIconView, icon)
        .End();
    TPtrStream stream(all.bytes.data(), static_cast<int32_t>(all.bytes.size()), false);
    TempRef<CView> made(CView::CreateFromStream(&stream, TResSpec(), nullptr));
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->CanContain());
    auto* container = static_cast<CContainer*>(made.Get());
    CView* found[4] = {};
    const uint32_t tags[4] = {0x7E0B5001, 0x7E0B5002, 0x7E0B5003, 0x7E0B5004};
    for (int32_t i = 1; i <= container->SubViewCount(); ++i)
        for (int k = 0; k < 4; ++k)
            if (container->Index2SubView(i)->Tag() == tags[k])
                found[k] = container->Index2SubView(i);
    ASSERT_TRUE(found[0] && found[0]->IsA(kCTabControlClassTag));
    EXPECT_EQ(static_cast<CTabControl*>(found[0])->TabCount(), 0);
    ASSERT_TRUE(found[1] && found[1]->IsA(kCENumPopUpMenuClassTag));
    auto* menu = static_cast<CENumPopUpMenu*>(found[1]);
    EXPECT_GE(menu->Choices().size(), 2u);
    EXPECT_EQ(menu->Chosen(), 2);
    EXPECT_FALSE(menu->Title().ToUTF16().empty());
    ASSERT_TRUE(found[2] && found[2]->IsA(kCDateTimeControlClassTag));
    EXPECT_EQ(static_cast<CDateTimeControl*>(found[2])->Shows(), kAttachShowDate | kAttachShowTime);
    ASSERT_TRUE(found[3] && found[3]->IsA(kCIconViewClassTag));
    EXPECT_EQ(static_cast<CIconView*>(found[3])->Icon().id, 4408);
    TLayoutPB sized;
    found[3]->DispatchDesiredSizeSelf(&sized);
    EXPECT_EQ(sized.desired.x, IntToFixed(9));
    if (made->IsA(kCWindowClassTag)) static_cast<CWindow*>(made.Get())->CloseWindow(0);
}

} // namespace

namespace {

constexpr char16_t kDcWindowClass[] = u"DialogControlsTestWindow";

// A dialog's behaviour: a pop-up window of our window procedure at (100, 50), 300 by 260.
class CDcRootBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView*) override {
        TempRef<Sorvex::Win::IWindowProcRegistry> registry(
            CreateWindowProcRegistry(&DefWindowProcW, false));
        HWND made = CreateWindowExW(0, kDcWindowClass, u"", kWSPopup | kWSVisible, 100, 50, 300,
                                    260, nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
};

// A dialog window (kind 10) with a native window, into which framework controls go.
class NativeTabControlTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        ResetHostKeyboardState();
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kDcWindowClass;
        ASSERT_NE(RegisterClassExW(&description), 0);
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(IntToFixed(1000), IntToFixed(800)));
        root = new CWindow(nullptr, 10, CWindow::TOwnPlatformSide{});
        root->SetLocation(TPoint(IntToFixed(100), IntToFixed(50)));
        root->SetSizeDirect(TPoint(IntToFixed(300), IntToFixed(260)));
        desktop->AddSubView(root, nullptr, 0);
        root->SetVisibleOnScreen(true);
        TempRef<IVLUnknown> outer(root->AcquireAggregation(IID_IVLUnknown));
        rootBehavior = new CDcRootBehavior(root, 0, outer.Get());
        rootBehavior->AddTo(root);
        rootBehavior->Release(); // the aggregate keeps it
        rootBehavior->CreateWinWindows(nullptr);
        ASSERT_NE(rootBehavior->WinWindow(), nullptr);
    }
    void TearDown() override {
        if (rootBehavior) rootBehavior->DestroyWinWindow(true);
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        if (root) root->Release();
        if (desktop) desktop->Release();
        UnregisterClassW(kDcWindowClass, nullptr);
        ResetHostKeyboardState();
        LoomTest::TearDown();
    }
    template <class C>
    C* Add(C* control, int32_t x, int32_t y, int32_t w, int32_t h) {
        control->SetLocation(TPoint(IntToFixed(x), IntToFixed(y)));
        control->SetSizeDirect(TPoint(IntToFixed(w), IntToFixed(h)));
        root->AddSubView(control, nullptr, 0);
        views.push_back(control);
        return control;
    }
    // A push button shown by its native member.
    HWND Button(int32_t x, int32_t y) {
        CPushButton* button = Add(new CPushButton(nullptr), x, y, 80, 24);
        TempRef<IVLUnknown> outer(button->AcquireAggregation(IID_IVLUnknown));
        auto* member = new CWinPushButton(button, outer.Get());
        member->Release(); // the aggregate keeps it
        member->Attach(button, 0);
        member->DoCreateWinWindow(member->GetParentWinWindow());
        return member->WinWindow();
    }
    static HWND WindowOf(CView* view) {
        TempRef<Sorvex::Win::IWinWindowAccess> access(static_cast<Sorvex::Win::IWinWindowAccess*>(
            view->AcquireInterface(IID_IWinWindowAccess)));
        return access ? access->WinWindow() : nullptr;
    }
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    // Tab (with Shift when `back`) pressed in the control, as the dialog's keyboard takes it.
    void Tab(HWND control, bool back) {
        if (back) source.KeyDown(kVKShift);
        Drain();
        MSG key{};
        key.hwnd = control;
        key.message = kWMKeyDown;
        key.wParam = kVKTab;
        if (!IsDialogMessageW(rootBehavior->WinWindow(), &key)) DispatchMessageW(&key);
        if (back) source.KeyUp(kVKShift);
        Drain();
    }

    CContainer* desktop = nullptr;
    CWindow* root = nullptr;
    CDcRootBehavior* rootBehavior = nullptr;
    std::vector<CView*> views;
    THostEventSource source{HostMainQueue()};
};

TEST_F(NativeTabControlTest, TheNativeTabsFollowTheControlAndTheTabKeyMovesInAndOut) {
    HWND before = Button(10, 10);
    CTabControl* tabs = Add(new CTabControl(nullptr), 10, 40, 280, 150);
    for (const char16_t* title : {u"One", u"Two"}) {
        TempRef<CPanelPage> page(new CPanelPage(nullptr));
        page->SetTitle(CStr(title));
        tabs->AddSubView(page.Get(), nullptr, 0);
    }
    HWND after = Button(10, 200);
    ASSERT_NE(tabs->Impl(), nullptr);
    HWND native = WindowOf(tabs);
    ASSERT_NE(native, nullptr);
    char16_t name[32] = {};
    GetClassNameW(native, name, 32);
    EXPECT_EQ(std::u16string(name), u"SysTabControl32");
    // Set up, the control gives the native tabs its pages' titles and its tab.
    tabs->ShowPage(1);
    tabs->Setup(0);
    EXPECT_EQ(SendMessageW(native, kTCMGetItemCount, 0, 0), 2);
    EXPECT_EQ(SendMessageW(native, kTCMGetCurSel, 0, 0), 0);
    // A click on the second tab comes back to the control as its page 2.
    RECT second{};
    SendMessageW(native, kTCMGetItemRect, 1, reinterpret_cast<LPARAM>(&second));
    SendMessageW(native, kWMLButtonDown, 1, PackWords(second.left + 4, second.top + 4));
    SendMessageW(native, kWMLButtonUp, 0, PackWords(second.left + 4, second.top + 4));
    Drain();
    EXPECT_EQ(tabs->Selected(), 2);
    EXPECT_TRUE(tabs->Page(1)->IsHidden());
    EXPECT_FALSE(tabs->Page(2)->IsHidden());
    // The control's own choice shows on the native tabs.
    tabs->ShowPage(1);
    EXPECT_EQ(SendMessageW(native, kTCMGetCurSel, 0, 0), 0);

    // The paint attaches the helpers: Tab moves into the tab control from the button before
    // it, and Shift+Tab from the one after it; Tab and Shift+Tab in it move out.
    InvalidateRect(native, nullptr, 1);
    UpdateWindow(native);
    Drain();
    SetFocus(before);
    Tab(before, false);
    EXPECT_EQ(GetFocus(), native) << "Tab in the button before";
    Tab(native, false);
    EXPECT_EQ(GetFocus(), after) << "Tab in the tab control";
    Tab(after, true);
    EXPECT_EQ(GetFocus(), native) << "Shift+Tab in the button after";
    Tab(native, true);
    EXPECT_EQ(GetFocus(), before) << "Shift+Tab in the tab control";
}

TEST_F(NativeTabControlTest, APanelBoxsPageIsAChildDialogThatPassesItsButtonsToTheKeyboard) {
    CPanelBox* box = Add(new CPanelBox(nullptr, nullptr, nullptr, 0, 0x7E0D0001, {}, 0, 0, 0, 0, 0),
                         10, 40, 280, 150);
    auto* page = new CPanelPage(nullptr);
    views.insert(views.begin(), page);
    page->SetSizeDirect(TPoint(IntToFixed(280), IntToFixed(150)));
    TempRef<IVLUnknown> outer(page->AcquireAggregation(IID_IVLUnknown));
    auto* member = new CWinPanelPage(page, outer.Get());
    member->Release(); // the aggregate keeps it
    member->Attach(page, 0);
    // Put into the panel box, the page takes the native page that joined it, not another.
    box->AddSubView(page, nullptr, 0);
    ASSERT_NE(page->Impl(), nullptr);
    EXPECT_FALSE(page->HasFeature(kFeatureHoldsControls));
    EXPECT_TRUE(page->HasFeature(kFeatureControlParent));
    member->DoCreateWinWindow(member->GetParentWinWindow());
    HWND dialog = member->WinWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetParent(dialog), rootBehavior->WinWindow());
    // In it a push button, then a check box: the keyboard passes the button by.
    auto* button = new CPushButton(nullptr);
    views.insert(views.begin(), button);
    button->SetLocation(TPoint(IntToFixed(8), IntToFixed(8)));
    button->SetSizeDirect(TPoint(IntToFixed(80), IntToFixed(24)));
    page->AddSubView(button, nullptr, 0);
    TempRef<IVLUnknown> buttonOuter(button->AcquireAggregation(IID_IVLUnknown));
    auto* buttonMember = new CWinPushButton(button, buttonOuter.Get());
    buttonMember->Release();
    buttonMember->Attach(button, 0);
    buttonMember->DoCreateWinWindow(buttonMember->GetParentWinWindow());
    ASSERT_EQ(GetParent(buttonMember->WinWindow()), dialog);
    // Only buttons so far: the walk ends where it began, past a button.
    ShowWindow(dialog, kSWShow);
    EXPECT_EQ(member->AquireSel(0), kPanelPageTookSelection);
    auto* check = new CCheckBox(nullptr);
    views.insert(views.begin(), check);
    check->SetLocation(TPoint(IntToFixed(8), IntToFixed(40)));
    check->SetSizeDirect(TPoint(IntToFixed(120), IntToFixed(20)));
    page->AddSubView(check, nullptr, 0);
    TempRef<IVLUnknown> checkOuter(check->AcquireAggregation(IID_IVLUnknown));
    auto* checkMember = new CWinCheckBox(check, checkOuter.Get());
    checkMember->Release();
    TempRef<IVLUnknown> checkImpl(checkMember->AcquireInterface(IID_ICheckBoxImpl));
    ASSERT_TRUE(checkImpl);
    static_cast<ICheckBoxImpl*>(checkImpl.Get())->Attach(check, 0);
    checkMember->DoCreateWinWindow(checkMember->GetParentWinWindow());
    HWND checkWindow = checkMember->WinWindow();
    ASSERT_NE(checkWindow, nullptr);
    SetFocus(buttonMember->WinWindow());
    EXPECT_EQ(member->AquireSel(kPanelPageSetFocus), kPanelPageTookSelection);
    EXPECT_EQ(GetFocus(), checkWindow);
    // A hidden page takes nothing.
    ShowWindow(dialog, kSWHide);
    EXPECT_EQ(member->AquireSel(kPanelPageSetFocus), 0);
    member->DestroyWinWindow(true);
}

} // namespace

namespace {

// The colours of the pixels of a window's rectangle on the screen.
std::vector<uint32_t> DcPixelsOf(HWND window) {
    std::vector<uint8_t> png;
    std::vector<uint32_t> pixels;
    std::unique_ptr<HostGraphics::TBitmap> shot;
    if (!HostScreenshotPng(&png) || HostGraphics::DecodePng(png.data(), png.size(), &shot) !=
                                        HostGraphics::TGraphicsStatus::kOk)
        return pixels;
    RECT r;
    GetWindowRect(window, &r);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            uint32_t argb = 0;
            shot->GetPixel(x, y, &argb);
            pixels.push_back(argb | 0xFF000000u);
        }
    return pixels;
}

TEST_F(DialogControlsTest, ASystemIconViewShowsTheErrorIconAndAMissingPictureLeavesItsFaceEmpty) {
    TempRef<CWindow> window(Window());
    TResSpec errorIcon; // resource number 0: the system's error icon
    TResSpec missing;
    missing.id = 31999;
    const TRect left(IntToFixed(10), IntToFixed(10), IntToFixed(50), IntToFixed(50));
    const TRect right(IntToFixed(60), IntToFixed(10), IntToFixed(100), IntToFixed(50));
    TempRef<CWinIconView> system(
        new CWinIconView(nullptr, window.Get(), &left, 0, 0, &errorIcon, 0));
    TempRef<CWinIconView> picture(
        new CWinIconView(nullptr, window.Get(), &right, 0, kIconViewKindPicture, &missing, 0));
    EXPECT_NE(system->IconHandle(), nullptr);
    EXPECT_EQ(system->IconHandle(),
              LoadIconW(nullptr, reinterpret_cast<const char16_t*>(kIDIError)))
        << "the shared system icon";
    // The picture that is missing is an error where it is sized or drawn, not a crash.
    TLayoutPB request;
    EXPECT_ERROR_STATUS(picture->DesiredSizeSelf(&request), kStatusMissing);
    TLayoutPB iconSize;
    system->DesiredSizeSelf(&iconSize);
    EXPECT_EQ(iconSize.desired.x, IntToFixed(HostSystemMetric(kSMCxIcon) + 1));

    size_t red = 0, redInMissing = 0, faces = 0;
    const int32_t answer = ShowAndLook(window.Get(), [&](HWND host) {
        UpdateWindow(host);
        for (HWND face : DcChildren(host, u"SorvexModalView"))
            UpdateWindow(face);
        for (HWND face : DcChildren(host, u"SorvexModalView")) {
            ++faces;
            RECT r;
            GetWindowRect(face, &r);
            POINT corner{r.left, r.top};
            ScreenToClient(host, &corner);
            size_t n = 0;
            for (uint32_t argb : DcPixelsOf(face))
                if (((argb >> 16) & 0xFF) > 0xC0 && ((argb >> 8) & 0xFF) < 0x60) ++n;
            (corner.x < 55 ? red : redInMissing) += n;
        }
    });
    EXPECT_EQ(answer, kDcEndAnswer);
    EXPECT_EQ(faces, 2u);
    EXPECT_GT(red, 50u) << "the error icon's red disc";
    EXPECT_EQ(redInMissing, 0u) << "nothing drawn for the missing picture";
}

} // namespace

namespace {

// The program's formats of a box (its frame kind), a separator line (its flags and a title of
// list 73), a colour sample and a font sample (its property).
TEST_F(DialogControlsTest, TheProgramsTemplateFormatsMakeBoxesLinesAndSamples) {
    const auto frame = [](TTemplateBytes& b, int16_t l, int16_t t, int16_t r, int16_t bottom) {
        b.U16(static_cast<uint16_t>(l)).U16(static_cast<uint16_t>(t));
        b.U16(static_cast<uint16_t>(r)).U16(static_cast<uint16_t>(bottom));
    };
    TTemplateBytes window, box, line, colour, font, all;
    window.U16(0).U32(0).U16(1);
    frame(window, 0, 0, 400, 300);
    box.U16(0).U32(0x7E0B5201);
    frame(box, 10, 10, 200, 100);
    box.U16(static_cast<uint16_t>(kBoxFrameList));
    line.U16(1).U32(0x7E0B5202);
    frame(line, 10, 110, 390, 130);
    line.U16(0).U16(14).U16(73 << 8); // string 14 of list 73
    colour.U16(0).U32(0x7E0B5203);
    frame(colour, 210, 10, 260, 50);
    font.U16(1).U32(0x7E0B5204);
    frame(font, 10, 140, 390, 170);
    font.U32(0x7A01A);
    all.Record(kFmtTemplateWindow, window)
        .Record(kFmtBoxView, box)
        .Record(kFmtSeparatorLine, line)
        .Record(kFmtColorView, colour)
        .Record(kFmtFontView, font)
        .End();
    TPtrStream stream(all.bytes.data(), static_cast<int32_t>(all.bytes.size()), false);
    TempRef<CView> made(CView::CreateFromStream(&stream, TResSpec(), nullptr));
    ASSERT_TRUE(made && made->CanContain());
    auto* container = static_cast<CContainer*>(made.Get());
    CView* found[4] = {};
    for (int32_t i = 1; i <= container->SubViewCount(); ++i)
        for (uint32_t k = 0; k < 4; ++k)
            if (container->Index2SubView(i)->Tag() == 0x7E0B5201 + k)
                found[k] = container->Index2SubView(i);
    ASSERT_TRUE(found[0] && found[0]->IsA(kCBoxViewClassTag));
    EXPECT_EQ(static_cast<CBoxView*>(found[0])->Kind(), kBoxFrameList);
    EXPECT_EQ(found[0]->Size(), TPoint(IntToFixed(190), IntToFixed(90)));
    ASSERT_TRUE(found[1] && found[1]->IsA(kCSeparatorLineClassTag));
    EXPECT_EQ(static_cast<CSeparatorLine*>(found[1])->Title().ToUTF8(), "Find Format");
    ASSERT_TRUE(found[2] && found[2]->IsA(kCColorViewClassTag));
    EXPECT_EQ(found[2]->Location(), TPoint(IntToFixed(210), IntToFixed(10)));
    ASSERT_TRUE(found[3] && found[3]->IsA(kCFontViewClassTag));
    EXPECT_EQ(static_cast<CFontView*>(found[3])->FontProperty(), 0x7A01Au);
    if (made->IsA(kCWindowClassTag)) static_cast<CWindow*>(made.Get())->CloseWindow(0);
}

// A posed window shows a box's frame and a separator's line as their platform parts draw them,
// beneath the controls, and a control over the box still takes its clicks.
TEST_F(DialogControlsTest, APosedWindowShowsABoxsFrameAndASeparatorsLineBeneathItsControls) {
    TempRef<CWindow> window(Window());
    const TRect boxFrame(IntToFixed(10), IntToFixed(10), IntToFixed(150), IntToFixed(90));
    const TRect lineFrame(IntToFixed(10), IntToFixed(110), IntToFixed(390), IntToFixed(112));
    TempRef<CBoxView> box(
        new CBoxView(nullptr, window.Get(), kBoxFrameList, &boxFrame, 0, 0, nullptr, 0, 0));
    TempRef<CSeparatorLine> line(
        new CSeparatorLine(nullptr, window.Get(), &lineFrame, 0, 0, nullptr, 0, 0, 0));
    TempRef<CPushButton> inside(DcButton(u"Inside", 7, IntToFixed(20), IntToFixed(20)));
    window->AddSubView(inside.Get(), nullptr, 0);
    const uint32_t face = HostSystemColorArgb(static_cast<int32_t>(kColorBtnFace)) | 0xFF000000u;
    size_t faces = 0, boxInk = 0, boxInside = 0, lineInk = 0, linePixels = 0;
    bool buttonOnTop = false;
    const int32_t answer = ShowAndLook(window.Get(), [&](HWND host) {
        UpdateWindow(host);
        for (HWND f : DcChildren(host, u"SorvexModalView"))
            UpdateWindow(f);
        for (HWND f : DcChildren(host, u"SorvexModalView")) {
            ++faces;
            RECT r;
            GetWindowRect(f, &r);
            const int32_t w = r.right - r.left;
            const std::vector<uint32_t> pixels = DcPixelsOf(f);
            for (size_t i = 0; i < pixels.size(); ++i) {
                const int32_t x = static_cast<int32_t>(i) % w, y = static_cast<int32_t>(i) / w;
                const bool ink = pixels[i] != face;
                if (w > 200) {
                    linePixels += 1;
                    lineInk += ink;
                } else if (x < 2 || y < 2 || x >= w - 2 || y >= (r.bottom - r.top) - 2) {
                    boxInk += ink;
                } else if (x > 60 && y > 50) {
                    boxInside += ink; // away from the button
                }
            }
        }
        // The button lies over the frame: the window under its middle is the button.
        HWND button = GetDlgItem(host, 7);
        RECT b;
        GetWindowRect(button, &b);
        POINT middle{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        buttonOnTop = WindowFromPoint(middle) == button;
    });
    EXPECT_EQ(answer, kDcEndAnswer);
    EXPECT_EQ(faces, 2u);
    EXPECT_GT(boxInk, 300u) << "the sunken frame";
    EXPECT_EQ(boxInside, 0u) << "nothing inside it";
    EXPECT_GT(linePixels, 0u);
    EXPECT_GE(lineInk + 4, linePixels) << "the etched line fills its two rows (ends aside)";
    EXPECT_TRUE(buttonOnTop);
}

} // namespace

namespace {

constexpr uint32_t kDcChoiceCommandTag = 0x7E0B5301;
constexpr uint32_t kDcChoiceManagerTag = 0x7E0B5302;
constexpr int16_t kDcChoiceIcon = 4408; // the centre mark

// A dialog's template holds a button manager of a list command whose items have icons: a row of
// icon buttons, one per item, of which the one of the command's value looks pressed in; a click
// on another chooses its item and the one chosen before goes off.
TEST_F(DialogControlsTest, AButtonManagerShowsAListCommandWithIconsAsARowOfIconButtons) {
    TempRef<CDcListCommand> command(new CDcListCommand);
    command->icons = true;
    command->icon = kDcChoiceIcon;
    command->choosing = true;
    command->SetCommandTag(kDcChoiceCommandTag);
    TempRef<CCommandList> list(new CCommandList(nullptr));
    list->AddCommand(command.Get());
    SetApplicationCommandList(list.Get());
    struct TUnlist {
        ~TUnlist() { SetApplicationCommandList(nullptr); }
    } unlist;

    const auto frame = [](TTemplateBytes& b, int16_t l, int16_t t, int16_t r, int16_t bottom) {
        b.U16(static_cast<uint16_t>(l)).U16(static_cast<uint16_t>(t));
        b.U16(static_cast<uint16_t>(r)).U16(static_cast<uint16_t>(bottom));
    };
    TTemplateBytes window, manager, all;
    window.U16(0).U32(0).U16(1);
    frame(window, 0, 0, 400, 300);
    manager.U16(0).U32(kDcChoiceManagerTag);
    frame(manager, 10, 10, 130, 50);
    manager.U32(kDcChoiceCommandTag);
    all.Record(kFmtTemplateWindow, window).Record(kFmtButtonManager, manager).End();
    TPtrStream stream(all.bytes.data(), static_cast<int32_t>(all.bytes.size()), false);
    TempRef<CView> made(CView::CreateFromStream(&stream, TResSpec(), nullptr));
    ASSERT_TRUE(made && made->CanContain());
    CView* found = made->FindSubViewWithTag(kDcChoiceManagerTag, nullptr, kFindHiddenToo);
    ASSERT_TRUE(found && found->IsA(kCButtonManagerClassTag));
    TempRef<CButtonManager> buttons(static_cast<CButtonManager*>(found));
    buttons->AddRef();
    EXPECT_EQ(buttons->Command(), command.Get()) << "the template's command, by its tag";
    ASSERT_EQ(buttons->SubViewCount(), 3);
    std::vector<CIconControl*> icons;
    for (int32_t i = 1; i <= 3; ++i) {
        CView* view = buttons->Index2SubView(i);
        ASSERT_TRUE(view && view->IsA(kCIconControlClassTag));
        icons.push_back(static_cast<CIconControl*>(view));
        EXPECT_EQ(icons.back()->Index(), i);
        EXPECT_EQ(icons.back()->Icon().id, kDcChoiceIcon);
    }
    // The manager goes into a posed window, as the template placed it.
    static_cast<CContainer*>(made.Get())->RemoveSubView(buttons.Get(), 0);
    if (made->IsA(kCWindowClassTag)) static_cast<CWindow*>(made.Get())->CloseWindow(0);
    TempRef<CWindow> posed(Window());
    posed->AddSubView(buttons.Get(), nullptr, 0);

    // Per look: the items whose buttons are on, and the pixels of each button's face.
    struct TLook {
        std::vector<int16_t> on;
        std::vector<std::vector<uint32_t>> faces;
    };
    std::vector<TLook> looks;
    const auto look = [&](HWND host) {
        UpdateWindow(host);
        for (HWND f : DcChildren(host, u"SorvexModalView")) {
            InvalidateRect(f, nullptr, 1);
            UpdateWindow(f);
        }
        TLook seen;
        for (CIconControl* icon : icons) {
            if (icon->State() & kIconStateOn) seen.on.push_back(icon->Index());
            for (HWND f : DcChildren(host, u"SorvexModalView"))
                if (GetWindowLongPtrW(f, kGWLUserData) == reinterpret_cast<LONG_PTR>(icon))
                    seen.faces.push_back(DcPixelsOf(f));
        }
        looks.push_back(seen);
    };
    const int32_t answer = ShowAndLook(posed.Get(), [&](HWND host) {
        look(host);
        // The user clicks the third button.
        for (HWND f : DcChildren(host, u"SorvexModalView"))
            if (GetWindowLongPtrW(f, kGWLUserData) == reinterpret_cast<LONG_PTR>(icons[2])) {
                PostMessageW(f, kWMLButtonUp, 0, PackWords(12, 12));
                SendMessageW(f, kWMLButtonDown, 1, PackWords(12, 12));
            }
        look(host);
        // And then the first.
        for (HWND f : DcChildren(host, u"SorvexModalView"))
            if (GetWindowLongPtrW(f, kGWLUserData) == reinterpret_cast<LONG_PTR>(icons[0])) {
                PostMessageW(f, kWMLButtonUp, 0, PackWords(12, 12));
                SendMessageW(f, kWMLButtonDown, 1, PackWords(12, 12));
            }
        look(host);
    });
    EXPECT_EQ(answer, kDcEndAnswer);
    EXPECT_EQ(command->items, (std::vector<int16_t>{3, 1})) << "each click chose its item";
    ASSERT_EQ(looks.size(), 3u);
    const int16_t chosen[] = {2, 3, 1};
    for (size_t k = 0; k < looks.size(); ++k) {
        EXPECT_EQ(looks[k].on, (std::vector<int16_t>{chosen[k]})) << "look " << k;
        ASSERT_EQ(looks[k].faces.size(), 3u) << "each button draws its own face";
    }
    // At first the button of the value stands out of the two others, which look alike.
    const std::vector<std::vector<uint32_t>>& first = looks[0].faces;
    ASSERT_FALSE(first[0].empty());
    EXPECT_EQ(first[0], first[2]);
    EXPECT_NE(first[1], first[0]);
    // Each button chosen by a click then shows that look.
    EXPECT_EQ(looks[1].faces[2], first[1]);
    EXPECT_EQ(looks[2].faces[0], first[1]);
}

} // namespace
