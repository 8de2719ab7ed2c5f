/*
 * Joins the document's colours and a fixed grid into one run of cells counted from 1: indexes up
 * to Own() are document colours, higher ones go to the fixed grid less Own(). The provider's Setup
 * finds the colour list of its owner's target, watches that list's rows and has ShowColors copy
 * the colours into cells, from which drawing and lookup work. When the watched rows report a
 * change, the owner sets itself up again; when they are deleted, the cells are emptied.
 */
#include "ui/palettes/formatting/docu_color_grid.h"

#include "components/commands/command.h"
#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "ui/palettes/formatting/grid_sources.h"

namespace {

// A cell's size when there are no fixed colours to take it from, in pixels.
constexpr int32_t kCellPixels = 10;
constexpr int16_t kColumns = 18;
// The row datum's entry index (its chain number above).
constexpr int32_t kRowIndexBits = 0x00FFFFFF;

// "None" is drawn as an empty cell crossed from corner to corner.
void CrossCell(IFocus* focus, const ::TRect& cell) {
    TLine line{cell.left, cell.bottom, cell.right, cell.top};
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    shape.SetInk(kBlackInk.Record());
    focus->DrawShape(shape);
}

} // namespace

TDocuColorGrid::TDocuColorGrid(Sorvex::ISorvexGridUI* fixed_) : fixed(fixed_) {
    if (fixed) fixed->AddRef();
}

TDocuColorGrid::~TDocuColorGrid() {
    if (fixed) fixed->Release();
}

bool TDocuColorGrid::ShowColors(CColorList* colors) {
    std::vector<TCell> now;
    if (colors) {
        TempRef<CIndList> rows(colors->AcquireUIList(kRespColors, 0));
        for (int32_t row = 1; rows.Get() && row <= rows->Count(); ++row) {
            // The low 24 bits are the index, the bits above them the chain number: 3 is kept,
            // 0x01000003 is not. Skipped rows leave gaps, so rows 5, 0x01000002 and 7 give two
            // cells, and index 7 sits in cell 2.
            const int32_t datum = rows->At(row);
            // Colours of other lists of the chain are not this document's to fill with.
            if (datum & ~kRowIndexBits) continue;
            CDocuColor* colour = colors->ColorAt(datum & kRowIndexBits);
            if (!colour) continue;
            now.push_back(TCell{datum, *colour->Color(), colour->ColorKind()});
        }
    }
    // Compared before `now` is moved away. Another list with equal cells counts as a change too,
    // since CellOfValue accepts tokens of the shown list only; going from no cells to no cells
    // does not.
    const bool changed = now != cells || (!now.empty() && colors != shown);
    cells = std::move(now);
    shown = colors;
    return changed;
}

int32_t TDocuColorGrid::Count() {
    return Own() + (fixed ? fixed->Count() : 0);
}

int16_t TDocuColorGrid::ColumnCount(bool forMenu) {
    if (fixed) return fixed->ColumnCount(forMenu);
    return forMenu ? kColumns : static_cast<int16_t>(-kColumns);
}

void TDocuColorGrid::GetCellSize(int32_t kind, ::TPoint* size) {
    if (fixed) {
        fixed->GetCellSize(kind, size);
        return;
    }
    if (size) *size = ::TPoint(IntToFixed(kCellPixels), IntToFixed(kCellPixels));
}

int32_t TDocuColorGrid::FramesCells(int32_t kind) {
    return fixed ? fixed->FramesCells(kind) : 1;
}

void TDocuColorGrid::DrawItem(int32_t index, int32_t kind, int32_t option, const ::TRect* cell,
                              IFocus* focus) {
    if (!cell || !focus || index < 1) return;
    if (index > Own()) {
        if (fixed) fixed->DrawItem(index - Own(), kind, option, cell, focus);
        return;
    }
    const TCell& c = cells[static_cast<size_t>(index - 1)];
    if (c.color.IsTransparent())
        CrossCell(focus, *cell);
    else
        FillColorCell(focus, *cell, c.color);
}

void TDocuColorGrid::DrawValue(const TValue* value, int32_t kind, int32_t option,
                               const ::TRect* cell, IFocus* focus) {
    if (const int32_t own = CellOfValue(value); own > 0) {
        DrawItem(own, kind, option, cell, focus);
        return;
    }
    if (fixed) fixed->DrawValue(value, kind, option, cell, focus);
}

// Answers a cell's position from 1. A colour reference carries just an index, so it is matched by
// that alone; a token leads to the colour itself, whose list must be the shown one, as the same
// index may occur in another document's list.
int32_t TDocuColorGrid::CellOfValue(const TValue* value) const {
    if (!value || value->IsEmpty() || cells.empty()) return 0;
    int32_t index = 0;
    if (value->Type() == kTypeColorRef) {
        if (static_cast<uint32_t>(value->payload) & ~static_cast<uint32_t>(kRowIndexBits)) return 0;
        index = static_cast<int32_t>(value->payload);
    } else if (TToken::IsToken(value)) {
        auto* colour = dynamic_cast<CDocuColor*>(CStyleList::ResolveToken(value));
        if (!colour || colour->List() != shown) return 0;
        index = colour->Index();
    } else {
        return 0;
    }
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].index == index) return static_cast<int32_t>(i + 1);
    return 0;
}

int32_t TDocuColorGrid::GetIndex(const TValue* value) {
    if (const int32_t own = CellOfValue(value); own > 0) return own;
    const int32_t found = fixed && value ? fixed->GetIndex(value) : 0;
    // A miss in the fixed grid must stay 0: with 5 document colours a fixed index 3 becomes 8, but
    // 0 moved on to 5 would name the last document colour.
    return found > 0 ? found + Own() : 0;
}

void TDocuColorGrid::GetValue(int32_t index, TValue* out) {
    if (!out) return;
    if (index >= 1 && index <= Own()) {
        // The colour's index in its list goes out, not the cell's position: with cells of indexes
        // 5 and 7, cell 2 gives 7, which CellOfValue turns back into 2.
        out->AddToList(kTypeColorRef,
                       static_cast<uintptr_t>(cells[static_cast<size_t>(index - 1)].index), true);
        return;
    }
    if (fixed) fixed->GetValue(index - Own(), out);
}

void TDocuColorGrid::MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) {
    if (!out || !cell) return;
    if (index >= 1 && index <= Own()) {
        ColorCellShape(*cell, cells[static_cast<size_t>(index - 1)].color, out);
        return;
    }
    if (fixed) fixed->MakeItemShape(index - Own(), out, cell);
}

void TDocuColorGrid::MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) {
    if (const int32_t own = CellOfValue(value); own > 0) {
        MakeItemShape(own, out, cell);
        return;
    }
    if (fixed) fixed->MakeValueShape(value, out, cell);
}

// ---- the provider ----

TDocuColorGridProvider::TDocuColorGridProvider(TDocuColorGrid* grid)
    : TGridUIListProvider(grid, nullptr), colours(grid) {}

TDocuColorGridProvider::~TDocuColorGridProvider() {
    // Done here, while the base's `owner` is still there to be taken off the rows.
    Watch(nullptr);
}

// Rows already watched return at once, so repeated setups add no second observer. The old rows
// lose the observer before the release, which may be their last.
void TDocuColorGridProvider::Watch(CObject* rows) {
    if (rows == watched) return;
    if (watched) {
        if (owner) watched->RemoveObserver(owner);
        watched->Release();
    }
    watched = rows;
    if (watched) {
        watched->AddRef();
        if (owner) watched->AddObserver(owner);
    }
}

void TDocuColorGridProvider::SetOwner(CCommand* owner_) {
    // `owner` is the base's and changes in the middle call, so the old owner must go off before it
    // and the new one on after it.
    if (watched && owner) watched->RemoveObserver(owner);
    TGridUIListProvider::SetOwner(owner_);
    if (watched && owner) watched->AddObserver(owner);
}

int32_t TDocuColorGridProvider::HandleListNoti(TMessage* message, CObject* changed) {
    if (!watched || changed != watched)
        return TGridUIListProvider::HandleListNoti(message, changed);
    // The owner sets itself up before it announces the change; without an owner just the seed
    // changes.
    ChangeSeed();
    if (owner) {
        owner->DoSetup(nullptr, 1);
        owner->Changed(0, true);
    }
    return 0;
}

void TDocuColorGridProvider::HandleChangedNoti(TMessage* message, CObject* changed,
                                               uint32_t notice) {
    if (watched && changed == watched && notice == kNoticeDeleted) {
        // Going away: forgotten without a release, as its observers are.
        watched = nullptr;
        if (colours) colours->ShowColors(nullptr);
        ChangeSeed();
    }
    TGridUIListProvider::HandleChangedNoti(message, changed, notice);
}

TListProvider* TDocuColorGridProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    // Each copy shows its own target's colours, over the same fixed ones.
    TempRef<TDocuColorGrid> grid(new TDocuColorGrid(colours ? colours->Fixed() : nullptr));
    // The copy takes its own reference of the grid; its cells stay empty until its own Setup.
    auto* copy = new TDocuColorGridProvider(grid.Get());
    CopyInto(copy, owner_, listOwner_);
    return copy;
}

void TDocuColorGridProvider::Setup() {
    // A command that follows a targeteer finds its target in the token it borrows.
    CObject* target = nullptr;
    if (owner) {
        const TTarget& aim = owner->Target();
        target = aim.token && aim.token->Object() ? aim.token->Object() : aim.object;
    }
    CColorList* colors = ColorListOf(target);
    TempRef<CIndList> rows(colors ? colors->AcquireUIList(kRespColors, 0) : nullptr);
    // Watch takes its own reference before `rows` gives up the one acquired; without a colour list
    // it stops the watching.
    Watch(rows.Get());
    // An unchanged list leaves the seed and the owner's state alone. The base's Setup comes last,
    // when the cells are current.
    if (colours && colours->ShowColors(colors)) {
        ChangeSeed();
        if (owner) owner->MarkStateDirty(true);
    }
    TGridUIListProvider::Setup();
}
