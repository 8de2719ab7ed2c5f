/*
 * Turns a list of constraints into frames, one pass per layout request. LayoutSelf copies the
 * resource, sets up elements for the container, its laid-out sub-views and the anchors, and hands
 * them with the constraints to TCustomSolver. The solver sweeps over the constraints and lets the
 * edge with the higher stamp push the other, until a sweep changes nothing. Stamps are the shared
 * state: 0 is an edge not yet known, 0x7FFF a fixed one, and the numbers between tell which edge
 * was set later. LayoutSelf then clamps the container's free edges, solves again if that moved
 * one, and moves the sub-views unless the request is a query.
 */
#include "ui/layouts/custom_layout.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/value.h"
#include "core/kernel/resource_spec.h"
#include "core/resources/resource_dict.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cstring>
#include <vector>

TClass CCustomLayout::sClass(kCCustomLayoutClassTag, kCLayoutClassTag, 0,
                             &CCustomLayout::RegisterClass);

namespace {

constexpr uint32_t kElemCustomOwner = 0x3C037;
constexpr uint32_t kElemCustomResSpec = 0x6D81A;
constexpr uint32_t kTypeCustomResSpecPtr = 0x1F7050;

constexpr int32_t kCustomHeadSize = 4;
constexpr int32_t kCustomConstraintSize = 16;
// Compares as newer than the smaller running stamps, so a fixed edge pushes such edges and is not
// pushed by them.
constexpr int32_t kStampFixed = 0x7FFF;
// A pass clamps the container's edges against the block's bounds at most this often.
constexpr int kCustomClampRounds = 4;

// Flags of a constraint.
constexpr uint16_t kConstraintSize = 0x8000;
// A relation with this flag only marks its first edge as fixed; its distance goes unused, though
// its second id must still find an element.
constexpr uint16_t kConstraintFixOnly = 0x4000;
// Without this flag a relation is an equality: second edge = first edge + d.
constexpr uint16_t kConstraintAtLeast = 0x0001;
// Flags of a size constraint's axis.
constexpr uint8_t kAxisTakesPart = 0x80;
// Ties the axis to the pass mode of its direction: mode 0 needs one known edge, mode 1 both, and
// from mode 2 on the axis is left out.
constexpr uint8_t kAxisByMode = 0x40;
constexpr uint8_t kAxisMinimumWidth = 0x20;
constexpr uint8_t kAxisCurrentSize = 0x10;

enum { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

// The bounds are gathered from at-least relations and carried along equalities; they serve only to
// work out the minimum width of a size constraint.
struct TEdge {
    Fixed value = 0;
    Fixed lower = 0; // 0: none
    Fixed upper = 0; // 0: none
    int32_t stamp = 0;
};

// An element with neither id nor view is free, and an anchor id may claim it.
struct TElement {
    uint32_t id = 0;
    CView* view = nullptr;
    TEdge edges[4];
};

struct TConstraint {
    uint16_t flags;
    uint8_t first;  // edge, or the horizontal flags of a size constraint
    uint8_t second; // edge, or the vertical flags
    int32_t a;      // element indices; -1 when the id found none
    int32_t b;
    Fixed d;
    // The solver's S at this size constraint's last move, 0 before the first; it lets SizeAxis
    // find the edge it moved.
    uint16_t stamp;
};

int16_t ReadLE16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Works on the caller's vectors through references, so neither may be resized while an edge or
// constraint is in use. Solve can be called again after an edge was changed from outside; the
// stamps carry over.
class TCustomSolver {
public:
    TCustomSolver(std::vector<TElement>& elements, std::vector<TConstraint>& constraints,
                  TLayoutPB* params)
        : elements(elements), constraints(constraints), params(params) {}

    // Raised before it is used as a stamp, so a later change gets a higher number than an earlier
    // one.
    int32_t S = 1;
    int a = 0, b = 0; // the pass modes

    void Solve() {
        // The sweep limit ends constraints that contradict each other and would go on moving the
        // same edges.
        for (int sweep = 0; sweep < kCustomLayoutSweeps; ++sweep) {
            bool changed = false;
            for (TConstraint& c : constraints) {
                // An id that found no element switches the constraint off; a size constraint has
                // no second element to check.
                if (c.a < 0 || ((c.flags & kConstraintSize) == 0 && c.b < 0)) continue;
                if (c.flags & kConstraintSize)
                    changed |= ApplySize(c);
                else
                    changed |= ApplyRelation(c);
            }
            if (!changed) break;
        }
    }

private:
    static bool Known(const TEdge& e) { return e.stamp != 0; }
    static bool Fixed_(const TEdge& e) { return e.stamp == kStampFixed; }

    // Keeps Q = P + d, or Q >= P + d with the at-least flag, by moving the edge with the lower
    // stamp. With P fixed at 10 and d = 8, an unknown Q becomes 18 and fixed as well.
    bool ApplyRelation(TConstraint& c) {
        TEdge& P = elements[static_cast<size_t>(c.a)].edges[c.first];
        TEdge& Q = elements[static_cast<size_t>(c.b)].edges[c.second];
        if (c.flags & kConstraintFixOnly) {
            P.stamp = kStampFixed;
            // Reported as no change, because no value moved.
            return false;
        }
        const bool atLeast = c.flags & kConstraintAtLeast;
        const Fixed d = c.d;
        if (P.stamp > Q.stamp) {
            if (atLeast) {
                // Several at-least relations on one edge keep the strictest bound: 108 from one
                // and 120 from another leave 120.
                Q.lower = Q.lower == 0 ? P.value + d : std::max(Q.lower, P.value + d);
            } else {
                // An equality shifts the known bounds of P by d and hands them on to Q.
                if (P.lower != 0) Q.lower = P.lower + d;
                if (P.upper != 0) Q.upper = P.upper + d;
            }
            // An equality also moves an unknown Q whose starting value happens to fit, since
            // otherwise it would stay unknown. An at-least relation leaves Q as it is when it is
            // already far enough.
            const bool move =
                atLeast ? P.value + d > Q.value : (P.value + d != Q.value || Q.stamp == 0);
            if (!move) return false;
            ++S;
            Q.value = P.value + d;
            // Only an equality passes on being fixed; an edge pushed by an at-least relation may
            // still have to move further.
            Q.stamp = (Fixed_(P) && !atLeast) ? kStampFixed : S;
            return true;
        }
        // The same relation read backwards: Q is newer, so P follows as Q - d, and a lower limit
        // on Q becomes an upper limit on P.
        if (Q.stamp > P.stamp) {
            if (atLeast) {
                P.upper = P.upper == 0 ? Q.value - d : std::min(P.upper, Q.value - d);
            } else {
                if (Q.lower != 0) P.lower = Q.lower - d;
                if (Q.upper != 0) P.upper = Q.upper - d;
            }
            const bool move =
                atLeast ? Q.value - d < P.value : (Q.value - d != P.value || P.stamp == 0);
            if (!move) return false;
            ++S;
            P.value = Q.value - d;
            P.stamp = (Fixed_(Q) && !atLeast) ? kStampFixed : S;
            return true;
        }
        // With equal stamps, such as two unknown or two fixed edges, neither side outranks the
        // other and both stay.
        return false;
    }

    // Whether the axis takes part (0: no, 1: yes, -1: the whole constraint waits).
    static int TakesPart(uint8_t flags, int mode, const TEdge& low, const TEdge& high) {
        if (!(flags & kAxisTakesPart)) return 0;
        bool known = Known(low) || Known(high);
        if (flags & kAxisByMode) {
            if (mode >= 2) return 0;
            if (mode == 1) known = Known(low) && Known(high);
        }
        // Waiting is not final: a later sweep tries again once a relation has made an edge known.
        return known ? 1 : -1;
    }

    // Moves one edge of the axis to the measured size; true when one moved.
    bool SizeAxis(TConstraint& c, TEdge& low, TEdge& high, Fixed size, bool mayFix) {
        TEdge* moved = nullptr;
        // At the first application the newer edge is the anchor and the other is set from it;
        // equal stamps give no anchor, so nothing moves.
        if (c.stamp == 0) {
            if (low.stamp > high.stamp) {
                high.value = low.value + size;
                moved = &high;
            } else if (low.stamp < high.stamp) {
                low.value = high.value - size;
                moved = &low;
            }
        } else if (size != high.value - low.value) {
            // On a changed size the edge this constraint moved before moves again, so the anchor
            // stays in place. If neither edge carries its stamp any more, the older one gives way.
            if (low.stamp == c.stamp)
                moved = &low;
            else if (high.stamp == c.stamp)
                moved = &high;
            else
                moved = high.stamp > low.stamp ? &low : &high;
            if (moved == &low)
                low.value = high.value - size;
            else
                high.value = low.value + size;
        }
        if (!moved) return false;
        const TEdge& other = moved == &low ? high : low;
        // A size counted from a fixed edge gives a fixed edge only where the caller allows it.
        moved->stamp = (mayFix && Fixed_(other)) ? kStampFixed : S;
        return true;
    }

    // Asks the layouter for the element's size and moves one edge on each axis that takes part. If
    // either axis has to wait, the whole constraint waits, since one measurement serves both.
    bool ApplySize(TConstraint& c) {
        TElement& E = elements[static_cast<size_t>(c.a)];
        const uint8_t h = c.first, v = c.second;
        const int horizontal = TakesPart(h, a, E.edges[kLeft], E.edges[kRight]);
        const int vertical = TakesPart(v, b, E.edges[kTop], E.edges[kBottom]);
        if (horizontal < 0 || vertical < 0) return false;
        if (!horizontal && !vertical) return false;
        TLayoutPB block;
        block.kindX =
            static_cast<uint8_t>(((h & kAxisTakesPart) && (h & kAxisByMode) && a < 2) ? a : 0);
        block.kindY =
            static_cast<uint8_t>(((v & kAxisTakesPart) && (v & kAxisByMode) && b < 2) ? b : 0);
        // The narrowest width the neighbours' bounds allow: a right edge of at least 200 and a
        // left edge of at most 50 give 150.
        if ((h & kAxisTakesPart) && (h & kAxisMinimumWidth))
            block.min.x = E.edges[kRight].lower - E.edges[kLeft].upper;
        block.desired = {E.edges[kRight].value - E.edges[kLeft].value,
                         E.edges[kBottom].value - E.edges[kTop].value};
        // The view's present width is asked for as an exact one, in place of the distance between
        // the edges.
        if (E.view && (h & kAxisCurrentSize)) {
            block.desired.x = E.view->Size().x;
            block.kindX = kLayoutPBFixed;
        }
        if (E.view && (v & kAxisCurrentSize)) {
            block.desired.y = E.view->Size().y;
            block.kindY = kLayoutPBFixed;
        }
        block.query = params->query;
        // An anchor has no view to measure, so it takes the minimum width and no height.
        Fixed w = block.min.x, hgt = 0;
        if (E.view) {
            params->layouter->DesiredSize(E.view, &block);
            w = block.desired.x;
            hgt = block.desired.y;
        }
        // Both axes share one new stamp, which c.stamp then records.
        ++S;
        bool moved = false;
        if (horizontal)
            moved |= SizeAxis(c, E.edges[kLeft], E.edges[kRight], w,
                              !(h & (kAxisByMode | kAxisMinimumWidth)));
        // A measured height does not become fixed, even from a fixed edge.
        if (vertical) moved |= SizeAxis(c, E.edges[kTop], E.edges[kBottom], hgt, false);
        if (moved) c.stamp = static_cast<uint16_t>(S);
        return moved;
    }

    std::vector<TElement>& elements;
    std::vector<TConstraint>& constraints;
    TLayoutPB* params;
};

// The arguments arrive in the order in which RegisterClass adds the parameters.
CObject* MakeCustomLayout(uintptr_t owner, uintptr_t spec) {
    return new CCustomLayout(reinterpret_cast<const CObject*>(owner),
                             reinterpret_cast<const TResSpec*>(spec));
}

// A view without a tag goes by its class, so of several untagged views of one class the
// constraints reach only the first.
uint32_t ElementId(CView* view) {
    return view->Tag() ? view->Tag() : view->ClassTag();
}

} // namespace

void CCustomLayout::RegisterClass() {
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kCustomLayoutConstructorTag, &MakeCustomLayout);
    gConstructorList->AddParameter(maker, kElemCustomOwner, kTypeObjectPtr, 0, sizeof(void*), 0);
    gConstructorList->AddParameter(maker, kElemCustomResSpec, kTypeCustomResSpecPtr, 0x02,
                                   sizeof(void*), 0);
}

CCustomLayout::CCustomLayout(const CObject* owner, uint32_t resourceKey) : CLayout(owner) {
    // Key 0 leaves the item empty, and LayoutSelf then returns without touching the request.
    if (resourceKey) layoutResource = TResourceDict::Get(resourceKey);
}

CCustomLayout::CCustomLayout(const CObject* owner, const TResSpec* spec) : CLayout(owner) {
    if (spec) layoutResource.New(kResTypeCustomLayout, *spec);
}

CCustomLayout::CCustomLayout(const CObject* owner, const RItem& resource)
    : CLayout(owner), layoutResource(resource) {}

CCustomLayout::~CCustomLayout() = default;

void CCustomLayout::LayoutSelf(CView* view, TLayoutPB* params) {
    TLayouter* layouter = params->layouter;
    if (!layouter || layoutResource.IsEmpty()) return;
    const int32_t m = view->SubViewCount();
    if (m <= 0) return;

    // The working copy: the resource stays as it is.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(layoutResource.Size(), 0)));
    // The item is unlocked again before the solver calls out to any view.
    if (!bytes.empty()) {
        THandle at;
        layoutResource.Lock(&at, false);
        std::memcpy(bytes.data(), at.Lock(), bytes.size());
        layoutResource.Unlock(&at);
    }
    if (static_cast<int32_t>(bytes.size()) < kCustomHeadSize) Sorvex::IHThrowNIL();
    const int32_t k = bytes[0];
    const int32_t n = ReadLE16(&bytes[2]);
    // Counts whole constraints after the header: 36 bytes hold (36 - 4) / 16 = 2, so a count of 3
    // is refused. Bytes left over are ignored.
    if (n < 0 || n > (static_cast<int32_t>(bytes.size()) - kCustomHeadSize) / kCustomConstraintSize)
        Sorvex::IHThrowNIL();

    // Room for the container, every sub-view and k anchors. The vector keeps this size, so the
    // references into it stay valid through the pass.
    std::vector<TElement> elements(static_cast<size_t>(k + m + 1));
    TElement& container = elements[0];
    container.view = view;
    // The left and top edges are the origin: value 0 and fixed. The right and bottom edges start
    // from the view's size but count as unknown unless the request gives them.
    container.edges[kLeft].stamp = kStampFixed;
    container.edges[kTop].stamp = kStampFixed;
    container.edges[kRight].value = view->Size().x;
    container.edges[kBottom].value = view->Size().y;
    std::vector<TConstraint> constraints;
    constraints.reserve(static_cast<size_t>(n));
    TCustomSolver solver(elements, constraints, params);
    solver.a = params->kindX;
    solver.b = params->kindY;
    if (params->kindX == kLayoutPBPreferred || params->kindX == kLayoutPBFixed) {
        container.edges[kRight].value = params->desired.x;
        if (params->kindX == kLayoutPBFixed) {
            container.edges[kRight].stamp = kStampFixed;
        } else {
            // A preferred size is known but can still be pushed. With both axes preferred, right
            // gets stamp 2 and bottom 3, and the solver's first change gets 4.
            solver.S = 2;
            container.edges[kRight].stamp = 2;
        }
    }
    if (params->kindY == kLayoutPBPreferred || params->kindY == kLayoutPBFixed) {
        container.edges[kBottom].value = params->desired.y;
        if (params->kindY == kLayoutPBFixed) {
            container.edges[kBottom].stamp = kStampFixed;
        } else {
            ++solver.S;
            container.edges[kBottom].stamp = solver.S;
        }
    }

    // The laid-out sub-views take the elements from 1 on, with their frames as edges.
    int32_t laidOut = 0;
    TViewIterator* it = view->SubViews(0, nullptr);
    CView* sub = nullptr;
    while (it && it->PlusPlus(&sub)) {
        // Skipped views leave their elements free at the end of the vector, so views fill it
        // without gaps.
        if (sub->IsHidden() || sub->IgnoreForLayout() || laidOut >= m) continue;
        TElement& e = elements[static_cast<size_t>(++laidOut)];
        e.id = ElementId(sub);
        e.view = sub;
        TRect frame;
        layouter->SizeInfo(sub, CView::kSizeOuterFrame, &frame);
        // The stamps stay 0, so the present frame is only a starting value until a constraint
        // reaches the edge.
        e.edges[kLeft].value = frame.left;
        e.edges[kTop].value = frame.top;
        e.edges[kRight].value = frame.right;
        e.edges[kBottom].value = frame.bottom;
    }
    if (it) it->Release();

    // Ids to elements: a new anchor id claims the next free element.
    const auto resolve = [&](uint32_t id) -> int32_t {
        // Id 0 names the container.
        if (id == 0) return 0;
        for (size_t i = 1; i < elements.size(); ++i) {
            if (elements[i].id == id) return static_cast<int32_t>(i);
            // Views come before the free elements, so every view id is compared before an anchor
            // is claimed. Once none is free, a new id gets -1.
            if (elements[i].id == 0 && !elements[i].view) {
                elements[i].id = id;
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    };
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* p = &bytes[static_cast<size_t>(kCustomHeadSize + i * kCustomConstraintSize)];
        TConstraint c{};
        c.flags = static_cast<uint16_t>(ReadLE16(p));
        c.first = p[2];
        c.second = p[3];
        c.d = static_cast<Fixed>(ReadLE32(p + 12));
        c.a = resolve(ReadLE32(p + 4));
        c.b = 0;
        if (!(c.flags & kConstraintSize)) {
            c.b = resolve(ReadLE32(p + 8));
            // Sets the element to -1, so that Solve skips the constraint and never indexes beyond
            // the four edges. For a size constraint the two bytes are flags and need no such
            // check.
            if (c.first > kBottom || c.second > kBottom) c.a = -1;
        }
        constraints.push_back(c);
    }

    solver.Solve();
    // The container's free edges stay within the block's bounds; a clamped edge is fixed and
    // its axis solved again as exact.
    for (int round = 0; round < kCustomClampRounds; ++round) {
        bool clamped = false;
        const auto clamp = [&](TEdge& edge, uint8_t kind, Fixed min, Fixed max, int* mode) {
            // A preferred or fixed edge was given by the caller and is not clamped here.
            if (kind != kLayoutPBFree) return;
            // A maximum of 0 means none, as the layout protocol reads it.
            Fixed bound = edge.value;
            if (max != 0 && edge.value > max)
                bound = max;
            else if (edge.value < min)
                bound = min;
            if (bound == edge.value) return;
            // A width solved at 300 under a maximum of 200 becomes a fixed 200, and the next solve
            // fits the sub-views to it.
            edge.value = bound;
            edge.stamp = kStampFixed;
            *mode = 2;
            clamped = true;
        };
        clamp(container.edges[kRight], params->kindX, params->min.x, params->max.x, &solver.a);
        clamp(container.edges[kBottom], params->kindY, params->min.y, params->max.y, &solver.b);
        if (!clamped) break;
        solver.Solve();
    }

    // A query stops short of moving views but still gets its size below. Anchors lie beyond
    // laidOut and have nothing to move.
    if (!params->query)
        for (int32_t i = 1; i <= laidOut; ++i) {
            const TElement& e = elements[static_cast<size_t>(i)];
            if (e.view)
                layouter->Resize(e.view, e.edges[kLeft].value, e.edges[kTop].value,
                                 e.edges[kRight].value, e.edges[kBottom].value, 0);
        }
    params->desired = {container.edges[kRight].value, container.edges[kBottom].value};
}
