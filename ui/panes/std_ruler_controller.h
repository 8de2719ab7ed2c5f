// XMivoStdRulerController: the ruler controller of a component's window. The rulers and the
// ruler corner of every pane register with it; per axis it holds which ruler description of the
// document the rulers show, where the zero point lies, whether ruler, grid and snapping are on,
// and the window's zoom. It keeps these with the window's state, and runs the zero-point drag
// that starts in a ruler or in the corner. The user's changes reach it as undoable property
// changes posted to the window, never directly.
#pragma once

#include "core/kernel/interface_impl.h"
#include "storage/documents/measure_kind_units.h"
#include "ui/rulers/ruler_controller.h"
#include "ui/rulers/split_view_controller.h"
#include "ui/scrolling/flatten_state.h"
#include "ui/scrolling/view_zoom.h"

#include <cstdint>
#include <vector>

class CMivoDocument;
class CRulerDescList;
class CView;

// Options given by the creator.
constexpr uint16_t kRulerOptNoHorizontal = 0x1; // horizontal settings refused and not stored
constexpr uint16_t kRulerOptNoVertical = 0x2;
constexpr uint16_t kRulerOptHideHorizontal = 0x4; // the horizontal ruler starts hidden
constexpr uint16_t kRulerOptHideVertical = 0x8;
// Bits of the state word, shifted left by the orientation for the vertical axis.
constexpr uint16_t kRulerStateVisible = 0x0100;
constexpr uint16_t kRulerStateGrid = 0x0010;
constexpr uint16_t kRulerStateSnap = 0x0040;
// The window properties the controller answers.
constexpr uint32_t kPropRulerVisibleH = 0x146782A;
constexpr uint32_t kPropRulerVisibleV = 0x146783A;
constexpr uint32_t kPropGridVisibleH = 0x146785A;
constexpr uint32_t kPropGridVisibleV = 0x146786A;
constexpr uint32_t kPropSnapToGridH = 0x146787A;
constexpr uint32_t kPropSnapToGridV = 0x146788A;
constexpr uint32_t kPropRulerDescH = 0x146789A;
constexpr uint32_t kPropRulerDescV = 0x14678AA;
constexpr uint32_t kPropRulerZeroH = 0x14678BA;
constexpr uint32_t kPropRulerZeroV = 0x14678CA;
constexpr uint32_t kPropRulerKind = 0x149183A;
// What kPropRulerKind answers.
constexpr uint32_t kRulerKindStandard = 0x145D057;
// Elements of the window state.
constexpr uint32_t kElemRulerState = 0x6617A;
constexpr uint32_t kTypeRulerState = 0x34080;
constexpr uint32_t kElemRulerZeros = 0x1467837;
constexpr uint32_t kTypeRulerZeros = 0x74040;
constexpr uint32_t kTypeRulerDescIndex = 0x149E080;
// How far (in units) past the view's top and bottom a dragged zero still counts.
constexpr int32_t kZeroDragSlack = 20;

class XMivoStdRulerController final
    : public Sorvex::XAggregatable<
          Sorvex::TInterfaceList<IVLRulerController, IVLSplitViewController, IVLViewZoom,
                                 IVLMeasureKind2Unit, IVLProperty, ISorvexFlattenState>> {
public:
    // Document and view are counted (either may be null).
    XMivoStdRulerController(IVLUnknown* outer, CMivoDocument* document, CView* view,
                            uint16_t options);
    ~XMivoStdRulerController() override;

    // IVLRulerController
    uint32_t AddRuler(CRuler* ruler) override;
    void RemoveRuler(CRuler* ruler) override;
    void SetRulerSetting(CRulerSetting* setting) override;
    int GetRulers(CRuler** out, int max, int orientation) override;
    CRulerSetting* RulerSetting() override { return setting; }
    int16_t RulerDescIndex(int orientation) override { return desc[Axis(orientation)]; }
    int32_t ZeroPoint(int orientation) override { return zero[Axis(orientation)]; }
    bool IsRulerVisible(int orientation) override { return Bit(kRulerStateVisible, orientation); }
    bool IsGridVisible(int orientation) override { return Bit(kRulerStateGrid, orientation); }
    bool IsSnapToGrid(int orientation) override { return Bit(kRulerStateSnap, orientation); }
    void TrackZeros(CView* from, const TPoint& where, bool horizontal, bool vertical) override;
    bool TrackGuide(TValue* guide, CView* from, const TPoint& where, int32_t trackerOption,
                    int32_t mayRemove, int32_t orientation) override;
    void RulerChanged(CRuler* ruler, uint32_t flags) override;

    // IVLSplitViewController: the view and the document are let go.
    void Disconnect() override;

    // IVLViewZoom: a new zoom reaches every ruler.
    int32_t GetZoom() override { return zoom; }
    bool SetZoom(int32_t zoom) override;

    // IVLMeasureKind2Unit: positions along the rulers use the rulers' descriptions.
    int32_t LookupUnit(uint32_t kind) override;
    int32_t LookupZeroOffset(uint32_t kind) override;
    CUnitList* AcquireUnitList() override;

    // IVLProperty: the ruler switches, descriptions and zero points of the window.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // ISorvexFlattenState
    void StoreState(Sorvex::ITaggedAccess* block) override;
    void RestoreState(Sorvex::ITaggedAccess* block) override;

    // The interface lookup of its own; IVLUnknown answers IVLRulerController.
    IVLUnknown* InnerAcquireInterface(const TGUID& iid, bool* ownCount) override;

    uint16_t State() const { return state; }
    uint16_t Options() const { return options; }
    CMivoDocument* Document() const { return document; }

    // The zero point a drag released at `at` (in the view's coordinates) gives on the first
    // ruler of the orientation holding it, 16.16 points; false when no ruler holds it.
    bool ZeroAt(int orientation, const TPoint& at, int32_t* zeroOut);

private:
    static int Axis(int orientation) { return orientation == 1 ? 1 : 0; }
    bool Bit(uint16_t bit, int orientation) const {
        return (state & static_cast<uint16_t>(bit << Axis(orientation))) != 0;
    }
    bool Suppressed(int axis) const {
        return (options & (axis ? kRulerOptNoVertical : kRulerOptNoHorizontal)) != 0;
    }
    // The rulers of the axis (and the corner) take what changed.
    void UpdateRulers(int axis);
    // A stored description index or zero point changed.
    void MeasureChanged(int axis);
    void ResolveDescription(int axis, uint32_t documentProperty);
    // Resolves a description reference; gives back and refuses (0) an index the window's
    // stored state cannot hold.
    static int32_t ResolveStorable(CRulerDescList* list, const TValue* value);
    // Makes `index`, resolved with one use for the controller, the axis' description.
    void TakeDescription(int axis, CRulerDescList* list, int32_t index);

    CMivoDocument* document = nullptr; // counted
    // The window names its descriptions by index without a use, as its stored state does: a
    // use held while it is open would be saved with the document and never given back, and
    // the rulers that show a description keep it from being deleted.
    int16_t desc[2] = {0, 0};
    int32_t zero[2] = {0, 0};
    int32_t zoom = 0x10000;
    uint16_t options = 0;
    uint16_t state = 0;
    std::vector<CRuler*> rulers;      // not counted: each removes itself
    CRulerSetting* setting = nullptr; // not counted
    CView* view = nullptr;            // counted
};

// Makes a controller. With an outer object `*out` receives the controller's inner unknown,
// which the outer object keeps; without one `*out` receives its interface `iid` and that holds
// the only reference. Null (and `*out` null) when it cannot be made or lacks the interface.
XMivoStdRulerController* CreateMivoStdRulerController(IVLUnknown* outer, const TGUID& iid,
                                                      void** out, CMivoDocument* document,
                                                      CView* view, uint16_t options);
// A controller aggregated into a window's view controller `outer`, which keeps `*inner` (one
// reference); throws 0x80041018 when it cannot be made.
XMivoStdRulerController* AggregateMivoStdRulerController(IVLUnknown* outer, CMivoDocument* document,
                                                         CView* view,
                                                         Sorvex::IAggregateeUnknown** inner);
