/*
 * Measures and lays out element trees: the service answers single questions, and a session keeps
 * one info per element for longer work. The service measures a simple element directly, through a
 * wrapper that converts its report; other elements go through a short-lived session. Constraint
 * setters only mark an info's state, and its getters measure when those marks call for it. New
 * frames and due layouts are counted in two session counters, which Finish works down to zero. A
 * root must be set before its info or layout is requested, and Finish comes after the layout call.
 */
#include "core/layout/layout_service.h"

#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Sorvex {

namespace {

// Stands in for a size of 0 or below while the other axis's size is converted.
constexpr float kUnconvertedSize = 1000.0f;

// The order is part of the contract: LayoutAtom takes the position in this list plus one.
constexpr const char* kLayoutAtomNames[XLayoutService::kAtomCount] = {"Minimal", "Maximal",
                                                                      "Baseline", "TextStart"};

// Converts the positive constraint sizes into the element's own measure; sizes of 0 or below
// stay as they are.
void ConvertConstraintSizes(ILayoutElement* element, float* sizeH, float* sizeV) {
    // With no positive size there is nothing to convert, so the element is not asked at all.
    if (*sizeH <= 0 && *sizeV <= 0) return;
    const TLayoutPoint converted = element->TransformSize(
        {*sizeH > 0 ? *sizeH : kUnconvertedSize, *sizeV > 0 ? *sizeV : kUnconvertedSize}, false);
    // The axes are converted together, but only a real size is written back. For 200 and 0 the
    // element converts {200, 1000}; the first result replaces 200, the second is discarded and 0
    // stays 0.
    if (*sizeH > 0) *sizeH = converted.x;
    if (*sizeV > 0) *sizeV = converted.y;
}

TLayoutPoint SizeOf(const TLayoutFrame& frame) {
    return {frame.x1 - frame.x0, frame.y1 - frame.y0};
}

// The comparison is exact, so even the smallest difference counts as a new frame.
bool SameFrame(const TLayoutFrame& a, const TLayoutFrame& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// Rounds towards positive infinity, not away from zero: 12.1 becomes 13 and -1.5 becomes -1.
float RoundedUp(float value, bool round) {
    return round ? std::ceil(value) : value;
}

// A reported extent limited by the constraint of its axis.
float Constrained(float reported, int8_t kind, float size) {
    // With a size of 100, a report of 120 gives 100 for exactly, 100 for at most and 120 for at
    // least; a report of 80 gives 100, 80 and 100. The report and the size must be in the same
    // measure.
    switch (kind) {
    case kLayoutExactly:
        return size;
    case kLayoutAtMost:
        return std::min(reported, size);
    case kLayoutAtLeast:
        return std::max(reported, size);
    default:
        return reported;
    }
}

// The canonical unknown of an element (one reference); a null element is refused.
IVLUnknown* AcquireCanonical(IVLUnknown* element) {
    if (!element) ThrowError(kStatusMissing);
    // An object may hand out a different pointer for each interface, but its IVLUnknown pointer
    // identifies it. The session compares and stores elements by this pointer; the caller has to
    // release it.
    IVLUnknown* canonical = element->AcquireInterface(IID_IVLUnknown);
    if (!canonical) ThrowMissingInterface(IID_IVLUnknown);
    return canonical;
}

// Passes what a simple element reports on to the caller's results, converted into the
// layout's measure.
class XResultsToLayout final : public XBase<TInterfaceList<ILayoutResults>> {
public:
    // Only the element is referenced here. The target has to outlive the wrapper, which holds
    // because CalcDesires creates and drops the wrapper while its caller still holds the results.
    XResultsToLayout(ILayoutResults* target, ILayoutElement* element)
        : target(target), element(element) {
        element->AddRef();
    }
    ~XResultsToLayout() override { element->Release(); }

    void SetMinimalSize(const TLayoutPoint& size) override {
        target->SetMinimalSize(element->TransformSize(size, true));
    }
    void SetMaximalSize(const TLayoutPoint& size) override {
        target->SetMaximalSize(element->TransformSize(size, true));
    }
    void SetBaseline(float baseline) override {
        target->SetBaseline(element->TransformCoordinate(baseline, kLayoutAxisV, true));
    }
    // Sizes and the baseline are converted on their way through, whereas both rectangles are
    // passed on exactly as the element reported them.
    void SetRectA(const TLayoutFrame& rect) override { target->SetRectA(rect); }
    void SetRectB(const TLayoutFrame& rect) override { target->SetRectB(rect); }
    void SetUserValue(uint32_t value) override { target->SetUserValue(value); }
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t) override {}
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    int8_t GetAxisValue(int32_t axis) override { return target->GetAxisValue(axis); }
    void SetLayoutData(IVLUnknown* data) override { target->SetLayoutData(data); }
    IVLUnknown* AcquireLayoutData(const TGUID& iid) override {
        return target->AcquireLayoutData(iid);
    }

private:
    ILayoutResults* target;  // no reference: lives only for one call
    ILayoutElement* element; // one reference
};

// Keeps the two sizes and nothing else.
class XSizeOnlyLayoutResults final : public XBase<TInterfaceList<ILayoutResults>> {
public:
    void SetMinimalSize(const TLayoutPoint& size) override { minimal = size; }
    void SetMaximalSize(const TLayoutPoint& size) override { maximal = size; }
    void SetBaseline(float) override {}
    void SetRectA(const TLayoutFrame&) override {}
    void SetRectB(const TLayoutFrame&) override {}
    void SetUserValue(uint32_t) override {}
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t) override {}
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    int8_t GetAxisValue(int32_t) override { return 0; }
    void SetLayoutData(IVLUnknown*) override {}
    IVLUnknown* AcquireLayoutData(const TGUID&) override { return nullptr; }

    // Both start at zero, so a size the element never reports is read as {0, 0}.
    TLayoutPoint minimal{0, 0};
    TLayoutPoint maximal{0, 0};
};

} // namespace

// ---- element infos ----

class XElementInfo final : public XBase<TInterfaceList<ILayoutInfo, ILayoutResults>> {
public:
    // The computed bits say that a measuring run was made, the set bits that the element really
    // reported the value; a getter answers true only for the latter. The used bits record on which
    // axis the answers depend on the constraint, and the dirty bit that some input changed since
    // the last refresh. The last three belong to applying frames and layouts, not to measuring.
    enum : uint16_t {
        kComputedMin = 0x0001,
        kComputedMax = 0x0002,
        kDirty = 0x0004,
        kMinSet = 0x0010,
        kMaxSet = 0x0020,
        kRectASet = 0x0040,
        kRectBSet = 0x0080,
        kUsedH = 0x0100,
        kUsedV = 0x0200,
        kBaselineSet = 0x0400,
        kFrameChanged = 0x1000,
        kNewFrameSet = 0x2000,
        kNeedsLayout = 0x4000,
        // What a change of the used constraints leaves standing.
        kKeptOnRecompute = kFrameChanged | kNewFrameSet | kNeedsLayout,
    };

    explicit XElementInfo(XLayoutSession* owner) : session(owner) {}
    ~XElementInfo() override {
        if (layoutData) layoutData->Release();
        if (element) element->Release();
        if (complex) complex->Release();
        if (simple) simple->Release();
    }

    // Takes the element's interfaces and frame; throws when it lacks what an element needs.
    void Init(IVLUnknown* object) {
        if (!object) ThrowError(kStatusMissing);
        // The simple interface wins: an element that offers both is treated as simple, and its
        // complex interface is not even requested.
        simple = static_cast<ISimpleLayoutable*>(object->AcquireInterface(IID_ISimpleLayoutable));
        element = static_cast<ILayoutElement*>(object->AcquireInterface(IID_ILayoutElement));
        if (!element) ThrowMissingInterface(IID_ILayoutElement);
        if (!simple) {
            complex =
                static_cast<IComplexLayoutable*>(object->AcquireInterface(IID_IComplexLayoutable));
            if (!complex) ThrowMissingInterface(IID_IComplexLayoutable);
            // An element whose layout is already invalid is counted as pending from the start, so
            // Finish lays it out even if its frame never changes.
            if (!complex->IsLayoutValid()) NeedsLayout();
        }
        // Both frames start out equal, so assigning an element the frame it already has leaves no
        // frame pending.
        initialFrame = newFrame = element->GetFrame();
        // Holds the size in the element's own measure for which its layout is taken to be current;
        // SetNewFrame compares later sizes with it.
        layoutSize = element->TransformSize(SizeOf(initialFrame), false);
    }

    // The session went before this info; what needs it does nothing from now on.
    void Orphan() { session = nullptr; }

    // ILayoutInfo
    void SetConstraints(int8_t kH, float sH, int8_t kV, float sV, uint32_t f) override {
        // The sizes are converted before they are compared and stored, so sizeH and sizeV are
        // always in the element's own measure.
        ConvertConstraintSizes(element, &sH, &sV);
        bool changed = false;
        if (kH != kLayoutKeepConstraint && (kH != kindH || sH != sizeH)) {
            kindH = kH;
            sizeH = sH;
            changed = true;
        }
        if (kV != kLayoutKeepConstraint && (kV != kindV || sV != sizeV)) {
            kindV = kV;
            sizeV = sV;
            changed = true;
        }
        if (f != flags) {
            flags = f;
            changed = true;
        }
        // Nothing is measured here. Several changes in a row cost at most one run, made when a
        // getter next needs an answer.
        if (changed) state |= kDirty;
    }
    int32_t SetAxisValues(int32_t h, int32_t v) override {
        const auto clamp = [](int32_t value) {
            return static_cast<int8_t>(std::clamp<int32_t>(value, INT8_MIN, INT8_MAX));
        };
        // Values outside the signed byte range are cut rather than wrapped: 300 becomes 127 and
        // -300 becomes -128.
        const int8_t newH = clamp(h);
        const int8_t newV = clamp(v);
        if (newH != axisValueH || newV != axisValueV) state |= kDirty;
        axisValueH = newH;
        axisValueV = newV;
        return newV;
    }
    void SetAxisConstraints(IAxisConstraints*) override {}
    void SetExtra(uint32_t) override {}
    void SetRounding(ERounding r) override {
        if (r == rounding) return;
        rounding = r;
        // The stored answers were rounded the old way; computing them again is what makes the
        // next getter answer at all.
        state &= ~(kMinSet | kMaxSet | kRectASet | kRectBSet | kComputedMin | kComputedMax);
    }
    ERounding GetRounding() override { return rounding; }
    bool GetMinimalSize(TLayoutPoint* out) override {
        return RefreshAndAnswer(false, kComputedMin | kMinSet, kMinSet, minimalSize, out);
    }
    bool GetMaximalSize(TLayoutPoint* out) override {
        return RefreshAndAnswer(true, kComputedMax | kMaxSet, kMaxSet, maximalSize, out);
    }
    bool GetBaseline(float* out) override {
        return RefreshAndAnswer(false, kComputedMin | kBaselineSet, kBaselineSet, baseline, out);
    }
    bool GetRectA(TLayoutFrame* out) override {
        return RefreshAndAnswer(false, kComputedMin | kRectASet, kRectASet, rectA, out);
    }
    bool GetRectB(TLayoutFrame* out) override {
        return RefreshAndAnswer(false, kComputedMin | kRectBSet, kRectBSet, rectB, out);
    }
    uint32_t GetUserValue() override { return userValue; }
    bool GetExtraFlag() override { return false; }
    double GetExtraValueA() override { return std::numeric_limits<double>::quiet_NaN(); }
    double GetExtraValueB() override { return std::numeric_limits<double>::quiet_NaN(); }
    void SetNewFrame(const TLayoutFrame& frame) override {
        // Set even when the frame equals the present one, so GetNewFrame answers true once any
        // frame was assigned, although nothing may be pending.
        state |= kNewFrameSet;
        if (SameFrame(frame, newFrame)) return;
        newFrame = frame;
        // The counter goes up once per mark, not once per call. Three new frames before Finish
        // count as one, and only the last is applied.
        if (!(state & kFrameChanged)) {
            state |= kFrameChanged;
            if (session) ++session->pendingFrames;
        }
        // A move alone needs no new layout. From 0,0,100,50 to 10,0,110,50 the size is still 100
        // by 50, so only the frame is pending; a width of 120 would normally mark the layout as
        // well. Simple elements have no layout to run.
        if (complex && !(state & kNeedsLayout) &&
            !(element->TransformSize(SizeOf(newFrame), false) == layoutSize))
            NeedsLayout();
    }
    void SetExtraFrame(const TLayoutFrame&) override {}
    void GetInitialFrame(TLayoutFrame* out) override {
        if (!out) ThrowError(kStatusMissing);
        *out = initialFrame;
    }
    bool GetNewFrame(TLayoutFrame* out) override {
        if (!out) ThrowError(kStatusMissing);
        if (!(state & kNewFrameSet)) return false;
        *out = newFrame;
        return true;
    }
    double GetExtraValueC() override { return std::numeric_limits<double>::quiet_NaN(); }
    void NeedsLayout() override {
        // The early return keeps the mark and the counter in step: each marked info counts exactly
        // once, which Finish relies on to end its loop.
        if (state & kNeedsLayout) return;
        state |= kNeedsLayout;
        if (session) ++session->pendingLayouts;
    }

    // ILayoutResults: what the element reports into its own info
    void SetMinimalSize(const TLayoutPoint& size) override {
        minimalSize = Reported(size);
        // The stored size was limited by both constraints, so it depends on both axes even if the
        // element never asked for an axis value. Without the used bits, a changed constraint would
        // leave an outdated size in place.
        state |= kMinSet | kUsedH | kUsedV;
    }
    void SetMaximalSize(const TLayoutPoint& size) override {
        maximalSize = Reported(size);
        state |= kMaxSet | kUsedH | kUsedV;
    }
    void SetBaseline(float value) override {
        baseline = RoundedUp(element->TransformCoordinate(value, kLayoutAxisV, true), RoundsUp());
        state |= kBaselineSet;
    }
    void SetRectA(const TLayoutFrame& rect) override {
        rectA = RoundedRect(rect);
        state |= kRectASet;
    }
    void SetRectB(const TLayoutFrame& rect) override {
        rectB = RoundedRect(rect);
        state |= kRectBSet;
    }
    void SetUserValue(uint32_t value) override { userValue = value; }
    void SetExtraA(float, float, float, float) override {}
    void SetExtraB(float, float, float, float) override {}
    void MarkComputed(int32_t which) override {
        // Lets an element declare the other kind of answer done as well. If it reports both sizes
        // in one run and marks both, the later getter needs no second run.
        if (which == 0) state |= kComputedMin;
        if (which == 1) state |= kComputedMax;
    }
    void SetExtraC(int32_t, int32_t, int32_t) override {}
    int8_t GetAxisValue(int32_t axis) override {
        if (axis == kLayoutAxisH) {
            // Asking is what creates the dependency: from here on, a changed horizontal constraint
            // discards the answers.
            state |= kUsedH;
            return axisValueH;
        }
        if (axis == kLayoutAxisV) {
            state |= kUsedV;
            return axisValueV;
        }
        return 0;
    }
    void SetLayoutData(IVLUnknown* data) override {
        // The new object is referenced before the old one is released, so storing the same object
        // again cannot destroy it. The old one goes last, when the member already holds the new
        // value.
        if (data) data->AddRef();
        IVLUnknown* old = layoutData;
        layoutData = data;
        if (old) old->Release();
    }
    IVLUnknown* AcquireLayoutData(const TGUID& iid) override {
        return layoutData ? layoutData->AcquireInterface(iid) : nullptr;
    }

    // For the session.
    XElementInfo* next = nullptr;
    IComplexLayoutable* complex = nullptr; // set only when simple is null; one reference
    ILayoutElement* element = nullptr;     // one reference
    uint32_t flags = 0;
    IVLUnknown* layoutData = nullptr; // one reference
    TLayoutFrame initialFrame{0, 0, 0, 0};
    uint16_t state = 0;
    TLayoutPoint layoutSize{0, 0};
    TLayoutFrame newFrame{0, 0, 0, 0};

private:
    bool RoundsUp() const { return rounding == kRoundUp; }
    TLayoutFrame RoundedRect(const TLayoutFrame& r) const {
        const bool up = RoundsUp();
        return {RoundedUp(r.x0, up), RoundedUp(r.y0, up), RoundedUp(r.x1, up), RoundedUp(r.y1, up)};
    }
    // A reported size, limited by the constraints, in layout measure.
    TLayoutPoint Reported(const TLayoutPoint& size) {
        // The limit is applied in the element's own measure, where the constraint sizes are kept,
        // and only then is the result converted and rounded. With a measure equal to the layout's,
        // a report of 60.2 limited to at most 80 gives 61 when rounding up.
        const TLayoutPoint own{Constrained(size.x, kindH, sizeH),
                               Constrained(size.y, kindV, sizeV)};
        const TLayoutPoint inLayout = element->TransformSize(own, true);
        return {RoundedUp(inLayout.x, RoundsUp()), RoundedUp(inLayout.y, RoundsUp())};
    }
    // Brings the answers up to date and gives the one of `bit`. The info keeps itself alive
    // for the whole request: the element may let go of it while it reports, and the answer is
    // read before that last reference goes.
    template <class T>
    bool RefreshAndAnswer(bool wantMaximal, uint16_t answered, uint16_t bit, const T& value,
                          T* out) {
        AddRef();
        bool answer = false;
        try {
            Refresh(wantMaximal, answered);
            if (state & bit) {
                if (out) *out = value;
                answer = true;
            }
        } catch (...) {
            Release();
            throw;
        }
        Release();
        return answer;
    }

    // Brings the answers up to date for a getter; `answered` are the bits of which either
    // means the getter's value needs no computation while nothing is dirty.
    void Refresh(bool wantMaximal, uint16_t answered) {
        // Either bit is enough. If a run was made but the element did not report the value, the
        // getter answers false without measuring again.
        if (!(state & kDirty) && (state & answered)) return;
        bool compute = true;
        if ((state & kDirty) && (state & (kComputedMin | kComputedMax))) {
            // Compares with the constraints of the last run, not with the previous setting, and
            // only on axes the answers used. Changing a width from 200 to 300 and back before the
            // next getter therefore discards nothing.
            const bool usedChanged =
                ((state & kUsedH) && (kindH != lastKindH || sizeH != lastSizeH)) ||
                ((state & kUsedV) && (kindV != lastKindV || sizeV != lastSizeV));
            // If a used constraint changed, the minimal and maximal answers are dropped together,
            // while pending frames and layouts survive. Otherwise a run is made only when the
            // requested answer is still lacking: with the minimal size known, a first request for
            // the maximal one still measures.
            if (usedChanged)
                state &= kKeptOnRecompute;
            else
                compute = !(state & answered); // the earlier answers stay valid
        }
        // Cleared before the run, so a constraint changed while the element is being measured
        // marks the info again instead of being lost.
        state &= ~kDirty;
        if (compute) Compute(wantMaximal);
    }
    void Compute(bool wantMaximal) {
        const uint16_t computed = wantMaximal ? kComputedMax : kComputedMin;
        // Set before the element is called. A getter for the same answers used from inside the
        // measuring then returns what is there so far instead of starting another run.
        state |= computed;
        // Remembers what this run is based on; Refresh compares the current constraints with these
        // values.
        lastKindH = kindH;
        lastKindV = kindV;
        lastSizeH = sizeH;
        lastSizeV = sizeV;
        try {
            if (simple)
                simple->CalcDesires(kindH, sizeH, kindV, sizeV, flags, nullptr, wantMaximal, this);
            else
                complex->CalcDesires(kindH, sizeH, kindV, sizeV, flags, nullptr, wantMaximal,
                                     session, this);
        } catch (...) {
            state &= ~computed; // nothing was computed: ask again next time
            throw;
        }
    }

    XLayoutSession* session;             // the owner, no reference; null once it went
    ISimpleLayoutable* simple = nullptr; // one reference
    int8_t kindH = kLayoutFree;
    int8_t kindV = kLayoutFree;
    float sizeH = 0;
    float sizeV = 0;
    int8_t axisValueH = 0;
    int8_t axisValueV = 0;
    ERounding rounding = kRoundNone;
    int8_t lastKindH = 0;
    int8_t lastKindV = 0;
    float lastSizeH = 0;
    float lastSizeV = 0;
    TLayoutPoint minimalSize{0, 0};
    TLayoutPoint maximalSize{0, 0};
    TLayoutFrame rectA{0, 0, 0, 0};
    TLayoutFrame rectB{0, 0, 0, 0};
    float baseline = 0;
    uint32_t userValue = 0;
};

// ---- sessions ----

TLayouterHooks gLayouterHooks;

XLayoutSession::XLayoutSession(TLayouter* given) : layouter(given) {
    // A session that is given no layouter makes its own if a hook is installed, and otherwise has
    // none. Only one made here is kept in ownLayouter, so the destructor leaves a given layouter
    // alone.
    if (!layouter && gLayouterHooks.make) layouter = ownLayouter = gLayouterHooks.make(this);
}

XLayoutSession::~XLayoutSession() {
    XElementInfo* info = firstInfo;
    firstInfo = lastInfo = nullptr;
    while (info) {
        // Read before the release, which may destroy the info. An info that someone else still
        // holds lives on, and is orphaned first so that it no longer touches the counters of this
        // session.
        XElementInfo* following = info->next;
        info->Orphan();
        info->Release();
        info = following;
    }
    if (ownLayouter && gLayouterHooks.destroy) gLayouterHooks.destroy(ownLayouter);
    if (root) root->Release();
    std::unordered_map<IVLUnknown*, XElementInfo*> keys;
    // The map is emptied before its keys are released, so code that runs during a release does not
    // meet a half-released map. Each key owns one reference to its element.
    keys.swap(infoByElement);
    for (auto& entry : keys)
        entry.first->Release();
}

void XLayoutSession::SetRoot(IVLUnknown* element) {
    // The new root is acquired before the old one is released: a refused element leaves the old
    // root in place, and setting the same root again is harmless.
    IVLUnknown* canonical = AcquireCanonical(element);
    IVLUnknown* old = root;
    root = canonical;
    if (old) old->Release();
}

XElementInfo* XLayoutSession::FindOrMakeInfo(IVLUnknown* element) {
    TempRef<IVLUnknown> canonical(AcquireCanonical(element));
    // Looking up the canonical pointer makes every interface of one object lead to the same info,
    // so an element is never measured under two sets of constraints in one session. The returned
    // pointer carries no reference for the caller.
    auto found = infoByElement.find(canonical.Get());
    if (found != infoByElement.end()) return found->second;
    TempRef<ILayoutInfo> made(new XElementInfo(this));
    auto* info = static_cast<XElementInfo*>(made.Get());
    // Runs before the info enters the map or the list, so an element that lacks a required
    // interface leaves no entry behind.
    info->Init(canonical.Get());
    infoByElement.emplace(canonical.Get(), info); // may throw: nothing is linked yet
    canonical.Forget();                           // the map's key holds it now
    if (lastInfo)
        lastInfo->next = info;
    else
        firstInfo = info;
    // New infos go to the end, which lets a walk that is already under way in Finish reach them.
    lastInfo = info;
    made.Forget(); // the session's reference
    return info;
}

ILayoutInfo* XLayoutSession::AcquireInfo(IVLUnknown* element) {
    XElementInfo* info = FindOrMakeInfo(element);
    // The session keeps its own reference, so the caller gets an additional one to release.
    info->AddRef();
    return info;
}

ILayoutInfo* XLayoutSession::AcquireRootInfo() {
    if (!root) ThrowError(kStatusMissing);
    return AcquireInfo(root);
}

void XLayoutSession::LayOutRootInfo(XElementInfo* info) {
    if (info->complex)
        info->complex->Layout(info->layoutSize, info->flags, nullptr, info->layoutData, this);
}

void XLayoutSession::LayoutRoot(const TLayoutPoint& size) {
    TempRef<ILayoutInfo> held(AcquireRootInfo());
    auto* info = static_cast<XElementInfo*>(held.Get());
    // The origin stays and only the far corner moves: a root at 10,20 given 300 by 200 ends at
    // 310,220. The frame is written without marking it as changed, so this call alone does not
    // make Finish set the root's frame. Finish does take the size from newFrame if the root is
    // still due for a layout.
    info->newFrame.x1 = info->newFrame.x0 + size.x;
    info->newFrame.y1 = info->newFrame.y0 + size.y;
    info->layoutSize = info->element->TransformSize(size, false);
    LayOutRootInfo(info);
}

void XLayoutSession::LayoutRootInPlace() {
    TempRef<ILayoutInfo> held(AcquireRootInfo());
    auto* info = static_cast<XElementInfo*>(held.Get());
    // Uses the frame the element had when its info was made, not one assigned since.
    info->layoutSize = info->element->TransformSize(SizeOf(info->initialFrame), false);
    LayOutRootInfo(info);
}

void XLayoutSession::Finish() {
    TempRef<ILayoutSession> self; // a post-process or layout may let go of the caller's hold
    self.Assign(this);
    // One pass may not be enough. If a parent stands behind its child in the list, its layout
    // assigns the child a frame after the walk has passed it; the counter is then above zero and
    // another pass applies it.
    while (pendingLayouts > 0 || pendingFrames > 0) {
        // Infos made during the walk are appended, so this walk visits them too.
        for (XElementInfo* info = firstInfo; info; info = info->next) {
            if (info->state & XElementInfo::kFrameChanged) {
                // The mark and the counter are taken back before the element is called, so a frame
                // or layout requested during that call counts as new work.
                info->state &= ~XElementInfo::kFrameChanged;
                --pendingFrames;
                info->element->SetFrame(info->newFrame);
            }
            if (info->state & XElementInfo::kNeedsLayout) {
                info->state &= ~XElementInfo::kNeedsLayout;
                --pendingLayouts;
                // The frame was applied just above, so the layout runs at the final size of this
                // pass. Storing the size first means that assigning a frame of the same size
                // during the layout does not mark it again.
                info->layoutSize = info->element->TransformSize(SizeOf(info->newFrame), false);
                if (info->complex)
                    info->complex->Layout(info->layoutSize, info->flags, nullptr, info->layoutData,
                                          this);
            }
        }
    }
    if (root) {
        TempRef<ILayoutPostProcess> post(
            static_cast<ILayoutPostProcess*>(root->AcquireInterface(IID_ILayoutPostProcess)));
        // The interface is optional; a root without it simply gets no call.
        if (post) post->PostProcess(this);
    }
}

// ---- the service ----

XLayoutService::XLayoutService() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<IStringAtoms> table;
    if (registry)
        table.Attach(static_cast<IStringAtoms*>(
            registry->AcquireService(CLSID_XStringAtoms, IID_IStringAtoms)));
    // The atoms are essential: without the atom table the service cannot be constructed.
    if (!table) ThrowMissingInterface(IID_IStringAtoms);
    for (int32_t i = 0; i < kAtomCount; ++i) {
        TempRef<CStr> name(CStr::Create(kLayoutAtomNames[i]));
        // Looked up once here, so LayoutAtom only has to read the array.
        atoms[i] = table->Atomize(name.Get());
    }
}

TLayoutPoint XLayoutService::DesiredSize(IVLUnknown* element) {
    return CalcSize(element, kLayoutFree, 0, kLayoutFree, 0, 0, nullptr, false);
}

TLayoutPoint XLayoutService::CalcSize(IVLUnknown* element, int8_t kindH, float sizeH, int8_t kindV,
                                      float sizeV, uint32_t flags, IAxisConstraints* axis,
                                      bool wantMaximal) {
    auto* sizes = new XSizeOnlyLayoutResults;
    TempRef<ILayoutResults> held(sizes);
    CalcDesires(element, kindH, sizeH, kindV, sizeV, flags, axis, wantMaximal, sizes);
    // If the element does not report the requested size, the answer is {0, 0}, which cannot be
    // told apart from a reported zero size.
    return wantMaximal ? sizes->maximal : sizes->minimal;
}

void XLayoutService::CalcDesires(IVLUnknown* element, int8_t kindH, float sizeH, int8_t kindV,
                                 float sizeV, uint32_t flags, IAxisConstraints* axis,
                                 bool wantMaximal, ILayoutResults* results) {
    if (!results) ThrowError(kStatusMissing);
    TempRef<ISimpleLayoutable> simple;
    // A null element skips the direct path and is refused by SetRoot further down.
    if (element) simple.AcquireFrom(element, IID_ISimpleLayoutable);
    if (simple) {
        TempRef<ILayoutElement> layoutElement(element, IID_ILayoutElement);
        ConvertConstraintSizes(layoutElement.Get(), &sizeH, &sizeV);
        TempRef<ILayoutResults> wrapper(new XResultsToLayout(results, layoutElement.Get()));
        // On this path the element writes straight to the caller's results and may report more
        // than sizes. The constraints are handed to the element but not applied to its report,
        // unlike in a session, where the info limits the size itself.
        simple->CalcDesires(kindH, sizeH, kindV, sizeV, flags, axis, wantMaximal, wrapper.Get());
        return;
    }
    TempRef<ILayoutSession> session(new XLayoutSession(nullptr));
    session->SetRoot(element);
    // The session and its info exist for this one question, so nothing measured here is kept for
    // the next call.
    TempRef<ILayoutInfo> info(session->AcquireRootInfo());
    info->SetConstraints(kindH, sizeH, kindV, sizeV, flags);
    if (axis) info->SetAxisConstraints(axis);
    TLayoutPoint size;
    if (wantMaximal) {
        // Only the requested size reaches the caller; a baseline, rectangle or user value the
        // element reported stays in the info. If no size was reported, the results are not called.
        if (info->GetMaximalSize(&size)) results->SetMaximalSize(size);
    } else {
        if (info->GetMinimalSize(&size)) results->SetMinimalSize(size);
    }
}

int32_t XLayoutService::Relayout(IVLUnknown* element) {
    TempRef<ILayoutSession> session(new XLayoutSession(nullptr));
    session->SetRoot(element);
    session->LayoutRootInPlace();
    // The layout call above lets the root assign frames to its content; they take effect only
    // here.
    session->Finish();
    return session.Reset();
}

ILayoutSession* XLayoutService::NewSession() {
    return new XLayoutSession(nullptr);
}

uint32_t XLayoutService::LayoutAtom(int32_t which) {
    // Outside the four names there is no atom: the null atom.
    if (which < 1 || which > kAtomCount) return 0;
    // The numbering starts at 1, so 3 reads atoms[2], the atom of "Baseline".
    return atoms[which - 1];
}

} // namespace Sorvex

namespace {
// Ties the service class to its class id; nothing in this file refers to the object by name.
TSorvexClassFactoryCreater<Sorvex::XLayoutService>
    sLayoutServiceCreater(Sorvex::CLSID_XLayoutService);
} // namespace
