// CWinComboBox: the desktop side of the framework controls that show a command's values in a
// native drop-down list. It fills the owner-drawn list from the command, draws each entry, keeps
// the shown selection in step with the command's value, performs the value the user chooses and
// places the drop-down list on the screen. The window itself is made by the subclasses.
#pragma once

#include "desktop/window_behaviors/native_controls.h"
#include "host/window/controls/control_messages.h"

#include <cstdint>
#include <string>
#include <vector>

class CCommand;
class TGridItemHandler;

constexpr uint32_t kCWinComboBoxClassTag = 0x41A042;
// The change tag the combo box takes as handled.
constexpr uint32_t kChangeMenuTag = 0x338019;
// The command's property of the width in characters.
constexpr uint32_t kPropCommandWidthInChars = 0x6A15A;
constexpr int32_t kComboDefaultChars = 18;
// The selection field is this much lower than the control.
constexpr int32_t kComboFieldInset = 6;
// A wheel step of this many units scrolls one line.
constexpr int32_t kWheelUnitsPerLine = 40;
// The drop-down keeps this far from the bottom of the work area and from its sides.
constexpr int32_t kComboDropBottomGap = 10;
constexpr int32_t kComboDropSideGap = 3;
// Shown index of a mixed value.
constexpr int16_t kComboMixed = -2;
constexpr uint16_t kComboRestorePending = 0x0200;
// A grid's current index at or above this (taken unsigned) performs nothing.
constexpr uint16_t kComboNoGridValue = 0x7FFF;
// How the refresh log writes the switching of the list's drawing.
constexpr uint32_t kRefreshRedrawOff = 0xFFFF0000;
constexpr uint32_t kRefreshRedrawOn = 0xFFFF0001;

class CWinComboBox : public CWinNativeControl {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CWinComboBox(const CObject* control, IVLUnknown* outer);
    ~CWinComboBox() override;

    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void CreateWinWindow(CView* parentWinView) override = 0;
    void PositionWindow(POINT pos, POINT size, CView* deltaView, uint16_t deltaFlags,
                        bool noRedraw) override;
    void InstallMessages(Sorvex::Win::IWindowProcRegistration* registration) override;
    int32_t WindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                       Sorvex::Win::TWindowProcContext* context) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Performs the value the user chose; true when one was performed.
    virtual bool CommitSelection();
    // The list index reached, moved to the nearest selectable entry (and selected).
    virtual int32_t SelectionChanged(int32_t code);

    void SetCommand(CCommand* command);
    CCommand* Command() const { return command; }
    int32_t ValueCount();
    int32_t CurrentValue();
    bool IsEntrySelectable(int32_t index);
    // The list from the command, on the main thread.
    void UpdateItems();
    Fixed TitleWidth();
    void SetTitleWidth(Fixed width) { titleWidth = width; }

    int16_t ShownIndex() const { return shownIndex; }
    int16_t ItemCount() const { return itemCount; }
    bool Unavailable() const { return unavailable; }
    int32_t LastSelection() const { return lastSelection; }
    // How many messages the refreshes sent to the native control (tests).
    int32_t RefreshMessages() const { return refreshMessages; }
    bool HoldsMouseReference() const { return referenceHold != nullptr; }
    // The messages the refreshes sent, in order (tests); cleared by the caller.
    std::vector<uint32_t>& RefreshLog() { return refreshLog; }
    // The size the control wants, in pixels.
    POINT DesiredSize(bool widthGiven, int32_t offeredWidth, bool atLeastOffered);
    // The entry's height in pixels.
    int32_t EntryHeight();
    // What the grid's list draws with: the entries' font, an entry's state word and text.
    HFONT EntryFont() { return Font(); }
    uint16_t EntryState(int32_t index);
    std::u16string ListText(int32_t index) { return EntryText(index); }
    // Places the list when it has just been dropped.
    void PlacePendingDropDown(HWND list);
    TGridItemHandler* GridHandler() const { return gridHandler; }

    TPoint WinPosToViewPos(POINT point) override;
    TIntPoint ViewPosToWinPos(TPoint point) override;

protected:
    // Sends to the native control, counting the refresh's messages.
    LRESULT SendRefresh(uint32_t message, WPARAM wParam, LPARAM lParam);
    std::u16string EntryText(int32_t index);
    // The new text of entry `index` (1-based) when the command renamed it.
    bool RenamedEntry(int16_t index, std::u16string* text);
    void DrawItem(const DRAWITEMSTRUCT* draw);
    void MeasureItem(MEASUREITEMSTRUCT* measure);
    void PlaceDropDown(HWND list);
    void RestoreShownSelection();
    void EndMessage();
    HFONT Font();
    // The frame's mouse-reference mode, held while the list is open.
    void HoldMouseReference();
    void ReleaseMouseReference();

    CCommand* command = nullptr; // counted
    uint16_t flags = 0;
    int16_t shownIndex = -1;
    int16_t uiSeed = 0;
    int16_t listSeed = 0;                    // the list provider's seed at the last new list
    TGridItemHandler* gridHandler = nullptr; // owned
    int16_t listCount = 0;                   // the entries of the native list as last made
    bool listMade = false;
    int8_t busyDepth = 0;
    Fixed titleWidth = 0;
    int32_t lastSelection = -1;
    int16_t itemCount = 0;
    int16_t dropWidth = 0;
    int16_t dropHeight = 0;
    std::u16string entryText;
    uint8_t dropPending = 0;
    int16_t itemHeightCache = 0;
    bool unavailable = false;
    int32_t refreshMessages = 0;
    std::vector<uint32_t> refreshLog;
    IVLUnknown* referenceHold = nullptr; // one reference while the list is open

private:
    class XLayout final : public TNativeControlPart<Sorvex::ISimpleLayoutable, CWinComboBox> {
    public:
        using TNativeControlPart::TNativeControlPart;
        void CalcDesires(int8_t horizontalMode, float width, int8_t verticalMode, float height,
                         uint32_t, Sorvex::IAxisConstraints*, bool,
                         Sorvex::ILayoutResults* results) override;
    };
    XLayout layout{this};
};
