// The quick typer's keyboard and mouse driver: while active it takes the keys (and the right
// button) from the windows and edits the typed key; Return, Escape and the space end the typing
// and give the text its input context back; shortcuts and keys without characters are
// swallowed; only one driver is active at a time.
#include "desktop/services/quick_typing_driver.h"

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/class_list.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/event_source.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/tests/window_test_support.h"
#include "host/window/window_calls.h"
#include "text/editing/quick_typer_state.h"
#include "ui/views/view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Sorvex::IIMClient;
using Sorvex::IIMContext;
using Sorvex::TIMReplacement;
using Sorvex::Win::XQTWinDriver;

// A text that applies the compositions and keeps what was committed and the context it was
// given back.
class XDriverClient final : public IIMClient {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == Sorvex::IID_IIMClient) && !(iid == IID_IVLUnknown)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    // The view with a reference, as a text's client gives it.
    CView* AcquireView() override {
        if (view) view->AddRef();
        return view;
    }
    bool UpdateComposition(const TIMReplacement* r, int32_t count,
                           int32_t committedCount) override {
        for (int32_t i = count - 1; i >= 0; --i)
            composition.replace(static_cast<size_t>(r[i].startOffset),
                                static_cast<size_t>(r[i].endOffset - r[i].startOffset),
                                std::u16string(r[i].chars, static_cast<size_t>(r[i].count)));
        if (committedCount > 0) {
            committed += composition.substr(0, static_cast<size_t>(committedCount));
            composition.erase(0, static_cast<size_t>(committedCount));
        }
        return true;
    }
    void SetRevealRange(int32_t, int32_t) override {}
    void StyleAt(RStyle*, int32_t) override {}
    int32_t CaretGeometry(int32_t, float*, float*, float*, float*, float*) override { return -1; }
    // Points left of x = 50 lie in the composition, one character every 10 pixels.
    int32_t OffsetFromPoint(float x, float, bool, int32_t* offset, int32_t* second) override {
        if (second) *second = 0;
        if (!view || x >= 50) return 2;
        if (offset) *offset = static_cast<int32_t>(x) / 10;
        return 0;
    }
    void SetContext(IIMContext* given) override {
        ++contextsGiven;
        context = given;
    }

    int32_t refs = 1;
    CView* view = nullptr; // not counted
    std::u16string composition;
    std::u16string committed;
    IIMContext* context = nullptr;
    int contextsGiven = 0;
};

// The context the text had before quick typing.
class XInnerContext final : public Sorvex::XBase<Sorvex::TInterfaceList<IIMContext>> {
public:
    void Activate() override {}
    void CloseCandidateList() override {}
    void EndComposition(bool) override {}
    void Reserved() override {}
    bool ClauseInfo(int32_t, int32_t*, int32_t*, int32_t*) override { return false; }
    int32_t CursorOffset() override { return -1; }
};

std::string Utf8(const std::u16string& text) {
    return CStr(text.c_str()).ToUTF8();
}

class QuickTypingDriver : public WindowTest::TWindowTest {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        TWindowTest::SetUp();
        window = Make('W', kWSVisible, 0, 0, 100, 100);
        SetFocus(window);
        Take();
        inner = new XInnerContext;
        driver = new XQTWinDriver(&client, inner);
        driver->Activate();
    }
    void TearDown() override {
        driver->Release();
        inner->Release();
        EXPECT_EQ(XQTWinDriver::Active(), nullptr) << "the driver's hooks went with it";
        EXPECT_EQ(client.refs, 1);
        TWindowTest::TearDown();
        ResetHostKeyboardState();
        CClassList::ShutDown();
    }
    // The messages that reach the window, as the main loop takes them.
    std::vector<MSG> Take() {
        std::vector<MSG> taken;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            if (message.message != kWMPaint && message.hwnd) taken.push_back(message);
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return taken;
    }
    void Press(uint8_t key) {
        source.KeyDown(key);
        source.KeyUp(key);
    }
    std::string Key() const { return Utf8(driver->State()->Key()); }

    THostEventSource source{HostMainQueue()};
    HWND window = nullptr;
    XDriverClient client;
    XInnerContext* inner = nullptr;
    XQTWinDriver* driver = nullptr;
};

TEST_F(QuickTypingDriver, TypesTheKeyAndCommitsWithReturn) {
    for (uint8_t key : {uint8_t('A'), uint8_t('B'), kVKLeft, uint8_t('X')})
        Press(key);
    EXPECT_TRUE(Take().empty()) << "the keys went to the typing, not to the window";
    EXPECT_EQ(Key(), "axb");
    EXPECT_EQ(Utf8(client.composition), "axb");

    Press(kVKReturn);
    Take();
    EXPECT_EQ(Utf8(client.committed), "axb");
    EXPECT_EQ(client.contextsGiven, 1);
    EXPECT_EQ(client.context, inner) << "the text has its earlier context back";
    EXPECT_EQ(XQTWinDriver::Active(), nullptr);
    // The hooks are gone: the next key reaches the window.
    source.KeyDown('Q');
    const auto taken = Take();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken[0].message, kWMKeyDown);
}

TEST_F(QuickTypingDriver, EscapeAndBackspaceOnAnEmptyKeyCancel) {
    Press('A');
    Press(kVKEscape);
    Take();
    EXPECT_EQ(Utf8(client.committed), "") << "a cancelled key inserts nothing";
    EXPECT_EQ(client.contextsGiven, 1);

    driver->Activate();
    Press('A');
    Press(kVKBack); // deletes the a
    Take();
    EXPECT_EQ(client.contextsGiven, 1);
    Press(kVKBack); // on the empty key: cancels
    Take();
    EXPECT_EQ(client.contextsGiven, 2);
    EXPECT_EQ(Utf8(client.committed), "");
}

TEST_F(QuickTypingDriver, TheSpaceCommitsOnlyAtTheEnd) {
    Press('A');
    Press('B');
    Press(kVKLeft);
    Press(kVKSpace); // the caret inside the key: only the beep
    Take();
    EXPECT_EQ(Key(), "ab");
    EXPECT_EQ(client.contextsGiven, 0);
    Press(kVKRight);
    Press(kVKSpace);
    const auto taken = Take();
    EXPECT_EQ(Utf8(client.committed), "ab");
    bool spaceReached = false;
    for (const MSG& m : taken)
        if (m.message == kWMChar && m.wParam == u' ' && m.hwnd == window) spaceReached = true;
    EXPECT_TRUE(spaceReached) << "the space itself reaches the text after the committed key";
}

TEST_F(QuickTypingDriver, ShortcutsAndKeysWithoutCharactersAreSwallowed) {
    Press('A');
    Take();
    SetHostModifierKeys(kModifierControl);
    Press('C'); // Control+C copies nothing while typing
    EXPECT_TRUE(Take().empty());
    SetHostModifierKeys(0);
    Press(kVKUp);
    Press(kVKF1 + 4);
    source.MouseButton(reinterpret_cast<uintptr_t>(window), THostMouseButton::kRight, true, {5, 5});
    source.MouseButton(reinterpret_cast<uintptr_t>(window), THostMouseButton::kRight, false,
                       {5, 5});
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Key(), "a");
}

TEST_F(QuickTypingDriver, TypesTheTextTheKeyboardGaveForAKey) {
    // A character of no key of the layout, and a dead key that did not combine: both units of
    // that key, in order.
    source.KeyDownWithText(kVKPacket, u"\u00e9");
    source.KeyDownWithText('E', u"\u00b4e");
    source.KeyDownWithText('Q', u""); // a key the input method kept
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Key(), "\u00e9\u00b4e");
}

TEST_F(QuickTypingDriver, ClicksInTheCompositionPlaceAndExtendTheCaret) {
    TempRef<CView> view(new CView);
    client.view = view.Get();
    for (uint8_t key : {uint8_t('A'), uint8_t('B'), uint8_t('C'), uint8_t('D')})
        Press(key);
    Take();
    const auto button = [&](bool down, int32_t x, bool right = false) {
        source.MouseButton(reinterpret_cast<uintptr_t>(window),
                           right ? THostMouseButton::kRight : THostMouseButton::kLeft, down,
                           {x, 5});
    };
    button(true, 12); // offset 1
    button(false, 12);
    EXPECT_TRUE(Take().empty()) << "a click into the composition stays with the typing";
    EXPECT_EQ(driver->State()->Caret(), 1);
    SetHostModifierKeys(kModifierShift);
    button(true, 33); // Shift+click: the selection from 1 to 3
    Take();
    SetHostModifierKeys(0);
    button(false, 33);
    Take();
    EXPECT_EQ(driver->State()->Anchor(), 1);
    EXPECT_EQ(driver->State()->Caret(), 3);
    button(true, 5); // a drag from 0 to 2 while the button is held
    source.MouseMove(reinterpret_cast<uintptr_t>(window), {25, 5});
    Take(); // the move is taken while the button is down
    button(false, 25);
    Take();
    EXPECT_EQ(driver->State()->Anchor(), 0);
    EXPECT_EQ(driver->State()->Caret(), 2);
    button(true, 5, true); // the right button is swallowed
    button(false, 5, true);
    EXPECT_TRUE(Take().empty());
    button(true, 80); // outside: the window has the click
    button(false, 80);
    bool reached = false;
    for (const MSG& m : Take())
        if (m.message == kWMLButtonDown) reached = true;
    EXPECT_TRUE(reached);
    client.view = nullptr;
}

TEST_F(QuickTypingDriver, OnlyOneDriverIsActive) {
    XDriverClient other;
    TempRef<XQTWinDriver> second(new XQTWinDriver(&other, nullptr));
    EXPECT_ERROR_STATUS(second->Activate(), static_cast<int32_t>(0x8003B018));
    EXPECT_EQ(XQTWinDriver::Active(), driver);
    EXPECT_ERROR_STATUS(XQTWinDriver(nullptr, nullptr), static_cast<int32_t>(0x80041018));
}

} // namespace
