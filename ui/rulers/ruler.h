// CRuler: one ruler of a document pane, above (horizontal) or to the left (vertical) of the
// view it measures. It shows the unit of a ruler description of the document: major ticks with
// numbered labels, sub-ticks between them, a diamond at the zero point and a dotted trace of the
// mouse position; it follows the zoom and the scroll position of its pane, draws the document
// grid into the client view when asked and snaps locations to that grid. What it shows (the
// description, the zero point, whether it and the grid are visible) it learns from the pane's
// ruler controller; a component selection may place a sub-ruler beside it.
//
// DrawRuler3DFrame draws a bevelled frame around a ruler-like area.
#pragma once

#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "ui/views/container.h"

#include <cstdint>
#include <string>
#include <vector>

class CMivoDocument;
class CRulerDesc;
class CSubRuler;
class IFocus;
class IVLRulerController;
class IVLScrollSynchronizer;

constexpr uint32_t kCRulerClassTag = 0x1452842;

// View tags of the rulers and of a panel a ruler adds beside itself.
constexpr uint32_t kRulerTagHorizontal = 0x1452817;
constexpr uint32_t kRulerTagVertical = 0x1452827;
constexpr uint32_t kRulerTagPanel = 0x1452837;
// The command a double click on the zero mark performs with the ruler as target.
constexpr uint32_t kCmdRulerZeroMark = 0x146B4C7;
// The message that opens the description editor of the document's description list.
constexpr uint32_t kMsgOpenRulerDescEditor = 0x7D134;
// DrawMouseTrace outside any window.
constexpr int32_t kStatusRulerNoWindow = 0xDA018;

// One tick or label of a ruler's band, along the axis in 16.16 ruler coordinates; across from
// `from` to the band's far edge.
struct TRulerTick {
    Fixed along = 0;
    Fixed from = 0; // across, where the tick starts (the band's base for a major tick)
    bool major = false;
};
struct TRulerLabel {
    Fixed along = 0; // the major tick it belongs to
    int32_t number = 0;
    TRect box;     // the label's background, drawn before its text
    TPoint anchor; // where its text starts
};
// What DrawTicks draws for a stretch of the band.
struct TRulerMarks {
    std::vector<TRulerTick> ticks;
    std::vector<TRulerLabel> labels;
    bool zeroMark = false;
    Fixed zeroAt = 0; // along: the tick whose label is 0
    Fixed zeroSize = 0;
    int32_t labelStep = 1; // intervals between labels
};

class CRuler : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A ruler of the orientation (0 horizontal, 1 vertical) registered with the controller,
    // which must offer IVLRulerController (else the missing-interface error); null: none.
    CRuler(const CObject* owner, IVLUnknown* controller, int orientation, int unused = 0);
    ~CRuler() override;

    void SetClientView(CView* view) { clientView = view; }
    CView* ClientView() const { return clientView; }
    // The axis's synchroniser (null or one without the interface: none); the ruler attaches.
    void SetScrollSynchronizer(IVLUnknown* synchronizer);
    IVLRulerController* Controller() const { return controller; }

    // Shows or hides the tick band; true when that changed.
    bool SetTicksVisibility(bool visible);
    void SetZoom(int32_t zoom16);
    bool IsZoomValid();
    virtual void ZoomChanged();
    // Works out the tick lengths of the description's sub-steps.
    void RecalcTicks();
    // Takes what the controller says; answers the kRulerChanged... bits the controller acts on.
    virtual uint32_t Validate();

    // The ticks and labels of the band from a0 to a1 along (ruler coordinates), `origin` being
    // where the zero point lies.
    TRulerMarks ComputeMarks(Fixed a0, Fixed a1, double origin) const;
    void DrawTicks(IFocus* focus, double origin);
    virtual void DrawGrid(IFocus* focus, double scale);
    // The trace at a point in global coordinates (null: only erased). 0, or
    // kStatusRulerNoWindow when the ruler is in no window or has no focus.
    int32_t DrawMouseTrace(const TPoint* globalPoint);

    // Client points to ruler units along the axis.
    double ClientToRuler() const;
    // The scroll position of the axis in ruler units.
    double ScrollOffset() const;
    virtual Fixed RulerStartOffset(const TPoint& where);
    // Where a position along the ruler lies for a sub-ruler, in the superview's coordinates.
    double SubLocation(double where) const;

    // The offsets (16.16) that move the points onto the grid, or onto the micro grid of
    // `steps` per unit; the smallest in size wins, the first of equal ones.
    virtual Fixed CalcGridAdjustment(int32_t count, const TPoint points[]);
    virtual Fixed CalcMicroGridAdjustment(int steps, float, bool absolute, int32_t count,
                                          const TPoint points[]);
    // Micro-grid steps per unit for a device pixel of that many points.
    int MicroGridSteps(float devicePointSize) const;

    virtual void AddSubRuler(CSubRuler* sub);
    virtual void RemoveSubRuler(CSubRuler* sub);
    virtual Fixed SubRulerStart(CSubRuler* sub);
    CSubRuler* SubRuler() const { return subRuler; }
    void AddPanel(uint32_t templateId, CActor* actor);
    void RequestAdornments();
    void RemoveAdornments();
    void RemovePanels();
    // Asks the document's description list to open its editor on the shown description.
    void OpenEditor();
    virtual void Scrolled(IFocus* focus, int orientation, int32_t delta);

    // The observer notices: the context's target changed, or the shown description.
    int32_t ChangedNotification(uint32_t notice);

    CObject* Clone(TClonePB* pb) override;
    void ClipInside(IFocus* focus) override;
    RShape GetViewShape(int16_t kind) override;
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;

    bool Vertical() const { return vertical != 0; }
    float Breadth() const { return breadth; }
    float TickBase() const { return tickBase; }
    void SetTickBase(float base) { tickBase = base; }
    float ZeroPointValue() const { return zeroPoint; }
    float Zoom() const { return zoom; }
    int16_t DescIndex() const { return descIndex; }
    float UnitSize() const { return unitSize; }
    int16_t UnitsPerDiv() const { return unitsPerDiv; }
    int16_t SubDivs() const { return subDivs; }
    int16_t VisibleSubDivs() const { return visibleSubDivs; }
    float MajorLength() const { return majorLength; }
    float SubLength() const { return subLength; }
    int16_t HalfIndex() const { return halfIndex; }
    int16_t Pow2Depth() const { return pow2Depth; }
    float Pow2BaseLength() const { return pow2BaseLength; }
    float GridSpacing() const { return gridSpacing; }
    int16_t GridLines() const { return gridLines; }
    bool GridShown() const { return gridShown != 0; }
    bool TraceShown() const { return traceShown != 0; }
    float DigitHeight() const { return digitHeight; }
    float HalfDigitWidth() const { return halfDigitWidth; }
    // The label metrics (the label style's), set by tests and by a change of the style.
    void SetLabelMetrics(float height, float halfWidth);
    // The across offset of sub-tick k of an interval.
    Fixed SubTickFrom(int k) const;

protected:
    // The description the ruler shows, or null.
    CRulerDesc* Description() const;
    // The document whose descriptions the ruler shows, or null.
    CMivoDocument* RulerDocument() const;
    // The band's breadth from the label metrics.
    float BandBreadth() const;
    // Points per device pixel along the axis.
    double AxisPointToPixel() const;

private:
    void ObserveDescription(int16_t index);
    // Follows the context whose target the sub-rulers belong to (null: none).
    void ObserveContext(CObject* context);
    void DrawTrace(IFocus* focus);

    RShape trace;
    RStyle labelStyle;
    float digitHeight = 0;
    float halfDigitWidth = 0;
    IVLRulerController* controller = nullptr;      // one reference
    IVLScrollSynchronizer* synchronizer = nullptr; // one reference
    CView* clientView = nullptr;                   // not counted
    CSubRuler* subRuler = nullptr;                 // not counted
    float zeroPoint = 0;
    float tickBase = 0;
    float breadth = 0;
    float zoom = 1.0f;
    int16_t descIndex = 0;
    float unitSize = 1.0f;
    int16_t unitsPerDiv = 0;
    int16_t subDivs = 0;
    int16_t visibleSubDivs = 0;
    float majorLength = 0;
    float subLength = 0;
    int16_t halfIndex = 0;
    int16_t pow2Depth = 0;
    float pow2BaseLength = 0;
    float pow2Step = 3.0f;
    float gridSpacing = 1.0f;
    int16_t gridLines = 1;
    uint8_t vertical = 0;
    uint8_t gridShown = 0;
    uint8_t traceShown = 0;
    IFocus* traceFocus = nullptr;       // one reference
    CObject* observedDesc = nullptr;    // the description observed (not counted)
    CObject* observedContext = nullptr; // the context observed (a zombie hold)
};

// A bevelled frame: the left and top edges light, the right and bottom edges dark (on the
// screen; a printer draws them light too).
void DrawRuler3DFrame(IFocus* focus, int coordUnit, const TRect& r, int leftStyle, int topStyle,
                      int rightStyle, int bottomStyle, int lightIndex, int darkIndex);
