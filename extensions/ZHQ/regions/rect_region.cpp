#include "extensions/ZHQ/regions/rect_region.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <set>
#include <unordered_map>

namespace {

// A rectangle of the list with its place in the list order. The places leave gaps so that the
// pieces of a cut rectangle can be put directly after it without renumbering.
struct TRegionNode {
    TPixelRect rect;
    uint64_t place = 0;
};
using TNodeList = std::list<TRegionNode>;
using TNodeIt = TNodeList::iterator;

constexpr uint64_t kPlaceGap = uint64_t{1} << 20;

// The grid by which the rectangles that can meet a given one are found: square cells of this
// side; a rectangle spanning more cells than kMaxIndexedCells, and one that is empty or inverted,
// is kept apart and looked at every time.
constexpr int32_t kCellShift = 6;
constexpr int64_t kMaxIndexedCells = 16;

struct TCellSpan {
    int32_t x0, y0, x1, y1; // inclusive

    explicit TCellSpan(const TPixelRect& r)
        : x0(r.left >> kCellShift), y0(r.top >> kCellShift), x1((r.right - 1) >> kCellShift),
          y1((r.bottom - 1) >> kCellShift) {}
    int64_t Count() const { return (int64_t{x1} - x0 + 1) * (int64_t{y1} - y0 + 1); }
};

uint64_t CellKey(int32_t x, int32_t y) {
    return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(y);
}

// The four edge keys by which a rectangle is found by the ones that line up with it.
enum TEdgeKind : uint64_t { kLeftEdge = 0, kRightEdge = 1, kTopEdge = 2, kBottomEdge = 3 };

uint64_t EdgeKey(TEdgeKind kind, int16_t a, int16_t b, int16_t c) {
    return (uint64_t{kind} << 48) | (uint64_t{static_cast<uint16_t>(a)} << 32) |
           (uint64_t{static_cast<uint16_t>(b)} << 16) | uint64_t{static_cast<uint16_t>(c)};
}

// The pieces of `r` outside `o`, for a rectangle that overlaps `o` without lying inside it: rows
// first when `o` reaches beyond `r` to the left or right, columns first otherwise.
int CutPieces(const TPixelRect& r, const TPixelRect& o, TPixelRect pieces[4]) {
    int count = 0;
    if (o.left < r.left || r.right < o.right) {
        if (r.top < o.top) pieces[count++] = TPixelRect(r.left, r.top, r.right, o.top);
        if (o.bottom < r.bottom) pieces[count++] = TPixelRect(r.left, o.bottom, r.right, r.bottom);
        const int16_t y0 = std::max(r.top, o.top);
        const int16_t y1 = std::min(r.bottom, o.bottom);
        if (r.left < o.left) pieces[count++] = TPixelRect(r.left, y0, o.left, y1);
        if (o.right < r.right) pieces[count++] = TPixelRect(o.right, y0, r.right, y1);
    } else {
        if (r.left < o.left) pieces[count++] = TPixelRect(r.left, r.top, o.left, r.bottom);
        if (o.right < r.right) pieces[count++] = TPixelRect(o.right, r.top, r.right, r.bottom);
        const int16_t x0 = std::max(r.left, o.left);
        const int16_t x1 = std::min(r.right, o.right);
        if (r.top < o.top) pieces[count++] = TPixelRect(x0, r.top, x1, o.top);
        if (o.bottom < r.bottom) pieces[count++] = TPixelRect(x0, o.bottom, x1, r.bottom);
    }
    return count;
}

} // namespace

// The list, and an index of every rectangle by its edges so that merging finds the partners of a
// new piece without walking the list.
struct TRectRegion::TState {
    TNodeList list;
    std::unordered_multimap<uint64_t, TNodeIt> edges;
    std::unordered_map<uint64_t, std::vector<TNodeIt>> cells;
    std::unordered_map<const TRegionNode*, TNodeIt> apart;

    static bool KeptApart(const TPixelRect& r) {
        return r.IsEmpty() || TCellSpan(r).Count() > kMaxIndexedCells;
    }

    void Index(TNodeIt it) {
        const TPixelRect& r = it->rect;
        if (KeptApart(r)) {
            apart.emplace(&*it, it);
        } else {
            const TCellSpan span(r);
            for (int32_t y = span.y0; y <= span.y1; ++y)
                for (int32_t x = span.x0; x <= span.x1; ++x)
                    cells[CellKey(x, y)].push_back(it);
        }
        edges.emplace(EdgeKey(kLeftEdge, r.top, r.bottom, r.left), it);
        edges.emplace(EdgeKey(kRightEdge, r.top, r.bottom, r.right), it);
        edges.emplace(EdgeKey(kTopEdge, r.left, r.right, r.top), it);
        edges.emplace(EdgeKey(kBottomEdge, r.left, r.right, r.bottom), it);
    }

    void Unindex(TNodeIt it) {
        const TPixelRect& r = it->rect;
        if (KeptApart(r)) {
            apart.erase(&*it);
        } else {
            const TCellSpan span(r);
            for (int32_t y = span.y0; y <= span.y1; ++y) {
                for (int32_t x = span.x0; x <= span.x1; ++x) {
                    auto cell = cells.find(CellKey(x, y));
                    if (cell == cells.end()) continue;
                    std::vector<TNodeIt>& held = cell->second;
                    auto found = std::find(held.begin(), held.end(), it);
                    if (found != held.end()) {
                        *found = held.back();
                        held.pop_back();
                    }
                    if (held.empty()) cells.erase(cell);
                }
            }
        }
        for (uint64_t key : {EdgeKey(kLeftEdge, r.top, r.bottom, r.left),
                             EdgeKey(kRightEdge, r.top, r.bottom, r.right),
                             EdgeKey(kTopEdge, r.left, r.right, r.top),
                             EdgeKey(kBottomEdge, r.left, r.right, r.bottom)}) {
            auto [first, last] = edges.equal_range(key);
            for (auto e = first; e != last; ++e) {
                if (e->second == it) {
                    edges.erase(e);
                    break;
                }
            }
        }
    }

    // The rectangles that line up with `it`: the same top and bottom and touching on the left or
    // right, or the same left and right and touching above or below.
    void Partners(TNodeIt it, std::vector<TNodeIt>& out) const {
        const TPixelRect& q = it->rect;
        for (uint64_t key : {EdgeKey(kLeftEdge, q.top, q.bottom, q.right),
                             EdgeKey(kRightEdge, q.top, q.bottom, q.left),
                             EdgeKey(kTopEdge, q.left, q.right, q.bottom),
                             EdgeKey(kBottomEdge, q.left, q.right, q.top)}) {
            auto [first, last] = edges.equal_range(key);
            for (auto e = first; e != last; ++e) {
                if (e->second != it) out.push_back(e->second);
            }
        }
    }

    // The first rectangle after `it` in list order that lines up with it, or the list's end.
    TNodeIt FirstLaterPartner(TNodeIt it, std::vector<TNodeIt>& scratch) {
        scratch.clear();
        Partners(it, scratch);
        TNodeIt best = list.end();
        for (TNodeIt p : scratch) {
            if (p->place > it->place && (best == list.end() || p->place < best->place)) best = p;
        }
        return best;
    }

    void Renumber() {
        uint64_t place = 0;
        for (TRegionNode& node : list)
            node.place = place += kPlaceGap;
    }

    TNodeIt Append(const TPixelRect& rect) {
        if (!list.empty() && list.back().place > UINT64_MAX - 2 * kPlaceGap) Renumber();
        const uint64_t place = list.empty() ? kPlaceGap : list.back().place + kPlaceGap;
        TNodeIt it = list.insert(list.end(), TRegionNode{rect, place});
        Index(it);
        return it;
    }

    // Puts `rect` directly before `next`, after the rectangle that precedes it.
    TNodeIt InsertBefore(TNodeIt next, const TPixelRect& rect) {
        if (next == list.end()) return Append(rect);
        uint64_t low = next == list.begin() ? 0 : std::prev(next)->place;
        if (next->place - low < 2) {
            Renumber();
            low = next == list.begin() ? 0 : std::prev(next)->place;
        }
        TNodeIt it = list.insert(next, TRegionNode{rect, low + (next->place - low) / 2});
        Index(it);
        return it;
    }

    // Merges rectangles that line up until none does, always uniting the first rectangle of the
    // list that has a partner after it with the first such partner. The list was merged before
    // the pieces in `fresh` came, so only they and their neighbours can start a merge.
    void Merge(const std::vector<TNodeIt>& fresh) {
        auto byPlace = [](TNodeIt a, TNodeIt b) { return a->place < b->place; };
        std::set<TNodeIt, decltype(byPlace)> pending(byPlace);
        std::vector<TNodeIt> scratch;
        auto refresh = [&](TNodeIt it) {
            if (FirstLaterPartner(it, scratch) != list.end())
                pending.insert(it);
            else
                pending.erase(it);
        };
        std::vector<TNodeIt> affected;
        for (TNodeIt it : fresh) {
            affected.clear();
            Partners(it, affected);
            refresh(it);
            for (TNodeIt p : affected)
                refresh(p);
        }
        while (!pending.empty()) {
            const TNodeIt q = *pending.begin();
            const TNodeIt r = FirstLaterPartner(q, scratch);
            if (r == list.end()) {
                pending.erase(pending.begin());
                continue;
            }
            affected.clear();
            Partners(q, affected);
            Partners(r, affected);
            std::erase(affected, r);
            pending.erase(q);
            pending.erase(r);
            Unindex(q);
            Unindex(r);
            q->rect.Union(r->rect);
            list.erase(r);
            Index(q);
            Partners(q, affected);
            refresh(q);
            for (TNodeIt a : affected)
                refresh(a);
        }
    }

    // The rectangles that an operation with the non-empty `o` can touch, in list order: those
    // sharing a grid cell with it and those kept apart. Every other one neither intersects nor
    // lies inside `o`. False when walking the whole list is cheaper.
    bool Candidates(const TPixelRect& o, std::vector<TNodeIt>* out) const {
        const TCellSpan span(o);
        if (span.Count() > static_cast<int64_t>(list.size())) return false;
        for (int32_t y = span.y0; y <= span.y1; ++y) {
            for (int32_t x = span.x0; x <= span.x1; ++x) {
                auto cell = cells.find(CellKey(x, y));
                if (cell != cells.end())
                    out->insert(out->end(), cell->second.begin(), cell->second.end());
            }
        }
        for (const auto& entry : apart)
            out->push_back(entry.second);
        std::sort(out->begin(), out->end(),
                  [](TNodeIt a, TNodeIt b) { return a->place < b->place; });
        out->erase(std::unique(out->begin(), out->end()), out->end());
        return true;
    }

    // Cuts `o` out of the rectangle at `it`; answers the rectangle that followed it.
    TNodeIt CutOne(TNodeIt it, const TPixelRect& o, std::vector<TNodeIt>& fresh) {
        const TPixelRect r = it->rect;
        if (o.Contains(r)) {
            Unindex(it);
            return list.erase(it);
        }
        if (!o.Intersects(r)) return std::next(it);
        TPixelRect pieces[4];
        const int count = CutPieces(r, o, pieces);
        Unindex(it);
        if (count == 0) return list.erase(it);
        it->rect = pieces[0];
        Index(it);
        fresh.push_back(it);
        const TNodeIt next = std::next(it);
        for (int i = 1; i < count; ++i)
            fresh.push_back(InsertBefore(next, pieces[i]));
        return next;
    }

    void Subtract(const TPixelRect& o) {
        std::vector<TNodeIt> fresh;
        std::vector<TNodeIt> touched;
        // An empty `o` can still cut, by the overlap test, a rectangle it crosses.
        if (!o.IsEmpty() && Candidates(o, &touched)) {
            for (TNodeIt it : touched)
                CutOne(it, o, fresh);
        } else {
            for (TNodeIt it = list.begin(); it != list.end();)
                it = CutOne(it, o, fresh);
        }
        if (!fresh.empty()) Merge(fresh);
    }

    bool IsEmpty() const {
        if (list.empty()) return true;
        TPixelRect bounds;
        for (const TRegionNode& node : list)
            bounds.Union(node.rect);
        return bounds.IsEmpty();
    }

    // What of `rect` is left after every rectangle of the list is cut out of it, in list order;
    // `stopWhenEmpty` ends the walk as soon as nothing is left.
    void Uncovered(const TPixelRect& rect, TState& rest, bool stopWhenEmpty) const {
        rest.Append(rect);
        // Pieces of a rectangle that is not empty are never empty, so a rectangle that does not
        // intersect `rect` can neither cut nor remove any of them.
        const bool skipDisjoint = !rect.IsEmpty();
        std::vector<TNodeIt> touched;
        if (skipDisjoint && Candidates(rect, &touched)) {
            for (TNodeIt it : touched) {
                if (!rect.Intersects(it->rect)) continue;
                rest.Subtract(it->rect);
                if (stopWhenEmpty && rest.IsEmpty()) return;
                if (rest.list.empty()) return;
            }
            return;
        }
        for (const TRegionNode& node : list) {
            if (skipDisjoint && !rect.Intersects(node.rect)) continue;
            rest.Subtract(node.rect);
            if (stopWhenEmpty && rest.IsEmpty()) return;
            if (rest.list.empty()) return;
        }
    }
};

TRectRegion::TRectRegion() : fState(std::make_unique<TState>()) {}

TRectRegion::TRectRegion(const TRectRegion& other) : TRectRegion() {
    for (const TRegionNode& node : other.fState->list)
        fState->Append(node.rect);
}

TRectRegion::TRectRegion(TRectRegion&& other) noexcept : fState(std::move(other.fState)) {
    other.fState = std::make_unique<TState>();
}

TRectRegion& TRectRegion::operator=(const TRectRegion& other) {
    if (this != &other) {
        TRectRegion copy(other);
        std::swap(fState, copy.fState);
    }
    return *this;
}

TRectRegion& TRectRegion::operator=(TRectRegion&& other) noexcept {
    std::swap(fState, other.fState);
    return *this;
}

TRectRegion::~TRectRegion() = default;

void TRectRegion::Add(const TPixelRect& rect) {
    if (fState->list.empty()) {
        fState->Append(rect);
        return;
    }
    TState rest;
    fState->Uncovered(rect, rest, false);
    if (rest.list.empty()) return;
    std::vector<TNodeIt> fresh;
    for (const TRegionNode& node : rest.list)
        fresh.push_back(fState->Append(node.rect));
    fState->Merge(fresh);
}

void TRectRegion::AddDashed(const TPixelRect& rect, bool alongX, const int32_t* lengths,
                            int32_t count, bool startWithDash) {
    if (count <= 0 || lengths == nullptr) {
        Add(rect);
        return;
    }
    const int32_t start = alongX ? rect.left : rect.top;
    const int32_t end = alongX ? rect.right : rect.bottom;
    if (start >= end) return;
    int64_t period = 0;
    for (int32_t i = 0; i < count; ++i)
        period += lengths[i];
    if (period <= 0) {
        // The walk would never reach the end of the strip.
        Add(rect);
        return;
    }
    // A pattern so fine that the strip would fall into more dashes than a page can carry is
    // drawn whole: each dash is one more rectangle that every later one is cut against.
    const int64_t dashesPerPeriod = (count + 1) / 2;
    if ((end - start) / period * dashesPerPeriod > kMostDashPieces) {
        Add(rect);
        return;
    }
    int64_t p = start;
    int32_t i = 0;
    while (p < end) {
        const bool dash = startWithDash ? (i % 2 == 0) : (i % 2 == 1);
        if (dash) {
            // A dash stays within the strip, also where a negative length walked back.
            const int64_t low = std::max<int64_t>(p, start);
            const int64_t high = std::max(low, std::min<int64_t>(end, p + lengths[i]));
            TPixelRect piece = rect;
            if (alongX)
                piece.Set(low, rect.top, high, rect.bottom);
            else
                piece.Set(rect.left, low, rect.right, high);
            Add(piece);
        }
        p += lengths[i];
        i = i + 1 == count ? 0 : i + 1;
    }
}

void TRectRegion::Subtract(const TPixelRect& rect) {
    fState->Subtract(rect);
}

TPixelRect TRectRegion::Bounds() const {
    TPixelRect bounds;
    for (const TRegionNode& node : fState->list)
        bounds.Union(node.rect);
    return bounds;
}

bool TRectRegion::IsEmpty() const {
    return fState->IsEmpty();
}

bool TRectRegion::IsCovered(const TPixelRect& rect) const {
    TState rest;
    fState->Uncovered(rect, rest, true);
    return rest.IsEmpty();
}

void TRectRegion::Clear() {
    fState->list.clear();
    fState->edges.clear();
    fState->cells.clear();
    fState->apart.clear();
}

int32_t TRectRegion::Count() const {
    return static_cast<int32_t>(fState->list.size());
}

std::vector<TPixelRect> TRectRegion::Rects() const {
    std::vector<TPixelRect> rects;
    rects.reserve(fState->list.size());
    for (const TRegionNode& node : fState->list)
        rects.push_back(node.rect);
    return rects;
}
