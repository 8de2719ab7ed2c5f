// CTileLayout: puts all sub-views into equal tiles the size of the first sub-view, choosing the
// number of columns from the room there is.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/views/layout/layout.h"

constexpr uint32_t kCTileLayoutClassTag = 0x7E842;
constexpr uint32_t kTileLayoutConstructorTag = 0x7E816;

class CTileLayout : public CLayout {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CTileLayout(const CObject* owner = nullptr) : CLayout(owner) {}
    void LayoutSelf(CView* view, TLayoutPB* params) override;

    Fixed TileWidth() const { return tileWidth; }
    Fixed TileHeight() const { return tileHeight; }

private:
    Fixed tileWidth = 0;
    Fixed tileHeight = 0;
    Fixed tileRatio = 0; // tileHeight / tileWidth
};
