// CSymbolSelectView: the symbol palette's grid of characters, one per cell. In font mode it
// shows a character for every glyph of the font its target names; in block mode every code point
// of the Basic Multilingual Plane, block by block, each block starting a row. One cell is
// selected; the mouse and the arrow keys move the selection, and a double click or Return types
// the selected character into the text the modeless selection targeteer points at. The view
// reads its font and current character from its target (the character panel) and tells it of
// selection changes through change notices.
#pragma once

#include "components/commands/command_target.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scrollbar_interfaces.h"
#include "ui/views/controls/controls.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kCSymbolSelectViewClassTag = 0x11A842;
// The construction flag of block mode.
constexpr uint16_t kSymbolViewBlockMode = 0x800;
// The flags the view adds to those it is given.
constexpr uint16_t kSymbolViewOwnFlags = 0x100;

// Properties of the grid (and of the panel that mirrors them).
constexpr uint32_t kPropSymbolFont = 0x7A0AA;
constexpr uint32_t kPropSymbolTopRow = 0xFD84A;
constexpr uint32_t kPropSymbolBlockMode = 0x11A81A;
constexpr uint32_t kPropSymbolBlockNames = 0x11A82A;
constexpr uint32_t kPropSymbolBlockIndex = 0x11A83A;
constexpr uint32_t kPropSymbolCharacter = 0x11A85A;
constexpr uint32_t kPropSymbolIsGrid = 0x11A87A;
constexpr uint32_t kPropSymbolAlternate = 0x11A88A;
constexpr uint32_t kPropSymbolUseFont = 0x12384A;
// The application's setting whether the palette's window closes after a double click inserted
// a character, and the value that says so.
constexpr uint32_t kPropSymbolCloseAfterInsert = 0x12386A;
constexpr uint32_t kSymbolCloseAfterInsert = 0xFC057;

class TSymbolViewScrollEvents;

class CSymbolSelectView : public CControl,
                          public ISorvexConnectScrollbar,
                          public ISorvexScrollableView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Columns outside 8..64 become 16 (block mode) or 20 (font mode).
    CSymbolSelectView(const CObject* owner, CView* container, const TRect* frame,
                      CObject* targetObject, uint32_t viewTag, int32_t columns,
                      uint16_t controlFlags, uint16_t viewFlags);
    ~CSymbolSelectView() override;

    // The character of a cell (1-based); 0xFFFF outside the grid.
    uint16_t CharAt(int32_t row, int32_t column) const;
    uint16_t SelectedChar() const { return CharAt(selectedRow, selectedColumn); }
    void SelectCell(int32_t row, int32_t column);
    void ScrollToRow(int32_t top, int32_t row = 0, int32_t column = 0);
    bool ScrollToIndex(int32_t index);
    void SetVisibleRows(int32_t rows);
    // Types the selected character into the modeless selection; beeps when it cannot.
    void InsertSelectedChar();
    // Takes a new character list (the font's characters): the selection is cleared.
    void TakeCharacters(std::vector<uint16_t> characters);

    int32_t Columns() const { return columns; }
    int32_t RowCount() const { return rowCount; }
    int32_t VisibleRows() const { return visibleRows; }
    int32_t TopRow() const { return topRow; }
    int32_t SelectedRow() const { return selectedRow; }
    int32_t SelectedColumn() const { return selectedColumn; }
    bool BlockMode() const { return blockMode; }
    // Whether a double click that types a character may close the view's window (as the
    // preferences ask): not while the view is docked in a bar of the program's frame, whose
    // window is the frame itself.
    void SetClosesItsWindow(bool closes) { closesWindow = closes; }
    bool ClosesItsWindow() const { return closesWindow; }
    const std::vector<int32_t>& BlockStartRows() const { return blockStartRows; }
    const std::vector<std::u16string>& BlockNames() const { return blockNames; }
    const std::vector<uint16_t>& Characters() const { return characters; }
    // The 1-based block that holds the selected row (1 without selection or blocks).
    int32_t SelectedBlock() const;
    // Scrolls to block `index` and selects its first cell.
    void GoToBlock(int32_t index);
    IVLUnknown* Font() const { return font; }
    bool Alternate() const { return alternate; }

    // IVLUnknown: the view's.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CControl::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CControl::AddRef(); }
    int32_t Release() override { return CControl::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // A vertical scroll bar follows the rows.
    void ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) override;
    uint32_t ScrollAxes() override { return kScrollAxisBitV | kScrollAxesShared; }
    IVLUnknown* AcquireAxisInterface(int32_t axis, const TGUID& iid) override;
    bool AutoScrollSteps(const TPoint*, int8_t*, int8_t*) override { return false; }
    bool AutoScrollFreeRect(const TRect*, TRect*) override { return false; }
    void UpdateScrollbar();
    // The scroll events object went.
    void ForgetScrollEvents() { scrollEvents = nullptr; }

    // CControl and CView.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Setup(uint16_t flags) override;
    uint16_t HandleKeyEvent(CSelection* selection, int32_t kind, int32_t key, uint16_t modifiers,
                            const TEventData& event, const TShortcutDesc* shortcut) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    int32_t AquireSel(uint16_t how) override;
    void VisibilityChanges(bool visible, CView* view) override;
    bool StateChange(int32_t state) override;
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;

    // The target changed: the view sets itself up again.
    int32_t TargetChanged(CObject* sender);

private:
    void BuildBlockList();
    void BuildFontList();
    void ComputeCellMetrics();
    void ComputeTextMetrics();
    // The font the grid draws with (one reference): its own when set and used, else the
    // user-interface font.
    IVLUnknown* AcquireDrawingFont() const;
    void DrawCell(IFocus* focus, IVLUnknown* drawFont, int32_t row, int32_t column, Fixed x,
                  Fixed baseY);
    void DrawCross(IFocus* focus, Fixed x, Fixed y);
    TRect CellRect(int32_t row, int32_t column) const;
    int32_t FindCharacter(uint16_t ch) const;
    void SelectCharacter(uint16_t ch);
    void InsertAsDoubleClick();
    void UpdateHilite();
    bool OwnsTargetSelection();

    TTarget target;
    TSymbolViewScrollEvents* scrollEvents = nullptr; // not counted; made on first request
    ISorvexScrollbar* scrollBar = nullptr;           // counted
    IVLUnknown* font = nullptr;                      // counted
    int32_t columns = 20;
    int32_t visibleRows = 14;
    int32_t topRow = 1;
    int32_t rowCount = 14;
    int32_t selectedRow = 0;
    int32_t selectedColumn = 0;
    Fixed cellWidth = 0;
    Fixed cellHeight = 0;
    int8_t hilite = 0;
    Fixed fontSize = 0;
    Fixed baseline = 0;
    bool useFont = true;
    bool blockMode = false;
    bool alternate = false;
    bool closesWindow = true;
    std::vector<int32_t> blockStartRows;
    std::vector<std::u16string> blockNames;
    std::vector<uint16_t> characters;
};

// Types the text into the selection the modeless selection targeteer points at; false when
// there is none or it refused. `changedRange` (when given) receives the range it changed, a
// value the caller releases (null when the receiver named none).
bool TypeIntoModelessSelection(const std::u16string& text, TValue** changedRange = nullptr);
