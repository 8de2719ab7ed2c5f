// CSpView: the view of a sheet inside a container. It shows a run of columns from a first column
// and a run of rows from a first row of one plane, cut off at the view's edges and scrolled by a
// sub-cell offset. Every conversion between cells and view positions goes through two caches of
// column and row edges, built once per layout and extended on demand. A sheet with title rows or
// columns is shown by a split view whose four panes are sheet views too; components in cells are
// shown by tenant views, the in-place editor edits the cursor cell, and a marching-ants overlay
// draws the cell cursor. Positions are 16.16 points of the view.
#pragma once

#include "core/kernel/value.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <vector>

class CBitMatrix;
class CDragger;
class CSpContents;
class CSpSelection;
class TRangeList;
struct TCellStyle;
struct TExtendedDataParams;
struct TUpdACellUpdParams;
struct TRefRange;
namespace Sorvex {
class IAnts;
}

constexpr uint32_t kCSpViewClassTag = 0x01646042;
// AquireSel: the answer of a sheet view that takes the selection of its window.
constexpr int32_t kSpAquireSelTaken = 80;

// State word.
constexpr uint32_t kSpViewAddressFrames = 0x60;
constexpr uint32_t kSpViewPrint = 0x80;
constexpr uint32_t kSpViewTitlePane = 0x100;
constexpr uint32_t kSpViewBodyPane = 0x200;
constexpr uint32_t kSpViewNoValues = 0x400;
constexpr uint32_t kSpViewNoBorders = 0x800;
constexpr uint32_t kSpViewNoBackgrounds = 0x1000;

// The change notice of a new visible range.
constexpr uint32_t kSpChangedViewRange = 0x1645059;
// Messages of the view.
constexpr uint32_t kMsgSpHitToAddress = 0x1456024;
// Kinds of hit descriptors and token parts.
constexpr uint32_t kSpHitCell = 0x1653840;
constexpr uint32_t kSpHitRange = 0x1659840;
constexpr uint32_t kSpHitBorder = 0x1655040;
// Properties of the view.
constexpr uint32_t kPropSpPartView = 0x146B81A;
constexpr uint32_t kPropSpTextSelectionList = 0x15FA01A;
constexpr uint32_t kPropSpTextListChanged = 0x15FA02A;
constexpr uint32_t kPropSpEditorView = 0x15FA03A;

// Sheet limits and markers of positions.
constexpr int16_t kSpLastIndex = 16000;
constexpr int16_t kSpEndIndex = 16001;
constexpr int16_t kSpWholeLine = 32700;
// How far ranges outside the cache reach beyond it, and the band of a near edge.
constexpr Fixed kSpOutsideMargin = 0x1E0000;
constexpr Fixed kSpEdgeBand = 0x20000;
// The largest title size kept; larger sizes are stored as this.
constexpr Fixed kSpLargestTitleSize = 0x7FFAFFFF;

// Kinds of title panes.
constexpr int kSpPaneLeft = 1;
constexpr int kSpPaneTop = 2;
constexpr int kSpPaneCorner = 3;

// The hilite modes the view tells apart: none shown, a tint in black without marks, the mode in
// which shapes are built after a change.
constexpr uint8_t kSpHiliteNone = 2;
constexpr uint8_t kSpHiliteOtherContainer = 4;
constexpr uint8_t kSpHiliteFramed = 5; // above it the frame is built
constexpr uint8_t kSpHiliteBuild = 8;
// The side marks of the active range's frame that are left out.
constexpr uint16_t kSpMarkLeft = 1;
constexpr uint16_t kSpMarkTop = 2;
constexpr uint16_t kSpMarkRight = 4;
constexpr uint16_t kSpMarkBottom = 8;
constexpr uint16_t kSpNoMarks = 15;

// Hit tests the sheet view answers besides the framework's: the cursor over a cell, the
// components in cells, a test that empties its answer; the mouse buttons a press test needs.
constexpr uint32_t kSpHitCursorCell = 0x1480027;
constexpr uint32_t kSpHitComponent = 0x1451847;
constexpr uint32_t kSpHitComponentOther = 0x1454827;
constexpr uint32_t kSpHitEmptyResult = 0x1480017;
constexpr uint32_t kSpMouseButtons = 0x7;
// Cursor identifiers (value type 0x3E800): over a cell, outside the cells, over a protected
// cell, over rich text, over an address outline.
constexpr uint32_t kTypeSpCursorId = 0x3E800;
constexpr uint32_t kSpCursorCell = 0x1646087;
constexpr uint32_t kSpCursorOutside = 0x1646077;
constexpr uint32_t kSpCursorProtected = 0x1646037;
constexpr uint32_t kSpCursorRichText = 0x16460A7;
constexpr uint32_t kSpCursorAddress = 0x1486067;
// The selection's cursors: over its fill handle (also while it is dragged), over the edit cell
// that a click edits; the view's own default (the table's default cursor).
constexpr uint32_t kSpCursorFillHandle = 0x1646097;
// Over the rest of the selection's frame, where a press drags the cells, and while they are
// dragged.
constexpr uint32_t kSpCursorDragCells = 0x1646047;
constexpr uint32_t kSpCursorEditCell = 0x1646067;
constexpr uint32_t kSpCursorViewDefault = 0;
// Kinds of a dropped draw style.
constexpr uint16_t kSpStyleKindFill = 0x1;
constexpr uint16_t kSpStyleKindLine = 0x2;
// How near a cell's edge a point lies on its border.
constexpr Fixed kSpBorderBand = 0x20000;
// How far the widest border line (6 points) on a cell's right or bottom edge reaches beyond it.
constexpr Fixed kSpEdgeLineReach = 0x30000;
// Border flags of a cell hit: on a border, a vertical one, the trailing one.
constexpr uint16_t kSpOnBorder = 0x1;
constexpr uint16_t kSpVerticalBorder = 0x2;
constexpr uint16_t kSpTrailingBorder = 0x4;

// A cell hit: the test, the border flags, the one cell found and the view key.
struct TSpCellHit {
    TViewHitTest* test = nullptr;
    uint16_t borders = 0;
    T3DRange range;
    int16_t viewKey[2] = {};
};

// What one draw of a sheet view keeps from its first pass to its last: the area being drawn,
// its cells, the edges inside unions and text extensions that get no grid line, and the ranges
// to draw when only some are.
struct TSpDrawContext {
    TRect area;
    T2DRange cells;
    CBitMatrix* horizontal = nullptr; // the top edges of the area's cells
    CBitMatrix* vertical = nullptr;   // the left edges
    const TRangeList* ranges = nullptr;
    uint8_t valid = 1;
    // Whether the cell text's style measures texts: -1 not known yet, 0 no, 1 yes.
    int8_t measurable = -1;

    TSpDrawContext() = default;
    TSpDrawContext(const TSpDrawContext&) = delete;
    TSpDrawContext& operator=(const TSpDrawContext&) = delete;
    ~TSpDrawContext();
    // Marks the edge of the cell (nothing outside the area).
    void Suppress(int16_t col, int16_t row, bool verticalEdge);
    bool Suppressed(int16_t col, int16_t row, bool verticalEdge) const;
};

// An outline of the selection: closed contours whose last point repeats the first.
using TSpOutline = std::vector<std::vector<TPoint>>;

// The border data of a hit descriptor: the range kind (a cell or a range), the side and the
// further bytes.
struct TSpBorderData {
    uint32_t kind = 0;
    uint32_t side = 0;
    uint8_t rest[6] = {};
};

// A hit descriptor as the hit test hands it to HitToToken: its kind, its size, the ranges (of a
// descriptor larger than one range, the second is where the drop lands) and a border's data.
struct TSpHitDescriptor {
    uint32_t kind = 0;
    int32_t size = 0;
    T2DRange first;
    T2DRange second;
    TSpBorderData border;
};

// The part of a sheet token that names a border (kind kSpHitBorder): the border's range in the
// view's plane, its range kind, its side and the first two further bytes.
#pragma pack(push, 2)
struct TSpBorderTokenPart {
    T3DRange range;
    uint32_t kind = 0;
    uint32_t side = 0;
    uint8_t rest[2] = {};
};
#pragma pack(pop)
static_assert(sizeof(TSpBorderTokenPart) == 22);

// Reads the border part of a sheet token from its bytes; false when the value is not a border
// part or is too short to hold one.
inline bool ReadBorderTokenPart(const TValue* part, TSpBorderTokenPart* out) {
    if (!part || part->Type() != kSpHitBorder || !part->payload ||
        part->size < static_cast<int16_t>(sizeof(TSpBorderTokenPart)))
        return false;
    std::memcpy(static_cast<void*>(out), reinterpret_cast<const void*>(part->payload),
                sizeof(TSpBorderTokenPart));
    return true;
}

class CSpView : public CMivoView, public Sorvex::IAcquireHitHiliter {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of `sheet` for the view key (container index, piece; null gives 0, 0), a sub-view
    // of `superview` when given; a pane (`pane` true) draws no overlay pass of its own.
    CSpView(const CObject* owner, CSpContents* sheet, const int16_t* viewKey, CView* superview,
            const TRect& frame, uint16_t viewFlags, bool pane);
    ~CSpView() override;

    CSpContents* Sheet() const { return sheet; }
    // The sheet goes before its view: the view shows nothing from then on.
    void SheetGone() { sheet = nullptr; }
    int16_t ContainerIndex() const { return ContainerNumber(); }
    int16_t Piece() const { return ChainPosition(); }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The view's own interfaces and its hit hiliter.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CMivoView::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CMivoView::AddRef(); }
    int32_t Release() override { return CMivoView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // The hiliter of a cell, range or border descriptor; the plain one for any other.
    Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service,
                                           const TValue* hit) override;
    CObject* Clone(TClonePB* pb) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override;
    // A sheet placed in a text or on a page draws the lines on its right and bottom edges
    // partly beyond its frame: its extent reaches that far.
    void SizeInfo(int16_t kind, TRect* out) override;
    bool ClipFocusForSubView(IFocus* focus, CView* sub, uint16_t flags) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void CheckHilite() override;
    // Hit tests: the cursor over cells, borders and the outside, drops and component hits.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The sheet's selection of the view's window becomes the window's current selection; a
    // window without one gets a new selection of the cell A1 in the view's plane.
    int32_t AquireSel(uint16_t how) override;
    // A press on a cell: the rich text of the cell first, else the sheet selection (the
    // window's, made on the first press); a drag from the cell selects the range dragged over.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // ---- hit testing ----
    // The cell at a point of the view (a merged cell's first cell unless `exact`): false
    // when no visible cell lies there.
    bool PointToCell(const TPoint& point, bool exact, T3DCoords* out, bool* nearCol, bool* nearRow,
                     TRect* rect);
    // Fills the record from its test's point, with the border flags when asked.
    bool HitCell(TSpCellHit* record, bool detectBorder);
    // The target of cells dragged from a sheet selection.
    void DragTarget(CDragger* drag, CSpSelection* cells, TViewHitTest* test);
    // Stores a descriptor as the test's answer; true when it equals the previous answer.
    bool SetHitDescriptor(TViewHitTest* test, uint32_t type, const void* data, int16_t size);
    // Names a cursor identifier as the answer of a cursor test.
    static void SetCursor(TViewHitTest* test, uint32_t cursor);
    // The kind flags of a dropped draw style of the sheet's document (fill, line); installed
    // by the style lists (none: no style is taken).
    using TStyleKindFinder = uint16_t (*)(CSpContents* sheet, int32_t style);
    static TStyleKindFinder& StyleKindFinder();
    // The small-text server's hit test of a rich-text cell at a point (a press when `press`:
    // true when the text took it); installed by the text layer (none: no rich text is hit).
    using TRichTextHitTester = bool (*)(CSpView* view, const T3DCoords& cell, const TPoint& point,
                                        bool press);
    static TRichTextHitTester& RichTextHitTester();

    // ---- added operations ----
    virtual T2DRange FirstCellRange() const;
    virtual void ZoomPoint(TPoint* point, bool toView) const;
    virtual TPoint SheetExtent();
    virtual void SizeChangedAt(int16_t index, bool rows);
    virtual void SetViewRange(int16_t firstCol, int16_t firstRow, int16_t endCol, int16_t endRow,
                              const TPoint* scroll, int16_t plane);
    virtual void StoreViewRange(int16_t firstCol, int16_t firstRow, int16_t endCol, int16_t endRow,
                                int16_t plane);
    virtual Fixed DistanceTo(int16_t index, bool rows);
    // The strips beside a layout window's rulers that label this frame's lines are drawn again.
    void RefreshSelectionStrips();

    // ---- state ----
    uint32_t StateWord() const { return state; }
    void SetStateBits(uint32_t bits, bool on) { state = on ? (state | bits) : (state & ~bits); }
    bool StateBit8() const { return state & kSpViewTitlePane; }
    bool StateBit9() const { return state & kSpViewBodyPane; }
    bool HasLinkedTitleView() const { return split != nullptr; }
    int16_t Plane() const { return plane; }
    const TPoint& ScrollOffset() const { return scroll; }
    const TPoint& SubPixelRemainder() const { return remainder; }
    void SetSubPixelRemainder(const TPoint& r) { remainder = r; }
    int8_t EndState(bool rows) const { return rows ? rowEndState : colEndState; }
    bool GeometryReady() const { return geometryReady; }
    bool LayoutDone() const { return layoutDone; }
    bool UnionsVisible() const { return unionsVisible; }
    uint8_t HiliteMode() const { return hiliteMode; }
    void SetHiliteMode(uint8_t mode) { hiliteMode = mode; }
    void SetActiveRangeSpansCells(bool on) { activeSpansCells = on; }
    bool WantsOverlayPass() const { return overlayPass; }
    // The chain piece a body pane uses instead of the view key's.
    int16_t BodyPiece() const { return bodyPiece; }
    void SetBodyPiece(int16_t piece) { bodyPiece = piece; }
    // The side marks of the active range's frame that are left out, and its rectangle.
    uint16_t MarkOmission() const { return markOmission; }
    const TRect& ActiveRangeRect() const { return activeRect; }

    // ---- geometry ----
    T2DRange VisibleRange();
    void EnsureGeometry();
    Fixed CachedOffset(int16_t index, bool rows) const;
    void RangeToRect(const T2DRange& range, TRect* out);
    void CellRect(const T2DCoords& cell, TRect* out, int32_t unionIndex);
    bool CellAtPoint(Fixed x, Fixed y, int16_t* col, int16_t* row, bool* nearColEdge,
                     bool* nearRowEdge, TRect* rect);
    T2DRange CacheRange();
    int16_t IndexAtPosition(Fixed position, bool rows, Fixed* offset);
    int16_t CachedIndexAt(Fixed position, bool rows, Fixed* startEdge, Fixed* endEdge) const;
    Fixed SumSizes(int16_t from, int16_t to, bool rows, Fixed limit);
    // The first and end index and the offsets from the first visible index on; the offsets
    // stay owned by the view.
    const Fixed* VisibleOffsets(bool rows, int16_t* first, int16_t* end);
    T2DRange ClipToView(const TRefRange& range);
    int32_t UnionOfCell(const T3DCoords& cell, TRefRange* out);
    void EnsureCellCached(int16_t col, int16_t row);
    void ClearPosFlags() { layoutDone = geometryReady = false; }
    // Everything measured goes: the layout, the geometry, both caches and both visible ends.
    void ClearLayoutFlags();
    // The selection's shapes are built again at the next draw (after the cells moved).
    void ForgetSelectionShapes() { selectionShapeState = referenceShapeState = 0; }
    // The ends of the visible range, measured again where they are not fixed.
    void ComputeVisibleEnds();
    // The window selection of the sheet with a reference, or a new selection of this view.
    CSpSelection* AcquireSelection(int16_t pane);
    // The pane number of this view in its split view (1..3 a title pane, 0 otherwise).
    int16_t PaneNumber() const;
    void ShowAddressFrames(IFocus* focus, bool on);
    // The cells an update changed are drawn again.
    void UpdateCell(const TUpdACellUpdParams& update);
    // The text extension at the cursor cell, while it is edited, is drawn again.
    void UpdateExtension(const TExtendedDataParams& cell);

    // ---- drawing ----
    // The context of a draw of the focus's clip, or of a range; false when nothing is to be
    // drawn. A new context replaces the one left.
    bool MakeDrawContext(IFocus* focus);
    bool MakeDrawContext(const T2DRange& range);
    void DeleteDrawContext();
    const TSpDrawContext* DrawContext() const { return context; }
    // Whether the top (left) edge of the cell gets no grid line in this draw.
    bool HorizontalLineSuppressed(int16_t col, int16_t row) const;
    bool VerticalLineSuppressed(int16_t col, int16_t row) const;
    void DrawBackgrounds(IFocus* focus);
    void DrawCellValues(IFocus* focus);
    // The grid lines and borders of the draw context's area.
    void DrawBorders(IFocus* focus);
    // The borders of the visible cells, over the grid lines.
    void DrawCellBorders(IFocus* focus);
    // One piece of a grid line: `title` marks the boundary of the title lines.
    void DrawGridLine(IFocus* focus, RShape& line, bool title);
    // Draws (or, with `draw` false, invalidates) the outlines of the sheet's addresses of the
    // kind; with a hit point, answers the dependency index of the first outline hit.
    int32_t DrawAddressOutlines(IFocus* focus, int kind, bool draw, const TPoint* hit);
    // The clip rectangle of a cell grown over its text extension; the edges passed get their
    // suppression bits when `mark` is set. True when the extension was cut at the visible edge.
    bool ExtendTextRect(const T3DCoords& cell, uint16_t flags, TRect* clip, bool mark);
    // The clip of the text being typed into a cell grown along its row over the neighbours
    // that the line from `from` to `to` reaches: empty cells and those the cell's stored text
    // covers; cut at the first other cell and at the visible edge.
    void ExtendTypedRect(const T3DCoords& cell, Fixed from, Fixed to, TRect* clip, bool mark);

    // The small-text server's drawing of a rich-text cell into its clip; installed by the text
    // layer (none: rich-text cells draw nothing). A failure is dropped by the caller.
    using TRichTextDrawer = void (*)(CSpView* view, IFocus* focus, const T3DCoords& cell,
                                     const TRect& clip);
    static TRichTextDrawer& RichTextDrawer();

    // ---- the selection ----
    // The selection the view shows: its window's sheet selection, else the one last shown.
    CSpSelection* ShownSelection();
    // The selection goes: the view no longer shows it.
    void ForgetSelection(CSpSelection* selection);
    // The window's selection that the view has not been told of yet (one read with the
    // document): the view takes its shapes and, where it shows the edit cell, its cell cursor.
    void AdoptSelection(CSpSelection* selection);
    // Applies a hilite mode: the outline's boxes are drawn again.
    void ApplyHiliteMode(uint8_t mode);
    // The selection shape of the selection in the mode, with the active range's rectangle, its
    // marks left out and its outline.
    void BuildSelectionShape(CSpSelection* selection, uint8_t mode, RShape* shape,
                             TRect* activeRect, uint16_t* omission, TSpOutline* outline,
                             IFocus* focus);
    // The frame around the active outline, broken at the side marks.
    void BuildFrameShape(uint8_t mode, RShape* shape, const TRect& activeRect, uint16_t omission,
                         const TSpOutline& outline);
    // The selection changed: its shapes are built again and what moved is drawn again.
    void UpdateSelectionHilite(CSpSelection* selection, const T2DCoords* cursor);
    void RebuildSelectionHilite(IFocus* focus, CSpSelection* selection, bool flag);
    // The outline of a reference-edit selection (tags 0x1645017 begin, 0x1645027 update).
    void ShowReferenceSelection(IFocus* focus, CSpSelection* selection, uint32_t tag);
    void DropReferenceShape(bool invalidate);
    // The hit squares of the four side marks (left, top, right, bottom); empty when left out.
    void MarkRects(TRect out[4]);
    const RShape& SelectionShape() const { return selectionShape; }
    const RShape& FrameShape() const { return frameShape; }
    const TSpOutline& ActiveOutline() const { return activeOutline; }
    void DrawSelection(IFocus* focus);
    void DrawSideMarks(IFocus* focus);

    // ---- split panes ----
    void SetTitlePane(CSpView* pane, int kind, int64_t size);
    void SetBodyPane(CSpView* pane);
    CSpView* TitlePane(int kind) const;
    CSpView* BodyPane();
    CSpView* PaneFrame();
    TPoint TitleSize() const;
    void ResizePanes(const int64_t* size, bool height, bool force);
    // The clip of a sub-view: true when it is clipped, with its rectangle.
    bool SubViewClip(CView* sub, TRect* out);
    // A 64-bit fixed size as the stored 32-bit one.
    static Fixed StoredTitleSize(int64_t size);

    // ---- tenant views, cursor cell, in-place editor ----
    CView* FindTenantView(int32_t valueIndex) const;
    int32_t TenantValueIndex(const CView* view) const;
    // The tenant view of the cell (of the value index when no cell is given), with a reference;
    // made when missing; null when none can be made.
    CView* TenantView(const T3DCoords* cell, int32_t valueIndex, uint16_t subViewFlags);
    void RemoveTenantView(int32_t valueIndex);
    void LayoutTenantViews(uint16_t flags);
    void TenantRect(int32_t unionIndex, const T3DCoords& cell, const T3DRange* unionRange,
                    TRect* out);
    void SetCursorCell(const T2DCoords* cell);
    const T2DCoords& CursorCell() const { return cursorCell; }
    void SetInPlaceEditor(CView* editor);
    CView* InPlaceEditor() const { return editor; }
    void UpdateCursorOverlay();
    // The cells moved in the view (it scrolled, a line before the cursor cell changed size):
    // the cell cursor follows its cell.
    void CursorCellMoved();
    Sorvex::IAnts* CursorOverlay() const { return overlay; }
    void CursorRect(TRect* out);

    // The shared grid styles and inks, made with the first view.
    static const RStyle& GridStyle(int index);
    static const RInk& GridInk(int index);
    static int32_t SharedDrawingMade();

    // Message handlers.
    int32_t HitToAddress(void* address);
    int32_t HitToToken(const TSpHitDescriptor* hit, TValue* token);

private:
    struct TSplit {
        CSpView* left = nullptr;
        CSpView* top = nullptr;
        CSpView* corner = nullptr;
        CSpView* body = nullptr;
        Fixed leftWidth = 0;
        Fixed topHeight = 0;
    };
    struct TCache {
        int16_t start = 0;
        int16_t end = -1;
        std::vector<Fixed> offsets;
        bool valid = false;
    };

    TCache& Cache(bool rows) { return rows ? rowCache : colCache; }
    const TCache& Cache(bool rows) const { return rows ? rowCache : colCache; }
    int16_t FirstIndex(bool rows) const { return rows ? visible.rowStart : visible.colStart; }
    int16_t EndIndex(bool rows) const { return rows ? visible.rowEnd : visible.colEnd; }
    Fixed LineSize(int16_t index, bool rows) const;
    int16_t FillOffsets(bool rows, int16_t from, int16_t upTo);
    void TrimOffsets(int16_t index, bool rows);
    void ComputeLayout();
    Fixed PositionOf(int16_t index, bool rows) const;
    void FreeSplitWhenEmpty();
    // The focus to invalidate through (the given one or the view's): none throws 0x80041018,
    // one without the invalidation interface the missing-interface error.
    IFocus* InvalidationFocus(IFocus* given);
    void InvalidateRects(IFocus* focus, const std::vector<TRect>& rects);
    // One device point in view units along x and y.
    TPoint DevicePoint(IFocus* focus);
    // Draws the cell's value, or `typed` (the text being typed into it) in its place.
    void DrawCell(IFocus* focus, const T3DCoords& cell, int32_t index,
                  const std::u16string* typed = nullptr);
    // Whether text typed into `owner` may run on over the cell of its row in column `col`.
    bool TypedCellJoins(const T3DCoords& owner, int16_t col);
    // The run-on walk of both: grows `clip` from `cell` along its row (its column when
    // `vertical`) over the neighbours `joins` admits, backward and forward as asked, while the
    // clip is short of `from`/`to`; marks their grid as suppressed when `mark`. The clip is cut
    // at the visible edge (the view's when the run goes on beyond); true when it was cut.
    bool RunOnRect(const T3DCoords& cell, bool vertical, bool back, bool forward, Fixed from,
                   Fixed to, const std::function<bool(int16_t)>& joins, TRect* clip, bool mark);
    // The leading edge of a line, outside the cache too (from the sizes of the lines between).
    Fixed EdgeOf(int16_t index, bool rows);
    void DrawUnionAnchors(IFocus* focus);
    void InvalidateChange(IFocus* focus, const TSpOutline& old, const TSpOutline& now,
                          const TRect& oldRect, uint16_t oldOmission, const TRect& newRect,
                          uint16_t newOmission);
    void ReleaseOverlay(bool finish);
    void Drop(TViewHitTest* test, bool* hit, bool* goOn);
    void DropLineOnBorder(TViewHitTest* test, const T3DCoords& cell, uint16_t borders);
    bool ClipPane(CView* sub, TRect* out);

    CSpContents* sheet = nullptr;
    RShape selectionShape;
    RShape referenceShape;
    RShape frameShape;
    T2DRange visible;
    TPoint scroll;
    TPoint remainder;
    TCache colCache;
    TCache rowCache;
    bool layoutDone = false;
    bool geometryReady = false;
    int8_t colEndState = 0;
    int8_t rowEndState = 0;
    bool unionsVisible = false;
    uint8_t selectionShapeState = 0;
    uint8_t referenceShapeState = 0;
    bool activeSpansCells = false;
    uint32_t state = 0;
    uint8_t hiliteMode = 0;
    TSpDrawContext* context = nullptr;
    TSpOutline activeOutline;
    TPoint outlineShift;
    CSpSelection* lastSelection = nullptr; // not counted: the selection forgets itself here
    int16_t plane = 1;
    CView* editor = nullptr;
    T2DCoords cursorCell;
    Sorvex::IAnts* overlay = nullptr;
    TRect activeRect;
    uint16_t markOmission = 0;
    TSplit* split = nullptr;
    int16_t bodyPiece = 0;
    CObject* heldSelection = nullptr;
    bool overlayPass = false;
    // The tenant views among the sub-views with the value index of their cell.
    std::vector<std::pair<CView*, int32_t>> tenants;
};

// The width (16.16 points) of a cell's value as the views draw it on one line; 0 for an empty
// cell, a component or a hidden value.
Fixed SpCellTextWidth(CSpContents* sheet, const T3DCoords& cell);
// The line height of a cell's text in the cell's character style, and of a text in a cell
// style's.
Fixed SpCellTextLineHeight(CSpContents* sheet, const T3DCoords& cell);
Fixed SpStyleTextLineHeight(CSpContents* sheet, const TCellStyle& style);
