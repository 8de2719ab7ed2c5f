/*
 * Keeps an area as a list of disjoint rectangles by cutting away whatever would overlap. Add
 * reduces a new rectangle to the part not yet covered, Subtract replaces rectangles with their
 * pieces outside the cut, and both use Merge to join pieces again. ClipTo and Subdivide rewrite
 * the list without merging. A later Add or Subtract can join stripes again, so Subdivide belongs
 * after the last of them.
 */
#include "print/postscript/rect_region.h"

#include <algorithm>
#include <cmath>

namespace Sorvex {

namespace {

// Right and bottom are exclusive, so rectangles that merely share an edge do not overlap.
bool Overlap(const ::TRect& a, const ::TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const ::TRect& r, const ::TRect& cut) {
    return r.left >= cut.left && r.right <= cut.right && r.top >= cut.top && r.bottom <= cut.bottom;
}

// Where the cut reaches or passes a side of r, the piece on that side has no extent or a negative
// one. Dropping it here spares PiecesOutside a test for each side.
void PushIfNotEmpty(std::vector<::TRect>* out, const ::TRect& r) {
    if (!TRectRegion::IsEmptyRect(r)) out->push_back(r);
}

// The pieces of r outside the cut, in the order the region keeps them.
void PiecesOutside(const ::TRect& r, const ::TRect& cut, std::vector<::TRect>* out) {
    const Fixed midTop = std::max(r.top, cut.top);
    const Fixed midBottom = std::min(r.bottom, cut.bottom);
    const Fixed midLeft = std::max(r.left, cut.left);
    const Fixed midRight = std::min(r.right, cut.right);
    // The column split is for a cut strictly between r's left and right edges. With r (0,0,10,10)
    // and cut (3,4,6,7), as left, top, right, bottom, it gives (0,0,3,10), (6,0,10,10), (3,0,6,4)
    // and (3,7,6,10): an area of 91, which is 100 less the cut's 9.
    if (cut.left <= r.left || cut.right >= r.right) {
        // Bands above and below across the whole width, then the sides of the middle band.
        PushIfNotEmpty(out, ::TRect(r.left, r.top, r.right, cut.top));
        PushIfNotEmpty(out, ::TRect(r.left, cut.bottom, r.right, r.bottom));
        PushIfNotEmpty(out, ::TRect(r.left, midTop, cut.left, midBottom));
        PushIfNotEmpty(out, ::TRect(cut.right, midTop, r.right, midBottom));
    } else {
        // Columns left and right over the whole height, then above and below the middle.
        PushIfNotEmpty(out, ::TRect(r.left, r.top, cut.left, r.bottom));
        PushIfNotEmpty(out, ::TRect(cut.right, r.top, r.right, r.bottom));
        PushIfNotEmpty(out, ::TRect(midLeft, r.top, midRight, cut.top));
        PushIfNotEmpty(out, ::TRect(midLeft, cut.bottom, midRight, r.bottom));
    }
}

} // namespace

void TRectRegion::Add(const ::TRect& rect) {
    if (IsEmptyRect(rect)) return;
    if (rects.empty()) {
        rects.push_back(rect);
        return;
    }
    // The new rectangle is cut by each one already held, and what remains overlaps none of them.
    // With (0,0,10,10) held, adding (5,0,15,10) leaves (10,0,15,10), which Merge joins to
    // (0,0,15,10).
    TRectRegion rest;
    rest.rects.push_back(rect);
    for (const ::TRect& r : rects) {
        rest.SubtractNoMerge(r);
        if (rest.rects.empty()) return;
    }
    rects.insert(rects.end(), rest.rects.begin(), rest.rects.end());
    Merge();
}

void TRectRegion::SubtractNoMerge(const ::TRect& cut) {
    if (IsEmptyRect(cut)) return;
    std::vector<::TRect> result;
    result.reserve(rects.size() + 4);
    for (const ::TRect& r : rects) {
        if (!Overlap(r, cut)) {
            result.push_back(r);
        } else if (!Inside(r, cut)) {
            PiecesOutside(r, cut, &result);
        }
    }
    rects.swap(result);
}

void TRectRegion::Subtract(const ::TRect& cut) {
    SubtractNoMerge(cut);
    Merge();
}

void TRectRegion::Merge() {
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t i = 0; i < rects.size() && !changed; ++i) {
            ::TRect& q = rects[i];
            for (size_t k = i + 1; k < rects.size(); ++k) {
                const ::TRect& r = rects[k];
                const bool sideBySide = r.top == q.top && r.bottom == q.bottom &&
                                        (r.right == q.left || r.left == q.right);
                const bool stacked = r.left == q.left && r.right == q.right &&
                                     (q.top == r.bottom || r.top == q.bottom);
                if (sideBySide || stacked) {
                    // The two share a full edge, so their bounding box covers exactly their joint
                    // area. It takes the earlier one's place in the list.
                    q = ::TRect(std::min(q.left, r.left), std::min(q.top, r.top),
                                std::max(q.right, r.right), std::max(q.bottom, r.bottom));
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(k));
                    changed = true;
                    // The scan starts over because the grown rectangle may now fit one before it.
                    // The erase also shifts the entries that q and r refer to. Each join shortens
                    // the list by one, so the loop ends.
                    break;
                }
            }
        }
    }
}

::TRect TRectRegion::Bounds() const {
    if (rects.empty()) return ::TRect();
    ::TRect b = rects.front();
    for (const ::TRect& r : rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool TRectRegion::IsEmpty() const {
    return rects.empty() || IsEmptyRect(Bounds());
}

void TRectRegion::ClipTo(const ::TRect& clip) {
    // Cutting disjoint rectangles keeps them disjoint and in order. An empty clip leaves nothing.
    std::vector<::TRect> result;
    for (const ::TRect& r : rects) {
        ::TRect c(std::max(r.left, clip.left), std::max(r.top, clip.top),
                  std::min(r.right, clip.right), std::min(r.bottom, clip.bottom));
        if (!IsEmptyRect(c)) result.push_back(c);
    }
    rects.swap(result);
}

void TRectRegion::Subdivide(double maxArea) {
    // Written as a negation so that a NaN limit also leaves the region as it is.
    if (!(maxArea > 0)) return;
    std::vector<::TRect> result;
    for (const ::TRect& r : rects) {
        const double width = (static_cast<double>(r.right) - r.left) / 65536.0;
        const double height = (static_cast<double>(r.bottom) - r.top) / 65536.0;
        if (width * height <= maxArea || width <= 0) {
            result.push_back(r);
            continue;
        }
        // Stripes keep the full width: 200 by 110 points with a limit of 5000 gives stripes 25
        // points high, the fifth only 10.
        int64_t stripeHeight = std::llround(maxArea / width * 65536.0);
        int64_t stripeWidth = static_cast<int64_t>(r.right) - r.left;
        // A height that rounds to zero would never advance y. Tiles one point high and maxArea
        // points wide are used instead, at least one unit wide.
        if (stripeHeight <= 0) {
            stripeHeight = 65536;
            stripeWidth = std::max<int64_t>(std::llround(maxArea * 65536.0), 1);
        }
        // The 64-bit counters can step past the right or bottom edge without overflowing Fixed;
        // the min calls trim the last tile to the rectangle.
        for (int64_t y = r.top; y < r.bottom; y += stripeHeight)
            for (int64_t x = r.left; x < r.right; x += stripeWidth)
                result.push_back(
                    ::TRect(static_cast<Fixed>(x), static_cast<Fixed>(y),
                            static_cast<Fixed>(std::min<int64_t>(x + stripeWidth, r.right)),
                            static_cast<Fixed>(std::min<int64_t>(y + stripeHeight, r.bottom))));
    }
    rects.swap(result);
}

} // namespace Sorvex
