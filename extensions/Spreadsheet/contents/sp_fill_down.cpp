// Filling down, up, right and left: the first lines of each column (or row) of a range are
// continued over the rest of it, as a copy or as a series that the series engine works out.
// Every line is read first and every target checked before anything is written, so that a
// refused fill changes nothing; the whole fill is one undo step.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_pasted_look.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/contents/sp_undo_group.h"
#include "extensions/Spreadsheet/contents/undo_sp.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_fill_down.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "ui/progress/progress.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint16_t kFillContents = kSpPasteContents;
constexpr uint16_t kFillAttributes = 0xFC;
// The options that survive the first line: the contents and the caller's high bits.
constexpr uint16_t kFillKeptAfterFirstLine = 0xFF03;

uint32_t ProtectionOf(uint16_t options) {
    uint32_t kind = 0;
    if (options & kSpPasteValues) kind |= kSpProtectValues;
    if (options & kSpPasteFormulas) kind |= kSpProtectFormulas;
    if (options & 0x7C) kind |= kSpProtectAttributes;
    return kind;
}

// The part of `r` from `start` to `end` along the dimension.
T3DRange Span(const T3DRange& r, int dimension, int start, int end) {
    T3DRange s = r;
    s.SetLeft(start, dimension);
    s.SetRight(end, dimension);
    return s;
}

// Releases the series engine on every path.
struct THandlerHold {
    TFillDownHandler* handler;
    ~THandlerHold() {
        if (handler) handler->Release();
    }
};

} // namespace

void CSpContents::FillDownWithUnionsCheck(const T3DRange* area, int16_t count, int axis,
                                          bool reverse, uint16_t* options) {
    if (!area || !options || !(*options & kSpPasteUnions) || count < 1 || !unions ||
        unions->UsedCount() == 0)
        return;
    T3DRange a = *area;
    if (!a.MakeProperRange()) return;
    const int along = axis == kSpRows ? kSpRows : kSpColumns;
    const int across = along == kSpRows ? kSpColumns : kSpRows;
    const int16_t n = std::min<int16_t>(count, a.Width(along));
    // The source lines, with the merged cells that start in them.
    T3DRange source = reverse ? Span(a, along, a.End(along) - n, a.End(along))
                              : Span(a, along, a.Start(along), a.Start(along) + n);
    unions->IntersectUnions(&source);
    bool fits = true, inside = false;
    TSpUnionListIterator walk(unions);
    int32_t i = 0;
    while (fits && walk.PlusPlus(&i)) {
        TRefRange u;
        if (!unions->GetRefAt(i, &u) || !u.range.Intersects(source)) continue;
        if (!source.Contains(T3DCoords(u.range.colStart, u.range.rowStart, u.range.planeStart)))
            continue;
        if (source.EqualContains(u.range))
            inside = true;
        else
            fits = false;
    }
    if (fits && inside) {
        // The merged cells repeat whole: the target takes whole copies of the source.
        const int32_t s = source.Width(along);
        const int32_t target = a.Width(along) - s;
        fits = s > 0 && target % s == 0 && a.Width(across) >= source.Width(across);
    }
    if (fits) return;
    // The user hears why the formats stay behind (a decline throws the cancellation before
    // anything changed); the fill goes on with the contents only.
    if (gApplication)
        gApplication->CautionUser(kSpCautionList, kSpCautionFillUnions, SpModuleDomain(), nullptr,
                                  this, nullptr);
    *options &= kFillKeptAfterFirstLine;
}

T3DRange CSpContents::WidenToUnions(const T3DRange& range) const {
    return unions ? unions->WidenedOver(range) : range;
}

int16_t CSpContents::ReadLineValues(const T3DRange* range, int16_t count, bool vertical,
                                    bool reverse, TValue* out) {
    if (!range || !out) return 0;
    const int d = vertical ? kSpRows : kSpColumns;
    const int16_t n = range->Width(d);
    if (n <= 0) return 0;
    const int16_t take = count < 0 ? n : std::min(count, n);
    const int16_t first = reverse ? static_cast<int16_t>(range->End(d) - take) : range->Start(d);
    T3DCoords cell(range->colStart, range->rowStart, range->planeStart);
    for (int16_t i = 0; i < take; ++i) {
        (vertical ? cell.row : cell.col) = static_cast<int16_t>(first + i);
        TValue v;
        GetCell(cell, &v);
        out->AddToList(&v, true, true);
    }
    return take;
}

int32_t CSpContents::FillDownMsg(TMessage* message, const TValue* target, uint32_t direction,
                                 const TValue* countValue, uint32_t kind, const TValue* step,
                                 const TValue* limit, uint32_t dateUnit, bool contents,
                                 bool attributes) {
    TRangeList ranges;
    if (!target || !ValueToRanges(target, &ranges) || ranges.Count() == 0)
        ThrowError(kStatusSpBadRange);
    if (message && message->IsQuery()) return 0;
    const uint16_t options =
        static_cast<uint16_t>((contents ? kFillContents : 0) | (attributes ? kFillAttributes : 0));
    if (!options) return 0;
    int16_t count = countValue && !countValue->IsEmpty() ? countValue->GetInt16() : -1;
    if (kind != kSpFillKindAutomatic)
        count = 1;
    else if (count == 0)
        return 0;
    const int dimension =
        (direction == kSpDirLeft || direction == kSpDirRight) ? kSpColumns : kSpRows;
    const bool backward = direction == kSpDirLeft || direction == kSpDirTop;
    for (int32_t i = 0; i < ranges.Count(); ++i) {
        T3DRange r = ranges.At(i);
        const int16_t width = r.Width(dimension);
        if (width > 0 && (count < 0 || width > count))
            FillDown(&r, count, dimension, backward, options, kind, dateUnit, step, limit);
    }
    return 0;
}

void CSpContents::FillDown(T3DRange* rangeIn, int16_t count, int dimension, bool backward,
                           uint16_t options, uint32_t kind, uint32_t dateUnit, const TValue* step,
                           const TValue* limit) {
    if (!rangeIn || count == 0) return;
    T3DRange range = *rangeIn;
    range.ValidateColRow();
    if (!range.MakeProperRange()) return;
    range = WidenToUnions(range);
    const int16_t extent = range.Width(dimension);
    if (kind != kSpFillKindAutomatic) {
        count = 1;
        if (extent <= 1) return;
    } else if (count > 0 && extent <= count) {
        return;
    }
    const int across = dimension == kSpRows ? kSpColumns : kSpRows;
    const bool vertical = dimension == kSpRows;

    // Each line with its source values; behind the used area one block copied in one go.
    struct TLine {
        T3DRange range;
        int16_t count;
        uint32_t kind;
        TempRef<TValue> values;
    };
    std::vector<TLine> lines;
    const T3DCoords most = MaxUsedSpreadsheet(kMaxUseContentArea, false);
    const int16_t lastUsed = dimension == kSpRows ? most.col : most.row;
    for (int l = range.Start(across); l < range.End(across); ++l) {
        TLine line{Span(range, across, l, l + 1), count, kind, TempRef<TValue>(new TValue)};
        if (l > lastUsed) {
            line.range = Span(range, across, l, range.End(across));
            line.kind = kSpFillKindCopy;
            if (line.count < 0) line.count = 1;
            ReadLineValues(&line.range, line.count, vertical, backward, line.values.Get());
            lines.push_back(std::move(line));
            break;
        }
        if (line.count < 0) {
            // The source is the run of filled cells at the line's start (end when backward).
            TValue all;
            const int16_t n = ReadLineValues(&line.range, static_cast<int16_t>(extent - 1),
                                             vertical, backward, &all);
            int16_t run = 0;
            for (int16_t i = 0; i < n; ++i) {
                TempRef<TValue> v(static_cast<const TValueList*>(static_cast<TSimpleValue*>(&all))
                                      ->NthElement(backward ? n - i : i + 1));
                if (!v || v->IsEmpty()) break;
                ++run;
            }
            line.count = std::max<int16_t>(run, 1);
        }
        if (line.count >= extent) continue;
        ReadLineValues(&line.range, line.count, vertical, backward, line.values.Get());
        lines.push_back(std::move(line));
    }
    if (lines.empty()) return;

    // Merged cells must lie within the source lines and repeat whole, or no attributes go: one
    // check over the area for each length of source among the lines (mostly just one).
    std::vector<int16_t> sourceLengths;
    for (const TLine& line : lines)
        sourceLengths.push_back(line.count);
    std::sort(sourceLengths.begin(), sourceLengths.end());
    sourceLengths.erase(std::unique(sourceLengths.begin(), sourceLengths.end()),
                        sourceLengths.end());
    for (const int16_t length : sourceLengths)
        FillDownWithUnionsCheck(&range, length, dimension, backward, &options);

    // Refusals, before anything is written: protected or subscribed targets.
    const uint32_t protection = ProtectionOf(options);
    for (const TLine& line : lines) {
        const int16_t s = line.count;
        const T3DRange target =
            backward ? Span(range, dimension, range.Start(dimension), range.End(dimension) - s)
                     : Span(range, dimension, range.Start(dimension) + s, range.End(dimension));
        const T3DRange area =
            Span(target, across, line.range.Start(across), line.range.End(across));
        if (protection && MasterLocked() && cellStyles &&
            cellStyles->AnyWithFlags(area, protection))
            ThrowError(kStatusSpProtectedCell);
        if (references) {
            TRefRange probe;
            probe.InitFrom(area);
            probe.SetRefKind(kRefKindSection);
            int32_t number = 0;
            if (references->Intersects(probe, kRefKindSection, &number))
                ThrowError(kStatusSpSectionCell);
        }
    }

    // One undo step that puts values, formats and merged cells back.
    TSafeSpUndoGroup group(this, 0);
    if (!Undoer()) group.Begin(kSpActionSetData, nullptr);
    if (CUndoSp* undo = Undoer()) {
        TRangeList changed(range);
        undo->AddChangedRanges(&changed, 0, 0, true);
        undo->AddChangedRanges(&changed, 0, 0, false);
        undo->SaveUnions();
        undo->SaveCellStyles();
    }
    WantChange(0, 0, nullptr);
    // Cells that hold what the fill writes already change nothing: no count, no undo step.
    // The look is watched once for all the lines' pastes.
    const uint32_t countedBefore = storedChangesCounted;
    TSpLookWatch look(this, options, {range});
    TempRef<CStr> task(
        ResGetString(kSpStringList, kSpPasteProgressText, nullptr, SpModuleDomain()));
    TProgress progress(nullptr, task.Get(),
                       std::max<int32_t>(1, range.Width(kSpColumns) * range.Width(kSpRows)));
    progress.CancelToStop();
    try {
        bool first = true;
        for (TLine& line : lines) {
            DoFillDown(&line.range, first ? &range : nullptr, line.count, dimension, backward,
                       line.values.Get(), options, line.kind, dateUnit, step, limit, false,
                       &progress);
            first = false;
            options &= kFillKeptAfterFirstLine;
        }
    } catch (...) {
        // What was filled before a cancel or a failure stays one undo step.
        CountStoredChange();
        group.Detach();
        throw;
    }
    RangeChanged(&range, 0);
    look.CountChange();
    if (storedChangesCounted != countedBefore) group.Detach();
}

void CSpContents::DoFillDown(T3DRange* line, const T3DRange* wholeRange, int16_t count,
                             int dimension, bool backward, const TValue* sourceValues,
                             uint16_t options, uint32_t kind, uint32_t dateUnit, const TValue* step,
                             const TValue* limit, bool skipObjects, TProgress* progress) {
    if (!line || !sourceValues || count <= 0) return;
    const int across = dimension == kSpRows ? kSpColumns : kSpRows;
    const int16_t start = line->Start(dimension), end = line->End(dimension);
    T3DRange source = backward ? Span(*line, dimension, end - count, end)
                               : Span(*line, dimension, start, start + count);
    source = WidenToUnions(source) & *line;
    const T3DRange target = backward ? Span(*line, dimension, start, source.Start(dimension))
                                     : Span(*line, dimension, source.End(dimension), end);
    if (!target.IsNotEmpty()) return;

    THandlerHold hold{new TFillDownHandler(this)};
    hold.handler->Setup(sourceValues, backward, kind, dateUnit, step, limit);
    const uint32_t decided = hold.handler->Kind();
    if (!decided) return;

    const bool wholeAttributes = wholeRange && *wholeRange != *line;
    const uint16_t attributes = options & kFillAttributes;
    const uint16_t contents =
        (decided == kSpFillKindCopy || skipObjects) ? (options & kFillContents) : 0;

    // Pastes the source over the target in whole tiles next to the source, then the first
    // (last when backward) r lines of the source over the r lines left at the far end.
    auto pasteSplit = [&](const T3DRange& from, const T3DRange& to, uint16_t opts) {
        if (!opts) return;
        const int16_t s = from.Width(dimension), t = to.Width(dimension);
        if (s <= 0 || t <= 0) return;
        const int16_t whole = static_cast<int16_t>(t / s * s), r = static_cast<int16_t>(t % s);
        if (whole > 0) {
            const T3DRange tiles =
                backward ? Span(to, dimension, to.End(dimension) - whole, to.End(dimension))
                         : Span(to, dimension, to.Start(dimension), to.Start(dimension) + whole);
            PasteCells(this, TRangeList(from), TRangeList(tiles), opts, ProtectionOf(opts), true,
                       nullptr, nullptr, true);
        }
        if (r > 0) {
            const T3DRange part =
                backward ? Span(from, dimension, from.End(dimension) - r, from.End(dimension))
                         : Span(from, dimension, from.Start(dimension), from.Start(dimension) + r);
            const T3DRange rest =
                backward ? Span(to, dimension, to.Start(dimension), to.Start(dimension) + r)
                         : Span(to, dimension, to.End(dimension) - r, to.End(dimension));
            uint16_t restOptions = opts;
            // A merged cell that the short remainder would cut takes no attributes.
            if (unions)
                for (const TRefRange& u : unions->Entries())
                    if (u.range.IsNotEmpty() && u.range.Intersects(rest) &&
                        !rest.EqualContains(u.range))
                        restOptions &= ~kFillAttributes;
            if (restOptions)
                PasteCells(this, TRangeList(part), TRangeList(rest), restOptions,
                           ProtectionOf(restOptions), true, nullptr, nullptr, true);
        }
    };
    if (wholeAttributes && attributes) {
        pasteSplit(Span(source, across, wholeRange->Start(across), wholeRange->End(across)),
                   Span(target, across, wholeRange->Start(across), wholeRange->End(across)),
                   attributes);
        pasteSplit(source, target, contents);
    } else {
        pasteSplit(source, target, static_cast<uint16_t>(attributes | contents));
    }

    // The series, cell by cell away from the source.
    if (decided == kSpFillKindCopy || !(options & kSpPasteValues)) return;
    const int16_t first = target.Start(dimension), last = target.End(dimension) - 1;
    T3DCoords cell(target.colStart, target.rowStart, target.planeStart);
    int16_t& at = dimension == kSpRows ? cell.row : cell.col;
    for (int32_t i = backward ? last : first; backward ? i >= first : i <= last;
         i += backward ? -1 : 1) {
        at = static_cast<int16_t>(i);
        T3DRange merged;
        if (IsCellInUnion(cell, &merged) &&
            !(merged.colStart == cell.col && merged.rowStart == cell.row))
            continue;
        // Cells holding a component or an attached object keep it.
        if (skipObjects)
            if (const int32_t index = GetValueIndex(cell)) {
                TCellDataSp record;
                tree->CellData()->GetCellData(index, &record);
                if ((record.flags & kCellKindMask) == kCellKindTenant) continue;
            }
        TValue value;
        if (!hold.handler->Next(&value)) break;
        SetCellValue(cell, &value, kSetCellCountChange);
        if (progress) progress->Step();
    }
}
