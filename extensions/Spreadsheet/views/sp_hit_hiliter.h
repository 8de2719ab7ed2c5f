// The hit hiliters of a sheet view: while something is dragged over the sheet they show, in an
// overlay above the view, the cell, range or border line that a drop would reach. A plain one
// shows nothing; the cell hiliter frames a range (its whole union when its first cell lies in
// one), the border hiliter draws one line. A view that goes meanwhile makes every operation a
// no-op.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "ui/views/hit_hilite_interfaces.h"

#include <cstdint>

class CSpView;
class CView;
class TValue;

// Border side tags: the edges of the range, and the lines before its last column and row.
constexpr uint32_t kSpBorderLeft = 0x16450B7;
constexpr uint32_t kSpBorderTop = 0x16450C7;
constexpr uint32_t kSpBorderRight = 0x16450D7;
constexpr uint32_t kSpBorderBottom = 0x16450E7;
constexpr uint32_t kSpBorderInnerColumn = 0x1645107;
constexpr uint32_t kSpBorderInnerRow = 0x1645117;
// {6B8D4CD4-B6C7-11D7-901E-0003931BAB54}: the overlay layer of hit hilites.
inline constexpr TGUID kSpHiliteOverlayLayer = Sorvex::IID_IViewOverlay;

// The border descriptor a border hit carries: the range kind (a cell or a range), the side,
// the range and six further bytes.
#pragma pack(push, 2)
struct TSpBorderDescriptor {
    uint32_t kind = 0;
    uint32_t side = 0;
    T2DRange range;
    uint8_t rest[6] = {};
};
#pragma pack(pop)
static_assert(sizeof(TSpBorderDescriptor) == 22);

class XSpHitHiliter
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IViewOverlayEvents, Sorvex::IHitHiliter>> {
public:
    XSpHitHiliter(Sorvex::IHiliteService* service, CSpView* view);
    ~XSpHitHiliter() override;

    // IHitHiliter: the plain hiliter shows nothing.
    void Show() override {}
    void Hide() override;
    CView* AcquireView() override;
    // IViewOverlayEvents
    void DrawOverlay(IFocus*) override {}
    IFocus* AcquireOverlayFocus() override { return nullptr; }

    // The sheet view, or null once it is gone.
    CSpView* LiveView() const;
    bool Showing() const { return overlay != nullptr; }

protected:
    // The overlay made on the view's focus with this hiliter drawing it.
    void ShowOverlay();
    Sorvex::IHiliteService* service = nullptr; // counted
    CObject* view = nullptr;                   // zombie-held
    Sorvex::IViewOverlay* overlay = nullptr;   // counted; null while hidden
};

class XSpCellHitHiliter final : public XSpHitHiliter {
public:
    XSpCellHitHiliter(Sorvex::IHiliteService* service, CSpView* view, const T3DRange& range);
    void Show() override { ShowOverlay(); }
    void DrawOverlay(IFocus* focus) override;
    const T3DRange& Range() const { return range; }

private:
    T3DRange range;
};

class XSpBorderHitHiliter final : public XSpHitHiliter {
public:
    XSpBorderHitHiliter(Sorvex::IHiliteService* service, CSpView* view,
                        const TSpBorderDescriptor& border);
    void Show() override { ShowOverlay(); }
    void DrawOverlay(IFocus* focus) override;
    // The line the border shows, in the view's coordinates; false when none.
    bool BorderLine(TLine* out) const;

private:
    TSpBorderDescriptor border;
};

// The hiliter of a sheet view for a hit descriptor (null: the plain one), with one reference.
Sorvex::IHitHiliter* AcquireSpHitHiliter(CSpView* view, Sorvex::IHiliteService* service,
                                          const TValue* hit);
