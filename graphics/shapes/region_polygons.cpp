// Tracing: the region is read as scan lines, top to bottom, each giving the inside from its y
// downwards as sorted span boundaries. Where the inside changes across a scan line a horizontal
// edge runs; each span boundary is a vertical edge while it stays a boundary on the same side.
// Edges are directed with the inside on their right, so that following them (turning right
// where two outlines touch at a corner) closes each outline; holes run the other way round.
#include "graphics/shapes/region_polygons.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "host/graphics/graphics_region.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <new>
#include <unordered_map>
#include <vector>

using HostGraphics::TRegion;

namespace {

// Edges a trace may make (a region of about a quarter million rectangles); a larger region is
// given as its box.
constexpr size_t kLargestTraceEdges = size_t{1} << 20;
// A staircase longer than this many corners is smoothed in pieces of this length, so that the
// cost of a huge curved region stays bounded.
constexpr int32_t kLongestStaircase = 1024;
// Corners farther than 1.5 pixels from a staircase's chord are kept.
constexpr int64_t kStaircaseToleranceSquared4 = 9; // (2 x 1.5)^2, against 4 x distance^2
constexpr uint16_t kQuickDrawEnd = 0x7FFF;
constexpr uint32_t kQuickDrawHeaderBytes = 10;

struct TCorner {
    int32_t x;
    int32_t y;
};

struct TEdge {
    TCorner from;
    TCorner to;
    bool used = false;
};

uint64_t Key(TCorner c) {
    return (uint64_t(uint32_t(c.x)) << 32) | uint32_t(c.y);
}

class TTracer {
public:
    // From row y downwards the inside is `next` (sorted boundaries, an even number of them).
    void Line(int32_t y, const std::vector<int32_t>& next) {
        if (started && y <= lastY) throw std::bad_alloc(); // out of order: not traceable
        started = true;
        lastY = y;
        Horizontal(y, next);
        Vertical(y, next);
        current = next;
    }
    // Closes what is still inside at y.
    void Finish(int32_t y) {
        if (!current.empty()) Line(std::max(y, lastY + 1), {});
    }
    std::vector<std::vector<TCorner>> Outlines();

private:
    void Add(TCorner from, TCorner to) {
        if (edges.size() >= kLargestTraceEdges) throw std::bad_alloc();
        edges.push_back({from, to});
        std::array<int32_t, 2>& out =
            starts.try_emplace(Key(from), std::array<int32_t, 2>{-1, -1}).first->second;
        if (out[0] < 0)
            out[0] = static_cast<int32_t>(edges.size() - 1);
        else if (out[1] < 0)
            out[1] = static_cast<int32_t>(edges.size() - 1);
        else
            throw std::bad_alloc(); // three edges from one corner: no outline
    }
    void Horizontal(int32_t y, const std::vector<int32_t>& next);
    void Vertical(int32_t y, const std::vector<int32_t>& next);

    std::vector<int32_t> current;
    std::vector<int32_t> openSince; // the y where each boundary of `current` started
    std::vector<TEdge> edges;
    std::unordered_map<uint64_t, std::array<int32_t, 2>> starts;
    int32_t lastY = 0;
    bool started = false;
};

void TTracer::Horizontal(int32_t y, const std::vector<int32_t>& next) {
    size_t i = 0, j = 0;
    bool above = false, below = false;
    int32_t runStart = 0;
    int runSide = 0; // +1 inside below, -1 inside above, 0 no edge
    while (i < current.size() || j < next.size()) {
        const int32_t x = j >= next.size() || (i < current.size() && current[i] <= next[j])
                              ? current[i]
                              : next[j];
        while (i < current.size() && current[i] == x) {
            above = !above;
            ++i;
        }
        while (j < next.size() && next[j] == x) {
            below = !below;
            ++j;
        }
        const int side = above == below ? 0 : below ? 1 : -1;
        if (side == runSide) continue;
        if (runSide > 0) Add({runStart, y}, {x, y});
        if (runSide < 0) Add({x, y}, {runStart, y});
        runSide = side;
        runStart = x;
    }
}

void TTracer::Vertical(int32_t y, const std::vector<int32_t>& next) {
    // A boundary at an even place has the inside on its right and runs up; at an odd place it
    // runs down. One that keeps its place's parity goes on; the others end here or start here.
    std::vector<int32_t> since(next.size(), y);
    size_t i = 0, j = 0;
    auto close = [&](size_t k) {
        const int32_t x = current[k];
        if (k % 2 == 0)
            Add({x, y}, {x, openSince[k]});
        else
            Add({x, openSince[k]}, {x, y});
    };
    while (i < current.size() || j < next.size()) {
        if (j >= next.size() || (i < current.size() && current[i] < next[j])) {
            close(i++);
        } else if (i >= current.size() || next[j] < current[i]) {
            ++j;
        } else {
            if (i % 2 == j % 2)
                since[j] = openSince[i];
            else
                close(i);
            ++i;
            ++j;
        }
    }
    openSince = std::move(since);
}

std::vector<std::vector<TCorner>> TTracer::Outlines() {
    std::vector<std::vector<TCorner>> outlines;
    auto direction = [](const TEdge& e) {
        return TCorner{(e.to.x > e.from.x) - (e.to.x < e.from.x),
                       (e.to.y > e.from.y) - (e.to.y < e.from.y)};
    };
    for (size_t first = 0; first < edges.size(); ++first) {
        if (edges[first].used) continue;
        std::vector<TCorner> corners{edges[first].from};
        size_t at = first;
        for (;;) {
            TEdge& e = edges[at];
            e.used = true;
            const TCorner d = direction(e);
            // Right turn, straight on, left turn: with the inside on the right, turning right
            // where two outlines touch keeps each one around its own pixels.
            const TCorner wanted[3] = {{-d.y, d.x}, d, {d.y, -d.x}};
            const auto found = starts.find(Key(e.to));
            size_t chosen = SIZE_MAX;
            for (const TCorner& w : wanted) {
                if (found == starts.end()) break;
                for (const int32_t k : found->second) {
                    if (k < 0) continue;
                    const TEdge& c = edges[static_cast<size_t>(k)];
                    if ((c.used && static_cast<size_t>(k) != first) || direction(c).x != w.x ||
                        direction(c).y != w.y)
                        continue;
                    chosen = static_cast<size_t>(k);
                    break;
                }
                if (chosen != SIZE_MAX) break;
            }
            if (chosen == SIZE_MAX || chosen == first) {
                // The start is a corner unless the outline arrives there straight on.
                const TCorner d0 = direction(edges[first]);
                if (chosen == first && d0.x == d.x && d0.y == d.y) corners.erase(corners.begin());
                break;
            }
            const TCorner dn = direction(edges[chosen]);
            if (dn.x != d.x || dn.y != d.y) corners.push_back(e.to);
            at = chosen;
        }
        if (corners.size() >= 3) outlines.push_back(std::move(corners));
    }
    return outlines;
}

// ---- staircase smoothing ----

// The corners of one outline as a ring, so that corners can be taken out in place.
struct TRing {
    std::vector<TCorner> at;
    std::vector<int32_t> prev, next;
    int32_t count = 0;

    explicit TRing(std::vector<TCorner> corners) : at(std::move(corners)) {
        count = static_cast<int32_t>(at.size());
        prev.resize(at.size());
        next.resize(at.size());
        for (int32_t i = 0; i < count; ++i) {
            prev[size_t(i)] = (i + count - 1) % count;
            next[size_t(i)] = (i + 1) % count;
        }
    }
    // Takes out the corners after `from` up to, not including, `to`; answers how many.
    int32_t RemoveBetween(int32_t from, int32_t to) {
        int32_t removed = 0;
        for (int32_t k = next[size_t(from)]; k != to; k = next[size_t(k)])
            ++removed;
        next[size_t(from)] = to;
        prev[size_t(to)] = from;
        count -= removed;
        return removed;
    }
};

// The diagonal direction (1 to 4) in which a move may go: x not increasing with y not
// decreasing, x and y not increasing, x and y not decreasing, x not decreasing with y not
// increasing.
bool Moves(int direction, TCorner a, TCorner b) {
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    switch (direction) {
    case 1:
        return dx <= 0 && dy >= 0;
    case 2:
        return dx <= 0 && dy <= 0;
    case 3:
        return dx >= 0 && dy >= 0;
    default:
        return dx >= 0 && dy <= 0;
    }
}

bool Holds(const TRing& ring, int direction, int32_t v) {
    const TCorner c = ring.at[size_t(v)];
    return Moves(direction, ring.at[size_t(ring.prev[size_t(v)])], c) &&
           Moves(direction, c, ring.at[size_t(ring.next[size_t(v)])]);
}

// Replaces runs of corners that step monotonically along a diagonal by their chord where no
// corner stands more than 1.5 pixels off it; answers the corners left, in order.
std::vector<TCorner> Smooth(std::vector<TCorner> corners) {
    if (corners.size() < 4) return corners;
    TRing ring(std::move(corners));
    int32_t v = 0;
    int32_t since = 0; // corners passed without a removal
    while (since < ring.count && ring.count > 3) {
        int direction = 0;
        for (int k = 1; k <= 4 && !direction; ++k)
            if (Holds(ring, k, v)) direction = k;
        const int32_t p = ring.prev[size_t(v)];
        int32_t removed = 0;
        if (direction) {
            int32_t last = v;
            int32_t length = 1;
            while (length < std::min(kLongestStaircase, ring.count - 2) &&
                   Holds(ring, direction, ring.next[size_t(last)])) {
                last = ring.next[size_t(last)];
                ++length;
            }
            for (;;) {
                const TCorner a = ring.at[size_t(v)], b = ring.at[size_t(last)];
                const TCorner before = ring.at[size_t(p)];
                if (last != v && (b.x == before.x || b.y == before.y)) {
                    removed = ring.RemoveBetween(p, last);
                    break;
                }
                if (last == v || ring.next[size_t(v)] == last) break;
                const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
                __int128 farthest = -1;
                int32_t far = v;
                for (int32_t k = ring.next[size_t(v)]; k != last; k = ring.next[size_t(k)]) {
                    const TCorner c = ring.at[size_t(k)];
                    const int64_t cross = (int64_t{c.x} - a.x) * dy - (int64_t{c.y} - a.y) * dx;
                    const __int128 squared = static_cast<__int128>(cross) * cross;
                    if (squared > farthest) farthest = squared, far = k;
                }
                const __int128 chord =
                    static_cast<__int128>(dx) * dx + static_cast<__int128>(dy) * dy;
                if (4 * farthest <= kStaircaseToleranceSquared4 * chord) {
                    removed = ring.RemoveBetween(v, last);
                    break;
                }
                if (far == ring.next[size_t(v)]) break;
                last = far;
            }
        }
        if (removed > 0) {
            v = ring.next[size_t(p)];
            since = 0;
        } else {
            v = ring.next[size_t(v)];
            ++since;
        }
    }
    std::vector<TCorner> out;
    out.reserve(size_t(ring.count));
    int32_t k = v;
    for (int32_t n = 0; n < ring.count; ++n, k = ring.next[size_t(k)])
        out.push_back(ring.at[size_t(k)]);
    return out;
}

// ---- output ----

Fixed ToFixed(int32_t pixel) {
    return static_cast<Fixed>(
        static_cast<uint32_t>(std::clamp(pixel, kTracedPixelLow, kTracedPixelHigh)) << 16);
}

TPolygons* Contours(const std::vector<std::vector<TCorner>>& outlines) {
    uint64_t bytes = sizeof(int32_t);
    for (const std::vector<TCorner>& o : outlines)
        bytes += TPolygon::BytesOf(static_cast<int32_t>(o.size() + 1));
    if (bytes > UINT32_MAX) ThrowMemoryException();
    auto* polygons = static_cast<TPolygons*>(Malloc(static_cast<uint32_t>(bytes), kAllocThrow));
    auto* base = reinterpret_cast<uint8_t*>(polygons);
    const int32_t count = static_cast<int32_t>(outlines.size());
    std::memcpy(base, &count, sizeof count);
    size_t at = sizeof(int32_t);
    for (const std::vector<TCorner>& o : outlines) {
        const int32_t n = static_cast<int32_t>(o.size() + 1);
        std::memcpy(base + at, &n, sizeof n);
        at += sizeof n;
        for (int32_t i = 0; i < n; ++i) {
            const TCorner c = o[size_t(i) % o.size()];
            const TPoint p{ToFixed(c.x), ToFixed(c.y)};
            std::memcpy(base + at, &p, sizeof p);
            at += sizeof p;
        }
    }
    return polygons;
}

TPolygons* BoxContour(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return Contours({{{left, top}, {right, top}, {right, bottom}, {left, bottom}}});
}

std::vector<std::vector<TCorner>> Smoothed(TTracer& tracer) {
    std::vector<std::vector<TCorner>> outlines = tracer.Outlines();
    for (std::vector<TCorner>& o : outlines)
        o = Smooth(std::move(o));
    return outlines;
}

// The region's bands as scan lines.
std::vector<std::vector<TCorner>> TraceRegion(const TRegion& region) {
    TTracer tracer;
    std::vector<int32_t> spans;
    int32_t bandTop = 0, bandBottom = 0;
    bool any = false;
    auto flush = [&](int32_t nextTop) {
        if (!any) return;
        tracer.Line(bandTop, spans);
        if (nextTop != bandBottom) tracer.Line(bandBottom, {});
    };
    for (const HostGraphics::TRect& r : region.Rects()) {
        if (!any || r.y != bandTop) {
            flush(r.y);
            spans.clear();
            bandTop = r.y;
            bandBottom = r.y + r.height;
            any = true;
        }
        spans.push_back(r.x);
        spans.push_back(r.x + r.width);
    }
    if (any) {
        tracer.Line(bandTop, spans);
        tracer.Line(bandBottom, {});
    }
    return Smoothed(tracer);
}

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

} // namespace

TPolygons* RegionToTPolygons(const TRegion& source) {
    TRegion region(source);
    region.Combine(TRegion(HostGraphics::TRect{kTracedPixelLow, kTracedPixelLow,
                                               kTracedPixelHigh - kTracedPixelLow,
                                               kTracedPixelHigh - kTracedPixelLow}),
                   HostGraphics::TCombineMode::kIntersect);
    const HostGraphics::TRect box = region.Bounds();
    if (region.RectCount() <= 1)
        return BoxContour(box.x, box.y, box.x + box.width, box.y + box.height);
    try {
        return Contours(TraceRegion(region));
    } catch (const std::bad_alloc&) {
        return BoxContour(box.x, box.y, box.x + box.width, box.y + box.height);
    }
}

TPolygons* WinRegion2TPolygons(uint32_t size, const void* data) {
    TRegion region;
    if (!TRegion::FromData(data, size, &region)) ThrowError(kStatusBadParameter);
    HostGraphics::TRegionDataHeader header;
    std::memcpy(&header, data, sizeof header);
    if (header.count <= 1)
        return BoxContour(std::clamp(header.left, kTracedPixelLow, kTracedPixelHigh),
                          std::clamp(header.top, kTracedPixelLow, kTracedPixelHigh),
                          std::clamp(header.right, kTracedPixelLow, kTracedPixelHigh),
                          std::clamp(header.bottom, kTracedPixelLow, kTracedPixelHigh));
    return RegionToTPolygons(region);
}

TPolygons* MacRegion2TPolygons(uint32_t size, const void* data) {
    if (!data || size < kQuickDrawHeaderBytes) ThrowError(kStatusBadParameter);
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t declared = Word(bytes);
    if (declared < kQuickDrawHeaderBytes) ThrowError(kStatusBadParameter);
    const uint32_t end = std::min(size, declared);
    int32_t top = int16_t(Word(bytes + 2)), left = int16_t(Word(bytes + 4));
    int32_t bottom = int16_t(Word(bytes + 6)), right = int16_t(Word(bytes + 8));
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);
    if (declared == kQuickDrawHeaderBytes) return BoxContour(left, top, right, bottom);
    try {
        TTracer tracer;
        std::vector<int32_t> inside, flips, next;
        uint32_t at = kQuickDrawHeaderBytes;
        int32_t lastY = top;
        while (at + 2 <= end) {
            const uint16_t y = Word(bytes + at);
            at += 2;
            if (y == kQuickDrawEnd) break;
            flips.clear();
            while (at + 2 <= end) {
                const uint16_t x = Word(bytes + at);
                at += 2;
                if (x == kQuickDrawEnd) break;
                flips.push_back(int16_t(x));
            }
            // Pairs: the inside changes over [x0, x1); an unpaired last position is dropped.
            if (flips.size() % 2) flips.pop_back();
            std::sort(flips.begin(), flips.end());
            // A position named twice in one line flips twice: pairs of equal ones cancel out.
            size_t kept = 0;
            for (size_t k = 0; k < flips.size();) {
                size_t same = k;
                while (same < flips.size() && flips[same] == flips[k])
                    ++same;
                if ((same - k) % 2) flips[kept++] = flips[k];
                k = same;
            }
            flips.resize(kept);
            next.clear();
            std::set_symmetric_difference(inside.begin(), inside.end(), flips.begin(), flips.end(),
                                          std::back_inserter(next));
            lastY = int16_t(y);
            tracer.Line(lastY, next);
            inside.swap(next);
        }
        tracer.Finish(std::max(lastY + 1, bottom));
        return Contours(Smoothed(tracer));
    } catch (const std::bad_alloc&) {
        return BoxContour(left, top, right, bottom);
    }
}
