// The icon button and the search field in a headless window: each made from the program's
// template formats; the button's looks as the mouse enters, presses, leaves and comes back, the
// clicks that perform its command (and the ones that do not), its on-value, a press by message
// and a held press that opens its menu; the search field's entry and clear button, what it sends
// as the user types and on Return, and what the clear button empties and sends.
#include "desktop/icons/icon_service.h"
#include "desktop/window_behaviors/edit_text.h"
#include "desktop/window_behaviors/win_icon_control.h"
#include "desktop/window_behaviors/win_icon_view.h"
#include "desktop/window_behaviors/win_search_field.h"
#include "desktop/window_behaviors/win_window_behavior.h"

#include "components/commands/command.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/template_fixture.h"
#include "desktop/window_procedures/window_procedures.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/press_tracking.h"
#include "ui/tests/views/controls/recording_command.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/views/container.h"
#include "ui/views/controls/control_impl.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/controls/icon_control.h"
#include "ui/views/controls/icon_view.h"
#include "ui/views/controls/search_field.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WinIconSearchTests {

using Sorvex::Win::IWindowProcRegistry;

namespace {

// SetUp registers this class name, CIsRootBehavior creates its window by it and TearDown
// unregisters it, so all three must go on using the one constant.
constexpr char16_t kIsWindowClass[] = u"IconSearchTestWindow";
constexpr int16_t kTestIcon = 4408; // the centre mark, 9 by 9 pixels

// View geometry is in Fixed while the platform window is made in plain pixels, so the root's 400
// by 300 appears as Px(400), Px(300) in SetUp and as bare numbers in CreateWindowExW.
constexpr Fixed Px(int32_t v) {
    return IntToFixed(v);
}

// Gives the root view a real platform window, so that the controls under test have a parent to
// make their own windows in. The window is a parentless pop-up with a fixed size that must match
// the root's size in SetUp.
class CIsRootBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView*) override {
        // The registry travels to the window procedure as the creation parameter. The platform
        // sends the first messages before CreateWindowExW returns, so the reference has to be held
        // across that call; TempRef gives it up when the function ends.
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&DefWindowProcW, false));
        HWND made = CreateWindowExW(0, kIsWindowClass, u"", kWSPopup | kWSVisible, 0, 0, 400, 300,
                                    nullptr, nullptr, nullptr, registry.Get());
        // The handle is not checked here. SetUp asserts that WinWindow() is not null right after
        // asking for the windows, so a failed creation ends the test there.
        SetWinWindow(made, true);
    }
};

// A press's changes as the test gives them: each a change word and a point.
class TScriptedPress final : public IPressInput {
public:
    struct TStep {
        uint16_t change;
        TPoint point;
    };
    explicit TScriptedPress(std::vector<TStep> steps) : steps(std::move(steps)) {}
    // Hands out the steps in order, one a call. Past the last step it answers "released" and
    // leaves the point as the caller had it, so a press loop ends even when the script names no
    // release. With the single step {0, (5, 5)}, the first call writes (5, 5) and returns 0, and
    // the second returns kTrackReleased.
    uint16_t NextChange(TPoint* point) override {
        if (next >= steps.size()) return kTrackReleased;
        *point = steps[next].point;
        return steps[next++].change;
    }

private:
    std::vector<TStep> steps;
    size_t next = 0;
};

// The ticks a flash waited until, instead of waiting.
std::vector<uint32_t>& FlashWaits() {
    // The recorder installed in SetUp captures nothing, so the list has to be reachable without
    // the fixture. Being static it outlives a test, which is why SetUp clears it.
    static std::vector<uint32_t> waits;
    return waits;
}

// The fixture puts a container, a window and a platform window around the controls. Tests make
// controls with Add and commands with Command; both note the new object in a list, and TearDown
// releases one reference for each entry. The test bodies therefore use plain pointers and must not
// release them.
class IconSearchTest : public LoomTest {
public:
    void SetUp() override {
        LoomTest::SetUp();
        // The templates live strictly inside the base fixture's lifetime: made after
        // LoomTest::SetUp and reset before LoomTest::TearDown.
        templates = std::make_unique<TProgramTemplates>();
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kIsWindowClass;
        ASSERT_NE(RegisterClassExW(&description), 0);
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(Px(1000), Px(800)));
        // The window gets its platform side from the CIsRootBehavior added below, which is why it
        // is made with the TOwnPlatformSide constructor.
        root = new CWindow(nullptr, 80, CWindow::TOwnPlatformSide{});
        root->SetSizeDirect(TPoint(Px(400), Px(300)));
        desktop->AddSubView(root, nullptr, 0);
        root->SetVisibleOnScreen(true);
        TempRef<IVLUnknown> outer(root->AcquireAggregation(IID_IVLUnknown));
        rootBehavior = new CIsRootBehavior(root, 0, outer.Get());
        rootBehavior->AddTo(root);
        // Gives up the reference that came from new. From here the pointer is borrowed from the
        // root, which keeps the behaviour after AddTo, so it may be used only until the root goes
        // in TearDown.
        rootBehavior->Release();
        rootBehavior->CreateWinWindows(nullptr);
        ASSERT_NE(rootBehavior->WinWindow(), nullptr);
        // Waits recorded by an earlier test in the same process would otherwise be counted in this
        // one.
        FlashWaits().clear();
        // The wait function is shared by all icon buttons, so the former one is kept and put back
        // in TearDown. The replacement notes the tick and returns at once, which lets a flash run
        // without a real delay.
        previousWait =
            CIconControl::ExchangeFlashWait([](uint32_t tick) { FlashWaits().push_back(tick); });
    }
    // Undoes SetUp with the dependants first: the platform window, then the controls, then the
    // commands they refer to, then the root and the container that holds it.
    void TearDown() override {
        CIconControl::ExchangeFlashWait(previousWait);
        // The window is destroyed while the views and behaviours that answer its last messages
        // still exist.
        if (rootBehavior) rootBehavior->DestroyWinWindow(true);
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        for (CCommand* c : commands)
            c->Release();
        root->Release();
        desktop->Release();
        // The platform refuses to unregister a class that still has windows, so this has to come
        // after DestroyWinWindow. A class left behind would make the next test's registration
        // fail.
        UnregisterClassW(kIsWindowClass, nullptr);
        templates.reset();
        LoomTest::TearDown();
    }
    // Places the control, puts it in the root and notes it for release. It returns the type it was
    // given, so callers need no cast. Pass each control once only: a second call would list it
    // twice and TearDown would release it twice.
    template <class C>
    C* Add(C* control, int32_t x, int32_t y, int32_t w, int32_t h) {
        control->SetLocation(TPoint(Px(x), Px(y)));
        control->SetSizeDirect(TPoint(Px(w), Px(h)));
        root->AddSubView(control, nullptr, 0);
        views.push_back(control);
        return control;
    }
    // Makes a command that notes what it is asked to perform. The list owns the reference from new
    // and gives it up after the views have gone.
    CRecordingCommand* Command() {
        auto* command = new CRecordingCommand;
        commands.push_back(command);
        return command;
    }
    // An icon button for the command in the window at (10, 10), 24 by 24.
    CIconControl* Button(CCommand* command, const TValue* onValue = nullptr,
                         uint16_t controlFlags = 0) {
        TResSpec icon;
        icon.id = kTestIcon;
        // Tests that call this repeatedly stack their buttons at one place. That does no harm,
        // because they send the mouse codes to a button directly and no search by position has to
        // choose between them.
        return Add(new CIconControl(nullptr, nullptr, command, onValue, 0, &icon, controlFlags, 0),
                   10, 10, 24, 24);
    }
    // Walks the view's chain of behaviours: null asks for the first, and each one found asks for
    // the next. The class tag is checked before the cast, which is what makes the cast valid. The
    // result is borrowed from the view, and is null when no behaviour of this class is there.
    static CWinIconControl* BehaviourOf(CView* view) {
        for (CViewBehavior* b = view->NextViewBehavior(nullptr); b; b = view->NextViewBehavior(b))
            if (b->IsA(kCWinIconControlClassTag)) return static_cast<CWinIconControl*>(b);
        return nullptr;
    }
    static CWinSearchField* SearchBehaviourOf(CView* view) {
        for (CViewBehavior* b = view->NextViewBehavior(nullptr); b; b = view->NextViewBehavior(b))
            if (b->IsA(kCWinSearchFieldClassTag)) return static_cast<CWinSearchField*>(b);
        return nullptr;
    }
    // Delivers the messages waiting in this thread's queue, including those posted while it runs,
    // and returns when the queue is empty. PeekMessageW does not block, so calling it with nothing
    // waiting is fine. Tests call it before they check effects that may arrive by a posted
    // message.
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }

    std::unique_ptr<TProgramTemplates> templates;
    CContainer* desktop = nullptr;
    CWindow* root = nullptr;
    CIsRootBehavior* rootBehavior = nullptr;
    std::vector<CView*> views;
    std::vector<CCommand*> commands;
    CIconControl::TWaitTill previousWait = nullptr;
};

// Writes a window record followed by an icon button and a search field, reads them back as the
// program would, and checks that the values written arrive in the views made.
TEST_F(IconSearchTest, TheProgramsTemplateFormatsMakeAnIconButtonAndASearchField) {
    // Writes the four edges as left, top, right, bottom, not as a position and a size. The
    // button's 10, 10, 34, 34 thus means 24 by 24, which the size check below relies on. The casts
    // keep the bits of a negative edge.
    const auto frame = [](TTemplateBytes& b, int16_t l, int16_t t, int16_t r, int16_t bottom) {
        b.U16(static_cast<uint16_t>(l)).U16(static_cast<uint16_t>(t));
        b.U16(static_cast<uint16_t>(r)).U16(static_cast<uint16_t>(bottom));
    };
    TTemplateBytes window, icon, search, all;
    window.U16(0).U32(0).U16(1);
    frame(window, 0, 0, 400, 300);
    icon.U16(3).U32(0x7E1B5001); // with the on-value and the control flags
    frame(icon, 10, 10, 34, 34);
    // The 5 is the on-value that OnValue() is expected to answer below, and the last word holds
    // the control flags. The order of the fields is the order in which the format is read, so it
    // must not change.
    icon.U32(0).U16(kTestIcon).U16(5).U16(kIconControlClickOnDown);
    search.U16(1).U32(0x7E1B5002); // with the control flags
    frame(search, 40, 10, 240, 32);
    search.U32(0).U16(kSearchFieldClearButton);
    all.Record(kFmtTemplateWindow, window)
        .Record(kFmtIconControl, icon)
        .Record(kFmtSearchField, search)
        .End();
    // The stream is given the address of the bytes, so nothing may be added to them while it is
    // being read.
    TPtrStream stream(all.bytes.data(), static_cast<int32_t>(all.bytes.size()), false);
    TempRef<CView> made;
    try {
        made.Attach(CView::CreateFromStream(&stream, TResSpec(), nullptr));
    } catch (CException* e) {
        // Exceptions are thrown as counted pointers, so the handler has to release this one. The
        // class tag is printed for every exception, the error code only when the object really is
        // an error exception. ADD_FAILURE does not leave the test, hence the return after it.
        ADD_FAILURE() << std::hex << e->Class()->tag << " "
                      << (e->IsA(kCErrorExceptionClassTag)
                              ? static_cast<CErrorException*>(e)->ErrorCode()
                              : 0);
        e->Release();
        return;
    }
    ASSERT_TRUE(made && made->CanContain());
    auto* container = static_cast<CContainer*>(made.Get());
    CView* button = nullptr;
    CView* field = nullptr;
    // Subviews are counted from 1, so the loop includes SubViewCount() itself.
    for (int32_t i = 1; i <= container->SubViewCount(); ++i) {
        CView* sub = container->Index2SubView(i);
        // The two controls are told apart by the tags written in their records, so the test does
        // not depend on their order in the container.
        if (sub->Tag() == 0x7E1B5001) button = sub;
        if (sub->Tag() == 0x7E1B5002) field = sub;
    }
    ASSERT_TRUE(button && button->IsA(kCIconControlClassTag));
    auto* iconButton = static_cast<CIconControl*>(button);
    EXPECT_EQ(iconButton->Icon().id, kTestIcon);
    ASSERT_NE(iconButton->OnValue(), nullptr);
    EXPECT_EQ(iconButton->OnValue()->GetInt32(), 5);
    EXPECT_EQ(iconButton->ControlFlags() & kIconControlClickOnDown, kIconControlClickOnDown);
    EXPECT_EQ(button->Size().x, Px(24));
    ASSERT_TRUE(field && field->IsA(kCSearchFieldClassTag));
    CWinSearchField* behaviour = SearchBehaviourOf(field);
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->EditText(), nullptr);
    ASSERT_NE(behaviour->ClearButton(), nullptr) << "control flag 0x0800 asks for the button";
    // The record sets no maximum length, so the field has to supply its default.
    EXPECT_EQ(behaviour->EditText()->MaximumLength(), kSearchFieldDefaultMaxLength);
    if (made->IsA(kCWindowClassTag)) static_cast<CWindow*>(made.Get())->CloseWindow(0);
}

// Replays lists of mouse codes on a button, then compares the look it ends with and the number of
// clicks. Only the final look is compared, not the looks on the way.
TEST_F(IconSearchTest, TheButtonLightsPressesAndClicksOnlyWhenReleasedOverIt) {
    struct TCase {
        const char* what;
        std::vector<int32_t> codes;
        int16_t state; // the look at the end
        size_t clicks;
    };
    const TCase cases[] = {
        {"entered", {kIconMouseEntered}, kIconStateLit, 0},
        {"entered and left", {kIconMouseEntered, kIconMouseLeft}, 0, 0},
        {"pressed", {kIconMouseEntered, kIconMousePressed}, kIconStateLit | kIconStatePressed, 0},
        // A press ends the hover (the platform stops its watcher): after the release the
        // button lights again only when the mouse is seen over it anew.
        {"released over it",
         {kIconMouseEntered, kIconMousePressed, kIconMouseReleasedInside},
         0,
         1},
        {"moved out and released",
         {kIconMouseEntered, kIconMousePressed, kIconMouseWentOutside, kIconMouseLeft,
          kIconMouseReleasedOutside},
         0,
         0},
        {"moved out and back in",
         {kIconMouseEntered, kIconMousePressed, kIconMouseWentOutside, kIconMouseBackInside,
          kIconMouseReleasedInside},
         0,
         1},
        {"cancelled", {kIconMouseEntered, kIconMousePressed, kIconMouseCancelled}, 0, 0},
        {"pressed, left and entered again",
         {kIconMouseEntered, kIconMousePressed, kIconMouseReleasedInside, kIconMouseEntered},
         kIconStateLit,
         1},
    };
    // Each case gets its own command and button, so the look and the click count start from
    // nothing.
    for (const TCase& c : cases) {
        CRecordingCommand* command = Command();
        CIconControl* button = Button(command);
        CWinIconControl* behaviour = BehaviourOf(button);
        ASSERT_NE(behaviour, nullptr) << c.what;
        for (int32_t code : c.codes)
            button->WatchMouseInRegion(code, 1);
        EXPECT_EQ(button->State(), c.state) << c.what;
        EXPECT_EQ(behaviour->State(), c.state) << c.what << ": the look reaches the platform";
        EXPECT_EQ(command->performed.size(), c.clicks) << c.what;
        // A case without a click has no flags to look at, and indexing the empty list would be
        // undefined.
        if (!command->performFlags.empty()) {
            EXPECT_EQ(command->performFlags[0], kIconClickPerformFlags) << c.what;
        }
    }
    // With control flag 0x2000 the button-down clicks at once.
    CRecordingCommand* command = Command();
    CIconControl* early = Button(command, nullptr, kIconControlClickOnDown);
    // No release follows, so the one click counted can only come from the button going down.
    early->WatchMouseInRegion(kIconMousePressed, 1);
    EXPECT_EQ(command->performed.size(), 1u);
}

// Feeds TrackPress a scripted press in place of the real mouse. TrackPress reads changes until the
// press ends, passes the steps on to the button and returns the code it ended with, so both the
// code and the button's reaction can be checked.
TEST_F(IconSearchTest, ThePlatformSideReportsAPressStepByStep) {
    struct TCase {
        const char* what;
        std::vector<TScriptedPress::TStep> steps;
        int32_t final;
        size_t clicks;
    };
    // The points are relative to the button, which is 24 by 24: (5, 5) lies inside it and (60, 5)
    // beyond its right edge. In "out and back in" the pointer goes to 60, returns to 5 and is
    // released there, which gives kIconMouseReleasedInside and one click.
    const TPoint in(Px(5), Px(5)), out(Px(60), Px(5));
    const TCase cases[] = {
        {"released inside", {{kTrackReleased, in}}, kIconMouseReleasedInside, 1},
        {"out and back in",
         {{kTrackMoved, out}, {kTrackMoved, in}, {kTrackReleased, in}},
         kIconMouseReleasedInside,
         1},
        {"released outside",
         {{kTrackMoved, out}, {kTrackReleased, out}},
         kIconMouseReleasedOutside,
         0},
        {"escape", {{kTrackCancelled, in}}, kIconMouseCancelled, 0},
    };
    for (const TCase& c : cases) {
        CRecordingCommand* command = Command();
        CIconControl* button = Button(command);
        CWinIconControl* behaviour = BehaviourOf(button);
        ASSERT_NE(behaviour, nullptr);
        TScriptedPress press(c.steps);
        EXPECT_EQ(behaviour->TrackPress(&press, 1), c.final) << c.what;
        EXPECT_EQ(command->performed.size(), c.clicks) << c.what;
        EXPECT_EQ(button->State() & kIconStatePressed, 0) << c.what << ": the pressed look goes";
        // The tracking bits are kept apart from the look, so a press could leave one set while the
        // other was already clean.
        EXPECT_EQ(button->Tracking() & kIconTrackDown, 0) << c.what;
    }
}

// All steps work on one button, and each value meets the state the one before it left. The order
// of the cases is therefore part of the test.
TEST_F(IconSearchTest, AValueOnItsOnValueTurnsTheButtonOnAndOthersOff) {
    CRecordingCommand* command = Command();
    const TValue three(kTypeInt16, uintptr_t{3});
    CIconControl* button = Button(command, &three);
    // Without an off-value: the on-value turns it on, any other value off.
    struct TCase {
        TValue value;
        bool on;
    };
    TempRef<CStr> text(new CStr(u"3"));
    // Runs on, off, on, off. The repeated 3 makes sure the button is on before the empty value, so
    // that the last case shows a real change.
    const TCase alone[] = {
        {TValue(kTypeInt16, uintptr_t{3}), true},
        {TValue(kTypeInt16, uintptr_t{4}), false},
        {TValue(kTypeInt16, uintptr_t{3}), true},
        {TValue(), false},
    };
    for (const TCase& c : alone) {
        EXPECT_EQ(button->SetValue(&c.value, nullptr), 0);
        EXPECT_EQ((button->Tracking() & kIconTrackOn) != 0, c.on) << c.value.GetInt32();
    }
    // With an off-value, a value of another type that converts to one of them counts as it;
    // one that converts to neither leaves the button as it was.
    const TValue seven(kTypeInt16, uintptr_t{7});
    button->SetOffValue(&seven);
    // The values are 32-bit while the button's own are 16-bit, so each has to be converted before
    // it is compared. Each 9 follows a different state, once on and once off, to show that it
    // changes neither. The text "3" comes last and turns the button on again, which the property
    // check below needs.
    const TCase both[] = {
        {TValue(kTypeInt32, uintptr_t{3}), true},
        {TValue(kTypeInt32, uintptr_t{9}), true}, // neither: stays on
        {TValue(kTypeInt32, uintptr_t{7}), false},
        {TValue(kTypeInt32, uintptr_t{9}), false}, // neither: stays off
        {TValue(text.Get(), kCStrClassTag), true},
    };
    for (const TCase& c : both) {
        EXPECT_EQ(button->SetValue(&c.value, nullptr), 0);
        EXPECT_EQ((button->Tracking() & kIconTrackOn) != 0, c.on);
    }
    // The value it answers is the one it stands for now.
    TValue now;
    // The button is on after the last case, so it answers its on-value 3 and not the off-value 7.
    EXPECT_EQ(button->GetProperty(kPropControlValue, &now, nullptr, false), 0);
    EXPECT_EQ(now.GetInt32(), 3);
    // A click performs the command with the on-value.
    button->Click(0, 1, 0);
    ASSERT_EQ(command->performed.size(), 1u);
    // A button without either value takes none.
    CIconControl* plain = Button(Command());
    EXPECT_EQ(plain->SetValue(&three, nullptr), kStatusBadParameter);
}

// Follows two counters through three messages: the flashes waited for and the clicks performed.
// The press takes both from 0 to 1; the query and the refused press must leave them there.
TEST_F(IconSearchTest, APressByMessageFlashesThenClicksAndAnUnavailableButtonRefuses) {
    CRecordingCommand* command = Command();
    CIconControl* button = Button(command);
    std::vector<int16_t> looks;
    TMessage press(kMsgPressButton, nullptr);
    EXPECT_EQ(button->Press(&press), 0);
    ASSERT_EQ(FlashWaits().size(), 1u) << "the flash waited once, for its moment";
    EXPECT_EQ(command->performed.size(), 1u);
    EXPECT_EQ(button->State() & kIconStatePressed, 0) << "the look it had comes back";
    // A query answers without a flash or a click.
    TMessage query(kMsgPressButton | kMsgQueryBit, nullptr);
    EXPECT_EQ(button->Press(&query), 0);
    EXPECT_EQ(command->performed.size(), 1u);
    // Unavailable: refused.
    command->available = 0;
    // Changing the command's field tells the button nothing by itself. Setup makes the button ask
    // the command again, and only then does its state show that it is unavailable.
    button->Setup(0);
    EXPECT_NE(button->State() & kIconStateUnavailable, 0);
    EXPECT_EQ(button->Press(&press), kStatusNotAvailable);
    EXPECT_EQ(command->performed.size(), 1u);
    EXPECT_EQ(FlashWaits().size(), 1u);
}

TEST_F(IconSearchTest, AClickWithModifiersOrSeveralClicksSendsThemAsItsValue) {
    // Notes the value that comes with each click and its type, and can be made to fail. A missing
    // value is noted as 0xFFFFFFFF with type 0, so it cannot be taken for a value whose payload is
    // zero.
    struct TCountingCommand final : CCommand {
        int32_t Perform(CObject*, const TValue* parameter, int16_t, uint16_t) override {
            values.push_back(parameter ? static_cast<uint32_t>(parameter->payload) : 0xFFFFFFFFu);
            types.push_back(parameter ? parameter->Type() : 0);
            // Throws only after the call has been noted, so a failed click still appears in the
            // lists.
            if (fail) ThrowError(kStatusBadParameter);
            return 0;
        }
        int32_t Available(CObject*) override { return 1; }
        std::vector<uint32_t> values;
        std::vector<uint32_t> types;
        bool fail = false;
    };
    auto* command = new TCountingCommand;
    // Command() makes only recording commands, so this one is put in the list by hand for TearDown
    // to release.
    commands.push_back(command);
    CIconControl* button = Button(command);
    button->Click(0, 1, 0);
    // The three arguments are packed one to a byte, the first highest: 1 << 16 | 2 << 8 | 0x04
    // gives 0x010204. The click before it, with 0, 1, 0, counts as plain and sends no value at all
    // rather than 0x000100.
    button->Click(1, 2, 0x04);
    ASSERT_EQ(command->values.size(), 2u);
    EXPECT_EQ(command->values[0], 0xFFFFFFFFu) << "a plain click sends no value";
    EXPECT_EQ(command->types[1], kTypeIconClick);
    EXPECT_EQ(command->values[1], 0x010204u);
    // A failing command is reported after the look was brought up to date.
    command->fail = true;
    // A release clicks only as the end of a press, so the button has to be entered and pressed
    // before the failing release is sent.
    button->WatchMouseInRegion(kIconMouseEntered, 1);
    button->WatchMouseInRegion(kIconMousePressed, 1);
    bool thrown = false;
    // The command's exception passes through the button to whoever sent the mouse code. The check
    // after the handler shows that the pressed look had gone even so.
    try {
        button->WatchMouseInRegion(kIconMouseReleasedInside, 1);
    } catch (CException* e) {
        thrown = true;
        e->Release();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(button->State() & kIconStatePressed, 0);
}

// A stand-alone menu that records where it was shown.
class XRecordingMenu final : public Sorvex::ISorvexStandaloneMenu {
public:
    // Answers for the menu interface and the base interface and returns null for others. Each
    // pointer handed out carries a reference that the caller has to release.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == Sorvex::IID_ISorvexStandaloneMenu) && !(iid == IID_IVLUnknown)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    // Counts but does not delete, because the test keeps the menu on its stack; reaching zero has
    // no effect.
    int32_t Release() override { return --refs; }
    // Notes the view and the point and reports success without showing anything, so the test does
    // not stop in a menu's own message loop.
    bool PopUp(CView* view, uint8_t, const ::TPoint& where) override {
        shownIn = view;
        at = where;
        return true;
    }
    // Refuses and notes nothing, so a menu opened this way would leave shownIn null and fail the
    // test.
    bool PopUpTemporarily(CView*, uint8_t, const ::TPoint&, int32_t) override { return false; }
    int32_t refs = 1;
    CView* shownIn = nullptr;
    ::TPoint at;
};

// An icon button that offers a menu.
class CMenuButton final : public CIconControl {
public:
    using CIconControl::CIconControl;
    // Answers the menu property only while a menu is set; every other request, and this one
    // without a menu, goes to the plain button. The test can thus take the menu away from a live
    // button by setting the pointer to null.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropIconControlMenu && menu) {
            out->Set(menu);
            return 0;
        }
        return CIconControl::GetProperty(tag, out, parameter, flag);
    }
    XRecordingMenu* menu = nullptr;
};

TEST_F(IconSearchTest, AHeldPressOnAButtonWithAMenuOpensItBelowTheButton) {
    XRecordingMenu menu;
    CRecordingCommand* command = Command();
    // Has to be set before the button is made, since it decides which platform behaviour the
    // button gets. 0x0008 is bit 3.
    command->state = 0x0008; // the command's button has a menu
    TResSpec icon;
    icon.id = kTestIcon;
    auto* button =
        Add(new CMenuButton(nullptr, nullptr, command, nullptr, 0, &icon, 0, 0), 10, 10, 24, 24);
    button->menu = &menu;
    CViewBehavior* found = nullptr;
    for (CViewBehavior* b = button->NextViewBehavior(nullptr); b; b = button->NextViewBehavior(b))
        if (b->IsA(kCWinIconWithMenuControlClassTag)) found = b;
    ASSERT_NE(found, nullptr) << "a command state with bit 3 makes the menu button";
    auto* behaviour = static_cast<CWinIconWithMenuControl*>(found);
    // Held past the deadline (the press began long ago): the menu opens, and the press ends as
    // cancelled, without a click.
    TScriptedPress held({{0, TPoint(Px(5), Px(5))}});
    // The script has a single step and would answer "released" next, which on a plain button is a
    // click. The result "cancelled" shows that the menu opened before that release was taken.
    EXPECT_EQ(behaviour->TrackPress(&held, 1), kIconMouseCancelled);
    EXPECT_EQ(menu.shownIn, button);
    // The point is relative to the button: its height of 24 plus the gap, without the 10 at which
    // the button lies in the window.
    EXPECT_EQ(menu.at.y, Px(24) + IntToFixed(kIconMenuGap));
    EXPECT_TRUE(command->performed.empty());
    // Without a menu the press ends as a plain button's does.
    button->menu = nullptr;
    // Starts with the same step as the held press and then releases. With no menu to open, the
    // long hold makes no difference and the release clicks.
    TScriptedPress quick({{0, TPoint(Px(5), Px(5))}, {kTrackReleased, TPoint(Px(5), Px(5))}});
    EXPECT_EQ(behaviour->TrackPress(&quick, 1), kIconMouseReleasedInside);
    EXPECT_EQ(command->performed.size(), 1u);
}

TEST_F(IconSearchTest, TheButtonsSizeHoldsItsFrameAndTheSkinsInsetsUnlessTheyLieOutside) {
    // With the lit look the frame is a push button around the 9 x 9 icon: no insets.
    CIconControl* themed = Button(Command());
    ASSERT_NE(BehaviourOf(themed), nullptr);
    int32_t w = 0;
    int32_t h = 0;
    // The frame depends on the theme in use, so the expected size is asked for instead of being
    // written down. The check that it exceeds 9 makes sure that a frame was really added to the
    // icon.
    Sorvex::Win::TButtonSkin::ThemedFrameSize(9, 9, &w, &h);
    EXPECT_GT(w, 9);
    TLayoutPB framed;
    themed->DispatchDesiredSizeSelf(&framed);
    EXPECT_EQ(framed.desired, TPoint(Px(w), Px(h)));
    // Without it the program's skin draws its 16 x 16 frame pictures only when the button is
    // lit or pressed: the icon's size, the frame in the insets ((16 - 9) / 2 - 1 a side).
    CIconControl* button = Button(Command(), nullptr, kIconControlNoHotLook);
    CWinIconControl* behaviour = BehaviourOf(button);
    ASSERT_NE(behaviour, nullptr);
    ASSERT_NE(behaviour->IconModel(), nullptr);
    TLayoutPB inside;
    button->DispatchDesiredSizeSelf(&inside);
    // Worked in whole numbers: (16 - 9) / 2 is 3, less 1 is 2 a side, so the width is 9 + 2 * 2 =
    // 13.
    EXPECT_EQ(inside.desired.x, Px(9 + 2 * 2));
    const TValue yes(kTypeBoolean, uintptr_t{1});
    // With the insets outside, the same 2 pixels leave the desired size, which falls from 13 to 9,
    // and show up in the bounds, whose left edge becomes -2.
    EXPECT_EQ(behaviour->SetProperty(kPropIconInsetsOutside, &yes, nullptr), 0);
    TLayoutPB outside;
    button->DispatchDesiredSizeSelf(&outside);
    EXPECT_EQ(outside.desired.x, Px(9));
    TRect bounds;
    button->DispatchSizeInfo(CView::kSizeBounds, &bounds);
    EXPECT_EQ(bounds.left, -Px(2)) << "the area reaches out";
    // The same state again does not redraw; another does.
    behaviour->SetState(0);
    EXPECT_EQ(behaviour->State(), 0);
}

// A command whose value is an icon (a resource specification), a text or nothing.
class CIconValueCommand final : public CRecordingCommand {
public:
    // The base class fills in the information first, so that its own value cannot replace the icon
    // value. The caller's value pointer may be null when no value is wanted, and without an icon
    // value the base class's answer stands.
    void GetInfo(CObject* context, TCommandInfo* info) override {
        CRecordingCommand::GetInfo(context, info);
        if (info->value && iconValue) *info->value = *iconValue;
    }
    // Borrowed: the value has to stay alive for as long as a view may ask the command for it.
    const TValue* iconValue = nullptr;
};

// Gives the view a command whose value is an icon, a text or nothing. Only the icon may produce a
// picture; the other two leave the view empty but still available, since availability comes from
// the command and not from its value.
TEST_F(IconSearchTest, ADynamicIconViewShowsTheIconItsCommandsValueNames) {
    TResSpec mark;
    mark.id = kTestIcon;
    const TValue spec(kTypeResSpec, &mark, static_cast<int16_t>(sizeof mark), false);
    TempRef<CStr> words(new CStr(u"not an icon"));
    const TValue text(words.Get(), kCStrClassTag);
    struct TCase {
        const char* what;
        const TValue* value;
        bool icon;
    };
    const TCase cases[] = {
        {"an icon", &spec, true}, {"a text", &text, false}, {"none", nullptr, false}};
    for (const TCase& c : cases) {
        auto* command = new CIconValueCommand;
        commands.push_back(command);
        command->iconValue = c.value;
        auto* view = Add(new CDynamicIconView(nullptr, nullptr, nullptr, 0, command, 0, nullptr,
                                              nullptr, nullptr, 0, 0, nullptr),
                         10, 10, 16, 16);
        ASSERT_NE(view->Impl(), nullptr);
        // The view is made without an icon of its own. Setup is what makes it ask the command and
        // take up the icon named by the value.
        view->Setup(0);
        CWinIconViewImpl* behaviour = nullptr;
        for (CViewBehavior* b = view->NextViewBehavior(nullptr); b; b = view->NextViewBehavior(b))
            if (b->IsA(kCWinIconViewImplClassTag)) behaviour = static_cast<CWinIconViewImpl*>(b);
        ASSERT_NE(behaviour, nullptr);
        // Checked on both sides: the platform behaviour has a picture to draw, and the view knows
        // the icon's number, exactly when the value names an icon.
        EXPECT_EQ(behaviour->IconModel() != nullptr, c.icon) << c.what;
        EXPECT_EQ(view->Icon().id != 0, c.icon) << c.what;
        EXPECT_EQ(view->ControlFlags() & kControlUnavailable, 0) << c.what;
    }
    // A command that is not available leaves the view unavailable.
    CRecordingCommand* command = Command();
    command->available = 0;
    auto* view = Add(new CDynamicIconView(nullptr, nullptr, nullptr, 0, command, 0, nullptr,
                                          nullptr, nullptr, 0, 0, nullptr),
                     10, 30, 16, 16);
    view->Setup(0);
    EXPECT_NE(view->ControlFlags() & kControlUnavailable, 0);
}

// ---- the search field ----

// A search field in the window at (10, 50), 200 by 22, for the command.
CSearchField* MakeField(IconSearchTest& test, CCommand* command, uint16_t flags,
                        const char16_t* title = nullptr) {
    // A null title gives a null cue. The local reference ends when the function returns, so the
    // field has to keep what it needs of the text itself.
    TempRef<CStr> cue(title ? new CStr(title) : nullptr);
    auto* field =
        new CSearchField(nullptr, nullptr, nullptr, 0, command, 0, nullptr, nullptr, cue.Get(),
                         kSearchFieldDefaultMaxLength, 0, 0, flags, 0, nullptr);
    return test.Add(field, 10, 50, 200, 22);
}

// Follows the field's parts down to the window the user types in: the search behaviour, its entry
// view, that view's platform side and its proxy. A missing part gives null, which callers have to
// check before sending messages. The casts are not checked by tag and hold only while the entry's
// platform side is a CWinEditText.
HWND EntryWindow(CSearchField* field) {
    CWinSearchField* behaviour = IconSearchTest::SearchBehaviourOf(field);
    if (!behaviour || !behaviour->EditText()) return nullptr;
    auto* text =
        static_cast<CWinEditText*>(static_cast<ITextEditImpl*>(behaviour->EditText()->Impl()));
    return text && text->Proxy() ? text->Proxy()->TextWindow() : nullptr;
}

TEST_F(IconSearchTest, TheFieldsEntryAndClearButtonShareItsWidth) {
    CSearchField* plain = MakeField(*this, Command(), 0);
    CWinSearchField* alone = SearchBehaviourOf(plain);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->ClearButton(), nullptr);
    EXPECT_EQ(alone->EditText()->Size().x, Px(200)) << "without a button the entry takes it all";
    CSearchField* field = MakeField(*this, Command(), kSearchFieldClearButton);
    CWinSearchField* both = SearchBehaviourOf(field);
    ASSERT_NE(both->ClearButton(), nullptr);
    TLayoutPB button;
    both->ClearButton()->DispatchDesiredSizeSelf(&button);
    // The button's width comes from its own layout, so it is measured and not assumed. The entry
    // gets what is left of the 200, and the button is centred in the height of 22.
    const Fixed bw = button.desired.x;
    EXPECT_EQ(both->ClearButton()->Location().x, Px(200) - bw);
    EXPECT_EQ(both->ClearButton()->Location().y, (Px(22) - button.desired.y) / 2);
    EXPECT_EQ(both->EditText()->Size().x, Px(200) - bw);
    // Resized, the parts follow.
    field->Resize(Px(10), Px(50), Px(310), Px(72), 0);
    // Resize takes edges: 10 to 310 makes the field 300 wide, and 50 to 72 keeps it 22 high. The
    // button keeps its width and moves right by 100; the entry takes up the extra 100.
    EXPECT_EQ(both->ClearButton()->Location().x, Px(300) - bw);
    EXPECT_EQ(both->EditText()->Size().x, Px(300) - bw);
}

// Types "abc" into two fields that differ only in the flag for sending every change, then presses
// Return in both.
TEST_F(IconSearchTest, TypingSendsTheTextOnEveryChangeOrOnReturn) {
    struct TCase {
        const char* what;
        uint16_t flags;
        std::vector<std::string> afterTyping;
    };
    const TCase cases[] = {
        {"on every change", kSearchFieldSendEveryChange, {"a", "ab", "abc"}},
        {"on Return only", 0, {}},
    };
    for (const TCase& c : cases) {
        CRecordingCommand* command = Command();
        CSearchField* field = MakeField(*this, command, c.flags);
        HWND entry = EntryWindow(field);
        ASSERT_NE(entry, nullptr) << c.what;
        for (char16_t ch : std::u16string(u"abc")) {
            // The character goes straight to the entry's window procedure, so no keyboard focus is
            // needed. Draining after each one lets the field finish with "a" before "b" arrives,
            // which gives the separate values "a", "ab" and "abc".
            SendMessageW(entry, kWMChar, ch, 0);
            Drain();
        }
        // Compares the whole list, so a value sent twice, or one sent without the flag, fails
        // here.
        EXPECT_EQ(command->performed, c.afterTyping) << c.what;
        EXPECT_EQ(field->Text().ToUTF8(), "abc") << c.what;
        TValue value;
        EXPECT_EQ(field->GetProperty(kPropControlValue, &value, nullptr, false), 0);
        TempRef<CStr> answered(value.AcquireStr());
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->ToUTF8(), "abc") << c.what;
        // Return sends the text.
        CEditText* edit = SearchBehaviourOf(field)->EditText();
        // Return goes to the entry's platform side as a key event and not as a character message.
        // The answer 1 means that the key was used.
        EXPECT_EQ(edit->Impl()->HandleKeyEvent(0, kKeyReturn, 0, nullptr, nullptr), 1);
        Drain();
        // Stops the test before back() is called on an empty list, which would be undefined. Only
        // the last value is compared afterwards, because the first case already has three.
        ASSERT_FALSE(command->performed.empty()) << c.what;
        EXPECT_EQ(command->performed.back(), "abc") << c.what;
    }
}

TEST_F(IconSearchTest, TheClearButtonEmptiesTheFieldAndSendsAnEmptyValueOnce) {
    CRecordingCommand* command = Command();
    CSearchField* field = MakeField(*this, command, kSearchFieldClearButton);
    CWinSearchField* behaviour = SearchBehaviourOf(field);
    const CStr typed(u"report");
    // The interface pointer comes with a reference, which TempRef takes over and releases at the
    // end of the test.
    TempRef<ISorvexBasicTextAccess> access(
        static_cast<ISorvexBasicTextAccess*>(field->AcquireInterface(IID_ISorvexBasicTextAccess)));
    ASSERT_TRUE(access);
    access->SetText(&typed, nullptr);
    EXPECT_EQ(field->Text().ToUTF8(), "report");
    // Setting the text may itself have performed the command, so the clicks are counted from here.
    const size_t before = command->performed.size();
    // A query of the clear message changes nothing.
    TMessage query(kMsgSearchFieldClearSent | kMsgQueryBit, nullptr);
    EXPECT_EQ(behaviour->ClearMessage(&query), 0);
    EXPECT_EQ(field->Text().ToUTF8(), "report");
    // The button's click: the field is empty and the command got the empty value once.
    behaviour->ClearButton()->Click(0, 1, 0);
    Drain();
    EXPECT_TRUE(field->Text().IsEmpty());
    ASSERT_EQ(command->performed.size(), before + 1);
    EXPECT_EQ(command->performed.back(), "");
    TValue value;
    field->GetProperty(kPropControlValue, &value, nullptr, false);
    TempRef<CStr> answered(value.AcquireStr());
    // The cleared field still answers with a text, an empty one, and not with no value.
    ASSERT_TRUE(answered);
    EXPECT_TRUE(answered->IsEmpty());
}

TEST_F(IconSearchTest, TheFieldFollowsItsCommandsAvailabilityAndShowsItsTitleAsCue) {
    CRecordingCommand* command = Command();
    CSearchField* field = MakeField(*this, command, 0, u"Search functions");
    // The field is set up once while the command is available and again after it is not, so the
    // flag is seen to change and not just to be set from the start.
    field->Setup(0);
    EXPECT_EQ(field->ControlFlags() & kControlUnavailable, 0);
    command->available = 0;
    field->Setup(0);
    EXPECT_NE(field->ControlFlags() & kControlUnavailable, 0);
    // The title is the entry's cue text once the field was laid out in the window.
    HWND entry = EntryWindow(field);
    ASSERT_NE(entry, nullptr);
    // A new width, 10 to 250, makes the field lay out its parts again, by which time the cue has
    // reached the entry.
    field->Resize(Px(10), Px(50), Px(250), Px(72), 0);
    char16_t cue[64] = {};
    // The last argument is the buffer's size in characters, not bytes. The title has 16
    // characters, so it fits with its end mark in 64.
    SendMessageW(entry, kEMGetCueBanner, reinterpret_cast<WPARAM>(cue), 64);
    EXPECT_EQ(std::u16string(cue), u"Search functions");
}

} // namespace

} // namespace WinIconSearchTests
