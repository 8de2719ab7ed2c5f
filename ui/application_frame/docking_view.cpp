/*
 * Lays views out in rows along one side and lets them be dragged, resized and removed. Entries
 * hold each docked view's wished row, order, offset and time; Arrange turns them into rows, and
 * PlaceRows keeps that result and sets the views' frames from it. Rows and the drag state refer to
 * entries by index, so whoever changes the entries must bring both up to date. A move goes from
 * BeginMove or DockAt through MoveTo to FinishDrag, which saves, restores or undocks. Placements
 * and sizes outlast the view in the palette's dictionary.
 */
#include "ui/application_frame/docking_view.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/date_time.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/sub_views.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <numeric>

TClass CDockingView::sClass(kCDockingViewClassTag, kCContainerClassTag, 0,
                            &CDockingView::RegisterClass);

namespace {

// Indexed by side, so the order has to match the kDockSide values.
constexpr uint32_t kDockingViewTags[kDockSideCount] = {0x348837, 0x348817, 0x348847, 0x348827};
// The grab offset of a view docked by a drop: the pointer a little inside its gripper.
constexpr int16_t kDockDropGrab = -6;

int16_t Points(Fixed value) {
    // Clamped because the rows keep 16-bit points; a larger size stops at the limit instead of
    // wrapping to a negative one.
    return static_cast<int16_t>(std::clamp<int32_t>(FixedRound(value), INT16_MIN, INT16_MAX));
}

// The view's outer frame size (its docked frame included), in whole points.
TPoint OuterSize(CView* view) {
    TRect frame(0, 0, view->Size().x, view->Size().y);
    view->DispatchConvertFrame(&frame, true);
    return TPoint{frame.right - frame.left, frame.bottom - frame.top};
}

// A view that does not answer, or throws, gets no flags. It is then treated as not fixed: it fills
// a row of its own length and has a splitter.
uint8_t DockFlagsOf(CView* view) {
    TValue answer;
    try {
        if (view->GetProperty(kDockFlagsProperty, &answer, nullptr, false) < 0) return 0;
        return static_cast<uint8_t>(answer.GetInt16() & (kDockFlagFixed | kDockFlagStretch));
    } catch (CException* e) {
        e->Release();
        return 0;
    }
}

uint32_t Key(Sorvex::IMutableDictionary* d, const char* name) {
    return d->KeyForName(name);
}

} // namespace

struct CDockingView::TDragState {
    // Drop positions are measured against these rows, so the dragged view does not push away the
    // very row it is held over.
    std::vector<TDockRow> rows; // arranged without the dragged entry
    size_t entry = 0;
    int16_t grab = 0; // the item's start less the pointer's coordinate along
};

CDockingView::CDockingView(CWindow* frame, CView* parent, int32_t s) : CContainer(frame), side(s) {
    // Checked first, since side later indexes the tag and site name tables.
    if (side < 0 || side >= kDockSideCount) ThrowError(kStatusBadParameter);
    SetViewFlags(kViewFlexibleWidth | kViewFlexibleHeight, true);
    SetTag(ViewTagOfSide(side));
    if (parent) parent->AddSubView(this, nullptr, 0);
}

CDockingView::~CDockingView() {
    delete drag;
    // Gives back the reference that AddDockedView took for the entry.
    for (TDockEntry& entry : entries)
        entry.view->Release();
}

uint32_t CDockingView::ViewTagOfSide(int32_t s) {
    return s >= 0 && s < kDockSideCount ? kDockingViewTags[s] : 0;
}

// Tries the layout for a given length without touching rows, so it can be asked during measuring.
// Arrange does rewrite the measured sizes in the entries, but the next PlaceRows measures them
// again.
Fixed CDockingView::Thickness(Fixed along) {
    Fixed across = 0;
    for (const TDockRow& row : Arrange(FixedRound(along)))
        across += IntToFixed(row.thickness);
    ForEachSubView(this, 0, [&](CView* docked) {
        // Sub views that were added without docking take room as well. Docked ones are skipped
        // because their row has counted them, and hidden ones take none.
        if (IndexOf(docked) == SIZE_MAX && !docked->IsHidden())
            across += IsVertical() ? docked->Size().x : docked->Size().y;
        return true;
    });
    return across;
}

void CDockingView::DesiredSizeSelf(TLayoutPB* request) {
    if (IsVertical()) {
        // The size across is found from the length as it was requested, before a free length is
        // replaced by the present one.
        request->desired.x = Thickness(request->desired.y);
        if (request->kindY == kLayoutPBFree) request->desired.y = Size().y;
    } else {
        request->desired.y = Thickness(request->desired.x);
        if (request->kindX == kLayoutPBFree) request->desired.x = Size().x;
    }
}

void CDockingView::ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) {
    CContainer::ResizeSelf(left, top, right, bottom, flags);
    // Comes after the inherited call because PlaceRows reads the new size.
    if (!entries.empty()) PlaceRows();
}

void CDockingView::RemoveSubView(CView* view, uint16_t flags) {
    const size_t at = IndexOf(view);
    if (at != SIZE_MAX) {
        // The drag names its entry by index. Removing the dragged entry ends the drag; removing an
        // earlier one moves the index down, so a drag of entry 3 goes on as entry 2 after entry 1
        // is removed.
        if (drag) {
            if (drag->entry == at) {
                delete drag;
                drag = nullptr;
            } else if (drag->entry > at) {
                --drag->entry;
            }
        }
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at));
        // The items hold indexes into entries that no longer fit, so the rows are dropped before
        // the inherited call can lead back here.
        rows.clear();
        CContainer::RemoveSubView(view, flags);
        view->Release(); // the entry's
        if (!entries.empty()) PlaceRows();
        return;
    }
    CContainer::RemoveSubView(view, flags);
}

size_t CDockingView::IndexOf(const CView* view) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].view == view) return i;
    return SIZE_MAX;
}

const TDockEntry* CDockingView::EntryOf(const CView* view) const {
    const size_t at = IndexOf(view);
    return at == SIZE_MAX ? nullptr : &entries[at];
}

// ---- Docking ----

void CDockingView::AddDockedView(CView* view, IDockPalette* palette) {
    if (!view || IndexOf(view) != SIZE_MAX) return;
    TDockEntry entry;
    entry.view = view;
    entry.palette = palette;
    entry.flags = DockFlagsOf(view);
    // Told before the view is measured, so that a size the palette gives it for this orientation
    // is the one recorded.
    if (palette) palette->Docked(view, IsVertical());
    // The size it comes with stays its size across: placing it in rows changes the view's.
    const TPoint outer = OuterSize(view);
    entry.docked = Points(IsVertical() ? outer.x : outer.y);
    RestorePlacement(entry);
    // The entry's own reference; RemoveSubView or the destructor gives it back.
    view->AddRef();
    entries.push_back(entry);
    try {
        AddSubView(view, nullptr, 0);
    } catch (...) {
        // Undoes the entry and its reference when the view cannot be added, so that entries never
        // names a view that is not inside.
        entries.pop_back();
        view->Release();
        throw;
    }
    PlaceRows();
}

// The point is in the coordinates of Location(), as in DockAt, while MoveTo takes one that is
// already local.
bool CDockingView::AcceptsPoint(const TPoint& point) {
    const TPoint local{point.x - Location().x, point.y - Location().y};
    Fixed width = Size().x;
    Fixed height = Size().y;
    Fixed x = local.x;
    Fixed y = local.y;
    // An empty bar reaches a little way to each side across.
    const Fixed margin = IntToFixed(kDockDropMargin);
    if (IsVertical() && width == 0) {
        // Shifting the point and widening the bar together lets local coordinates from -margin to
        // margin pass, both ends included.
        x += margin;
        width = 2 * margin;
    } else if (!IsVertical() && height == 0) {
        y += margin;
        height = 2 * margin;
    }
    return x >= 0 && y >= 0 && x <= width && y <= height;
}

// Docks the view and leaves a drag running, so MoveTo can carry it on at once and FinishDrag has
// to end it. A view that is docked already is just moved to the point.
void CDockingView::DockAt(CView* view, IDockPalette* palette, const TPoint& point) {
    AddDockedView(view, palette);
    const size_t at = IndexOf(view);
    if (at == SIZE_MAX) return;
    const int32_t length = FixedRound(IsVertical() ? Size().y : Size().x);
    if (!drag) drag = new TDragState;
    drag->entry = at;
    drag->grab = kDockDropGrab;
    drag->rows = Arrange(length, at);
    DropPosition(TPoint{point.x - Location().x, point.y - Location().y});
    PlaceRows();
}

// ---- Placement in the palette's state ----

void CDockingView::RestorePlacement(TDockEntry& entry) {
    const double now = Sorvex::GetCurrentAbsoluteTime();
    entry.time = now;
    entry.row = 0;
    entry.newRow = false;
    entry.order = kDockFirstOrder;
    entry.offset = DefaultOffset();
    Sorvex::IMutableDictionary* d = entry.palette ? entry.palette->DockDictionary() : nullptr;
    if (!d) return;
    // A stored date in the future is brought back to now; otherwise this view would be arranged
    // after views that are dropped later.
    entry.time = std::min(now, d->GetDate(Key(d, kDockKeyDate), 0));
    entry.row = static_cast<int16_t>(
        std::clamp(d->GetInteger(Key(d, kDockKeyRow), 0), 0, static_cast<int32_t>(INT16_MAX)));
    entry.newRow = d->GetBoolean(Key(d, kDockKeyNewRow), false);
    entry.order = static_cast<int16_t>(std::clamp(
        d->GetInteger(Key(d, kDockKeyOrder), kDockFirstOrder), 0, static_cast<int32_t>(INT16_MAX)));
    // The dictionary's numbers are held to the ranges that Arrange counts on: row and order are
    // not negative, and an offset does not lie before the default one.
    entry.offset = static_cast<int16_t>(
        std::clamp(d->GetInteger(Key(d, kDockKeyOffset), DefaultOffset()),
                   static_cast<int32_t>(DefaultOffset()), static_cast<int32_t>(INT16_MAX)));
}

// Saves where the view really landed in rows, not what the entry wished for: a wish for row 5 with
// two rows filled is saved as row 2. A view that is in no row, such as a hidden one, is saved with
// row 0, order 0 and its wished offset.
void CDockingView::StorePlacement(const TDockEntry& entry) {
    Sorvex::IMutableDictionary* d = entry.palette ? entry.palette->DockDictionary() : nullptr;
    if (!d) return;
    // Works from the address, so the argument must be an element of entries and not a copy.
    const size_t at = static_cast<size_t>(&entry - entries.data());
    int32_t rowIndex = 0;
    int32_t order = 0;
    int32_t start = entry.offset;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < rows[r].items.size(); ++i)
            if (rows[r].items[i].entry == at) {
                rowIndex = static_cast<int32_t>(r);
                order = static_cast<int32_t>(i);
                start = rows[r].items[i].start;
            }
    d->SetBoolean(Key(d, kDockKeyDocked), true, false);
    d->SetInteger(Key(d, kDockKeyRow), rowIndex, false);
    d->SetBoolean(Key(d, kDockKeyNewRow), entry.newRow, false);
    d->SetInteger(Key(d, kDockKeyOrder), order, false);
    d->SetInteger(Key(d, kDockKeyOffset), start, false);
    d->SetName(Key(d, kDockKeySite), Key(d, kDockSiteNames[side]), false);
    d->SetDate(Key(d, kDockKeyDate), entry.time, 0, false);
}

// ---- Measuring and arranging ----

void CDockingView::Measure(TDockEntry& entry, int32_t length) {
    const TPoint outer = OuterSize(entry.view);
    const int16_t along = Points(IsVertical() ? outer.y : outer.x);
    const int16_t across = Points(IsVertical() ? outer.x : outer.y);
    if (entry.flags & kDockFlagFixed) {
        entry.along = along;
        entry.across = across;
        return;
    }
    entry.along = length >= 0 ? static_cast<int16_t>(std::min<int32_t>(length, INT16_MAX)) : along;
    // While a splitter is dragged the size set by SetRowUserSize stands; reading the stored one
    // here would undo each step.
    if (entry.userSizeSet) return;
    entry.across = entry.docked > 0 ? entry.docked : across;
    Sorvex::IMutableDictionary* d = entry.palette ? entry.palette->DockDictionary() : nullptr;
    if (!d) return;
    const int32_t stored = d->GetInteger(Key(d, IsVertical() ? kDockKeyWidth : kDockKeyHeight), 0);
    if (stored > 0) entry.across = static_cast<int16_t>(std::min<int32_t>(stored, INT16_MAX));
}

// Builds the rows by placing the visible entries one at a time, oldest placement first, without
// changing rows. The view dropped last has the newest time and is placed last, so its row number
// is applied to the rows the others have formed, as DropPosition assumed. The entry at leaveOut
// takes no part.
std::vector<TDockRow> CDockingView::Arrange(int32_t length, size_t leaveOut) {
    std::vector<size_t> order;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i == leaveOut || entries[i].view->IsHidden()) continue;
        Measure(entries[i], length);
        order.push_back(i);
    }
    // Stable, so views with equal times keep the order in which they were docked.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return entries[a].time < entries[b].time; });
    // A negative length means no limit: views that are not fixed keep their own length and nothing
    // moves on to another row.
    const bool limited = length >= 0;
    std::vector<TDockRow> out;
    auto fixed = [&](const TDockItem& item) {
        return (entries[item.entry].flags & kDockFlagFixed) != 0;
    };
    // Lays the items of a row out one after another from its start.
    auto extent = [&](TDockItem& item, int16_t earliest) {
        const TDockEntry& e = entries[item.entry];
        if (!(e.flags & kDockFlagFixed)) {
            item.start = DefaultOffset();
            item.end = limited ? static_cast<int16_t>(length) : e.along;
            return;
        }
        int32_t start = e.offset;
        // Pulls a wish that runs past the end back inside. With a length of 200, an item 50 long
        // and an offset of 180, the start becomes 150, unless the item before it ends later than
        // that.
        if (limited) start = std::min(length, start + e.along) - e.along;
        item.start = static_cast<int16_t>(std::max<int32_t>(earliest, start));
        item.end = static_cast<int16_t>(item.start + e.along);
        if (limited && (e.flags & kDockFlagStretch)) item.end = static_cast<int16_t>(length);
    };
    for (size_t index : order) {
        const TDockEntry& e = entries[index];
        size_t r = static_cast<size_t>(std::max<int16_t>(0, e.row));
        // A new row is put in between and shifts the later ones; a number past the end is cut to
        // the end. An ordinary row number may instead create empty rows up to it, which stay until
        // all entries are placed because later entries count them.
        if (e.newRow) {
            r = std::min(r, out.size());
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(r), TDockRow{});
        } else if (out.size() <= r) {
            out.resize(r + 1);
        }
        TDockItem item;
        item.entry = index;
        for (;;) {
            std::vector<TDockItem>& items = out[r].items;
            // An order beyond the row's items means its end: order 5 in a row of two gives place
            // 2.
            const size_t place = std::min<size_t>(static_cast<size_t>(e.order), items.size());
            if (items.empty()) {
                extent(item, DefaultOffset());
                items.push_back(item);
                break;
            }
            // A row is shared only behind a fixed item and only by a fixed one. Otherwise the
            // search goes on to later rows, and it ends at the latest in a fresh empty one.
            if (place > 0 && fixed(items[place - 1]) && (e.flags & kDockFlagFixed)) {
                extent(item, items[place - 1].end);
                items.insert(items.begin() + static_cast<std::ptrdiff_t>(place), item);
                // Items after it that would overlap move toward the row's end.
                for (size_t k = place + 1; k < items.size(); ++k) {
                    if (items[k].start >= items[k - 1].end) break;
                    const int16_t size = static_cast<int16_t>(items[k].end - items[k].start);
                    items[k].start = items[k - 1].end;
                    items[k].end = static_cast<int16_t>(items[k].start + size);
                }
                break;
            }
            // It cannot share this row: the next row's start.
            ++r;
            if (out.size() <= r) out.resize(r + 1);
        }
        // An item that runs beyond the length moves on to the next row, the first one stays.
        for (size_t k = 0; k < out.size(); ++k) {
            std::vector<TDockItem>& items = out[k].items;
            for (size_t i = 1; i < items.size(); ++i) {
                if (!limited || items[i].end <= length) continue;
                // Copied out before the rows may grow: the resize can move them in memory, after
                // which the reference items must not be used.
                std::vector<TDockItem> moved(items.begin() + static_cast<std::ptrdiff_t>(i),
                                             items.end());
                items.erase(items.begin() + static_cast<std::ptrdiff_t>(i), items.end());
                if (k + 1 >= out.size()) out.resize(k + 2);
                int16_t at = DefaultOffset();
                for (TDockItem& m : moved) {
                    extent(m, at);
                    at = m.end;
                }
                auto& next = out[k + 1].items;
                next.insert(next.begin(), moved.begin(), moved.end());
                break;
            }
        }
    }
    // Rows left empty (a row index beyond the others) take no room.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const TDockRow& row) { return row.items.empty(); }),
              out.end());
    for (TDockRow& row : out) {
        int32_t thickness = 0;
        int32_t gaps = 0;
        for (const TDockItem& item : row.items) {
            // The thickest item sets the row's thickness, and a splitter's gap is added on top for
            // a view that is not fixed.
            thickness = std::max<int32_t>(thickness, entries[item.entry].across);
            if (!fixed(item)) {
                gaps += kDockSplitterGap;
                row.splitter = true;
            }
        }
        row.thickness = static_cast<int16_t>(std::min<int32_t>(thickness + gaps, INT16_MAX));
    }
    return out;
}

// The one place where rows is rebuilt and the views get their frames. Call it after any change to
// the entries or to the size of the bar.
void CDockingView::PlaceRows() {
    const Fixed width = Size().x;
    const Fixed height = Size().y;
    rows = Arrange(FixedRound(IsVertical() ? height : width));
    int32_t from = 0; // across, from the outer edge
    for (const TDockRow& row : rows) {
        // The views do not cover the splitter, which keeps the gap at the row's inner edge.
        const int32_t across = row.thickness - (row.splitter ? kDockSplitterGap : 0);
        for (const TDockItem& item : row.items) {
            CView* view = entries[item.entry].view;
            const Fixed a0 = IntToFixed(std::max<int16_t>(0, item.start));
            const Fixed a1 = IntToFixed(item.end);
            Fixed c0 = IntToFixed(from);
            Fixed c1 = IntToFixed(from + across);
            // Rows are counted from the outer edge, so on the right and at the bottom they are
            // mirrored. A first row 30 thick without a splitter, in a bar 100 wide on the right,
            // lies from 70 to 100.
            if (side == kDockSideRight) {
                c0 = width - IntToFixed(from + across);
                c1 = width - IntToFixed(from);
            } else if (side == kDockSideBottom) {
                c0 = height - IntToFixed(from + across);
                c1 = height - IntToFixed(from);
            }
            TRect frame = IsVertical() ? TRect(c0, a0, c1, a1) : TRect(a0, c0, a1, c1);
            // The reverse of the conversion in OuterSize: from the frame with its docked border to
            // the view's own.
            view->DispatchConvertFrame(&frame, false);
            const TPoint before = view->Size();
            view->Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
            // A new size lays the docked view's own contents out again.
            if (view->Size() != before) view->MarkLayoutDirty();
        }
        from += row.thickness;
    }
}

// ---- Moving ----

int16_t CDockingView::Along(const TPoint& p) const {
    return Points(IsVertical() ? p.y : p.x);
}

// Measures from the outer edge on all sides, in the same direction in which the thicknesses of
// rows add up.
int16_t CDockingView::Across(const TPoint& p) const {
    switch (side) {
    case kDockSideLeft:
        return Points(p.x);
    case kDockSideTop:
        return Points(p.y);
    case kDockSideRight:
        return Points(Size().x - p.x);
    default:
        return Points(Size().y - p.y);
    }
}

bool CDockingView::BeginMove(CView* view, const TPoint& point) {
    const size_t at = IndexOf(view);
    if (at == SIZE_MAX) return false;
    // Beginning again with the view that is already dragged, for example after DockAt, keeps the
    // grab and the rows of the running drag.
    if (drag && drag->entry == at) return true;
    delete drag;
    drag = new TDragState;
    drag->entry = at;
    // The place the view really has in rows goes before its wished offset, which is used if it is
    // in no row.
    int16_t start = entries[at].offset;
    for (const TDockRow& row : rows)
        for (const TDockItem& item : row.items)
            if (item.entry == at) start = item.start;
    // Keeps the view under the pointer: gripped at 55 with a start of 40 the grab is -15, so a
    // pointer at 100 later gives a start of 85.
    drag->grab = static_cast<int16_t>(start - Along(point));
    drag->rows = Arrange(FixedRound(IsVertical() ? Size().y : Size().x), at);
    return true;
}

// Turns a local point into the dragged entry's wish; the caller runs PlaceRows to show it. Across
// 45 over rows 30 and 40 thick leaves 15 in the second row: with a reach of 15 or less this means
// row 1, with a reach between 16 and 45 a new row before it. Past the last row the loop runs out
// and a new row is added at the end.
void CDockingView::DropPosition(const TPoint& point) {
    if (!drag) return;
    TDockEntry& e = entries[drag->entry];
    int32_t across = Across(point);
    const int16_t along = Along(point);
    const int16_t ownRow = e.row;
    size_t r = 0;
    bool newRow = true;
    for (; r < drag->rows.size(); ++r) {
        if (across < kDockSplitterReach) break; // at a row's edge: a new row there
        if (across < drag->rows[r].thickness) {
            newRow = false;
            break;
        }
        across -= drag->rows[r].thickness;
    }
    e.newRow = newRow;
    e.row = static_cast<int16_t>(r);
    // The order is counted anew only on entering another row; within the same row it stands and
    // the offset alone follows the pointer. With items starting at 10 and 80, a dragged start of
    // 60 gives order 1.
    if (!newRow && static_cast<int16_t>(r) != ownRow) {
        int16_t order = 0;
        for (const TDockItem& item : drag->rows[r].items)
            if (item.start < along + drag->grab) ++order;
        e.order = order;
    }
    e.offset = static_cast<int16_t>(std::max<int32_t>(DefaultOffset(), along + drag->grab));
    // Makes this entry the newest, so that Arrange places it after all the others.
    e.time = Sorvex::GetCurrentAbsoluteTime();
}

bool CDockingView::MoveTo(const TPoint& point, bool controlDown) {
    if (!drag) return false;
    // Answers false without changing anything, just as for a point outside the bar, so the view
    // stays where the last accepted move put it.
    if (controlDown) return false;
    const Fixed margin = IntToFixed(kDockDropMargin);
    // The margin widens the bar across but not along, where the point has to lie within its
    // length.
    const bool inside = IsVertical() ? point.x >= -margin && point.x <= Size().x + margin &&
                                           point.y >= 0 && point.y <= Size().y
                                     : point.y >= -margin && point.y <= Size().y + margin &&
                                           point.x >= 0 && point.x <= Size().x;
    if (!inside) return false;
    DropPosition(point);
    PlaceRows();
    return true;
}

void CDockingView::FinishDrag(int32_t kind) {
    if (!drag) return;
    TDragState* state = drag;
    // Cleared before the work below, so that RemoveSubView finds no drag to adjust.
    drag = nullptr;
    const size_t at = state->entry;
    delete state;
    if (at >= entries.size()) return;
    TDockEntry& e = entries[at];
    switch (kind) {
    case kDockFinishUndock: {
        if (Sorvex::IMutableDictionary* d = e.palette ? e.palette->DockDictionary() : nullptr)
            d->SetBoolean(Key(d, kDockKeyDocked), false, false);
        // Taken out of the entry first, because RemoveSubView erases the entry and leaves e
        // dangling. The extra reference keeps the view alive until that call is over.
        CView* view = e.view;
        view->AddRef();
        RemoveSubView(view, 0);
        view->Release();
        break;
    }
    case kDockFinishRestore:
        // Goes back to the placement last stored, or to the default one for a view without a
        // dictionary.
        RestorePlacement(e);
        PlaceRows();
        break;
    default:
        StorePlacement(e);
        break;
    }
}

// ---- Splitters ----

int32_t CDockingView::SplitterRowAt(const TPoint& point) {
    const int32_t across = Across(point);
    int32_t sum = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        sum += rows[r].thickness;
        if (rows[r].splitter && across >= sum - kDockSplitterGap - 1 && across <= sum)
            return static_cast<int32_t>(r);
    }
    return -1;
}

// Meant for each step of a splitter drag: it sets the size for the moment and saves nothing.
// EndRowResize must follow, or the entries go on ignoring their stored size.
void CDockingView::SetRowUserSize(int32_t row, int16_t across) {
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    for (const TDockItem& item : rows[static_cast<size_t>(row)].items) {
        TDockEntry& e = entries[item.entry];
        if (e.flags & kDockFlagFixed) continue;
        e.across = std::max<int16_t>(1, across);
        e.userSizeSet = true;
    }
    // Waits until the loop is done, since it replaces the rows being walked.
    PlaceRows();
}

void CDockingView::EndRowResize(int32_t row, bool cancelled) {
    if (row < 0 || static_cast<size_t>(row) >= rows.size()) return;
    for (const TDockItem& item : rows[static_cast<size_t>(row)].items) {
        TDockEntry& e = entries[item.entry];
        if (!e.userSizeSet) continue;
        e.userSizeSet = false;
        // With the mark gone and nothing stored, the PlaceRows below measures the view again and
        // so brings back the size from before the drag.
        if (cancelled) continue;
        // Once stored, the new size is what Measure reads back in the PlaceRows below.
        if (Sorvex::IMutableDictionary* d = e.palette ? e.palette->DockDictionary() : nullptr)
            d->SetInteger(Key(d, IsVertical() ? kDockKeyWidth : kDockKeyHeight), e.across, false);
    }
    PlaceRows();
}
