/*
 * Lays out an alert's views from a table of signed bytes: an icon and a second element on the
 * left, the message text beside them, and a row of parts along the bottom. LayoutSelf finds the
 * view for each part, asks for its size and leaves the arithmetic to TAlertArrangement, where
 * Measure works out the sizes and Place then fixes the row against the total height. A query ends
 * after Measure; a real pass goes on to resize the views. ArrangeAlert runs both in turn for a
 * whole alert.
 */
#include "ui/layouts/alert_layout.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/layout/layout_interfaces.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

TClass CAlertLayout::sClass(kCAlertLayoutClassTag, kCLayoutClassTag, 0,
                            &CAlertLayout::RegisterClass);

namespace {

constexpr uint32_t kElemAlertOwner = 0x3C037;
constexpr uint32_t kElemAlertResSpec = 0x6D81A;
constexpr uint32_t kTypeAlertResSpecPtr = 0x1F7050;
// Where the row entries start in the metrics, and the number of entries they hold.
constexpr int32_t kMetricEntryCount = 15;
// Entry k takes two bytes, a part number at 16 + 2k and its flags in the next, so entry 2 is at 20
// and 21.
constexpr int32_t kMetricFirstEntry = 16;
constexpr uint8_t kAlertPlacementMask = 0x0F;
// The classes that name the left column's parts when their views have no tag.
constexpr uint32_t kIconViewClass = 0x196842;

CObject* MakeAlertLayout(uintptr_t owner, uintptr_t spec) {
    return new CAlertLayout(reinterpret_cast<const CObject*>(owner),
                            reinterpret_cast<const TResSpec*>(spec));
}

// The part a view of an alert plays, or -1.
int32_t PartOf(CView* view) {
    // A view's own tag goes before its class: a tagged view that matches no part is left out, even
    // if its class would match.
    const uint32_t tag = view->Tag() ? view->Tag() : view->ClassTag();
    for (int32_t p = 0; p < kAlertPartCount; ++p)
        if (kAlertPartTags[p] == tag) return p;
    // The loop compares class tags exactly; this also accepts untagged views of classes derived
    // from the icon view.
    if (!view->Tag() && view->IsA(kIconViewClass)) return kAlertPartIcon;
    return -1;
}

// A constraint {kind, value} of the layout interfaces as a request's axis.
void AxisFromConstraint(int8_t kind, float value, uint8_t* outKind, Fixed* min, Fixed* max,
                        Fixed* desired) {
    // A negative value becomes zero. Fields that a case does not set keep what the request already
    // holds.
    const Fixed v = LayoutFloatToFixed(std::max(value, 0.0f));
    switch (kind) {
    case Sorvex::kLayoutExactly:
        *outKind = kLayoutPBFixed;
        *desired = v;
        break;
    case kLayoutPreferredConstraint:
        *outKind = kLayoutPBPreferred;
        *desired = v;
        break;
    case Sorvex::kLayoutAtMost:
        *outKind = kLayoutPBFree;
        *max = v;
        *desired = v;
        break;
    case Sorvex::kLayoutAtLeast:
        *outKind = kLayoutPBFree;
        *min = v;
        break;
    default:
        *outKind = kLayoutPBFree;
        break;
    }
}

} // namespace

// ---- the arrangement ----

float TAlertArrangement::Round(float x) const {
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    return rounding ? std::floor(x + 0.5f) : x;
}

int32_t TAlertArrangement::EntryCount() const {
    // A negative count, which TakeMetrics lets through, means no entries.
    return std::clamp<int32_t>(metrics[kMetricEntryCount], 0, kAlertMostRowEntries);
}

// Row parts leave here with y counted from the bottom edge, because the height is not known until
// the text is measured. The sizes of all present parts but the text must be set before the call.
// Widths and edges are changed in place, so a second call needs fresh parts.
void TAlertArrangement::Measure(int8_t kindH, float sizeH, int8_t kindV, float sizeV,
                                const TMeasureText& measureText) {
    const auto m = [this](int32_t i) {
        return static_cast<float>(metrics[static_cast<size_t>(i)]);
    };
    resultWidth = resultHeight = columnRight = 0;

    // The left column: the icon over the second element, both centred on one line.
    float leftHeight = 0;
    TPart& icon = parts[kAlertPartIcon];
    TPart& second = parts[kAlertPartSecond];
    const float iconWidth = icon.present ? icon.width : 0;
    const float secondWidth = second.present ? second.width : 0;
    if (iconWidth > 0 || secondWidth > 0) {
        // The part that needs more room sets the line. With margins 10 and 5 and widths 32 and 50,
        // the centres would be 26 and 30; 30 wins, so the icon starts at 14 and the second element
        // at 5.
        const float centre = std::max(m(1) + iconWidth / 2, m(2) + secondWidth / 2);
        leftHeight = m(4);
        if (icon.present) {
            icon.x0 = Round(centre - icon.width / 2);
            icon.y0 = leftHeight;
            icon.x1 = icon.x0 + icon.width;
            icon.y1 = icon.y0 + icon.height;
            // leftHeight is the running bottom of the column. The gap m(11) stays in it when there
            // is no second element, and then serves as the space under the icon.
            leftHeight = m(11) + icon.height + leftHeight;
            columnRight = m(9) + icon.x1;
        }
        if (second.present) {
            second.x0 = Round(centre - second.width / 2);
            second.y0 = leftHeight;
            second.x1 = second.x0 + second.width;
            second.y1 = second.y0 + second.height;
            leftHeight = m(8) + second.height + leftHeight;
            columnRight = std::max(columnRight, m(10) + second.x1);
        }
    } else {
        columnRight = m(0);
    }

    // The row, its y measured upward from the bottom edge (negative values).
    float rowWidth = m(5) + columnRight;
    // The highest point of the row so far; higher means more negative, hence the min calls below.
    float rowTop = -m(7);
    int32_t columns = 0;
    TPart* previous = nullptr;
    for (int32_t k = 0; k < EntryCount(); ++k) {
        const int8_t element = metrics[static_cast<size_t>(kMetricFirstEntry + 2 * k)];
        // A negative part number ends the list early, while one that is too large is just skipped.
        // Place repeats these tests so that both walks see the same parts.
        if (element < 0) break;
        if (element > kAlertPartCount - 1 - kAlertPartFirstRow) continue;
        TPart& part = parts[static_cast<size_t>(element + kAlertPartFirstRow)];
        // An absent part does not become previous, so an entry stacked above it goes on the last
        // present part instead.
        if (!part.present) continue;
        const auto flags =
            static_cast<uint8_t>(metrics[static_cast<size_t>(kMetricFirstEntry + 2 * k + 1)]);
        const uint8_t placement = flags & kAlertPlacementMask;
        part.y1 = -m(7);
        // With m(7) = 10, m(14) = 6 and a previous part 20 high, that part spans -30 to -10 and
        // this one ends at -36.
        if (placement == kAlertRowAbovePrevious && previous) {
            part.y1 = previous->y0 - m(14);
            // A stack is as wide as its wider part, so the row grows by the excess alone: 80 above
            // 60 adds 20. Place copies the previous part's edges to the upper one, so the width
            // has to be raised on the previous part.
            if (part.width > previous->width) {
                rowWidth += part.width - previous->width;
                previous->width = part.width;
            }
        } else {
            ++columns;
            rowWidth += part.width;
            // The lower of the two is moved up by half the difference. A part 14 high beside one
            // of 20 ends 3 higher than the row's bottom; if the previous part is the one of 14,
            // shift is -3 and moves it instead.
            if ((flags & kAlertRowCentred) && previous) {
                const float common = std::max(part.height, previous->height);
                part.y1 = -m(7) - Round((common - part.height) / 2);
                const float shift = Round((previous->height - common) / 2);
                previous->y0 += shift;
                previous->y1 += shift;
                // The shift may have lifted the previous part above the top it was counted with.
                rowTop = std::min(rowTop, previous->y0);
            }
        }
        part.y0 = part.y1 - part.height;
        rowTop = std::min(rowTop, part.y0);
        previous = &part;
    }
    // Stacked parts open no column and so add no gap: three columns have two gaps.
    if (columns > 0) rowWidth += static_cast<float>(columns - 1) * m(13);

    // The message text: right of the left column, above the row.
    rowTop -= m(12);
    float textBottom = 0;
    TPart& text = parts[kAlertPartText];
    if (text.present) {
        text.x0 = columnRight;
        text.y0 = m(3);
        // A constraint kind outside 2 to 5 is not passed on: the text is then asked with kind 1
        // and size 0.
        int8_t textKindH = 1, textKindV = 1;
        float width = 0, height = 0;
        if (kindH >= 2 && kindH <= 5) {
            // A preferred width gives way to the row. With a row of 300, a preference of 250,
            // columnRight 60 and m(5) = 10, the text gets 230. The other kinds keep their size
            // even if the row is wider.
            const float w = kindH == kLayoutPreferredConstraint ? std::max(rowWidth, sizeH) : sizeH;
            textKindH = kindH;
            width = std::max(0.0f, w - columnRight - m(5));
        }
        if (kindV >= 2 && kindV <= 5) {
            const float h =
                kindV == kLayoutPreferredConstraint ? std::max(leftHeight, sizeV) : sizeV;
            textKindV = kindV;
            // rowTop is negative, so adding it takes the row's height off the room for the text.
            height = std::max(0.0f, h - m(3) + rowTop);
        }
        float tw = 0, th = 0;
        // Without a measuring function the text gets zero width and height.
        if (measureText) measureText(textKindH, width, textKindV, height, &tw, &th);
        text.width = tw;
        text.height = th;
        text.x1 = text.x0 + tw;
        text.y1 = text.y0 + th;
        textBottom = text.y1;
        // The text can widen the alert beyond its row but not narrow it.
        rowWidth = std::max(rowWidth, m(5) + columnRight + tw);
    }
    resultWidth = rowWidth;
    // Text and row stack, while the left column stands beside both. With the text ending at 60 and
    // rowTop at -38 the height is 98, or that of the left column if it is greater.
    resultHeight = std::max(textBottom - rowTop, leftHeight);
    // An exact size is the size, even when the text answered less than the room it was given:
    // the row then keeps to the bottom edge.
    if (kindH == Sorvex::kLayoutExactly) resultWidth = sizeH;
    if (kindV == Sorvex::kLayoutExactly) resultHeight = sizeV;
}

// Runs once after Measure, whose resultWidth, resultHeight and columnRight it uses; a second run
// would add the height to the row again. The left column and the text already have their final
// edges.
void TAlertArrangement::Place() {
    if (EntryCount() <= 0) return;
    const float m13 = metrics[13];
    float left = columnRight;
    float right = resultWidth - metrics[6];
    TPart* previous = nullptr;
    for (int32_t k = 0; k < EntryCount(); ++k) {
        const int8_t element = metrics[static_cast<size_t>(kMetricFirstEntry + 2 * k)];
        if (element < 0) break;
        if (element > kAlertPartCount - 1 - kAlertPartFirstRow) continue;
        TPart& part = parts[static_cast<size_t>(element + kAlertPartFirstRow)];
        if (!part.present) continue;
        const uint8_t placement =
            static_cast<uint8_t>(metrics[static_cast<size_t>(kMetricFirstEntry + 2 * k + 1)]) &
            kAlertPlacementMask;
        // From bottom-based to top-based y: in an alert 98 high, a bottom edge of -10 becomes 88.
        part.y0 += resultHeight;
        part.y1 += resultHeight;
        // Entries from the right fill inward, so the first one listed is the outermost. With right
        // at 290 and m13 = 8, a part 80 wide spans 210 to 290 and the next one ends at 202.
        if (placement == kAlertRowFromRight) {
            part.x1 = right;
            part.x0 = right - part.width;
            right = part.x0 - m13;
        } else if (placement == kAlertRowAbovePrevious && previous) {
            // Takes both edges of the part below, so a narrower upper part is stretched to the
            // same width.
            part.x0 = previous->x0;
            part.x1 = previous->x1;
        } else if (placement == kAlertRowFromLeft || placement == kAlertRowAbovePrevious) {
            // An entry to be stacked with nothing before it lands here, as Measure counted it as a
            // column of its own.
            part.x0 = left;
            part.x1 = left + part.width;
            left = part.x1 + m13;
        }
        previous = &part;
    }
}

// ---- the layout ----

void CAlertLayout::RegisterClass() {
    // Without a constructor list there is nowhere to register the maker, and the class does
    // without one.
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kAlertLayoutConstructorTag, &MakeAlertLayout);
    // The parameters are added in the order in which MakeAlertLayout takes them: owner, then
    // resource spec.
    gConstructorList->AddParameter(maker, kElemAlertOwner, kTypeObjectPtr, 0x02, sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kElemAlertResSpec, kTypeAlertResSpecPtr, 0, sizeof(void*),
                                   0);
}

CAlertLayout::CAlertLayout(const CObject* owner, const TResSpec* spec) : CLayout(owner) {
    RItem resource;
    // A null spec or one with id 0 selects the default metrics.
    if (spec && spec->id)
        resource.New(kResTypeAlertLayout, *spec);
    else
        resource.New(kResTypeAlertLayout, kAlertLayoutMetricsId, nullptr);
    if (resource.IsEmpty()) ThrowError(kStatusBadParameter);
    // Extra bytes of a longer resource are ignored; those missing from a shorter one stay zero in
    // TakeMetrics.
    const int32_t size = std::min(resource.Size(), kAlertMetricsSize);
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
    if (!bytes.empty()) {
        THandle at;
        resource.Lock(&at, false);
        // Copied out so that the resource can be unlocked before the metrics are used.
        std::memcpy(bytes.data(), at.Lock(), bytes.size());
        resource.Unlock(&at);
    }
    TakeMetrics(bytes.data(), size);
}

CAlertLayout::CAlertLayout(const CObject* owner, const std::array<int8_t, kAlertMetricsSize>& m)
    : CLayout(owner) {
    TakeMetrics(reinterpret_cast<const uint8_t*>(m.data()), kAlertMetricsSize);
}

void CAlertLayout::TakeMetrics(const uint8_t* bytes, int32_t size) {
    metrics.fill(0);
    // The bytes are taken as signed, so a metric ranges from -128 to 127.
    for (int32_t i = 0; i < size && i < kAlertMetricsSize; ++i)
        metrics[static_cast<size_t>(i)] = static_cast<int8_t>(bytes[i]);
    metrics[kMetricEntryCount] =
        std::min<int8_t>(metrics[kMetricEntryCount], static_cast<int8_t>(kAlertMostRowEntries));
}

void CAlertLayout::LayoutSelf(CView* view, TLayoutPB* pb) {
    TLayouter* layouter = pb->layouter;
    // Sub-views are measured and moved through the layouter, so without one the request is left
    // untouched.
    if (!layouter) return;
    TAlertArrangement arrangement;
    arrangement.metrics = metrics;
    arrangement.rounding = view->RoundsToPixels();
    CView* views[kAlertPartCount] = {};
    // The parts: the first view not hidden nor left out of layout that plays each.
    TViewIterator* it = view->SubViews(0, nullptr);
    CView* sub = nullptr;
    try {
        while (it && it->PlusPlus(&sub)) {
            if ((sub->ViewFlags() & kViewHidden) || sub->IgnoreForLayout()) continue;
            const int32_t p = PartOf(sub);
            // The first view to claim a part keeps it; later ones are neither measured nor moved.
            if (p < 0 || views[p]) continue;
            views[p] = sub;
            TAlertArrangement::TPart& part = arrangement.parts[static_cast<size_t>(p)];
            part.present = true;
            // The text is marked present only after its view is stored, so the callback below has
            // a view whenever Measure calls it.
            if (p == kAlertPartText) continue; // measured against the room left for it
            TLayoutPB request;
            request.query = 1;
            layouter->DesiredSize(sub, &request);
            part.width = LayoutFixedToFloat(request.desired.x);
            part.height = LayoutFixedToFloat(request.desired.y);
        }
    } catch (...) {
        if (it) it->Release();
        throw;
    }
    if (it) it->Release();

    // A measuring request keeps its constraints; a real pass lays out at the size given.
    int8_t kindH = Sorvex::kLayoutExactly, kindV = Sorvex::kLayoutExactly;
    // An axis that is not fixed uses the view's current size in a real pass.
    float sizeH = LayoutFixedToFloat(pb->kindX == kLayoutPBFixed ? pb->desired.x : view->Size().x);
    float sizeV = LayoutFixedToFloat(pb->kindY == kLayoutPBFixed ? pb->desired.y : view->Size().y);
    // For a query these constraints replace the exact sizes set above.
    if (pb->query) {
        const TLayoutConstraint x =
            LayoutConstraintOf(pb->kindX, pb->min.x, pb->max.x, pb->desired.x);
        const TLayoutConstraint y =
            LayoutConstraintOf(pb->kindY, pb->min.y, pb->max.y, pb->desired.y);
        kindH = x.kind, sizeH = x.value, kindV = y.kind, sizeV = y.value;
    }
    CView* textView = views[kAlertPartText];
    arrangement.Measure(kindH, sizeH, kindV, sizeV,
                        [&](int8_t kh, float w, int8_t kv, float h, float* ow, float* oh) {
                            // The text wraps to the room it is given, whatever its frame.
                            TLayoutPB request;
                            request.query = 1;
                            request.flags = kLayoutPBVaryWidth | kLayoutPBVaryHeight;
                            AxisFromConstraint(kh, w, &request.kindX, &request.min.x,
                                               &request.max.x, &request.desired.x);
                            AxisFromConstraint(kv, h, &request.kindY, &request.min.y,
                                               &request.max.y, &request.desired.y);
                            layouter->DesiredSize(textView, &request);
                            *ow = LayoutFixedToFloat(request.desired.x);
                            *oh = LayoutFixedToFloat(request.desired.y);
                            // The textHeight hook can raise the answered height but not lower it,
                            // and is asked only when the width is constrained and above zero.
                            if (textHeight && request.kindX != kLayoutPBFree && w > 0)
                                *oh = std::max(*oh, textHeight(textView, w));
                        });
    // A fixed axis keeps the caller's value; the others report the measured size.
    if (pb->kindX != kLayoutPBFixed) pb->desired.x = LayoutFloatToFixed(arrangement.resultWidth);
    if (pb->kindY != kLayoutPBFixed) pb->desired.y = LayoutFloatToFixed(arrangement.resultHeight);
    // A query stops here, before any sub-view is moved.
    if (pb->query) return;
    arrangement.Place();
    for (int32_t p = 0; p < kAlertPartCount; ++p) {
        if (!views[p]) continue;
        const TAlertArrangement::TPart& part = arrangement.parts[static_cast<size_t>(p)];
        layouter->Resize(views[p], LayoutFloatToFixed(part.x0), LayoutFloatToFixed(part.y0),
                         LayoutFloatToFixed(part.x1), LayoutFloatToFixed(part.y1), 0);
    }
}

void CAlertLayout::ArrangeAlert(CView* alert) {
    if (!alert) ThrowError(kStatusMissing);
    // Any other kind of layout is replaced by an alert layout with the default metrics, whose
    // constructor throws if that resource is missing.
    if (!CObject::IsA(alert->Layout(), kCAlertLayoutClassTag)) {
        TempRef<CAlertLayout> layout(
            new CAlertLayout(nullptr, static_cast<const TResSpec*>(nullptr)));
        alert->SetLayout(layout.Get());
    }
    auto* layout = static_cast<CAlertLayout*>(alert->Layout());
    // The layout sees the alert's inner size (a window's frame adds its border and caption).
    TempRef<Sorvex::ILayoutElement> element(
        static_cast<Sorvex::ILayoutElement*>(alert->AcquireInterface(Sorvex::IID_ILayoutElement)));
    // Without a layout element both conversions return the size unchanged, so inner and outer are
    // the same.
    const auto toInner = [&](const TPoint& outer) {
        if (!element) return outer;
        const Sorvex::TLayoutPoint in = element->TransformSize(
            {LayoutFixedToFloat(outer.x), LayoutFixedToFloat(outer.y)}, false);
        return TPoint(LayoutFloatToFixed(in.x), LayoutFloatToFixed(in.y));
    };
    const auto toOuter = [&](const TPoint& inner) {
        if (!element) return inner;
        const Sorvex::TLayoutPoint out = element->TransformSize(
            {LayoutFixedToFloat(inner.x), LayoutFixedToFloat(inner.y)}, true);
        return TPoint(LayoutFloatToFixed(out.x), LayoutFloatToFixed(out.y));
    };
    const TPoint made = toInner(alert->Size());
    // Measured at the width it has (wider when its row needs it), then laid out at that size.
    TLayoutPB measure;
    // Preferred rather than fixed, so that the row can widen the alert: one made 300 wide whose
    // row needs 340 measures 340.
    measure.kindX = kLayoutPBPreferred;
    measure.desired.x = made.x;
    measure.query = 1;
    {
        // The block ends the measuring pass before the second layouter starts. FinishLayout is
        // called on the exception path too, so the started pass is closed either way.
        TLayouter measuring;
        measuring.StartLayout(alert);
        measure.layouter = &measuring;
        try {
            layout->LayoutSelf(alert, &measure);
        } catch (...) {
            measuring.FinishLayout(false, 0);
            throw;
        }
        measuring.FinishLayout(false, 0);
    }
    // A short text leaves the alert as wide as it was made.
    const TPoint size = toOuter(TPoint(std::max(measure.desired.x, made.x), measure.desired.y));
    // The alert gets its new size before the sub-views are placed, as a real pass may read the
    // view's own size.
    alert->SetSizeDirect(size);
    TLayoutPB place;
    // Both axes are fixed now, so this pass places the parts and leaves the size as decided.
    place.kindX = place.kindY = kLayoutPBFixed;
    place.desired = size;
    TLayouter layouter;
    layouter.Layout(alert, &place, 0);
}
