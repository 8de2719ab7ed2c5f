/*
 * Lays the sub-views of a view out row by row in a grid of equal tiles. The first sub-view is
 * measured through the layouter and its size is kept in the layout object, so later passes reuse
 * it. From that size and the number of sub-views a pass derives columns and rows, moves the
 * sub-views unless it is a mere query, and reports the size of the whole grid in the block.
 */
#include "ui/layouts/tile_layout.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/value.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <cmath>

TClass CTileLayout::sClass(kCTileLayoutClassTag, kCLayoutClassTag, 0, &CTileLayout::RegisterClass);

namespace {

// Flags a tile layout sets in the block of its pass.
constexpr uint8_t kTileLayoutFlags = 0x70;
constexpr uint32_t kElemTileOwner = 0x3C037;
constexpr double kTileFixedOne = 65536.0;

CObject* MakeTileLayout(uintptr_t owner) {
    return new CTileLayout(reinterpret_cast<const CObject*>(owner));
}

int32_t TileCeil(int32_t a, int32_t b) {
    return (a + b - 1) / b;
}

} // namespace

void CTileLayout::RegisterClass() {
    if (!gConstructorList) return;
    const int32_t maker = RegisterMaker(kTileLayoutConstructorTag, &MakeTileLayout);
    gConstructorList->AddParameter(maker, kElemTileOwner, kTypeObjectPtr, 0, sizeof(void*), 0);
}

void CTileLayout::LayoutSelf(CView* view, TLayoutPB* params) {
    params->flags |= kTileLayoutFlags;
    TLayouter* layouter = params->layouter;
    if (!layouter) return;
    if (tileWidth == 0) {
        TViewIterator* it = view->SubViews(0, nullptr);
        CView* first = nullptr;
        const bool any = it && it->PlusPlus(&first);
        if (it) it->Release();
        if (!any) return;
        TLayoutPB block;
        layouter->DesiredSize(first, &block);
        tileWidth = block.desired.x;
        tileHeight = block.desired.y;
        if (tileWidth <= 0) {
            tileWidth = 0; // measured again at the next pass
            return;
        }
        tileRatio = static_cast<Fixed>(std::lround(double(tileHeight) * kTileFixedOne / tileWidth));
    }
    const int32_t n = view->SubViewCount();
    if (n <= 0) return;
    int32_t c = 1, r = 1;
    // Both lengths are 16.16, so their quotient is a plain count; one column remains even when the
    // width is below one tile.
    if (params->kindX == kLayoutPBFixed) {
        c = std::max(1, params->desired.x / tileWidth);
        r = TileCeil(n, c);
    } else if (params->kindY == kLayoutPBFixed && tileHeight > 0) {
        r = std::max(1, params->desired.y / tileHeight);
        c = TileCeil(n, r);
    } else {
        const Fixed width = params->desired.x, height = params->desired.y;
        double q = 1.0;
        if (width > 0 && height > 0)
            q = (width / kTileFixedOne) * (tileRatio / kTileFixedOne) /
                std::max(height / kTileFixedOne, 1.0);
        // The grid should take the proportions of the room: c / r = q with c * r = n gives c =
        // sqrt(n * q). For 12 square tiles in 400 by 300, q is 1.33 and c is 4, with 3 rows.
        c = static_cast<int32_t>(std::lround(std::sqrt(n * q)));
        c = std::clamp(c, 1, n);
        r = TileCeil(n, c);
        // The rounded-up row count may allow fewer columns: 5 tiles in 4 columns take 2 rows, and
        // 2 rows need just 3 columns.
        c = std::min(c, TileCeil(n, r));
    }
    if (!params->query) {
        TViewIterator* it = view->SubViews(0, nullptr);
        CView* sub = nullptr;
        for (int32_t k = 0; it && it->PlusPlus(&sub); ++k) {
            const Fixed x = (k % c) * tileWidth, y = (k / c) * tileHeight;
            layouter->Resize(sub, x, y, x + tileWidth, y + tileHeight, 0);
        }
        if (it) it->Release();
    }
    params->desired = {c * tileWidth, r * tileHeight};
}
