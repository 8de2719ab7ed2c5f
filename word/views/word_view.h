// CWordView: the component view that shows one reflow of a text, the lines one container of a
// text chain lays out. It draws the reflow's lines, chooses the cursor over the text, its
// handles and its links, ranks what a drop offers, keeps the selection hilite in place when the
// view moves and hands clicks to the text's selection.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/shapes/shape.h"
#include "text/editing/text_click_view.h"
#include "text/editing/text_view_kinds.h"
#include "text/reflow/line_drawing.h"
#include "text/text_access/text_access.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/views/icon_interfaces.h"

#include <cstdint>
#include <vector>

class CTextReflow;
class TMessage;
class TToken;
struct TTextElemRecord;
class CTextSelList;
class CWordContents;
class XWordSelHitHiliter;
struct TSimpleTextSelection;
namespace Sorvex {
class IDisplayFocus;
class ITextCaret;
} // namespace Sorvex

// A container index that makes the view take its index and part from the reflow.
constexpr int16_t kWordViewCopyIdentity = 32765;
// Clip flags of a view of vertical and of horizontal text.
constexpr uint16_t kWordViewClipVertical = 0x0E;
constexpr uint16_t kWordViewClipHorizontal = 0x107;
// View flags: a small-text view; it holds a reference to itself while attached.
constexpr uint16_t kWordViewSmallText = 0x10;
constexpr uint16_t kWordViewHoldsItself = 0x40;
// The drawing phases the view draws in: its contents and after its sub-views.
constexpr uint16_t kWordViewPhaseContents = 0x4000;
constexpr uint16_t kWordViewPhaseAfter = 0x2000;
// Hilite states.
constexpr uint8_t kWordHiliteUnknown = 0;
constexpr uint8_t kWordHiliteNone = 2;
constexpr uint8_t kWordHiliteInactive = 4;
constexpr uint8_t kWordHiliteActiveBelow = 6;
constexpr uint8_t kWordHiliteDragging = 8;
// Caret states.
constexpr int8_t kCaretWithdrawn = -1;
constexpr int8_t kCaretRefresh = 0;
constexpr int8_t kCaretCurrent = 1;
// The message the view posts itself to draw a hilite found stale while drawing.
constexpr uint32_t kMsgRefreshHilite = 0x15E1814;
// The hilite kind of a text selection in the reflows.
constexpr int16_t kHiliteKindSelection = 1;
// The floating frame lies this far inside the hilite of the selected floating object.
constexpr Fixed kFloatingFrameInset = 0x10000;
// Kinds of the records of a composition in progress: text, the kinds passed over, and the
// rest, which end the drawing.
constexpr int8_t kCompositionText = 1;

// Hit-test kinds the view answers.
constexpr uint32_t kHitTestCursor = 0x650A7;
constexpr uint32_t kHitTestDrop = 0xAE842;
constexpr uint32_t kHitTestFloating = 0x1451847;
constexpr uint32_t kHitTestFloatingToo = 0x1454827;
// Floating element ids: the list's kind in the top byte, and the mark of a sub-view to remove.
constexpr uint32_t kFloatingKindShift = 24;
constexpr uint32_t kFloatingMarked = 0x80000000u;
// The view kind a floating component is asked for, and the square redrawn while the document
// is busy (10 points).
constexpr uint32_t kFloatingViewKind = 0x14519F7;
constexpr Fixed kFloatingBusySquare = 0xA0000;
// The property that answers the view of the floating element at a text position, and its
// failure.
constexpr uint32_t kPropFloatingView = 0x146B81A;
constexpr int32_t kStatusNoFloatingPosition = static_cast<int32_t>(0x8146B818);
// A vertical text's floating views turn by a quarter turn backwards.
constexpr int32_t kFloatingVerticalTurn = -0x4000;
constexpr uint32_t kHitTestWordView = 0x15E1817;
// The icon list of the frame handles in the program's resources (state 0 inactive, 1 active).
constexpr int16_t kWordHandleIconId = 5300;
// The program's string list of the word views, and its placeholder note.
constexpr int16_t kWordViewStrings = 5000;
constexpr int32_t kStringPlaceholder = 2;
// How far below the last area of the chain a point still counts as inside (12 points).
constexpr Fixed kChainAreaSlack = 0xC0000;
// A reflow chain read from a file is walked at most this many reflows far.
constexpr int32_t kMaxChainWalk = 1 << 16;
// Cursors: the three handles (horizontal, vertical text), a floating object's frame, an edition
// border, a hyperlink, the text and the selected range.
constexpr uint32_t kCursorHandles[3] = {0x15E1857, 0x15E1867, 0x15E1877};
constexpr uint32_t kCursorHandlesVertical[3] = {0x15E18E7, 0x15E18F7, 0x15E1907};
constexpr uint32_t kCursorFloatingFrame = 0x15E1887;
constexpr uint32_t kCursorEditionBorder = 0x1486067;
constexpr uint32_t kCursorHyperlink = 0x15E1897;
constexpr uint32_t kCursorText = 0x15E1827;
constexpr uint32_t kCursorSelectedText = 0x15E1837;
// Drop types in rank order, and the flag of a type entry that keeps a component from moving.
constexpr uint32_t kDropWordRange = 0x1499000;
constexpr uint32_t kDropWordText = 0x15E5842;
constexpr uint32_t kDropDateType = 0x14AF040;
constexpr uint32_t kDropTimeType = 0x14AF840;
constexpr uint32_t kDropPlainText = 0x4C040;
constexpr uint32_t kDropTextAccess = kCTextAccessClassTag;
constexpr uint32_t kDropComponent = 0x1454842;
constexpr uint16_t kDropEntryNoMove = 0x2;
// The rank of a type the view does not take.
constexpr int32_t kDropRankNone = 0x7FFF;
// A hilite shape follows a move of the view up to this many units' fraction (16.16 low half).
constexpr int32_t kHiliteMoveSlack = 16;

// The answer of AquireSel when the view takes the selection.
constexpr int32_t kAquireSelTaken = 80;

// One type a drop offers: its type and its entry flags.
struct TDropOffer {
    uint32_t type = 0;
    uint16_t flags = 0;
};
// The offer the view takes and whether it defaults to a move.
struct TDropChoice {
    int32_t index = -1; // into the offers; -1 none
    int32_t rank = kDropRankNone;
    bool move = false;
};

class CWordView : public CMivoView, public ITextClickView, public Sorvex::IAcquireHitHiliter {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view of the reflow for container `containerIndex` (32765: the reflow's own) and part;
    // added to the super view when one is given.
    CWordView(const CObject* owner, CView* superView, const TRect* frame, CTextReflow* reflow,
              int16_t containerIndex, int16_t part, uint16_t viewFlags);
    ~CWordView() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CMivoView::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CMivoView::AddRef(); }
    int32_t Release() override { return CMivoView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

    CTextReflow* Reflow() const;
    CWordContents* Text() const;
    // Attaches the view to the reflow (the text's view list follows); with copyIdentity the
    // view takes the reflow's container index and part and holds a reference on itself.
    void AttachReflow(CTextReflow* reflow, bool copyIdentity);
    uint16_t WordViewFlags() const { return wordViewFlags; }

    // The selection of the owner when it is a text's selection list, else null.
    CTextSelList* TextSelection();
    // The selection the view holds on to between clicks: the owner's text selection here.
    virtual CTextSelList* HeldSelection() { return TextSelection(); }
    // Does nothing here; the open word view drops its cached lines.
    virtual void FlushLineCache() {}
    // The text up to `end` (a position after the change; -1 for all of it) is laid out again.
    // Does nothing here; the open word view forgets what it measured there.
    virtual void TextInvalidated(int32_t /*end*/) {}

    // ---- floating frame and handles ----
    // The frame of the one selected floating object, in view coordinates; null while none.
    const TRect* FloatingFrame() const { return floatingFrame; }
    void SetFloatingFrame(const TRect* frame);
    // The handle (1 bottom-right, 2 right middle, 3 bottom middle) within three device pixels
    // of the point in both directions, the first that does; 0 for none.
    int32_t HitFrameHandle(const TPoint& point, Fixed devicePixel) const;
    static TPoint HandlePoint(const TRect& frame, int32_t handle);

    // ---- hit tests ----
    // The cursor over the point: a handle's, a hyperlink's, the selected range's or the text's.
    uint32_t CursorAt(const TPoint& point, Fixed devicePixel);
    // The cursor over a text position.
    uint32_t TextCursorAt(int32_t position);
    // The type a drop offering these takes (lower rank wins); a component of this document
    // defaults to a move unless its entry forbids it.
    static TDropChoice ChooseDrop(const std::vector<TDropOffer>& offers, bool sameDocument);
    // A drop onto a range of the dragged selection is refused.
    static bool DropOntoDragged(int32_t dropStart, int32_t dropEnd, int32_t dragStart,
                                int32_t dragEnd);
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The token of a hit value (message 0x65044): the text with a copy of the value; without
    // a text or a value the token is emptied and the operation cancelled.
    int32_t HitTokenMsg(const TValue* hit, TToken* token);
    // Whether the point lies in the areas of the reflow chain, or less than 12 points below
    // the last one.
    bool InsideChainAreas(const TPoint& point);
    // What a drop at the point lands on besides the text: kSelectionFootnoteRule for the chain
    // head's footnote separator, kSelectionColumnRule for a rule between the columns of a
    // reflow of the chain, else 0 (also without a focus that can hit-test).
    uint16_t HitRuleOrSeparator(const TPoint& point);

    // ---- drawing and the hilite ----
    void Draw(IFocus* focus, uint16_t pass) override;
    // The whole view marked to be drawn anew takes in what its lines cover outside its bounds
    // too, as drawn last and as laid out now: a frame's last line whose top fits hangs below
    // the frame, and is drawn there.
    void Invalidate(IFocus* focus, const TRect* rects, int32_t count) override;
    void ResetMapping() override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    // The hilite shape follows the view's device origin; a move of more than the slack in a
    // fraction of a unit withdraws it. Answers whether the shape stays.
    bool FollowOrigin(const TPoint& origin);
    void WithdrawHilite();
    // The stored shape of the hilite and its origin (kept by the caret hilite).
    RShape& HiliteShape() { return hiliteShape; }
    void StoreHiliteShape(const RShape& shape, const TPoint& origin);
    TPoint ShapeOrigin() const { return shapeOrigin; }
    // How far the stored shape moved with the view since it was stored.
    TPoint ShapeShift() const { return shapeShift; }
    int8_t CaretState() const { return caretState; }
    uint8_t HiliteState() const { return hiliteState; }
    void SetHiliteState(uint8_t state) { hiliteState = state; }
    // Draws the word module's handle icon at the three handles of the floating frame, active
    // while the hilite state (the view's own, or `state` when one is given) is below 6;
    // nothing without a frame or an icon.
    void DrawFrameHandles(IFocus* focus, int32_t state = -1);
    // Takes the handles off the display: the icon's area at each handle is given to the
    // display focus to redraw (without an icon or a display focus nothing is on screen to
    // take), and the frame goes; the next hilite drawing finds it again.
    void EraseFrameHandles(IFocus* focus);
    // Gives the icon's area at each handle to the display focus to redraw, keeping the frame.
    void InvalidateFrameHandles(IFocus* focus);
    // The lines of the reflow chain, counted up to 2.
    int32_t ChainLineCount();

    // ---- floating components ----
    // The views of the text's floating elements are sub-views of the word view, kept in step
    // with the lines: disposing a line marks the sub-views of its elements, drawing one
    // unmarks (or makes) them, and drawing the view removes what is still marked.
    // The first sub-view showing the element (its floating id without the mark), or null.
    CMivoView* FindFloatingSubView(uint32_t id);
    // Marks or unmarks; the marked count changes only when the mark does. Null is ignored.
    void MarkFloatingSubView(CMivoView* sub, bool marked);
    void MarkFloatingObject(uint32_t id, bool marked);
    // Removes the marked sub-views; with an offset every sub-view then moves by it.
    void PurgeFloatingSubViews(const TPoint* offset);
    int16_t MarkedSubViewCount() const { return markedSubViews; }
    // The element's sub-view at the location (made through the element's tenant when missing);
    // null while the document is busy (the 10-point square there is redrawn instead) or when
    // the component gives no view. A text outside any document throws 0x80041018.
    CMivoView* ShowFloatingObject(uint32_t id, const TPoint& location, IFocus* focus);
    // The element left the text: its sub-view goes and the view redraws.
    void RemoveFloatingObject(uint32_t id);
    // The element has another content size: its sub-view takes it, keeping its top-left
    // corner, and is turned again for vertical text.
    void ResizeFloatingObject(uint32_t id, const TPoint& size);
    // The id of the first floating element whose frame line lies under the point, else 0;
    // 0x80041018 without a focus.
    uint32_t HitFloatingFrame(const TPoint& point, IFocus* focus);
    // The sub-view's floating id when it shows a valid element of the floating-objects list
    // (its record in `info` when given), else 0.
    uint32_t FloatingInfoOf(CView* sub, TTextElemRecord* info);
    // A floating sub-view draws inside its element's frame.
    bool ClipFocusForSubView(IFocus* focus, CView* sub, uint16_t flags) override;
    // The view that shows the floating element at a text position (0x146B81A).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // How the create-view message reaches the element's tenant (the floating-objects list's
    // tenants answer it); without one no component view is made.
    using TFloatingTenantSend = int32_t (*)(CObject* text, int32_t tenant, TMessage* message);
    static TFloatingTenantSend SetFloatingTenantSend(TFloatingTenantSend send);
    // Lets the lines of the reflows show and sweep the floating sub-views of word views.
    static void InstallInlineObjectViews();
    // The element's frame (0, 0, width, height), the sides exchanged in vertical text.
    TRect FloatingFrameOf(const TTextElemRecord& info) const;
    // The area a floating sub-view placed at `at` draws in: its frame, grown to the view's
    // extent where the view draws beyond it.
    TRect DrawnFrameOf(CView* sub, const TTextElemRecord& info, const TPoint& at) const;

    // ---- the selection hilite and the caret ----
    // The shape that hilites the records (or the one record; with `currentOnly` the list's
    // current selection, forced) over the reflows of the view's container. A range becomes an
    // exclusive-or region in the focus's device pixels; a caret, a forced shape, a composition
    // and a record of a kind other than text stay the reflows' group of rectangles in view
    // coordinates. Nothing is done when the shape holds something already.
    void SelectionShape(RShape* shape, IFocus* focus, CTextSelList* list,
                        const TSimpleTextSelection* record, bool forced, bool currentOnly = false);
    // The next SelectionShape builds the forced shape of the current selection.
    static void SetNextShapeForced(bool on);
    // The shape to show for the list's selection (empty for a caret) and the floating frame.
    void CalcSelectionHilite(CTextSelList* list, uint8_t state, RShape* shape, IFocus* focus);
    // Inverts on the display what differs between the stored hilite and the list's current
    // one, which becomes the stored one. No focus: 0x80041018; no display: the
    // missing-interface exception.
    void UpdateHilite(uint8_t state, CTextSelList* list, IFocus* focus);
    // Positions the system caret at the list's caret, made on first need; hidden and let go
    // of when the caret has no shape.
    void UpdatePlatformCaret(CTextSelList* list, uint8_t state);
    // The rectangle of a caret at the active end of the list's one selection, as a polygon of
    // four corners in view coordinates (allocated with malloc), for its reveal; null when the
    // active end has no line in this view.
    TPolygon* ActiveEndRevealShape(CTextSelList* list);
    void ChangeHiliteState(uint8_t state, CTextSelList* list);
    void CheckHilite() override;
    // After a change of the selection or a reflow: the hilite, handles and system caret
    // follow the list (a composition in progress shows its text range by the caret only).
    void DrawSelectionHilite(CTextSelList* list, IFocus* focus);
    // Takes hilite, handles and caret off the screen (caret state -1).
    void HideHilite(IFocus* focus);
    // Draws the stored shape again after the view was drawn over it.
    void RefreshHilite(CTextSelList* list, IFocus* focus);
    void RedrawHilite();
    // The stored shape drawn with the view (its contents drawn first); a stale one asks for
    // the refresh.
    void DrawHiliteShape(CTextSelList* list, IFocus* focus);
    int32_t RefreshHiliteMsg();
    Sorvex::ITextCaret* PlatformCaret() const { return platformCaret; }
    // The range hiliter that shows its shape in this view while a drag is over it.
    XWordSelHitHiliter* ActiveSelectionHiliter() const { return activeSelHiliter; }
    void SetActiveSelectionHiliter(XWordSelHitHiliter* hiliter) { activeSelHiliter = hiliter; }

    // Inverts the shape on the display of the focus; a second time restores the pixels.
    static void InvertOnDisplay(Sorvex::IDisplayFocus* display, IFocus* focus, RShape shape);

    // IAcquireHitHiliter: the feedback of a drop value of the view's drop test.
    Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service,
                                           const TValue* drop) override;

    // ---- mouse ----
    // Needs the view's focus (kStatusMissing without one); the owner's selection tracks the
    // click.
    // Bit 0 of the request makes the owner's selection the view's: 80; 0 without owner.
    int32_t AquireSel(uint16_t how) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // ---- what a click asks of the view (ITextClickView) ----
    CView* ClickedView() override { return this; }
    CObject* ClickReflow() override;
    uint16_t ClickViewOptions() override { return clickOptions; }
    void SetClickViewOptions(uint16_t options) { clickOptions = options; }
    IFocus* AcquireClickFocus() override;
    int32_t ClickFrameHandle(const TPoint& point, TRect* frame) override;
    bool FloatingElementSize(CTextSelList* selection, TPoint* size) override;
    // Follows the mouse with the grey outline of the new frame in the view's mouse feedback.
    bool TrackFrameResize(IFocus* focus, int32_t handle, const TRect& frame,
                          const TPoint& elementSize, TRect* result) override;
    // No floating sub-views are hit yet.
    bool FloatingObjectAt(const TPoint& point, TTextRange* range) override;
    bool TextRangeAt(const TPoint& point, bool final, TTextRange* range) override;
    TTextDragResult TrackTextDrag(CTextSelList* selection, IFocus* focus,
                                  TEventData* event) override;
    // One click places the caret (a drag extends the record), two select the word, three the
    // paragraph.
    void TrackTextClick(CTextSelList* selection, const TPoint& point, uint32_t options,
                        uint8_t clicks, TEventData* event) override;
    void SetClickCursor(uint32_t cursor) override { LookupCursor(cursor); }
    void ShowContextMenu(CTextSelList* selection, const TPoint& point) override;

protected:
    // The selection follows the mouse from a press at the point (a right press is a context
    // click).
    int32_t TrackInSelection(CTextSelList* selection, int32_t button, const TPoint& where,
                             uint32_t modifiers, uint8_t clicks, TEventData* event);

private:
    // The drop test: a dragged property of the document's styles, else the drag's selection of
    // a text, else the best type it offers; the answer is the text position under the point
    // (a rule or separator for a line-style property), unless it lies on the dragged range.
    bool DropTest(TViewHitTest* test, bool* hit);
    // The drag's source selection when it is a selection of this view's text, else null.
    CTextSelList* DraggedSelectionOfThisText(const TViewHitTest* test);
    // The word module's handle icon, loaded on first use; null when it cannot be.
    Sorvex::ISorvexIconModel* HandleIcon();

    CTextReflow* reflow = nullptr; // held by a zombie hold
    // The text whose view list holds the view, held by a zombie hold: the view leaves the list
    // also once its reflow has gone (a page taken out with its frame).
    CWordContents* listedIn = nullptr;
    uint16_t wordViewFlags = 0;
    uint8_t hiliteState = kWordHiliteUnknown;
    int8_t caretState = kCaretWithdrawn;
    RShape hiliteShape;
    TPoint shapeOrigin;
    TPoint shapeShift;
    TRect* floatingFrame = nullptr; // owned
    // The handle icon, made on the first drawing of handles (one reference); whether that
    // was tried.
    Sorvex::ISorvexIconModel* handleIcon = nullptr;
    bool handleIconTried = false;
    int16_t markedSubViews = 0;
    bool holdsItself = false;
    uint16_t clickOptions = 0;
    Sorvex::ITextCaret* platformCaret = nullptr;    // counted
    XWordSelHitHiliter* activeSelHiliter = nullptr; // not counted; it unregisters itself

    // What the lines covered when the view last drew them (only its part outside the bounds
    // matters: the bounds are drawn anew whenever the view is).
    TRect shownCover;
    bool coverShown = false;

    // What the view's lines, its stacked sections' and its notes' cover, in view coordinates;
    // false without any.
    bool LinesCover(TRect* out);
    // Marks the parts of the rectangle outside the view's bounds to be drawn anew.
    void InvalidateOutsideBounds(const TRect& covered);
    // Notes what the lines cover as they are drawn; lines laid out after the view was marked
    // (a whole relayout runs after its views are marked) that reach further out of the bounds
    // than the lines drawn before have that part drawn next.
    void NoteLinesCover();
    void HidePlatformCaret(bool release);
    // Gives the caret the line through the middle of the forced caret shape.
    void PositionPlatformCaret(const RShape& caret, uint8_t state, bool create);
    void PostRefreshHilite();
};

// The inks of text hilites: the ink the selection of a text is hilited in for a hilite state.
// (The hit-hilite service of the views is another interface, Sorvex::IHiliteService.)
namespace Sorvex {
class ITextHiliteInks {
public:
    // kInkHiliteText for states 6 and 8; false (no ink) for every other state.
    virtual bool TextHiliteInk(uint8_t state, RInk* out) = 0;

protected:
    ~ITextHiliteInks() = default;
};
// The program's service.
ITextHiliteInks* TextHiliteInks();
} // namespace Sorvex
