/*
 * Keeps a row or column of panes, works out where each ends along the axis, and gives the layouter
 * their frames. The stack of pane ends is the shared state: dragging edits the ends, a reset marks
 * them as unplaced, and the next placing pass turns them into frames. That pass first brings the
 * entries in line with the sub-views and measures their least lengths, then distributes the
 * length, then resizes the sub-views. Queries for a desired size only measure and leave the stack
 * untouched. Weights survive dragging, so a reset can return to them.
 */
#include "ui/panes/pane_container.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "ui/views/controls/controls.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>

TClass CPaneContainer::sClass(kCPaneContainerClassTag, kCContainerClassTag, 0,
                              &CPaneContainer::RegisterClass);

namespace {

constexpr uint32_t kFeatureOwnLayout = 0x710B7;
constexpr uint32_t kFeatureLayoutContainer = 0x710C7;

CObject* MakeTemplatePaneContainer(uintptr_t argument) {
    auto* message = reinterpret_cast<TMessage*>(argument);
    TMessage* record = ConstructionRecord(message);
    TMessage* from = record ? record : message;
    const auto orientation = static_cast<int16_t>(TemplateElement(from, kElemPaneOrientation, 0));
    // The holder keeps the new view's reference while the frame is read and the superview joined,
    // so an exception there releases the view. No weights are passed; the first layout adds
    // zero-weight entries, which share alike.
    TempRef<CPaneContainer> view(new CPaneContainer(
        nullptr, nullptr, nullptr,
        static_cast<uint32_t>(TemplateElement(from, kElemTemplateViewTag, 0)), {}, orientation, 0));
    TakeTemplateFrame(view.Get(), from);
    if (CView* super = TemplateSuperView(from)) super->AddSubView(view.Get(), nullptr, 0);
    return view.Forget();
}

} // namespace

void CPaneContainer::RegisterClass() {
    EnterControlMaker(kCPaneContainerClassTag, &MakeTemplatePaneContainer);
}

// Both edges belong to the panes: with a pane ending at 100, coordinates strictly between 100 and
// 112 hit its separator, while 100 and 112 answer 0.
int32_t TPaneStack::SeparatorAt(float c) const {
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (c <= entries[i].end) return 0;
        if (c < entries[i].end + kPaneSeparator) return static_cast<int32_t>(i) + 1;
    }
    return 0;
}

// Turns the total length L into pane ends. An unchanged length returns early, which keeps dragged
// places across repeated layouts.
void TPaneStack::Distribute(float L) {
    const size_t n = entries.size();
    if (n == 0) return;
    // A first end of 0 doubles as the mark for panes not placed yet; ResetSeparators and
    // MeasureLeast write it to force a sharing by weight.
    const bool fresh = entries[0].end == 0;
    if (!fresh && entries[n - 1].end == L) return;
    float S = 0;
    for (const TEntry& e : entries)
        S += e.weight;
    // Panes without weights share alike.
    const auto weightOf = [&](size_t i) { return S > 0 ? entries[i].weight : 1.0f; };
    if (S <= 0) S = static_cast<float>(n);
    std::vector<float> length(n);
    const float separators = kPaneSeparator * static_cast<float>(n - 1);
    bool final = false;
    if (!fresh) {
        const float W = entries[n - 1].end;
        float used = 0;
        for (size_t i = 0; i + 1 < n; ++i) {
            // Only the change is shared, so dragged proportions persist. Two panes of 100 with
            // weights 1 and 3, going from 212 to 252, become 110 and 130.
            length[i] = Length(i) + (L - W) * weightOf(i) / S;
            used += length[i];
        }
        // The last pane takes the remainder rather than its own share, so rounding doesn't leave
        // the ends short of L or beyond it.
        length[n - 1] = L - separators - used;
        // Growth doesn't shorten a pane when weights are not negative, so the least lengths are
        // enforced only on fresh or shrinking stacks.
        final = L >= W;
    } else {
        const float F = L - separators;
        float used = 0;
        for (size_t i = 0; i + 1 < n; ++i) {
            length[i] = F * weightOf(i) / S;
            used += length[i];
        }
        length[n - 1] = F - used;
    }
    // Taking length from one pane can push it below its own least length, hence the repeated
    // rounds. Three equal weights in 324 start at 100 each; with least lengths 150, 90 and 0, the
    // first round gives 150, 75, 75 and the second 150, 90, 60.
    if (!final) {
        // The least lengths, taken from the panes that can give way, by weight.
        for (size_t round = 0; round <= n; ++round) {
            float D = 0;
            std::vector<bool> atLeast(n, false);
            for (size_t i = 0; i < n; ++i)
                if (length[i] < entries[i].minLength) {
                    D += entries[i].minLength - length[i];
                    length[i] = entries[i].minLength;
                    atLeast[i] = true;
                }
            if (D <= 0) break;
            float otherWeight = 0;
            size_t lastOther = n;
            for (size_t i = 0; i < n; ++i)
                if (!atLeast[i] && length[i] > entries[i].minLength) {
                    otherWeight += weightOf(i);
                    lastOther = i;
                }
            if (otherWeight <= 0 || lastOther == n) {
                // Nothing can give way: every pane gives by its weight.
                float taken = 0;
                // The least lengths yield here so that the panes still fit L. Two equal panes in
                // 112, each needing 80, are raised from 50 to 80 and then lose 30 each, ending at
                // 50 again.
                for (size_t i = 0; i + 1 < n; ++i) {
                    const float share = D * weightOf(i) / S;
                    length[i] -= share;
                    taken += share;
                }
                length[n - 1] -= D - taken;
                break;
            }
            float taken = 0;
            for (size_t i = 0; i < n; ++i) {
                if (atLeast[i] || length[i] <= entries[i].minLength) continue;
                // The last giver covers whatever the earlier shares left of D, so the amount taken
                // matches the amount added.
                const float share = i == lastOther ? D - taken : D * weightOf(i) / otherWeight;
                length[i] -= share;
                taken += share;
            }
        }
    }
    float start = 0;
    for (size_t i = 0; i < n; ++i) {
        entries[i].end = start + length[i];
        start = entries[i].end + kPaneSeparator;
    }
}

// Pushes neighbouring separators by whatever a pane lacks after the move; the last pane's end
// stays put, so the total is unchanged. With three panes of 100 and least lengths of 50, moving
// separator 1 by 120 puts the ends at 220 and 282, leaving the last pane 20 short. Both ends go
// back by 20, to 200 and 262, and *d becomes 100.
bool TPaneStack::MoveSeparator(int32_t k, float* d) {
    const int32_t n = static_cast<int32_t>(entries.size());
    const int32_t a = k - 1;
    if (a < 0 || a >= n - 1 || *d == 0) return false;
    const float before = entries[static_cast<size_t>(a)].end;
    if (*d > 0) {
        int32_t j = a;
        float c = *d;
        while (c > 0) {
            if (j == n - 1) {
                // No pane after it can give way: what was moved goes back by the rest.
                for (int32_t i = a; i < j; ++i)
                    entries[static_cast<size_t>(i)].end -= c;
                *d -= c;
                break;
            }
            entries[static_cast<size_t>(j)].end += c;
            const auto& next = entries[static_cast<size_t>(j + 1)];
            // The shortfall of the pane just squeezed becomes the push on the separator after it;
            // zero or less means it had room, and the loop ends.
            c = next.minLength - (next.end - entries[static_cast<size_t>(j)].end - kPaneSeparator);
            ++j;
        }
    } else {
        int32_t j = a;
        float c = *d;
        while (c < 0) {
            // The first pane is short as well, so every moved end returns by the negative rest. In
            // the same stack, moving separator 2 by -120 settles at ends 50 and 112, with *d at
            // -100.
            if (j < 0) {
                for (int32_t i = 0; i <= a; ++i)
                    entries[static_cast<size_t>(i)].end -= c;
                *d -= c;
                break;
            }
            entries[static_cast<size_t>(j)].end += c;
            c = entries[static_cast<size_t>(j)].end - Start(static_cast<size_t>(j)) -
                entries[static_cast<size_t>(j)].minLength;
            --j;
        }
    }
    return entries[static_cast<size_t>(a)].end != before;
}

CPaneContainer::CPaneContainer(const CObject* owner, CView* superView, const TRect* frame,
                               uint32_t viewTag, const std::vector<int16_t>& weights, int16_t o,
                               uint16_t viewFlags)
    : CContainer(owner, nullptr, frame, viewFlags), orientation(o) {
    if (viewTag) SetTag(viewTag);
    SetViewFlags(kViewLayoutRoot, true);
    for (int16_t w : weights) {
        TPaneStack::TEntry e;
        e.weight = static_cast<float>(w);
        panes.entries.push_back(e);
    }
    // Joining the superview comes last, after the tag, the flag and the weights are set; the base
    // constructor is given no superview for that reason.
    if (superView) superView->AddSubView(this, nullptr, 0);
}

bool CPaneContainer::HasFeature(uint32_t feature) {
    return feature == kFeatureOwnLayout || feature == kFeatureLayoutContainer ||
           CContainer::HasFeature(feature);
}

// Only the ends change here; the panes' frames follow at the next layout, which the dirty mark
// requests.
float CPaneContainer::DragSeparator(int32_t k, float d) {
    if (panes.MoveSeparator(k, &d)) {
        MarkLayoutDirty();
        InvalidateView(nullptr);
    }
    return d;
}

void CPaneContainer::ResetSeparators() {
    if (panes.entries.empty()) return;
    panes.entries[0].end = 0;
    MarkLayoutDirty();
}

// Brings the entries to one per sub-view and refreshes their least lengths for the given cross
// size. Must run before Distribute, which reads both.
void CPaneContainer::MeasureLeast(TLayouter* layouter, float cross) {
    const auto n = static_cast<size_t>(SubViewCount());
    if (n == 0) return;
    if (panes.entries.size() != n) {
        // Entries beyond the remaining panes had been placed, so their space must be shared out
        // anew. This has to be read before the resize discards them.
        const bool dropped = panes.entries.size() > n && panes.entries[n].end != 0;
        panes.entries.resize(n);
        if (dropped) panes.entries[0].end = 0;
        lastCross = 0;
    }
    // Measuring is repeated only when the cross size or the number of panes changes. Without a
    // layouter the size isn't recorded, so a later call that has one still measures.
    if (cross == lastCross || !layouter) return;
    lastCross = cross;
    for (size_t i = 0; i < n; ++i) {
        CView* pane = Index2SubView(static_cast<int32_t>(i) + 1);
        TLayoutPB request;
        request.query = 1;
        if (Stacked()) {
            request.kindX = kLayoutPBFixed;
            request.desired.x = LayoutFloatToFixed(cross);
        } else {
            request.kindY = kLayoutPBFixed;
            request.desired.y = LayoutFloatToFixed(cross);
        }
        layouter->DesiredSize(pane, &request);
        panes.entries[i].minLength =
            LayoutFixedToFloat(Stacked() ? request.desired.y : request.desired.x);
    }
}

// Serves two requests: a query answers the size wanted, otherwise the panes are placed.
void CPaneContainer::DesiredSizeSelf(TLayoutPB* pb) {
    TLayouter* layouter = pb->layouter;
    const int32_t n = SubViewCount();
    const bool stacked = Stacked();
    const TPoint size = Size();
    if (pb->query) {
        // Across: the widest pane; along: the panes' lengths and the separators.
        float cross = 0, length = 0;
        const uint8_t crossKind = stacked ? pb->kindX : pb->kindY;
        const Fixed crossGiven = stacked ? pb->desired.x : pb->desired.y;
        for (int32_t i = 1; i <= n && layouter; ++i) {
            TLayoutPB request;
            request.query = 1;
            layouter->DesiredSize(Index2SubView(i), &request);
            cross = std::max(cross,
                             LayoutFixedToFloat(stacked ? request.desired.x : request.desired.y));
        }
        // A cross size fixed by the caller overrides the widest pane. It must be settled before
        // the second pass, because a pane's length can depend on it, as with wrapped text.
        if (crossKind == kLayoutPBFixed) cross = LayoutFixedToFloat(crossGiven);
        for (int32_t i = 1; i <= n && layouter; ++i) {
            TLayoutPB request;
            request.query = 1;
            (stacked ? request.kindX : request.kindY) = kLayoutPBFixed;
            (stacked ? request.desired.x : request.desired.y) = LayoutFloatToFixed(cross);
            layouter->DesiredSize(Index2SubView(i), &request);
            length += LayoutFixedToFloat(stacked ? request.desired.y : request.desired.x);
        }
        // Two stacked panes 40 and 60 high therefore want 112.
        if (n > 0) length += kPaneSeparator * static_cast<float>(n - 1);
        const TPoint wanted = stacked
                                  ? TPoint(LayoutFloatToFixed(cross), LayoutFloatToFixed(length))
                                  : TPoint(LayoutFloatToFixed(length), LayoutFloatToFixed(cross));
        // A fixed axis keeps the caller's value; a free one gets the wanted size, but not less
        // than the caller's minimum.
        if (pb->kindX != kLayoutPBFixed) pb->desired.x = std::max(wanted.x, pb->min.x);
        if (pb->kindY != kLayoutPBFixed) pb->desired.y = std::max(wanted.y, pb->min.y);
        return;
    }
    // An axis that isn't fixed keeps the view's current size when placing.
    const TPoint at(pb->kindX == kLayoutPBFixed ? pb->desired.x : size.x,
                    pb->kindY == kLayoutPBFixed ? pb->desired.y : size.y);
    const float along = LayoutFixedToFloat(stacked ? at.y : at.x);
    const float cross = LayoutFixedToFloat(stacked ? at.x : at.y);
    MeasureLeast(layouter, cross);
    panes.Distribute(along);
    for (int32_t i = 1; i <= n && layouter; ++i) {
        const auto k = static_cast<size_t>(i - 1);
        // Resize takes edges, not a width and height, so the start and end pass straight through.
        // Sub-views count from 1 and entries from 0.
        const Fixed s = LayoutFloatToFixed(panes.Start(k));
        const Fixed e = LayoutFloatToFixed(panes.entries[k].end);
        if (stacked)
            layouter->Resize(Index2SubView(i), 0, s, at.x, e, 0);
        else
            layouter->Resize(Index2SubView(i), s, 0, e, at.y, 0);
    }
}
