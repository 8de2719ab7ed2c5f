// CSubRuler: a strip that a component selection places beside one of its window's rulers to
// show its own settings (the text's tab and indent ruler derives from it). It lies in the
// ruler's superview, directly outside the ruler's far edge, and follows the selection's
// container along the ruler's axis. The selection holds the chain of its sub-rulers, linked
// through each sub-ruler's next link; the sub-ruler does not count the selection.
//
// A sub-ruler is attached to its ruler (AttachToRuler); positions along a ruler follow the
// ruler's scroll offset, those along another view only that view's place.
#pragma once

#include "ui/views/container.h"

class CMivoSel;
class CRuler;

constexpr uint32_t kCSubRulerClassTag = ClassId(10413); // 0x1456842
// View flags every sub-ruler has besides its own.
constexpr uint16_t kSubRulerViewFlags = 0x218;
// Sub-flag: the strip starts at the ruler's edge (no offset for the ruler's tick band).
constexpr uint16_t kSubRulerAtEdge = 0x0001;

class CSubRuler : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Links itself at the head of the selection's chain of sub-rulers.
    CSubRuler(const CObject* owner, CMivoSel* selection, bool vertical, uint16_t subFlags,
              uint16_t viewFlags);
    // Leaves the selection's chain.
    ~CSubRuler() override;

    CMivoSel* Selection() const { return selection; }
    CSubRuler* NextSubRuler() const { return nextSubRuler; }
    CView* MainRuler() const { return mainRuler; }
    bool Vertical() const { return vertical; }
    uint16_t SubFlags() const { return subFlags; }
    double Start() const { return start; }
    float Scale() const { return scale; }
    float Length() const { return length; }
    // An extra offset along the axis that the next FixSize applies once.
    void ShiftOnce(float along) { pendingShift += along; }

    // Leaves the chain of the selection it belonged to and joins the new one's (null: none).
    virtual void SetSelection(CMivoSel* selection);
    // Leaves the selection's chain, its ruler and its superview.
    virtual void Remove();
    // The sub-ruler comes beside the ruler: it takes the ruler's far edge across (right of a
    // vertical ruler, below a horizontal one) and `breadth` beyond it, follows the selection
    // along, and enters the ruler's superview.
    void AttachToRuler(CView* ruler, Fixed breadth);
    // False without a ruler.
    bool IsZoomValid() const { return mainRuler != nullptr; }
    // The ruler that holds the strip itself (a ruler of a component's own window), which places
    // it; the strip does not enter the ruler's superview.
    void SetMainRuler(CView* ruler) { mainRuler = ruler; }

    // Asks the selection where its container lies along the ruler and follows it: nothing
    // without a selection or when the selection cannot say. The across edges stay unless
    // given.
    virtual void UpdateSize(bool keepSize, const Fixed* across0, const Fixed* across1);
    // The start along follows the selection's start again, size unchanged.
    virtual void FixLocation();
    // The new frame from the given edges (the current ones where none is given): resized when
    // the size across changes or `keepSize` is false, else moved and told of the change.
    void FixSize(bool keepSize, const Fixed* along0, const Fixed* across0, const Fixed* across1);

    // Where a position along the ruler lies in the superview's coordinates along the axis
    // (clamped to +-25000 points).
    double SubLocation(double where) const;
    // The ruler it is attached to, with a reference, or null.
    CRuler* AcquireMainRuler() const;

    // Kind 5: the strip with its outline (2 points beyond its far sides, 1 before its start).
    void SizeInfo(int16_t kind, TRect* out) override;
    RShape GetViewShape(int16_t kind) override;
    void SubtractOutside(IFocus* focus) override;
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The strip's outline, once it is attached.
    void Draw(IFocus* focus, uint16_t pass) override;
    // Without rectangles: the strip with its outline.
    void Invalidate(IFocus* focus, const TRect* rects, int32_t count) override;

    // The pane scrolled by `delta` along the orientation: along its ruler the strip moves with
    // it; across, its area is drawn again.
    virtual void Scrolled(IFocus* focus, int orientation, int32_t delta);

protected:
    // Places the strip along from `at` (the superview's coordinates) for `length` points, the
    // column's scale being `scale`; the across edges stay unless given.
    void PlaceAlong(Fixed at, float length, float scale, bool keepSize, const Fixed* across0,
                    const Fixed* across1);

private:
    // Takes the sub-ruler out of its selection's chain.
    void Unlink();
    // The strip moved or changed size: the foci its superview made for the views the strip
    // is cut out of hold its old place.
    void RenewSiblingFoci();

    CMivoSel* selection = nullptr;
    CSubRuler* nextSubRuler = nullptr;
    CView* mainRuler = nullptr; // not counted
    double start = 0;
    float scale = 1.0f;
    float length = 0;
    float pendingShift = 0;
    bool vertical = false;
    uint16_t subFlags = 0;
};
