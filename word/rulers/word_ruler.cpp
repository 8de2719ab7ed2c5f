/*
 * Runs the strip's life between a selection and the screen: it places the strip beside the text's
 * column, keeps the marker list current, draws it and routes mouse clicks. Placement settles the
 * zoom and column length, CalcGeometry turns these into the band's rectangle and a mapping, and
 * Items fills the list from them when it is not valid. Update and ItemsChanged only empty the
 * list, so the work waits until the next drawing or query. The vertical strip reuses all this and
 * replaces only the geometry. A static object at the end hands the text selections the functions
 * by which they add and update strips.
 */
#include "word/rulers/word_ruler.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "components/kernel/mivo_sel.h"
#include "text/editing/text_sel_list.h"
#include "ui/rulers/ruler.h"
#include "ui/views/icon_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "word/rulers/tab_indent_settings.h"

#include <algorithm>
#include <cmath>

TClass CWordRuler::sClass(kCWordRulerClassTag, kCSubRulerClassTag, 0, &CWordRuler::RegisterClass);
TClass CWordVertRuler::sClass(kCWordVertRulerClassTag, kCWordRulerClassTag, 0,
                              &CWordVertRuler::RegisterClass);

namespace {

// The drawing flag of a marker that not every selected paragraph has.
constexpr int32_t kItemStatePartial = 0x10;
// The passes the strip draws in (before and after its subviews) and its mouse hits.
constexpr uint16_t kWordRulerDrawNeeds = 0x17;
constexpr uint8_t kWordRulerMouseMask = 1;
// The band's grey.
constexpr int kBandGrey = 2;

// Rounds to the nearest 16.16 value, so 1.5 gives 98304. The value must lie within the range of a
// 16.16 number, since nothing is clamped.
Fixed Round16(double value) {
    return static_cast<Fixed>(std::lround(value * 65536.0));
}

} // namespace

// ---- items ----

TWordRulerItem::TWordRulerItem(const TWordRulerItem& other)
    : kind(other.kind), count(other.count), value(other.value), position(other.position),
      icon(other.icon), hotSpot(other.hotSpot), dragState(other.dragState),
      alignment(other.alignment), leader(other.leader), link(other.link) {
    if (icon) icon->AddRef();
}

// The other icon gains its reference before the old one is released, so the count of an icon both
// items hold never dips. Assigning an item to itself returns early.
TWordRulerItem& TWordRulerItem::operator=(const TWordRulerItem& other) {
    if (this == &other) return *this;
    if (other.icon) other.icon->AddRef();
    if (icon) icon->Release();
    kind = other.kind;
    count = other.count;
    value = other.value;
    position = other.position;
    icon = other.icon;
    hotSpot = other.hotSpot;
    dragState = other.dragState;
    alignment = other.alignment;
    leader = other.leader;
    link = other.link;
    return *this;
}

TWordRulerItem::~TWordRulerItem() {
    if (icon) icon->Release();
}

// No AddRef here: the caller's reference becomes the item's and is released by the destructor or
// the next SetIcon. Null just drops the icon held.
void TWordRulerItem::SetIcon(Sorvex::ISorvexIconModel* next) {
    if (icon) icon->Release();
    icon = next;
}

// ---- the strip ----

namespace {

// The start point comes by reference (a point does not fit a message word).
constexpr uint32_t kTypeNewTabStart = kTypePoint | 0x10;

// The modifiers pass through uint16_t first because a negative int16_t would otherwise spread its
// sign: 0x8000 must arrive as 0x8000, not as 0xFFFF8000.
int32_t PlaceNewTabHandler(CWordRuler* self, uint32_t kind, const TPoint* start,
                           int16_t modifiers) {
    if (!start) return kStatusBadParameter;
    self->PlaceNewTab(kind, *start, static_cast<uint16_t>(modifiers));
    return 0;
}

} // namespace

// The parameters are added in the order in which the handler takes them after the ruler itself;
// keep the two in step.
void CWordRuler::RegisterClass() {
    const int32_t at = RegisterMethod(&sClass, kMsgPlaceNewTab, &PlaceNewTabHandler);
    AddParameter(&sClass, at, kElemNewTabKind, kTypeEnumeration, 0, sizeof(uint32_t), 0);
    AddParameter(&sClass, at, kElemNewTabStart, kTypeNewTabStart, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemNewTabModifiers, kTypeInt16, 0, sizeof(int16_t), 0);
}

CWordRuler::CWordRuler(const CObject* owner, CTextSelList* selection, bool vertical)
    : CSubRuler(owner, selection, vertical, 0, kWordRulerViewFlags) {
    SetTag(kCWordRulerClassTag); // cursors and resources are looked up under it
    // It draws its band and markers before, and its outline after, and takes mouse clicks.
    DeclareHINeeds(kWordRulerDrawNeeds, kWordRulerMouseMask);
}

CWordRuler::~CWordRuler() = default;

// Null when the selection is of another class than a text selection list, so callers have to
// check.
CTextSelList* CWordRuler::TextSelection() const {
    CMivoSel* s = Selection();
    return CObject::IsA(s, kCTextSelListClassTag) ? static_cast<CTextSelList*>(s) : nullptr;
}

void CWordRuler::DesiredSizeSelf(TLayoutPB* request) {
    request->desired =
        Vertical() ? TPoint(kWordRulerBreadth, Size().y) : TPoint(Size().x, kWordRulerBreadth);
}

// Measures the text's view as it appears in the ruler's superview. Each failing test comes before
// the first member is written, so on false the caller can fall back with the old zoom and column
// intact.
bool CWordRuler::PlaceByFocusView(bool keepSize, const Fixed* across0, const Fixed* across1) {
    CMivoSel* selection = Selection();
    CView* view = selection ? selection->FocusView() : nullptr;
    CView* ruler = MainRuler();
    CView* super = ruler ? ruler->SuperView() : nullptr;
    if (!view || !super) return false;
    const TPoint size = view->Size();
    const Fixed own = Vertical() ? size.y : size.x;
    if (own <= 0) return false;
    // The column is the text's view: its ends as the window shows them, zoom and scrolling
    // included.
    TPoint ends[2] = {TPoint(0, 0), Vertical() ? TPoint(0, size.y) : TPoint(size.x, 0)};
    view->LocalToGlobal(ends, super, 2);
    const Fixed at = Vertical() ? ends[0].y : ends[0].x;
    const Fixed along = Vertical() ? ends[1].y - ends[0].y : ends[1].x - ends[0].x;
    // A view that is collapsed or runs backwards on screen is refused, which keeps the zoom set
    // below positive.
    if (along <= 0) return false;
    // A view 400 points long that covers 600 points in the superview gives a zoom of 1.5 and a
    // column length of 600.
    zoom = static_cast<float>(static_cast<double>(along) / own);
    columnLength = static_cast<float>(along / 65536.0);
    startOffset = 0;
    // From here on TakeZoom leaves the zoom and column alone, so CalcGeometry does not overwrite
    // what the view gave.
    placedByView = true;
    PlaceAlong(at, columnLength, zoom, keepSize, across0, across1);
    return true;
}

void CWordRuler::UpdateSize(bool keepSize, const Fixed* across0, const Fixed* across1) {
    if (inOpenRuler) return;
    if (PlaceByFocusView(keepSize, across0, across1)) return;
    // Hands the zoom and column back to TakeZoom, now that no view supplies them.
    placedByView = false;
    CSubRuler::UpdateSize(keepSize, across0, across1);
}

void CWordRuler::FixLocation() {
    if (inOpenRuler) return;
    if (PlaceByFocusView(true, nullptr, nullptr)) return;
    CSubRuler::FixLocation();
}

uint16_t CWordRuler::DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) {
    const uint16_t answer = CSubRuler::DeltaNotification(changed, delta, layouter);
    // UpdateSize does nothing in a text's own window, so the column length is taken here from the
    // view that changed: a size of 0x2580000 gives 600 points.
    if (inOpenRuler && changed) {
        columnLength =
            static_cast<float>((Vertical() ? changed->Size().y : changed->Size().x) / 65536.0);
        if (delta & 1) InvalidateView(nullptr);
    }
    return answer;
}

void CWordRuler::Update() {
    ++updates;
    // Comes before the comparison because the column can move or be zoomed while the paragraphs'
    // settings stay the same.
    UpdateSize(true, nullptr, nullptr);
    // The items go only when the selected paragraphs' settings are not those they show.
    std::vector<const CParaStyle*> styles;
    std::vector<TRParaProp> settings;
    for (CParaStyle* style : SelectedParaStyles())
        if (const TRParaProp* prop = style->GetStyleInfo(0)) {
            styles.push_back(style);
            settings.push_back(*prop);
        }
    // Both lists must match: the same style objects may carry new settings, and other styles may
    // carry equal ones.
    if (itemsValid && styles == shownStyles && settings == shownSettings) return;
    ItemsChanged();
}

// Empties the very vector that Items returns by reference, so pointers to its items must not be
// kept across this call.
void CWordRuler::ItemsChanged() {
    items.clear();
    itemsValid = false;
    InvalidateView(nullptr);
}

void CWordRuler::TakeZoom() {
    if (inOpenRuler || placedByView) return;
    // The column as the window shows it: the frame's own scale times the ruler's zoom.
    double rulerZoom = 1.0;
    if (auto* ruler = dynamic_cast<CRuler*>(MainRuler())) rulerZoom = ruler->ClientToRuler();
    // The negated test also catches a NaN, which would pass a plain comparison with <= 0. Any
    // unusable zoom counts as 1.
    if (!(rulerZoom > 0) || !std::isfinite(rulerZoom)) rulerZoom = 1.0;
    zoom = static_cast<float>(Scale() * rulerZoom);
    columnLength = static_cast<float>(Length() * rulerZoom);
    startOffset = 0;
}

Fixed CWordRuler::ItemsZoom16() const {
    return static_cast<Fixed>(std::lround(std::fabs(static_cast<double>(zoom)) * 65536.0));
}

void CWordRuler::CalcGeometry() {
    // A strip without a main ruler keeps the zoom and column set from outside.
    if (MainRuler()) TakeZoom();
    // Item positions depend on the zoom, so a list made for another one is dropped before anybody
    // draws or hits it.
    if (itemsValid && itemsZoom != zoom) {
        items.clear();
        itemsValid = false;
    }
    mapping.SetIdentity();
    hasMapping = false;
    itemRect = TRect(0, 0, Size().x, Size().y);
    const Fixed s = Round16(startOffset);
    const Fixed b = bandWidening;
    const Fixed along = Round16(columnLength);
    if (!Vertical()) {
        // The start moves in by the widening but the end does not: with a start offset of 0, a
        // widening of 3 and a column of 200 points, the rectangle runs from 3 to 200.
        itemRect.left += s + b;
        itemRect.right = itemRect.left - b + along;
    } else {
        itemRect.top += s + b;
        itemRect.bottom = itemRect.top - b + along;
    }
    // Mirrors about the band's centre: in a band from 0 to 200 a marker at 50 shows at 150.
    if (zoom < 0) {
        const TPoint centre((itemRect.left + itemRect.right) / 2,
                            (itemRect.top + itemRect.bottom) / 2);
        mapping.Scale(-kFixedOne, kFixedOne, &centre);
        mapping.UpdateComplexity();
        hasMapping = true;
    }
}

const std::vector<TWordRulerItem>& CWordRuler::Items() {
    if (!itemsValid) {
        CalcGeometry();
        ComputeItems(&items);
        // Set only once ComputeItems has returned, so that after an exception the next call
        // computes the list again.
        itemsValid = true;
    }
    return items;
}

void CWordRuler::Draw(IFocus* focus, uint16_t pass) {
    CSubRuler::Draw(focus, pass);
    if (!focus || !(pass & kPassBefore)) return;
    // Needed even when the items are valid, since the view's size may have changed and Items then
    // skips the geometry.
    CalcGeometry();
    Items();
    focus->SaveState();
    try {
        if (hasMapping) focus->ConcatMatrix(mapping);
        TRect band = itemRect;
        if (inOpenRuler) {
            (Vertical() ? band.top : band.left) -= bandWidening;
            (Vertical() ? band.bottom : band.right) += bandWidening;
        }
        RShape shape(kShapeRect, &band, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(kGrayInks[kBandGrey].Record());
        focus->DrawShape(shape);
        // Markers near the ends of the band are cut off at its edge.
        focus->ClipShape(kClipIntersect, shape, 0);
        for (const TWordRulerItem& item : items) {
            if (!item.icon) continue;
            int32_t state = item.dragState;
            // With three paragraphs read, a tab that two of them have is drawn as partial. A
            // marker being dragged keeps its drag state instead.
            if (item.count < stylesRead && item.dragState == 0) state = kItemStatePartial;
            const TPoint at(item.position + item.hotSpot.x, item.hotSpot.y);
            item.icon->DrawAt(&at, focus, state);
        }
    } catch (...) {
        // Undoes the mapping and the clip, which would otherwise stay in force for whatever is
        // drawn next.
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
}

int32_t CWordRuler::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                    uint8_t clicks, int16_t part, int32_t extra,
                                    CMouseCommand* command, TEventData* event) {
    if (!(button & 1))
        return CSubRuler::HandleMouseDown(button, where, modifiers, clicks, part, extra, command,
                                          event);
    // Brings the geometry up to date with the current size and zoom before the point is tested
    // against the markers.
    CalcGeometry();
    TWordRulerItem* item = ItemAt(where);
    // A double click opens the tab and indent window for the selected paragraphs (the window
    // belongs to the program's desktop, which answers the message).
    if (clicks >= 2) {
        // Without a registered handler no window opens, but the click still counts as handled and
        // places no tab.
        if (TMsgHandler open = TMsgReg::Lookup(kMsgTabIndentWindow)) {
            TMessage message(kMsgTabIndentWindow, this);
            open(&message, kMsgTabIndentWindow);
        }
        return 1;
    }
    // The event is held only while this click is handled; both ways out clear it, so no later call
    // finds an old pointer.
    mouseEvent = event;
    try {
        if (item)
            MouseDownOnItem(item, where, modifiers);
        else
            PlaceNewTab(0, where, modifiers);
    } catch (...) {
        mouseEvent = nullptr;
        throw;
    }
    mouseEvent = nullptr;
    return 1;
}

// ---- the vertical strip ----

CWordVertRuler::CWordVertRuler(const CObject* owner, CTextSelList* selection)
    : CWordRuler(owner, selection, true) {
    SetTag(kCWordRulerClassTag);
}

// Swaps the band's axes so that items run along x as in the horizontal strip, and lets the mapping
// turn them on drawing: a band of (0, 0, 11, 200) becomes (0, 0, 200, 11).
void CWordVertRuler::CalcGeometry() {
    CWordRuler::CalcGeometry();
    // The horizontal layout turned by a quarter turn about (w / 2, w / 2).
    const Fixed w = Size().x;
    // Starts afresh, as the base may already have put its own mirroring into the mapping.
    mapping.SetIdentity();
    const TPoint pivot(w / 2, w / 2);
    mapping.Rotate(kQuarterTurn, &pivot);
    const TRect turned(itemRect.top, itemRect.left, itemRect.bottom, itemRect.right);
    if (zoom < 0) {
        const TPoint centre((turned.left + turned.right) / 2, (turned.top + turned.bottom) / 2);
        mapping.Scale(kFixedOne, -kFixedOne, &centre);
    }
    mapping.UpdateComplexity();
    hasMapping = true;
    itemRect = turned;
}

namespace {

// How the text selections reach their rulers.
struct TWordRulerCallsInstaller {
    // Runs during static initialisation, so the calls are in place before main starts.
    TWordRulerCallsInstaller() {
        TTextRulerCalls calls;
        calls.rulerVertical = [](CObject* ruler) {
            return CObject::IsA(ruler, kCRulerClassTag) && static_cast<CRuler*>(ruler)->Vertical();
        };
        calls.addRuler = [](CObject* ruler, CTextSelList* selection, bool vertical) {
            if (!CObject::IsA(ruler, kCRulerClassTag)) return;
            TempRef<CWordRuler> sub(vertical ? new CWordVertRuler(nullptr, selection)
                                             : new CWordRuler(nullptr, selection));
            static_cast<CRuler*>(ruler)->AddSubRuler(sub.Get()); // its superview keeps it
            sub->InvalidateView(nullptr);
        };
        // Accepts the vertical strip too, whose class names this one as its parent.
        calls.isTextRuler = [](CSubRuler* sub) { return CObject::IsA(sub, kCWordRulerClassTag); };
        // Casts without a check, so it may be called only for a sub-ruler that isTextRuler
        // accepts.
        calls.update = [](CSubRuler* sub) { static_cast<CWordRuler*>(sub)->Update(); };
        SetTextRulerCalls(calls);
    }
} sWordRulerCallsInstaller;

} // namespace
