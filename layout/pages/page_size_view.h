// CPageSizeView: the preview in a layout's page setup that shows how the page lies on the
// printer's sheets: the grid of sheets with their overlaps, the printed sheets in grey, the
// page's outline at its tiling offset and crop marks when they are on. Dragging the page moves
// it over the sheets (the tiling offset, snapping to the sheets' edges and centre); dragging
// across the grid chooses the sheets that print. It shows the page setup state of the layout's
// print handler, found through its panel's target, and moves to every new state in a short
// animation.
#pragma once

#include "components/commands/command_target.h"
#include "core/numeric/fixed_geometry.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class TLayoutPageSetup;

constexpr uint32_t kCPageSizeViewClassTag = 0x014BE042;
// The template format of the view: tag and frame.
constexpr uint32_t kFmtPageSizeView = 0x014BE040;
// The cursors over the page and while it is dragged.
constexpr uint32_t kCursorOverSetupPage = 0x014BE017;
constexpr uint32_t kCursorDragSetupPage = 0x014BE027;
// Dragging while the printer scales the page to its paper.
constexpr int32_t kStatusScaledNoTiling = static_cast<int32_t>(0x814B8018);
// The animation's steps and the least time of a step.
constexpr int32_t kPageSizeAnimationSteps = 10;
constexpr int32_t kPageSizeStepMilliseconds = 16;
// How near (points in the preview) an edge or the centre snaps to its target.
constexpr Fixed kPageSizeSnap = 0x30000;

// The preview's geometry, in the view's coordinates: the scale (preview points a point), the
// origin of the first sheet, the printed sheets' rectangle and the grid of sheet cells.
struct TPageSizePreview {
    Fixed scale = 0x10000;
    TPoint gridOrigin;
    TRect sheets;
    Fixed stepX = 0, stepY = 0;   // one sheet less the overlap
    Fixed paperX = 0, paperY = 0; // one sheet
    Fixed overlapX = 0, overlapY = 0;
    int16_t columns = 1, rows = 1;
};

class CPageSizeView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The preview in `superView` (may be null) with the frame and tag; `target` (may be
    // null) is the object that answers the page setup state, else the panel's target is.
    CPageSizeView(const CObject* owner, CView* superView, const TRect* frame, uint32_t tag,
                  CObject* target);
    ~CPageSizeView() override;

    // Attaches to the page setup state the target answers, when none is attached yet.
    void Setup(uint16_t flags) override;
    // It draws itself in a page setup window.
    bool HasFeature(uint32_t feature) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    RShape GetViewShape(int16_t kind) override;
    // 126 by 155 points when free, else within 84 .. 126 and 103 .. 155.
    void DesiredSizeSelf(TLayoutPB* request) override;
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    void Draw(IFocus* focus, uint16_t pass) override;

    // The state shown (not owned); the state attaches and detaches itself.
    void AttachSetup(TLayoutPageSetup* setup);
    void DetachSetup(TLayoutPageSetup* setup);
    TLayoutPageSetup* PageSetup() const { return setup; }

    // ---- geometry ----
    // The part of the frame that the preview uses (empty until the view has a size).
    TRect PreviewRect() const;
    // The geometry of the state as it now is.
    TPageSizePreview LayoutPreview() const;
    // What is drawn now, and the page's outline in it at the offset shown.
    const TPageSizePreview& Displayed() const { return displayed; }
    TRect PageOutline(const TPageSizePreview& preview, const TPoint& offset) const;
    const TPoint& DisplayedOffset() const { return displayedOffset; }
    // Moves the drawing to the state's geometry in a few steps, drawn on `focus` (the view's
    // own when null, none outside a window).
    void AnimateTo(IFocus* focus);
    // The tiling offset for the outline moved by `delta` (preview points) from `start`, each
    // edge and the centre snapping to the sheets.
    TPoint DraggedOffset(const TPoint& start, const TPoint& delta) const;
    // The sheets chosen by a drag from one cell to another (preview points); whether the
    // choice changed.
    bool ChooseSheets(const TPoint& from, const TPoint& to);
    // The page can be moved and sheets chosen (a state that neither follows the paper nor
    // takes the printer's automatic paper).
    bool Editable() const;
    // A press in the preview: over the page it drags the page, elsewhere in the grid it
    // chooses sheets. The window then follows the held button (FaceDrag) until its release.
    void PressAt(const TPoint& where, uint32_t modifiers);
    bool FaceDrag(const TPoint& where, bool released) override;

private:
    void FindSetup();
    void DrawPreview(IFocus* focus, const TPageSizePreview& preview, const TPoint& offset);

    TTarget target;
    CObject* targetObject = nullptr; // counted, when given
    TLayoutPageSetup* setup = nullptr;
    TPoint displayedOffset;
    TPoint rememberedOffset;
    TPageSizePreview displayed;
    bool inFind = false;
    enum class EPress { kNone, kPage, kSheets } pressing = EPress::kNone;
    TPoint pressedAt;
    TPoint pressedOffset;
};
