/*
 * Lays out, draws and hit-tests the legend of a chart, whose entries are series or, for some chart
 * types, category names. DesiredSizeSelf measures the entries with a table layouter and leaves the
 * resulting grid in the cache; drawing, hit testing and the lookup of a series' rectangle all
 * compute their cells from that cache, so they depend on a layout pass having run. CountKind and
 * IsCategoryLegend decide what counts as an entry and are asked again for each operation. A new
 * rectangle goes both to the view and to the store the contents keep for the chart view. A click
 * becomes a token that the shared section functions apply to the selection.
 */
#include "extensions/Chartwork/views/legend_container.h"

#include "extensions/Chartwork/displayers/bubble_displayer.h"
#include "extensions/Chartwork/views/special_legend_view.h"

#include "core/kernel/class_list.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/module_entry.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/types/category_legend.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "extensions/Chartwork/views/chart_container.h"
#include "extensions/Chartwork/views/graph_container.h"
#include "extensions/Chartwork/views/section_sizing.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/layout/layouter.h"

#include <algorithm>
#include <cstring>

TClass CGLegendContainer::sClass(kCGLegendContainerClassTag, kCUserSizeableViewClassTag, 0,
                                 &CGLegendContainer::RegisterClass);

namespace {

// The view option of the legend, and its needs: the contents and the highlight layers.
constexpr uint16_t kLegendViewOption = 0x4000;
constexpr uint16_t kLegendNeeds = 0x10 | 0x4 | 0x2;
// The bit of a draw pass in which Draw paints the background, the entries and the selection marks.
constexpr uint16_t kLegendPassContents = 0x4000;
// A type that draws its second group in the mode counts every series; its legend bit lists
// the categories.
constexpr uint16_t kLegendTypeSecondGroup = 0x0002;
constexpr uint16_t kLegendTypeCategories = 0x0010;
constexpr uint16_t kLegendModesSecondGroup = kDisplay2D | kDisplay2DDepth | kDisplay3DOneLayer;
constexpr uint16_t kLegendAllSeries = 3;
constexpr uint16_t kLegendMainSeries = 1;
// Series are looked up by their position in the list (the count kind only counts them).
constexpr uint16_t kLegendByPosition = 1;
// The names of a category legend are fetched without making the list.
constexpr uint16_t kLegendNamesFlags = 192;
// √2 in 16.16, rounded to nearest.
constexpr int64_t kLegendRootTwo = 92682;

// Null when there are no contents or the list is of another class, so callers must test the
// result.
CGTextValueList* NamesOf(CGContents* contents) {
    return contents ? dynamic_cast<CGTextValueList*>(
                          contents->GetValueList(kListTagCategories, kLegendNamesFlags))
                    : nullptr;
}

} // namespace

void CGLegendContainer::RegisterClass() {
    // Views are never stored.
    gClassList->RegisterClass(&sClass, 0, sizeof(CGLegendContainer), nullptr);
}

// ---- the cells ----

TRect TGLegendCache::CellRect(int32_t i) const {
    // Entries count from 1. An index of 0 or less, or a grid without columns or rows for its fill
    // order, gives back the default rectangle without the origin added.
    TRect r;
    const int32_t k = i - 1;
    if (k < 0) return r;
    if (fillOrder == 0 && columns > 0) {
        // Entries run along a row before the next row starts. With 3 columns, entry 5 has k = 4
        // and lands in column 1, row 1; with a cell width of 100 and a gap of 10 its right edge is
        // 1 * 10 + 2 * 100 = 210 and its left edge 110.
        const int32_t column = k % columns, row = k / columns;
        r.right = column * columnGap + (column + 1) * cellWidth;
        r.left = r.right - cellWidth;
        r.top = row * (cellHeight + rowGap);
        r.bottom = r.top + cellHeight;
    } else if (fillOrder == 1 && rows > 0) {
        // Entries run down a column before the next column starts: with 2 rows, entry 4 has k = 3
        // and lands in row 1, column 1.
        const int32_t row = k % rows, column = k / rows;
        r.left = column * (cellWidth + columnGap);
        r.right = r.left + cellWidth;
        r.bottom = row * rowGap + (row + 1) * cellHeight;
        r.top = r.bottom - cellHeight;
    } else {
        return r;
    }
    r.left += originX;
    r.right += originX;
    r.top += originY;
    r.bottom += originY;
    return r;
}

TGLegendTableLayouter::TGLegendTableLayouter(CGContents* contents_, const TTableLayoutSpec* spec)
    : TTableLayouter(spec), contents(contents_) {}

// DoLayouting sets the cell to 0, so the first step reaches entry 1, in line with the lookups by
// position that count from 1.
bool TGLegendTableLayouter::PlusPlus() {
    ++cell;
    return cell <= LayoutObjCount();
}

int32_t TGLegendTableLayouter::LayoutObjCount() {
    CGType* type = contents ? contents->GetType() : nullptr;
    // A names list marks a category legend here and in DesiredSize; both must follow the same
    // test, or the cells counted would not be the cells measured.
    if (names) return type ? type->NumOfCatsInLegend() : 0;
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    return list ? list->CountSeries(static_cast<uint16_t>(kind)) : 0;
}

void TGLegendTableLayouter::DesiredSize(TLayoutPB* block) {
    if (!block) return;
    CGType* type = contents ? contents->GetType() : nullptr;
    if (names) {
        if (type) type->DesiredSizeForCategoryNameInLegend(cell, names, block);
        return;
    }
    CGSeriesList* list = contents->SeriesList();
    CGSeries* series = list ? list->QuickGetCGSeries(cell, kLegendByPosition) : nullptr;
    if (series) {
        series->DesiredSizeForLegend(block);
        return;
    }
    // A position without a series still takes up a cell, of the default size.
    block->kindX = block->kindY = 2;
    block->desired = TPoint(kCgLegendCellWidth, kCgLegendCellHeight);
}

// The kind and the names must be set before the layout runs, because counting and measuring both
// read them. They are reset on each call, so one layouter can be used again.
void TGLegendTableLayouter::DoLayouting(int16_t k, TLayoutPB* block) {
    cell = 0;
    kind = k;
    names = nullptr;
    if (CGLegendContainer::IsCategoryLegend(contents)) {
        names = NamesOf(contents);
        // Without names no table is laid out and the block keeps the sizes the caller put in it.
        if (!names) return;
    }
    DoInternalLayouting(block);
}

void TGLegendTableLayouter::UpdateCacheObj(TGLegendCache* out) const {
    if (!out) return;
    if (rowCount > 0 && columnCount > 0 && columns && rows) {
        out->rows = rowCount;
        out->columns = columnCount;
        // The cache has room for one cell size only. The first column and the first row supply it,
        // and CellRect applies it to every cell.
        out->cellWidth = columns[0].end - columns[0].start;
        out->cellHeight = rows[0].end - rows[0].start;
    } else {
        // Without a usable table the cache describes a single cell of the default size.
        out->rows = out->columns = 1;
        out->cellWidth = kCgLegendCellWidth;
        out->cellHeight = kCgLegendCellHeight;
    }
    // Any order other than 1 becomes 0, as CellRect knows only these two.
    out->fillOrder = static_cast<int16_t>(order == 1 ? 1 : 0);
    out->originX = spec->columns.leadingMargin;
    out->columnGap = spec->columns.gap;
    out->originY = spec->rows.leadingMargin;
    out->rowGap = spec->rows.gap;
}

// ---- the legend ----

CGLegendContainer::CGLegendContainer(const CObject* owner, CGContents* contents_, CView* superView,
                                     const TRect* frame)
    : CUserSizeableView(owner, nullptr, frame, kLegendViewOption), contents(contents_) {
    // An owner that is not a chart container leaves this null; the constructor then looks for the
    // container through the super view, if there is one.
    chartView = CObject::IsA(const_cast<CObject*>(owner), kCGContainerClassTag)
                    ? static_cast<CGContainer*>(const_cast<CObject*>(owner))
                    : nullptr;
    DeclareHINeeds(kLegendNeeds, 0);
    SetLayouterResourceId(kCgLegendLayoutRows);
    if (superView) {
        if (!chartView) chartView = CGContainer::Of(superView);
        superView->AddSubView(this, nullptr, 0);
    }
}

CGLegendContainer::~CGLegendContainer() {
    // Gives back the reference UpdateSpecialLegendViewList took for each view in the list.
    for (CGSpecialLegendView* view : specialViews)
        view->Release();
}

// The result selects which series CountSeries counts. Layout, drawing and hit testing all take it
// from here, so that they agree on the number of entries.
int16_t CGLegendContainer::CountKind(CGContents* contents) {
    CGType* type = contents ? contents->GetType() : nullptr;
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    if (type && list && (type->Options() & kLegendTypeSecondGroup) &&
        (contents->DisplayFlags() & kLegendModesSecondGroup) && list->OverlayOn())
        return kLegendAllSeries;
    return kLegendMainSeries;
}

bool CGLegendContainer::IsCategoryLegend(CGContents* contents) {
    CGType* type = contents ? contents->GetType() : nullptr;
    return type && (type->Options() & kLegendTypeCategories);
}

void CGLegendContainer::SetLayouterResourceId(int16_t id) {
    if (id == layoutId) return;
    // Once the module has ended there is no domain to read from; the bytes stay empty and the
    // layout is zeroed below.
    CDomain* domain = CgModuleEnded() ? nullptr : CgModuleDomain();
    std::vector<uint8_t> bytes;
    try {
        bytes = domain ? ItemBytes(RItem(kResTypeCgTableLayout, id, domain)) : bytes;
    } catch (CException* e) {
        // A resource that cannot be read is treated like an absent one. The exception is caught by
        // pointer and has to be released here.
        e->Release();
        bytes.clear();
    }
    // The copy below reads a whole record, so shorter data must not reach it. A longer resource is
    // accepted and its tail ignored.
    if (bytes.size() < sizeof(TTableLayoutSpec)) {
        spec = TTableLayoutSpec{};
        return;
    }
    // The resource's 56 bytes are the two dimension records as the module writes them.
    std::memcpy(&spec, bytes.data(), sizeof(TTableLayoutSpec));
    // Set only after a complete copy, so an id whose load failed is tried again at the next call.
    layoutId = id;
}

TRect CGLegendContainer::GetRectForSeries(CGSeries* series) {
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    // An index of 0 from the list is harmless: CellRect answers it with the default rectangle.
    return list && series ? cache.CellRect(list->GetIndexByCGSeries(series)) : TRect();
}

CGSpecialLegendView* CGLegendContainer::GetSpecialLegendView(uint32_t classTag) const {
    // Compares the exact class tag, so a view of a derived class does not match. The pointer
    // returned carries no reference of its own.
    for (auto view = specialViews.rbegin(); view != specialViews.rend(); ++view)
        if ((*view)->Class()->tag == classTag) return *view;
    return nullptr;
}

// Works by marking: all views are unmarked, those a shown series' displayer still asks for are
// marked again, missing ones are made, and an unmarked one is taken out at the end.
void CGLegendContainer::UpdateSpecialLegendViewList() {
    CGSeriesList* list = contents ? contents->SeriesList() : nullptr;
    CGType* type = contents ? contents->GetType() : nullptr;
    if (!list || !type) return;
    for (CGSpecialLegendView* view : specialViews)
        view->SetKept(false);
    const int16_t n = list->CountSeries(static_cast<uint16_t>(CountKind(contents)));
    for (int16_t i = 1; i <= n; ++i) {
        CGSeries* series =
            type->IsSeriesShownInGraph(i) ? list->QuickGetCGSeries(i, kLegendByPosition) : nullptr;
        CGDisplayer* displayer = series ? series->Displayer() : nullptr;
        TValueList kinds;
        if (!displayer ||
            displayer->GetProperty(kPropCgSpecialLegendViews, &kinds, nullptr, false) < 0)
            continue;
        for (int32_t k = 1; k <= kinds.ElementCount(); ++k) {
            TempRef<TValue> kind(kinds.NthElement(k));
            const uint32_t tag = kind ? static_cast<uint32_t>(kind->payload) : 0;
            if (!tag) continue;
            // Several series may ask for the same kind of view; they share the one already in the
            // list.
            if (CGSpecialLegendView* view = GetSpecialLegendView(tag)) {
                view->SetKept(true);
                continue;
            }
            TValue legend;
            legend.Set(this, kCGLegendContainerClassTag);
            TValue made;
            if (displayer->GetProperty(tag, &made, &legend, false) < 0) continue;
            CObject* object = made.ObjectPayload();
            if (!CObject::IsA(object, kCGSpecialLegendViewClassTag)) continue;
            // The list needs a reference of its own, since the value that delivered the view goes
            // out of scope at the end of this step.
            object->AddRef();
            specialViews.push_back(static_cast<CGSpecialLegendView*>(object));
        }
    }
    for (auto view = specialViews.rbegin(); view != specialViews.rend(); ++view) {
        if ((*view)->Kept()) continue;
        // The pointer is saved first because the erase invalidates the iterator. For the same
        // reason the loop stops after one removal, and a further stale view waits for a later
        // call.
        CGSpecialLegendView* stale = *view;
        // A reverse iterator's base lies one element further on, so it is advanced once to reach
        // the same element: for the last view, base() alone would be end().
        specialViews.erase(std::next(view).base());
        RemoveSubView(stale, 0);
        // Released last, so that the list's reference keeps the view alive while it is removed
        // from its parent.
        stale->Release();
        break;
    }
}

void CGLegendContainer::DesiredSizeSelf(TLayoutPB* block) {
    if (!block) return;
    // Must come before the measuring, which walks the list of special views.
    UpdateSpecialLegendViewList();
    CGContainer* chart = chartView ? chartView : CGContainer::Of(SuperView());
    const TPoint chartSize = chart ? chart->Size() : Size();
    if (contents && contents->FreePlacement()) {
        // With free placement the caller's size is kept and grows by 1.0 in 16.16 each way.
        block->desired.x += 1 << 16;
        block->desired.y += 1 << 16;
    } else {
        // A maximum of 0 or less means no limit. For a chart 400 wide, a maximum of 300 offers 300
        // and a maximum of 0 offers 400.
        block->desired.x = block->max.x > 0 ? std::min(chartSize.x, block->max.x) : chartSize.x;
        block->desired.y = block->max.y > 0 ? std::min(chartSize.y, block->max.y) : chartSize.y;
    }
    TGLegendTableLayouter layouter(contents, &spec);
    layouter.DoLayouting(CountKind(contents), block);
    // Copied before the special views are measured, because their greatest width uses the cached
    // origin.
    layouter.UpdateCacheObj(&cache);
    if (layouter.LayoutObjCount() > 0) {
        // The special views below the table, as wide as the legend.
        for (CGSpecialLegendView* view : specialViews) {
            TLayoutPB asked;
            asked.min.x = block->desired.x;
            asked.max.x = asked.desired.x = chartSize.x - 2 * cache.originX;
            // What the table and the views above leave of the chart's height, never negative: 300
            // with 280 used leaves 20, with 320 used 0.
            asked.max.y = asked.desired.y = std::max<Fixed>(0, chartSize.y - block->desired.y);
            view->DesiredSizeSelf(&asked);
            // The width only grows. A view placed earlier keeps the width it got, even if a later
            // one turns out wider.
            block->desired.x = std::max(block->desired.x, asked.desired.x);
            view->Resize(
                TRect(0, block->desired.y, block->desired.x, block->desired.y + asked.desired.y));
            // The height reached so far is the top of the next view, so the views stack in list
            // order.
            block->desired.y += asked.desired.y;
        }
        return;
    }
    // A legend without entries gets a fixed height within the maximum, and a width of √2 times
    // that height.
    block->desired.y =
        block->max.y > 0 ? std::min(block->max.y, kCgLegendEmptyHeight) : kCgLegendEmptyHeight;
    // The 64-bit factor keeps the product from overflowing, and 0x8000 rounds to nearest. A height
    // of 10.0 is 655360, which gives 926820, about 14.142.
    const Fixed wide = static_cast<Fixed>((block->desired.y * kLegendRootTwo + 0x8000) >> 16);
    block->desired.x = block->max.x > 0 ? std::min(block->max.x, wide) : wide;
}

void CGLegendContainer::Draw(IFocus* focus, uint16_t pass) {
    if (!focus || !contents || !CObject::TestZombie(contents)) return;
    CGSeriesList* list = contents->SeriesList();
    const int16_t kind = CountKind(contents);
    // A legend that counts no series draws nothing at all; the base class is not called either.
    // This holds for a category legend too.
    if (!list || list->CountSeries(static_cast<uint16_t>(kind)) == 0) return;
    if (pass & kLegendPassContents) {
        // The frame and fill of the legend, under its entries.
        if (CGLegendHelper* helper = contents->LegendHelper()) {
            const TPoint size = Size();
            CGDrawPieceBackground(contents, focus, TRect(0, 0, size.x, size.y),
                                  helper->FrameStyle(), helper->FillStyle());
        }
        CGType* type = contents->GetType();
        if (IsCategoryLegend(contents)) {
            CGTextValueList* names = NamesOf(contents);
            // A missing type or names list makes the count 0, which also guards the type pointer
            // used in the loop.
            const int16_t n = type && names ? type->NumOfCatsInLegend() : 0;
            for (int16_t i = 1; i <= n; ++i)
                type->DrawLegendPartForCategoryName(focus, i, names, cache.CellRect(i));
        } else {
            for (int16_t i = 1; i <= list->CountSeries(static_cast<uint16_t>(kind)); ++i)
                if (CGSeries* s = list->QuickGetCGSeries(i, kLegendByPosition))
                    s->DrawLegendPart(focus, this, cache.CellRect(i));
        }
    }
    if (pass & kLegendPassContents) {
        // The selection marks of the piece, over its contents.
        if (CGSelection* selection = contents->GetSelection(0, nullptr))
            selection->DrawSectionHilites(focus, this, kCgHiliteLegend);
        CgDrawSectionHandles(this, contents, contents->LegendHelper(), focus);
    }
    CView::Draw(focus, pass);
}

// Fails only without a token, contents or counted series. A point that hits no entry still
// succeeds and names the legend itself.
bool CGLegendContainer::HitTest(const TPoint& point, uint8_t, TToken* token) {
    if (!token || !contents) return false;
    CGSeriesList* list = contents->SeriesList();
    const int16_t kind = CountKind(contents);
    const int16_t n = list ? list->CountSeries(static_cast<uint16_t>(kind)) : 0;
    if (n == 0) return false;
    if (IsCategoryLegend(contents)) {
        CGType* type = contents->GetType();
        const int16_t cats = type ? type->NumOfCatsInLegend() : 0;
        for (int16_t i = 1; i <= cats; ++i)
            if (cache.CellRect(i).Contains(point)) {
                // A category's cell names that value of the shown series.
                CGSeries* shown = nullptr;
                // The first series shown in the graph stands for all of them. The search ends as
                // soon as one is found.
                for (int16_t k = 1; k <= n && !shown; ++k)
                    if (type->IsSeriesShownInGraph(k))
                        shown = list->QuickGetCGSeries(k, kLegendByPosition);
                // With no series shown the hit falls through to the legend as a whole.
                if (!shown) break;
                // The category's number becomes the third field, so the cell of category 3 gives
                // {kCgPartValue, 0, 3, 0}.
                const TGSel sel{kCgPartValue, 0, i, 0};
                TempRef<TValue> code(sel.NewValue());
                token->SetToken(shown, code.Get());
                return true;
            }
    } else {
        for (int16_t i = 1; i <= n; ++i)
            if (cache.CellRect(i).Contains(point)) {
                // A series entry names the whole series, so there is no part code.
                token->SetToken(list->QuickGetCGSeries(i, kLegendByPosition), nullptr);
                return true;
            }
    }
    token->SetToken(contents->LegendHelper(), nullptr);
    return true;
}

// ---- moving and sizing ----

void CGLegendContainer::SizeInfo(int16_t kind, TRect* out) {
    if (!out) return;
    if (kind == kCgSizeAtOrigin) {
        const TPoint size = Size();
        *out = TRect(0, 0, size.x, size.y);
        return;
    }
    CUserSizeableView::SizeInfo(kind, out);
}

void CGLegendContainer::Resize(const TRect& given) {
    TRect rect = given;
    rect.Validate();
    if (contents && chartView) {
        TGStorePerView store;
        // The store is fetched, changed and put back as a whole, which keeps its other settings.
        // This happens even when the view's frame stays as it is.
        contents->GetStoreForView(chartView->ContainerIndex(), &store);
        store.SetLegendRect(contents, rect);
        contents->ReplaceStoreForView(chartView->ContainerIndex(), store);
    }
    const TPoint location = Location(), size = Size();
    const TRect frame(location.x, location.y, location.x + size.x, location.y + size.y);
    // An unchanged frame skips the base class's resize.
    if (frame != rect) CUserSizeableView::Resize(rect);
}

void CGLegendContainer::SetUserSizeableRect(const TRect& given, bool post) {
    TRect rect = given;
    rect.Validate();
    // A posted change is only handed on; the view, its layout and the other views are not touched
    // here.
    if (post) {
        CgPostSectionRect(contents, contents ? contents->LegendHelper() : nullptr, rect);
        return;
    }
    Resize(rect);
    SetLayouterResourceId(kCgLegendLayoutFree);
    if (!contents) return;
    // Other chart views of the same contents take over the rectangle and the free layout. They are
    // resized directly rather than through this method, so the change does not bounce between the
    // views.
    for (CView* v : contents->ViewsPassing(nullptr, 0)) {
        auto* other =
            CObject::IsA(v, kCGContainerClassTag) ? static_cast<CGContainer*>(v) : nullptr;
        if (!other || other == chartView || !other->LegendContainer()) continue;
        other->LegendContainer()->Resize(rect);
        other->LegendContainer()->SetLayouterResourceId(kCgLegendLayoutFree);
    }
}

bool CGLegendContainer::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    // The token names the legend without a part, as HitTest does for a point between the entries.
    const TToken legend(contents ? contents->LegendHelper() : nullptr, nullptr);
    return CgSectionViewHitTest(this, contents, legend, test, hit, goOn);
}

int32_t CGLegendContainer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // A tag the section code recognises ends here with success; the rest go to the base class.
    if (CgSectionEditNotice(contents, tag)) return 0;
    return CUserSizeableView::SetProperty(tag, value, parameter);
}

int32_t CGLegendContainer::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                           uint8_t clicks, int16_t part, int32_t extra,
                                           CMouseCommand* command, TEventData* event) {
    AddRef(); // the view lives through the click, whatever the selection does
    // Takes over the reference just added and releases it on every return path.
    TempRef<CGLegendContainer> hold(this);
    if (!contents || !contents->LegendHelper()) return 1;
    const auto tool = static_cast<uint32_t>(extra);
    const bool context = (button & kCgButtonsContext) != 0;
    // The rotation command has no effect on a legend, but the click counts as handled.
    if (tool == kCgCommandRotation) return 1;
    TToken token;
    if (tool == kCgCommandSizing || tool == kCgCommandWholeChart) {
        // Moved or sized with its handles, then selected (a context click only selects it).
        if (!context)
            CUserSizeableView::HandleMouseDown(button, where, modifiers, clicks, part, extra,
                                               command, event);
        token.SetToken(contents->LegendHelper(), nullptr);
        // A double click under these commands is passed on as a single one.
        clicks = 1;
    } else if (!HitTest(where, static_cast<uint8_t>(modifiers), &token)) {
        return 1;
    }
    // The legend itself is selected without a part.
    if (token.Object() == contents->LegendHelper())
        token.SetToken(contents->LegendHelper(), nullptr);
    // The selection changes before the menu opens, so the menu applies to what was just clicked.
    CgSectionClick(chartView, contents, &token, button, modifiers, clicks);
    if (context) CgSectionContextMenu(this, contents, where, button);
    return 1;
}
