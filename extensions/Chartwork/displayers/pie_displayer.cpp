#include "extensions/Chartwork/displayers/pie_displayer.h"

#include "core/persistence/cluster.h"
#include "extensions/Chartwork/displayers/std_displayer.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/matrix.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/prop_readers.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/pie_type.h"
#include "extensions/Chartwork/types/scaler.h"
#include "graphics/focus/focus_interfaces.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr uint32_t kParamPieOwner = 0x3C037;
constexpr uint32_t kParamPieContents = 0x16A8817;
constexpr uint32_t kPieContentsRef = 0x16A8852;
constexpr uint32_t kFieldPiePullOutList = 0x16B3035;
constexpr uint32_t kPieValueListRef = 0x16C1052;
// Geometry kind 5, kept through an invalidation, every label position.
constexpr uint32_t kPieClearedFeatures = 0x4000;
constexpr uint32_t kPieNewFeatures = 0x01F0B000;
// Values are read through the chart's axis as their amounts, without filled-in values; the
// segment geometry for the tracker and the cached points leaves the continuation on.
constexpr uint16_t kPieDrawAcceptance = 0x3400;
constexpr uint16_t kPieSegmentAcceptance = 0x3200;
// The least share a slice takes of the sum, and the slice every value takes of a zero sum.
constexpr double kPieMinShare = 0.000001;
constexpr double kPieZeroSumSlice = 1.0;
constexpr double kPieFullTurn = 360.0;
// Draw flags: a far face in the back pass (fill, frame, cull, pattern removed, arc framed
// apart), the quick form while hit testing, a near face in the front pass, a side face that
// may be culled, a side face always drawn (fill without frame, pattern removed).
constexpr uint32_t kPieBackFaceFlags = 0x4D0C1;
constexpr uint32_t kPieQuickBackFlags = 0xC1;
constexpr uint32_t kPieFrontFlags = 0x41;
constexpr uint32_t kPieSideCulledFlags = 0x450C1;
constexpr uint32_t kPieSideFlags = 0x47001;
// The kinds of side faces: offered culled first; the orientation bit.
constexpr uint16_t kPieRectCulled = 0x1;
constexpr uint16_t kPieRectTurned = 0x8;
constexpr uint16_t kPieRectEnd = kPieRectCulled | kPieRectTurned;
constexpr uint16_t kPieRectStart = kPieRectCulled;
constexpr uint16_t kPieRectCritical = 0;
// The depth of a series' cylinder in full 3D per unit of its thickness factor, and the eye's
// distance standing in for a flat view.
constexpr double kPieDepthPerThickness = -50.0;
constexpr double kPieFlatEyeZ = 1000000.0;
constexpr uint16_t kPieModesWithDepth = kDisplay2DDepth | kDisplay3DOneLayer | kDisplay3D;

CObject* MakeStoredPieDisplayer(const RItem& item, TClassInstanceSize size) {
    return new CGPieDisplayer(item, size);
}
CObject* MakePieDisplayer(uintptr_t owner, uintptr_t contents) {
    return new CGPieDisplayer(reinterpret_cast<CObject*>(owner),
                              reinterpret_cast<CGContents*>(contents));
}

TGVector Plus(const TGVector& a, const TGVector& b) {
    TGVector r;
    return r.Sum(a, b);
}
TGVector Minus(const TGVector& a, const TGVector& b) {
    TGVector r;
    return r.Dif(a, b);
}
TGVector Scaled(const TGVector& v, double s) {
    return TGVector{v.x * s, v.y * s, v.z * s};
}

// (r, 0, 0) turned by the angle about z.
TGVector Rim(double r, double degrees) {
    TGMatrix m;
    m.SetRotZ(degrees);
    TGVector v{r, 0, 0};
    v.Rotate(&m);
    return v;
}

CGPie* PieOf(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? dynamic_cast<CGPie*>(contents->GetType()) : nullptr;
}

uint16_t ModeOf(const CGSeries* series) {
    CGContents* contents = series ? series->Contents() : nullptr;
    return contents ? contents->DisplayFlags() : 0;
}

bool HitFound(CGFocus* focus) {
    if (!focus->HitTesting() || !focus->UnderlyingFocus()) return false;
    TempRef<Sorvex::IFocusHitTest> hits;
    return hits.AcquireFrom(focus->UnderlyingFocus(), Sorvex::kIID_IFocusHitTest) && hits->HasHit();
}

} // namespace

// One side face of the cylinder: a quadrilateral between the two face centres and two rim
// points, its kind, colour and distance from the eye.
struct T3DRect {
    TGVector corner[4];
    uint16_t kind = 0;
    int16_t colour = 0;
    double distance = 0;
};

// What one drawing keeps: the critical rim points and angles of the two faces, whether the
// back pass drew each face, the side faces collected, the depth and the pull-out the
// critical points were found for.
struct TGPieTemp {
    TGVector critical[2][2];
    double criticalAngle[2][2] = {};
    bool criticalKnown[2] = {};
    bool faceDrawn[2] = {};
    std::vector<T3DRect>* rects = nullptr;
    TGVector depth;
    double lastPullOut = std::numeric_limits<double>::quiet_NaN();
};

TClass CGPieDisplayer::sClass(kCGPieDisplayerClassTag, kCGDisplayerClassTag, 0,
                              &CGPieDisplayer::RegisterClass);

void CGPieDisplayer::RegisterClass() {
    const int32_t maker = RegisterMaker(kCGPieDisplayerClassTag, &MakePieDisplayer);
    gConstructorList->AddParameter(maker, kParamPieOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamPieContents, kPieContentsRef, 0, 4, 0);
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CGPieDisplayer), &MakeStoredPieDisplayer);
    gClassList->AddField(c, kFieldPiePullOutList, kPieValueListRef, kFieldNotOwned,
                         VL_FIELD_OFFSET(CGPieDisplayer, pullOutList));
    gClassList->MarkFieldUncounted(kFieldPiePullOutList);
}

CGPieDisplayer::CGPieDisplayer(const CObject* owner, CGContents* contents)
    : CGDisplayer(owner, contents) {
    SetFeatures((Features() & ~kPieClearedFeatures) | kPieNewFeatures);
    SetCacheRecordSize(static_cast<int16_t>(sizeof(TGVector)));
}

CGPieDisplayer::CGPieDisplayer(const RItem& item, TClassInstanceSize size)
    : CGDisplayer(item, size, static_cast<int16_t>(sizeof(TGVector))) {}

CObject* CGPieDisplayer::Clone(TClonePB* pb) {
    if (CGContents* contents = nullptr; CGStdCloneToMake(pb, &contents))
        pb->result = new CGPieDisplayer(pb->destination, contents);
    CObject* made = CGDisplayer::Clone(pb);
    if (!pb || pb->phase != kClonePassMake) return made;
    if (auto* copy = dynamic_cast<CGPieDisplayer*>(made); copy && copy != this) {
        CMivoDocument* document = CGCloneTargetDocument(pb);
        CMivoDocument::TClonedPiece piece;
        copy->pullOutList =
            document && pullOutList && document->FindClone(pullOutList, nullptr, 1, &piece) != 0
                ? dynamic_cast<CGValueList*>(piece.clone)
                : nullptr;
    }
    return made;
}

void CGPieDisplayer::FlattenExtra(int16_t phase, void* parameterBlock) {
    CGDisplayer::FlattenExtra(phase, parameterBlock);
    // A stored back link holds nothing: the series binds the displayer again.
    if (phase == kFlattenReadExtra) pullOutList = nullptr;
}

void CGPieDisplayer::RegisterCGSeriesProperties(CGSeries* s, bool leaving) {
    CGDisplayer::RegisterCGSeriesProperties(s, leaving);
    pullOutList = s ? s->GetValueList(kListTagPullOut, false) : nullptr;
    if (!pullOutList && s) pullOutList = s->ValueList(kListTagPullOut);
}

void CGPieDisplayer::SetDrawOut(int32_t index, double* distance) {
    if (!pullOutList || !distance) return;
    pullOutList->SetNumAt(index, distance);
    InvalidateVectorsCache();
}

int32_t CGPieDisplayer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    CGSeries* series = Series();
    switch (tag) {
    case kPropCgLabelPlacement: {
        if (!series) return kCgNotOffered;
        // The bare place: a pie offers no choices of its own.
        uint32_t code = series->LabelPlacement();
        if (out) ReadPropValueLabelPos(out, &code, true);
        return 0;
    }
    case kPropCgLabelContent:
        if (!series) return kCgNotOffered;
        return CGGetPropLabelKind(this, out, series->LabelKind(), true, flag);
    case kListTagSeriesY:
    case kListTagLabelTexts:
    case kListTagPullOut:
        return CGStdGetListFormula(this, tag, out, parameter);
    default: {
        bool handled = false;
        const int32_t answer = CGStdGetLabelProperty(this, tag, out, parameter, flag, &handled);
        return handled ? answer : CGDisplayer::GetProperty(tag, out, parameter, flag);
    }
    }
}

int32_t CGPieDisplayer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    switch (tag) {
    case kListTagSeriesY:
    case kListTagLabelTexts:
    case kListTagPullOut:
        return CGStdSetListFormula(this, tag, value, parameter);
    default: {
        // The place, the content and the legs are kept in the series as for every displayer.
        bool handled = false;
        const int32_t answer = CGStdSetLabelProperty(this, tag, value, parameter, &handled);
        return handled ? answer : CGDisplayer::SetProperty(tag, value, parameter);
    }
    }
}

double CgPullOutOf(CGValueList* list, int32_t index) {
    // Only a distance the segment was given pulls it out: the list's implicit values (its
    // kind numbers the values) are no distances.
    double p = 0;
    if (!list || !list->GetDirectNumAt(index, &p, 0) || !std::isfinite(p)) return 0;
    return std::min(p, kCgPieMaxPullOut);
}

double CGPieDisplayer::PullOutAt(int32_t index) {
    return CgPullOutOf(pullOutList, index);
}

TGVector CGPieDisplayer::DepthVector() const {
    CGSeries* series = Series();
    const uint16_t mode = ModeOf(series);
    if (mode & kDisplay2DDepth) {
        TGVector move;
        if (CGPie* pie = PieOf(series)) pie->GetXYMove(&move);
        return TGVector{0, move.y * -3, 0};
    }
    if ((mode & kDisplay3D) && series)
        return TGVector{0, 0, kPieDepthPerThickness * series->CommonProperties().relativeSize};
    return TGVector{};
}

bool CGPieDisplayer::SegmentAngles(double* starts, double* ends, int32_t count) {
    CGSeries* series = Series();
    CGValueList* values = ValueList();
    CGPie* pie = PieOf(series);
    if (!values || count < 1) return false;
    CGScaler* axis = pie ? pie->PieAxis() : nullptr;
    if (axis) axis->SetNumAccept(kPieDrawAcceptance);
    double sum = 0;
    if (!values->GetSum(axis, &sum) || !std::isfinite(sum)) return false;
    const double minSlice = sum == 0 ? kPieZeroSumSlice : std::fabs(sum) * kPieMinShare;
    std::vector<double> v(static_cast<size_t>(count), std::numeric_limits<double>::quiet_NaN());
    double total = sum;
    for (int32_t i = 1; i <= count; ++i) {
        double x = 0;
        if (values->GetNumAt(i, &x, axis) != 1 || !std::isfinite(x)) continue;
        if (x < minSlice) {
            total += minSlice;
            x += minSlice;
        }
        v[i - 1] = x;
    }
    if (total <= 0) return false;
    const double degPerUnit = kPieFullTurn / total;
    const double shift = pie ? pie->StartDegrees() : 0;
    int32_t lastPresent = 0;
    for (int32_t i = 1; i <= count; ++i)
        if (!std::isnan(v[i - 1])) lastPresent = i;
    double cumulative = 0, previousEnd = 0;
    for (int32_t i = 1; i <= count; ++i) {
        starts[i - 1] = ends[i - 1] = std::numeric_limits<double>::quiet_NaN();
        if (std::isnan(v[i - 1])) continue;
        cumulative += v[i - 1];
        const double end = i == lastPresent ? kPieFullTurn : cumulative * degPerUnit;
        starts[i - 1] = previousEnd + shift;
        ends[i - 1] = end + shift;
        previousEnd = end;
    }
    return true;
}

void CGPieDisplayer::GetSegment(int32_t index, TGPieSegment* out) {
    if (!out) return;
    out->depth = DepthVector();
    out->radius = kCgPieRadius;
    out->pullOut = PullOutAt(index);
    CGSeries* series = Series();
    CGValueList* values = ValueList();
    CGPie* pie = PieOf(series);
    if (!values) return;
    CGScaler* axis = pie ? pie->PieAxis() : nullptr;
    if (axis) axis->SetNumAccept(kPieSegmentAcceptance);
    double sum = 0;
    if (!values->GetSum(axis, &sum) || !std::isfinite(sum)) return;
    const int32_t n = values->Count();
    // A zero sum counts each numeric value as one.
    const bool ones = sum == 0;
    double before = 0, total = 0, own = 0;
    for (int32_t i = 1; i <= n; ++i) {
        double x = 0;
        if (values->GetNumAt(i, &x, axis) != 1 || !std::isfinite(x)) continue;
        const double amount = ones ? 1.0 : x;
        total += amount;
        if (i < index) before += amount;
        if (i == index) own = amount;
    }
    if (total == 0) return;
    const double shift = pie ? pie->StartDegrees() : 0;
    const double per = kPieFullTurn / (ones ? total : sum);
    out->startAngle = shift + per * before;
    out->endAngle = shift + per * (before + own);
}

void CGPieDisplayer::MakeCacheAt(CGFocus*, int16_t index, void* record) {
    if (!record) return;
    TGPieSegment s;
    s.startAngle = s.endAngle = std::numeric_limits<double>::quiet_NaN();
    GetSegment(index, &s);
    auto* out = static_cast<TGVector*>(record);
    if (std::isnan(s.startAngle)) {
        *out = TGVector{std::numeric_limits<double>::quiet_NaN(), 0, 0};
        return;
    }
    const TGVector outer = Rim(kCgPieRadius + s.pullOut, (s.startAngle + s.endAngle) / 2);
    *out = Minus(outer, Scaled(s.depth, 0.5));
}

void CGPieDisplayer::CoverColours() {
    CGSeries* series = Series();
    CGPie* pie = PieOf(series);
    CGContents* contents = series ? series->Contents() : nullptr;
    CGValueList* values = ValueList();
    if (!pie || !contents || !values) return;
    CDrawStyleList* styles = contents->DrawStyles();
    CMivoDocument* document = contents->ChartDocument();
    CTextStyles* texts = document ? document->TextStyles() : nullptr;
    for (int32_t i = pie->CountCategoryColours() + 1; i <= values->Count(); ++i) {
        // Each new segment gets a colour of its own: the bars' colour of a series is not the
        // colour of each of its values.
        TGColorsAndMore look = TGColorsAndMore::Make(contents, static_cast<int16_t>(i), series);
        if (pie->AddCategoryColour(look) == 0) {
            look.SetColor(styles, 0);
            look.SetTextStyle(texts, 0);
            return;
        }
    }
}

void CGPieDisplayer::DisplaySelf(CGFocus* focus, TValue* part) {
    CGSeries* series = Series();
    CGValueList* values = ValueList();
    CGPie* pie = PieOf(series);
    if (!focus || !series || !values || (pie && !pie->IsSeriesInDisplay(series))) return;
    BuildVectorsCache(focus);
    CGPieFocusFlags(focus);
    CoverColours();
    const int32_t n = values->Count();
    if (n < 1) return;
    std::vector<double> starts(static_cast<size_t>(n)), ends(static_cast<size_t>(n));
    if (!SegmentAngles(starts.data(), ends.data(), n)) return;
    int32_t only = 0;
    if (TGSel sel; part && TGSel::From(part, &sel) && sel.index != 0) only = sel.index;

    const uint16_t mode = ModeOf(series);
    const bool hitTesting = focus->HitTesting();
    const bool onePass =
        !(mode & kPieModesWithDepth) || (focus->CGFocusDoesSorting() && focus->Is3D());
    std::vector<T3DRect> rects;
    TGPieTemp temp;
    temp.depth = DepthVector();
    temp.rects = onePass || hitTesting ? nullptr : &rects;
    for (int pass = onePass ? 1 : 0; pass < 2; ++pass) {
        const bool front = pass == 1;
        if (front && temp.rects) {
            // The side faces lie behind the near faces the front pass draws.
            std::stable_sort(rects.begin(), rects.end(), [](const T3DRect& a, const T3DRect& b) {
                return a.distance > b.distance;
            });
            for (T3DRect& r : rects) {
                focus->SetLineColor(series->GetBackColor(0));
                const bool turned = (r.kind & kPieRectCulled) && (r.kind & kPieRectTurned);
                TGVector* c = r.corner;
                auto poly = [&](uint32_t flags) {
                    TempRef<CFixedList> list(focus->Start3DPoly(&c[0]));
                    if (turned) {
                        focus->Add3DPolyPoint(list.Get(), &c[1]);
                        focus->Add3DPolyPoint(list.Get(), &c[3]);
                        focus->Add3DPolyPoint(list.Get(), &c[2]);
                    } else {
                        focus->Add3DPolyPoint(list.Get(), &c[2]);
                        focus->Add3DPolyPoint(list.Get(), &c[3]);
                        focus->Add3DPolyPoint(list.Get(), &c[1]);
                    }
                    return focus->End3DPoly(list.Get(), r.colour, flags);
                };
                if ((r.kind & kPieRectCulled) && poly(kPieSideCulledFlags)) continue;
                poly(kPieSideFlags);
                focus->Draw3DLine(c[0], c[2]);
            }
            temp.rects = nullptr;
        }
        for (int32_t i = 1; i <= n; ++i) {
            if (std::isnan(starts[i - 1]) || (only && i != only)) continue;
            // A hit test draws each segment in its own colour too: the series' own colour may be
            // none, and a shape without a colour is not filled, so it could not be hit.
            const int16_t colour = series->GetForeColor(i);
            if (hitTesting) CGSeries::SetGFocusValueIndex(focus, i);
            DisplayValue(focus, &temp, colour, starts[i - 1], ends[i - 1], PullOutAt(i), front);
            if (HitFound(focus)) return;
        }
    }
}

void CGPieDisplayer::CalcCriticalPoints(CGFocus* focus, TGPieTemp* temp, const TGVector& first,
                                        const TGVector& second) {
    CGView3DParam* view = focus->ViewParam();
    const TGVector centres[2] = {first, second};
    for (int f = 0; f < 2; ++f) {
        temp->criticalKnown[f] = false;
        if (ModeOf(Series()) & kDisplay2DDepth) {
            // Seen from straight ahead the rim turns away at 3 and at 9 o'clock.
            temp->criticalAngle[f][0] = 0;
            temp->criticalAngle[f][1] = 180;
            temp->critical[f][0] = Plus(centres[f], Rim(kCgPieRadius, 0));
            temp->critical[f][1] = Plus(centres[f], Rim(kCgPieRadius, 180));
            temp->criticalKnown[f] = true;
            continue;
        }
        if (!view) continue;
        // The eye in chart space (the rotation turned back), from the face's centre: the rim
        // is seen edge-on where the radius is perpendicular to the line of sight.
        const TGMatrix& m = view->Rotation();
        const TGVector& e = view->Viewpoint();
        const TGVector eye{m.m00 * e.x + m.m10 * e.y + m.m20 * e.z,
                           m.m01 * e.x + m.m11 * e.y + m.m21 * e.z,
                           m.m02 * e.x + m.m12 * e.y + m.m22 * e.z};
        const double dx = eye.x - centres[f].x;
        const double dy = -(eye.y - centres[f].y);
        const double rho = std::hypot(dx, dy);
        // With the eye's foot inside the circle no rim point is seen edge-on.
        if (!(rho > kCgPieRadius)) continue;
        const double phi = std::atan2(dy, dx) * kCgRadToDeg;
        const double half = std::acos(kCgPieRadius / rho) * kCgRadToDeg;
        for (int k = 0; k < 2; ++k) {
            const double a = phi + (k == 0 ? -half : half);
            temp->criticalAngle[f][k] = a;
            temp->critical[f][k] = Plus(centres[f], Rim(kCgPieRadius, a));
        }
        temp->criticalKnown[f] = true;
    }
}

void CGPieDisplayer::DisplayValue(CGFocus* focus, TGPieTemp* temp, int16_t colour, const double& a0,
                                  const double& a1, const double& pullOut, bool front) {
    CGSeries* series = Series();
    const double mid = (a0 + a1) / 2;
    const TGVector offset = Rim(pullOut, mid);
    TGVector F = Minus(offset, Scaled(temp->depth, 0.5));
    TGVector G = Plus(F, temp->depth);
    const double r = kCgPieRadius;
    focus->SetLineColor(series->GetBackColor(0));
    const uint16_t mode = ModeOf(series);
    const bool hitTesting = focus->HitTesting();
    if (!(mode & kPieModesWithDepth)) {
        if (hitTesting)
            focus->DrawQuick3DCirclePart(colour, &F, r, a1, a0, kPieQuickBackFlags & ~kCGDrawCull);
        else
            focus->Draw3DCirclePart(colour, &F, r, a1, a0, kPieFrontFlags);
        return;
    }
    if (temp->rects && (std::isnan(temp->lastPullOut) || temp->lastPullOut != 0 || pullOut != 0)) {
        temp->lastPullOut = pullOut;
        CalcCriticalPoints(focus, temp, F, G);
    }
    if (!front) {
        auto face = [&](TGVector* c, double from, double to) {
            return hitTesting
                       ? focus->DrawQuick3DCirclePart(colour, c, r, from, to, kPieQuickBackFlags)
                       : focus->Draw3DCirclePart(colour, c, r, from, to, kPieBackFaceFlags);
        };
        temp->faceDrawn[1] = face(&G, a0, a1);
        temp->faceDrawn[0] = face(&F, a1, a0);
        if (!temp->rects) return;
        CGView3DParam* view = focus->ViewParam();
        TGVector eye = view ? view->Viewpoint() : TGVector{0, 0, kPieFlatEyeZ};
        if (!focus->Is3D()) eye.z = kPieFlatEyeZ;
        const TGMatrix* m = view ? &view->Rotation() : nullptr;
        auto add = [&](double angle, const TGVector& firstRim, const TGVector& secondRim,
                       uint16_t kind) {
            T3DRect rect;
            rect.corner[0] = secondRim;
            rect.corner[1] = G;
            rect.corner[2] = firstRim;
            rect.corner[3] = F;
            rect.kind = kind;
            rect.colour = colour;
            rect.distance = (mode & kDisplay2DDepth) ? rect.corner[2].y - rect.corner[3].y
                                                     : eye.Distance2(Rim(r, angle), m);
            temp->rects->push_back(rect);
        };
        const double endAngle = a1 == a0 + kPieFullTurn ? a0 : a1;
        add(endAngle, Plus(F, Rim(r, endAngle)), Plus(G, Rim(r, endAngle)), kPieRectEnd);
        add(a0, Plus(F, Rim(r, a0)), Plus(G, Rim(r, a0)), kPieRectStart);
        if (temp->criticalKnown[0])
            for (int k = 0; k < 2; ++k) {
                // A critical angle in the segment, taken within the turn the segment starts.
                double a = temp->criticalAngle[0][k];
                while (a < a0)
                    a += kPieFullTurn;
                while (a >= a0 + kPieFullTurn)
                    a -= kPieFullTurn;
                if (a > a0 && a < a1)
                    add(a, Plus(F, Rim(r, a)), Plus(G, Rim(r, a)), kPieRectCritical);
            }
        return;
    }
    auto near = [&](TGVector* c, double from, double to) {
        if (hitTesting)
            focus->DrawQuick3DCirclePart(colour, c, r, from, to, kPieQuickBackFlags & ~kCGDrawCull);
        else
            focus->Draw3DCirclePart(colour, c, r, from, to, kPieFrontFlags);
    };
    if (!temp->faceDrawn[1]) near(&G, a0, a1);
    if (!temp->faceDrawn[0]) near(&F, a1, a0);
}
