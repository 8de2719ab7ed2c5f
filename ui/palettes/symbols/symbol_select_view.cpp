/*
 * Draws a grid of characters, lets the user pick one by mouse or keyboard, and types it into the
 * current modeless selection. The character list comes from Unicode blocks in block mode and
 * otherwise from the font that Setup reads from the target. List, cell metrics and visible row
 * count must be in place before a cell is selected, since selection and scrolling clamp against
 * them. Rows and columns count from 1, a selected row of 0 means no selection, and scroll bar
 * positions count from 0. SelectCell and ScrollToRow call each other to keep the selected cell in
 * view.
 */
#include "ui/palettes/symbols/symbol_select_view.h"

#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/integer_helpers.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "host/input/virtual_keys.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/hooks/application_files.h"
#include "ui/palettes/symbols/character_panel_control.h"
#include "ui/palettes/symbols/symbol_glyphs.h"
#include "ui/views/panels/simple_selection.h"

#include <algorithm>

TClass CSymbolSelectView::sClass(kCSymbolSelectViewClassTag, kCControlClassTag, 0,
                                 &CSymbolSelectView::RegisterClass);

namespace {

// A requested column count outside this range is not clamped but replaced by the mode's default:
// asking for 70 columns gives 16 in block mode and 20 otherwise.
constexpr int32_t kMinColumns = 8;
constexpr int32_t kMaxColumns = 64;
constexpr int32_t kBlockColumns = 16;
constexpr int32_t kFontColumns = 20;
// Taken off the view's height before whole rows are counted, which leaves room for the line that
// closes the last row.
constexpr Fixed kOnePixel = IntToFixed(1);
// The keypad's Enter, told apart from Return.
constexpr int32_t kKeyEnter = 4096;
// The one modifier bit HandleKeyEvent tolerates; with any other bit set it leaves the key
// unhandled.
constexpr uint16_t kKeyModifiersAllowed = 0x4;
// The click's modifier that shows the glyph's ink box in the preview.
constexpr uint32_t kModifierAltBit = 0x1;
// The set-data message that types the character, and its elements.
constexpr uint32_t kMsgSymbolSetData = 0x7D014;
constexpr uint32_t kElemSymbolChangedRange = 0x7D067;
constexpr uint32_t kElemSymbolValue = 0x7D017;
// A window's close message.
constexpr uint32_t kMsgSymbolCloseWindow = 0x7D074;
// Hilite levels: the selection drawn in grey, and in the hilite colour.
constexpr int32_t kHiliteActive = 6;
constexpr int32_t kHiliteInactive = 4;
// Stored by AquireSel as soon as it has set the selection. It passes the tests against
// kHiliteActive, so the cell draws in the hilite colour until UpdateHilite stores another level.
constexpr int32_t kHiliteOwned = 8;
// Grey levels of the grid: its lines, the line above a block, what the font lacks.
constexpr uint16_t kGridGrey = 0xE000;
constexpr uint16_t kBlockLineGrey = 0xC000;

uintptr_t SymbolViewChangedHandler(CObject* self, TMessage*, CObject* sender, uintptr_t) {
    return static_cast<uintptr_t>(static_cast<CSymbolSelectView*>(self)->TargetChanged(sender));
}

// Rounds to the nearest whole number, halves away from zero. Division truncates towards zero, so
// the half takes the numerator's sign: 7 / 2 gives (7 + 1) / 2 = 4 and -7 / 2 gives (-7 - 1) / 2 =
// -4. The divisor must be positive.
Fixed HalfAwayQuotient(int64_t numerator, int64_t divisor) {
    const int64_t half = divisor / 2;
    return static_cast<Fixed>(numerator >= 0 ? (numerator + half) / divisor
                                             : (numerator - half) / divisor);
}

RInk GreyInk(uint16_t level) {
    return RInk(TDirectColor(kColorRGB, level, level, level, 0));
}

void FillRect(IFocus* focus, const TRect& rect, const RInk& ink) {
    TRect r = rect;
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillPaint);
    if (ink.Record()) shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

void DrawLine(IFocus* focus, Fixed x0, Fixed y0, Fixed x1, Fixed y1, const RInk& ink) {
    TLine line{x0, y0, x1, y1};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    if (ink.Record()) shape.SetInk(ink.Record());
    focus->DrawShape(shape);
}

// An empty value, or one without a string, reads as an empty string, so callers must test for that
// before they take the first unit.
std::u16string StringValue(const TValue& value) {
    TempRef<CStr> text(value.IsEmpty() ? nullptr : value.AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

void SetStringValue(TValue* out, uint16_t ch) {
    const char16_t units[2] = {static_cast<char16_t>(ch), 0};
    TempRef<CStr> text(new CStr(units));
    out->Set(text.Get(), kCStrClassTag);
}

} // namespace

// How a scroll bar drives the grid: by rows. Once the view is gone the object is a zombie.
class TSymbolViewScrollEvents final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ISorvexScrollEvents>> {
public:
    explicit TSymbolViewScrollEvents(CSymbolSelectView* view_) : view(view_) {}
    // Neither side counts the other, so whichever goes first has to tell the other: this
    // destructor tells the view, and the view's destructor calls ViewGone.
    ~TSymbolViewScrollEvents() override {
        if (view) view->ForgetScrollEvents();
    }
    void ViewGone() { view = nullptr; }

    bool IsZombie() override { return view == nullptr; }
    bool ScrollTo(IVLUnknown*, int32_t, int32_t axis, int32_t position, int32_t) override {
        return Live(axis) && view->ScrollToIndex(position);
    }
    // ScrollToIndex counts from 0 and Top() from 1, so the current top row has index Top() - 1.
    // With row 5 at the top, forward passes 5 and brings up row 6, back passes 3 and brings up row
    // 4.
    bool ScrollLine(IVLUnknown*, int32_t axis, bool forward, int32_t) override {
        return Live(axis) && view->ScrollToIndex(forward ? Top() : Top() - 2);
    }
    bool ScrollPage(IVLUnknown*, int32_t axis, bool forward, int32_t) override {
        if (!Live(axis)) return false;
        // A page is one row less than the view shows, so one row stays in sight. With 8 rows
        // visible and row 5 at the top, paging forward passes 5 + 7 - 1 = 11, which puts row 12,
        // until then the last one shown, at the top. The lower limit of 1 keeps a one-row view
        // moving.
        const int32_t page = std::clamp(view->VisibleRows() - 1, 1, std::max(view->RowCount(), 1));
        return view->ScrollToIndex(forward ? Top() + page - 1 : Top() - page - 1);
    }
    bool ScrollLines(IVLUnknown*, int32_t axis, int32_t lines, int32_t) override {
        return Live(axis) && view->ScrollToIndex(Top() + lines - 1);
    }
    bool StepScroll(IVLUnknown*, int32_t axis, int32_t amount, int32_t, int32_t) override {
        // Just the sign of the amount counts: the grid moves by a single row, and zero goes back
        // like a negative amount.
        return Live(axis) && view->ScrollToIndex(amount <= 0 ? Top() - 2 : Top());
    }
    bool ScrollBy(IVLUnknown*, int32_t axis, int32_t distance) override {
        return Live(axis) && view->ScrollToIndex(Top() + distance - 1);
    }

private:
    // Must be tested before Top() or any other use of the view, because those dereference the
    // pointer without a check of their own.
    bool Live(int32_t axis) const { return view && axis == kScrollAxisV; }
    int32_t Top() const { return view->TopRow(); }

    CSymbolSelectView* view; // not counted: the view clears it when it goes
};

void CSymbolSelectView::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSymbolSelectView), nullptr);
    // Routes a change message to TargetChanged; the sender is declared as a parameter so that it
    // can be compared with the target there.
    const int32_t at = RegisterMessageMethod(&sClass, kMsgChanged, &SymbolViewChangedHandler);
    AddParameter(&sClass, at, kParamSender, kTypeObjectPtr, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemDirectObject, kTypeTag, kParamOptional, 4, 0);
}

// The base class gets no container; the view adds itself to it as the last step, when metrics,
// list and selection are ready. The order in between matters too: the row count needs the cell
// height, and selecting a character needs both the list and the row count.
CSymbolSelectView::CSymbolSelectView(const CObject* owner, CView* container, const TRect* frame,
                                     CObject* targetObject, uint32_t viewTag, int32_t columns_,
                                     uint16_t controlFlags, uint16_t viewFlags)
    : CControl(owner, nullptr, frame, viewTag, 0, nullptr, nullptr, 0,
               static_cast<uint16_t>(controlFlags | kSymbolViewOwnFlags), viewFlags) {
    SetStateA(kStateDrawsAfter, true);
    SetMouseMask(1);
    blockMode = (controlFlags & kSymbolViewBlockMode) != 0;
    columns = columns_ >= kMinColumns && columns_ <= kMaxColumns ? columns_
              : blockMode                                        ? kBlockColumns
                                                                 : kFontColumns;
    ComputeCellMetrics();
    if (cellHeight > 0 && Size().y > kOnePixel)
        visibleRows = std::max<int32_t>((Size().y - kOnePixel) / cellHeight, 1);
    // The destructor undoes this pair of steps with RemoveObserver and Dispose.
    if (targetObject) {
        target.object = targetObject;
        target.Setup();
        targetObject->AddObserver(this);
    }
    // The block list does not depend on the font, so it is built here without Setup. The font list
    // does, and Setup builds it once it has the target's font.
    if (blockMode) {
        BuildBlockList();
    } else if (targetObject) {
        Setup(0);
    } else {
        rowCount = 0;
    }
    if (target.object) {
        TValue value;
        if (target.GetProperty(kPropSymbolCharacter, &value) >= 0) {
            const std::u16string text = StringValue(value);
            // In font mode Setup may already have selected the target's character; the test for
            // row 0 keeps that selection from being made again.
            if (!text.empty() && selectedRow == 0) SelectCharacter(text[0]);
        }
    }
    if (container) container->AddSubView(this, nullptr, 0);
}

CSymbolSelectView::~CSymbolSelectView() {
    if (CObject::IsA(target.object, kCCharacterPanelControlClassTag)) {
        auto* panel = static_cast<CCharacterPanelControl*>(target.object);
        // The panel may have been given another grid meanwhile, so its pointer is cleared only if
        // it still names this view.
        if (panel->SymbolView() == this) panel->AttachSymbolView(nullptr);
    }
    if (target.object) target.object->RemoveObserver(this);
    target.Dispose();
    // The scroll events object has its own count and can outlive the view. From here on it reports
    // itself as a zombie and turns scroll calls down.
    if (scrollEvents) scrollEvents->ViewGone();
    if (scrollBar) scrollBar->Release();
    if (font) font->Release();
}

// ---- the scroll bar ----

IVLUnknown* CSymbolSelectView::DoAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_ISorvexConnectScrollbar || iid == IID_ISorvexScrollableView) {
        // These two interfaces belong to the view itself, so the reference goes on the view's
        // count. The scroll events below are a separate object with a count of its own, and
        // ownCount tells the caller which case applies.
        if (ownCount) *ownCount = false;
        CControl::AddRef();
        return iid == IID_ISorvexConnectScrollbar
                   ? static_cast<IVLUnknown*>(static_cast<ISorvexConnectScrollbar*>(this))
                   : static_cast<IVLUnknown*>(static_cast<ISorvexScrollableView*>(this));
    }
    if (iid == IID_ISorvexScrollEvents) {
        if (ownCount) *ownCount = true;
        // An existing object gets one more reference for the caller, while a new one is handed
        // over with the count it was created with. The view's own pointer is not counted.
        if (scrollEvents) {
            scrollEvents->AddRef();
        } else {
            scrollEvents = new TSymbolViewScrollEvents(this);
        }
        return static_cast<ISorvexScrollEvents*>(scrollEvents);
    }
    return CControl::DoAcquireInterface(iid, ownCount);
}

IVLUnknown* CSymbolSelectView::AcquireAxisInterface(int32_t axis, const TGUID& iid) {
    if (axis != kScrollAxisV && axis != kScrollAxisEither) return nullptr;
    return AcquireInterface(iid);
}

void CSymbolSelectView::ConnectScrollbar(ISorvexScrollbar* bar, int32_t axis) {
    if (axis != kScrollAxisV) return;
    // The new bar is counted before the old one is released, so connecting the same bar again
    // cannot free it in between. A null bar simply disconnects.
    if (bar) bar->AddRef();
    if (scrollBar) scrollBar->Release();
    scrollBar = bar;
    UpdateScrollbar();
}

// Gives the bar its whole state, with the position counted from 0. With 30 rows, 8 visible and row
// 23 at the top, the maximum is 30, the page 7 and the position 22. An empty list is presented as
// one row, which keeps the clamps' limits in order.
void CSymbolSelectView::UpdateScrollbar() {
    if (!scrollBar || scrollBar->IsZombie()) return;
    const int32_t maximum = std::max(rowCount, 1);
    const int32_t page = std::clamp(visibleRows - 1, 1, maximum);
    const int32_t value =
        std::clamp(topRow, 1, maximum < visibleRows ? maximum : maximum - visibleRows + 1) - 1;
    scrollBar->SetState(maximum, page, value, kScrollBarAll);
}

// ---- the character list ----

void CSymbolSelectView::BuildBlockList() {
    TempRef<Sorvex::IUnicodeService> service(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    TSymbolBlocks blocks = BuildSymbolBlocks(service.Get(), columns);
    characters = std::move(blocks.characters);
    // Has to hold ascending row numbers that count from 1: SelectedBlock and Draw search it by
    // bisection, and GoToBlock uses an entry directly as a row.
    blockStartRows = std::move(blocks.startRows);
    blockNames = std::move(blocks.names);
    // A plain quotient, so a partly filled last row would not be counted here, unlike in
    // BuildFontList.
    rowCount = static_cast<int32_t>(characters.size()) / columns;
}

void CSymbolSelectView::BuildFontList() {
    characters = font ? FontCharacters(font) : std::vector<uint16_t>();
    // Rounds up so that a partly filled last row counts: 45 characters in 20 columns give (45 +
    // 19) / 20 = 3 rows. CharAt answers kNoSymbol for the unused cells of that row.
    rowCount = (static_cast<int32_t>(characters.size()) + columns - 1) / columns;
}

void CSymbolSelectView::TakeCharacters(std::vector<uint16_t> list) {
    characters = std::move(list);
    rowCount = (static_cast<int32_t>(characters.size()) + columns - 1) / columns;
    // The selection is a position in the old list and means nothing in the new one, so it is
    // dropped.
    selectedRow = selectedColumn = 0;
    topRow = 1;
    UpdateScrollbar();
    InvalidateView(nullptr);
}

// Accepts any row and column and answers kNoSymbol outside the list, so drawing can ask for rows
// past the end. With 16 columns, row 3 and column 2 read index 2 * 16 + 1 = 33.
uint16_t CSymbolSelectView::CharAt(int32_t row, int32_t column) const {
    if (row < 1 || row > rowCount || column < 1 || column > columns) return kNoSymbol;
    const size_t index = static_cast<size_t>(row - 1) * static_cast<size_t>(columns) +
                         static_cast<size_t>(column - 1);
    return index < characters.size() ? characters[index] : kNoSymbol;
}

// Returns an index that counts from 0, the first one if the character occurs twice, or -1.
// kNoSymbol is turned away first, so an empty cell stored in the list does not count as a match.
int32_t CSymbolSelectView::FindCharacter(uint16_t ch) const {
    if (ch == kNoSymbol) return -1;
    const auto at = std::find(characters.begin(), characters.end(), ch);
    return at == characters.end() ? -1 : static_cast<int32_t>(at - characters.begin());
}

void CSymbolSelectView::SelectCharacter(uint16_t ch) {
    const int32_t k = FindCharacter(ch);
    if (k < 0) return;
    // Turns the index into a cell: with 16 columns, index 37 is row 37 / 16 + 1 = 3 and column 37
    // % 16 + 1 = 6.
    const int32_t row = k / columns + 1;
    if (row < topRow || row > topRow + visibleRows - 1)
        topRow = std::clamp(row, 1, std::max(rowCount - visibleRows + 1, 1));
    SelectCell(row, k % columns + 1);
}

// Counts the blocks that start at or above the selected row. With starts at 1, 9 and 17, row 8 is
// in block 1 and row 9 in block 2. Without a selection or without blocks the answer is 1.
int32_t CSymbolSelectView::SelectedBlock() const {
    if (selectedRow == 0 || blockStartRows.empty()) return 1;
    const auto n = std::upper_bound(blockStartRows.begin(), blockStartRows.end(), selectedRow) -
                   blockStartRows.begin();
    return std::max(static_cast<int32_t>(n), 1);
}

void CSymbolSelectView::GoToBlock(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(blockStartRows.size())) return;
    const int32_t row = blockStartRows[static_cast<size_t>(index - 1)];
    // ScrollToRow returns at once when the top row stays the same, so a block that already starts
    // at the top is selected here.
    if (row == topRow) {
        SelectCell(row, 1);
        return;
    }
    // The top row stops at the last full page while the selection still goes to the block's own
    // row. Coming from further up, with 100 rows and 10 visible, a block at row 96 gives top row
    // 91 and selected row 96.
    ScrollToRow(std::min(row, rowCount - visibleRows + 1), row, 1);
}

// ---- metrics ----

void CSymbolSelectView::ComputeCellMetrics() {
    const Fixed width = Size().x;
    cellWidth = columns > 0 ? width / columns : 0;
    // Cells keep a proportion of 18 wide to 16 high, and the height is then rounded to whole
    // pixels: a width of 20 pixels gives 17.78, so 18. The width keeps its fraction. The grid's
    // horizontal lines therefore fall on whole pixels.
    const int64_t h = HalfAwayQuotient(static_cast<int64_t>(cellWidth) * 16, 18);
    cellHeight = static_cast<Fixed>(static_cast<int16_t>((h + 0x8000) >> 16)) << 16;
    ComputeTextMetrics();
}

// Both branches hand the caller a reference to release. The chosen font is used only while useFont
// is set; otherwise the grid draws in the interface font.
IVLUnknown* CSymbolSelectView::AcquireDrawingFont() const {
    if (font && useFont) {
        font->AddRef();
        return font;
    }
    return AcquireInterfaceFont();
}

void CSymbolSelectView::ComputeTextMetrics() {
    TempRef<IVLUnknown> drawFont(AcquireDrawingFont());
    // Text is three quarters of the cell's height, so a 16 pixel cell starts at size 12.
    fontSize = HalfAwayQuotient(static_cast<int64_t>(cellHeight) * 12, 16);
    TSymbolLineMetrics metrics = SymbolLineMetrics(drawFont.Get(), fontSize);
    if (font && useFont && metrics.lineHeight > cellHeight && metrics.lineHeight > 0) {
        // A chosen font whose line is higher than the cell is scaled by size over line height:
        // size 12 with a line of 20 becomes 12 * 12 / 20 = 7.2. The metrics must be read again,
        // because the baseline below depends on them.
        fontSize = MulDivRound(fontSize, fontSize, metrics.lineHeight);
        metrics = SymbolLineMetrics(drawFont.Get(), fontSize);
    }
    // Measured down from the cell's top, with the line centred in the cell. A cell of 16, a line
    // of 14 and a lower margin of 3 give 16 - 1 - 3 = 12. If the result lands in the upper half,
    // two thirds of the height is used instead.
    baseline = cellHeight - (cellHeight - metrics.lineHeight) / 2 - metrics.lowerMargin;
    if (baseline < cellHeight / 2) baseline = 2 * cellHeight / 3;
}

void CSymbolSelectView::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom,
                                   uint16_t flags) {
    const TPoint before = Size();
    CControl::ResizeSelf(left, top, right, bottom, flags);
    const TPoint after = Size();
    if (before.x == after.x && before.y == after.y) return;
    // The cell height follows from the width, so a change of width alone can also change how many
    // rows fit.
    ComputeCellMetrics();
    if (cellHeight > 0) {
        const auto rows = static_cast<int16_t>((after.y - kOnePixel) / cellHeight);
        if (rows != visibleRows) SetVisibleRows(std::max<int32_t>(rows, 1));
    }
}

// ---- selection and scrolling ----

TRect CSymbolSelectView::CellRect(int32_t row, int32_t column) const {
    // Measured from the current top row, so a rectangle is valid only until the next scroll; rows
    // above the top get negative coordinates.
    return TRect(cellWidth * (column - 1), cellHeight * (row - topRow), cellWidth * column,
                 cellHeight * (row - topRow + 1));
}

// Clamps the cell into the grid, reports the change and scrolls it into view. The scroll calls
// back into this method with the cell that is already selected, and the first test ends that
// recursion.
void CSymbolSelectView::SelectCell(int32_t row, int32_t column) {
    if (row == selectedRow && column == selectedColumn) return;
    if (rowCount < 1) return;
    const int32_t oldRow = selectedRow ? selectedRow : 1;
    const int32_t oldColumn = selectedColumn ? selectedColumn : 1;
    // Both fields are set before Changed, so that whoever reads the character in response gets the
    // new one.
    selectedRow = std::clamp(row, 1, rowCount);
    selectedColumn = std::clamp(column, 1, columns);
    Changed(0, true);
    // Scrolls no further than needed: a row above the view becomes the top one, a row below it the
    // last one. With 8 rows visible, row 20 gives top row 20 - 8 + 1 = 13.
    if (selectedRow < topRow)
        ScrollToRow(selectedRow);
    else if (selectedRow > topRow + visibleRows - 1)
        ScrollToRow(std::max(selectedRow - visibleRows + 1, 1));
    // Computed after the scroll, since CellRect depends on the top row.
    const TRect rects[2] = {CellRect(oldRow, oldColumn), CellRect(selectedRow, selectedColumn)};
    Invalidate(nullptr, rects, 2);
}

// Scrolls and keeps the selection among the visible rows. A row or column below 1 means the
// current one: with 8 rows visible, going from top row 1 to 5 moves a selection in row 2 to row 5.
// If nothing is selected and no row is asked for, nothing gets selected.
void CSymbolSelectView::ScrollToRow(int32_t top, int32_t row, int32_t column) {
    if (top == topRow) return;
    // Has to be set before SelectCell runs, which would otherwise see the new cell as out of view
    // and scroll again.
    topRow = std::clamp(top, 1, std::max(rowCount - visibleRows + 1, 1));
    int32_t r = row >= 1 ? std::min(row, rowCount) : selectedRow;
    const int32_t c = column >= 1 ? std::min(column, columns) : selectedColumn;
    r = std::max(std::clamp(r, topRow, topRow + visibleRows - 1), 1);
    if (selectedRow || row >= 1) SelectCell(r, c);
    if (scrollBar && !scrollBar->IsZombie())
        scrollBar->SetState(0, 0, topRow - 1, kScrollBarPosition);
    InvalidateView(nullptr);
}

// Takes a top row that counts from 0 and tells whether the grid moved. With 30 rows and 8 visible
// the index is limited to 22, which is top row 23, so a further scroll down at the end returns
// false.
bool CSymbolSelectView::ScrollToIndex(int32_t index) {
    const int32_t b = std::clamp(index, 0, std::max(rowCount - visibleRows, 0));
    if (b + 1 == topRow) return false;
    ScrollToRow(b + 1);
    return true;
}

void CSymbolSelectView::SetVisibleRows(int32_t n) {
    int32_t t = std::clamp(topRow, 1, std::max(rowCount - n + 1, 1));
    // Keeps the selected row in sight when the view shrinks: with top row 5, selected row 12 and 6
    // rows left, 12 >= 11 moves the top to 12 - 6 + 1 = 7.
    if (selectedRow >= n + t) t = std::max(selectedRow - n + 1, 1);
    // Stored before ScrollToRow, which clamps both the top row and the selection with it.
    visibleRows = n;
    if (scrollBar && !scrollBar->IsZombie())
        scrollBar->SetState(0, std::clamp(n - 1, 1, std::max(rowCount, 1)), 0, kScrollBarVisible);
    if (t != topRow) ScrollToRow(t);
}

// ---- inserting ----

bool TypeIntoModelessSelection(const std::u16string& typed, TValue** changedRange) {
    // Cleared first, so the caller finds null after any failure.
    if (changedRange) *changedRange = nullptr;
    CObject* receiver = gModelessSelTargeteer.TargetObject();
    if (!receiver || typed.empty()) return false;
    TempRef<CObject> hold(receiver);
    // Gives the holder above a reference to release and keeps the receiver alive while it handles
    // the message.
    receiver->AddRef();
    TempRef<TMessage> message(new TMessage(kMsgSymbolSetData, nullptr));
    TValue range(kTypeInt32, 0);
    TempRef<CStr> string(new CStr(typed.c_str()));
    TValue text;
    text.Set(string.Get(), kCStrClassTag);
    // Goes in as a plain 0 and is looked up again after the message, when the receiver may have
    // put the changed range there.
    message->SetElement(kElemSymbolChangedRange, &range, true);
    message->SetElement(kElemSymbolValue, &text, true);
    if (receiver->Message(message.Get()) < 0) return false;
    TValue* changed = message->LookupElement(kElemSymbolChangedRange);
    // A caller that asks for the range takes over its reference and must release it; otherwise it
    // is released here.
    if (changedRange)
        *changedRange = changed;
    else if (changed)
        changed->Release();
    return true;
}

void CSymbolSelectView::InsertSelectedChar() {
    const uint16_t ch = SelectedChar();
    // An empty cell or an unprintable character beeps and sends nothing; a text that finds no
    // receiver, or that the receiver refuses, beeps below.
    if (ch == kNoSymbol || !IsPrintableSymbol(ch)) {
        VHBeep();
        return;
    }
    TValue* changed = nullptr;
    if (!TypeIntoModelessSelection(std::u16string(1, static_cast<char16_t>(ch)), &changed)) {
        VHBeep();
        return;
    }
    // The range the receiver changed takes the chosen font.
    if (!changed) return;
    // The range is a counted reference, so it is released on the exception path as well.
    try {
        if (TToken::IsToken(changed) && font && useFont) {
            auto* token = static_cast<TToken*>(changed);
            // The token may no longer lead to an object. If it does, the font is set on the
            // token's part alone and not on the whole object.
            if (CObject* object = **token) {
                TValue fontValue(font);
                object->SetProperty(kPropSymbolFont, &fontValue, token->PartCode());
            }
        }
    } catch (...) {
        changed->Release();
        throw;
    }
    changed->Release();
}

void CSymbolSelectView::InsertAsDoubleClick() {
    InsertSelectedChar();
    if (!closesWindow) return;
    TValue setting;
    // The window closes only if the stored default is exactly this setting; a missing or different
    // one leaves it open.
    if (!gGlobalDefaults.GetDefault(kPropSymbolCloseAfterInsert, &setting) ||
        setting.GetTag() != kSymbolCloseAfterInsert)
        return;
    CView* window = Window();
    if (!window || window == this) return;
    TempRef<TMessage> close(new TMessage(kMsgSymbolCloseWindow, nullptr));
    const int32_t status = window->Message(close.Get());
    if (status < 0) ThrowError(status);
}

// ---- events ----

uint16_t CSymbolSelectView::HandleKeyEvent(CSelection*, int32_t kind, int32_t key,
                                           uint16_t modifiers, const TEventData&,
                                           const TShortcutDesc*) {
    if ((modifiers & ~kKeyModifiersAllowed) || selectedRow == 0 || (kind != 0 && kind != 1))
        return 0;
    if (key == kVKReturn || key == kKeyEnter) {
        InsertAsDoubleClick();
        return 1;
    }
    // Up and Down stop at the first and last row, while Left and Right run on into the
    // neighbouring row: with 20 columns, Left from row 3, column 1 goes to row 2, column 20. An
    // arrow key that cannot move still counts as handled.
    int32_t row = selectedRow, column = selectedColumn;
    switch (key) {
    case kVKUp:
        if (row > 1) --row;
        break;
    case kVKDown:
        if (row < rowCount) ++row;
        break;
    case kVKLeft:
        if (column > 1)
            --column;
        else if (row > 1) {
            --row;
            column = columns;
        }
        break;
    case kVKRight:
        if (column < columns)
            ++column;
        else if (row < rowCount) {
            ++row;
            column = 1;
        }
        break;
    default:
        return 0;
    }
    if (row != selectedRow || column != selectedColumn) SelectCell(row, column);
    return 1;
}

int32_t CSymbolSelectView::HandleMouseDown(int32_t, const TPoint& where, uint32_t modifiers,
                                           uint8_t clicks, int16_t, int32_t, CMouseCommand*,
                                           TEventData*) {
    DispatchAquireSel(1);
    const bool alt = (modifiers & kModifierAltBit) != 0;
    // Reported separately, because a click with a different modifier on the cell already selected
    // would otherwise announce nothing.
    if (alt != alternate) {
        alternate = alt;
        Changed(0, true);
    }
    if (cellHeight > 0 && cellWidth > 0 && rowCount > 0) {
        // Taking off the smallest fixed-point unit gives a point exactly on a boundary to the cell
        // before it: with 16 pixel rows, y = 16 still hits the top row. Points past the last
        // column are clamped in SelectCell.
        const int32_t row =
            std::min((where.y - 1) / cellHeight + topRow, static_cast<Fixed>(rowCount));
        const int32_t column = (where.x - 1) / cellWidth + 1;
        if (row != selectedRow || column != selectedColumn) SelectCell(row, column);
    }
    if (clicks >= 2) InsertAsDoubleClick();
    return 1;
}

int32_t CSymbolSelectView::TargetChanged(CObject* sender) {
    if (sender && sender == target.object) Setup(0);
    return 0;
}

// ---- set-up and properties ----

void CSymbolSelectView::Setup(uint16_t flags) {
    CControl::Setup(flags);
    if (!target.object) return;
    bool redraw = false;
    TValue value;
    // Read before the font, because the font step below uses the flag to decide whether block mode
    // has to redraw.
    if (blockMode && target.GetProperty(kPropSymbolUseFont, &value) >= 0 && !value.IsEmpty()) {
        const bool use = value.GetBoolean();
        if (use != useFont) {
            useFont = use;
            ComputeTextMetrics();
            redraw = true;
        }
    }
    TValue fontValue;
    if (target.GetProperty(kPropSymbolFont, &fontValue) >= 0 && !fontValue.IsEmpty()) {
        TempRef<IVLUnknown> given(fontValue.AcquireInterface(TPX::IID_IFontAccess));
        // The same font again rebuilds nothing, so a repeated Setup leaves the selection and the
        // scroll position alone.
        if (given && given.Get() != font) {
            if (font) font->Release();
            font = given.Get();
            font->AddRef();
            // It is the character that survives a change of font, not its cell, since the same
            // character may sit elsewhere in the new list. It must be read before the list is
            // rebuilt; without a selection the target's current character is used.
            uint16_t keep = SelectedChar();
            if (keep == kNoSymbol) {
                TValue current;
                if (target.GetProperty(kPropSymbolCharacter, &current) >= 0) {
                    const std::u16string text = StringValue(current);
                    if (!text.empty()) keep = text[0];
                }
            }
            ComputeCellMetrics();
            if (blockMode) {
                redraw = redraw || useFont;
            } else {
                BuildFontList();
                // Cleared so that SelectCell does not return early when the character lands on the
                // same cell as before. If the new font lacks the character, the selection stays
                // empty.
                selectedRow = selectedColumn = 0;
                topRow = 1;
                if (const int32_t k = FindCharacter(keep); k >= 0) {
                    // With 20 columns, index 50 gives 50 / 20 = 2, so row 3, and 50 % 20 + 1 =
                    // column 11. The top row is settled first, so the cell is already in view when
                    // it is selected.
                    const int32_t e = k / columns;
                    if (e + 1 > visibleRows)
                        topRow = std::clamp(e + 1, 1, std::max(rowCount - visibleRows + 1, 1));
                    SelectCell(e + 1, k % columns + 1);
                }
                UpdateScrollbar();
                redraw = true;
            }
        }
    }
    if (redraw) InvalidateView(nullptr);
}

int32_t CSymbolSelectView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    switch (tag) {
    case kPropSymbolFont:
        if (!font) break;
        out->Set(font);
        return 0;
    case kPropSymbolTopRow:
        // Counts from 0, as SetProperty expects for the same tag.
        out->Set(kTypeInt32, static_cast<uintptr_t>(topRow - 1));
        return 0;
    case kPropSymbolBlockMode:
        out->Set(kTypeBoolean, blockMode ? 1 : 0);
        return 0;
    case kPropSymbolBlockIndex:
        out->Set(kTypeIndex, static_cast<uintptr_t>(SelectedBlock()));
        return 0;
    case kPropSymbolCharacter:
        // Without a selection the question goes to the base class, as it does for a missing font.
        if (selectedRow == 0) break;
        SetStringValue(out, SelectedChar());
        return 0;
    case kPropSymbolIsGrid:
        out->Set(kTypeBoolean, 1);
        return 0;
    case kPropSymbolAlternate:
        out->Set(kTypeBoolean, alternate ? 1 : 0);
        return 0;
    default:
        break;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CSymbolSelectView::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!value) return CControl::SetProperty(tag, value, parameter);
    switch (tag) {
    case kPropSymbolTopRow:
        ScrollToIndex(value->GetInt32());
        return kStatusChanged;
    case kPropSymbolBlockMode:
        blockMode = value->GetBoolean();
        return kStatusChanged;
    case kPropSymbolBlockIndex: {
        const int32_t index = value->GetInt32();
        if (index < 1 || index > static_cast<int32_t>(blockStartRows.size())) return 0;
        // GoToBlock would move the selection to the block's first cell even though nothing has to
        // scroll, so a block already at the top is left as it is.
        if (blockStartRows[static_cast<size_t>(index - 1)] == topRow) return 0;
        GoToBlock(index);
        return kStatusChanged;
    }
    case kPropSymbolCharacter: {
        const std::u16string text = StringValue(*value);
        if (text.empty()) return kStatusChanged;
        if (FindCharacter(text[0]) < 0) {
            if (selectedRow) {
                // Taken before the selection is cleared, as the old cell has to be repainted
                // without its hilite. A character the list lacks leaves nothing selected.
                const TRect old = CellRect(selectedRow, selectedColumn);
                selectedRow = selectedColumn = 0;
                Invalidate(nullptr, &old, 1);
            }
        } else {
            SelectCharacter(text[0]);
        }
        return kStatusChanged;
    }
    case kPropSymbolAlternate:
        alternate = value->GetBoolean();
        return kStatusChanged;
    default:
        break;
    }
    return CControl::SetProperty(tag, value, parameter);
}

// ---- the selection and its hilite ----

bool CSymbolSelectView::OwnsTargetSelection() {
    uint16_t flags = 0;
    CContextTarget* context = DispatchTargetObject(&flags);
    CSelection* top = context ? context->TopSelection() : nullptr;
    // The class is tested before the cast, because the top selection can be of another kind.
    return CObject::IsA(top, kCSimpleSelectionClassTag) &&
           static_cast<CSimpleSelection*>(top)->Control() == this;
}

int32_t CSymbolSelectView::AquireSel(uint16_t how) {
    // A selection this view already holds is kept and not replaced by a new one.
    if ((how & 1) && !OwnsTargetSelection()) {
        uint16_t flags = 0;
        if (CContextTarget* context = DispatchTargetObject(&flags)) {
            TempRef<CSimpleSelection> selection(new CSimpleSelection(nullptr, this, context));
            context->SetSelection(selection.Get(), how);
            hilite = kHiliteOwned;
        }
    }
    return 40;
}

void CSymbolSelectView::UpdateHilite() {
    int32_t level = DispatchHiliteLimit();
    // The hilite colour needs an active context whose top selection belongs to this view; if any
    // of that is missing, the level drops to the inactive grey.
    if (level >= kHiliteActive) {
        uint16_t flags = 0;
        CContextTarget* context = DispatchTargetObject(&flags);
        if (!context || !context->Active() || !OwnsTargetSelection()) level = kHiliteInactive;
    }
    if (level == hilite) return;
    const int8_t old = hilite;
    hilite = static_cast<int8_t>(level);
    if (old > 0) InvalidateView(nullptr);
}

bool CSymbolSelectView::StateChange(int32_t state) {
    CControl::StateChange(state);
    UpdateHilite();
    return false;
}

void CSymbolSelectView::VisibilityChanges(bool visible, CView* view) {
    if (visible) {
        // Refreshes from the target before the view shows. A CException raised there is released
        // and dropped, so the view still becomes visible, while other exceptions pass through.
        try {
            DoSetup(0);
        } catch (CException* e) {
            e->Release();
        }
    }
    CControl::VisibilityChanges(visible, view);
}

// ---- drawing ----

void CSymbolSelectView::DrawCross(IFocus* focus, Fixed x, Fixed y) {
    const RInk ink = GreyInk(kGridGrey);
    DrawLine(focus, x, y, x + cellWidth, y + cellHeight, ink);
    DrawLine(focus, x + cellWidth, y, x, y + cellHeight, ink);
}

// baseY is the row's baseline, not its top. The selection's fill goes down first so that the glyph
// lies over it.
void CSymbolSelectView::DrawCell(IFocus* focus, IVLUnknown* drawFont, int32_t row, int32_t column,
                                 Fixed x, Fixed baseY) {
    const Fixed top = baseY - baseline;
    if (row == selectedRow && column == selectedColumn) {
        const TRect cell(x, top, x + cellWidth, top + cellHeight);
        const RInk& fill = hilite == 0 || hilite == 2 || hilite == kHiliteInactive ? kGrayInks[2]
                           : hilite >= kHiliteActive                               ? kInkHilite
                                                                                   : kGrayInks[2];
        FillRect(focus, cell, fill);
    }
    const uint16_t ch = CharAt(row, column);
    if (ch == kNoSymbol) {
        // In block mode a cross marks an empty or unprintable cell; in a font's list such cells
        // stay blank.
        if (blockMode) DrawCross(focus, x, top);
        return;
    }
    // Private-use characters have no meaning outside a particular font, so they are left out when
    // the interface font draws, and below they are not looked up in a fallback font.
    if (blockMode && !useFont && IsPrivateUse(ch)) return;
    if (!IsPrintableSymbol(ch)) {
        if (blockMode) DrawCross(focus, x, top);
        return;
    }
    // The glyph's ink centres it in the cell; a character the font lacks comes from a fallback.
    TempRef<IVLUnknown> shown;
    uint16_t glyph = 0;
    bool found = false;
    if (HasGlyph(drawFont, ch, &glyph)) {
        drawFont->AddRef();
        shown.Attach(drawFont);
        found = true;
    } else {
        if (IsPrivateUse(ch)) return;
        shown.Attach(AcquireFallbackFont(drawFont, ch));
        // A glyph number is valid only in the font it came from, so the fallback has to supply its
        // own, and a fallback without the character is dropped.
        if (shown && !HasGlyph(shown.Get(), ch, &glyph)) shown.Attach(nullptr);
    }
    Fixed width = 2 * cellHeight / 3, left = 0;
    if (shown) GlyphExtent(shown.Get(), fontSize, glyph, &width, &left);
    IVLUnknown* styleFont = shown ? shown.Get() : drawFont;
    if (!styleFont) return;
    RStyle style;
    style.SetFontInstance(styleFont);
    style.SetSize(fontSize);
    const char16_t units[2] = {static_cast<char16_t>(ch), 0};
    CStr text(units);
    // Centres the ink and not the advance. With a cell of 18, ink 10 wide and a left offset of 1,
    // the anchor is at 4 - 1 = 3, so the ink runs from 4 to 14 with 4 free on both sides.
    TPoint anchor{x + (cellWidth - width) / 2 - left, baseY};
    RShape shape(&text, &anchor);
    shape.SetStyle(style.Record());
    const bool selectedHilite =
        row == selectedRow && column == selectedColumn && hilite >= kHiliteActive;
    // Light grey shows that the chosen font lacks the character. This comes before the white ink,
    // so such a glyph stays grey in a selected cell too.
    if (!found && useFont) {
        const RInk grey = GreyInk(kGridGrey);
        shape.SetInk(grey.Record());
        focus->DrawShape(shape);
        return;
    }
    if (selectedHilite) shape.SetInk(kWhiteInk.Record());
    focus->DrawShape(shape);
}

void CSymbolSelectView::Draw(IFocus* focus, uint16_t pass) {
    CControl::Draw(focus, pass);
    if (!focus || !(pass & kPassAfter) || cellWidth <= 0 || cellHeight <= 0) return;
    TRect frame(0, 0, Size().x, Size().y);
    TRect area = frame;
    focus->GetClipBounds(&area);
    // The clip bounds are cut down to the view, and only the cells that touch the result are
    // drawn.
    area.left = std::max(area.left, frame.left);
    area.top = std::max(area.top, frame.top);
    area.right = std::min(area.right, frame.right);
    area.bottom = std::min(area.bottom, frame.bottom);
    if (area.right <= area.left || area.bottom <= area.top) return;
    focus->SaveState();
    focus->ClipShape(kClipIntersect, RShape(kShapeRect, &frame, kShapeCopy), 0);
    FillRect(focus, area, kWhiteInk);
    TempRef<IVLUnknown> drawFont(AcquireDrawingFont());
    const int32_t firstRow = std::min(visibleRows + 1, area.top / cellHeight);
    // The limit is exclusive, and the extra 1 makes up for rounding down: with 16 pixel rows, a
    // bottom at 36 gives 2 + 1 = 3, so offsets 0 to 2 cover it. The cap of one row more than the
    // whole ones lets a cut-off row at the bottom be drawn.
    const int32_t rowLimit =
        std::min(visibleRows + 1, HalfAwayQuotient(area.bottom, cellHeight) + 1);
    const int32_t firstColumn = std::min(columns, area.left / cellWidth);
    const int32_t lastColumn = std::min(columns, HalfAwayQuotient(area.right, cellWidth) + 1);
    for (int32_t offset = firstRow; offset < rowLimit; ++offset) {
        const int32_t row = topRow + offset;
        const Fixed y = baseline + cellHeight * offset;
        for (int32_t column = firstColumn + 1; column <= lastColumn; ++column)
            DrawCell(focus, drawFont.Get(), row, column, cellWidth * (column - 1), y);
    }
    // The grid; the line above a block's first row darker.
    const RInk light = GreyInk(kGridGrey);
    const RInk dark = GreyInk(kBlockLineGrey);
    // Drawn after the cells so that the selection's fill does not cover the lines. The loop
    // includes the row count itself, which closes the last whole row.
    for (int32_t offset = 0; offset <= visibleRows; ++offset) {
        const bool startsBlock =
            blockMode &&
            std::binary_search(blockStartRows.begin(), blockStartRows.end(), topRow + offset);
        const Fixed y = cellHeight * offset;
        DrawLine(focus, 0, y, frame.right, y, startsBlock ? dark : light);
    }
    // Only the lines between columns are drawn, and they run one row further to reach through a
    // cut-off row at the bottom.
    for (int32_t k = 1; k < columns; ++k)
        DrawLine(focus, cellWidth * k, 0, cellWidth * k, cellHeight * (visibleRows + 1), light);
    focus->RestoreState();
}
