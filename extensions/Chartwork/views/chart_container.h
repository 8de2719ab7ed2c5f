// CGContainer: the view of a chart in one place where the chart is shown: a container of a
// page, a window of the chart's own, or a view made for printing and conversion. It keeps the
// chart's geometry for that place (its view cache), owns the section that shows the plot area
// (the graph container), lays the sections out with its CGLayout, draws the chart-wide
// decorations, and turns clicks that land on no section into changes of the chart's selection.
#pragma once

#include "extensions/Chartwork/views/chart_hit_hiliters.h"
#include "ui/component_views/mivo_view.h"
#include "runtime/hooks/event_data.h"
#include "ui/views/layout/layout.h"

#include <cstdint>

class CGContents;
class CGGraphContainer;
class CGLegendContainer;
class CGTitleContainer;
class CGSelection;
class CMouseCommand;
class TGViewCache;
class TMessage;
class TToken;
struct TViewHitTest;

constexpr uint32_t kCGContainerClassTag = 0x16A9842;
constexpr uint32_t kCGLayoutClassTag = 0x16C0042;

// View flags: a page view (a page of its own: its layout takes the page size and it owns a
// private entry of the contents' container list); a conversion view (not in the contents' list
// of views). Both are set for the views made for printing and conversion.
constexpr uint32_t kCGContainerOpenView = 0x1;
constexpr uint32_t kCGContainerNoPageBreaks = 0x2;
constexpr uint32_t kCGContainerPageView = kCGContainerOpenView;
constexpr uint32_t kCGContainerConversionView = kCGContainerNoPageBreaks;

// The section border kinds a chart view draws round itself.
constexpr int16_t kCgSectBorderKept = 3;
constexpr int16_t kCgSectBorderLinked = 2;

// The click keys of the selection rule: on a selected part, on an unselected one, inside a
// selected object; and the modification entries it acts on: clear the selection, remove the
// token, select a whole cycle, remove the outer part.
constexpr uint32_t kCgClickOnSelected = 0x016A9867;
constexpr uint32_t kCgClickOnUnselected = 0x016A9857;
constexpr uint32_t kCgClickInsideSelected = 0x016A98D7;
constexpr uint32_t kCgEntryClear = 0x016A9887;
constexpr uint32_t kCgEntryRemove = 0x016A9877;
constexpr uint32_t kCgEntryCycle = 0x016A98B7;
constexpr uint32_t kCgEntryRemoveOuter = 0x016A98E7;

// The hit message of the chart's views, with its value and token parameters.
constexpr uint32_t kMsgCgHitToToken = 0x00065044;
constexpr uint32_t kElemCgHitValue = 0x00065107;
constexpr uint32_t kElemCgHitToken = 0x00065117;

// The features a page or conversion view has (any chart view with view flag bit 0 or 1).
constexpr uint32_t kFeatureCgPageViewA = 0x01451A07;
constexpr uint32_t kFeatureCgPageViewB = 0x01451AA7;

// SizeInfo kind: the view's size at the origin.
constexpr int16_t kCgSizeAtOrigin = 0x4000;
// What AquireSel always answers.
constexpr int32_t kCgAquireSelAnswer = 80;

class CGContainer : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The view of container `index` of the contents, in the super view when one is given,
    // with the frame when one is given; unless it is a conversion view, the contents learns of
    // it. Its layout is a CGLayout.
    CGContainer(const CObject* owner, CGContents* contents, int16_t index, CView* superView,
                const TRect* frame, uint32_t containerFlags);
    ~CGContainer() override;

    CGContents* Contents() const { return contents; }
    int16_t ContainerIndex() const { return ContainerNumber(); }
    uint32_t ContainerFlags() const { return containerFlags; }
    TGViewCache* ViewCache() const { return cache; }

    // The graph container: made as a sub-view at the layout record's graph rectangle (the one
    // there is answered when there is one); the view cache's rectangles follow it. Removing it
    // lets it go.
    CGGraphContainer* AddCGGraphContainer();
    void RemoveCGGraphContainer();
    CGGraphContainer* GraphContainer() const { return graph; }
    // The legend section: made when missing, at the layout record's legend rectangle (the
    // right edge, centred, when it was never placed), in front of the plot area; its table
    // layout follows the legend's place. Removing it lets it go.
    CGLegendContainer* AddCGLegendContainer();
    void RemoveCGLegendContainer();
    CGLegendContainer* LegendContainer() const { return legend; }
    // The title section: made when missing, at the layout record's title rectangle (centred
    // at the top, 4 pt below the view's edge, when it was never placed), in front of the other
    // sections. Removing it lets it go.
    CGTitleContainer* AddCGTitleContainer();
    void RemoveCGTitleContainer();
    CGTitleContainer* TitleContainer() const { return title; }

    // Kind 0x4000: the size at the origin; other kinds as the component view's.
    void SizeInfo(int16_t kind, TRect* out) override;
    // The page-view features: with view flag bit 0 or 1.
    bool HasFeature(uint32_t feature) override;
    // With bit 0, makes the chart's selection for this view; always 80.
    int32_t AquireSel(uint16_t how) override;
    // Chart views are never cloned.
    CObject* Clone(TClonePB* pb) override;
    // Nothing while the chart holds its updates back; else the shown section borders, and the
    // chart's placeholder while it waits for its data.
    void Draw(IFocus* focus, uint16_t pass) override;
    // Draws (or erases: invalidates) the border of the kind, the bounds inset by 1 pt, on the
    // focus or the view's own.
    void DrawSectBorder(int16_t kind, bool draw, IFocus* focus);
    // Switching off erases each shown border; a request that matches the state does nothing.
    void SwitchSectBorders(int on, CGSelection* selection = nullptr);
    bool SectBorderShown(int16_t kind) const {
        return kind == kCgSectBorderKept ? borderKept : kind == kCgSectBorderLinked && borderLinked;
    }
    // The view's fill colour (its property 0x0145E01A; 0 when it has none).
    int16_t GetFillColor();

    // ---- hits and clicks that land on no section ----
    // The token of what the point hits: the whole chart (false while updates are held back).
    bool HitTest(const TPoint& point, uint8_t modifiers, TToken* token);
    // The hit message: copies the value into the token; answers 0.
    int32_t HitToToken(TMessage* message, const TValue* value, TToken* token);
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // A click: a section border, a double click's action, the selection rule, a context menu.
    // Always 1.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // The selection rule shared by the chart's sections: the entries (the action tags the
    // click's modifications gave) clear, cycle through, remove or add the token.
    static void ApplyClickToSelection(CGSelection* selection, TToken* token, int16_t count,
                                      const uint32_t* entries);
    // Compares the wanted highlight with the remembered one and redraws the sections' highlight.
    void CheckHilite() override;
    uint8_t HiliteState() const { return hiliteState; }
    void SetHiliteState(uint8_t state) { hiliteState = state; }

    // The chart view of a view: the view itself or the nearest super view that is one.
    static CGContainer* Of(CView* view);
    // The hilite service asks the view for its hover hiliter through IAcquireHitHiliter.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    CGContents* contents;                // not held: the contents holds its views
    TGViewCache* cache;                  // owned
    CGGraphContainer* graph = nullptr;   // a sub-view, one reference
    CGLegendContainer* legend = nullptr; // a sub-view, one reference
    CGTitleContainer* title = nullptr;   // a sub-view, one reference
    uint32_t containerFlags;
    uint8_t hiliteState = 0;
    bool borderKept = false;   // the section border of kind 3 is shown
    bool borderLinked = false; // the section border of kind 2 is shown
    XGHitHiliterSource hiliterSource{this};
};

// The layout of a chart view: places the title and the legend around the plot area and fits
// the plot area into what is left, computing the chart again only when that changed.
class CGLayout : public CLayout {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGLayout(const CObject* owner = nullptr) : CLayout(owner) {}
    void LayoutSelf(CView* view, TLayoutPB* request) override;
};
