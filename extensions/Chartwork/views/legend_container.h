// CGLegendContainer: the legend section of a chart view. It shows one cell per series (a
// series legend) or, for a chart type that lists its categories, one cell per category (a
// category legend), laid out as a table by TGLegendTableLayouter from the table layout the
// legend's place chooses; the layout's result is kept in a TGLegendCache, from which drawing
// and hit testing compute each cell's rectangle. The user moves and sizes it with handles; a
// legend placed by hand takes the free layout in every view of the chart.
#pragma once

#include "ui/layouts/table_layouter.h"
#include "extensions/Chartwork/views/chart_hit_hiliters.h"
#include "ui/mouse/user_sizeable_view.h"

#include <cstdint>
#include <vector>

class CGContainer;
class CGSpecialLegendView;
class CGContents;
class CGSeries;
class CGTextValueList;
class TToken;
struct TViewHitTest;

constexpr uint32_t kCGLegendContainerClassTag = 0x16BF042;
// The table layouts of the legend: above or below the plot, left or right of it, placed freely.
constexpr int16_t kCgLegendLayoutRows = 6000;
constexpr int16_t kCgLegendLayoutColumn = 6001;
constexpr int16_t kCgLegendLayoutFree = 6002;
constexpr uint32_t kResTypeCgTableLayout = 0x744C6179; // 'tLay'
// The size of a legend without cells: 20 pt high (√2 times as wide), a cell of 20 by 10 pt.
constexpr Fixed kCgLegendEmptyHeight = 20 << 16;
constexpr Fixed kCgLegendCellWidth = 20 << 16;
constexpr Fixed kCgLegendCellHeight = 10 << 16;

// Where the cells of the legend lie: the grid, the fill order (0 row by row, 1 column by
// column), a cell's size, the first cell's corner and the gaps.
struct TGLegendCache {
    int16_t rows = 0;
    int16_t columns = 0;
    int16_t fillOrder = 0;
    Fixed cellWidth = 0;
    Fixed cellHeight = 0;
    Fixed originX = 0;
    Fixed originY = 0;
    Fixed columnGap = 0;
    Fixed rowGap = 0;

    // The rectangle of cell i (from 1); empty for another fill order or an empty grid.
    TRect CellRect(int32_t i) const;
};

class TGLegendTableLayouter : public TTableLayouter {
public:
    TGLegendTableLayouter(CGContents* contents, const TTableLayoutSpec* spec);

    void Reset() override { cell = 0; }
    bool PlusPlus() override;
    void DesiredSize(TLayoutPB* block) override;
    int32_t LayoutObjCount() override;
    // Lays the cells of the series of the count kind (or the categories) out for the block.
    void DoLayouting(int16_t kind, TLayoutPB* block);
    void UpdateCacheObj(TGLegendCache* cache) const;

private:
    CGContents* contents;
    int16_t cell = 0;
    int16_t kind = 1;
    CGTextValueList* names = nullptr; // a category legend's names (not held)
};

class CGLegendContainer : public CUserSizeableView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CGLegendContainer(const CObject* owner, CGContents* contents, CView* superView,
                      const TRect* frame);
    ~CGLegendContainer() override;

    // The series count kind of the legend: 3 when the chart type draws its second group in the
    // mode, else 1.
    static int16_t CountKind(CGContents* contents);
    // Whether the chart type lists its categories in the legend.
    static bool IsCategoryLegend(CGContents* contents);
    // Chooses the table layout of the resource id; a missing resource leaves all zeros.
    void SetLayouterResourceId(int16_t id);
    int16_t LayouterResourceId() const { return layoutId; }
    const TTableLayoutSpec& Spec() const { return spec; }
    const TGLegendCache& Cache() const { return cache; }

    TRect GetRectForSeries(CGSeries* series);
    TRect GetRectForCategory(int32_t category) const { return cache.CellRect(category); }
    // The views below the table that the shown series want (each series' displayer names
    // their kinds and makes them): each kind wanted is made once; of those no longer wanted
    // the last goes, one at each update.
    void UpdateSpecialLegendViewList();
    // The special view of the class, looking from the last; null when there is none.
    CGSpecialLegendView* GetSpecialLegendView(uint32_t classTag) const;
    const std::vector<CGSpecialLegendView*>& SpecialLegendViews() const { return specialViews; }
    // The table for the block: the cells' sizes, or 20 pt by √2 of it without cells; below a
    // table the special views, each as wide as the legend and as high as it wants.
    void DesiredSizeSelf(TLayoutPB* block) override;
    // The cells: each category's or each series' entry.
    void Draw(IFocus* focus, uint16_t pass) override;
    // The token of the cell under the point (its series or category's value), else the legend.
    bool HitTest(const TPoint& point, uint8_t modifiers, TToken* token);

    // Kind 0x4000: the size at the origin; else as every user-sizeable view.
    void SizeInfo(int16_t kind, TRect* out) override;
    using CUserSizeableView::Resize;
    // Stores the rectangle as the view's legend rectangle, then resizes when the frame differs.
    void Resize(const TRect& rect) override;
    // Through the undoable property path when `post`; else set here, in the free layout, and
    // on the legends of the chart's other views.
    void SetUserSizeableRect(const TRect& rect, bool post) override;
    // The frame grown by 4 pt takes the mouse and the chart's mouse commands.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The notices of an edit of a legend text (CgSectionEditNotice); the rest as any view's.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Under the sizing and whole-chart commands the legend is moved or sized with handles and
    // selected; else a click selects the cell's series (or the legend). Always 1.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // The hilite service asks the view for its hover hiliter through IAcquireHitHiliter.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    CGContents* contents;
    CGContainer* chartView = nullptr;
    XGHitHiliterSource hiliterSource{this};
    TGLegendCache cache;
    TTableLayoutSpec spec{};
    int16_t layoutId = 0;
    std::vector<CGSpecialLegendView*> specialViews; // one reference each; its sub-views
};
