/*
 * Draws a grid of equally sized cells and lets a command's list offer those cells as entries
 * behind its text entries. Within a provider the text entries run from 1 to n and cell k is entry
 * n + k, a rule that TGridEntries applies for the three providers. They ask it about the cells and
 * leave text entries to their base class, so the grid and the list stay unaware of each other. The
 * providers hold a counted reference to one grid, which their clones share. For a list named by a
 * target property, Setup must run before the entries follow the target, and later notices run it
 * again.
 */
#include "ui/menus/grid_view_mgr.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "ui/icons/icon.h"
#include "ui/views/icon_interfaces.h"

#include <algorithm>
#include <cmath>

TClass CGridViewMgr::sClass(kCGridViewMgrClassTag, kCObjectClassTag, 0,
                            &CGridViewMgr::RegisterClass);

namespace {

// The answer of a target that names the string list and follows every notice.
constexpr int32_t kStatusTargetSays = 0x6A028;
// Request bits that ask list providers for their text entries only.
constexpr uint16_t kInfoTextsMask = 0x0070;
// Compared after masking with 0x0070, so the third bit must be clear: 0x0030 asks for texts only,
// while 0x0070 or 0x0010 still counts the cells.
constexpr uint16_t kInfoTextsOnly = 0x0030;

// The whole number nearest to a 16.16 quotient.
int32_t RoundedQuotient(int32_t value, int32_t pitch) {
    // A zero or negative pitch answers 0 instead of dividing by zero. Otherwise both operands have
    // the same scale, so it cancels out and a plain number remains; halves round away from zero,
    // so 250 over 100 gives 3.
    if (pitch <= 0) return 0;
    return static_cast<int32_t>(std::lround(static_cast<double>(value) / pitch));
}

// A plain count times a fixed-point length stays fixed-point. The product is formed in 64 bits,
// but the result must still fit Fixed, as the cast narrows it.
Fixed Times(int32_t n, int32_t fixed) {
    return static_cast<Fixed>(int64_t{n} * fixed);
}

// These two request kinds are the ones that also receive the grid pointer and the number of
// entries before it.
bool GridForm(const CCommand::TCommandInfo* info) {
    return info->requestKind == kInfoGridForm || info->requestKind == kInfoListForm;
}

// The casts check nothing. The caller must have made sure that the value is of list kind, as
// Selection does.
const TValueList* ListOf(const TValue* value) {
    return static_cast<const TValueList*>(static_cast<const TSimpleValue*>(value));
}

// What both grid providers answer alike: `n` text entries from the base provider, then the
// grid's cells. Each answers true when it took the request, false to hand it to the base.
struct TGridEntries {
    // Both pointers are borrowed: the struct is built on the stack for one call, while the
    // provider holds the reference. The methods use grid without a test, so callers check it for
    // null first.
    Sorvex::ISorvexGridUI* grid;
    int32_t n;
    // The grid's own properties, when the grid is an object that has them.
    CObject* properties = nullptr;

    // Item 0 after the base answered: the cells join the count, the long forms get the grid.
    void CommandInfo(CCommand::TCommandInfo* info) const {
        // The cell count is added to what the base provider has already put into itemBase, so this
        // must run after the base's GetInfo. With 3 text entries counted and 10 cells the sum is
        // 13.
        if ((info->contextFlags & kInfoTextsMask) != kInfoTextsOnly) {
            info->itemBase = static_cast<int16_t>(info->itemBase + grid->Count());
            if (GridForm(info)) {
                info->gridPart = grid;
                info->gridStart = static_cast<int16_t>(n);
            }
        } else if (n <= 0) {
            // A request for texts alone on a list without text entries must not report variants,
            // even though the grid has cells.
            info->kind = static_cast<uint16_t>(info->kind & ~kCommandHasVariants);
        }
    }
    // Entry numbers here include the entries of providers before this one. With base 5 and n 2,
    // item 9 is cell 2, while item 7 gives k 0 and goes to the base class as a text entry. The
    // upper end is not tested here; CGridViewMgr::GetValue leaves the value untouched past its
    // last cell.
    bool EntryInfo(CCommand::TCommandInfo* info, int32_t base) const {
        const int32_t k = info->item - base - n;
        if (k <= 0) return false;
        if (info->value) grid->GetValue(k, info->value);
        return true;
    }
    // The entry is counted within the provider, without a base. For a command whose values are
    // indexes the entry number itself is the value, for text entries too, so the base class is not
    // asked. Otherwise, with n 3 and 10 cells, entries 4 to 13 give cells 1 to 10, and 3 or 14 is
    // handed back.
    bool Value(CCommand* owner, int32_t entry, TValue* out) const {
        if (owner && (owner->CommandFlags() & kCmdValuesAreIndexes)) {
            out->Set(kTypeInt32, static_cast<uintptr_t>(entry));
            return true;
        }
        if (entry <= n || entry - n > grid->Count()) return false;
        grid->GetValue(entry - n, out);
        return true;
    }
    // The entry of the cell that holds the value, 0 when no cell does.
    int32_t Index(const TValue* value) const {
        // A result of 0 makes the callers search the text entries next, so a value found in both
        // places is reported as its cell.
        const int32_t cell = value ? grid->GetIndex(value) : 0;
        return cell > 0 ? cell + n : 0;
    }
    // Appends to the selection and never clears it. With base 4 and n 3, cell 2 is added as entry
    // 9. A value that no cell holds adds nothing.
    void Selection(const TValue* value, int32_t base, std::vector<int32_t>* selection) const {
        if (!value || value->IsEmpty()) return;
        // A list marks the cell of each element it holds. A record is also of list kind but stands
        // for one value, so it is looked up whole further down.
        if (value->Kind() == kKindList && value->Type() != kTypeRecord) {
            const TValueList* list = ListOf(value);
            for (int32_t k = 1; k <= list->ElementCount(); ++k) {
                TempRef<TValue> element(list->NthElement(k));
                const int32_t cell = element ? grid->GetIndex(element.Get()) : 0;
                if (cell > 0) selection->push_back(cell + base + n);
            }
            return;
        }
        const int32_t cell = grid->GetIndex(value);
        if (cell > 0) selection->push_back(cell + base + n);
    }
    // The return value is true on every path; the outcome is in status. Requests with a parameter
    // are refused, so single cells cannot be queried through a provider this way.
    bool Property(uint32_t tag, TValue* out, const TValue* parameter, int32_t* status) const {
        if (parameter) {
            *status = kStatusRefused;
            return true;
        }
        // Answered before the grid is asked, because the grid's own answer to this tag counts
        // cells alone, while a provider must include its n text entries.
        if (tag == kPropGridCellCount) {
            out->AddToList(kTypeIndex, static_cast<uintptr_t>(grid->Count() + n), true);
            *status = 0;
            return true;
        }
        *status = properties ? properties->GetProperty(tag, out, nullptr, false) : kStatusRefused;
        return true;
    }
};

} // namespace

// ---- CGridViewMgr ----

CGridViewMgr::CGridViewMgr(const CObject* owner) : CObject(owner) {}

// Defaulted here, where TIcon is a complete type, because destroying the kept icon needs its
// destructor.
CGridViewMgr::~CGridViewMgr() = default;

// The reference is added on behalf of the caller, who must release it. The cast yields the pointer
// to the grid interface within the object, which need not equal this.
IVLUnknown* CGridViewMgr::AcquireInterface(const TGUID& iid) {
    if (iid != Sorvex::IID_ISorvexGridUI) return CObject::AcquireInterface(iid);
    AddRef();
    return static_cast<Sorvex::ISorvexGridUI*>(this);
}

void CGridViewMgr::InitGridViewMgr(int32_t cellWidth_, int32_t cellHeight_, int32_t gap_,
                                   int16_t extra_, int16_t iconId_, CDomain* domain_) {
    cellWidth = cellWidth_;
    cellHeight = cellHeight_;
    gap = gap_;
    extra = extra_;
    // Compared before the new values are stored. The kept icon is dropped only if its number or
    // domain changes, so repeating the call with the same icon loads nothing again.
    if (iconId != iconId_ || domain != domain_) icon.reset();
    iconId = iconId_;
    domain = domain_;
}

// Without a parameter the tags describe the grid as a whole; an index parameter selects a single
// cell.
int32_t CGridViewMgr::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropGridCellCount:
            out->AddToList(kTypeIndex, static_cast<uintptr_t>(cellCount), true);
            return 0;
        case kPropGridListKind:
            out->AddToList(kTypeUInt16, static_cast<uintptr_t>(kGridListKind), true);
            return 0;
        case kCGridViewMgrClassTag:
            out->AddToList(this, kCGridViewMgrClassTag, true);
            return 0;
        default:
            return CObject::GetProperty(tag, out, parameter, flag);
        }
    }
    if (parameter->Type() == kTypeIndex) {
        const int32_t cell = parameter->GetIndex();
        // Cells count from 1. The range is tested before the tag, so a bad index gets this status
        // whatever property was asked for.
        if (cell <= 0 || cell > cellCount) return kStatusNoSuchCell;
        if (tag == kPropGridCellValue) {
            // A null out turns the request into a test of whether the cell exists.
            if (!out) return 0;
            // An empty out becomes the cell's value itself. One that already holds something gets
            // the value appended as a list element, so a caller can gather several cells in one
            // value.
            if (out->IsEmpty()) {
                CellValue(static_cast<int16_t>(cell), out);
            } else {
                TValue value;
                CellValue(static_cast<int16_t>(cell), &value);
                out->AddToList(&value, true, true);
            }
            return 0;
        }
    }
    return CObject::GetProperty(tag, out, parameter, flag);
}

// Draw calls this for each cell in the visible part, but this version paints the icon cell alone
// and returns at once for the others, or if no icon number is set.
void CGridViewMgr::DrawCell(IFocus* focus, int16_t index, const TValue*, const TRect& rect, bool) {
    if (index != kIconCell || iconId == 0 || !focus) return;
    const ::TPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    try {
        // A pixel-image icon of that number first; the PNG icon of the icon service else.
        // The icon is kept, so that its images and pictures are made once.
        if (!icon) icon = std::make_unique<TIcon>(iconId, domain);
        // Without a resource of that number the function goes on to the icon service below. The
        // member icon is kept in that case too, so the lookup object is not made again at the next
        // drawing.
        if (icon->HasResource()) {
            const ::TPoint size = icon->IconSize();
            // Draw takes the top left corner here, so half the icon's size is taken off the
            // centre: centre 100 and size 32 start at 84.
            icon->Draw(::TPoint(centre.x - size.x / 2, centre.y - size.y / 2), focus, 0);
            return;
        }
    } catch (CException* x) {
        x->Release(); // a damaged icon leaves the cell empty
        return;
    }
    // Each step from here may come back null, and the cell is then left empty without an error.
    // The TempRef holders release what was acquired on every return.
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return;
    TempRef<Sorvex::ISorvexIconService> service(static_cast<Sorvex::ISorvexIconService*>(
        registry->AcquireService(Sorvex::kIconServiceId, Sorvex::IID_ISorvexIconService)));
    if (!service) return;
    // This local resource description hides the member of the same name; it names the same icon
    // number and domain for the service.
    TResSpec icon;
    icon.id = iconId;
    icon.domain = domain;
    TempRef<Sorvex::ISorvexIconModel> model(
        static_cast<Sorvex::ISorvexIconModel*>(service->CreateIconModel(
            Sorvex::kSingleIconModel, &icon, nullptr, 0, Sorvex::IID_ISorvexIconModel)));
    if (!model) return;
    model->DrawAt(&centre, focus, Sorvex::kIconStateNormal);
}

// Tells whether the last outline, moved to x and y, would be visible. True is the cautious answer:
// without a focus, a rectangular outline or a display interface the caller goes on to draw.
bool CGridViewMgr::OutlineTouches(IFocus* focus, int32_t x, int32_t y) {
    TRect device;
    if (!focus || !outline.GetRectangle(&device)) return true;
    TempRef<Sorvex::IDisplayFocus> display(
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus)));
    if (!display) return true;
    // The outline is kept in device units, so its size is added there and the far corner is turned
    // back into local units for the visibility test. An outline from 10 to 210 with the new origin
    // at 50 gives a far corner at 250.
    const ::TPoint origin = display->LocalToDevice(::TPoint(x, y));
    const ::TPoint farCorner = display->DeviceToLocal(
        ::TPoint(origin.x + (device.right - device.left), origin.y + (device.bottom - device.top)));
    return focus->IsRectVisible(TRect{x, y, farCorner.x, farCorner.y});
}

// Remembers the grid's extent in device units for a later Draw to test. A focus is required here,
// so Draw with useOutline set throws when it has none.
void CGridViewMgr::MakeOutline(IFocus* focus, int32_t left, int32_t y, int16_t columns,
                               int16_t rows) {
    if (!focus) ThrowError(kStatusMissing);
    TempRef<Sorvex::IDisplayFocus> display(focus, Sorvex::kIID_IDisplayFocus);
    const ::TPoint a = display->LocalToDevice(::TPoint(left, y));
    // The grid has a gap before each cell and one after the last: three columns of 20 with a gap
    // of 2 are 3 * 22 + 2 = 68 wide.
    const ::TPoint b = display->LocalToDevice(::TPoint(left + Times(columns, cellWidth + gap) + gap,
                                                       y + Times(rows, cellHeight + gap) + gap));
    // The mapping to device units may reverse an axis, so the corners are sorted to keep left
    // below right and top below bottom.
    TRect device{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    outline = RShape(kShapeRect, &device, kShapeCopy);
    outlineColumns = columns;
}

int32_t CGridViewMgr::Draw(IFocus* focus, int32_t x, int32_t y, int16_t columns, int16_t rows,
                           int32_t, int32_t, bool useOutline, bool cellFlag) {
    const int32_t pitchX = cellWidth + gap;
    const int32_t pitchY = cellHeight + gap;
    // Drawing is skipped if the remembered outline, placed at the new position, is out of sight.
    // An outline made for another number of columns has the wrong width and is not used.
    if (useOutline && outline.Type() != kShapeEmpty && columns == outlineColumns &&
        !OutlineTouches(focus, x, y))
        return y + Times(rows, pitchY) + gap;
    // The area to cover, relative to the grid's origin.
    TRect area{0, 0, Times(columns, pitchX) + gap, Times(rows, pitchY) + gap};
    // The display interface serves only as a condition here: without it, or without a visible
    // clip, the area stays the whole grid.
    TempRef<Sorvex::IDisplayFocus> display(
        focus ? static_cast<Sorvex::IDisplayFocus*>(
                    focus->AcquireInterface(Sorvex::kIID_IDisplayFocus))
              : nullptr);
    if (display && focus->HasVisibleClip()) {
        TRect clip;
        focus->GetClipBounds(&clip);
        // Shifts the clip to the grid's origin, so that dividing by the pitch gives row and column
        // numbers: a clip at 130 with x 100 starts at 30.
        area = TRect{clip.left - x, clip.top - y, clip.right - x, clip.bottom - y};
    }
    // The quotient is rounded to nearest, so it may lie one row too far; stepping back one keeps a
    // partly visible row. With pitch 100, a top of 260 rounds to 3 and gives row 2, which spans
    // 200 to 300. A clip that starts above the grid gives a negative number, raised to 0.
    int32_t firstRow = RoundedQuotient(area.top, pitchY);
    if (firstRow != 0) --firstRow;
    firstRow = std::max(firstRow, 0);
    // The end is exclusive and gets one row more for the same reason: a bottom of 240 rounds to 2
    // and becomes 3, so row 2 is still drawn. It is then held to the number of rows.
    int32_t endRow = RoundedQuotient(area.bottom, pitchY);
    if (endRow < rows) ++endRow;
    endRow = std::min<int32_t>(endRow, rows);
    // Columns follow the same rounding, one earlier at the start and one later at the end.
    int32_t firstColumn = RoundedQuotient(area.left, pitchX);
    if (firstColumn != 0) --firstColumn;
    firstColumn = std::max(firstColumn, 0);
    int32_t endColumn = RoundedQuotient(area.right, pitchX);
    if (endColumn < columns) ++endColumn;
    endColumn = std::min<int32_t>(endColumn, columns);

    const Fixed left = gap + Times(firstColumn, pitchX);
    TRect cell{left, gap + Times(firstRow, pitchY), left + cellWidth,
               gap + Times(firstRow, pitchY) + cellHeight};
    bool last = false;
    for (int32_t row = firstRow; row < endRow && !last; ++row) {
        for (int32_t column = firstColumn; column < endColumn; ++column) {
            // Cells are numbered along the rows from 1: with 5 columns, row 2 and column 3, both
            // counted from 0, are cell 14.
            const int32_t index = row * columns + column + 1;
            if (index > cellCount) {
                // The break leaves only the inner loop; last ends the outer one, as later rows
                // would hold higher numbers still.
                last = true;
                break;
            }
            DrawCell(focus, static_cast<int16_t>(index), nullptr, cell, cellFlag);
            cell.left += pitchX;
            cell.right += pitchX;
        }
        // Each row starts again at the first visible column, not at the grid's left edge.
        cell.left = left;
        cell.right = left + cellWidth;
        cell.top += pitchY;
        cell.bottom += pitchY;
    }
    if (useOutline) MakeOutline(focus, x + left - gap, y, columns, rows);
    return cell.top - gap;
}

// The index is ignored, as the cells share one size.
void CGridViewMgr::GetCellSize(int32_t, ::TPoint* size) {
    if (size) *size = ::TPoint(cellWidth, cellHeight);
}

void CGridViewMgr::DrawItem(int32_t index, int32_t, int32_t option, const ::TRect* cell,
                            IFocus* focus) {
    if (cell) DrawCell(focus, static_cast<int16_t>(index), nullptr, *cell, option != 0);
}

// The cell is found from the value, and nothing is drawn if the grid does not hold it. Unlike
// DrawItem, this hands the value on to DrawCell.
void CGridViewMgr::DrawValue(const TValue* value, int32_t, int32_t option, const ::TRect* cell,
                             IFocus* focus) {
    const int32_t index = FindCell(value);
    if (cell && index > 0) DrawCell(focus, static_cast<int16_t>(index), value, *cell, option != 0);
}

// An index outside 1 to cellCount leaves out unchanged; TGridEntries::EntryInfo passes indexes on
// without an upper check of its own.
void CGridViewMgr::GetValue(int32_t index, TValue* out) {
    if (out && index >= 1 && index <= cellCount) CellValue(static_cast<int16_t>(index), out);
}

// The shape is the full cell rectangle for any item, which is why MakeValueShape can pass 0 as the
// index.
void CGridViewMgr::MakeItemShape(int32_t, RShape* out, const ::TRect* cell) {
    if (!out || !cell) return;
    TRect copy = *cell;
    *out = RShape(kShapeRect, &copy, kShapeCopy);
}

void CGridViewMgr::MakeValueShape(const TValue*, RShape* out, const ::TRect* cell) {
    MakeItemShape(0, out, cell);
}

// ---- TGridListProvider ----

TGridListProvider::TGridListProvider(CGridViewMgr* grid_, const TResSpec* spec_,
                                     uint32_t specProperty_, CObject* targetObject_,
                                     uint32_t targetTag_)
    : TStringListProvider(nullptr, nullptr, 0, spec_ ? *spec_ : TResSpec{}), grid(grid_),
      targetTag(targetTag_), specProperty(specProperty_) {
    if (grid) grid->AddRef();
    if (spec_) spec = *spec_;
    // The base class was constructed with this same list, so Setup replaces it only when the
    // target names a different one.
    loaded = spec;
    if (targetObject_) targetObject_->AddRef();
    targetObject = targetObject_;
    // A provider without a property to ask has nothing to look up, and its Setup merely passes the
    // call on to the next provider.
    setupNeeded = specProperty != 0;
}

TGridListProvider::~TGridListProvider() {
    if (targetObject) {
        // The observer is taken off while the reference is still held, since Release may delete
        // the target.
        if (owner) targetObject->RemoveObserver(owner);
        targetObject->Release();
    }
    if (grid) grid->Release();
}

TListProvider* TGridListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    auto* copy = new TGridListProvider(grid, &spec, specProperty, targetObject, targetTag);
    CopyInto(copy, owner_, listOwner_);
    // The constructor set this to the fixed spec. Taking over the current value makes the copy
    // compare with the list last used here.
    copy->loaded = loaded;
    return copy;
}

// Asks the target which string list to use and loads it if it differs. The running flag stops a
// nested call, such as one set off by a notice during the work, from starting again; such a call
// still reaches the next provider.
void TGridListProvider::Setup() {
    if (!setupNeeded || setupRunning) {
        if (next) next->Setup();
        return;
    }
    setupRunning = true;
    try {
        if (owner && targetObject) targetObject->AddObserver(owner);
        // The fixed list is the fallback: it stays in use if the request fails or the answer is
        // not a resource description.
        TResSpec use = spec;
        if (owner && specProperty) {
            TValue answer;
            const int32_t status = owner->GetTargetProp(specProperty, &answer);
            // Kept beyond this call, because HandleChangedNoti then reacts to any notice from the
            // target.
            targetSays = status == kStatusTargetSays;
            if (status >= 0 && answer.Type() == kTypeResSpec) answer.GetResSpec(&use);
        }
        // Number 0 means no list, so two descriptions with number 0 count as equal whatever their
        // domain and file.
        const bool differs =
            use.id != loaded.id ||
            (use.id != 0 && (use.domain != loaded.domain || use.file != loaded.file));
        if (differs) {
            if (use.id != 0) {
                const TValue named(kTypeResSpec, &use, sizeof use, false);
                // Calls the base version by name, since this class's own SetList refuses any list.
                TStringListProvider::SetList(&named);
            } else {
                TStringListProvider::SetList(nullptr);
            }
            // Recorded only after the list was set. If setting it throws, the old value stays and
            // setupNeeded remains true, so the next Setup tries again.
            loaded = use;
            if (owner) owner->MarkStateDirty(true);
        }
    } catch (...) {
        setupRunning = false;
        throw;
    }
    setupRunning = false;
    setupNeeded = false;
    if (next) next->Setup();
}

// Item 0 asks about the command as a whole, so the base class answers first and the cells are
// added to its counts. Any other item is one entry, where the grid is asked first and the base
// class takes what is not a cell.
void TGridListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    const TGridEntries entries{grid, OwnCount(), grid};
    if (info->item == 0) {
        TStringListProvider::GetInfo(info, base);
        if (grid) entries.CommandInfo(info);
        return;
    }
    if (grid && info->item > base && entries.EntryInfo(info, base)) return;
    TStringListProvider::GetInfo(info, base);
}

bool TGridListProvider::GetValue(int32_t entry, TValue* out) {
    const TGridEntries entries{grid, OwnCount(), grid};
    if (grid && entries.Value(owner, entry, out)) return true;
    return TStringListProvider::GetValue(entry, out);
}

int32_t TGridListProvider::GetIndex(const TValue* value) {
    const int32_t found = grid ? TGridEntries{grid, OwnCount(), grid}.Index(value) : 0;
    return found > 0 ? found : TStringListProvider::GetIndex(value);
}

// The text entries are marked by the base class first; the matching cells are then appended to the
// same selection.
void TGridListProvider::CalcSelection(const TValue* value, int32_t base) {
    TStringListProvider::CalcSelection(value, base);
    if (grid) TGridEntries{grid, OwnCount(), grid}.Selection(value, base, &selection);
}

// Follows the command's current target alone. A notice during a pending or running setup is
// dropped: the pending one will read the state then current, and the running one must not be
// entered again.
void TGridListProvider::HandleChangedNoti(TMessage*, CObject* changed, uint32_t notice) {
    if (!specProperty || !owner || !changed || changed != owner->Target().object) return;
    if (setupNeeded || setupRunning) return;
    if (notice == specProperty || notice == kNoticeGridListChanged || targetSays) {
        // Must be set before the call, because Setup does no work without it.
        setupNeeded = true;
        Setup();
    }
}

int32_t TGridListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       int32_t) {
    int32_t status = kStatusRefused;
    if (grid) TGridEntries{grid, OwnCount(), grid}.Property(tag, out, parameter, &status);
    return status;
}

// The list is decided by the spec and the target property, so one offered from outside is refused.
bool TGridListProvider::SetList(const TValue*) {
    return false;
}

// ---- TGridCListProvider ----

TGridCListProvider::TGridCListProvider(CGridViewMgr* grid_, CObject* listObject)
    : TCListProvider(nullptr, nullptr, 0, listObject), grid(grid_) {
    if (grid) grid->AddRef();
}

TGridCListProvider::~TGridCListProvider() {
    if (grid) grid->Release();
}

// The copy shares the grid and the list object, and its constructor takes a grid reference of its
// own, which its destructor gives back.
TListProvider* TGridCListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    auto* copy = new TGridCListProvider(grid, ListObject());
    CopyInto(copy, owner_, listOwner_);
    copy->SetOwner(owner_);
    return copy;
}

// OwnCount() is read anew at each call, so the cells' entry numbers move along if the text list
// grows or shrinks: with 2 texts cell 1 is entry 3, with 4 it is entry 5.
void TGridCListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    const TGridEntries entries{grid, OwnCount(), grid};
    if (info->item == 0) {
        TCListProvider::GetInfo(info, base);
        if (grid) entries.CommandInfo(info);
        return;
    }
    if (grid && info->item > base && entries.EntryInfo(info, base)) return;
    TCListProvider::GetInfo(info, base);
}

bool TGridCListProvider::GetValue(int32_t entry, TValue* out) {
    const TGridEntries entries{grid, OwnCount(), grid};
    if (grid && entries.Value(owner, entry, out)) return true;
    return TCListProvider::GetValue(entry, out);
}

int32_t TGridCListProvider::GetIndex(const TValue* value) {
    const int32_t found = grid ? TGridEntries{grid, OwnCount(), grid}.Index(value) : 0;
    return found > 0 ? found : TCListProvider::GetIndex(value);
}

void TGridCListProvider::CalcSelection(const TValue* value, int32_t base) {
    TCListProvider::CalcSelection(value, base);
    if (grid) TGridEntries{grid, OwnCount(), grid}.Selection(value, base, &selection);
}

int32_t TGridCListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                        int32_t) {
    int32_t status = kStatusRefused;
    if (grid) TGridEntries{grid, OwnCount(), grid}.Property(tag, out, parameter, &status);
    return status;
}

// ---- TGridUIListProvider ----

TGridUIListProvider::TGridUIListProvider(Sorvex::ISorvexGridUI* grid_, const TResSpec* spec_)
    : TStringListProvider(nullptr, nullptr, 0, spec_ ? *spec_ : TResSpec{}), grid(grid_) {
    // This provider knows its grid only through the interface; the counted reference keeps it
    // alive until the destructor.
    if (grid) grid->AddRef();
    if (spec_) spec = *spec_;
}

TGridUIListProvider::~TGridUIListProvider() {
    if (grid) grid->Release();
}

TListProvider* TGridUIListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    auto* copy = new TGridUIListProvider(grid, &spec);
    CopyInto(copy, owner_, listOwner_);
    return copy;
}

void TGridUIListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    // No property object is given, as the grid interface need not belong to a CObject.
    const TGridEntries entries{grid, OwnCount()};
    if (info->item == 0) {
        TStringListProvider::GetInfo(info, base);
        if (grid) entries.CommandInfo(info);
        return;
    }
    if (grid && info->item > base && entries.EntryInfo(info, base)) return;
    TStringListProvider::GetInfo(info, base);
}

bool TGridUIListProvider::GetValue(int32_t entry, TValue* out) {
    if (grid && TGridEntries{grid, OwnCount()}.Value(owner, entry, out)) return true;
    return TStringListProvider::GetValue(entry, out);
}

int32_t TGridUIListProvider::GetIndex(const TValue* value) {
    const int32_t found = grid ? TGridEntries{grid, OwnCount()}.Index(value) : 0;
    return found > 0 ? found : TStringListProvider::GetIndex(value);
}

void TGridUIListProvider::CalcSelection(const TValue* value, int32_t base) {
    TStringListProvider::CalcSelection(value, base);
    if (grid) TGridEntries{grid, OwnCount()}.Selection(value, base, &selection);
}

// With no property object, the total of entries is the one property answered; other tags, or a
// missing grid, give kStatusRefused.
int32_t TGridUIListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         int32_t) {
    int32_t status = kStatusRefused;
    if (grid) TGridEntries{grid, OwnCount()}.Property(tag, out, parameter, &status);
    return status;
}
