// Dialogs from templates in memory: their size from the dialog base units, the keyboard
// interface (Tab and Shift+Tab over tab stops, arrows within a group, Enter and Escape as
// commands, controls that want keys keep them), message-filter hooks, the modal loop with its
// idle notice, and templates that are cut short or unknown.
#include <string_view>

#include "host/messages/event_source.h"
#include "host/input/keyboard_state.h"
#include "host/messages/message_queue.h"
#include "host/input/virtual_keys.h"
#include "host/window/controls/control_messages.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/screens.h"
#include "host/window/window_fonts.h"
#include "host/window/window_manager.h"
#include "host/window/window_state.h"
#include "host/tests/window_test_support.h"

using namespace WindowTest;

namespace {

struct TControl {
    uint32_t style;
    uint32_t id;
};

constexpr uint32_t kDialogStyle = kWSPopup | kWSCaption | kWSSysMenu | kDSModalFrame;

// The font a template names (no points: none), and whether the template is the extended form.
struct TTemplateFontSpec {
    uint16_t points = 8;
    std::u16string face = u"MS Shell Dlg";
    uint16_t weight = 0;
    uint8_t italic = 0;
};

std::vector<uint8_t> MakeTemplate(uint32_t style, const std::u16string& controlClass,
                                  const std::vector<TControl>& controls,
                                  const TTemplateFontSpec& font = {}, bool extended = false) {
    TTemplateWriter w;
    if (font.points) style |= kDSSetFont;
    if (extended) {
        w.Word(1);
        w.Word(0xFFFF);
        w.Dword(0x1234); // help id
        w.Dword(0);
        w.Dword(style);
    } else {
        w.Dword(style);
        w.Dword(0);
    }
    w.Word(static_cast<uint16_t>(controls.size()));
    for (int16_t v : {10, 20, 200, 100})
        w.Word(static_cast<uint16_t>(v));
    w.Word(0); // no menu
    w.Word(0); // the dialog class
    w.String(u"Options");
    if (font.points) {
        w.Word(font.points);
        if (extended) {
            w.Word(font.weight);
            w.bytes.push_back(font.italic);
            w.bytes.push_back(1); // character set
        }
        w.String(font.face);
    }
    int16_t y = 4;
    for (const auto& control : controls) {
        w.Align();
        if (extended) {
            w.Dword(0); // help id
            w.Dword(0);
            w.Dword(control.style | kWSChild | kWSVisible);
        } else {
            w.Dword(control.style | kWSChild | kWSVisible);
            w.Dword(0);
        }
        for (int16_t v : {int16_t{4}, y, int16_t{60}, int16_t{12}})
            w.Word(static_cast<uint16_t>(v));
        y = static_cast<int16_t>(y + 14);
        if (extended)
            w.Dword(control.id);
        else
            w.Word(static_cast<uint16_t>(control.id));
        w.String(controlClass);
        w.Word(0); // no title
        w.Word(0); // no creation data
    }
    return w.bytes;
}

std::vector<int32_t>& Commands() {
    static std::vector<int32_t> commands;
    return commands;
}

intptr_t RecordingDialog(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
    if (message == kWMInitDialog) return 1;
    if (message == kWMCommand) {
        Commands().push_back(LowWord(wParam));
        if (GetWindowLongPtrW(dialog, kDWLPUser)) EndDialog(dialog, LowWord(wParam));
        return 1;
    }
    return 0;
}

LRESULT WantsAllKeys(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMGetDlgCode) return kDlgcWantAllKeys;
    return LoggingProcedure(window, message, wParam, lParam);
}

class WindowDialog : public TWindowTest {
protected:
    void TearDown() override {
        for (HHOOK hook : hooks)
            UnhookWindowsHookEx(hook);
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
        TWindowTest::TearDown();
        ResetHostKeyboardState();
        Commands().clear();
    }
    HWND Create() {
        const auto bytes = MakeTemplate(kDialogStyle | kWSVisible, className,
                                        {{kWSTabStop | kWSGroup, 10},
                                         {kWSTabStop | kWSGroup, 11},
                                         {kWSTabStop | kWSGroup, 12},
                                         {0, 13},
                                         {kWSTabStop | kWSGroup, 14}});
        dialog = CreateDialogIndirectParamW(nullptr, bytes.data(), bytes.size(), nullptr,
                                            RecordingDialog, 0);
        return dialog;
    }
    // Presses the key (with Shift held when asked) and runs the dialog's messages.
    int32_t Key(uint8_t key, bool shift = false) {
        if (shift) source.KeyDown(kVKShift);
        source.KeyDown(key);
        source.KeyUp(key);
        if (shift) source.KeyUp(kVKShift);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            if (!IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        return static_cast<int32_t>(GetWindowLongPtrW(GetFocus(), kGWLId));
    }
    THostEventSource source{HostMainQueue()};
    std::vector<HHOOK> hooks;
    HWND dialog = nullptr;
};

struct TBaseUnitsCase {
    const char* name;
    TTemplateFontSpec font;
    bool extended;
};

TEST_F(WindowDialog, SizeComesFromTheBaseUnitsOfItsFont) {
    const TBaseUnitsCase cases[] = {
        {"no font", {0, u""}, false},
        {"8 points", {8, u"MS Shell Dlg"}, false},
        {"16 points, extended", {16, u"MS Shell Dlg", 700, 1}, true},
    };
    for (const auto& kind : cases) {
        SCOPED_TRACE(kind.name);
        const auto bytes =
            MakeTemplate(kDialogStyle, className, {{kWSTabStop, 10}, {kWSTabStop, 11}}, kind.font,
                         kind.extended);
        Log().clear();
        dialog = CreateDialogIndirectParamW(nullptr, bytes.data(), bytes.size(), nullptr,
                                            RecordingDialog, 0);
        ASSERT_TRUE(dialog);
        // The base units: the system's without a font, else those of the font the dialog got.
        int32_t x = LowWord(static_cast<uintptr_t>(GetDialogBaseUnits()));
        int32_t y = HighWord(static_cast<uintptr_t>(GetDialogBaseUnits()));
        const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, kWMGetFont, 0, 0));
        if (kind.font.points) {
            ASSERT_TRUE(font);
            LOGFONTW logical;
            ASSERT_TRUE(GetObjectW(font, sizeof logical, &logical));
            EXPECT_EQ(logical.lfHeight, -HostPointsToPixels(kind.font.points, 96));
            EXPECT_EQ(logical.lfWeight, kind.font.weight ? kind.font.weight : kFWNormal);
            EXPECT_EQ(logical.lfItalic, kind.font.italic);
            const SIZE units = HostFontBaseUnits(font);
            ASSERT_GT(units.cx, 0) << "no face to measure the dialog font with";
            x = units.cx;
            y = units.cy;
            // Each control heard of the font.
            int told = 0;
            for (const auto& entry : Log())
                if (entry.message == kWMSetFont && entry.wParam == reinterpret_cast<WPARAM>(font))
                    ++told;
            EXPECT_EQ(told, 2);
        } else {
            EXPECT_EQ(font, nullptr);
        }
        RECT client;
        GetClientRect(dialog, &client);
        EXPECT_EQ(client.right, 200 * x / 4);
        EXPECT_EQ(client.bottom, 100 * y / 8);
        RECT window;
        GetWindowRect(dialog, &window);
        const int32_t edge = GetSystemMetrics(kSMCxDlgFrame);
        EXPECT_EQ(window.left, 10 * x / 4);
        EXPECT_EQ(window.right - window.left, client.right + 2 * edge);
        EXPECT_EQ(window.bottom - window.top,
                  client.bottom + 2 * edge + GetSystemMetrics(kSMCyCaption));
        RECT item;
        GetWindowRect(GetDlgItem(dialog, 11), &item);
        POINT origin{0, 0};
        ClientToScreen(dialog, &origin);
        EXPECT_EQ(item.left - origin.x, 4 * x / 4);
        EXPECT_EQ(item.top - origin.y, 18 * y / 8);
        EXPECT_EQ(item.right - item.left, 60 * x / 4);
        RECT units{0, 0, 4, 8};
        ASSERT_TRUE(MapDialogRect(dialog, &units));
        EXPECT_EQ(units, (RECT{0, 0, x, y}));
        DestroyWindow(dialog);
        dialog = nullptr;
        // The dialog's font went with it.
        LOGFONTW gone;
        EXPECT_EQ(GetObjectW(font, sizeof gone, &gone), 0);
    }
}

TEST_F(WindowDialog, ExtendedTemplatesCarryWideIds) {
    const auto bytes = MakeTemplate(kDialogStyle | kWSVisible, className,
                                    {{kWSTabStop | kWSGroup, 70000}, {kWSTabStop, 11}}, {}, true);
    dialog = CreateDialogIndirectParamW(nullptr, bytes.data(), bytes.size(), nullptr,
                                        RecordingDialog, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(IsWindowVisible(dialog));
    ASSERT_TRUE(GetDlgItem(dialog, 70000));
    EXPECT_EQ(GetNextDlgTabItem(dialog, GetDlgItem(dialog, 70000), 0), GetDlgItem(dialog, 11));
    char16_t title[16];
    EXPECT_EQ(GetWindowTextW(dialog, title, 16), 7);
}

TEST_F(WindowDialog, TabShiftTabAndArrowsMoveTheFocus) {
    ASSERT_TRUE(Create());
    EXPECT_EQ(GetWindowLongPtrW(GetFocus(), kGWLId), 10);
    std::vector<int32_t> forward;
    for (int i = 0; i < 4; ++i)
        forward.push_back(Key(kVKTab));
    EXPECT_EQ(forward, (std::vector<int32_t>{11, 12, 14, 10}));
    std::vector<int32_t> back;
    for (int i = 0; i < 4; ++i)
        back.push_back(Key(kVKTab, true));
    EXPECT_EQ(back, (std::vector<int32_t>{14, 12, 11, 10}));
    SetFocus(GetDlgItem(dialog, 12));
    std::vector<int32_t> arrows;
    for (uint8_t key : {kVKDown, kVKDown, kVKUp, kVKRight, kVKLeft})
        arrows.push_back(Key(key));
    EXPECT_EQ(arrows, (std::vector<int32_t>{13, 12, 13, 12, 13}));
    // A control that is hidden or disabled is passed over.
    EnableWindow(GetDlgItem(dialog, 11), 0);
    SetFocus(GetDlgItem(dialog, 10));
    EXPECT_EQ(Key(kVKTab), 12);
    EXPECT_EQ(GetNextDlgTabItem(dialog, nullptr, 1), GetDlgItem(dialog, 14));
}

TEST_F(WindowDialog, EnterAndEscapeAreCommands) {
    ASSERT_TRUE(Create());
    Key(kVKReturn);
    Key(kVKEscape);
    SendMessageW(dialog, kDMSetDefId, 11, 0);
    EXPECT_EQ(SendMessageW(dialog, kDMGetDefId, 0, 0), PackWords(11, 0x534B));
    Key(kVKReturn);
    EXPECT_EQ(Commands(), (std::vector<int32_t>{kIdOk, kIdCancel, 11}));
}

// Return presses the push button that has the keyboard, else the default button (the one
// DM_GETDEFID names, else the default push button); a button switched off is pressed by
// nothing, nor is a Cancel button switched off by Escape.
TEST_F(WindowDialog, ReturnPressesTheFocusedPushButtonElseTheDefaultOneWhenItIsOn) {
    ASSERT_TRUE(Create());
    int16_t y = 90;
    const auto button = [&](int32_t id, uint32_t kind) {
        y = static_cast<int16_t>(y + 14);
        return CreateWindowExW(
            0, kButtonClass, u"", kWSChild | kWSVisible | kWSTabStop | kind, 4, y, 60, 12, dialog,
            reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    };
    HWND marked = button(20, kBSDefPushButton);
    HWND other = button(21, kBSPushButton);
    HWND cancel = button(kIdCancel, kBSPushButton);
    ASSERT_TRUE(marked && other && cancel);
    HWND field = GetDlgItem(dialog, 10);
    struct TCase {
        const char* name;
        HWND focus;
        uint8_t key;
        int32_t defId; // DM_SETDEFID's (0: none)
        HWND off;      // a button switched off
        std::vector<int32_t> commands;
    };
    const TCase cases[] = {
        {"the default push button", field, kVKReturn, 0, nullptr, {20}},
        {"the focused push button", other, kVKReturn, 0, nullptr, {21}},
        {"the focused default push button", marked, kVKReturn, 21, nullptr, {20}},
        {"the focused one while the default is off", other, kVKReturn, 0, marked, {21}},
        {"the default switched off", field, kVKReturn, 0, marked, {}},
        {"the one DM_GETDEFID names", field, kVKReturn, 21, nullptr, {21}},
        {"the one DM_GETDEFID names, switched off", field, kVKReturn, 21, other, {}},
        {"Cancel", field, kVKEscape, 0, nullptr, {kIdCancel}},
        {"Cancel switched off", field, kVKEscape, 0, cancel, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Commands().clear();
        SendMessageW(dialog, kDMSetDefId, static_cast<WPARAM>(c.defId), 0);
        SetFocus(c.focus);
        if (c.off) EnableWindow(c.off, 0);
        Key(c.key);
        if (c.off) EnableWindow(c.off, 1);
        EXPECT_EQ(Commands(), c.commands);
    }
}

TEST_F(WindowDialog, AControlWantingAllKeysKeepsThem) {
    ASSERT_TRUE(Create());
    HWND keen = GetDlgItem(dialog, 11);
    SetWindowLongPtrW(keen, kGWLWndProc, reinterpret_cast<LONG_PTR>(WantsAllKeys));
    Names()[keen] = 'K';
    SetFocus(keen);
    Log().clear();
    EXPECT_EQ(Key(kVKTab), 11);
    EXPECT_EQ(Key(kVKReturn), 11);
    EXPECT_EQ(Key(kVKEscape), 11);
    EXPECT_TRUE(Commands().empty());
    int keys = 0;
    for (const auto& entry : Log())
        if (entry.window == 'K' && entry.message == kWMKeyDown) ++keys;
    EXPECT_EQ(keys, 3);
}

TEST_F(WindowDialog, MessageFilterHookSeesDialogMessagesAndMaySwallow) {
    ASSERT_TRUE(Create());
    hooks.push_back(SetWindowsHookExW(kWHMsgFilter, SwallowingFilter, nullptr, 0));
    SwallowFirst(kWMKeyDown, kVKTab);
    EXPECT_EQ(Key(kVKTab), 10); // swallowed
    EXPECT_EQ(Key(kVKTab), 11);
    ASSERT_FALSE(FilterCodes().empty());
    for (int32_t code : FilterCodes())
        EXPECT_EQ(code, kMSGFDialogBox);
}

THostEventSource* gSource = nullptr;
int gIdle = 0;
bool gOwnerDisabled = false;

LRESULT IdleOwner(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kWMEnterIdle && wParam == static_cast<WPARAM>(kMSGFDialogBox)) {
        // The dialog waits: press Escape in it.
        if (++gIdle == 1) {
            gOwnerDisabled = !IsWindowEnabled(window);
            gSource->KeyDown(kVKEscape);
        }
    }
    return LoggingProcedure(window, message, wParam, lParam);
}

TEST_F(WindowDialog, ModalDialogRunsTheLoopUntilEndDialog) {
    HWND owner = Make('O', kWSOverlappedWindow | kWSVisible, 0, 0, 400, 300);
    ASSERT_TRUE(owner);
    SetWindowLongPtrW(owner, kGWLWndProc, reinterpret_cast<LONG_PTR>(IdleOwner));
    Drain();
    gSource = &source;
    gIdle = 0;
    const auto bytes = MakeTemplate(kDialogStyle, className, {{kWSTabStop, 10}});
    // The user value asks the dialog procedure to end the dialog on a command.
    struct TEndOnCommand {
        static intptr_t Procedure(HWND d, uint32_t m, WPARAM w, LPARAM l) {
            if (m == kWMInitDialog) SetWindowLongPtrW(d, kDWLPUser, 1);
            return RecordingDialog(d, m, w, l);
        }
    };
    const intptr_t result = DialogBoxIndirectParamW(nullptr, bytes.data(), bytes.size(), owner,
                                                    TEndOnCommand::Procedure, 0);
    EXPECT_EQ(result, kIdCancel);
    EXPECT_GE(gIdle, 1);
    EXPECT_TRUE(gOwnerDisabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    gSource = nullptr;
}

// A modal dialog over a dialog disables it first, which takes the keyboard away; once the modal
// one ends the keyboard is back in the control that had it, not in the first tab stop.
TEST_F(WindowDialog, TheKeyboardGoesBackToItsControlAfterAModalDialogOverIt) {
    ASSERT_TRUE(Create());
    Drain();
    HWND had = GetDlgItem(dialog, 12);
    SetFocus(had);
    const auto bytes = MakeTemplate(kDialogStyle, className, {{kWSTabStop, 20}});
    struct TEndsOnceShown {
        static intptr_t Procedure(HWND d, uint32_t m, WPARAM w, LPARAM l) {
            if (m == kWMInitDialog) {
                SetWindowLongPtrW(d, kDWLPUser, 1);
                PostMessageW(d, kWMCommand, kIdCancel, 0);
            }
            return RecordingDialog(d, m, w, l);
        }
    };
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, bytes.data(), bytes.size(), dialog,
                                      TEndsOnceShown::Procedure, 0),
              kIdCancel);
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(GetFocus(), had);
}

// A request to end the session (SIGTERM) while a modal dialog stands ends the dialog unanswered
// and waits in the queue for the loop beneath, which asks it with no dialog over the quit's
// questions. (It was asked inside the dialog's wait: the quit's questions stood under the
// dialog, which held the input, and the dialog stayed.)
TEST_F(WindowDialog, ASessionEndEndsAModalDialogUnansweredAndIsAskedBeneathIt) {
    HWND owner = Make('O', kWSOverlappedWindow | kWSVisible, 0, 0, 400, 300);
    ASSERT_TRUE(owner);
    Drain();
    const auto bytes = MakeTemplate(kDialogStyle, className, {{kWSTabStop, 10}});
    struct TAsksToEndOnceShown {
        static intptr_t Procedure(HWND d, uint32_t m, WPARAM w, LPARAM l) {
            if (m == kWMInitDialog)
                PostThreadMessageW(GetCurrentThreadId(), HostWindow::kEndSessionRequest, 0, -1);
            return RecordingDialog(d, m, w, l);
        }
    };
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, bytes.data(), bytes.size(), owner,
                                      TAsksToEndOnceShown::Procedure, 0),
              0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(IsWindowEnabled(owner));
    MSG message;
    EXPECT_TRUE(PeekMessageW(&message, nullptr, HostWindow::kEndSessionRequest,
                             HostWindow::kEndSessionRequest, kPMRemove));
    EXPECT_FALSE(PeekMessageW(&message, nullptr, HostWindow::kEndSessionRequest,
                              HostWindow::kEndSessionRequest, kPMNoRemove));
    EXPECT_FALSE(PeekMessageW(&message, nullptr, kWMQuit, kWMQuit, kPMNoRemove));
}

// Only a dialog notes its control that has the keyboard: any other owner, which would never
// read the note back, keeps none. An owner already disabled is left as it is.
TEST_F(WindowDialog, AnOwnerOtherThanADialogKeepsNoNoteOfItsKeyboard) {
    HWND owner = Make('O', kWSOverlappedWindow | kWSVisible, 0, 0, 400, 300);
    ASSERT_TRUE(owner);
    HWND child = Make('C', kWSChild | kWSVisible | kWSTabStop, 10, 10, 60, 20, owner);
    ASSERT_TRUE(child);
    SetFocus(child);
    ASSERT_EQ(GetFocus(), child);
    EXPECT_TRUE(DisableModalOwner(owner));
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(GetPropW(owner, u"#DialogFocus"), nullptr);
    EXPECT_FALSE(DisableModalOwner(owner));
    EXPECT_FALSE(DisableModalOwner(nullptr));
    EnableWindow(owner, 1);
}

TEST_F(WindowDialog, BadTemplatesAreRefused) {
    for (const bool extended : {false, true}) {
        const auto good = MakeTemplate(kDialogStyle, className, {{kWSTabStop, 10}}, {}, extended);
        for (size_t cut : {size_t{0}, size_t{10}, size_t{20}, size_t{30}, good.size() - 1}) {
            SCOPED_TRACE(cut);
            SetLastError(0);
            EXPECT_EQ(
                CreateDialogIndirectParamW(nullptr, good.data(), cut, nullptr, RecordingDialog, 0),
                nullptr);
            EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
        }
    }
    // A form not known, a font too large and places past the coordinates are refused.
    TTemplateWriter unknownVersion;
    unknownVersion.Word(2);
    unknownVersion.Word(0xFFFF);
    unknownVersion.bytes.resize(64);
    const auto hugeFont = MakeTemplate(kDialogStyle, className, {}, {1000, u"MS Shell Dlg"});
    auto farOut = MakeTemplate(kDialogStyle, className, {{kWSTabStop, 10}}, {0, u""});
    // The dialog's left edge (after style, extended style and count) far out.
    farOut[10] = 0xFF;
    farOut[11] = 0x7F;
    const std::vector<uint8_t>* bads[] = {&unknownVersion.bytes, &hugeFont, &farOut};
    for (const std::vector<uint8_t>* bad : bads) {
        SetLastError(0);
        EXPECT_EQ(CreateDialogIndirectParamW(nullptr, bad->data(), bad->size(), nullptr,
                                             RecordingDialog, 0),
                  nullptr);
        EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    }
    // An unregistered control class fails the whole dialog.
    const auto unknown = MakeTemplate(kDialogStyle, u"NoSuchClass", {{kWSTabStop, 10}});
    EXPECT_EQ(CreateDialogIndirectParamW(nullptr, unknown.data(), unknown.size(), nullptr,
                                         RecordingDialog, 0),
              nullptr);
}

} // namespace
