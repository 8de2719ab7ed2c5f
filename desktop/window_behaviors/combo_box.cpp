/*
 * Fills a native drop-down list from a command and turns the user's choice into a performed
 * command value. UpdateItems reads the command and sends the native list only the messages that
 * the differences need; it runs again whenever the list opens. In the other direction,
 * notifications reach WindowProc, SelectionChanged keeps the selection on a selectable entry, and
 * CommitSelection performs the command or RestoreShownSelection goes back to the last shown entry.
 * Native indexes start at 0 and command values at 1. With a grid, a handler owns the rows after
 * the text entries, and its current index decides what is committed.
 */
#include "desktop/window_behaviors/combo_box.h"

#include "components/commands/command.h"
#include "components/commands/list_provider.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "desktop/services/style_font.h"
#include "desktop/services/win_control_metric.h"
#include "desktop/window_behaviors/combo_grid.h"
#include "desktop/window_behaviors/frame_hooks.h"
#include "desktop/window_behaviors/list_entries.h"
#include "desktop/window_procedures/window_proc_registry.h"
#include "graphics/values/style.h"
#include "host/messages/message_numbers.h"
#include "host/window/controls/control_calls.h"
#include "host/window/controls/control_font.h"
#include "host/window/controls/control_messages.h"
#include "host/window/controls/control_support.h"
#include "host/window/painting/classic_painter.h"
#include "host/window/screens.h"
#include "host/window/window_calls.h"
#include "host/window/window_fonts.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/loom.h"
#include "text/styles/ui_text_styles.h"
#include "ui/menus/command_list_menu_item.h"
#include "ui/menus/menu_item.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using Sorvex::Win::IWindowProcRegistration;
using Sorvex::Win::kWindowProcCallDefault;
using Sorvex::Win::kWindowProcHandled;
using Sorvex::Win::kWindowProcPass;
using Sorvex::Win::TWindowProcContext;

TClass CWinComboBox::sClass(kCWinComboBoxClassTag, kCWinControlBehaviorClassTag, 0,
                            &CWinComboBox::RegisterClass);

namespace {

// InstallMessages registers these on top of the base's messages. The list matches the cases of the
// switch in WindowProc, so a new case there needs its message here too, unless the base already
// asks for it.
constexpr uint32_t kComboMessages[] = {
    kWMMouseWheel,  kWMCtlColorListBox, kWMMeasureItem,    kWMDrawItem,  kWMCommand,
    kWMKeyDown,     kWMKeyUp,           kWMSysKeyDown,     kWMSysKeyUp,  kWMLButtonUp,
    kWMLButtonDown, kWMSysCommand,      kWMCaptureChanged, kWMKillFocus, kControlReflectedMessage};
static_assert(std::size(kComboMessages) == 15);
// The selection field's height is 1.75 lines of the font.
constexpr double kComboFieldLines = 1.75;
// Pixels added to the font's line height for each text entry in the open list.
constexpr int32_t kComboEntryExtra = 2;
// The list's frame and the room beside the widest text.
constexpr int32_t kComboListFrame = 2;
constexpr int32_t kComboListTextRoom = 4;
// The combo box's text style when the control has none.
constexpr int32_t kComboUIStyle = 1;
// The mixed state's text request, and the entry index that asks for it.
constexpr uint16_t kInfoMixedText = 64;
constexpr int16_t kMixedEntry = -1;

// A reflected message carries its original number in wParam, so the notification code is read from
// bits 16 to 31 of lParam: 0x00070064 gives 7.
uint32_t NotificationOf(LPARAM lParam) {
    return static_cast<uint32_t>((static_cast<uintptr_t>(lParam) >> 16) & 0xFFFF);
}

// The control's temporary selection (made while the list was open) goes.
void PopTemporarySelection(CControl* control) {
    // Callers pass Control() unchecked, so a null control has to be accepted here.
    if (!control) return;
    if (CSelection* temporary = gTempSelTargeteer.TemporarySelection(control)) temporary->Pop(0);
}

} // namespace

CWinComboBox::CWinComboBox(const CObject* control, IVLUnknown* outer)
    : CWinNativeControl(control, 0, outer) {}

CWinComboBox::~CWinComboBox() {
    // The member is cleared before the call, so anything that comes back here during the release
    // finds no hold to give up twice.
    if (referenceHold) {
        IVLUnknown* hold = referenceHold;
        referenceHold = nullptr;
        if (Sorvex::Win::gFrameReleaseMouseReference) {
            try {
                // An exception leaving a destructor would end the program, so a CException is
                // caught here and its reference released.
                Sorvex::Win::gFrameReleaseMouseReference(hold);
            } catch (CException* failure) {
                failure->Release();
            }
        } else {
            hold->Release();
        }
    }
    delete gridHandler;
    if (command) command->Release();
}

// Keeps at most one hold: a second call before ReleaseMouseReference changes nothing, and without
// the frame's hook nothing is held.
void CWinComboBox::HoldMouseReference() {
    if (referenceHold || !Sorvex::Win::gFrameHoldMouseReference) return;
    referenceHold = Sorvex::Win::gFrameHoldMouseReference();
}

// Counterpart of HoldMouseReference, harmless when nothing is held. The member is emptied first so
// that a nested call cannot release the same reference again.
void CWinComboBox::ReleaseMouseReference() {
    IVLUnknown* hold = referenceHold;
    referenceHold = nullptr;
    if (!hold) return;
    if (Sorvex::Win::gFrameReleaseMouseReference)
        Sorvex::Win::gFrameReleaseMouseReference(hold);
    else
        hold->Release();
}

// Holds one reference to the command; null just drops the old one. The native list is left as it
// is until UpdateItems runs.
void CWinComboBox::SetCommand(CCommand* c) {
    if (c == command) return;
    if (c) c->AddRef();
    if (command) command->Release();
    command = c;
}

// The layout interface is answered by the member object `layout`; other requests go to the base.
IVLUnknown* CWinComboBox::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == Sorvex::IID_ISimpleLayoutable) return Hand(&layout, ownCount);
    return CWinNativeControl::DoAcquireInterface(iid, ownCount);
}

int32_t CWinComboBox::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    return CWinNativeControl::GetProperty(tag, out, parameter, flag);
}

// Sends one message of an update and records it in the counter and the log. Switching redraw on
// and off uses the same message number, so the log gets two separate codes for them.
LRESULT CWinComboBox::SendRefresh(uint32_t message, WPARAM wParam, LPARAM lParam) {
    ++refreshMessages;
    refreshLog.push_back(message == kWMSetRedraw ? (wParam ? kRefreshRedrawOn : kRefreshRedrawOff)
                                                 : message);
    return SendToControl(message, wParam, lParam);
}

HFONT CWinComboBox::Font() {
    CControl* control = Control();
    const RStyle style(UITextStyle(control ? control->TextStyleIndex() : kComboUIStyle));
    return StyleNativeFont(&style);
}

int32_t CWinComboBox::ValueCount() {
    if (!WinWindow()) return -1;
    return static_cast<int32_t>(SendToControl(kCBGetCount, 0, 0));
}

// Returns the value number, which is the native index plus one: index 2 gives 3, and the native -1
// for no selection gives 0. Only a missing window gives -1.
int32_t CWinComboBox::CurrentValue() {
    if (!WinWindow()) return -1;
    return static_cast<int32_t>(SendToControl(kCBGetCurSel, 0, 0)) + 1;
}

// A negative index means no selection and passes as selectable, so callers don't try to move it.
// Otherwise the low 16 bits of the item data hold the entry's state, as stored by UpdateItems.
bool CWinComboBox::IsEntrySelectable(int32_t index) {
    if (index < 0) return true;
    return ListEntrySelectable(
        static_cast<uint16_t>(SendToControl(kCBGetItemData, static_cast<WPARAM>(index), 0)));
}

// Works in three stages on the main thread: read counts and availability from the command, bring
// the entries in line (renaming some or building a new list), then update the states and the
// selection. Does nothing without a command.
void CWinComboBox::UpdateItems() {
    RunOnMainThread([this] {
        if (!command) return;
        CControl* control = Control();
        const bool available = command->Available(control) != 0;
        CCommand::TCommandInfo info;
        info.requestKind = kInfoListForm;
        command->GetInfo(control, &info);
        // A negative count becomes 0, which also keeps the clamp below valid, since its upper
        // limit must not be under 0. With a grid, itemCount then covers the text entries only: 10
        // items with gridStart 3 leave 3.
        itemCount = std::max<int16_t>(info.itemBase, 0);
        if ((info.kind & kCommandHasVariants) && info.gridPart) {
            // The list's text entries come before the grid's cells.
            itemCount = std::clamp<int16_t>(info.gridStart, 0, itemCount);
            if (gridHandler)
                gridHandler->SetSource(info.gridPart, info.otherIndex);
            else
                gridHandler = new TGridItemHandler(this, info.gridPart, info.otherIndex);
        } else {
            delete gridHandler;
            gridHandler = nullptr;
        }
        unavailable = !available || (itemCount < 1 && !gridHandler);
        // The count, the grid handler and the availability are up to date even without a window;
        // everything after this line talks to the native control.
        if (!WinWindow()) return;
        if (gridHandler) gridHandler->Attach();
        const int16_t gridRows = gridHandler ? gridHandler->Rows() : 0;
        bool changed = false;
        bool redrawOff = false;
        // Redraw is switched off at the first real change and at most once, so an update that
        // finds nothing to change doesn't touch it. The matching switch back on is near the end.
        const auto switchRedrawOff = [&] {
            if (redrawOff) return;
            SendRefresh(kWMSetRedraw, 0, 0);
            redrawOff = true;
        };
        const TListProvider* provider = command->ListProvider();
        const int16_t providerSeed = provider ? provider->Seed() : 0;
        // The list is kept when the provider's seed and the total of entries and grid rows are
        // unchanged: 5 text entries and 2 grid rows must match a listCount of 7. Without a
        // provider the seed counts as 0.
        if (listMade && providerSeed == listSeed && listCount == itemCount + gridRows) {
            // The same list: at most some entries were renamed.
            const int16_t seed = command->UISeed(control);
            // An equal UI seed ends the whole update, including the pass over states and value
            // below. Redraw has not been switched off yet, so leaving here is harmless to it.
            if (seed == uiSeed) return;
            uiSeed = seed;
            CCommand::TCommandInfo list;
            list.requestKind = kInfoListForm;
            command->GetInfo(control, &list);
            // Entries are asked for new names one by one only if the command says that names can
            // change.
            if (list.kind & kInfoNameChanges) {
                for (int16_t i = 1; i <= itemCount; ++i) {
                    std::u16string text;
                    if (!RenamedEntry(i, &text)) continue;
                    const auto at = static_cast<WPARAM>(i - 1);
                    // Deleting a string also drops its item data, so the data is read first and
                    // put back on the string inserted at the same index.
                    const LRESULT data = SendToControl(kCBGetItemData, at, 0);
                    switchRedrawOff();
                    SendRefresh(kCBDeleteString, at, 0);
                    SendRefresh(kCBInsertString, at, reinterpret_cast<LPARAM>(text.c_str()));
                    SendRefresh(kCBSetItemData, at, data);
                    // Deleting the selected entry loses the native selection; this flag makes the
                    // code below set it again even if the value is the same.
                    changed = true;
                }
            }
            // Zero makes PlaceDropDown measure the list again when it next opens.
            dropWidth = 0;
        } else {
            // A new list.
            switchRedrawOff();
            SendRefresh(kCBResetContent, 0, 0);
            listSeed = providerSeed;
            uiSeed = command->UISeed(control);
            // Text entries go in first and the empty grid rows are appended with index -1, so item
            // numbers from itemCount on belong to the grid. MeasureItem depends on this order.
            for (int16_t i = 1; i <= itemCount; ++i) {
                std::u16string text;
                uint16_t state = 0;
                CommandEntry(command, control, i, &text, &state);
                SendRefresh(kCBInsertString, static_cast<WPARAM>(i - 1),
                            reinterpret_cast<LPARAM>(text.c_str()));
                // Only the no-text state is stored while filling; the other states are left to the
                // pass below, which compares them with the stored data.
                if (state == kListEntryNoText)
                    SendRefresh(kCBSetItemData, static_cast<WPARAM>(i - 1), kListEntryNoText);
            }
            // One empty entry per row of the grid.
            for (int16_t row = 0; row < gridRows; ++row)
                SendRefresh(kCBInsertString, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(u""));
            listMade = true;
            listCount = static_cast<int16_t>(itemCount + gridRows);
            shownIndex = -1;
            dropWidth = 0;
            changed = true;
        }
        // The states, and the model's value.
        int16_t found = -1;
        // For an unavailable command no states are read and `found` stays -1, which clears the
        // selection.
        if (!unavailable) {
            for (int16_t i = 1; i <= itemCount; ++i) {
                std::u16string text;
                uint16_t state = 0;
                CommandEntry(command, control, i, &text, &state);
                const auto data = static_cast<uint16_t>(
                    SendToControl(kCBGetItemData, static_cast<WPARAM>(i - 1), 0));
                // Separators keep the data they have. Other entries are written only when their
                // state differs, so an unchanged list causes no messages.
                if (!(data & kListEntrySeparator) && data != state) {
                    SendRefresh(kCBSetItemData, static_cast<WPARAM>(i - 1), state);
                    changed = true;
                }
                // The first checked entry wins if the command reports several.
                if (found < 0 && (state & kListEntryStateMask) == kListEntryChecked)
                    found = static_cast<int16_t>(i - 1);
            }
            uint16_t mixed = 0;
            CCommand::TCommandInfo info;
            info.requestKind = kInfoListForm;
            info.item = kMixedEntry;
            info.state = &mixed;
            command->GetInfo(control, &info);
            // The mixed state is asked for last and overrides a checked entry found in the loop.
            if ((mixed & kListEntryStateMask) == kListEntryChecked) found = kComboMixed;
        }
        const bool select = found != shownIndex || changed;
        if (select) {
            shownIndex = found;
            if (gridHandler) gridHandler->SetCurrentIndex(found);
            // The native list has no entry for the mixed state, so a negative `found` is sent as
            // -1, which selects nothing; DrawItem then takes the text from shownIndex.
            SendRefresh(kCBSetCurSel, static_cast<WPARAM>(found < 0 ? -1 : found), 0);
            lastSelection = -1;
        }
        if (redrawOff) SendRefresh(kWMSetRedraw, 1, 0);
        if (select || changed) InvalidateRect(WinWindow(), nullptr, 1);
    });
}

// Asks the command whether the entry with this value number (from 1) has a new name. contextFlags
// carries the question in and the answer out; without a renewed name `text` is left untouched.
bool CWinComboBox::RenamedEntry(int16_t index, std::u16string* text) {
    CCommand::TCommandInfo info;
    TStrSpec name;
    info.requestKind = kInfoListForm;
    info.item = index;
    info.name = &name;
    info.contextFlags = kInfoAskRenewedName;
    command->GetInfo(Control(), &info);
    if (!(info.contextFlags & kInfoNameRenewed)) return false;
    CStr shown;
    name.AsString(&shown);
    *text = shown.ToUTF16();
    return true;
}

// Corrects the native selection if it landed on an entry that can't be selected, using the
// previous position as well as the new one. Setting the selection by message sends no new change
// notification, so this doesn't call itself.
int32_t CWinComboBox::SelectionChanged(int32_t) {
    int32_t at = static_cast<int32_t>(SendToControl(kCBGetCurSel, 0, 0));
    const int32_t count = ValueCount();
    if (at >= 0 && !IsEntrySelectable(at))
        at = NearestSelectableEntry(at, lastSelection, count,
                                    [this](int32_t i) { return IsEntrySelectable(i); });
    SendToControl(kCBSetCurSel, static_cast<WPARAM>(at), 0);
    lastSelection = at;
    // A text entry reached with the keys is the one a commit performs.
    if (gridHandler && at >= 0 && at < itemCount)
        gridHandler->SetCurrentIndex(static_cast<int16_t>(at));
    return at;
}

uint16_t CWinComboBox::EntryState(int32_t index) {
    return static_cast<uint16_t>(SendToControl(kCBGetItemData, static_cast<WPARAM>(index), 0));
}

void CWinComboBox::PlacePendingDropDown(HWND list) {
    if (!dropPending) return;
    // The flag is cleared before placing, so messages caused by moving the list don't place it
    // again, and later colour requests of the same opening don't either.
    dropPending = 0;
    PlaceDropDown(list);
}

// Performs the command with the chosen value number and tells whether it did. With a grid the
// handler's index counts, not the native selection.
bool CWinComboBox::CommitSelection() {
    if (gridHandler) {
        // Grid cells continue the value numbers after the text entries.
        const auto index = static_cast<uint16_t>(gridHandler->CurrentIndex());
        // The index was cast to unsigned, so a negative one is large here (-1 becomes 65535) and
        // falls to the same upper limit. Index 4 performs value 5.
        if (index >= kComboNoGridValue || !command) return false;
        command->Perform(Control(), nullptr, static_cast<int16_t>(index + 1), 0);
        return true;
    }
    const int32_t value = CurrentValue();
    // Value 0 (no selection) and -1 (no window) both stop here, as does an entry that can't be
    // selected.
    if (value <= 0 || !IsEntrySelectable(value - 1) || !command) return false;
    command->Perform(Control(), nullptr, static_cast<int16_t>(value), 0);
    return true;
}

// Puts the native selection back to what UpdateItems last showed and removes the temporary
// selection. While a message is being handled it only leaves a mark, and EndMessage does the work
// once the outermost message is done.
void CWinComboBox::RestoreShownSelection() {
    if (busyDepth > 0) {
        flags |= kComboRestorePending;
        return;
    }
    // The raised depth makes a nested call leave a mark instead of restoring again; both ways out
    // clear that mark and the depth.
    busyDepth = 1;
    try {
        SendToControl(kCBSetCurSel, static_cast<WPARAM>(shownIndex < 0 ? -1 : shownIndex), 0);
        PopTemporarySelection(Control());
    } catch (...) {
        flags &= static_cast<uint16_t>(~kComboRestorePending);
        busyDepth = 0;
        throw;
    }
    flags &= static_cast<uint16_t>(~kComboRestorePending);
    busyDepth = 0;
}

// Must follow each increment of busyDepth. Going from 2 to 1 leaves a pending restore waiting;
// going from 1 to 0 carries it out.
void CWinComboBox::EndMessage() {
    --busyDepth;
    if (busyDepth <= 0 && (flags & kComboRestorePending)) {
        busyDepth = 0;
        RestoreShownSelection();
    }
}

void CWinComboBox::PositionWindow(POINT pos, POINT size, CView* deltaView, uint16_t deltaFlags,
                                  bool noRedraw) {
    // Item -1 stands for the selection field. A closed native combo box takes its height from that
    // field rather than from the window size, so the field is set first, and to at least 1 pixel.
    if (WinWindow())
        SendToControl(kCBSetItemHeight, static_cast<WPARAM>(-1),
                      std::max<int32_t>(1, size.y - kComboFieldInset));
    CWinNativeControl::PositionWindow(pos, size, deltaView, deltaFlags, noRedraw);
}

void CWinComboBox::InstallMessages(IWindowProcRegistration* registration) {
    CWinNativeControl::InstallMessages(registration);
    registration->AddMessages(OwnWindowProc(), kComboMessages,
                              static_cast<int32_t>(std::size(kComboMessages)));
}

std::u16string CWinComboBox::EntryText(int32_t index) {
    entryText.clear();
    const auto length = SendToControl(kCBGetLBTextLen, static_cast<WPARAM>(index), 0);
    // Covers both an empty entry and the error value for a bad index such as -1.
    if (length <= 0) return entryText;
    // The native control also writes a terminating zero, so the buffer gets one character more
    // than the text and is cut back afterwards.
    entryText.assign(static_cast<size_t>(length) + 1, u'\0');
    SendToControl(kCBGetLBText, static_cast<WPARAM>(index),
                  reinterpret_cast<LPARAM>(entryText.data()));
    entryText.resize(static_cast<size_t>(length));
    return entryText;
}

int32_t CWinComboBox::EntryHeight() {
    // Zero means not measured yet. A line of 16 pixels without external leading gives a height of
    // 18.
    if (itemHeightCache == 0) {
        HDC context = GetDC(nullptr);
        HFONT before = SelectFont(context, Font());
        TEXTMETRICW metrics;
        GetTextMetricsW(context, &metrics);
        SelectFont(context, before);
        ReleaseDC(nullptr, context);
        itemHeightCache =
            static_cast<int16_t>(metrics.tmHeight + metrics.tmExternalLeading + kComboEntryExtra);
    }
    return itemHeightCache;
}

void CWinComboBox::MeasureItem(MEASUREITEMSTRUCT* measure) {
    if (!measure) return;
    // The selection field's number, -1, is below any count and so goes on to its own case.
    if (gridHandler && static_cast<int32_t>(measure->itemID) >= itemCount) {
        measure->itemWidth = static_cast<uint32_t>(gridHandler->GridWidth());
        measure->itemHeight = static_cast<uint32_t>(gridHandler->RowHeight());
        return;
    }
    if (static_cast<int32_t>(measure->itemID) == -1) {
        HDC context = GetDC(nullptr);
        HFONT before = SelectFont(context, Font());
        TEXTMETRICW metrics;
        GetTextMetricsW(context, &metrics);
        SelectFont(context, before);
        ReleaseDC(nullptr, context);
        // A line height of 16 gives a field of 28 pixels.
        measure->itemHeight = static_cast<uint32_t>((metrics.tmHeight + metrics.tmExternalLeading) *
                                                    kComboFieldLines);
        return;
    }
    measure->itemHeight = static_cast<uint32_t>(EntryHeight());
}

// Draws either the closed selection field or one entry of the open list; the edit flag in
// itemState tells them apart.
void CWinComboBox::DrawItem(const DRAWITEMSTRUCT* draw) {
    if (!draw || !draw->hDC) return;
    const auto index = static_cast<int32_t>(draw->itemID);
    if (draw->itemState & kODSComboBoxEdit) {
        const bool disabled = draw->itemState & kODSDisabled;
        const bool selected = draw->itemState & kODSSelected;
        if (gridHandler && gridHandler->ShowsCell(itemCount)) {
            const std::u16string special = gridHandler->CurrentIndex() < itemCount
                                               ? EntryText(gridHandler->CurrentIndex())
                                               : std::u16string();
            gridHandler->DrawShown(draw->hDC, draw->rcItem, special.c_str());
            if (selected)
                HostFrameRect(draw->hDC, draw->rcItem, HostSystemColorArgb(kColorWindowText));
            return;
        }
        // A disabled field is not filled here; only its grey text is drawn.
        if (!disabled)
            HostFillSystemColor(draw->hDC, draw->rcItem,
                                selected ? kColorHighlight : static_cast<int32_t>(kColorWindow));
        std::u16string text;
        // Index -1 means that nothing is selected natively, which includes the mixed state; the
        // command then supplies the text.
        if (index >= 0) {
            text = EntryText(index);
        } else if (shownIndex == kComboMixed && command) {
            TStrSpec name;
            CCommand::TCommandInfo info;
            info.requestKind = kInfoMixedText;
            info.item = kMixedEntry;
            info.name = &name;
            command->GetInfo(Control(), &info);
            CStr shown;
            name.AsString(&shown);
            text = shown.ToUTF16();
        }
        const int32_t colour =
            disabled ? kColorGrayText : (selected ? kColorHighlightText : kColorWindowText);
        HostControls::DrawControlText(draw->hDC, text, Font(), draw->rcItem,
                                      HostControls::kTextLeft | HostControls::kTextMiddle, colour);
        if (selected) HostFrameRect(draw->hDC, draw->rcItem, HostSystemColorArgb(colour));
        return;
    }
    // With a grid the list paints itself.
    if (index < 0 || gridHandler) return;
    // The item data is the state that UpdateItems stored, so drawing doesn't ask the command
    // again.
    const auto state = static_cast<uint16_t>(draw->itemData);
    DrawListEntry(state, draw->hDC, draw->itemState, draw->rcItem,
                  (state & kListEntrySeparator) ? std::u16string() : EntryText(index), Font());
}

// Sizes the open list to its content, limits it to the monitor's work area and puts it below the
// combo box, or above it if it would reach too far down.
void CWinComboBox::PlaceDropDown(HWND list) {
    HWND window = WinWindow();
    if (!window || !list) return;
    const int32_t entry = EntryHeight();
    if (dropWidth == 0 && gridHandler) {
        dropWidth = static_cast<int16_t>(gridHandler->GridWidth());
        dropHeight = static_cast<int16_t>(gridHandler->GridHeight() + gridHandler->TextHeight());
    } else if (dropWidth == 0) {
        dropHeight = static_cast<int16_t>(entry * itemCount + kComboListFrame);
        int32_t widest = 0;
        const HFONT font = Font();
        for (int32_t i = 0; i < itemCount; ++i)
            widest = std::max(widest, HostTextWidth(font, EntryText(i)));
        // When no entry has any width, -1 marks the list as measured, so it isn't measured at each
        // opening; the combo box's own width is used then.
        dropWidth = static_cast<int16_t>(
            widest > 0 ? widest + GetSystemMetrics(kSMCxMenuCheck) + kComboListTextRoom : -1);
    }
    RECT combo;
    GetWindowRect(window, &combo);
    // The whole primary screen serves as the area if no monitor information can be had.
    RECT work{0, 0, GetSystemMetrics(kSMCxScreen), GetSystemMetrics(kSMCyScreen)};
    MONITORINFO monitor;
    if (HMONITOR found = MonitorFromRect(&combo, kMonitorDefaultToNearest))
        if (GetMonitorInfoW(found, &monitor)) work = monitor.rcWork;
    work.left += kComboDropSideGap;
    work.right -= kComboDropSideGap;
    int32_t height = dropHeight;
    int32_t width = dropWidth;
    // The room is what lies below the combo box, but at least a quarter of the work area: 260
    // pixels of 1040. A list that needs this minimum may not fit below and is then moved above.
    const int32_t room =
        std::max(static_cast<int32_t>(work.bottom - (combo.bottom + kComboDropBottomGap)),
                 static_cast<int32_t>((work.bottom - work.top) / 4));
    if (height > room) {
        // Cuts the height to whole entries plus the frame. With entries of 18 and room for 210,
        // (210 - 2) / 18 gives 11 entries and a height of 200. The scroll bar this brings needs
        // extra width.
        height = entry * ((room - kComboListFrame) / entry) + kComboListFrame;
        if (width > 0) width += GetSystemMetrics(kSMCxVScroll) + kComboListFrame;
    }
    int32_t top = combo.bottom;
    if (top + height > work.bottom - kComboDropBottomGap) top = combo.top - height;
    const int32_t comboWidth = combo.right - combo.left;
    if (!gridHandler) width = std::max(width, comboWidth);
    // A list that keeps its scroll bar shown needs room for it beside the grid's cells.
    if (gridHandler && height <= room && (GetWindowLongPtrW(list, kGWLStyle) & kWSVScroll))
        width += GetSystemMetrics(kSMCxVScroll) + kComboListFrame;
    width = std::min(width, static_cast<int32_t>(work.right - work.left));
    // A list wider than the combo box lines up with its right edge: a combo box from 100 to 200
    // and a width of 150 give a left edge of 50.
    int32_t left = width > comboWidth ? combo.right - width : combo.left;
    // The width was capped to the work area just above, so this can bring both edges inside it.
    left = std::max(static_cast<int32_t>(work.left),
                    std::min(left, static_cast<int32_t>(work.right) - width));
    SetWindowPos(list, nullptr, left, top, width, height, kSWPNoActivate | kSWPNoZOrder);
}

int32_t CWinComboBox::WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result, TWindowProcContext* context) {
    switch (message) {
    case kWMKillFocus:
    case kWMKeyDown:
    case kWMKeyUp:
    case kWMSysKeyDown:
    case kWMSysKeyUp:
    case kWMSysCommand:
    case kWMLButtonDown:
    case kWMLButtonUp:
    case kWMCaptureChanged: {
        // The native control sends its notifications from within these messages. The raised depth
        // delays a restore until the control has finished, so its own handling can't overwrite the
        // restored selection.
        ++busyDepth;
        // Handling the message may destroy this object. The hold keeps its memory valid until the
        // check after the call.
        ZombieHold();
        try {
            const int32_t mode =
                CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
            // The next procedure is called here, with the mode the base chose, so that code can
            // run after it; that is why the result is kWindowProcHandled whatever the mode was.
            if (context) context->CallNextProc(window, message, wParam, lParam, mode);
        } catch (...) {
            const bool alive = CObject::TestZombie(this) != nullptr;
            CObject::ZombieFree(this);
            if (alive) EndMessage();
            throw;
        }
        // This must be asked before ZombieFree, after which the memory may be gone. EndMessage
        // uses members and so runs only for a living object.
        const bool alive = CObject::TestZombie(this) != nullptr;
        CObject::ZombieFree(this);
        if (alive) EndMessage();
        return kWindowProcHandled;
    }
    case kWMDrawItem:
        DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        *result = 1;
        return kWindowProcHandled;
    case kWMMeasureItem:
        MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        *result = 1;
        return kWindowProcHandled;
    case kWMCommand:
        // The drop-down list reports to the combo box with this message, and the native control
        // answers with notifications such as an accepted or cancelled choice, so restores are
        // delayed here too.
        ++busyDepth;
        try {
            if (context)
                context->CallNextProc(window, message, wParam, lParam, kWindowProcCallDefault);
        } catch (...) {
            EndMessage();
            throw;
        }
        EndMessage();
        return kWindowProcHandled;
    case kWMCtlColorListBox:
        // lParam is the list's window, both when the list asks for its colours and in the message
        // posted on dropping down. The base still handles the message afterwards.
        PlacePendingDropDown(reinterpret_cast<HWND>(lParam));
        break;
    case kWMMouseWheel: {
        COMBOBOXINFO parts;
        // With the list closed the wheel does nothing, yet counts as handled, so it can't change
        // the value. With it open, the wheel scrolls the list.
        if (GetComboBoxInfo(window, &parts) && parts.hwndList &&
            SendToControl(kCBGetDroppedState, 0, 0)) {
            const auto delta =
                static_cast<int16_t>((static_cast<uintptr_t>(wParam) >> 16) & 0xFFFF);
            // Only whole lines count: a turn smaller than kWheelUnitsPerLine scrolls nothing and
            // the rest is dropped.
            const int32_t lines = std::abs(static_cast<int32_t>(delta)) / kWheelUnitsPerLine;
            for (int32_t i = 0; i < lines; ++i)
                SendMessageW(parts.hwndList, kWMVScroll, delta < 0 ? kSBLineDown : kSBLineUp, 0);
        }
        *result = 1;
        return kWindowProcHandled;
    }
    case kControlReflectedMessage:
        if (wParam == kWMDrawItem) {
            DrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            *result = 1;
            return kWindowProcHandled;
        }
        if (wParam == kWMMeasureItem) {
            MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
            *result = 1;
            return kWindowProcHandled;
        }
        if (wParam == kWMCommand) {
            switch (NotificationOf(lParam)) {
            case kCBNSelChange:
                SelectionChanged(kCBNSelChange);
                break;
            case kCBNDropDown: {
                // A formula field waiting for the focus keeps waiting while the list is open.
                HoldMouseReference();
                // This notification comes before the list is shown, so the entries are current by
                // the time the list is measured and placed.
                UpdateItems();
                dropPending = 1;
                // The list is placed once the native control has dropped it.
                COMBOBOXINFO parts;
                // The message is posted, not sent, so it arrives after the native control has
                // finished dropping the list. If the list asks for its colours earlier, that
                // request places it and the posted one finds nothing pending.
                if (GetComboBoxInfo(window, &parts) && parts.hwndList)
                    PostMessageW(window, kWMCtlColorListBox, 0,
                                 reinterpret_cast<LPARAM>(parts.hwndList));
                break;
            }
            case kCBNCloseUp:
                // The list may close on an entry that can't be selected, so the selection is
                // corrected once more before the hold taken at opening is released.
                SelectionChanged(kCBNCloseUp);
                ReleaseMouseReference();
                break;
            case kCBNSelEndOk:
                // A restore is already waiting, so the choice isn't performed; EndMessage puts the
                // shown entry back.
                if (flags & kComboRestorePending) {
                    *result = 1;
                    return kWindowProcHandled;
                }
                // The command is performed while the temporary selection still exists; that
                // selection is popped only afterwards.
                CommitSelection();
                PopTemporarySelection(Control());
                if (CControl* control = Control()) control->Changed(0, false);
                *result = 1;
                return kWindowProcHandled;
            case kCBNSelEndCancel:
                RestoreShownSelection();
                break;
            default:
                break;
            }
        }
        break;
    default:
        break;
    }
    return CWinNativeControl::WindowProc(window, message, wParam, lParam, result, context);
}

// Width of the control's title plus half an average character as a gap: a title of 40 pixels with
// characters of 6 gives 43. A zero result isn't kept, so a title set later is still measured.
Fixed CWinComboBox::TitleWidth() {
    if (titleWidth == 0) {
        CControl* control = Control();
        if (!control || control->Title().ByteLength() == 0) return 0;
        titleWidth = IntToFixed(HostTextWidth(Font(), control->Title().ToUTF16()) +
                                HostFontBaseUnits(Font()).cx / 2);
    }
    return titleWidth;
}

TPoint CWinComboBox::WinPosToViewPos(POINT point) {
    TPoint at = CWinNativeControl::WinPosToViewPos(point);
    // Uses the stored width without measuring. ViewPosToWinPos adds the same amount before its
    // conversion, so the two stay inverse to each other.
    at.x -= titleWidth;
    return at;
}

TIntPoint CWinComboBox::ViewPosToWinPos(TPoint point) {
    point.x += titleWidth;
    return CWinNativeControl::ViewPosToWinPos(point);
}

// Works out the size from the style's metrics and the command's entries, not from the native list,
// so it needs no window. Without the metric service it throws.
POINT CWinComboBox::DesiredSize(bool widthGiven, int32_t offeredWidth, bool atLeastOffered) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<Sorvex::Win::IWinControlMetric> metrics(
        registry ? static_cast<Sorvex::Win::IWinControlMetric*>(registry->AcquireService(
                       Sorvex::Win::IID_IWinControlMetric, Sorvex::Win::IID_IWinControlMetric))
                 : nullptr);
    if (!metrics) ThrowError(kStatusMissing);
    CControl* control = Control();
    const RStyle style(UITextStyle(control ? control->TextStyleIndex() : kComboUIStyle));
    float insets[4] = {};
    float lineHeight = 0;
    metrics->GetMetrics(&style, true, insets, &lineHeight, nullptr, nullptr, nullptr);
    POINT size{0, static_cast<int32_t>(insets[1] + insets[3] + lineHeight)};
    // A given width needs no text measuring; only the height is worked out.
    if (widthGiven) {
        size.x = offeredWidth;
        return size;
    }
    // The character count matters only if no entry has any width: 20 characters averaging 6 pixels
    // then give 120. The command can replace the default.
    int32_t chars = kComboDefaultChars;
    TValue answer;
    if (command && command->GetProperty(kPropCommandWidthInChars, &answer, nullptr, false) >= 0 &&
        !answer.IsEmpty())
        chars = answer.GetInt16();
    const HFONT font = StyleNativeFont(&style);
    int32_t textWidth = 0;
    const int32_t count = CommandEntryCount(command, control);
    for (int16_t i = 1; i <= count; ++i) {
        std::u16string text;
        CommandEntry(command, control, i, &text, nullptr);
        textWidth = std::max(textWidth, HostTextWidth(font, text));
    }
    if (textWidth <= 0) textWidth = HostFontBaseUnits(font).cx * chars;
    size.x = static_cast<int32_t>(insets[0] + insets[2]) + FixedRound(TitleWidth()) + textWidth;
    if (atLeastOffered) size.x = std::max(size.x, offeredWidth);
    return size;
}

void CWinComboBox::XLayout::CalcDesires(int8_t horizontalMode, float width, int8_t verticalMode,
                                        float height, uint32_t, Sorvex::IAxisConstraints*, bool,
                                        Sorvex::ILayoutResults* results) {
    // Horizontal mode 2 takes the offered width as it is, and mode 3 uses it as a minimum; in
    // other modes the entries decide.
    POINT size = behavior->DesiredSize(horizontalMode == 2, static_cast<int32_t>(width),
                                       horizontalMode == 3);
    if (verticalMode == 2) size.y = static_cast<int32_t>(height);
    ReportNativeControlSize(results, size);
}
