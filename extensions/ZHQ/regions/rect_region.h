// An ordered set of pixel rectangles that do not overlap: what is still free or still to be
// painted of an area (the strips of a border, the dashes of a dashed border, the visible parts of
// a background, the cells of a table grid). Adding a rectangle adds only what the region does not
// cover yet; rectangles that line up exactly along a whole edge are merged. The order is the order
// in which pieces were added, which is the order in which callers consume them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "extensions/ZHQ/regions/pixel_rect.h"

// The most dashes one dashed strip is cut into.
constexpr int64_t kMostDashPieces = 1024;

class TRectRegion {
public:
    TRectRegion();
    TRectRegion(const TRectRegion& other);
    TRectRegion(TRectRegion&& other) noexcept;
    TRectRegion& operator=(const TRectRegion& other);
    TRectRegion& operator=(TRectRegion&& other) noexcept;
    ~TRectRegion();

    // Adds the parts of `rect` the region does not cover yet. On an empty region `rect` is kept as
    // it is, even when it is empty.
    void Add(const TPixelRect& rect);
    // Adds the dashes of a strip: the pattern of `count` lengths alternates dash and gap along x
    // (or y), every dash keeping the strip's full extent across. A pattern that cannot advance
    // (its lengths add up to 0 or less), or that would cut the strip into more than
    // kMostDashPieces dashes, adds the strip whole.
    void AddDashed(const TPixelRect& rect, bool alongX, const int32_t* lengths, int32_t count,
                   bool startWithDash);
    void Subtract(const TPixelRect& rect);

    // The union of all rectangles, starting from an all-zero rectangle.
    TPixelRect Bounds() const;
    // True without rectangles or when the bounds are empty.
    bool IsEmpty() const;
    bool IsCovered(const TPixelRect& rect) const;
    void Clear();

    int32_t Count() const;
    // The rectangles in list order.
    std::vector<TPixelRect> Rects() const;

private:
    struct TState;

    std::unique_ptr<TState> fState;
};
