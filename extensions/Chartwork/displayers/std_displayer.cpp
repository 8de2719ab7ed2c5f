/*
 * Places each value of a series as a pair of points, base and top, in a cached record, and draws,
 * marks, colours and sets properties from there. DisplaySelf first calls BuildVectorsCache, which
 * settles the bar width that MakeCacheAt needs to place clustered bars, and then draws all values
 * at once or one by one, back to front. Drawing, selection marks and extras read the records
 * through GetCacheAt, where a NaN in top.x stands for a missing value. Colour and property calls
 * handle single values and the standard tags here and pass the rest to CGDisplayer.
 */
#include "extensions/Chartwork/displayers/std_displayer.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/persistence/cluster.h"
#include "core/kernel/value.h"
#include "core/lists/list32.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/Chartwork/types/scaling.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cmath>

namespace {

// The persistent fields: the series' X and Z value lists.
constexpr uint32_t kFieldStdXValueList = 0x16AC815;
constexpr uint32_t kFieldStdZValueList = 0x16AC825;
constexpr uint32_t kStdValueListRef = 0x16C1052;
constexpr uint32_t kStdListTagZ = 0x16B483A;
// What a new standard displayer adds: the three drop lines and the five label positions.
constexpr uint32_t kStdNewFeatures = kDispDropLines | kDispLabelBits;
constexpr uint32_t kStdOptionBits = kDispOption1 | kDispOption2 | kDispOption3 | kDispOption4;

constexpr uint16_t kStdModesNotFull3D = kDisplay2D | kDisplay2DDepth | kDisplay3DOneLayer;
constexpr uint32_t kStdAxisReversed = 0x80;
// Two bits, and both must be set: ClusterLayoutOf compares the masked flags with the whole
// constant, so an axis with just one of them does not count as stacked.
constexpr uint32_t kStdAxisStacked = 0x2000020;
// The chart type draws one more category than its X axis's upper bound.
constexpr uint16_t kStdTypeOneMoreCategory = 0x4000;
// The layout bits that lay clusters out split.
constexpr uint16_t kStdLayoutSplitFlat = 0x0002;
constexpr uint16_t kStdLayoutSplitDepth = 0x0001;
constexpr uint16_t kStdLayoutSplitBoth = 0x0300;
// The geometry kind whose values are always drawn one by one.
constexpr int kStdKindOneByOne = 3;
// Colour flags: the caller's fill request, the value's own fore colour, the series' fore
// colour, a label background, a stored colour, a fixed answer.
constexpr uint8_t kStdColourFill = 0x80;
constexpr uint8_t kStdValueForeFlags = 0x03;
constexpr uint8_t kStdColourStored = 0x10;
constexpr uint8_t kStdColourFixed = 0x20;
constexpr uint8_t kStdCallerStyleBits = 0x0C;
// The complement of kStdCallerStyleBits. SetColor uses the pair to merge two flag bytes without
// overlap, so the two constants must change together.
constexpr uint8_t kStdValueStyleKeep = 0xF3;
// The symbol index of a series without symbols.
constexpr int32_t kStdNoSymbol = 0;
constexpr int32_t kStatusStdNotUnderstood = static_cast<int32_t>(0x8007D118);

CObject* MakeStoredStd(const RItem& item, TClassInstanceSize size) {
    return new CGStdDisplayer(item, size);
}

CGContents* ContentsOf(const CGSeries* series) {
    return series ? series->Contents() : nullptr;
}
CGType* TypeOfSeries(const CGSeries* series) {
    CGContents* contents = ContentsOf(series);
    return contents ? contents->GetType() : nullptr;
}
// Answers 0 without contents. As 0 has none of the dimension bits, such a series is neither
// stacked nor spaced, and counts as flat when the drawing method is chosen.
uint16_t ModeOf(const CGSeries* series) {
    CGContents* contents = ContentsOf(series);
    return contents ? static_cast<uint16_t>(contents->DisplayFlags() & kDisplayDimensions) : 0;
}
uint32_t ViewIdOf(const CGFocus* focus) {
    return focus && focus->ViewCache() ? focus->ViewCache()->ViewKey() : 0;
}
// An axis without scaling leaves the value as it is, so callers can add the result to a coordinate
// without testing the axis first.
double ScaleOn(CGScaler* axis, double value, uint32_t viewId) {
    return axis && axis->Scaling() ? axis->Scaling()->Scale(value, viewId) : value;
}

// How the values of a series share the category slots with those of the other series.
struct TClusterLayout {
    bool stacked = false;
    bool clustered = false;
    bool spaced = false; // placed in the cluster by gap and overlap
    bool split = false;
    double gap = 0;
    double overlap = 0;
};

// The flags build on each other: spaced needs clustered, and split is worked out only for spaced.
// Gap and overlap stay 0 unless spaced is set, so read them only then.
TClusterLayout ClusterLayoutOf(const CGDisplayer* d) {
    TClusterLayout c;
    CGSeries* series = d->Series();
    CGType* type = TypeOfSeries(series);
    if (!type) return c;
    CGScaler* x = type->Axis(1);
    CGScaler* y = type->Axis(2);
    const uint16_t mode = ModeOf(series);
    // Stacking counts only outside full 3D, so with kDisplay3D alone MakeCacheAt measures each
    // value from the axis's zero base instead of from the stack.
    c.stacked =
        y && (y->Flags() & kStdAxisStacked) == kStdAxisStacked && (mode & kStdModesNotFull3D);
    c.clustered = x && x->IsCategoryAxis() && x->UseClusterColumnSpacing(c.stacked);
    c.spaced = c.clustered && (d->Features() & kDispClusterSpacing) && (mode & kStdModesNotFull3D);
    if (!c.spaced) return c;
    // The axis holds both as 16.16 fixed point, so 0x8000 becomes 0.5. From here on they are
    // fractions of one bar's width.
    c.gap = x->ClusterGap() / 65536.0;
    c.overlap = x->ColumnOverlap() / 65536.0;
    // A negative overlap makes neighbouring bars cover each other. With depth, unstacked bars are
    // therefore kept at least side by side.
    if (mode != kDisplay2D && !c.stacked && c.overlap < 0) c.overlap = 0;
    const uint16_t layout = type->LayoutWord();
    c.split = ((layout & kStdLayoutSplitFlat) ||
               ((layout & kStdLayoutSplitDepth) && mode != kDisplay2D)) &&
              type->TestDisplayFlags() && (layout & kStdLayoutSplitBoth) == kStdLayoutSplitBoth;
    return c;
}

// The point of value i on the series' line: start + step x (i - 1).
TGVector ValuePoint(const CGSeries* series, uint32_t viewId, int32_t i) {
    TGVector p;
    p.SumAndScale(series->GetStart(viewId), series->GetIterator(viewId), double(i - 1));
    return p;
}

// Coded is false for a null part and for one that TGSel cannot read. Callers must test it before
// trusting the selection, which then holds just its defaults.
TGSel PartOf(const TValue* part, bool* coded) {
    TGSel sel;
    *coded = part && TGSel::From(part, &sel);
    return sel;
}

// While it lives, the focus carries the drawing-extras bit.
struct TStdExtrasBit {
    // Remembers whether the bit was already set, so that a nested use leaves it set for the outer
    // one. The destructor restores the state on every way out, early returns included.
    explicit TStdExtrasBit(CGFocus* f) : focus(f), had(f->Flags() & kCGFocusTextsOverlap) {
        focus->SetFlagBits(kCGFocusTextsOverlap, true);
    }
    ~TStdExtrasBit() {
        if (!had) focus->SetFlagBits(kCGFocusTextsOverlap, false);
    }
    TStdExtrasBit(const TStdExtrasBit&) = delete;
    TStdExtrasBit& operator=(const TStdExtrasBit&) = delete;
    CGFocus* focus;
    bool had;
};

} // namespace

TClass CGStdDisplayer::sClass(kCGStdDisplayerClassTag, kCGDisplayerClassTag, 0,
                              &CGStdDisplayer::RegisterClass);

void CGStdDisplayer::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CGStdDisplayer), &MakeStoredStd);
    gClassList->AddField(c, kFieldStdXValueList, kStdValueListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGStdDisplayer, xValueList));
    gClassList->AddField(c, kFieldStdZValueList, kStdValueListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGStdDisplayer, zValueList));
    // Both lists are plain back links: not owned and left out of the counting, so the displayer
    // neither keeps a list alive nor releases it.
    gClassList->MarkFieldUncounted(kFieldStdXValueList);
    gClassList->MarkFieldUncounted(kFieldStdZValueList);
}

// The features are added for a newly made displayer only. The constructor that reads a stored one
// does not add them, so a saved choice is not overridden here.
CGStdDisplayer::CGStdDisplayer(const CObject* owner, CGContents* contents)
    : CGDisplayer(owner, contents) {
    SetFeatures(Features() | kStdNewFeatures);
    SetCacheRecordSize(static_cast<int16_t>(sizeof(TGStdDisplayerCache)));
}

CGStdDisplayer::CGStdDisplayer(const RItem& item, TClassInstanceSize size)
    : CGDisplayer(item, size, static_cast<int16_t>(sizeof(TGStdDisplayerCache))) {}

// Must run again whenever the displayer moves to another series, since the list pointers are taken
// from the series and not looked up later. A null series clears both. Each list is asked for in
// two ways, the second only when the first finds nothing.
void CGStdDisplayer::RegisterCGSeriesProperties(CGSeries* s, bool leaving) {
    CGDisplayer::RegisterCGSeriesProperties(s, leaving);
    xValueList = s ? s->GetValueList(kListTagSeriesX, true) : nullptr;
    if (!xValueList && s) xValueList = s->ValueList(kListTagSeriesX);
    zValueList = s ? s->GetValueList(kStdListTagZ, true) : nullptr;
    if (!zValueList && s) zValueList = s->ValueList(kStdListTagZ);
}

void CGStdDisplayer::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGDisplayer::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    // Like the main list, the stored lists are back links that hold nothing: what a cluster
    // names there may be gone once the read ends. The series binds the displayer again.
    xValueList = nullptr;
    zValueList = nullptr;
}

// True only in the make pass and while no object has been made. A derived class that sets
// pb->result before calling its base therefore keeps its own object, and the base does not make a
// second one of the wrong class. Contents is null when the destination is not a CGSelObject.
bool CGStdCloneToMake(TClonePB* pb, CGContents** contents) {
    if (!pb || pb->phase != kClonePassMake || pb->result) return false;
    CGCheckCloneMode(pb);
    auto* target = dynamic_cast<CGSelObject*>(pb->destination);
    *contents = target ? target->Contents() : nullptr;
    return true;
}

// Translates a link to a source list into the link to its copy. If the list was not copied along,
// the answer is null, so the new displayer never points back into the source document.
CGValueList* CGStdClonedList(TClonePB* pb, CGValueList* list) {
    CMivoDocument* document = CGCloneTargetDocument(pb);
    CMivoDocument::TClonedPiece piece;
    if (!document || !list || document->FindClone(list, nullptr, 1, &piece) == 0) return nullptr;
    return dynamic_cast<CGValueList*>(piece.clone);
}

CObject* CGStdDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGStdDisplayer(pb->destination, contents);
    CObject* made = CGDisplayer::Clone(pb);
    if (!pb || pb->phase != kClonePassMake) return made;
    // The test against this keeps the source's own links from being overwritten if the base hands
    // back the same object.
    if (auto* copy = dynamic_cast<CGStdDisplayer*>(made); copy && copy != this) {
        copy->xValueList = CGStdClonedList(pb, xValueList);
        copy->zValueList = CGStdClonedList(pb, zValueList);
    }
    return made;
}

// ---- the standard record ----

bool CGStdDisplayer::VisibleCategories(uint32_t viewId, int32_t* lo, int32_t* hi) const {
    CGType* type = TypeOfSeries(Series());
    CGScaler* x = type ? type->Axis(1) : nullptr;
    if (!x || !x->IsCategoryAxis()) return false;
    const double a = x->GetLower(viewId), b = x->GetUpper(viewId);
    // Bounds beyond the 32-bit range (or not numbers) show every value or none.
    auto whole = [](double v) {
        // Has to come before the clamp, since every comparison with a NaN is false and clamp would
        // let it through to the integer conversion.
        if (std::isnan(v)) return int32_t(0);
        // Converting a double outside the integer's range is undefined in C++, hence the clamp
        // before the cast.
        return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
    };
    *lo = whole(a);
    *hi = whole(b);
    if (*lo > *hi) std::swap(*lo, *hi);
    return true;
}

// Fills one record from scratch. Base is where the value's shape starts and top where it ends;
// both begin at the category position and then get their own y. The edge bits tell the drawing
// code which ends of the shape are real ends. Values are numbered from 1.
void CGStdDisplayer::MakeCacheAt(CGFocus* focus, int16_t index, void* out) {
    auto* record = static_cast<TGStdDisplayerCache*>(out);
    *record = TGStdDisplayerCache{};
    CGSeries* series = Series();
    CGType* type = TypeOfSeries(series);
    if (!series || !type) {
        record->top.x = std::nan("");
        return;
    }
    const uint32_t v = ViewIdOf(focus);
    const int32_t n = series->NumOfValues(0, nullptr);
    if (index == 1) record->edges |= kStdEdgeFirst;
    if (index == n) record->edges |= kStdEdgeLast;
    const TClusterLayout c = ClusterLayoutOf(this);
    CGScaler* x = type->Axis(1);
    CGScaler* y = type->Axis(2);
    const TGVector& start = series->GetStart(v);
    const TGVector& it = series->GetIterator(v);
    TGVector& base = record->base;
    if (c.spaced) {
        // ClusterPlace counts from 1. On a reversed axis the places are mirrored, so of 3 series
        // the first takes place 3 and the last takes place 1.
        int32_t k = series->ClusterPlace();
        if (x->Flags() & kStdAxisReversed) k = series->ClusterCount() - k + 1;
        const double w = series->CommonProperties().barWidth;
        // Offset of this bar's centre. With a step of 100, 2 series, gap 0.5 and overlap 0,
        // BuildVectorsCache gives a width of 40; place 1 gets (0.25 - 0.5 + 1) x 40 = 30 and place
        // 2 gets 70. For value 1 the base is then start - 100 + 50 + 30 = start - 20 and start +
        // 20, so the cluster is centred on the category.
        const double d = ((k - 1) * c.overlap + (c.gap * 0.5 - 0.5) + k) * w;
        base.SumAndScale(start, it, double(index - 2));
        const bool fullStep =
            c.split && series->IsOverlay() != ((x->Flags() & kStdAxisReversed) != 0);
        // Unsplit clusters take the half step that centres them. In a split layout the bars are
        // half as wide, so the half step puts a cluster in the first half of the slot and the full
        // step puts it in the second half.
        base.x += d + (fullStep ? it.x : it.x * 0.5);
    } else {
        base.SumAndScale(start, it, double(index - 1));
    }
    TGVector& top = record->top;
    // Must follow the x placement and come before any y is added, since base and top share their x
    // and z and differ only in y.
    top = base;
    CGValueList* values = ValueList();
    if (c.stacked) {
        double low = 0, high = 0;
        // Low and high are the two ends of this value's piece of the stack. The result is 0 when
        // the value has no place there; otherwise its two low bits tell which ends of the stack
        // the piece touches.
        const uint16_t r = values ? values->GetStackPosition(y, index, &low, &high) : 0;
        if (r == 0) {
            top.x = std::nan("");
            return;
        }
        // Base moves up to the lower end of the piece, not to the zero line, so each piece starts
        // where the one below it stops.
        base.y += ScaleOn(y, low, v);
        top.y += ScaleOn(y, high, v);
        if (c.clustered) {
            record->edges |= kStdEdgeEnds;
        } else {
            // A reversed Y axis turns the stack over, so the piece at its low end is the one drawn
            // at the high edge, and the other way round.
            const bool reversed = (y->Flags() & kStdAxisReversed) != 0;
            if (r & 0x1) record->edges |= reversed ? kStdEdgeHigh : kStdEdgeLow;
            if (r & 0x2) record->edges |= reversed ? kStdEdgeLow : kStdEdgeHigh;
        }
        return;
    }
    double value = 0;
    const uint16_t r = values ? values->GetNumAt(index, &value, y) : 0;
    // Done even for a missing value, so that base is a usable point on the zero line while top is
    // marked as absent.
    base.y += y ? y->GetScalerZeroBase(v) : 0.0;
    if (r != 0) {
        top.y += ScaleOn(y, value, v);
        record->edges |= kStdEdgeEnds;
    }
    // Only the result 1 counts as a value to draw. Other nonzero results still set the height and
    // the edges, but the NaN marks the record as having no point.
    if (r != 1) top.x = std::nan("");
}

// The order matters: barWidth is stored in the properties of the series before the base builds the
// records, because MakeCacheAt multiplies by it.
void CGStdDisplayer::BuildVectorsCache(CGFocus* focus) {
    CGSeries* series = Series();
    const TClusterLayout c = series ? ClusterLayoutOf(this) : TClusterLayout{};
    if (c.spaced) {
        // At least 1, so that the even share, step / m, cannot divide by zero.
        const double m = std::max<int16_t>(series->ClusterCount(), 1);
        const double step = series->GetIterator(ViewIdOf(focus)).x;
        // The slot measured in bar widths: m bars, the m - 1 spaces between them and one gap. With
        // 2 series, overlap 0.25 and gap 0.75 it is 2 + 0.25 + 0.75 = 3, so a step of 90 gives
        // bars 30 wide.
        const double divisor = m + (m - 1) * c.overlap + c.gap;
        // Stored gaps and overlaps may make the divisor zero or negative: the bars then share
        // the slot evenly rather than taking an infinite or inverted width.
        double width = divisor > 0 ? step / divisor : step / m;
        if (c.split) width *= 0.5;
        // A step that is infinite or not a number leaves the former width in place instead of
        // spoiling the placing of every bar.
        if (std::isfinite(width)) series->CommonProperties().barWidth = width;
    }
    CGDisplayer::BuildVectorsCache(focus);
}

// ---- drawing ----

void CGStdDisplayer::DisplaySelf(CGFocus* focus, TValue* part) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    BuildVectorsCache(focus);
    const uint32_t v = ViewIdOf(focus);
    int32_t last = series->NumOfValues(0, nullptr);
    int32_t first = 1;
    if (int32_t lo = 0, hi = 0; VisibleCategories(v, &lo, &hi)) {
        CGType* type = TypeOfSeries(series);
        const bool oneMore = type && (type->Options() & kStdTypeOneMoreCategory);
        // Computed in 64 bits because hi may be 2147483647, where adding 1 would overflow an
        // int32_t.
        last = std::min<int64_t>(last, int64_t(hi) + (oneMore ? 1 : 0));
        first = lo + 1;
    }
    bool coded = false;
    const TGSel sel = PartOf(part, &coded);
    // A part that names a value draws that value alone, in an object group of its own. Index 0
    // means the whole series and goes on below.
    if (coded && sel.index != 0) {
        focus->StartObjGroup();
        DisplayValueCaller(focus, sel.index, last);
        focus->EndObjGroup();
        return;
    }
    // Without full 3D the values need no depth order and can be drawn as one shape. Full 3D and
    // the one-by-one geometry go on to the ordered loops.
    if (!(ModeOf(series) & kDisplay3D) && GeometryKind() != kStdKindOneByOne) {
        DisplayAllAtOnce(focus, first, last);
        return;
    }
    auto one = [&](int32_t i) {
        focus->StartObjGroup();
        DisplayValueCaller(focus, i, last);
        focus->EndObjGroup();
    };
    // Back to front: a is farther than b when the eye lies nearer to b.
    CGView3DParam* view = focus->ViewParam();
    // Without view parameters the eye sits straight in front at z 500 and no rotation is applied.
    const TGVector eye = view ? view->Viewpoint() : TGVector{0, 0, 500};
    const TGMatrix* m = view ? &view->Rotation() : nullptr;
    auto farther = [&](int32_t a, int32_t b) {
        return eye.Distance(ValuePoint(series, v, a), ValuePoint(series, v, b), m);
    };
    // The points come from the start and step of the series, not from the cache, so comparing
    // values 1 and 2 works even if fewer exist. If 2 is not nearer than 1, the row runs away from
    // the eye and is drawn from its last value.
    if (!farther(1, 2)) {
        for (int32_t i = last; i >= first; --i)
            one(i);
    } else if (farther(last - 1, last)) {
        for (int32_t i = first; i <= last; ++i)
            one(i);
    } else {
        // The eye is level with some value inside the row, so both ends are far. If value 4 of 6
        // is nearest, the first loop draws 1, 2, 3 and stops at 4, and the second draws 6, 5, 4.
        // The nearest value comes last and covers its neighbours.
        int32_t i = first;
        for (; i < last && farther(i, i + 1); ++i)
            one(i);
        for (int32_t j = last; j >= i; --j)
            one(j);
    }
}

namespace {

// 0x10000 / (gap + 0x10000) in 16.16, to the nearest (halves away from zero); -1 for a divisor 0.
int64_t DepthQuotient(int32_t depthGap) {
    // The sum is taken in 64 bits, as a gap near the int32_t limit would overflow.
    const int64_t divisor = int64_t(depthGap) + 0x10000;
    if (divisor == 0) return -1;
    // The numerator is 2^32 because a 16.16 one, 0x10000, must be shifted by 16 more bits to leave
    // a 16.16 quotient. A gap of 0x8000 gives 4294967296 / 98304 = 43690.67, rounded to 43691,
    // about 0.6667.
    const double exact = double(int64_t(1) << 32) / double(divisor);
    return static_cast<int64_t>(exact < 0 ? std::ceil(exact - 0.5) : std::floor(exact + 0.5));
}

} // namespace

double CGStdDisplayer::HalfDepthFactor(int32_t depthGap) {
    // Halves the 16.16 integer before the conversion, so the odd bit is dropped: 43691 becomes
    // 21845, about 0.3333. For a divisor of 0, -1 / 2 is 0 and the factor is 0.
    return double(DepthQuotient(depthGap) / 2) / 65536.0;
}

double CGStdDisplayer::DepthFactor(int32_t depthGap) {
    return double(DepthQuotient(depthGap)) / 65536.0;
}

// Draws one value and, in full 3D, its extras straight after it, so that values drawn later can
// cover them. An index outside the visible categories draws nothing.
void CGStdDisplayer::DisplayValueCaller(CGFocus* focus, int32_t index, int32_t) {
    if (!focus) return;
    if (int32_t lo = 0, hi = 0;
        VisibleCategories(ViewIdOf(focus), &lo, &hi) && !(lo < index && index <= hi))
        return;
    TGStdDisplayerCache record;
    if (GetCacheAt(focus, index, &record)) {
        // Everything the value draws is its own in a hit test.
        CGSeries::SetGFocusValueIndex(focus, index);
        DisplayValue(focus, record.base, record.top, record.edges, index);
    }
    if (ModeOf(Series()) & kDisplay3D) Draw1ExtraForSeries(focus, index, nullptr, nullptr);
}

// Returns before touching the focus when there is nothing to add. Otherwise it draws the drop
// line, the value's extra, the symbol and the labels in this order, all with the extras bit set on
// the focus.
void CGStdDisplayer::Draw1ExtraForSeries(CGFocus* focus, int32_t index, CGValueList*,
                                         CGValueList*) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    const uint32_t features = Features();
    const bool drops = DropsWanted();
    const bool symbols =
        (features & kDispSymbols) && series->CommonProperties().symbolIndex != kStdNoSymbol;
    const bool labels = series->LabelPlacement() != 0;
    const bool perValue = (features & kDispExtraAtValue) != 0;
    if (!drops && !symbols && !labels && !perValue) return;
    TStdExtrasBit extras(focus);
    TGStdDisplayerCache record;
    if (!GetCacheAt(focus, index, &record)) return;
    if (drops) DrawDrop(focus, record.top, index);
    if (perValue) ShowExtraAtValue(focus, index, record.top);
    if (symbols) DrawSymbols(focus, index, index);
    // This first label call does not depend on the placement of the series' labels; only the
    // second one does.
    DrawLabelAt(focus, index, index, 0, 2, nullptr);
    if (labels) DrawLabelAt(focus, index, index, 0, 1, nullptr);
}

// A value outside the visible categories is computed directly and answered with false: start and
// end are still written, so the caller gets a position although the value is not shown.
bool CGStdDisplayer::GetPartStartEnd(CGFocus* focus, int32_t index, int32_t, TGVector* start,
                                     TGVector* end) {
    TGStdDisplayerCache record;
    bool answer = false;
    if (int32_t lo = 0, hi = 0;
        VisibleCategories(ViewIdOf(focus), &lo, &hi) && (index <= lo || index > hi))
        MakeCacheAt(focus, static_cast<int16_t>(index), &record);
    else
        answer = GetCacheAt(focus, index, &record);
    if (start) *start = record.base;
    if (end) *end = record.top;
    return answer;
}

// Only displayers with the middle label position use the marks of this class; the others keep
// those of the base. InvalidateSelectionHilite makes the same test, so what was drawn is also what
// gets erased.
void CGStdDisplayer::DisplaySelectionHilite(CGFocus* focus, uint8_t hiliteKind, TValue* part) {
    if (!(Features() & kLabelMiddle))
        return CGDisplayer::DisplaySelectionHilite(focus, hiliteKind, part);
    Marks(focus, hiliteKind, part, false);
}

void CGStdDisplayer::InvalidateSelectionHilite(CGFocus* focus, TValue* part) {
    if (!(Features() & kLabelMiddle)) return CGDisplayer::InvalidateSelectionHilite(focus, part);
    Marks(focus, 0, part, true);
}

// Values with an extent from base to top are marked at both ends.
void CGStdDisplayer::Marks(CGFocus* focus, uint8_t hiliteKind, TValue* part, bool erase) {
    CGSeries* series = Series();
    if (!focus || !series) return;
    bool coded = false;
    const TGSel sel = PartOf(part, &coded);
    // A label is marked by the base in both directions, since its place does not follow from the
    // base and top of a record.
    if (coded && sel.part == kCgPartLabel) {
        if (erase)
            CGDisplayer::InvalidateSelectionHilite(focus, part);
        else
            CGDisplayer::DisplaySelectionHilite(focus, hiliteKind, part);
        return;
    }
    auto mark = [&](const TGVector& at) {
        if (erase)
            focus->InvalidateHiliteSymbol(at);
        else
            focus->DisplayHiliteSymbol(at, hiliteKind);
    };
    const bool in3D = (ModeOf(series) & (kDisplay3DOneLayer | kDisplay3D)) != 0;
    TGStdDisplayerCache r;
    if (coded && sel.part == kCgPartValue && sel.index > 0) {
        if (!GetCacheAt(focus, sel.index, &r)) return;
        if (in3D) {
            mark(r.base);
            mark(r.top);
            return;
        }
        // Flat marks are pulled in by a tenth from each end: with base y 0 and top y 100 they lie
        // at 10 and 90. In 3D they lie on the ends themselves.
        const TGVector a{(9 * r.base.x + r.top.x) / 10, (9 * r.base.y + r.top.y) / 10,
                         (9 * r.base.z + r.top.z) / 10};
        const TGVector b{(9 * r.top.x + r.base.x) / 10, (9 * r.top.y + r.base.y) / 10,
                         (9 * r.top.z + r.base.z) / 10};
        mark(a);
        mark(b);
        return;
    }
    const int32_t n = series->NumOfValues(0, nullptr);
    // Caps the marks for a whole series and spreads them evenly. With 10 values and 4 marks the
    // searches start at values 1, 3, 6 and 8. An empty series gives 0 marks, and the loop with its
    // division is not entered.
    const int32_t m = std::min(n, kDispMaxSeriesMarks);
    for (int32_t k = 0; k < m; ++k)
        for (int32_t i = k * n / m + 1; i <= n; ++i)
            if (GetCacheAt(focus, i, &r)) {
                // Marking the whole series takes one mark per value: its top in 3D, otherwise the
                // middle between base and top.
                mark(in3D ? r.top
                          : TGVector{(r.base.x + r.top.x) * 0.5, (r.base.y + r.top.y) * 0.5,
                                     (r.base.z + r.top.z) * 0.5});
                // Stops at the first value that has a record. A missing value hands its mark to
                // the next one present, so two searches may end at the same value.
                break;
            }
}

// Answers 0xFFFF when there is no Y axis, list, record or number, 0 when the value lies within the
// axis bounds, both included, and 1 when it lies outside. In the last case top is moved to the
// point where the line from base crosses the limit, or stays where it was if there is no crossing.
uint16_t CGStdDisplayer::ClipVectorsIfNeeded(CGFocus*, uint32_t viewId, int16_t index,
                                             uint8_t sides, TGStdDisplayerCache* record) {
    CGSeries* series = Series();
    CGType* type = TypeOfSeries(series);
    CGScaler* y = type ? type->Axis(2) : nullptr;
    double value = 0;
    if (!y || !ValueList() || !record || ValueList()->GetNumAt(index, &value, y) == 0)
        return 0xFFFF;
    const double upper = y->GetUpper(viewId), lower = y->GetLower(viewId);
    if (value >= lower && value <= upper) return 0;
    // The series' current displayer decides on the limit, which may be another object than this
    // one. The series needs no null test here, as an axis was found through it.
    const CGDisplayer* current = series->CurrentDisplayer() ? series->CurrentDisplayer() : this;
    const bool barArea =
        CObject::IsA(current, kCGBarAreaDisplayerClassTag) && !(ModeOf(series) & kDisplay3D);
    // Bars and areas outside full 3D use their own pair of limits, 4 above and 8 below; everything
    // else uses 1 above and 2 below.
    const uint8_t side = value > upper ? (barArea ? 4 : 1) : (barArea ? 8 : 2);
    TGVector cut;
    if (CalcIntersectionPoint(record->base, record->top, sides, GetClippingLimit(side), &cut))
        record->top = cut;
    return 1;
}

// ---- colours ----

int16_t CGStdDisplayer::GetColor(const TValue* part, int16_t** where, uint8_t* ioFlags) {
    bool coded = false;
    const TGSel sel = PartOf(part, &coded);
    CGSeries* series = Series();
    // Without a value index the question is about the whole series, which the base answers.
    if (!coded || sel.index == 0 || !series) return CGDisplayer::GetColor(part, where, ioFlags);
    const int32_t i = sel.index;
    // A part without an element means the fore colour if the caller asks for a fill, else the back
    // colour. A null ioFlags counts as no fill request.
    const uint32_t sub =
        sel.element ? sel.element : (ioFlags && (*ioFlags & kStdColourFill) ? 0 : kCgSubPartBack);
    uint8_t flags = 0;
    int16_t colour = -1;
    const CList32* perValue = series->IndexList();
    // A value has colours of its own only if the index list reaches it. In this branch where is
    // not written; an element not listed leaves the colour at -1.
    if (i > 0 && perValue && perValue->Count() >= i) {
        switch (sub) {
        case 0:
        case kCgSubPartFore:
            colour = series->GetForeColor(i, false);
            flags |= static_cast<uint8_t>(series->GetColorFlags(i) | kStdValueForeFlags);
            break;
        case kCgSubPartBack:
            colour = series->GetBackColor(i);
            break;
        case kCgSubPartExtra:
            colour = series->GetExtraColor(i);
            break;
        case kCgSubPartTextBack:
        case kCgSubPartTextBack2:
            colour = series->GetTextBackColor(i);
            flags |= kStdColourFill;
            break;
        default:
            break;
        }
    } else {
        switch (sub) {
        case 0:
        case kCgSubPartFore:
        case kCgSubPartBack:
        case kCgSubPartExtra: {
            // The series-wide fore, back and extra colours as the base answers them.
            TGSel only;
            // The new part carries the element but no index, so the base treats it as a question
            // about the series. An element of 0 is turned into the fore colour first.
            only.element = sub == 0 ? kCgSubPartFore : sub;
            TempRef<TValue> code(only.NewValue());
            colour = CGDisplayer::GetColor(code.Get(), where, &flags);
            break;
        }
        case kCgSubPartTextBack:
        case kCgSubPartTextBack2:
            // Unlike the base, the label background names its field.
            if (where) *where = &series->CommonProperties().textBackColor;
            colour = series->CommonProperties().textBackColor;
            flags |= kStdColourFill;
            break;
        default:
            if (ioFlags) *ioFlags = kStdColourFixed;
            return 0;
        }
    }
    // A negative colour means that none is set. The flags still go back, but without
    // kStdColourStored, which is how a caller tells the two cases apart.
    if (colour < 0) {
        if (ioFlags) *ioFlags = flags;
        return -1;
    }
    if (ioFlags) *ioFlags = static_cast<uint8_t>(flags | kStdColourStored);
    return colour;
}

void CGStdDisplayer::SetColor(int16_t colour, uint8_t flags, const TValue* part) {
    bool coded = false;
    const TGSel sel = PartOf(part, &coded);
    CGSeries* series = Series();
    if (!coded || sel.index == 0 || !series) return CGDisplayer::SetColor(colour, flags, part);
    const int32_t i = sel.index;
    // Differs from GetColor in one point: flags of 0 also select the fore colour, so only nonzero
    // flags without the fill bit lead to the back colour.
    const uint32_t sub =
        sel.element ? sel.element : (flags == 0 || (flags & kStdColourFill) ? 0 : kCgSubPartBack);
    series->CheckXDataLists(i);
    switch (sub) {
    case 0:
    case kCgSubPartFore:
        // Replaces the two style bits with the caller's and keeps the rest of the value's flags.
        // Stored flags 0x17 and caller flags 0x88 give 0x13 | 0x08 = 0x1B.
        series->SetForeColor(i, colour,
                             static_cast<uint8_t>((series->GetColorFlags(i) & kStdValueStyleKeep) |
                                                  (flags & kStdCallerStyleBits)));
        break;
    case kCgSubPartBack:
        series->SetBackColor(i, colour);
        break;
    case kCgSubPartExtra:
        series->SetExtraColor(i, colour);
        break;
    case kCgSubPartTextBack:
    case kCgSubPartTextBack2:
        series->SetTextBackColor(i, colour);
        break;
    default:
        break;
    }
}

// ---- properties ----

int32_t CGStdGetListFormula(CGDisplayer* d, uint32_t listTag, TValue* out,
                            const TValue* parameter) {
    CGSeries* series = d->Series();
    CGValueList* list = series ? series->ValueList(listTag) : nullptr;
    if (!list) return kCgNotOffered;
    return list->GetFormulaText(out, parameter);
}

int32_t CGStdSetListFormula(CGDisplayer* d, uint32_t listTag, const TValue* value,
                            const TValue* parameter) {
    CGSeries* series = d->Series();
    CGValueList* list = series ? series->GetValueList(listTag, true) : nullptr;
    if (!list) return kCgNotOffered;
    return CGSetFormulaText(series->Contents(), value, parameter, list->Formula(), series, listTag);
}

// Handled tells whether the tag belongs here. When it is false the returned 0 means nothing and
// the caller must ask its base. A known tag without a series is handled and answered with
// kCgNotOffered.
int32_t CGStdGetLabelProperty(CGDisplayer* d, uint32_t tag, TValue* out, const TValue* parameter,
                              bool flag, bool* handled) {
    *handled = true;
    CGSeries* series = d->Series();
    switch (tag) {
    case kPropCgLabelPlacement:
        if (!series) return kCgNotOffered;
        return CGGetPropLabelPos(series->Contents(), d->Class()->tag, out, series->LabelPlacement(),
                                 flag);
    case kPropCgLabelContent: {
        if (!series) return kCgNotOffered;
        CGType* type = TypeOfSeries(series);
        return CGGetPropLabelKind(d, out, series->LabelKind(), type && type->IsCategoryChart(),
                                  flag);
    }
    case kPropCgSpiderLegPlacement: {
        if (!series) return kCgNotOffered;
        bool coded = false;
        const TGSel sel = PartOf(parameter, &coded);
        // The word of a leg also holds other bits, so it is masked before it is read as a label
        // position. Without a coded part, index 0 is used.
        uint32_t code = series->GetSpiderLegsPos(coded ? sel.index : 0, true) & kDispLabelBits;
        if (out) ReadPropValueLabelPos(out, &code, true);
        return 0;
    }
    default:
        *handled = false;
        return 0;
    }
}

// Uses the same handled rule as the getter. A value that is null or cannot be read is refused
// before the series is touched.
int32_t CGStdSetLabelProperty(CGDisplayer* d, uint32_t tag, const TValue* value,
                              const TValue* parameter, bool* handled) {
    *handled = true;
    CGSeries* series = d->Series();
    uint32_t code = 0;
    switch (tag) {
    case kPropCgLabelPlacement: {
        if (!series) return kCgNotOffered;
        if (!value || !ReadPropValueLabelPos(const_cast<TValue*>(value), &code, false))
            return kStatusStdNotUnderstood;
        const uint32_t before = series->LabelPlacement();
        series->SetLabelPlacement(code);
        // Compares what the series holds afterwards, not what was asked for, so a setting it did
        // not take on is not reported as a change.
        return series->LabelPlacement() != before ? kCgChanged : 0;
    }
    case kPropCgLabelContent: {
        if (!series) return kCgNotOffered;
        if (!value || !ReadPropValueLabelKind(const_cast<TValue*>(value), &code, false))
            return kStatusStdNotUnderstood;
        const uint32_t before = series->LabelKind();
        series->SetLabelKind(code);
        if (series->LabelKind() == before) return 0;
        // The labels show something else: the lists are read again for every axis.
        series->SetAllDirty();
        return kCgChanged;
    }
    case kPropCgSpiderLegPlacement: {
        if (!series) return kCgNotOffered;
        if (!value || !ReadPropValueLabelPos(const_cast<TValue*>(value), &code, false))
            return kStatusStdNotUnderstood;
        bool coded = false;
        const TGSel sel = PartOf(parameter, &coded);
        const int32_t i = coded ? sel.index : 0;
        const uint32_t word = series->GetSpiderLegsPos(i, true);
        // Writes back the other bits of the leg's word unchanged and replaces only the label
        // position. Unlike the two cases above, it reports a change without comparing.
        series->SetSpiderLegsPos(i, (word & ~kDispLabelBits) | (code & kDispLabelBits));
        return kCgChanged;
    }
    default:
        *handled = false;
        return 0;
    }
}

int32_t CGStdDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    switch (tag) {
    case kPropCgDispOption1:
    case kPropCgDispOption2:
    case kPropCgDispOption3:
    case kPropCgDispOption4: {
        // The division binds tighter than the shift: a tag 0x20 above the first shifts by 2 and
        // picks the third option. This needs tags 0x10 apart and option bits that follow one
        // another.
        const uint32_t bit = kDispOption1 << (tag - kPropCgDispOption1) / 0x10;
        if (out) out->Set(kTypeBoolean, (Features() & bit) ? 1u : 0u);
        return 0;
    }
    case kListTagSeriesY:
    case kListTagLabelTexts:
        return CGStdGetListFormula(this, tag, out, parameter);
    default:
        break;
    }
    bool handled = false;
    const int32_t answer = CGStdGetLabelProperty(this, tag, out, parameter, flag, &handled);
    return handled ? answer : CGDisplayer::GetProperty(tag, out, parameter, flag);
}

int32_t CGStdDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    case kPropCgDispOption1:
    case kPropCgDispOption2:
    case kPropCgDispOption3:
    case kPropCgDispOption4: {
        bool on = false;
        if (!value) return kStatusStdNotUnderstood;
        ReadPropValueBoolean(value, &on);
        const uint32_t bit = kDispOption1 << (tag - kPropCgDispOption1) / 0x10;
        const uint32_t features = Features();
        uint32_t after = features;
        // Option 4 is switched by itself and leaves the other three alone.
        if (tag == kPropCgDispOption4) {
            after = on ? features | bit : features & ~bit;
        } else {
            // One of the first three is on only while it is the only option set.
            const bool isOn = (features & kStdOptionBits) == bit;
            // Clears all four option bits before setting the new one, so choosing one of the first
            // three also switches option 4 off.
            if (on && !isOn) after = (features & ~kStdOptionBits) | bit;
            if (!on && isOn) after = features & ~bit;
        }
        // Setting what is already set leaves the features alone and answers 0, so the caller sees
        // no change.
        if (after == features) return 0;
        SetFeatures(after);
        return kCgChanged;
    }
    case kListTagSeriesY:
    case kListTagLabelTexts:
        return CGStdSetListFormula(this, tag, value, parameter);
    default:
        break;
    }
    bool handled = false;
    // Label tags are tried only after the options and list formulas, and the base is asked last,
    // so a tag known here does not reach it.
    const int32_t answer = CGStdSetLabelProperty(this, tag, value, parameter, &handled);
    return handled ? answer : CGDisplayer::SetProperty(tag, value, parameter);
}
