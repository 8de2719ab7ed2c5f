// Combo boxes: the notification order for a pick and for Esc, by keys and by the mouse; the
// drop-down combo's edit following a pick and CB_SETEDITSEL; the parts GetComboBoxInfo gives;
// the list's brush asked before it paints, and a subclassed list painting itself.
#include "control_test_support.h"
#include "host/input/virtual_keys.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/controls/control_font.h"
#include "host/window/dialogs/dialog_box.h"

using namespace ControlTest;

namespace {

constexpr uint8_t kKeyDropDown = kVKF1 + 3; // F4

class ComboBoxes : public TControlTest {
protected:
    HWND Combo(uint32_t style) {
        HWND combo = Control(kComboBoxClass, style, 20, 20, 150, 120);
        for (const char16_t* text : {u"Alpha", u"Beta", u"Gamma", u"Delta"})
            SendMessageW(combo, kCBAddString, 0, reinterpret_cast<LPARAM>(text));
        SendMessageW(combo, kCBSetCurSel, 0, 0);
        Drain();
        Forget();
        return combo;
    }
    static COMBOBOXINFO Parts(HWND combo) {
        COMBOBOXINFO info;
        EXPECT_TRUE(GetComboBoxInfo(combo, &info));
        return info;
    }
    // The middle of an entry of the open list, on the screen.
    static POINT EntryPoint(HWND combo, int32_t index) {
        RECT rect{};
        RECT list{};
        SendMessageW(Parts(combo).hwndList, kLBGetItemRect, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&rect));
        GetWindowRect(Parts(combo).hwndList, &list);
        return {list.left + 1 + 10, list.top + 1 + (rect.top + rect.bottom) / 2};
    }
};

using TCodes = std::vector<uint32_t>;

std::u16string TextOf(HWND window) {
    char16_t text[32] = {};
    GetWindowTextW(window, text, 32);
    return text;
}

TEST_F(ComboBoxes, ConformanceOfTheMessages) {
    HWND combo = Combo(kCBSDropDown);
    HWND edit = Parts(combo).hwndItem;
    char16_t text[16] = {};
    const auto ptr = [](const void* p) { return reinterpret_cast<LPARAM>(p); };
    const auto any = static_cast<WPARAM>(-1);
    const struct {
        const char* what;
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        int32_t selection;
        const char16_t* shown; // the combo's text and its edit's
        TCodes notices;
    } cases[] = {
        {"count", kCBGetCount, 0, 0, 4, 0, u"Alpha", {}},
        {"insert", kCBInsertString, 1, ptr(u"Aqua"), 1, 0, u"Alpha", {}},
        {"select", kCBSetCurSel, 2, 0, 2, 2, u"Beta", {}},
        {"get selection", kCBGetCurSel, 0, 0, 2, 2, u"Beta", {}},
        {"text length", kCBGetLBTextLen, 3, 0, 5, 2, u"Beta", {}},
        {"text", kCBGetLBText, 1, ptr(text), 4, 2, u"Beta", {}},
        {"bad index", kCBGetLBTextLen, 9, 0, kCBErr, 2, u"Beta", {}},
        {"find a prefix", kCBFindString, any, ptr(u"ga"), 3, 2, u"Beta", {}},
        {"find whole", kCBFindStringExact, any, ptr(u"ga"), kCBErr, 2, u"Beta", {}},
        {"select a string", kCBSelectString, any, ptr(u"delta"), 4, 4, u"Delta", {}},
        {"item data", kCBSetItemData, 0, 42, 0, 4, u"Delta", {}},
        {"get item data", kCBGetItemData, 0, 0, 42, 4, u"Delta", {}},
        {"delete before the selection", kCBDeleteString, 0, 0, 4, 3, u"Delta", {}},
        {"field height", kCBSetItemHeight, any, 20, 0, 3, u"Delta", {}},
        {"get field height", kCBGetItemHeight, any, 0, 20, 3, u"Delta", {}},
        {"edit selection", kCBSetEditSel, 0, PackWords(1, 3), 1, 3, u"Delta", {}},
        {"get edit selection", kCBGetEditSel, 0, 0, PackWords(1, 3), 3, u"Delta", {}},
        {"limit", kCBLimitText, 5, 0, 1, 3, u"Delta", {}},
        {"open", kCBShowDropDown, 1, 0, 1, 3, u"Delta", {kCBNDropDown}},
        {"dropped", kCBGetDroppedState, 0, 0, 1, 3, u"Delta", {}},
        {"close", kCBShowDropDown, 0, 0, 1, 3, u"Delta", {kCBNSelEndCancel, kCBNCloseUp}},
        {"no selection clears the edit", kCBSetCurSel, any, 0, kCBErr, -1, u"", {}},
        {"empty", kCBResetContent, 0, 0, 0, -1, u"", {}},
        {"count of none", kCBGetCount, 0, 0, 0, -1, u"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        EXPECT_EQ(SendMessageW(combo, c.message, c.wParam, c.lParam), c.answer);
        EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), c.selection);
        EXPECT_EQ(TextOf(combo), c.shown);
        EXPECT_EQ(TextOf(edit), c.shown);
        EXPECT_EQ(Codes(), c.notices);
    }
    EXPECT_EQ(std::u16string(text), u"Aqua");
    // A drop-down list combo has no edit for the edit's messages.
    HWND list = Combo(kCBSDropDownList);
    EXPECT_EQ(SendMessageW(list, kCBGetEditSel, 0, 0), kCBErr);
    EXPECT_EQ(SendMessageW(list, kCBLimitText, 5, 0), kCBErr);
}

TEST_F(ComboBoxes, KeysGiveTheNotificationOrder) {
    HWND combo = Combo(kCBSDropDownList);
    SetFocus(combo);
    Drain();
    Forget();
    Key(kKeyDropDown);
    EXPECT_EQ(SendMessageW(combo, kCBGetDroppedState, 0, 0), 1);
    Key(kVKDown);
    Key(kVKDown);
    Key(kVKReturn);
    EXPECT_EQ(Codes(),
              (TCodes{kCBNDropDown, kCBNSelChange, kCBNSelChange, kCBNSelEndOk, kCBNCloseUp}));
    EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), 2);
    EXPECT_FALSE(IsWindowVisible(Parts(combo).hwndList));
    // Esc takes back what moved while open.
    Forget();
    Key(kKeyDropDown);
    Key(kVKUp);
    Key(kVKEscape);
    EXPECT_EQ(Codes(), (TCodes{kCBNDropDown, kCBNSelChange, kCBNSelEndCancel, kCBNCloseUp}));
    EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), 2);
    // Closed, the arrows step the selection and tell each step.
    Forget();
    Key(kVKDown);
    EXPECT_EQ(Codes(), (TCodes{kCBNSelChange}));
    EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), 3);
}

TEST_F(ComboBoxes, ALetterPicksTheNextEntryStartingWithIt) {
    HWND combo = Combo(kCBSDropDownList);
    SendMessageW(combo, kCBAddString, 0, reinterpret_cast<LPARAM>(u"beta two"));
    SetFocus(combo);
    Drain();
    Forget();
    const struct {
        const char16_t* typed;
        int32_t selection;
        size_t notices;
    } cases[] = {
        {u"g", 2, 1}, {u"b", 4, 1}, {u"B", 1, 1},
        {u"b", 4, 1}, {u"a", 0, 1}, {u"a", 0, 0}, // the only one: no change, no notice
        {u"z", 0, 0},                             // none starts with it
    };
    for (const auto& step : cases) {
        Forget();
        source.Characters(step.typed);
        Drain();
        EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), step.selection);
        EXPECT_EQ(Codes(), TCodes(step.notices, kCBNSelChange));
    }
    // Open, the letter moves the list's selection; Enter picks it.
    Forget();
    Key(kKeyDropDown);
    source.Characters(u"d");
    Drain();
    Key(kVKReturn);
    EXPECT_EQ(Codes(), (TCodes{kCBNDropDown, kCBNSelChange, kCBNSelEndOk, kCBNCloseUp}));
    EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), 3);
    char16_t text[16] = {};
    GetWindowTextW(combo, text, 16);
    EXPECT_EQ(std::u16string(text), u"Delta");
}

TEST_F(ComboBoxes, TheMouseGivesTheNotificationOrder) {
    HWND combo = Combo(kCBSDropDownList);
    Press(60, 25);
    Release(60, 25);
    EXPECT_EQ(Codes(), (TCodes{kCBNSetFocus, kCBNDropDown}));
    Forget();
    const POINT third = EntryPoint(combo, 2);
    Move(third.x, third.y);
    Press(third.x, third.y);
    Release(third.x, third.y);
    EXPECT_EQ(Codes(), (TCodes{kCBNSelChange, kCBNSelEndOk, kCBNCloseUp}));
    EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), 2);
    // A press outside the open list cancels.
    Press(60, 25);
    Release(60, 25);
    Forget();
    const POINT second = EntryPoint(combo, 1);
    Move(second.x, second.y);
    Press(350, 280);
    Release(350, 280);
    EXPECT_EQ(Codes(), (TCodes{kCBNSelChange, kCBNSelEndCancel, kCBNCloseUp}));
    EXPECT_EQ(SendMessageW(combo, kCBGetCurSel, 0, 0), 2);
}

TEST_F(ComboBoxes, TheDropDownEditFollowsAPick) {
    HWND combo = Combo(kCBSDropDown | kCBSAutoHScroll);
    const COMBOBOXINFO parts = Parts(combo);
    ASSERT_TRUE(parts.hwndItem && parts.hwndItem != combo);
    ASSERT_TRUE(parts.hwndList);
    EXPECT_EQ(GetParent(parts.hwndItem), combo);
    SendMessageW(combo, kCBSetCurSel, 3, 0);
    char16_t text[16] = {};
    GetWindowTextW(parts.hwndItem, text, 16);
    EXPECT_EQ(std::u16string(text), u"Delta");
    const auto selection = static_cast<uintptr_t>(SendMessageW(combo, kCBGetEditSel, 0, 0));
    EXPECT_EQ(LowWord(selection), 0);
    EXPECT_EQ(HighWord(selection), 5) << "the picked text is selected";
    SendMessageW(combo, kCBSetEditSel, 0, PackWords(-1, 0));
    const auto cleared = static_cast<uintptr_t>(SendMessageW(combo, kCBGetEditSel, 0, 0));
    EXPECT_EQ(LowWord(cleared), HighWord(cleared)) << "-1 clears the selection";
    // A pick from the list by the user: the edit shows it, all of it selected.
    SetFocus(combo);
    Key(kKeyDropDown);
    Key(kVKUp);
    Key(kVKReturn);
    GetWindowTextW(parts.hwndItem, text, 16);
    EXPECT_EQ(std::u16string(text), u"Gamma");
    const auto picked = static_cast<uintptr_t>(SendMessageW(combo, kCBGetEditSel, 0, 0));
    EXPECT_EQ(LowWord(picked), 0);
    EXPECT_EQ(HighWord(picked), 5);
    SetFocus(parent);
    Drain();
    // Typing tells CBN_EDITCHANGE; a pick does not.
    Forget();
    SetFocus(combo);
    source.Characters(u"x");
    Drain();
    EXPECT_EQ(Codes(), (TCodes{kCBNSetFocus, kCBNEditChange}));
    SendMessageW(combo, kCBLimitText, 3, 0);
    SendMessageW(combo, kCBSetEditSel, 0, PackWords(0, -1));
    source.Characters(u"abcdef");
    Drain();
    GetWindowTextW(parts.hwndItem, text, 16);
    EXPECT_EQ(std::u16string(text), u"abc");
    // The field height: CB_SETITEMHEIGHT -1 sets it and the combo's height follows.
    EXPECT_EQ(SendMessageW(combo, kCBSetItemHeight, static_cast<WPARAM>(-1), 30), 0);
    EXPECT_EQ(SendMessageW(combo, kCBGetItemHeight, static_cast<WPARAM>(-1), 0), 30);
    RECT outer;
    GetWindowRect(combo, &outer);
    EXPECT_EQ(outer.bottom - outer.top, 34);
    COMBOBOXINFO none;
    EXPECT_FALSE(GetComboBoxInfo(parent, &none));
}

WNDPROC gListProcedure = nullptr;
LRESULT PaintsItself(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message != kWMPaint)
        return CallWindowProcW(gListProcedure, window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC context = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    HostFillSystemColor(context, client, kColorInfoBk);
    EndPaint(window, &paint);
    return 0;
}

TEST_F(ComboBoxes, TheListsBrushIsAskedFirstAndASubclassedListPaintsItself) {
    HWND combo = Combo(kCBSDropDownList);
    HWND list = Parts(combo).hwndList;
    gListProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, kGWLWndProc, reinterpret_cast<LONG_PTR>(PaintsItself)));
    SendMessageW(combo, kCBShowDropDown, 1, 0);
    // Before any paint the parent was asked, naming the list.
    const auto asked = Notices(kWMCtlColorListBox);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(reinterpret_cast<HWND>(asked.front().lParam), list);
    Shoot();
    RECT where;
    GetWindowRect(list, &where);
    EXPECT_EQ(Pixel((where.left + where.right) / 2, (where.top + where.bottom) / 2),
              HostSystemColorArgb(kColorInfoBk));
    SendMessageW(combo, kCBShowDropDown, 0, 0);
}

// The open list is as wide as the box while its entries fit, and wider for an entry that does
// not, so that no entry is cut; the whole entry text then fits in the list.
TEST_F(ComboBoxes, TheOpenListWidensForALongEntry) {
    HWND combo = Combo(kCBSDropDownList | kWSVScroll);
    RECT box;
    GetWindowRect(combo, &box);
    HWND list = Parts(combo).hwndList;
    SendMessageW(combo, kCBShowDropDown, 1, 0);
    RECT open;
    GetWindowRect(list, &open);
    EXPECT_EQ(open.right - open.left, box.right - box.left) << "short entries: the box's width";
    SendMessageW(combo, kCBShowDropDown, 0, 0);
    const std::u16string longest = u"From each cell in the first key cell's style, and more";
    SendMessageW(combo, kCBAddString, 0, reinterpret_cast<LPARAM>(longest.c_str()));
    SendMessageW(combo, kCBShowDropDown, 1, 0);
    GetWindowRect(list, &open);
    RECT client;
    GetClientRect(list, &client);
    EXPECT_GT(open.right - open.left, box.right - box.left);
    EXPECT_GE(client.right - client.left, HostTextWidth(HostDefaultControlFont(), longest) + 2 * 2)
        << "the text and the list's indent fit";
    SendMessageW(combo, kCBShowDropDown, 0, 0);
}

TEST_F(ComboBoxes, OwnerDrawnSelectionField) {
    MeasuredHeight() = [](uint32_t) { return 18; };
    HWND combo = Control(kComboBoxClass, kCBSDropDownList | kCBSOwnerDrawFixed, 20, 20, 150, 120);
    EXPECT_EQ(Notices(kWMMeasureItem).size(), 1u);
    // Without CBS_HASSTRINGS an entry is its data.
    for (uintptr_t data = 50; data < 53; ++data)
        SendMessageW(combo, kCBAddString, 0, static_cast<LPARAM>(data));
    EXPECT_EQ(SendMessageW(combo, kCBGetItemData, 2, 0), 52);
    SendMessageW(combo, kCBSetCurSel, 1, 0);
    SetFocus(combo);
    Forget();
    InvalidateRect(combo, nullptr, 1);
    Shoot();
    const auto drawn = Notices(kWMDrawItem);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].itemState, kODSComboBoxEdit | kODSSelected | kODSFocus);
    EXPECT_EQ(drawn[0].itemId, 1u);
    EXPECT_EQ(LowWord(drawn[0].wParam), 7);
}

} // namespace

namespace {

intptr_t PlainDialog(HWND, uint32_t message, WPARAM, LPARAM) {
    return message == kWMInitDialog ? 1 : 0;
}

// One item of a dialog template: its class by atom (0 for a name) or name, in dialog units.
struct TItem {
    uint16_t atom;
    const char16_t* className;
    uint32_t style;
    int16_t x, y, width, height;
    uint16_t id;
    const char16_t* text;
};

std::vector<uint8_t> DialogTemplate(const std::vector<TItem>& items) {
    WindowTest::TTemplateWriter w;
    w.Dword(kWSPopup | kWSVisible | kWSCaption | kDSModalFrame | kDSSetFont);
    w.Dword(0);
    w.Word(static_cast<uint16_t>(items.size()));
    for (const int16_t v : {int16_t{0}, int16_t{0}, int16_t{190}, int16_t{90}})
        w.Word(static_cast<uint16_t>(v));
    w.Word(0); // no menu
    w.Word(0); // the dialog class
    w.String(u"Three classes");
    w.Word(8);
    w.String(u"MS Shell Dlg");
    for (const TItem& item : items) {
        w.Align();
        w.Dword(item.style | kWSChild | kWSVisible);
        w.Dword(0);
        for (const int16_t v : {item.x, item.y, item.width, item.height})
            w.Word(static_cast<uint16_t>(v));
        w.Word(item.id);
        if (item.atom) {
            w.Word(0xFFFF);
            w.Word(item.atom);
        } else {
            w.String(item.className);
        }
        w.String(item.text);
        w.Word(0); // no creation data
    }
    return w.bytes;
}

// A dialog made from a template with the three classes on it, taken as a PNG and sampled.
TEST_F(ComboBoxes, TheThreeClassesOfADialogTemplateRenderedToAPng) {
    constexpr uint16_t kEditAtom = 0x0081, kListBoxAtom = 0x0083;
    const auto bytes = DialogTemplate({
        {kEditAtom, nullptr, kWSBorder | kESAutoHScroll | kWSTabStop, 7, 7, 80, 12, 10, u"Text"},
        {kListBoxAtom, nullptr, kWSBorder | kWSVScroll | kLBSNotify, 7, 24, 80, 50, 11, u""},
        {0, u"ComboBox", kCBSDropDownList | kWSVScroll | kWSTabStop, 100, 7, 80, 60, 12, u""},
    });
    HWND dialog =
        CreateDialogIndirectParamW(nullptr, bytes.data(), bytes.size(), nullptr, PlainDialog, 0);
    ASSERT_TRUE(dialog);
    made.push_back(dialog);
    HWND edit = GetDlgItem(dialog, 10);
    HWND list = GetDlgItem(dialog, 11);
    HWND combo = GetDlgItem(dialog, 12);
    ASSERT_TRUE(edit && list && combo);
    for (const char16_t* text : {u"One", u"Two", u"Three", u"Four", u"Five", u"Six", u"Seven",
                                 u"Eight", u"Nine", u"Ten", u"Eleven", u"Twelve"})
        SendMessageW(list, kLBAddString, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(list, kLBSetCurSel, 1, 0);
    SendMessageW(combo, kCBAddString, 0, reinterpret_cast<LPARAM>(u"Choice"));
    SendMessageW(combo, kCBSetCurSel, 0, 0);
    Shoot();
    RECT editRect, listRect, comboRect, entry, listClient;
    GetWindowRect(edit, &editRect);
    GetWindowRect(list, &listRect);
    GetWindowRect(combo, &comboRect);
    GetClientRect(list, &listClient);
    SendMessageW(list, kLBGetItemRect, 1, reinterpret_cast<LPARAM>(&entry));
    // The borders of the edit and the list, drawn after the dialog's face that went over them.
    for (const RECT& framed : {editRect, listRect})
        EXPECT_NE(Pixel(framed.left, framed.top + 5), HostSystemColorArgb(kColorBtnFace));
    // The edit: a window-coloured field with its text drawn.
    EXPECT_EQ(Pixel(editRect.right - 5, editRect.bottom - 4), HostSystemColorArgb(kColorWindow));
    EXPECT_TRUE(HasColour({editRect.left, editRect.top, editRect.left + 40, editRect.bottom},
                          kColorWindowText));
    // The list: the selected entry on the highlight, the others on the window colour, and its
    // bar in the frame with a thumb at the top of the shaft.
    const int32_t entryY = listRect.top + 1 + (entry.top + entry.bottom) / 2;
    EXPECT_EQ(Pixel(listRect.left + listClient.right - 5, entryY),
              HostSystemColorArgb(kColorHighlight));
    EXPECT_EQ(Pixel(listRect.left + 5, listRect.bottom - 3), HostSystemColorArgb(kColorWindow));
    EXPECT_TRUE(
        HasColour({listRect.left, listRect.top, listRect.left + 40, listRect.top + 1 + entry.top},
                  kColorWindowText));
    const int32_t barX = listRect.right - 1 - 17;
    EXPECT_TRUE(HasColour({barX, listRect.top, listRect.right, listRect.bottom}, kColorScrollBar));
    EXPECT_EQ(Pixel(barX + 3, listRect.top + 1 + 17 + 4), HostSystemColorArgb(kColorBtnFace));
    // The combo box: a sunken frame, the field with its text and the button's face and arrow.
    EXPECT_EQ(Pixel(comboRect.left, comboRect.top), HostSystemColorArgb(kColorBtnShadow));
    EXPECT_TRUE(HasColour(
        {comboRect.left + 2, comboRect.top + 2, comboRect.left + 60, comboRect.bottom - 2},
        kColorWindowText));
    EXPECT_EQ(Pixel(comboRect.right - 6, comboRect.top + 5), HostSystemColorArgb(kColorBtnFace));
    EXPECT_TRUE(HasColour({comboRect.right - 20, comboRect.top, comboRect.right, comboRect.bottom},
                          kColorBtnText));
    // The dialog's face between them, under its caption.
    EXPECT_EQ(Pixel(editRect.right + 3, listRect.bottom - 5), HostSystemColorArgb(kColorBtnFace));
    RECT outer;
    GetWindowRect(dialog, &outer);
    EXPECT_TRUE(HasColour({outer.left, outer.top, outer.right, editRect.top}, kColorActiveCaption));
}

} // namespace
