// CSPElementsView: the grid in which a file-browser panel shows its tiles. It flows them left to
// right in rows, wraps them at its width, and grows to the height the rows need.
#pragma once

#include "ui/views/container.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/views/view_behavior.h"

#include <cstdint>

namespace Sorvex {
class ISPElementController;
}
class TToken;
class TValue;
struct TViewHitTest;

constexpr uint32_t kCSPElementsViewClassTag = 0x17F3842;
constexpr uint32_t kCSPViewBehaviorClassTag = 0x1801042;
// The frame around a section's grid in a panel's view; drops on its margin land in the grid.
constexpr uint32_t kSPSectionFrameTag = 0x17F2067;
// The value type of a place in a grid, a drop's part code: 1-based, before the tile there.
constexpr uint32_t kTypeSPElementIndex = 0x17E9800;

class CSPElementsView final : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSPElementsView(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                    uint16_t viewFlags);
    ~CSPElementsView() override;

    Sorvex::ISPElementController* ElementController() const { return elementController; }
    void SetElementController(Sorvex::ISPElementController* controller);

    // Places the tiles in rows at the given width; answers the height the rows take.
    Fixed Flow(Fixed width);
    // The height the rows take at the view's width, placing them.
    Fixed FlowHeight() { return Flow(Size().x); }
    // A panel's view at the width: a grid flows its tiles; a view of sections places its
    // grids one below the other. Answers the height it takes.
    static Fixed FlowPanelView(CView* view, Fixed width);
    bool HasFeature(uint32_t feature) override;
    // A drag over the grid: the gap between tiles nearest the point in its row is offered to
    // the element controller, which may take the drop there (a tile dragged next to itself
    // targets nothing). The drop's data name the gap (kTypeSPElementIndex, 1-based).
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The gap (0-based) nearest the point among the tiles of its row; 0 without any.
    int32_t GapAt(const TPoint& point);
    // The hit token of a drop: the element controller's token for the gap the data name.
    int32_t HitTokenMsg(const TValue* hit, TToken* token);

    // The gap between tiles, across and down.
    static constexpr int32_t kGap = 2;

    // While a drag would drop into the grid its hiliter shows a vertical line at the place
    // (1-based, before the tile there; past the last at the end), drawn in the hilite service's
    // ink; 0 shows none.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service, const TValue* hit);
    void ShowInsertion(int32_t place, Sorvex::IHiliteService* service);
    int32_t Insertion() const { return insertion; }
    // The insertion line's ends at the place (in the grid's coordinates), kept within the grid.
    TLine InsertionLine(int32_t place);
    void Draw(IFocus* focus, uint16_t pass) override;

private:
    class XHiliterSource final : public Sorvex::IAcquireHitHiliter {
    public:
        explicit XHiliterSource(CSPElementsView* v) : view(v) {}
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        int32_t AddRef() override { return view->AddRef(); }
        int32_t Release() override { return view->Release(); }
        Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service,
                                               const TValue* hit) override {
            return view->AcquireHitHiliter(service, hit);
        }

    private:
        CSPElementsView* view;
    };
    XHiliterSource hiliterSource{this};

    Sorvex::ISPElementController* elementController = nullptr; // counted
    int32_t insertion = 0;
    Sorvex::IHiliteService* hiliteService = nullptr; // counted while a line shows
};

// CSPViewBehavior: a behaviour of a view around a grid (a section's frame): a drag over the
// view's margin lands in the grid, at the grid's point nearest the pointer. It takes no clicks.
class CSPViewBehavior final : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Holds the grid.
    CSPViewBehavior(const CObject* owner, CSPElementsView* grid);
    ~CSPViewBehavior() override;

    CSPElementsView* Grid() const { return grid; }
    bool DoHitTest(TViewHitTest* hit, bool* isHit, bool* goOn, bool* handled) override;
    int32_t HandleMouseDown(int32_t, const TPoint&, uint32_t, uint8_t, int16_t, int32_t,
                            CMouseCommand*, TEventData*) override {
        return 0;
    }

private:
    CSPElementsView* grid; // counted
};
