/*
 * Answers for the rulers of one document window: which are shown, what they measure in, where
 * their zero points lie and how the user drags zeros and guides. State is held per axis, 0
 * horizontal and 1 vertical, as visible, grid and snap bits, a ruler description index and a 16.16
 * zero. Property sets change it, then have the rulers validate themselves and pass their answers
 * on to the view as redraw or layout requests. The two drags run their own mouse loops with an
 * overlay for feedback and end in messages, so the drag code itself stores no new zero or guide.
 * StoreState and RestoreState carry the same state through a tagged block. After Disconnect the
 * document and view are null, which the methods using them test for.
 */
#include "ui/panes/std_ruler_controller.h"

#include "components/styles/ruler_desc.h"
#include "components/styles/unit_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/point_to_pixel.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/mivo_document.h"
#include "core/strings/str.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/position_label.h"
#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scrollables_container.h"
#include "ui/panes/view_controller_access.h"
#include "ui/rulers/mouse_location_adjuster.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_overlay_interfaces.h"
#include "ui/rulers/ruler.h"
#include "ui/rulers/ruler_setting.h"
#include "ui/views/view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The document properties naming the descriptions a new window's rulers show.
constexpr uint32_t kDocuPropRulerDescH = 0x145112A;
constexpr uint32_t kDocuPropRulerDescV = 0x145114A;
// What a description reference is resolved as.
constexpr uint32_t kRulerDescKind = 0x146F042;
// Measure kinds along each ruler.
constexpr uint32_t kHorizontalKinds[] = {kMeasureHorizontalSize, kMeasureHorizontal,
                                         kMeasureHorizontalDouble};
// LookupUnit finds a kind's axis by its presence in these two lists. The lists must stay three
// long, because Contains takes an array of exactly that size.
constexpr uint32_t kVerticalKinds[] = {kMeasureVerticalSize, kMeasureVertical,
                                       kMeasureVerticalDouble};
// The zero points' value types.
constexpr uint32_t kTypeZeroH = 0x1493800;
constexpr uint32_t kTypeZeroV = 0x1494000;
// The set-data message that carries a dragged zero point to the window.
constexpr uint32_t kMsgSetData = 0x7D014;
constexpr uint32_t kElemSetDataValue = 0x7D017;
// A ruler in pixel coordinates.
constexpr uint8_t kCoordUnitPixels = 2;
// The tracker's threshold for a zero drag.
constexpr int16_t kZeroDragThreshold = 4;
// A guide drag: the cursors, the guide-holding views' hit test, the messages and their
// elements, the element classes of new guides, the copy modifier, the line and its inks.
constexpr uint32_t kCursorGuideV = 0x1452877;
constexpr uint32_t kCursorGuideH = 0x1452887;
constexpr uint32_t kCursorGuideRemove = 0x1452897;
constexpr uint32_t kHitTestGuideHolder = 0x1452867;
constexpr uint32_t kMsgCreateGuide = 0x7D034;
constexpr uint32_t kMsgDeleteGuide = 0x7D064;
constexpr uint32_t kMsgMoveGuide = 0x7D0D4;
constexpr uint32_t kMsgCopyGuide = 0x7D0F4;
constexpr uint32_t kElemGuideTarget = 0x7D037;
constexpr uint32_t kElemGuideClass = 0x7D047;
constexpr uint32_t kClassGuideH = 0x147D842;
constexpr uint32_t kClassGuideV = 0x149B842;
constexpr uint8_t kModifierCopyGuide = 0x10;
// Passed one at a time to the adjuster, so that a guide snaps on the axis it moves along and not
// on the other.
constexpr uint8_t kAdjustX = 1, kAdjustY = 2;
constexpr int32_t kHitDepthAll = 0x7FFF;
constexpr uint8_t kGuideLineFill = 1;
constexpr uint8_t kGuideInkKind = 1;
// In 16.16 these are a quarter here and a half for the next: the line is fainter where letting go
// would not place a guide.
constexpr int32_t kGuideInkAlphaElsewhere = 0x4000; // 16.16
constexpr int32_t kGuideInkAlphaOver = 0x8000;
// 1.0 in 16.16.
constexpr Fixed kGuideLineWidth = 0x10000;
// The lines that follow dragged zero points: dotted, mid grey.
const T8Pattern kZeroLinePattern = {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
constexpr uint16_t kZeroLineGrey = 0x8000;
// What a ruler's validation asks of the view.
constexpr uint32_t kValidateRedraw = 0x4;
// Either of the two bits is enough to mark the view's layout dirty.
constexpr uint32_t kValidateLayout = 0x1 | 0x2;

struct TPropEntry {
    uint32_t tag;
    int axis;
    uint16_t bit; // 0: not a state bit
};
// A vertical bit is its horizontal one shifted left by one. SetProperty relies on this when it
// compares a row's bit with kRulerStateVisible << axis.
constexpr TPropEntry kStateProps[] = {
    {kPropRulerVisibleH, 0, kRulerStateVisible}, {kPropRulerVisibleV, 1, kRulerStateVisible << 1},
    {kPropGridVisibleH, 0, kRulerStateGrid},     {kPropGridVisibleV, 1, kRulerStateGrid << 1},
    {kPropSnapToGridH, 0, kRulerStateSnap},      {kPropSnapToGridV, 1, kRulerStateSnap << 1},
};

// Null also tells the callers that a tag which does have an axis is a description or a zero point.
const TPropEntry* StateProp(uint32_t tag) {
    for (const TPropEntry& e : kStateProps)
        if (e.tag == tag) return &e;
    return nullptr;
}

// The axis of a tag of the table; -1 for other tags.
int AxisOf(uint32_t tag) {
    // The state bits come from the table, the descriptions and zeros from the switch. A tag with
    // no axis, such as kPropDocument, gets -1, so GetProperty must answer those before it asks
    // here.
    if (const TPropEntry* e = StateProp(tag)) return e->axis;
    switch (tag) {
    case kPropRulerDescH:
    case kPropRulerZeroH:
        return 0;
    case kPropRulerDescV:
    case kPropRulerZeroV:
        return 1;
    default:
        return -1;
    }
}

// The 16.16 points of a zero point: the zero points' own types hold them inline and have no
// conversions of their own (a value read back from the window, or kept by an undo, has them);
// any other value is converted.
Fixed ZeroOf(const TValue* value) {
    // The low 32 bits are read as signed, so a negative zero survives: a payload of 0xFFFF0000
    // gives -65536, which is -1.0.
    if (value->Type() == kTypeZeroH || value->Type() == kTypeZeroV)
        return static_cast<Fixed>(static_cast<uint32_t>(value->payload));
    return value->GetFixed();
}

bool Contains(const uint32_t (&kinds)[3], uint32_t kind) {
    return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

} // namespace

// Takes a counted reference to the document and the view, either of which may be null. An axis
// ruled out by the options gets neither a visible bit nor a description. One that is just hidden
// still resolves its description, so it can be shown later without another lookup.
XMivoStdRulerController::XMivoStdRulerController(IVLUnknown* outer, CMivoDocument* document_,
                                                 CView* view_, uint16_t options_)
    : XAggregatable(outer), document(document_), options(options_), view(view_) {
    if (document) document->AddRef();
    if (view) view->AddRef();
    if (!(options & kRulerOptNoHorizontal)) {
        if (!(options & kRulerOptHideHorizontal)) state |= kRulerStateVisible;
        ResolveDescription(0, kDocuPropRulerDescH);
    }
    if (!(options & kRulerOptNoVertical)) {
        if (!(options & kRulerOptHideVertical)) state |= kRulerStateVisible << 1;
        ResolveDescription(1, kDocuPropRulerDescV);
    }
}

// Disconnect nulls both pointers after releasing them, so a disconnected controller releases
// nothing a second time here.
XMivoStdRulerController::~XMivoStdRulerController() {
    if (view) view->Release();
    if (document) document->Release();
}

// Gives an axis its first description from a document property. Without a document, a list, the
// property or a usable value, desc[axis] stays as it was and construction goes on.
void XMivoStdRulerController::ResolveDescription(int axis, uint32_t documentProperty) {
    CRulerDescList* list = document ? RulerDescListOf(document) : nullptr;
    if (!list) return;
    try {
        TValue value;
        if (document->GetProperty(documentProperty, &value, nullptr, false) != 0 || value.IsEmpty())
            return;
        // A description the document holds in use already is named without taking a use and
        // giving it back: each of the two marks the list, whose next save would write it again
        // with the same bytes.
        if (const int32_t held = list->OwnStyleIndex(&value, kRulerDescKind);
            held > 0 && held <= INT16_MAX && list->UseCountAt(held) > 0) {
            desc[axis] = static_cast<int16_t>(held);
            return;
        }
        // The resolve takes a use of the description, and TakeDescription decides whether that use
        // is given back.
        if (const int32_t index = ResolveStorable(list, &value)) TakeDescription(axis, list, index);
    } catch (CException* e) {
        e->Release(); // a document without the property shows no description yet
    }
}

// Resolves a value to an index that fits desc's 16 bits, or returns 0. An index of 32768 has its
// use given back at once and counts as a failure. For a result above 0 the use is still held, and
// the caller must pass the index to TakeDescription to settle it.
int32_t XMivoStdRulerController::ResolveStorable(CRulerDescList* list, const TValue* value) {
    const int32_t index = list->ResolveStyleReference(value, kRulerDescKind);
    if (index > INT16_MAX) list->DeleteAt(index); // the window could not name it
    return index > 0 && index <= INT16_MAX ? index : 0;
}

// Expects an index from 1 to 32767 whose use was just taken by a resolve. With a count of 3 after
// the resolve, one use goes back and 2 remain; with a count of 1 it is kept.
void XMivoStdRulerController::TakeDescription(int axis, CRulerDescList* list, int32_t index) {
    desc[axis] = static_cast<int16_t>(index);
    // The resolve's use goes back unless it is the only one: a description just brought over
    // unnamed from the home document stays in the document with that one use, as it would
    // after any save and reopen, since nothing would give it back without freeing it under
    // another window or axis that names it.
    if (list->UseCountAt(index) > 1) list->DeleteAt(index);
}

// The cast fixes which base stands for the object's identity, so each request for IID_IVLUnknown
// here gets the same pointer, with a reference added. Other interfaces are left to XAggregatable.
IVLUnknown* XMivoStdRulerController::InnerAcquireInterface(const TGUID& iid, bool* ownCount) {
    if (iid == IID_IVLUnknown) {
        IVLUnknown* found = static_cast<IVLRulerController*>(this);
        found->AddRef();
        return found;
    }
    return XAggregatable::InnerAcquireInterface(iid, ownCount);
}

// ---- rulers ----

uint32_t XMivoStdRulerController::AddRuler(CRuler* ruler) {
    if (!ruler) return 0;
    rulers.push_back(ruler);
    ruler->SetZoom(zoom);
    return ruler->Validate();
}

// A ruler that is not listed is ignored, so removing one twice does no harm.
void XMivoStdRulerController::RemoveRuler(CRuler* ruler) {
    if (auto it = std::find(rulers.begin(), rulers.end(), ruler); it != rulers.end())
        rulers.erase(it);
}

// The new setting is validated before it is stored. Null clears it, and UpdateRulers and
// TrackZeros both check for that.
void XMivoStdRulerController::SetRulerSetting(CRulerSetting* next) {
    if (next) next->Validate();
    setting = next;
}

// Writes at most `max` rulers, in the order they were added, and returns how many were written;
// further matches are dropped without notice. An orientation of 1 selects the vertical ones,
// kRulerBoth selects all, and other values select the horizontal ones. The pointers are borrowed.
int XMivoStdRulerController::GetRulers(CRuler** out, int max, int orientation) {
    int n = 0;
    for (CRuler* r : rulers)
        if (n < max && (orientation == kRulerBoth || r->Vertical() == (orientation == 1)))
            out[n++] = r;
    return n;
}

// Turns validation flags into requests to the view; which ruler changed makes no difference. The
// two tests are independent: flags of 0x5 ask for a redraw (0x4) and a new layout (0x1), flags of
// 0 for nothing.
void XMivoStdRulerController::RulerChanged(CRuler*, uint32_t flags) {
    if (!document || !view) return;
    if (flags & kValidateRedraw) view->Invalidate(nullptr, nullptr, 0);
    if (flags & kValidateLayout) view->MarkLayoutDirty();
}

// Validates the rulers of one axis and gathers their flags, so the view is asked once for the
// combined result.
void XMivoStdRulerController::UpdateRulers(int axis) {
    if (!document) return;
    uint32_t result = 0;
    // The loop runs over a copy, so a ruler that adds or removes rulers while it validates cannot
    // upset the iteration.
    const std::vector<CRuler*> told = rulers;
    for (CRuler* r : told)
        if (r->Vertical() == (axis == 1)) result |= r->Validate();
    // The setting belongs to no single axis, so it is validated whichever axis changed.
    if (setting) result |= setting->Validate();
    RulerChanged(nullptr, result);
}

// Called for a new description or zero point, which change what measurements mean and so concern
// listeners beyond the rulers. Plain state bits go straight to UpdateRulers instead.
void XMivoStdRulerController::MeasureChanged(int axis) {
    if (document) document->SetNitDirty();
    gMeasureChangeInformer.Changed(0, true);
    UpdateRulers(axis);
}

// Cuts the controller off from a window that is going away while others may still hold the
// controller. From then on SetProperty refuses, UpdateRulers does nothing and LookupUnit answers
// 0. The ruler list is left alone, so rulers can still remove themselves.
void XMivoStdRulerController::Disconnect() {
    if (view) view->Release();
    view = nullptr;
    if (document) document->Release();
    document = nullptr;
}

// Returns whether the zoom differed. The rulers are told but no redraw is requested, so the caller
// can use the result to decide on one. Rulers added later get the stored value through AddRuler.
bool XMivoStdRulerController::SetZoom(int32_t next) {
    if (next == zoom) return false;
    zoom = next;
    const std::vector<CRuler*> told = rulers;
    for (CRuler* r : told)
        r->SetZoom(zoom);
    return true;
}

// ---- measure units ----

int32_t XMivoStdRulerController::LookupUnit(uint32_t kind) {
    if (!document) return 0;
    int axis = -1;
    if (Contains(kHorizontalKinds, kind)) axis = 0;
    if (Contains(kVerticalKinds, kind)) axis = 1;
    if (axis >= 0) {
        CRulerDescList* list = RulerDescListOf(document);
        // The condition of the ?: is the whole of `list && desc[axis] > 0`, so DescAt is not
        // called without a list or with an index of 0 or less.
        if (CRulerDesc* d = list && desc[axis] > 0 ? list->DescAt(desc[axis]) : nullptr)
            return d->UnitIndex();
    }
    TempRef<IVLMeasureKind2Unit> own(static_cast<IVLMeasureKind2Unit*>(
        AcquireDocumentMeasureKind2Unit(document, kIID_IVLMeasureKind2Unit)));
    return own ? own->LookupUnit(kind) : kNoMeasureUnit;
}

// The offset applies to the two plain kinds. The Size and Double kinds get 0 although LookupUnit
// knows them, so a caller can subtract the result without testing the kind first.
int32_t XMivoStdRulerController::LookupZeroOffset(uint32_t kind) {
    if (kind == kMeasureHorizontal) return zero[0];
    if (kind == kMeasureVertical) return zero[1];
    return 0;
}

// The caller owns the added reference and must release it; TrackGuide does so through a TempRef.
// Null when there is no document or it has no list.
CUnitList* XMivoStdRulerController::AcquireUnitList() {
    CUnitList* list = document ? document->UnitList() : nullptr;
    if (list) list->AddRef();
    return list;
}

// ---- properties ----

int32_t XMivoStdRulerController::GetProperty(uint32_t tag, TValue* out, const TValue*, bool) {
    if (tag == kPropRulerKind) {
        if (out) out->Set(kTypeTag, kRulerKindStandard);
        return 0;
    }
    // The document whose ruler descriptions the rulers show.
    if (tag == kPropDocument) {
        if (!document) return kStatusRefused;
        if (out) out->AddToList(document, kTypeObjectPtr, false);
        return 0;
    }
    const int axis = AxisOf(tag);
    if (axis < 0 || Suppressed(axis)) return kStatusRefused;
    if (!out) return 0;
    // Descriptions and zeros are made unsigned at their own width before they are widened, so a
    // negative value does not spill into the upper bits of the payload. A zero of -1.0 is stored
    // as 0xFFFF0000, which ZeroOf turns back into -1.0.
    if (const TPropEntry* e = StateProp(tag))
        out->Set(kTypeBoolean, (state & e->bit) ? 1u : 0u);
    else if (tag == kPropRulerDescH || tag == kPropRulerDescV)
        out->Set(kTypeRulerDescIndex, static_cast<uintptr_t>(static_cast<uint16_t>(desc[axis])));
    else
        out->Set(axis ? kTypeZeroV : kTypeZeroH,
                 static_cast<uintptr_t>(static_cast<uint32_t>(zero[axis])));
    return 0;
}

// Returns kStatusChanged for a change that also marks the document dirty, and 0 when the value was
// already set. A grid or snap change updates the rulers but also returns 0.
int32_t XMivoStdRulerController::SetProperty(uint32_t tag, const TValue* value, const TValue*) {
    const int axis = AxisOf(tag);
    if (axis < 0 || Suppressed(axis) || !document) return kStatusRefused;
    if (!value) return kStatusBadParameter;
    if (const TPropEntry* e = StateProp(tag)) {
        const bool on = value->GetBoolean();
        if (on == ((state & e->bit) != 0)) return 0;
        state = static_cast<uint16_t>(on ? state | e->bit : state & ~e->bit);
        UpdateRulers(axis);
        // `<< axis` picks the visible bit of this axis. Grid and snap changes leave here, before
        // the document is marked dirty.
        if (e->bit != kRulerStateVisible << axis) return 0;
        document->SetNitDirty();
        return kStatusChanged;
    }
    if (tag == kPropRulerDescH || tag == kPropRulerDescV) {
        CRulerDescList* list = RulerDescListOf(document);
        if (!list) return kStatusRefused;
        const int32_t index = ResolveStorable(list, value);
        if (!index) return kStatusBadParameter;
        // This must be compared before TakeDescription overwrites desc[axis]. TakeDescription runs
        // even for the same description, because the resolve has taken another use that has to be
        // settled.
        const bool same = index == desc[axis];
        TakeDescription(axis, list, index);
        if (same) return 0;
    } else {
        const int32_t next = ZeroOf(value);
        // An unchanged zero returns early, so dropping a zero where it already was neither dirties
        // the document nor informs anyone.
        if (next == zero[axis]) return 0;
        zero[axis] = next;
    }
    MeasureChanged(axis);
    return kStatusChanged;
}

// ---- window state ----

void XMivoStdRulerController::StoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    uint16_t stored = 0;
    if (block->GetTypedData(kElemRulerState, kTypeRulerState, &stored, sizeof stored) !=
        static_cast<int32_t>(sizeof stored))
        stored = 0;
    // The low four bits of the state word are kept as the block has them and the rest comes from
    // the controller: state 0x35 over a stored 0x0A gives 0x3A. That is why the old word is read
    // first; a missing or short one counts as 0.
    const uint16_t word = static_cast<uint16_t>((state & ~0xFu) | (stored & 0xFu));
    block->SetTypedData(kElemRulerState, kTypeRulerState, &word, sizeof word);
    // Both zeros go out as one element, horizontal first, even when an axis is ruled out; the
    // descriptions below are written just for the axes the options allow. RestoreState depends on
    // this order.
    const int32_t zeros[2] = {zero[0], zero[1]};
    block->SetTypedData(kElemRulerZeros, kTypeRulerZeros, zeros, sizeof zeros);
    if (!(options & kRulerOptNoHorizontal))
        block->SetTypedData(kPropRulerDescH, kTypeRulerDescIndex, &desc[0], sizeof desc[0]);
    if (!(options & kRulerOptNoVertical))
        block->SetTypedData(kPropRulerDescV, kTypeRulerDescIndex, &desc[1], sizeof desc[1]);
}

// Sets the fields directly and not through SetProperty, so reading a window's state neither
// dirties the document nor informs listeners of a measure change.
void XMivoStdRulerController::RestoreState(Sorvex::ITaggedAccess* block) {
    if (!block) return;
    // A short or missing element leaves what the controller has.
    uint16_t word = 0;
    if (block->GetTypedData(kElemRulerState, kTypeRulerState, &word, sizeof word) ==
        static_cast<int32_t>(sizeof word))
        state = word;
    int32_t zeros[2] = {0, 0};
    if (block->GetTypedData(kElemRulerZeros, kTypeRulerZeros, zeros, sizeof zeros) ==
        static_cast<int32_t>(sizeof zeros)) {
        zero[0] = zeros[0];
        zero[1] = zeros[1];
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (Suppressed(axis)) continue;
        int16_t index = 0;
        if (block->GetTypedData(axis ? kPropRulerDescV : kPropRulerDescH, kTypeRulerDescIndex,
                                &index, sizeof index) >= 1)
            desc[axis] = index;
    }
    // Validation comes last, when the state, zeros and descriptions are all in place, so no ruler
    // sees a half-restored mix. The flags are not collected, so no redraw is requested here.
    const std::vector<CRuler*> told = rulers;
    for (CRuler* r : told)
        r->Validate();
}

// ---- dragging the zero points ----

bool XMivoStdRulerController::ZeroAt(int orientation, const TPoint& at, int32_t* zeroOut) {
    const bool vertical = orientation == 1;
    for (CRuler* r : rulers) {
        if (r->Vertical() != vertical) continue;
        // The ruler's corners are brought into the view's coordinates, the ones `at` is in. Just
        // the coordinate along the ruler is compared, ends included, so the mouse may be far from
        // the ruler across it.
        TPoint corners[2] = {TPoint(0, 0), r->Size()};
        r->LocalToGlobal(corners, view, 2);
        const Fixed lo = vertical ? corners[0].y : corners[0].x;
        const Fixed hi = vertical ? corners[1].y : corners[1].x;
        const Fixed along = vertical ? at.y : at.x;
        if (along < lo || along > hi) continue;
        TPoint local = at;
        r->GlobalToLocal(&local, view, 1);
        // The start offset is the scrolled distance, negated: a scrolled ruler's zero lies that
        // much further on.
        const Fixed offset = r->RulerStartOffset(local);
        // The ruler's zoom becomes 16.16, so 1.5 gives 98304; zero or a negative zoom counts as
        // 1.0, which keeps the division valid. Example: at 150 along a ruler scrolled by 50 the
        // offset is -50, and with zoom 2.0 the zero is (150 + 50) / 2 = 100.
        const int64_t rulerZoom = std::llround(static_cast<double>(r->Zoom()) * 65536.0);
        Fixed z = FxDiv((vertical ? local.y : local.x) - offset,
                        static_cast<int32_t>(rulerZoom > 0 ? rulerZoom : 0x10000));
        // A ruler that counts in pixels needs one more step to reach points: with a gPointToPixel
        // of 1.333, 100 pixels become about 75 points.
        if (r->CoordUnit() == kCoordUnitPixels)
            z = FxDiv(z, vertical ? gPointToPixel.y : gPointToPixel.x);
        *zeroOut = z;
        return true;
    }
    return false;
}

namespace {

// The dotted lines that follow the dragged zero points across the view: a vertical line for
// the horizontal zero, a horizontal one for the vertical zero, each shown while its zero counts.
class XMivoStdRulerControllerTrackZerosFeedback final : public Sorvex::IViewOverlayEvents {
public:
    // Fill, style and ink are set once for both lines. The geometry is empty and nothing is shown
    // until Place is called.
    XMivoStdRulerControllerTrackZerosFeedback() {
        RStyle dotted;
        dotted.Set8Pattern(&kZeroLinePattern);
        const RInk ink(TDirectColor(kColorGrey, kZeroLineGrey));
        for (RShape& line : lines) {
            TLine none{};
            line = RShape(&none, kShapeCopy);
            line.SetFill(kFillOpenFrame);
            line.SetStyle(dotted.Record());
            line.SetInk(ink.Record());
        }
    }
    XMivoStdRulerControllerTrackZerosFeedback(const XMivoStdRulerControllerTrackZerosFeedback&) =
        delete;
    XMivoStdRulerControllerTrackZerosFeedback&
    operator=(const XMivoStdRulerControllerTrackZerosFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
        AddRef();
        return this;
    }
    // The count starts at 1 for the creator, whose TempRef takes that reference over. Release
    // deletes the object at 0, and the private destructor keeps it from being made on the stack.
    int32_t AddRef() override { return ++references; }
    int32_t Release() override {
        const int32_t left = --references;
        if (left == 0) delete this;
        return left;
    }
    void DrawOverlay(IFocus* focus) override {
        if (!focus) return;
        for (int axis = 0; axis < 2; ++axis)
            if (shown[axis]) focus->DrawShape(lines[axis]);
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // The line of the axis' zero (0 horizontal: at x; 1 vertical: at y) across a view of
    // `size`, or hidden.
    void Place(int axis, bool show, Fixed at, const TPoint& size) {
        // A hidden line keeps its old geometry, since DrawOverlay goes by `shown`. For axis 0 at
        // 100 in a view of 400 by 300 the line runs from (100, 0) to (100, 300).
        shown[axis] = show;
        if (!show) return;
        TLine line = axis == 0 ? TLine{at, 0, at, size.y} : TLine{0, at, size.x, at};
        lines[axis].SetLine(&line, kShapeCopy);
    }

private:
    ~XMivoStdRulerControllerTrackZerosFeedback() = default;

    int32_t references = 1;
    RShape lines[2];
    bool shown[2] = {false, false};
};

} // namespace

// Follows the mouse from a press in `from`, given in that view's coordinates, until release or
// cancel. It does not set zero[] itself: a set-data message goes to the window for each axis that
// ended on a valid place.
void XMivoStdRulerController::TrackZeros(CView* from, const TPoint& where, bool horizontal,
                                         bool vertical) {
    if (!document || !view || !from || (!horizontal && !vertical)) return;
    // The drag runs in the view's focus; a view not shown has none.
    TempRef<IFocus> focus(view->Focus(1));
    if (!focus) return;
    // TempRef takes over a reference without adding one, so the AddRef below supplies the one it
    // releases. This keeps the view alive while the mouse loop runs.
    TempRef<CView> hold(view);
    view->AddRef();
    const Fixed w = view->Size().x, h = view->Size().y;
    // The setting's size is the corner taken up beside the rulers, so valid zeros start right of
    // it and below it. Without a setting the whole view counts.
    const TPoint corner = setting ? static_cast<CView*>(setting)->Size() : TPoint(0, 0);
    const Fixed slack = IntToFixed(kZeroDragSlack);
    TPoint start = where;
    from->LocalToGlobal(&start, view, 1);
    TempRef<XMivoStdRulerControllerTrackZerosFeedback> feedback(
        new XMivoStdRulerControllerTrackZerosFeedback);
    feedback->Place(0, horizontal, start.x, view->Size());
    feedback->Place(1, vertical, start.y, view->Size());
    TempRef<Sorvex::IViewOverlay> overlay(Sorvex::ShowViewOverlay(view, feedback.Get()));
    TempRef<CMouseTracker> tracker(new CMouseTracker(view, start, 0, kZeroDragThreshold, nullptr));
    const bool both = horizontal && vertical;
    TPoint at = start;
    bool xValid = horizontal, yValid = vertical;
    uint16_t change = 0;
    do {
        change = tracker->WaitForChange();
        at = tracker->CurrentPoint();
        // Rules for the horizontal zero. Dragged alone it is held inside the view: with a width of
        // 400, x = 410 becomes 400. Dragged together with the vertical one it is dropped instead,
        // so pulling the corner out over one side sets just the other zero.
        if (horizontal) {
            xValid = true;
            if (at.x < corner.x || at.x > w) {
                if (both)
                    xValid = false;
                else
                    at.x = std::clamp(at.x, corner.x, w);
            }
            // Moving away across the ruler's direction gives the zero up, with some slack past the
            // top and bottom edges before that happens.
            if (at.y < -slack || at.y > h + slack) xValid = false;
        }
        // The vertical zero follows the same rule on y: held at the edge when alone, dropped when
        // both are dragged.
        if (vertical) {
            yValid = true;
            if (at.y < corner.y) {
                if (both)
                    yValid = false;
                else
                    at.y = corner.y;
            } else if (at.y > h) {
                if (both)
                    yValid = false;
                else
                    at.y = h;
            }
        }
        feedback->Place(0, horizontal && xValid, at.x, view->Size());
        feedback->Place(1, vertical && yValid, at.y, view->Size());
        Sorvex::RefreshViewOverlay(overlay);
    } while (!(change & kTrackReleased) && !(change & kTrackCancelled));
    Sorvex::RemoveViewOverlay(overlay);
    // The overlay is already gone at this point, so a cancelled drag leaves no trace and posts
    // nothing.
    if (change & kTrackCancelled) return;
    CView* window = view->GetWindow();
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    if (!window || !dispatcher) return;
    // Open around both posts, so the horizontal and vertical changes of a corner drag belong to
    // one undo group.
    TUndoGroup group;
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis ? yValid && vertical : xValid && horizontal)) continue;
        int32_t z = 0;
        // An axis without a ruler covering the point is skipped, and the other one can still be
        // set.
        if (!ZeroAt(axis, at, &z)) continue;
        // Made anew for each axis, because the conversion turns the window's token into one for
        // that axis' property.
        TToken target(window, nullptr);
        target.ConvertToPropertyToken(axis ? kPropRulerZeroV : kPropRulerZeroH);
        TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr, 0, 1));
        message->SetElement(kElemDirectObject, &target, true);
        TValue value(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(z)));
        message->SetElement(kElemSetDataValue, &value, true);
        dispatcher->PostMessage(message.Get(), window, nullptr, 0);
    }
}

// ---- dragging a guide ----

namespace {

// The line of a dragged guide and, over a view that holds guides, its position label.
class XMivoStdRulerMoveGuidesFeedback final : public Sorvex::IViewOverlayEvents {
public:
    // MakePositionLabel may give null, so each use of the label checks it. The two inks differ in
    // strength alone and are made once, so drawing just picks one.
    XMivoStdRulerMoveGuidesFeedback() : label(MakePositionLabel()) {
        TRect none;
        // The guide is drawn as a thin filled rectangle, which GuideLine computes, and not as a
        // line shape.
        line = RShape(kShapeRect, &none, kShapeCopy);
        line.SetFill(kGuideLineFill);
        for (int i = 0; i < 2; ++i)
            inks[i] = RInk(TDirectColor(kGuideInkKind, 0, 0, 0, 0));
        inks[0].SetAlpha(kGuideInkAlphaElsewhere);
        inks[1].SetAlpha(kGuideInkAlphaOver);
    }
    XMivoStdRulerMoveGuidesFeedback(const XMivoStdRulerMoveGuidesFeedback&) = delete;
    XMivoStdRulerMoveGuidesFeedback& operator=(const XMivoStdRulerMoveGuidesFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == IID_IVLUnknown) && !(iid == Sorvex::IID_IViewOverlayEvents)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++references; }
    int32_t Release() override {
        const int32_t left = --references;
        if (left == 0) delete this;
        return left;
    }
    void DrawOverlay(IFocus* focus) override {
        // Nothing is drawn before the first Place, so the overlay can be put up before the mouse
        // has moved.
        if (!focus || state == kStateNone) return;
        line.SetInk(inks[state == kStateOver ? 1 : 0].Record());
        focus->DrawShape(line);
        if (state == kStateOver && label) label->Draw(focus);
    }
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // The line over `area` (a guide-holding view's bounds, or the pane's content view), the
    // label with `text` at `where` over a guide-holding view.
    void Place(const TRect& area, bool over, const CStr* text, const TPoint& where) {
        TRect r = area;
        line.SetRect(&r, kShapeCopy);
        state = over ? kStateOver : kStateElsewhere;
        if (label && over && text) label->SetTextAndPosition(text, &where);
    }

    static constexpr int kStateNone = 0, kStateOver = 1, kStateElsewhere = 2;

private:
    ~XMivoStdRulerMoveGuidesFeedback() { delete label; }

    int32_t references = 1;
    int state = kStateNone;
    RShape line;
    RInk inks[2];
    IPositionLabel* label; // owned; null when no label is installed
};

// The line of a guide at `position` across `area` (a horizontal guide lies at a y).
TRect GuideLine(const TRect& area, bool horizontalGuide, Fixed position) {
    // The thickness is added after the position: a horizontal guide at y = 100 across a width of
    // 400 covers (0, 100) to (400, 101).
    return horizontalGuide ? TRect(area.left, position, area.right, position + kGuideLineWidth)
                           : TRect(position, area.top, position + kGuideLineWidth, area.bottom);
}

// The view under the point (in `in`'s coordinates) that holds guides, and the hit test's
// answer (its selection object); null where none is.
CView* GuideHolderAt(CView* in, const TPoint& point, TValue* result) {
    TViewHitTest test;
    test.point = point;
    test.message = kHitTestGuideHolder;
    // The hit test writes its answer into the caller's value, so the caller has to clear that
    // value before asking again.
    test.result = result;
    return in->FindViewAt(&test, kHitDepthAll, 0);
}

// The first scroll container holding `view` (or the view itself).
CMivoScrollContainer* PaneOf(CView* view) {
    // A null `view` ends the loop at once, so a hit test's result can be passed in unchecked.
    for (CView* v = view; v; v = v->SuperView())
        if (v->IsA(kCMivoScrollContainerClassTag)) return static_cast<CMivoScrollContainer*>(v);
    return nullptr;
}

} // namespace

// With a `guide` the drag moves, copies or deletes it; with null it creates a new one. `where` is
// in the coordinates of `from`. False means that the drag could not start or was cancelled, and
// true that it ran to its release, even if that placed nothing.
bool XMivoStdRulerController::TrackGuide(TValue* guide, CView* from, const TPoint& where,
                                         int32_t trackerOption, int32_t mayRemove,
                                         int32_t orientation) {
    if (!document || !view || !from) return false;
    const bool horizontalGuide = orientation == kRulerHorizontal;
    const uint32_t guideCursor = horizontalGuide ? kCursorGuideH : kCursorGuideV;
    from->LookupCursor(guideCursor);
    TempRef<IVLMeasureKind2Unit> units(
        static_cast<IVLMeasureKind2Unit*>(VLAcquireViewController(from, kIID_IVLMeasureKind2Unit)));
    // Thrown before the overlay and tracker exist, so there is nothing to take down.
    if (!units) ThrowError(kStatusMissing);
    // The kind is that of the other direction: a horizontal guide lies at a y, so its position is
    // measured vertically.
    const uint32_t kind = horizontalGuide ? kMeasureVertical : kMeasureHorizontal;
    const int32_t unit = units->LookupUnit(kind);
    const Fixed zeroOnAxis = units->LookupZeroOffset(kind);
    TempRef<CUnitList> unitList(units->AcquireUnitList());

    TempRef<XMivoStdRulerMoveGuidesFeedback> feedback(new XMivoStdRulerMoveGuidesFeedback);
    TempRef<Sorvex::IViewOverlay> overlay(Sorvex::ShowViewOverlay(from, feedback.Get()));
    // An overlay belongs to one view, so following the mouse into another means removing it there
    // and showing a new one with the same feedback object. Removal comes first, or two lines would
    // be up at once.
    const auto showIn = [&](CView* in) {
        Sorvex::RemoveViewOverlay(overlay);
        overlay = Sorvex::ShowViewOverlay(in, feedback.Get());
    };

    TempRef<CMouseTracker> tracker(
        new CMouseTracker(from, where, static_cast<uint8_t>(trackerOption), 1, nullptr));
    CMivoScrollContainer* pane = nullptr; // the target pane
    CView* content = nullptr;             // its content view
    TempRef<RAVudoro::IAdjustMouseLocation> adjuster;
    CView* holder = nullptr; // the guide-holding view under the mouse
    CView* shownIn = from;
    TValue hit;
    TPoint adjusted;
    uint16_t change = 0;
    bool removing = false;
    do {
        // Blocks until the mouse has something to report. The rest of the body also runs for the
        // last change, so the drop uses the place of the release.
        change = tracker->WaitForChange();
        // Where the mouse is, in the view holding the panes.
        const auto inView = [&]() {
            // The tracker's point is in the view it tracks at the moment, which SetView changes
            // below. The conversion therefore asks for that view on each call instead of assuming
            // `from`.
            TPoint at = tracker->CurrentPoint();
            if (CView* tracked = tracker->TrackedView()) tracked->LocalToGlobal(&at, view, 1);
            return at;
        };
        TPoint at = inView();
        TViewHitTest test;
        test.point = at;
        test.message = kHitTestEveryView;
        if (CMivoScrollContainer* under = PaneOf(view->FindViewAt(&test, kHitDepthAll, 0));
            under && under != pane) {
            CView* underContent =
                under->Scrollables() ? under->Scrollables()->ContentView() : nullptr;
            // A pane without a content view is not taken as the target. The previous one stays, as
            // it does while the mouse is outside all panes.
            if (underContent) {
                pane = under;
                content = underContent;
                tracker->SetView(content);
                // The old pane's adjuster is dropped before the new one is asked for, so a pane
                // that offers none leaves the guide unsnapped instead of using another pane's
                // grid.
                adjuster = TempRef<RAVudoro::IAdjustMouseLocation>();
                if (TempRef<RAVudoro::IAcquireMouseLocationAdjuster> acquirer(
                        static_cast<RAVudoro::IAcquireMouseLocationAdjuster*>(
                            pane->Scrollables()->AcquireInterface(
                                RAVudoro::IID_IAcquireMouseLocationAdjuster)));
                    acquirer)
                    adjuster.Attach(static_cast<RAVudoro::IAdjustMouseLocation*>(
                        acquirer->AcquireMouseLocationAdjuster(
                            content, false, nullptr, RAVudoro::IID_IAdjustMouseLocation)));
            }
        }
        // In a do-while loop `continue` goes to the condition, so a release or cancel still ends
        // the drag when no pane was ever reached.
        if (!content) continue;
        // Snapped on the guide's axis, in the content view; the guide-holding view there.
        CView* found = nullptr;
        // The first pass uses the point read above. If no guide holder lies there, the second
        // reads the mouse afresh, through the view now tracked, and tries once more.
        for (int pass = 0; pass < 2 && !found; ++pass) {
            TPoint local = pass == 0 ? at : inView();
            content->GlobalToLocal(&local, view, 1);
            adjusted = local;
            // Starts at zero, so without an adjuster the point stays where the mouse is. If the
            // adjuster answers -3 for y at y = 103, the guide lands on 100.
            TPoint offset(0, 0); // onto the rulers' grid
            if (adjuster)
                adjuster->AdjustLocation(&offset, horizontalGuide ? kAdjustY : kAdjustX, 1, &local,
                                         false);
            adjusted.x += offset.x;
            adjusted.y += offset.y;
            // Cleared in each pass, so an answer from an earlier place cannot be taken for this
            // one.
            hit = TValue();
            found = GuideHolderAt(content, adjusted, &hit);
        }
        // Set for each change, moved or not, as the drop below depends on it; the line, label and
        // cursor follow on moves.
        holder = found;
        if (change & kTrackMoved) {
            // The line is drawn in the holder's own coordinates, or in the content view's where
            // there is no holder. The label counts from the ruler's zero: a position of 172 with
            // the zero at 72 reads as 100.
            CView* area = holder ? holder : content;
            const TRect bounds(0, 0, area->Size().x, area->Size().y);
            TPoint position = adjusted;
            if (holder) holder->GlobalToLocal(&position, content, 1);
            CStr text;
            const bool labelled = holder && unitList;
            if (labelled)
                unitList->UIText(unit, (horizontalGuide ? position.y : position.x) - zeroOnAxis, 0,
                                 &text);
            feedback->Place(
                GuideLine(bounds, horizontalGuide, horizontalGuide ? position.y : position.x),
                holder != nullptr, labelled ? &text : nullptr, position);
            if (area != shownIn) {
                shownIn = area;
                showIn(area);
            } else {
                Sorvex::RefreshViewOverlay(
                    overlay); // the line is feedback only: the drag goes on without it
            }
            // Outside any guide holder a removable guide would be taken away, and the cursor says
            // so. It is switched when the state flips, not on each move.
            const bool remove = !holder && mayRemove >= 1;
            if (remove != removing) {
                removing = remove;
                content->LookupCursor(remove ? kCursorGuideRemove : guideCursor);
            }
        }
    } while (!(change & kTrackReleased) && !(change & kTrackCancelled));
    Sorvex::RemoveViewOverlay(overlay);
    // The removal cursor must not outlast the drag, whether it ended in a release or a cancel.
    if (removing) from->LookupCursor(guideCursor);
    if (change & kTrackCancelled) return false;

    // `adjusted` is in the content view's coordinates, while the label's position was in the
    // holder's.
    const Fixed m = horizontalGuide ? adjusted.y : adjusted.x;
    CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
    CView* window = view->GetWindow();
    if (holder) {
        CObject* selection = hit.ObjectPayload();
        if (guide) {
            if (!dispatcher || !window) return true;
            // The key is read after the release, so the user can decide between moving and copying
            // during the drag.
            const bool copying = (tracker->CurrentModifiers() & kModifierCopyGuide) != 0;
            // The token keeps its part code counted.
            TempRef<TValue> part(
                new TValue(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(m))));
            // The target names the selection of the holder under the mouse, together with the new
            // position as its part.
            TToken target(selection, part.Get());
            TempRef<TMessage> move(
                new TMessage(copying ? kMsgCopyGuide : kMsgMoveGuide, nullptr, 0, 1));
            move->SetElement(kElemDirectObject, guide, true);
            move->SetElement(kElemGuideTarget, &target, true);
            dispatcher->PostMessage(move.Get(), window, nullptr, 0);
        } else {
            // Dropped before the create message, which is handled in the direct call to the holder
            // below and should not run with the tracker still alive.
            tracker = TempRef<CMouseTracker>(); // the tracking has ended
            TValue elementClass(
                kTypeTag, static_cast<uintptr_t>(horizontalGuide ? kClassGuideH : kClassGuideV));
            TValue position(kTypeFixed, static_cast<uintptr_t>(static_cast<uint32_t>(m)));
            // This message can live on the stack because holder->Message takes it directly. The
            // posted ones are allocated and counted instead.
            TMessage create(kMsgCreateGuide, nullptr, 0, 2, kElemGuideClass, kEncodeCopy,
                            &elementClass, kElemSetDataValue, kEncodeCopy, &position);
            holder->Message(&create);
        }
    } else if (guide && dispatcher && window) {
        TempRef<TMessage> remove(new TMessage(kMsgDeleteGuide, nullptr, 0, 1));
        remove->SetElement(kElemDirectObject, guide, true);
        dispatcher->PostMessage(remove.Get(), window, nullptr, 0);
    }
    return true;
}

// Makes a controller, alone or as part of `outer`, and returns it borrowed: the reference that
// keeps it alive is the one in *out. On failure both the result and *out are null.
XMivoStdRulerController* CreateMivoStdRulerController(IVLUnknown* outer, const TGUID& iid,
                                                      void** out, CMivoDocument* document,
                                                      CView* view, uint16_t options) {
    if (!out) return nullptr;
    *out = nullptr;
    // Running out of memory for the object gives null here instead of an exception.
    auto* made = new (std::nothrow) XMivoStdRulerController(outer, document, view, options);
    if (!made) return nullptr;
    // As part of an outer object, `iid` is not used: *out carries the inner unknown in disguise,
    // and the reference from construction stays with it. The receiver has to unwrap it with
    // InnerFromCarried before use.
    if (outer) {
        *out = CarryAsUnknown(made->InnerUnknown());
        return made;
    }
    *out = made->InnerAcquireInterface(iid, nullptr);
    // Gives up the reference from construction, which leaves the one that InnerAcquireInterface
    // added. If the interface was refused there is none, so the object is gone and `made` must not
    // be returned.
    made->OwnRelease();
    return *out ? made : nullptr;
}

// The shorter way in for an outer object. Options of 0 give both rulers, visible from the start.
// It throws when the controller cannot be made or `inner` is null, so a caller need not test the
// result.
XMivoStdRulerController* AggregateMivoStdRulerController(IVLUnknown* outer, CMivoDocument* document,
                                                         CView* view,
                                                         Sorvex::IAggregateeUnknown** inner) {
    void* carried = nullptr;
    XMivoStdRulerController* made = CreateMivoStdRulerController(
        outer, Sorvex::IID_IAggregateeUnknown, &carried, document, view, 0);
    if (!made || !carried || !inner) ThrowError(kStatusMissing);
    *inner = Sorvex::InnerFromCarried(static_cast<IVLUnknown*>(carried));
    return made;
}
