// The edit text and its native controls on headless windows: text kept before the window,
// tokens and their ranges, the clipboard state, keys that end an entry, the wrapping field's
// scroll bar, typed characters; the combo box's list from its command (disabled entries,
// mixed values, unchanged refreshes, the wheel, picks and cancels, its picture); the pop-up
// list's size and place; the control metrics' font cache.
#include "desktop/window_behaviors/combo_box.h"
#include "desktop/window_behaviors/combo_grid.h"
#include "desktop/window_behaviors/edit_controls.h"
#include "desktop/window_behaviors/edit_text.h"
#include "desktop/window_behaviors/frame_hooks.h"
#include "desktop/window_behaviors/list_entries.h"
#include "desktop/window_behaviors/win_list_box.h"

#include "components/commands/command.h"
#include "components/commands/command_interfaces.h"
#include "components/commands/list_provider.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/tests/exception_expect.h"
#include "desktop/services/win_control_metric.h"
#include "desktop/window_procedures/window_calls.h"
#include "desktop/window_procedures/window_procedures.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/messages/message_numbers.h"
#include "host/graphics/device_context.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_messages.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/logical_font.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/controls/edit_text.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu_item.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace WinTextControlsTests {

using Sorvex::Win::IWindowProcRegistry;

namespace {

// SetUp registers a class under this name, CTcRootBehavior creates its window from it and TearDown
// unregisters it, so all three have to use the same string.
constexpr char16_t kTcWindowClass[] = u"TextControlsTestWindow";

// View geometry is held in Fixed while native rectangles and messages use whole pixels. The tests
// think in pixels and convert here, so a plain integer must not be handed to a view without this
// step.
constexpr Fixed Px(int32_t v) {
    return IntToFixed(v);
}

// A command with a list of values: texts, state words, the current value; performs recorded.
class CListCommand final : public CCommand {
public:
    // The state word goes out unchanged through GetInfo: 1 marks the current value and the
    // kListEntry flags disable an entry. `renamed` has a default so that most entries can be
    // written as a text and a state.
    struct TEntry {
        std::u16string text;
        uint16_t state;
        bool renamed = false;
    };
    // The item number decides what is asked: 0 is the list as a whole, a negative number the mixed
    // value, and 1 upwards the text entries, so item 1 is entries[0]. Optional outputs are tested
    // for null before they are written. An item past the text entries, such as the value of a grid
    // cell, makes at() throw rather than read beyond the vector.
    void GetInfo(CObject*, TCommandInfo* info) override {
        if (info->item == 0) {
            info->itemBase = static_cast<int16_t>(entries.size());
            info->kind = kCommandHasVariants;
            if (grid) {
                // The grid's cells are counted behind the text entries. Two entries and a grid of
                // five cells give itemBase 7 and gridStart 2, so the values 3 to 7 belong to
                // cells.
                info->itemBase = static_cast<int16_t>(info->itemBase + grid->Count());
                info->gridPart = grid;
                info->gridStart = static_cast<int16_t>(entries.size());
                info->otherIndex = special;
            }
            // This must stay ahead of the return and apply with or without a grid, since it tells
            // the control to ask for renewed names later.
            if (namesChange) info->kind |= kInfoNameChanges;
            return;
        }
        if (info->item < 0) {
            if (info->state) *info->state = mixed ? 1 : 0;
            if (info->name) SetName(info->name, u"(mixed)");
            return;
        }
        const auto& entry = entries.at(static_cast<size_t>(info->item - 1));
        // A new name is reported when the caller asked for it and this entry was marked as
        // renamed. An entry left unmarked gives no sign of a change even if its text was edited,
        // which the provider seed test relies on.
        if ((info->contextFlags & kInfoAskRenewedName) && entry.renamed)
            info->contextFlags |= kInfoNameRenewed;
        if (info->state) *info->state = entry.state;
        // An entry with empty text leaves the name unset, and the combo box then treats that entry
        // as a separator line.
        if (info->name && !entry.text.empty()) SetName(info->name, entry.text);
    }
    int32_t Available(CObject*) override { return 1; }
    int32_t Perform(CObject*, const TValue*, int16_t item, uint16_t) override {
        performed.push_back(item);
        return 0;
    }
    // The name is passed on inside a TValue tagged kTypeCStr, so the tag and the object put in
    // must agree. The TempRef drops this function's own reference to the string on return.
    static void SetName(TStrSpec* name, const std::u16string& text) {
        TempRef<CStr> held(new CStr(text.c_str()));
        TValue value;
        value.Set(held.Get(), kTypeCStr);
        name->Set(&value, true);
    }
    std::vector<TEntry> entries;
    // Makes item -1 report state 1. The combo box shows the mixed value when this is set and no
    // entry is marked as current.
    bool mixed = false;
    bool namesChange = false;
    // A plain pointer, so the grid has to outlive the controls that reach it through this command.
    Sorvex::ISorvexGridUI* grid = nullptr; // not counted
    // The item number of the special entry, counted from 1 and passed on just when there is a
    // grid. The value 2 becomes index 1 in the combo box's grid handler.
    int16_t special = 0;
    // Item numbers in the order they were performed. The tests compare the whole list or its size,
    // so a pick performed twice shows up as a failure.
    std::vector<int16_t> performed;
};

// A grid of `count` square cells, `side` pixels wide, in `columns` columns.
class TTcGrid final : public Sorvex::ISorvexGridUI {
public:
    TTcGrid(int32_t count, int16_t columns, int32_t side)
        : count(count), columns(columns), side(IntToFixed(side)) {}
    // A successful answer carries a reference that the caller must release. Any other interface is
    // refused, including IID_IVLUnknown.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == Sorvex::IID_ISorvexGridUI)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    // The count is kept but reaching zero deletes nothing, because the object belongs to the scope
    // or fixture that declared it.
    int32_t Release() override { return --refs; } // lives on the test's stack
    int32_t Count() override { return count; }
    int16_t ColumnCount(bool) override { return columns; }
    void GetCellSize(int32_t, ::TPoint* size) override { *size = ::TPoint(side, side); }
    int32_t FramesCells(int32_t) override { return 1; }
    // Counts the calls so that a test can tell that the list painted its cells. Nothing is drawn,
    // so the cells' pixels say nothing.
    void DrawItem(int32_t, int32_t, int32_t, const ::TRect*, IFocus*) override { ++cellsDrawn; }
    void DrawValue(const TValue*, int32_t, int32_t, const ::TRect*, IFocus*) override {}
    int32_t GetIndex(const TValue*) override { return 0; }
    void GetValue(int32_t, TValue*) override {}
    void MakeItemShape(int32_t, RShape*, const ::TRect*) override {}
    void MakeValueShape(const TValue*, RShape*, const ::TRect*) override {}

    int32_t refs = 1, count, cellsDrawn = 0;
    int16_t columns;
    Fixed side;
};

// Gives the root view a real native window without the frame's own window code, so that the
// controls under it have a parent to create their windows in. Its 400 by 300 pixels match the size
// SetUp gives to the root view.
class CTcRootBehavior final : public CWinWindowBehavior {
public:
    using CWinWindowBehavior::CWinWindowBehavior;
    void CreateWinWindow(CView*) override {
        // The registry is handed over as the creation parameter of CreateWindowExW, so it must
        // exist before the call and stay alive until the call returns. The TempRef releases this
        // function's reference afterwards.
        TempRef<IWindowProcRegistry> registry(CreateWindowProcRegistry(&DefWindowProcW, false));
        HWND made = CreateWindowExW(0, kTcWindowClass, u"", kWSPopup | kWSVisible, 0, 0, 400, 300,
                                    nullptr, nullptr, nullptr, registry.Get());
        SetWinWindow(made, true);
    }
};

// A combo box whose window is a plain owner-drawn drop-down list.
class CTcComboBox final : public CWinComboBox {
public:
    using CWinComboBox::CWinComboBox;
    void CreateWinWindow(CView* parent) override {
        HWND made = MakeWinWindowW(kComboBoxClass, 0x40230253, 0, nullptr, parent,
                                   kNoNativeControlId, 0, nullptr);
        // The height can be set once there is a window to send to. A first argument of 0 addresses
        // the rows of the list rather than the selection field.
        if (made) SendToControl(kCBSetItemHeight, 0, EntryHeight());
    }
};

// Builds a desktop container, a root window view inside it and a native window for the root.
// Controls and commands made through Add, Edit and Command are handed to the fixture, which
// releases them in TearDown, so a test must not release those itself.
class TextControlsTest : public LoomTest {
public:
    // The order matters: the class is registered before a window is created from it, the root is
    // sized and put on the desktop before it gets its behavior, and the native window comes last,
    // since controls added later create theirs inside it.
    void SetUp() override {
        LoomTest::SetUp();
        WNDCLASSEXW description;
        description.lpfnWndProc = &WinWindowProc;
        description.lpszClassName = kTcWindowClass;
        ASSERT_NE(RegisterClassExW(&description), 0);
        desktop = new CContainer;
        desktop->SetSizeDirect(TPoint(Px(1000), Px(800)));
        root = new CWindow(nullptr, windowKind, CWindow::TOwnPlatformSide{});
        root->SetSizeDirect(TPoint(Px(400), Px(300)));
        desktop->AddSubView(root, nullptr, 0);
        root->SetVisibleOnScreen(true);
        TempRef<IVLUnknown> outer(root->AcquireAggregation(IID_IVLUnknown));
        rootBehavior = new CTcRootBehavior(root, 0, outer.Get());
        rootBehavior->AddTo(root);
        // Gives up the reference from `new` once the root has taken the behavior. From here
        // `rootBehavior` is a borrowed pointer, valid as long as the root keeps the behavior.
        rootBehavior->Release();
        rootBehavior->CreateWinWindows(nullptr);
        ASSERT_NE(rootBehavior->WinWindow(), nullptr);
    }
    // Takes things down from the inside out. The native window goes first, then the views, then
    // the commands those views use, then the root and the desktop. The window class can be
    // unregistered only when no window of it is left, so that comes after everything that owned
    // one.
    void TearDown() override {
        if (rootBehavior) rootBehavior->DestroyWinWindow(true);
        // Released in reverse, so a view made inside another one is let go before its container.
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            (*it)->Release();
        for (CCommand* c : commands)
            c->Release();
        root->Release();
        desktop->Release();
        UnregisterClassW(kTcWindowClass, nullptr);
        LoomTest::TearDown();
    }
    // Location and size are set before the control enters the root, because entering can create
    // its native window, which should already have its place. The vector takes over the reference
    // from `new`, and the returned pointer is borrowed from it.
    template <class C>
    C* Add(C* control, int32_t x, int32_t y, int32_t w, int32_t h) {
        control->SetLocation(TPoint(Px(x), Px(y)));
        control->SetSizeDirect(TPoint(Px(w), Px(h)));
        root->AddSubView(control, nullptr, 0);
        views.push_back(control);
        return control;
    }
    // The fixture owns the new command until after the views are gone. A test may still change the
    // entries through the returned pointer, and the control sees the change at its next refresh.
    CListCommand* Command(std::vector<CListCommand::TEntry> entries) {
        auto* command = new CListCommand;
        command->entries = std::move(entries);
        commands.push_back(command);
        return command;
    }
    // An edit text at (x, y) made through the constructor list.
    template <class TField = CEditText>
    TField* Edit(int32_t x, int32_t y, int32_t w, int32_t h, CEditText::TSettings settings = {},
                 CCommand* list = nullptr) {
        // Made before it enters the window, which would make it from its own settings.
        auto* edit = new TField;
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a pointer. A failure is recorded and the test goes on.
        EXPECT_TRUE(edit->MakeImplementation(settings, list));
        return Add(edit, x, y, w, h);
    }
    // The casts are unchecked, so this suits only edit texts whose implementation is a
    // CWinEditText.
    static CWinEditText* WinText(CEditText* edit) {
        return static_cast<CWinEditText*>(static_cast<ITextEditImpl*>(edit->Impl()));
    }
    // Null when there is no implementation or no proxy, or when the native control has not been
    // created, so tests assert on it before they send messages.
    static HWND WindowOf(CEditText* edit) {
        CWinEditText* text = WinText(edit);
        return text && text->Proxy() ? text->Proxy()->TextWindow() : nullptr;
    }
    // Dispatches what has been posted to this thread's windows, so that work a control put off is
    // finished before a test looks at the result. The loop does not call TranslateMessage, so key
    // messages are passed on without being turned into characters.
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove))
            DispatchMessageW(&message);
    }
    // A null token stands for the whole text, from 0 to kTextEnd. The text access is acquired anew
    // for each call and released on return.
    static std::u16string TextOf(CEditText* edit) {
        TempRef<ISorvexBasicTextAccess> access(edit->AcquireTextAccess());
        CStr text;
        access->GetText(nullptr, &text);
        return text.ToUTF16();
    }
    // With a null token the given text replaces everything, in the same way as a full range would.
    static void SetTextOf(CEditText* edit, const char16_t* text) {
        TempRef<ISorvexBasicTextAccess> access(edit->AcquireTextAccess());
        const CStr given(text);
        access->SetText(&given, nullptr);
    }

    // SetUp reads this when it makes the root, so a derived fixture has to change it before it
    // calls the base SetUp.
    int8_t windowKind = 80;
    CContainer* desktop = nullptr;
    CWindow* root = nullptr;
    CTcRootBehavior* rootBehavior = nullptr;
    // Each entry stands for one reference owned by the fixture. A view created by hand must be
    // pushed here or released by its test, but not both.
    std::vector<CView*> views;
    std::vector<CCommand*> commands;
};

class ModalTextControlsTest : public TextControlsTest {
public:
    void SetUp() override {
        windowKind = 10;
        TextControlsTest::SetUp();
    }
};

// Stand-ins for what the frame lends, restored afterwards.
struct TFrameHooksScope {
    // The default initializers of `hold`, `release`, `nesting` and `remember` run before this
    // body, so the old hooks are already saved when they are replaced. The records are static
    // because the hooks are plain function pointers, which a lambda with captures could not
    // become. They outlive a test, so they are cleared here.
    TFrameHooksScope() {
        sHolds = 0;
        sReleases = 0;
        sNesting.clear();
        sRemembered = nullptr;
        Sorvex::Win::gFrameHoldMouseReference = [] {
            ++sHolds;
            return sToken;
        };
        // The hold must come back exactly as it was handed out. The token is just an address and
        // must not be called through.
        Sorvex::Win::gFrameReleaseMouseReference = [](IVLUnknown* hold) {
            EXPECT_EQ(hold, sToken);
            ++sReleases;
        };
        Sorvex::Win::gFrameAdjustNestingCounts = [](int32_t code) { sNesting.push_back(code); };
        Sorvex::Win::gFrameRememberFocusWindow = [](HWND field) {
            sRemembered = field;
            return true;
        };
    }
    // Restores all four hooks even when an ASSERT leaves the test early, so that later tests do
    // not run with these replacements.
    ~TFrameHooksScope() {
        Sorvex::Win::gFrameHoldMouseReference = hold;
        Sorvex::Win::gFrameReleaseMouseReference = release;
        Sorvex::Win::gFrameAdjustNestingCounts = nesting;
        Sorvex::Win::gFrameRememberFocusWindow = remember;
    }
    IVLUnknown* (*hold)() = Sorvex::Win::gFrameHoldMouseReference;
    void (*release)(IVLUnknown*) = Sorvex::Win::gFrameReleaseMouseReference;
    void (*nesting)(int32_t) = Sorvex::Win::gFrameAdjustNestingCounts;
    bool (*remember)(HWND) = Sorvex::Win::gFrameRememberFocusWindow;

    static inline int sHolds = 0;
    static inline int sReleases = 0;
    static inline std::vector<int32_t> sNesting;
    static inline HWND sRemembered = nullptr;
    // Any pointer the combo box only hands back.
    static inline IVLUnknown* sToken = reinterpret_cast<IVLUnknown*>(&sHolds);
};

// ---- the edit text ----

TEST_F(TextControlsTest, TheSameTextOverTheSameRangeReportsNoChange) {
    CEditText* edit = Edit(10, 10, 120, 24);
    ASSERT_NE(WindowOf(edit), nullptr);
    SetTextOf(edit, u"hello");
    const int32_t changes = edit->TextChanges();
    EXPECT_GE(changes, 1);
    SetTextOf(edit, u"hello");
    EXPECT_EQ(edit->TextChanges(), changes);
    TempRef<ISorvexBasicTextAccess> access(edit->AcquireTextAccess());
    TToken token;
    // The range 1 to 3 covers "el" in "hello". Writing "el" there again changes nothing and must
    // not count as a change, while "ipp" leaves "h" and "lo" around it and gives "hipplo".
    access->MakeToken(1, 3, &token);
    const CStr same(u"el");
    access->SetText(&same, &token);
    EXPECT_EQ(edit->TextChanges(), changes);
    const CStr other(u"ipp");
    access->SetText(&other, &token);
    EXPECT_EQ(TextOf(edit), u"hipplo");
}

TEST_F(TextControlsTest, TokensGiveTheirRanges) {
    CEditText* edit = Edit(10, 10, 120, 24);
    TempRef<ISorvexBasicTextAccess> access(edit->AcquireTextAccess());
    struct TCase {
        bool withStart, withEnd;
        int32_t start, end;
        int32_t wantStart, wantEnd;
    };
    // A missing start counts as 0 and a missing end as kTextEnd. Ends given in the wrong order are
    // swapped, so 9 and 2 give 2 to 9, and a negative start is raised to 0, so -5 and 3 give 0 to
    // 3.
    const TCase cases[] = {
        {false, true, 0, 7, 0, 7},
        {true, false, 4, 0, 4, kTextEnd},
        {true, true, 9, 2, 2, 9},
        {true, true, -5, 3, 0, 3},
    };
    for (const TCase& c : cases) {
        auto* part = new TRecord(0);
        if (c.withStart) {
            // Going through uint32_t keeps a negative number within 32 bits. Cast straight to a
            // 64-bit uintptr_t, -5 would be sign-extended into the upper half.
            TValue v(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(c.start)));
            part->AddElement(kElemRangeStart, &v, true);
        }
        if (c.withEnd) {
            TValue v(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(c.end)));
            part->AddElement(kElemRangeEnd, &v, true);
        }
        TToken token;
        token.SetToken(WinText(edit), part);
        // The token is still used after this, so it has to keep the record alive by itself.
        part->Release();
        int32_t start = -1, end = -1;
        access->ResolveToken(&token, &start, &end);
        EXPECT_EQ(start, c.wantStart);
        EXPECT_EQ(end, c.wantEnd);
    }
    // Two kinds of bad token are told apart by their status: a record that holds neither end of a
    // range, and a value that is not a record at all.
    auto* empty = new TRecord(0);
    TToken noRange;
    noRange.SetToken(WinText(edit), empty);
    empty->Release();
    EXPECT_ERROR_STATUS(access->ResolveToken(&noRange, nullptr, nullptr), 0x8007D138);
    auto* strange = new TValue(kTypeInt32, 5);
    TToken unsupported;
    unsupported.SetToken(WinText(edit), strange);
    strange->Release();
    EXPECT_ERROR_STATUS(access->ResolveToken(&unsupported, nullptr, nullptr), 0x8007D038);
    int32_t start = -1, end = -1;
    // No token at all is not an error but means the whole text. The variables start at -1 so that
    // an output left unwritten would be noticed.
    access->ResolveToken(nullptr, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, kTextEnd);
    TToken made;
    access->MakeToken(3, 8, &made);
    access->ResolveToken(&made, &start, &end);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 8);
}

TEST_F(TextControlsTest, TheClipboardStateFollowsEditabilityAndSelection) {
    CEditText* edit = Edit(10, 10, 120, 24);
    SetTextOf(edit, u"abcdef");
    TempRef<ISorvexTextSelection> selection(edit->AcquireTextSelection());
    struct TCase {
        int8_t editable;
        bool selected;
        uint16_t status;
    };
    // Copying needs a selection and a field that is not inert, pasting needs just an editable
    // field, and cutting and deleting need both a selection and an editable field. The inert case
    // has a selection too, which shows that being inert wins over it.
    const TCase cases[] = {
        {kEditInert, true, 0},
        {kEditReadOnly, true, kEditCanCopy},
        {kEditReadOnly, false, 0},
        {kEditEditable, false, kEditCanPaste},
        {kEditEditable, true, kEditCanCut | kEditCanCopy | kEditCanPaste | kEditCanDelete},
    };
    for (const TCase& c : cases) {
        edit->Impl()->SetEditable(c.editable);
        TempRef<ISorvexBasicTextAccess> access(edit->AcquireTextAccess());
        TToken range;
        // The range 1 to 1 is a bare caret and counts as nothing selected, while 1 to 4 selects
        // "bcd".
        access->MakeToken(1, c.selected ? 4 : 1, &range);
        selection->Select(&range);
        EXPECT_EQ(selection->EditStatus(), c.status) << int(c.editable) << c.selected;
    }
}

TEST_F(TextControlsTest, ReplacingTheSelectionWithNothingLeavesTheCaretAtItsStart) {
    CEditText* edit = Edit(10, 10, 120, 24);
    SetTextOf(edit, u"abcdef");
    TempRef<ISorvexTextSelection> selection(edit->AcquireTextSelection());
    TempRef<ISorvexBasicTextAccess> access(edit->AcquireTextAccess());
    TToken range;
    // Characters 1 to 4 are "bcd", so replacing them with nothing leaves "aef" and the caret at 1.
    // The later "XY" goes in at that caret and moves it to 1 + 2 = 3.
    access->MakeToken(1, 4, &range);
    selection->Select(&range);
    const CStr nothing;
    selection->ReplaceSelected(&nothing);
    EXPECT_EQ(TextOf(edit), u"aef");
    TToken now;
    selection->GetSelectionToken(&now);
    int32_t start = -1, end = -1;
    access->ResolveToken(&now, &start, &end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 1);
    const CStr typed(u"XY");
    selection->ReplaceSelected(&typed);
    EXPECT_EQ(TextOf(edit), u"aXYef");
    selection->GetSelectionToken(&now);
    access->ResolveToken(&now, &start, &end);
    EXPECT_EQ(start, 3) << "after the inserted text";
}

TEST_F(TextControlsTest, OutsideAModalWindowReturnAndEscapeEndTheEntry) {
    CEditText* edit = Edit(10, 10, 120, 24);
    // The result tells what became of the key: 1 for Escape and Return, which end the entry, 2 for
    // Backspace and 0 for an ordinary letter. Escape ends the entry as not accepted and Return as
    // accepted, which LastEndingOK reports for the latest ending.
    EXPECT_EQ(edit->Impl()->HandleKeyEvent(0, kKeyEscape, 0, nullptr, nullptr), 1);
    EXPECT_EQ(edit->Endings(), 1);
    EXPECT_FALSE(edit->LastEndingOK());
    EXPECT_EQ(edit->Impl()->HandleKeyEvent(0, kKeyReturn, 0, nullptr, nullptr), 1);
    EXPECT_TRUE(edit->LastEndingOK());
    EXPECT_EQ(edit->Impl()->HandleKeyEvent(0, kKeyBackspace, 0, nullptr, nullptr), 2);
    EXPECT_EQ(edit->Impl()->HandleKeyEvent(0, 'a', 0, nullptr, nullptr), 0);
}

TEST_F(ModalTextControlsTest, EscapeInAModalWindowGoesToTheWindow) {
    CEditText* edit = Edit(10, 10, 120, 24);
    EXPECT_EQ(edit->Impl()->HandleKeyEvent(0, kKeyEscape, 0, nullptr, nullptr), 0);
    EXPECT_EQ(edit->Impl()->HandleKeyEvent(1, kKeyReturn, 0, nullptr, nullptr), 0);
    EXPECT_EQ(edit->Endings(), 0) << "the window's cancel and default buttons decide";
}

TEST_F(TextControlsTest, WithoutANativeControlTheSelectionIsEmptyOrWhole) {
    // A control outside any window: no native field is made.
    auto* edit = new CEditText;
    views.push_back(edit);
    ASSERT_TRUE(edit->MakeImplementation({}, nullptr));
    EXPECT_EQ(WindowOf(edit), nullptr);
    CWinEditText* text = WinText(edit);
    int32_t start = -1, end = -1;
    // The proxy still answers when there is no native window behind it, giving the whole text as
    // its selection.
    text->Proxy()->GetSelection(&start, &end, nullptr);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, kTextEnd);
    // Once the behaviour has gone, the selection token is (0, 0) and texts do nothing.
    edit->Impl()->AddRef();
    // A TempRef takes over a reference instead of adding one, hence the AddRef above. This keeps
    // the implementation alive while its behavior is taken away, and the release at the end of the
    // test balances it.
    TempRef<ITextEditImpl> keep(edit->Impl());
    text->BehaviourGone();
    TempRef<ISorvexTextSelection> selection(edit->AcquireTextSelection());
    TToken token;
    selection->GetSelectionToken(&token);
    TempRef<ISorvexBasicTextAccess> access(edit->AcquireTextAccess());
    access->ResolveToken(&token, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(selection->EditStatus(), 0);
}

TEST_F(TextControlsTest, RefusedRequestsReportTheirStatus) {
    CEditText* edit = Edit(10, 10, 120, 24);
    TempRef<ITextEditAdvicePopupImpl> advice(static_cast<ITextEditAdvicePopupImpl*>(
        edit->Impl()->AcquireInterface(IID_ITextEditAdvicePopupImpl)));
    ASSERT_TRUE(advice);
    EXPECT_ERROR_STATUS(advice->SetAdviceCommand(nullptr), 0x80041018);
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    // Each of these two classes is asked for with the root as its outer object, and both refuse
    // that with the same status.
    for (const TGUID* id : {&Sorvex::Win::IID_IWinControlMetric, &Sorvex::Win::IID_IWinListBox})
        EXPECT_ERROR_STATUS(
            factories->CreateInstance(*id, static_cast<CObject*>(root)->UnknownInterface(),
                                      IID_IVLUnknown),
            0x8003B018);
}

// ---- the edit field ----

TEST_F(TextControlsTest, TextSetBeforeTheWindowIsKeptAndUsedWhenItIsMade) {
    auto* edit = new CEditText;
    views.push_back(edit);
    ASSERT_TRUE(edit->MakeImplementation({}, nullptr));
    SetTextOf(edit, u"kept");
    EXPECT_EQ(TextOf(edit), u"kept");
    // With no native window the text has to live in the field itself, which the stored copy shows.
    // That copy is what the window is filled from later.
    auto* field = static_cast<CWinEditControl*>(WinText(edit)->Behaviour());
    ASSERT_NE(field->StoredText(), nullptr);
    edit->SetLocation(TPoint(Px(10), Px(10)));
    edit->SetSizeDirect(TPoint(Px(120), Px(24)));
    root->AddSubView(edit, nullptr, 0);
    field->DoCreateWinWindow(field->GetParentWinWindow());
    ASSERT_NE(field->WinWindow(), nullptr);
    CStr shown;
    // Reads the native window directly. TextOf would not prove the point, since it gave the same
    // answer before there was a window.
    VHGetWindowText(field->WinWindow(), &shown);
    EXPECT_EQ(shown.ToUTF16(), u"kept");
}

// A native field made while its control enters the shown window (the control has not yet come
// on screen then) is shown once the control has: whether the control makes its implementation on
// entering or had made it before. Under a hidden view it stays hidden.
TEST_F(TextControlsTest, AFieldEnteringAShownWindowShowsItsNativeField) {
    CEditText* madeOnEntering = Add(new CEditText, 10, 10, 120, 24);
    ASSERT_NE(madeOnEntering->Impl(), nullptr) << "entering the window made the implementation";
    CEditText* madeBefore = Edit(10, 50, 120, 24);
    for (CEditText* edit : {madeOnEntering, madeBefore}) {
        HWND field = WindowOf(edit);
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(edit->VisibleOnScreen());
        EXPECT_TRUE(IsWindowVisible(field));
    }
    auto* hidden = Add(new CContainer, 10, 90, 200, 40);
    hidden->SetVisible(false);
    // Put into the container by hand, because Add would place it in the root. It is pushed after
    // its container, so TearDown releases it first.
    auto* inHidden = new CEditText;
    views.push_back(inHidden);
    inHidden->SetSizeDirect(TPoint(Px(120), Px(24)));
    hidden->AddSubView(inHidden, nullptr, 0);
    ASSERT_NE(WindowOf(inHidden), nullptr);
    EXPECT_FALSE(IsWindowVisible(WindowOf(inHidden)));
    hidden->SetVisible(true);
    EXPECT_TRUE(IsWindowVisible(WindowOf(inHidden))) << "shown with its container";
    hidden->SetVisible(false);
    EXPECT_FALSE(IsWindowVisible(WindowOf(inHidden))) << "hidden with its container";
}

TEST_F(TextControlsTest, AWrappingFieldShowsItsScrollBarOnlyWhileTheTextNeedsIt) {
    CEditText::TSettings settings;
    settings.lines = 0;
    settings.returnEndsEntry = false;
    settings.creationFlags = kEditCreateAlways | kEditCreateWrapping;
    CEditText* edit = Edit(10, 10, 120, 44, settings);
    HWND window = WindowOf(edit);
    ASSERT_NE(window, nullptr);
    auto* field = static_cast<CWinEditControl*>(WinText(edit)->Behaviour());
    EXPECT_TRUE(field->ScrollBarHidden());
    EXPECT_FALSE(GetWindowLongPtrW(window, kGWLStyle) & kWSVScroll);
    // Six lines cannot fit a field 44 pixels high, as that would leave about 7 pixels for each,
    // while the single line set afterwards does fit. The field's own flag and the window's style
    // bit are checked together because the two have to agree.
    SetTextOf(edit, u"one\r\ntwo\r\nthree\r\nfour\r\nfive\r\nsix");
    EXPECT_FALSE(field->ScrollBarHidden());
    EXPECT_TRUE(GetWindowLongPtrW(window, kGWLStyle) & kWSVScroll);
    SetTextOf(edit, u"one");
    EXPECT_TRUE(field->ScrollBarHidden());
    EXPECT_FALSE(GetWindowLongPtrW(window, kGWLStyle) & kWSVScroll);
}

// A formula field of the framework, known by its class.
class CTcFormulaEdit final : public CEditText {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
};
// Registers the class under the formula field's tag with the edit text as its base. Class()
// returns this object, which is how code that goes by class tags takes the control for a formula
// field.
TClass CTcFormulaEdit::sClass(kCFormulaEditClassTag, CEditText::sClass.tag, 0, nullptr);

TEST_F(TextControlsTest, AFormulaFieldLosingTheFocusIsRememberedByTheFrame) {
    TFrameHooksScope hooks;
    CEditText* plain = Edit(10, 10, 120, 24);
    auto* formula = new CTcFormulaEdit;
    ASSERT_TRUE(formula->MakeImplementation({}, nullptr));
    Add(formula, 10, 50, 120, 24);
    // The message is sent directly, so the test needs no real keyboard focus. The plain field goes
    // first, while the record is still null, to show that the hook is left alone for it.
    SendMessageW(WindowOf(plain), kWMKillFocus, 0, 0);
    EXPECT_EQ(TFrameHooksScope::sRemembered, nullptr) << "a plain field is not a formula field";
    SendMessageW(WindowOf(formula), kWMKillFocus, 0, 0);
    EXPECT_EQ(TFrameHooksScope::sRemembered, WindowOf(formula));
}

TEST_F(TextControlsTest, TheFieldKeepsItsScrollBarAndHandsOutScrollEventsThatOutliveIt) {
    // A field without a window, released here.
    auto* edit = new CEditText;
    ASSERT_TRUE(edit->MakeImplementation({}, nullptr));
    auto* field = static_cast<CWinEditControl*>(WinText(edit)->Behaviour());
    TempRef<ISorvexScrollableView> scrollable(
        static_cast<ISorvexScrollableView*>(field->AcquireInterface(IID_ISorvexScrollableView)));
    ASSERT_TRUE(scrollable);
    // The number 6 is binary 110, which agrees with what follows: axis 0 is refused, and axes 1
    // and 2 both answer.
    EXPECT_EQ(scrollable->ScrollAxes(), 6u);
    EXPECT_EQ(scrollable->AcquireAxisInterface(0, IID_ISorvexScrollEvents), nullptr);
    TempRef<ISorvexScrollEvents> events(static_cast<ISorvexScrollEvents*>(
        scrollable->AcquireAxisInterface(1, IID_ISorvexScrollEvents)));
    ASSERT_TRUE(events);
    TempRef<ISorvexScrollEvents> again(static_cast<ISorvexScrollEvents*>(
        scrollable->AcquireAxisInterface(2, IID_ISorvexScrollEvents)));
    EXPECT_EQ(events.Get(), again.Get()) << "one object for both kinds";
    EXPECT_FALSE(events->IsZombie());
    EXPECT_FALSE(events->ScrollLine(nullptr, 1, true, 0)) << "the field scrolls itself";
    TempRef<ISorvexConnectScrollbar> connect(static_cast<ISorvexConnectScrollbar*>(
        field->AcquireInterface(IID_ISorvexConnectScrollbar)));
    ASSERT_TRUE(connect);
    connect->ConnectScrollbar(nullptr, 0);
    EXPECT_EQ(field->ConnectedScrollbar(), nullptr);
    // The field goes: the events answer only their zombie side.
    scrollable.Clear();
    // Both interfaces hold references to the field, so both must be gone before releasing the edit
    // can end it. The events object is kept on purpose, because its behavior without the field is
    // what comes next.
    connect.Clear();
    // This edit was not pushed to `views`, so this is the release that balances its `new`.
    edit->Release();
    EXPECT_TRUE(events->IsZombie());
    TempRef<Sorvex::ISorvexZombie> zombie(
        static_cast<Sorvex::ISorvexZombie*>(events->AcquireInterface(Sorvex::IID_ISorvexZombie)));
    ASSERT_TRUE(zombie);
    EXPECT_TRUE(zombie->IsZombie());
    EXPECT_EQ(events->AcquireInterface(IID_ISorvexScrollableView), nullptr);
}

TEST_F(TextControlsTest, TabInAMultiLineFieldMovesTheFocus) {
    CEditText::TSettings settings;
    settings.lines = 0;
    settings.returnEndsEntry = false;
    CEditText* edit = Edit(10, 10, 120, 44, settings);
    HWND window = WindowOf(edit);
    ASSERT_NE(window, nullptr);
    // A dialog asks a control about a key by sending kWMGetDlgCode with the key message itself in
    // lParam, so the test builds that message. An answer without kDlgcWantAllKeys leaves the key
    // to the dialog, which uses Tab to move the focus.
    MSG tab;
    tab.hwnd = window;
    tab.message = kWMKeyDown;
    tab.wParam = kVKTab;
    EXPECT_FALSE(SendMessageW(window, kWMGetDlgCode, kVKTab, reinterpret_cast<LPARAM>(&tab)) &
                 kDlgcWantAllKeys);
    MSG enter = tab;
    enter.wParam = kVKReturn;
    EXPECT_TRUE(SendMessageW(window, kWMGetDlgCode, kVKReturn, reinterpret_cast<LPARAM>(&enter)) &
                kDlgcWantAllKeys)
        << "Return makes a new line here";
}

TEST_F(ModalTextControlsTest, ReturnInAModalSingleLineFieldIsLeftToTheDialog) {
    CEditText* edit = Edit(10, 10, 120, 24);
    HWND window = WindowOf(edit);
    ASSERT_NE(window, nullptr);
    MSG enter;
    enter.hwnd = window;
    enter.message = kWMKeyDown;
    enter.wParam = kVKReturn;
    EXPECT_FALSE(SendMessageW(window, kWMGetDlgCode, kVKReturn, reinterpret_cast<LPARAM>(&enter)) &
                 kDlgcWantAllKeys)
        << "the dialog's default button gets it";
    // The framework's path must agree with the native one: 0 leaves Return to the window here as
    // well.
    EXPECT_EQ(edit->Impl()->HandleKeyEvent(0, kKeyReturn, 0, nullptr, nullptr), 0);
}

// A field whose owner takes Tab (a cell edited in place in a list).
class CTabTakingEdit final : public CEditText {
public:
    int32_t HandleFieldKey(bool repeat, uint16_t key, uint8_t modifiers,
                           TShortcutDesc* shortcut) override {
        // Recorded before the answer is chosen, so keys this field declines would be in the list
        // too. That lets the test show that Return and Ctrl+Tab were not offered at all.
        keys.push_back({key, modifiers, repeat, shortcut != nullptr});
        return key == kSelKeyTab ? kKeyHandled : kKeyNotHandled;
    }
    struct TKey {
        uint16_t key;
        uint8_t modifiers;
        bool repeat, shortcut;
        // The defaulted comparison lets whole vectors of keys be compared, including their order
        // and length.
        bool operator==(const TKey&) const = default;
    };
    std::vector<TKey> keys;
};

// Tab that reaches the native field itself (its window has no selection of the field that
// would take it first) goes to the field's owner, which may move on to the next cell; other
// keys and Ctrl+Tab do not.
TEST_F(TextControlsTest, TabThatReachesTheNativeFieldGoesToTheFieldsOwner) {
    auto* edit = Edit<CTabTakingEdit>(10, 10, 120, 24);
    HWND window = WindowOf(edit);
    ASSERT_NE(window, nullptr);
    // The modifier state belongs to the host and not to this test, so it is saved here and put
    // back after the last key.
    const uint8_t held = HostModifierKeys();
    SendMessageW(window, kWMKeyDown, kVKTab, 0);
    // Bit 30 of lParam says that the key was already down, so this Tab arrives as a repeat.
    SendMessageW(window, kWMKeyDown, kVKTab, LPARAM{1} << 30);
    SendMessageW(window, kWMKeyDown, kVKReturn, 0);
    SetHostModifierKeys(kModifierShift);
    SendMessageW(window, kWMKeyDown, kVKTab, 0);
    const std::vector<CTabTakingEdit::TKey> told = {{kSelKeyTab, 0, false, false},
                                                    {kSelKeyTab, 0, true, false},
                                                    {kSelKeyTab, kSelTabBackwards, false, false}};
    EXPECT_EQ(edit->keys, told);
    SetHostModifierKeys(kModifierControl);
    SendMessageW(window, kWMKeyDown, kVKTab, 0);
    SetHostModifierKeys(held);
    EXPECT_EQ(edit->keys, told) << "Ctrl+Tab steps tabs, not cells";
    Drain();
    // No tab character may have slipped into the text after the posted messages were handled.
    EXPECT_EQ(TextOf(edit), u"");
}

// A field that records how its entries end.
class CEntryEndingEdit final : public CEditText {
public:
    // The base version is not called, so the ending is noted and nothing more happens.
    void OKOrCancel(bool ok) override { ends.push_back(ok); }
    std::vector<bool> ends;
};

// Return and Escape that reach the native field itself (a floating palette's field, whose
// window has no selection that takes them first) end its entry, Return accepting it and
// Escape dropping it; Ctrl+Return and Alt+Return do not.
TEST_F(TextControlsTest, ReturnAndEscapeThatReachTheNativeFieldEndItsEntry) {
    auto* edit = Edit<CEntryEndingEdit>(10, 10, 120, 24);
    HWND window = WindowOf(edit);
    ASSERT_NE(window, nullptr);
    const uint8_t held = HostModifierKeys();
    SendMessageW(window, kWMKeyDown, kVKReturn, 0);
    SendMessageW(window, kWMKeyDown, kVKEscape, 0);
    for (const uint8_t modifier : {kModifierControl, kModifierAlt}) {
        SetHostModifierKeys(modifier);
        SendMessageW(window, kWMKeyDown, kVKReturn, 0);
    }
    SetHostModifierKeys(held);
    // Two endings from four keys: the plain Return gives true and Escape gives false, while the
    // Returns with Control and with Alt add nothing.
    EXPECT_EQ(edit->ends, (std::vector<bool>{true, false}));
    Drain();
}

TEST_F(TextControlsTest, TypedCharactersReachTheBacklinkInOrder) {
    CEditText* edit = Edit(10, 10, 120, 24);
    HWND window = WindowOf(edit);
    ASSERT_NE(window, nullptr);
    const int32_t before = edit->TextChanges();
    for (char16_t c : std::u16string(u"abc")) {
        SendMessageW(window, kWMChar, c, 0);
        // Each character's posted work is finished before the next one is sent, so the three
        // characters count as three separate changes.
        Drain();
    }
    EXPECT_EQ(edit->TextChanges(), before + 3);
    EXPECT_EQ(TextOf(edit), u"abc");
}

// ---- the combo boxes ----

constexpr uint16_t kOff = kListEntryDisabled;
constexpr uint16_t kLine = kListEntrySeparator;

TEST(ListEntriesTest, AMoveOntoADisabledEntryLandsOnTheNearestSelectable) {
    struct TCase {
        std::vector<uint16_t> states;
        int32_t at, last, want;
    };
    const TCase cases[] = {
        {{0, kOff, 0}, 1, 0, 2},         // down past it
        {{0, kOff, 0}, 1, 2, 0},         // up past it
        {{0, 0, kOff, kLine}, 2, 1, 1},  // at the end: back to the last selectable
        {{kOff, kLine, kOff}, 1, 0, -1}, // none selectable
        {{0, 0}, 1, 0, 1},               // selectable already
    };
    for (const TCase& c : cases) {
        // Entry 1 of the first two cases is the same disabled entry, yet coming from 0 leads to 2
        // and coming from 2 leads to 0: the previous position gives the direction. If nothing is
        // found that way the search turns round, and -1 means that no entry can be selected.
        const int32_t got = NearestSelectableEntry(
            c.at, c.last, static_cast<int32_t>(c.states.size()),
            [&](int32_t i) { return ListEntrySelectable(c.states[static_cast<size_t>(i)]); });
        EXPECT_EQ(got, c.want) << c.at << " from " << c.last;
    }
}

class ComboTest : public TextControlsTest {
public:
    // The command is set before the window is made, and UpdateItems comes last because it fills
    // the list by sending messages to that window. `y` lets one test place two combo boxes apart.
    // The returned pointer is borrowed from the control, which the fixture owns.
    CTcComboBox* Combo(CListCommand* command, int32_t y = 10) {
        auto* control = Add(new CControl, 10, y, 160, 24);
        TempRef<IVLUnknown> outer(control->AcquireAggregation(IID_IVLUnknown));
        auto* combo = new CTcComboBox(control, outer.Get());
        combo->Release();
        combo->SetCommand(command);
        combo->AddTo(control);
        combo->DoCreateWinWindow(combo->GetParentWinWindow());
        combo->UpdateItems();
        return combo;
    }
};

TEST_F(ComboTest, NoEntriesMakeItUnavailableWithNothingSelected) {
    CTcComboBox* combo = Combo(Command({}));
    EXPECT_TRUE(combo->Unavailable());
    EXPECT_EQ(combo->ValueCount(), 0);
    EXPECT_EQ(combo->CurrentValue(), 0);
}

TEST_F(ComboTest, TheModelsValueIsShownAndAMixedValueShowsNone) {
    CListCommand* command = Command({{u"One", 0}, {u"Two", 1}, {u"Three", 0}});
    CTcComboBox* combo = Combo(command);
    // Positions in the list count from 0 and command values from 1, so the second entry is index 1
    // and value 2. A current value of 0 therefore means that there is none.
    EXPECT_EQ(combo->ShownIndex(), 1);
    EXPECT_EQ(combo->CurrentValue(), 2);
    CListCommand* mixed = Command({{u"One", 0}, {u"Two", 0}});
    mixed->mixed = true;
    CTcComboBox* other = Combo(mixed, 50);
    EXPECT_EQ(other->ShownIndex(), kComboMixed);
    EXPECT_EQ(other->CurrentValue(), 0);
}

TEST_F(ComboTest, ARefreshWithUnchangedSeedsSendsNothing) {
    CTcComboBox* combo = Combo(Command({{u"One", 1}, {u"Two", 0}}));
    // Combo has already refreshed once, so the count is above zero. Another refresh with nothing
    // changed must leave it exactly as it was.
    const int32_t sent = combo->RefreshMessages();
    EXPECT_GT(sent, 0);
    combo->UpdateItems();
    EXPECT_EQ(combo->RefreshMessages(), sent);
}

TEST_F(ComboTest, RenamedEntriesAreReplacedInPlaceWithDrawingSwitchedOff) {
    CListCommand* command = Command({{u"One", 1}, {u"Two", 0}, {u"Three", 0}});
    command->namesChange = true;
    CTcComboBox* combo = Combo(command);
    // A reference to the combo box's own log, so clearing it here starts a new record for the next
    // refresh.
    std::vector<uint32_t>& log = combo->RefreshLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), kRefreshRedrawOff) << "a new list is filled with drawing off";
    EXPECT_EQ(log.back(), kRefreshRedrawOn);
    log.clear();
    // The command's state changes and its second entry has a new name.
    command->entries[1] = {u"Deux", 0, true};
    // Changing the entries is not enough: the command has to announce a change of state before the
    // refresh asks about names again.
    command->StateChange(nullptr);
    combo->UpdateItems();
    const std::vector<uint32_t> renamed{kRefreshRedrawOff, kCBDeleteString, kCBInsertString,
                                        kCBSetItemData, kRefreshRedrawOn};
    std::vector<uint32_t> got;
    // Setting the current entry again is allowed and filtered out, so that the comparison covers
    // just the replacement itself.
    for (uint32_t m : log)
        if (m != kCBSetCurSel) got.push_back(m);
    EXPECT_EQ(got, renamed) << "only the renamed entry is replaced, no new list";
    HWND window = combo->WinWindow();
    ASSERT_EQ(SendMessageW(window, kCBGetCount, 0, 0), 3);
    // The buffer is filled first and then cut to the length the message returns, which does not
    // include the terminating null.
    std::u16string text(16, u'\0');
    text.resize(static_cast<size_t>(
        SendMessageW(window, kCBGetLBText, 1, reinterpret_cast<LPARAM>(text.data()))));
    EXPECT_EQ(text, u"Deux");
    EXPECT_EQ(combo->ShownIndex(), 0);
    // Without renames the same state change replaces nothing and switches nothing.
    command->entries[1].renamed = false;
    command->namesChange = false;
    log.clear();
    command->StateChange(nullptr);
    combo->UpdateItems();
    for (uint32_t m : log) {
        EXPECT_NE(m, kRefreshRedrawOff);
        EXPECT_NE(m, kCBResetContent);
    }
}

TEST_F(ComboTest, ANewListProviderSeedMakesANewListOfTheSameLength) {
    CListCommand* command = Command({{u"One", 1}, {u"Two", 0}});
    TValue none;
    auto* provider = new TVListProvider(command, nullptr, 0, &none);
    command->SetListProvider(provider);
    CTcComboBox* combo = Combo(command);
    std::vector<uint32_t>& log = combo->RefreshLog();
    log.clear();
    // The number of entries and their states stay the same and the entry is not marked as renamed,
    // so the provider's new seed is the one sign that the list must be built again.
    command->entries[0].text = u"Uno";
    provider->ChangeSeed();
    combo->UpdateItems();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), kCBResetContent), 1);
    std::u16string text(16, u'\0');
    text.resize(static_cast<size_t>(
        SendMessageW(combo->WinWindow(), kCBGetLBText, 0, reinterpret_cast<LPARAM>(text.data()))));
    EXPECT_EQ(text, u"Uno");
    log.clear();
    combo->UpdateItems();
    EXPECT_TRUE(log.empty()) << "the seed is taken: nothing changes again";
}

TEST_F(ComboTest, AnOpenListHoldsTheFramesMouseReferenceUntilItCloses) {
    TFrameHooksScope hooks;
    CTcComboBox* combo = Combo(Command({{u"One", 1}, {u"Two", 0}}));
    HWND window = combo->WinWindow();
    SendMessageW(window, kCBShowDropDown, 1, 0);
    // Opening and closing are each followed by a drain, so that work posted by the control has run
    // before the hook counters are read.
    Drain();
    EXPECT_EQ(TFrameHooksScope::sHolds, 1);
    EXPECT_TRUE(combo->HoldsMouseReference());
    SendMessageW(window, kCBShowDropDown, 0, 0);
    Drain();
    EXPECT_EQ(TFrameHooksScope::sReleases, 1);
    EXPECT_FALSE(combo->HoldsMouseReference());
}

// The grid outlives the combo boxes, which go in the tear-down.
class ComboGridTest : public ComboTest {
public:
    // Five cells in three columns need two rows, the second one partly filled. The side of 10
    // pixels is the base for the sizes tested below.
    TTcGrid grid{5, 3, 10};
};

TEST_F(ComboGridTest, AGridFollowsTheTextEntriesAndItsCellsAndSpecialEntryPerform) {
    CListCommand* command = Command({{u"None", 1}, {u"Other...", 0}});
    command->grid = &grid;
    command->special = 2;
    CTcComboBox* combo = Combo(command);
    TGridItemHandler* handler = combo->GridHandler();
    ASSERT_NE(handler, nullptr);
    // ItemCount covers the two text entries, while ValueCount adds one list row for each grid row:
    // 2 + 2 = 4. A cell is therefore not a list row of its own, and the list handles clicks inside
    // a row itself.
    EXPECT_EQ(combo->ItemCount(), 2);
    EXPECT_EQ(handler->Rows(), 2);
    EXPECT_EQ(combo->ValueCount(), 4) << "one empty entry per grid row";
    EXPECT_EQ(handler->SpecialIndex(), 1);
    // 10-pixel cells are 6 pixels apart: 3 columns make 3 * 16 + 6 pixels.
    EXPECT_EQ(handler->GridWidth(), 54);
    EXPECT_EQ(handler->RowHeight(), 16);
    MEASUREITEMSTRUCT row{};
    // Row 2 is the first one after the text entries 0 and 1, so it is measured as a grid row of 10
    // + 6 = 16 pixels.
    row.itemID = 2;
    SendMessageW(combo->WinWindow(), kWMMeasureItem, 0, reinterpret_cast<LPARAM>(&row));
    EXPECT_EQ(row.itemHeight, 16u);
    EXPECT_EQ(row.itemWidth, 54u);
    // The model's value is the first text entry.
    EXPECT_EQ(handler->CurrentIndex(), 0);
    HWND list = handler->ListWindow();
    ASSERT_NE(list, nullptr);
    SendMessageW(combo->WinWindow(), kCBShowDropDown, 1, 0);
    Drain();
    // A click on the fifth cell (second row, second column) performs value 2 + 5, and the list
    // closes with the pick.
    const RECT cell = handler->CellRect(4);
    const auto at = [](int32_t x, int32_t y) {
        // Packs a point as mouse messages carry it, with y in the high word and x in the low word:
        // (5, 20) becomes 0x00140005. The cast to uint16_t stops a negative x from spilling into
        // y.
        return static_cast<LPARAM>((static_cast<uint32_t>(y) << 16) | static_cast<uint16_t>(x));
    };
    SendMessageW(list, kWMLButtonDown, 0, at(cell.left + 2, cell.top + 2));
    SendMessageW(list, kWMLButtonUp, 0, at(cell.left + 2, cell.top + 2));
    Drain();
    // The index runs on through texts and cells: two texts before cell 4 make 2 + 4 = 6, and the
    // value performed is one more, 7.
    EXPECT_EQ(handler->CurrentIndex(), 6);
    EXPECT_EQ(command->performed, (std::vector<int16_t>{7}));
    // A click on the special entry performs its index + 1.
    SendMessageW(combo->WinWindow(), kCBShowDropDown, 1, 0);
    Drain();
    // One entry height and 2 pixels down lies in the second text row, index 1, which is the
    // special entry. It performs value 2.
    SendMessageW(list, kWMLButtonDown, 0, at(5, combo->EntryHeight() + 2));
    SendMessageW(list, kWMLButtonUp, 0, at(5, combo->EntryHeight() + 2));
    Drain();
    EXPECT_EQ(handler->CurrentIndex(), handler->SpecialIndex());
    // Beyond the last cell nothing is chosen.
    EXPECT_EQ(handler->HitTest(POINT{handler->CellRect(5).left + 2, handler->CellRect(5).top + 2}),
              -1);
    // CellRect(5) is the empty sixth place of the two by three layout. It has a rectangle but no
    // cell, so HitTest answers -1 there, and the list of performed values holds just the two real
    // picks.
    EXPECT_EQ(command->performed, (std::vector<int16_t>{7, 2}));
    // The list paints the cells itself, each framed.
    SendMessageW(combo->WinWindow(), kCBShowDropDown, 1, 0);
    Drain();
    UpdateWindow(list);
    SendMessageW(list, kWMPaint, 0, 0);
    // At least five, since the list may be painted more than once.
    EXPECT_GE(grid.cellsDrawn, 5);
    SendMessageW(combo->WinWindow(), kCBShowDropDown, 0, 0);
    Drain();
}

TEST_F(ComboTest, SelectionMovesSkipDisabledEntries) {
    CTcComboBox* combo = Combo(Command({{u"One", 1}, {u"Off", kOff}, {u"Three", 0}, {u"", 0}}));
    HWND window = combo->WinWindow();
    // Setting the selection by message sends no change notification, so the test calls
    // SelectionChanged itself. Moving from 0 onto disabled entry 1 goes on to 2. Moving from 2
    // onto entry 3 finds nothing further down and comes back to 2.
    SendMessageW(window, kCBSetCurSel, 1, 0);
    EXPECT_EQ(combo->SelectionChanged(kCBNSelChange), 2) << "down onto the disabled one";
    SendMessageW(window, kCBSetCurSel, 3, 0);
    EXPECT_EQ(combo->SelectionChanged(kCBNSelChange), 2) << "an entry without text is a line";
}

TEST_F(ComboTest, AWheelScrollsAnOpenListThreeLinesAndLeavesAClosedOneAlone) {
    std::vector<CListCommand::TEntry> many;
    // Far more entries than an open list can show at once, so there is something to scroll. The
    // first one is current, which gives the closed combo box value 1 to keep.
    for (int i = 0; i < 300; ++i)
        many.push_back({u"Entry " + std::u16string(1, char16_t(u'A' + i % 26)),
                        static_cast<uint16_t>(i == 0 ? 1 : 0)});
    CTcComboBox* combo = Combo(Command(many));
    HWND window = combo->WinWindow();
    COMBOBOXINFO parts;
    ASSERT_TRUE(GetComboBoxInfo(window, &parts));
    // The wheel distance sits in the high word as a signed 16-bit number. One notch down is -120,
    // or 0xFF88, so the parameter becomes 0xFF880000.
    const WPARAM down = static_cast<WPARAM>(static_cast<uint16_t>(-120)) << 16;
    SendMessageW(window, kWMMouseWheel, down, 0);
    EXPECT_EQ(combo->CurrentValue(), 1) << "a closed combo box keeps its value";
    SendMessageW(window, kCBShowDropDown, 1, 0);
    Drain();
    const auto top = SendMessageW(parts.hwndList, kLBGetTopIndex, 0, 0);
    SendMessageW(window, kWMMouseWheel, down, 0);
    EXPECT_EQ(SendMessageW(parts.hwndList, kLBGetTopIndex, 0, 0), top + 3);
    SendMessageW(window, kCBShowDropDown, 0, 0);
}

TEST_F(ComboTest, ChoosingAnEntryPerformsItsValue) {
    CListCommand* command = Command({{u"One", 1}, {u"Two", 0}, {u"Off", kOff}});
    CTcComboBox* combo = Combo(command);
    HWND window = combo->WinWindow();
    SendMessageW(window, kCBShowDropDown, 1, 0);
    SendMessageW(window, kWMKeyDown, kVKDown, 0);
    SendMessageW(window, kWMKeyDown, kVKReturn, 0);
    Drain();
    // Exactly one perform: moving with Down must not perform anything, and the pick must not be
    // performed again when the list closes. From the current value 1, Down leads to 2.
    ASSERT_EQ(command->performed.size(), 1u);
    EXPECT_EQ(command->performed[0], 2);
}

TEST_F(ComboTest, SeparatorsDrawAsLinesAndDisabledEntriesGrey) {
    CListCommand* command = Command({{u"Plain", 0}, {u"", 0}, {u"Grey", kOff}});
    CTcComboBox* combo = Combo(command);
    HWND window = combo->WinWindow();
    SendMessageW(window, kCBShowDropDown, 1, 0);
    Drain();
    COMBOBOXINFO parts;
    ASSERT_TRUE(GetComboBoxInfo(window, &parts));
    UpdateWindow(parts.hwndList);
    Drain();
    RECT line;
    SendMessageW(parts.hwndList, kLBGetItemRect, 1, reinterpret_cast<LPARAM>(&line));
    RECT grey;
    SendMessageW(parts.hwndList, kLBGetItemRect, 2, reinterpret_cast<LPARAM>(&grey));
    HDC context = GetDC(parts.hwndList);
    // Reads a pixel from the surface behind the window's device context. List coordinates are
    // shifted by the context's origin, and the alpha is forced to opaque so that the result can be
    // compared with the system colors.
    const auto at = [&](int32_t x, int32_t y) {
        uint32_t argb = 0;
        context->surface->GetPixel(x + context->originX, y + context->originY, &argb);
        return argb | 0xFF000000u;
    };
    const int32_t middle = (line.top + line.bottom) / 2;
    EXPECT_EQ(at((line.left + line.right) / 2, middle), HostSystemColorArgb(kColorGrayText));
    EXPECT_EQ(at(line.left + 1, middle), HostSystemColorArgb(static_cast<int32_t>(kColorWindow)))
        << "the line starts 3 pixels in";
    // Checks the whole row of the disabled entry: some pixels must have the grey text color and
    // none the normal text color. The right and bottom edges of a RECT lie outside it, hence the
    // strict comparisons.
    int32_t greyPixels = 0, blackPixels = 0;
    for (int32_t y = grey.top; y < grey.bottom; ++y)
        for (int32_t x = grey.left; x < grey.right; ++x) {
            greyPixels += at(x, y) == HostSystemColorArgb(kColorGrayText);
            blackPixels += at(x, y) == HostSystemColorArgb(kColorWindowText);
        }
    ReleaseDC(parts.hwndList, context);
    EXPECT_GT(greyPixels, 0);
    EXPECT_EQ(blackPixels, 0);
    SendMessageW(window, kCBShowDropDown, 0, 0);
}

// ---- the edit combo box ----

TEST_F(TextControlsTest, PickingAnEntryPerformsAndShowsItsTextCancellingKeepsTheTyped) {
    CListCommand* command = Command({{u"Apple", 0}, {u"Pear", 0}, {u"Plum", 0}});
    CEditText* edit = Edit(10, 10, 160, 24, {}, command);
    HWND window = WindowOf(edit);
    ASSERT_NE(window, nullptr);
    // Stands for text the user typed that matches no entry, so a list move that leaked into the
    // field would be seen.
    SetTextOf(edit, u"abc");
    SendMessageW(window, kCBShowDropDown, 1, 0);
    SendMessageW(window, kWMKeyDown, kVKDown, 0);
    SendMessageW(window, kWMKeyDown, kVKEscape, 0);
    Drain();
    EXPECT_TRUE(command->performed.empty());
    EXPECT_EQ(TextOf(edit), u"abc") << "cancelling keeps the typed text";
    SendMessageW(window, kCBShowDropDown, 1, 0);
    SendMessageW(window, kWMKeyDown, kVKDown, 0);
    SendMessageW(window, kWMKeyDown, kVKDown, 0);
    SendMessageW(window, kWMKeyDown, kVKReturn, 0);
    Drain();
    ASSERT_EQ(command->performed.size(), 1u);
    const std::u16string shown = TextOf(edit);
    // The shown text is compared with whichever entry was performed, so the test does not depend
    // on where the first Down lands. Values count from 1, hence the subtraction.
    EXPECT_EQ(shown, command->entries[static_cast<size_t>(command->performed[0] - 1)].text);
}

TEST_F(TextControlsTest, MovingAnEditComboBoxLeavesNoTextSelected) {
    CListCommand* command = Command({{u"Apple", 0}});
    CEditText* edit = Edit(10, 10, 160, 24, {}, command);
    SetTextOf(edit, u"selected");
    auto* combo = static_cast<CWinEditComboBox*>(WinText(edit)->Behaviour());
    // Selects all 8 letters first, because a native combo box can also select its text when it is
    // resized. Equal ends afterwards mean that just a caret is left.
    combo->SetSelection(0, 8, 0);
    combo->PositionWindow(POINT{20, 30}, POINT{160, 24}, nullptr, 0, false);
    int32_t start = -1, end = -1;
    combo->GetSelection(&start, &end, nullptr);
    EXPECT_EQ(start, end);
}

// ---- the pop-up list and the control metrics ----

class ListBoxTest : public TextControlsTest {
public:
    // Opens the list for a place 100 pixels wide and 20 high whose top is `y`. The caller owns the
    // returned list and has to release it, while the command stays with the fixture.
    Sorvex::Win::XWinListBox* Open(CListCommand* command, int32_t y) {
        auto* list = new Sorvex::Win::XWinListBox;
        const TRect place(Px(20), Px(y), Px(120), Px(y + 20));
        list->Show(root, &place, nullptr, command, nullptr);
        return list;
    }
    static RECT Frame(HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        return r;
    }
};

TEST_F(ListBoxTest, NoEntriesOpenAnEmptyListAndEnterPerformsNothing) {
    CListCommand* command = Command({});
    auto* list = Open(command, 20);
    ASSERT_NE(list->OuterWindow(), nullptr);
    const RECT frame = Frame(list->OuterWindow());
    // With no rows the frame is just 2 pixels high, so the window still exists and can take the
    // key that closes it.
    EXPECT_EQ(frame.bottom - frame.top, 2);
    SendMessageW(list->ListWindow(), kWMKeyDown, kVKReturn, 0);
    EXPECT_TRUE(command->performed.empty());
    EXPECT_FALSE(list->IsOpen());
    list->Release();
}

TEST_F(ListBoxTest, ManyEntriesAddAScrollBarsWidthAndNearTheBottomItOpensAbove) {
    const std::u16string wide = u"A rather long entry that is wider than its place";
    std::vector<CListCommand::TEntry> few{{wide, 0}};
    std::vector<CListCommand::TEntry> many;
    for (int i = 0; i < 200; ++i)
        many.push_back({wide, 0});
    // A single entry gives the width without a scroll bar. The same text repeated 200 times then
    // differs by the scroll bar's width and 2 pixels, which works with any font because both lists
    // measure the same string.
    auto* small = Open(Command(few), 20);
    const RECT one = Frame(small->OuterWindow());
    SendMessageW(small->ListWindow(), kWMKeyDown, kVKEscape, 0);
    small->Release();
    ASSERT_GT(one.right - one.left, 100) << "wider than the place";
    auto* large = Open(Command(many), 20);
    const RECT lots = Frame(large->OuterWindow());
    EXPECT_EQ(lots.right - lots.left, one.right - one.left + GetSystemMetrics(kSMCxVScroll) + 2);
    SendMessageW(large->ListWindow(), kWMKeyDown, kVKEscape, 0);
    large->Release();
    MONITORINFO monitor;
    RECT screen{0, 0, GetSystemMetrics(kSMCxScreen), GetSystemMetrics(kSMCyScreen)};
    GetMonitorInfoW(MonitorFromRect(&screen, kMonitorDefaultToNearest), &monitor);
    // The place starts 30 pixels above the end of the work area and is 20 high, so 10 pixels
    // remain below it. That is too little for the list, which must then end at or above the top of
    // the place.
    const int32_t nearBottom = monitor.rcWork.bottom - 30;
    auto* low = Open(Command(few), nearBottom);
    const RECT above = Frame(low->OuterWindow());
    EXPECT_LE(above.bottom, nearBottom) << "opened above the place";
    SendMessageW(low->ListWindow(), kWMKeyDown, kVKEscape, 0);
    low->Release();
}

TEST_F(ListBoxTest, PlacingTheListRaisesTheFramesNestingCountAround) {
    // The hooks must be in place before Open, since the count is changed while the list is being
    // placed. One raise followed by one drop shows that the count ends where it began.
    TFrameHooksScope hooks;
    auto* list = Open(Command({{u"One", 0}}), 20);
    EXPECT_EQ(TFrameHooksScope::sNesting,
              (std::vector<int32_t>{Sorvex::Win::kFrameNestingFirstUp,
                                    Sorvex::Win::kFrameNestingFirstDown}));
    list->Release();
}

TEST_F(ListBoxTest, APickOnADisabledEntryIsNotPerformed) {
    CListCommand* command = Command({{u"Off", kOff}, {u"On", 0}});
    auto* list = Open(command, 20);
    // Sets the selection directly onto the disabled entry, so that Return has to deal with it. The
    // second half picks the enabled entry with Space and expects its value, 2.
    SendMessageW(list->ListWindow(), kLBSetCurSel, 0, 0);
    SendMessageW(list->ListWindow(), kWMKeyDown, kVKReturn, 0);
    EXPECT_TRUE(command->performed.empty());
    list->Release();
    auto* again = Open(command, 20);
    SendMessageW(again->ListWindow(), kLBSetCurSel, 1, 0);
    SendMessageW(again->ListWindow(), kWMKeyDown, kVKSpace, 0);
    ASSERT_EQ(command->performed.size(), 1u);
    EXPECT_EQ(command->performed[0], 2);
    again->Release();
}

TEST_F(TextControlsTest, AFifthFontEvictsTheLeastRecentlyUsedAndACachedFontMakesNoWindow) {
    auto* metrics = new Sorvex::Win::XWinControlMetric;
    std::vector<HFONT> fonts;
    for (int i = 0; i < 5; ++i) {
        LOGFONTW description = HostNonClientFont(THostNonClientFont::kMessage);
        // A negative height asks for a character height, so the five fonts differ just in size,
        // from 10 to 14.
        description.lfHeight = -(10 + i);
        fonts.push_back(CreateFontIndirectW(&description));
    }
    float insets[4];
    float line = 0;
    for (int i = 0; i < 4; ++i)
        metrics->GetFontMetrics(fonts[static_cast<size_t>(i)], false, insets, &line, nullptr,
                                nullptr, nullptr);
    EXPECT_EQ(metrics->MeasuringWindows(), 4);
    // Asking for font 0 again makes it more recently used than font 1, so font 1 is the one that
    // goes when font 4 arrives. The flag asks for room for the arrow, which adds to insets[2] and
    // to nothing that needs a new measurement.
    metrics->GetFontMetrics(fonts[0], true, insets, &line, nullptr, nullptr, nullptr);
    EXPECT_EQ(metrics->MeasuringWindows(), 4) << "a cached font makes no window";
    float plain[4];
    metrics->GetFontMetrics(fonts[0], false, plain, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(insets[2], plain[2] + Sorvex::Win::kControlArrowWidth);
    metrics->GetFontMetrics(fonts[4], false, insets, &line, nullptr, nullptr, nullptr);
    EXPECT_EQ(metrics->MeasuringWindows(), 5);
    EXPECT_FALSE(metrics->Caches(fonts[1])) << "the least recently used one went";
    EXPECT_TRUE(metrics->Caches(fonts[0]));
    // The cache refers to these font handles, so it is released before they are deleted.
    metrics->Release();
    for (HFONT font : fonts)
        DeleteObject(font);
}

} // namespace

} // namespace WinTextControlsTests
