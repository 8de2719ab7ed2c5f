// Pasting cells between sheets (or within one): the source block is laid out in whole tiles
// over each destination, with values, formulas, attributes, forms and unions as the options
// ask, in one undo step. Every refusal is thrown before the first cell is written.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_pasted_look.h"

#include "components/styles/draw_style_list.h"
#include "calc/format/format_list.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/text_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "calc/formula/formula_service.h"
#include "word/small_text.h"
#include "ui/progress/progress.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdint>
#include <vector>

namespace {

// The most components one paste copies into cells.
constexpr int32_t kSpMostPastedComponents = 1 << 16;

T3DCoords PasteStartOf(const T3DRange& r) {
    return T3DCoords(r.colStart, r.rowStart, r.planeStart);
}

T3DCoords PasteDifference(const T3DCoords& a, const T3DCoords& b) {
    return T3DCoords(static_cast<int16_t>(a.col - b.col), static_cast<int16_t>(a.row - b.row),
                     static_cast<int16_t>(a.plane - b.plane));
}

// The range moved by the shift and clipped to the sheet; empty when nothing of it is left.
T3DRange PasteMoved(const T3DRange& r, const T3DCoords& shift) {
    const auto clip = [](int32_t v) {
        return static_cast<int16_t>(std::clamp<int32_t>(v, kSpFirstLine, kSpEndLine));
    };
    T3DRange m = T3DRange::Of(clip(r.colStart + shift.col), clip(r.rowStart + shift.row),
                              clip(r.planeStart + shift.plane), clip(r.colEnd + shift.col),
                              clip(r.rowEnd + shift.row), clip(r.planeEnd + shift.plane));
    if (!m.IsNotEmpty()) return T3DRange();
    return m;
}

bool PasteIsWhole(const T3DRange& r, int dimension) {
    return r.Start(dimension) == kSpWholeStart ||
           (r.Start(dimension) == kSpFirstLine && r.End(dimension) == kSpEndLine);
}

// The unions of a sheet as plain ranges (the cut-away ones left out).
std::vector<T3DRange> PasteUnionRangesOf(CSpContents* sheet) {
    std::vector<T3DRange> out;
    if (CUnionList* list = sheet->Unions())
        for (const TRefRange& u : list->Entries()) {
            T3DRange r = u.range;
            if (r.MakeProperRange()) out.push_back(r);
        }
    return out;
}

bool PasteIsUnionRefusal(CException* e) {
    if (!e->IsA(kCErrorExceptionClassTag)) return false;
    const int32_t code = static_cast<CErrorException*>(e)->ErrorCode();
    return code == kStatusSpNotAUnion || code == kStatusSpUnionOverlaps;
}

// The union created at the destination, shifted and clipped; false when it was refused.
bool PasteRecreateUnion(CSpContents* sheet, const T3DRange& sourceUnion, const T3DCoords& shift) {
    const T3DRange placed = PasteMoved(sourceUnion, shift);
    try {
        if (!placed.IsNotEmpty()) ThrowError(kStatusSpNotAUnion);
        if (sheet->IntersectsUnion(placed)) ThrowError(kStatusSpUnionOverlaps);
        sheet->CreateUnion(placed, true);
    } catch (CException* e) {
        if (!PasteIsUnionRefusal(e)) throw;
        e->Release();
        return false;
    }
    return true;
}

// The source's rich-text part copied into the destination's rich-text server; 0 for none.
uint32_t PasteClonePartInto(CSpContents* destination, CSpContents* source, uint32_t part) {
    CSmallText* from = source->RichTextServer();
    if (!from || !from->PartExists(part)) return 0;
    CSmallText* into = destination->CreateRichTextServer();
    return into ? into->ClonePartFrom(*from, part) : 0;
}

// Whether the cell holds the formula of the text (in the same notation).
bool PasteSameFormula(CSpContents* sheet, const T3DCoords& cell, const TValue& text) {
    TValue held;
    if (sheet->GetFormulaText(cell, &held, kElemR1C1) != 0 || held.IsEmpty()) return false;
    TempRef<CStr> mine(held.AcquireStr());
    TempRef<CStr> given(const_cast<TValue&>(text).AcquireStr());
    return mine && given && mine->ToUTF16() == given->ToUTF16();
}

// Whether the cell holds, in a part of the sheet's own other than `part`, a rich text of the
// kind with the same runs (texts and styles) and the same part flags.
bool PasteSameRichText(CSpContents* sheet, const T3DCoords& cell, uint16_t kind, uint32_t part) {
    CSmallText* server = sheet->RichTextServer();
    const int32_t index = sheet->GetValueIndex(cell);
    if (!server || !index) return false;
    TExtendedDataParams held;
    sheet->GetCellViaIndex(index, &held);
    const uint32_t heldPart = held.Kind() == kind ? held.value1 : 0;
    FreeExtendedData(&held);
    return heldPart && heldPart != part && server->PartExists(heldPart) &&
           server->PartFlags(heldPart) == server->PartFlags(part) &&
           server->Runs(heldPart) == server->Runs(part);
}

// Whether the cell already holds the value type that the paste gives it: with the cell styles
// (kSetCellTypeWins) the source's type travels, and a cell of another type changes.
bool PasteKeepsType(CSpContents* sheet, const T3DCoords& cell, uint16_t options,
                    uint16_t sourceFlags) {
    if (!(options & kSpPasteValues) || !(options & kSetCellTypeWins)) return true;
    const int32_t index = sheet->GetValueIndex(cell);
    uint16_t held = 0;
    if (index) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(index, &record);
        held = static_cast<uint16_t>(record.flags & kCellValueTypeMask);
        FreeExtendedData(&record);
    }
    return held == (sourceFlags & kCellValueTypeMask);
}

} // namespace

bool CSpContents::CopyCRForms(CSpContents* source, const T3DRange& sourceIn,
                              const T3DCoords& destination, uint16_t options) {
    T3DRange range = sourceIn;
    if (!range.MakeProperRange()) return false;
    bool changed = false;
    for (int pass = 0; pass < 2; ++pass) {
        const bool rows = pass == 1;
        if (!(options & (rows ? kSpPasteRowForms : kSpPasteColumnForms))) continue;
        const int16_t first = rows ? range.rowStart : range.colStart;
        const int16_t end = rows ? range.rowEnd : range.colEnd;
        const int16_t to = rows ? destination.row : destination.col;
        std::vector<TColRowForm> forms;
        for (int16_t line = first; line < end; ++line) {
            TColRowForm form;
            source->GetColRowForm(line, rows, &form, false);
            forms.push_back(form);
        }
        InitializeCRList();
        for (size_t i = 0; i < forms.size(); ++i) {
            const int32_t line = to + static_cast<int32_t>(i);
            if (line < kSpFirstLine || line > kSpLastLine) break;
            // A line that has the form already keeps it: no change.
            TColRowForm mine;
            GetColRowForm(static_cast<int16_t>(line), rows, &mine, false);
            if (mine == forms[i]) continue;
            SetColRowForm(static_cast<int16_t>(line), static_cast<int16_t>(line + 1), rows,
                          forms[i]);
            ColRowSizeChanged(static_cast<int16_t>(line), rows);
            changed = true;
        }
    }
    return changed;
}

namespace {

// One style of another list brought over once per paste, with one use for this list.
class TPasteStyleMap {
public:
    explicit TPasteStyleMap(std::function<int32_t(int16_t)> bring) : bring(std::move(bring)) {}
    int16_t operator()(int16_t index) {
        if (index <= 0) return index;
        auto found = std::find_if(known.begin(), known.end(),
                                  [index](const auto& k) { return k.first == index; });
        if (found == known.end())
            found = known.insert(known.end(), {index, static_cast<int16_t>(bring(index))});
        return found->second;
    }

private:
    std::function<int32_t(int16_t)> bring;
    std::vector<std::pair<int16_t, int16_t>> known;
};

} // namespace

void CSpContents::PasteCellAttributes(CSpContents* source, const T3DRange& sourceIn,
                                      const T3DCoords& destination, uint16_t options, bool moving) {
    T3DRange range = sourceIn;
    if (!range.MakeProperRange()) return;
    const T3DCoords shift = PasteDifference(destination, PasteStartOf(range));
    const T3DRange target = PasteMoved(range, shift);
    if (!target.IsNotEmpty()) return;
    // A sheet of another document names that document's styles: each one the cells use is
    // brought into this document once.
    CMivoDocument* theirs = source->MivoDocument();
    CMivoDocument* ours = MivoDocument();
    const bool foreign = theirs && ours && theirs != ours;
    if (options & kSpPasteCellStyles) {
        CSpMatrixCellStyleList* from = source->CellStyleMatrixList();
        CreateCellStyleMatrixList(nullptr);
        if (CUndoSp* undo = Undoer()) undo->SaveCellStyles();
        if (!from) {
            cellStyles->SetRangeStyle(target, source->CellStyleOf(PasteStartOf(range)));
        } else {
            // The styles the copied cells name are brought over once each by the data object.
            from->CloneRanges({range}, {target}, cellStyles, nullptr, nullptr,
                              foreign ? from->DataObject() : nullptr);
        }
    }
    if (options & kSpPasteBackgrounds) {
        CSpMatrixBgStyleList* from = source->BackgroundMatrixList();
        CreateBgMatrixList(0);
        if (CUndoSp* undo = Undoer()) undo->SaveCellStyles();
        if (!from) {
            backgrounds->SetRangeBackground(target, 0);
        } else {
            // Copied cells of one gradient form a gradient of their own.
            TPasteStyleMap patches([&](int16_t) { return backgrounds->NewPatch(); });
            std::function<void(uint8_t*)> transfer;
            if (!moving)
                transfer = [&](uint8_t* record) {
                    TBackgroundRecord fill;
                    std::memcpy(&fill, record, sizeof fill);
                    fill.patch = patches(fill.patch);
                    std::memcpy(record, &fill, sizeof fill);
                };
            from->CloneRanges({range}, {target}, backgrounds, transfer, nullptr,
                              foreign ? from->DataObject() : nullptr);
        }
    }
    if ((options & kSpPasteBorders) && source->BorderMatrixMgr()) {
        CreateMatrixBorderMgr(0);
        if (CUndoSp* undo = Undoer()) undo->SaveCellStyles();
        borders->CopyBorders(source->BorderMatrixMgr(), range, shift, DrawStyleListOf(source),
                             DrawStyleListOf(this));
    }
    RangeChanged(&target, 0);
    SetClusterDirty();
}

void CSpContents::MoveCellAttributes(const T3DRange& sourceIn, const T3DCoords& destination,
                                     uint16_t options) {
    T3DRange range = sourceIn;
    if (!range.MakeProperRange()) return;
    const T3DCoords shift = PasteDifference(destination, PasteStartOf(range));
    if (CUndoSp* undo = Undoer()) undo->SaveCellStyles();
    // The cells the block leaves continue what surrounds them; a gradient's cells stay in it.
    if ((options & kSpPasteCellStyles) && cellStyles) cellStyles->MoveLines(range, shift, false);
    if ((options & kSpPasteBackgrounds) && backgrounds) backgrounds->MoveLines(range, shift, false);
    if (options & kSpPasteBorders)
        PasteCellAttributes(this, range, destination, kSpPasteBorders, true);
    const T3DRange target = PasteMoved(range, shift);
    RangeChanged(&range, 0);
    if (target.IsNotEmpty()) RangeChanged(&target, 0);
    SetClusterDirty();
}

void CSpContents::PasteCellContents(CSpContents* source, const T3DRange& sourceIn,
                                    const T3DCoords& destination, uint16_t options,
                                    const std::vector<T3DRange>* unionRanges) {
    T3DRange range = sourceIn;
    if (!range.MakeProperRange()) return;
    const T3DCoords shift = PasteDifference(destination, PasteStartOf(range));
    // Only lines used in either sheet are walked.
    const T3DCoords sourceMost =
        pasteExtents ? pasteExtents->source : source->MaxUsedSpreadsheet(kMaxUseContentArea, false);
    const T3DCoords mineMost =
        pasteExtents ? pasteExtents->mine : MaxUsedSpreadsheet(kMaxUseContentArea, false);
    int16_t first[3], end[3];
    bool backwards[3];
    const int16_t shifts[3] = {shift.col, shift.row, shift.plane};
    const int16_t sourceLast[3] = {sourceMost.col, sourceMost.row, sourceMost.plane};
    const int16_t mineLast[3] = {mineMost.col, mineMost.row, mineMost.plane};
    for (int d = kSpColumns; d <= kSpPlanes; ++d) {
        first[d] = range.Start(d);
        const int32_t used = std::max<int32_t>(sourceLast[d], mineLast[d] - shifts[d]) + 1;
        end[d] = static_cast<int16_t>(std::clamp<int32_t>(used, first[d], range.End(d)));
        // Overlapping blocks of one sheet copy correctly when the walk leaves the cells it
        // still has to read behind it.
        backwards[d] = source == this && shifts[d] > 0;
    }
    const std::vector<T3DRange> sourceUnions = (options & kSpPasteUnions) && !unionRanges
                                                   ? PasteUnionRangesOf(source)
                                                   : std::vector<T3DRange>();
    const std::vector<T3DRange>& anchors = unionRanges ? *unionRanges : sourceUnions;
    // Unions anchored beyond the used cells are walked to as well.
    if (options & kSpPasteUnions)
        for (const T3DRange& u : anchors) {
            const T3DCoords a = PasteStartOf(u);
            if (!range.Contains(a)) continue;
            const int16_t at[3] = {a.col, a.row, a.plane};
            for (int d = kSpColumns; d <= kSpPlanes; ++d)
                end[d] = std::max<int16_t>(end[d], static_cast<int16_t>(at[d] + 1));
        }
    CFormulaService* formulas = (options & kSpPasteFormulas) ? FormulaService() : nullptr;

    const auto step = [&](int d, int32_t i) {
        return backwards[d] ? end[d] - 1 - (i - first[d]) : i;
    };
    for (int32_t pi = first[kSpPlanes]; pi < end[kSpPlanes]; ++pi)
        for (int32_t ri = first[kSpRows]; ri < end[kSpRows]; ++ri)
            for (int32_t ci = first[kSpColumns]; ci < end[kSpColumns]; ++ci) {
                const T3DCoords from(static_cast<int16_t>(step(kSpColumns, ci)),
                                     static_cast<int16_t>(step(kSpRows, ri)),
                                     static_cast<int16_t>(step(kSpPlanes, pi)));
                const T3DCoords to(static_cast<int16_t>(from.col + shift.col),
                                   static_cast<int16_t>(from.row + shift.row),
                                   static_cast<int16_t>(from.plane + shift.plane));
                if (to.col < kSpFirstLine || to.col > kSpLastLine || to.row < kSpFirstLine ||
                    to.row > kSpLastLine || to.plane < kSpFirstLine || to.plane > kSpLastLine)
                    continue;
                // A union anchored at the cell comes along; a refused one skips its anchor.
                if (options & kSpPasteUnions) {
                    bool refused = false;
                    for (const T3DRange& u : anchors)
                        if (PasteStartOf(u) == from && !PasteRecreateUnion(this, u, shift))
                            refused = true;
                    if (refused) continue;
                }
                // Only the anchor of a union of the destination is written.
                T3DRange covering;
                if (IsCellInUnion(to, &covering) && !(PasteStartOf(covering) == to)) continue;

                TExtendedDataParams record;
                source->GetCellViaIndex(source->GetValueIndex(from), &record);
                TCellDataSp sourceWords;
                const int32_t sourceIndex = source->GetValueIndex(from);
                const bool sourceFormula =
                    sourceIndex && source->Tree()->CellData()->InUse(sourceIndex) &&
                    (source->Tree()->CellData()->GetCellData(sourceIndex, &sourceWords),
                     (sourceWords.flags & kCellHasFormula) && sourceWords.formula != 0 &&
                         sourceWords.formula != 0xFFFFFFFFu);
                // A component pasted onto its own cell stays there as it is.
                const bool ownTenant =
                    record.Kind() == kCellKindTenant && source == this && from == to;
                // The formula is carried in its relative notation, so that its references keep
                // their distance to the cell; onto the same formula it changes nothing, and the
                // cell keeps it and its result.
                TValue formulaText;
                const bool carriesFormula =
                    formulas && sourceFormula &&
                    source->GetFormulaText(from, &formulaText, kElemR1C1) == 0 &&
                    !formulaText.IsEmpty();
                if (carriesFormula && PasteSameFormula(this, to, formulaText) &&
                    PasteKeepsType(this, to, options, record.flags)) {
                    FreeExtendedData(&record);
                    continue;
                }
                try {
                    if ((options & kSpPasteValues) && !ownTenant) {
                        uint16_t kind = record.Kind();
                        // Only the value travels: the words of the source's formula, dependency
                        // and union stay with it.
                        record.flags = static_cast<uint16_t>(record.flags & kCellValueTypeMask);
                        record.formula = 0;
                        record.dependency = 0;
                        record.unionIndex = 0;
                        if (kind == kCellKindCovered) {
                            kind = kCellKindNone;
                            record.value1 = record.value2 = 0;
                        }
                        bool sameText = false;
                        if (kind == kCellKindSmallText || kind == kCellKindSmallText2) {
                            // The copy counts as the cell's change once the cell takes it.
                            uint32_t part = 0;
                            {
                                const TUncountedChanges quiet(Document());
                                part = PasteClonePartInto(this, source, record.value1);
                            }
                            if (part) {
                                record.value1 = part;
                                // A rich text onto the same text in the same runs leaves the
                                // cell's own part; the copy goes again.
                                sameText = PasteSameRichText(this, to, kind, part) &&
                                           PasteKeepsType(this, to, options, record.flags);
                                if (sameText) {
                                    const TUncountedChanges quiet(Document());
                                    RichTextServer()->DeletePart(part);
                                }
                            } else {
                                kind = kCellKindNone;
                                record.value1 = 0;
                            }
                        }
                        // A component in the cell: the cell is written empty, then takes a
                        // copy of its own of the component.
                        const bool tenant = kind == kCellKindTenant;
                        if (tenant) {
                            kind = kCellKindNone;
                            record.value1 = record.value2 = 0;
                        }
                        record.flags = static_cast<uint16_t>(record.flags | kind);
                        // What changes counts: a formula that goes, a value that the cell
                        // did not hold, a component's copy.
                        if (!sourceFormula && DeleteFormulaOnly(to)) CountStoredChange();
                        if (sameText) record.value1 = 0; // the cell's part is not the record's
                        TUpdACellUpdParams params;
                        params.record = &record;
                        if (!sameText)
                            SetSpCell(0, &to, &params, 0, 0,
                                      (options & kSetCellTypeWins) | kSetCellCountChange, nullptr);
                        if (tenant) {
                            CountStoredChange();
                            PlaceCopyOfTenant(source, sourceIndex, to);
                        }
                    }
                    if (carriesFormula) {
                        DeleteFormulaOnly(to);
                        SetFormulaText(to, &formulaText, kElemR1C1, true);
                    }
                } catch (...) {
                    FreeExtendedData(&record);
                    throw;
                }
                FreeExtendedData(&record);
            }
    // What the walk may have written counts as used from now on.
    if (pasteExtents && end[kSpColumns] > first[kSpColumns] && end[kSpRows] > first[kSpRows] &&
        end[kSpPlanes] > first[kSpPlanes]) {
        T3DCoords& mine = pasteExtents->mine;
        mine.col = std::max<int16_t>(mine.col, static_cast<int16_t>(std::min<int32_t>(
                                                   end[kSpColumns] - 1 + shift.col, kSpLastLine)));
        mine.row = std::max<int16_t>(mine.row, static_cast<int16_t>(std::min<int32_t>(
                                                   end[kSpRows] - 1 + shift.row, kSpLastLine)));
        mine.plane = std::max<int16_t>(
            mine.plane,
            static_cast<int16_t>(std::min<int32_t>(end[kSpPlanes] - 1 + shift.plane, kSpLastLine)));
        if (source == this) pasteExtents->source = mine;
    }
}

void CSpContents::PasteCellBlock(CSpContents* source, const T3DRange& sourceRange,
                                 const T3DCoords& destination, uint16_t options,
                                 const std::vector<T3DRange>* unionRanges) {
    if (options & (kSpPasteColumnForms | kSpPasteRowForms))
        if (CopyCRForms(source, sourceRange, destination, options)) {
            CountStoredChange();
            SetReflowStart(destination.col, destination.row);
        }
    if (options & (kSpPasteBackgrounds | kSpPasteCellStyles | kSpPasteBorders))
        PasteCellAttributes(source, sourceRange, destination, options);
    if (options & kSpPasteContents) {
        PasteCellContents(source, sourceRange, destination, options, unionRanges);
        return;
    }
    if (!(options & kSpPasteUnions)) return;
    // Unions alone: those that start inside the block, shifted.
    T3DRange range = sourceRange;
    if (!range.MakeProperRange()) return;
    const T3DCoords shift = PasteDifference(destination, PasteStartOf(range));
    const std::vector<T3DRange> own = unionRanges ? *unionRanges : PasteUnionRangesOf(source);
    for (const T3DRange& u : own)
        if (range.Contains(PasteStartOf(u))) PasteRecreateUnion(this, u, shift);
}

int32_t CSpContents::PasteCells(CSpContents* source, const TRangeList& sourceRanges,
                                const TRangeList& destinationRanges, uint16_t options,
                                uint32_t protectionKind, bool recordUndo, TMessage*,
                                TRangeList* changedRanges, bool skipChecks) {
    if (!source) ThrowError(kStatusSpImproperSource);
    // 1. The tile: the bounding range of the source, widened by the unions starting in it.
    std::vector<T3DRange> sources;
    T3DRange bound;
    for (int32_t i = 0; i < sourceRanges.Count(); ++i) {
        T3DRange r = sourceRanges.At(i);
        if (!r.MakeProperRange()) continue;
        bound = sources.empty() ? r : (bound | r);
        sources.push_back(r);
    }
    if (sources.empty() || !bound.IsNotEmpty()) ThrowError(kStatusSpImproperSource);
    std::vector<T3DRange> sourceUnions;
    if (options & kSpPasteUnions) {
        for (const T3DRange& u : PasteUnionRangesOf(source))
            for (const T3DRange& r : sources)
                if (r.Contains(PasteStartOf(u))) {
                    sourceUnions.push_back(u);
                    bound |= u;
                    break;
                }
        bound.colEnd = std::min<int16_t>(bound.colEnd, kSpEndLine);
        bound.rowEnd = std::min<int16_t>(bound.rowEnd, kSpEndLine);
        bound.planeEnd = std::min<int16_t>(bound.planeEnd, kSpEndLine);
    }
    const int16_t tile[3] = {bound.Width(kSpColumns), bound.Width(kSpRows), bound.Width(kSpPlanes)};

    // 2. Every destination grows to whole tiles that end inside the sheet.
    TRangeList local;
    TRangeList* changed = changedRanges ? changedRanges : &local;
    std::vector<T3DRange> destinations;
    int64_t totalTiles = 0; // the progress counts them
    for (int32_t i = 0; i < destinationRanges.Count(); ++i) {
        T3DRange r = destinationRanges.At(i);
        if (!r.MakeProperRange()) continue;
        int16_t starts[3], ends[3];
        for (int d = kSpColumns; d <= kSpPlanes; ++d) {
            const int32_t start = r.Start(d);
            int32_t tiles = (r.Width(d) + tile[d] - 1) / tile[d];
            while (tiles > 0 && start + tiles * tile[d] > kSpEndLine)
                --tiles;
            if (tiles < 1) ThrowError(kStatusSpNoTileFits);
            starts[d] = static_cast<int16_t>(start);
            ends[d] = static_cast<int16_t>(start + tiles * tile[d]);
        }
        r.Set(starts[0], starts[1], starts[2], ends[0], ends[1], ends[2]);
        destinations.push_back(r);
        int64_t tiles = 1;
        for (int d = kSpColumns; d <= kSpPlanes; ++d)
            tiles *= (ends[d] - starts[d]) / tile[d];
        totalTiles = std::min<int64_t>(totalTiles + tiles, INT32_MAX);
    }
    for (const T3DRange& r : destinations)
        changed->Add(r);

    // 3. Refusals: protected cells of a master-locked document, subscribed ranges.
    if (protectionKind && MasterLocked() && cellStyles)
        for (const T3DRange& r : destinations)
            if (cellStyles->AnyWithFlags(r, protectionKind)) ThrowError(kStatusSpProtectedCell);
    if (references)
        for (const T3DRange& r : destinations) {
            TRefRange probe;
            probe.InitFrom(r);
            probe.SetRefKind(kRefKindSection);
            int32_t number = 0;
            if (references->Intersects(probe, kRefKindSection, &number))
                ThrowError(kStatusSpSectionsOverlap);
        }
    // Every pasted cell that holds a component makes a copy of the component: a paste that
    // would make more than a bounded number of them is refused rather than filling memory.
    if (options & kSpPasteValues) {
        int64_t components = 0;
        for (const T3DRange& r : sources)
            components += source->CountComponentCells(r, kSpMostPastedComponents + 1);
        if (components * std::max<int64_t>(totalTiles, 1) > kSpMostPastedComponents)
            ThrowError(kStatusSpBadRange);
    }
    // Components in cells, whose checks it also skips, come with the tenants.
    if ((options & kSpPasteUnions) && !skipChecks) {
        TRangeList checked;
        for (const T3DRange& r : destinations)
            checked.Add(r);
        CheckPasteUnions(checked);
    }

    // 5. One undo step.
    TSafeSpUndoGroup group(this, 0);
    if (recordUndo && !Undoer()) group.Begin(kSpActionDelete, nullptr);
    if (CUndoSp* undo = Undoer()) {
        undo->AddChangedRanges(changed, 0, 0, true);
        undo->AddChangedRanges(changed, 0, 0, false);
        undo->SaveUnions();
        undo->SaveCellStyles();
    }
    WantChange(0, 0, nullptr);
    // Cells that held what was pasted already change nothing: no count, no undo step.
    const uint32_t countedBefore = storedChangesCounted;
    TSpLookWatch look(this, options, destinations);
    try {
        PasteTiles(source, sources, bound, destinations, options, sourceUnions,
                   static_cast<int32_t>(totalTiles));
    } catch (...) {
        // What was pasted before a cancel or a failure stays one undo step.
        CountStoredChange();
        group.Detach();
        throw;
    }
    look.CountChange();
    if (storedChangesCounted != countedBefore) group.Detach();
    return 0;
}

void CSpContents::PasteTiles(CSpContents* source, const std::vector<T3DRange>& sources,
                             const T3DRange& bound, const std::vector<T3DRange>& destinations,
                             uint16_t options, const std::vector<T3DRange>& sourceUnions,
                             int32_t totalTiles) {
    const int16_t tile[3] = {bound.Width(kSpColumns), bound.Width(kSpRows), bound.Width(kSpPlanes)};
    // A long paste shows its progress; its Cancel stops the paste between tiles.
    TempRef<CStr> task(
        ResGetString(kSpStringList, kSpPasteProgressText, nullptr, SpModuleDomain()));
    TProgress progress(nullptr, task.Get(), totalTiles);
    progress.CancelToStop();
    TSpReflowLock reflow(this);
    TPasteExtents extents{source->MaxUsedSpreadsheet(kMaxUseContentArea, false),
                          MaxUsedSpreadsheet(kMaxUseContentArea, false)};
    struct TExtentsScope {
        TPasteExtents*& slot;
        ~TExtentsScope() { slot = nullptr; }
    } scope{pasteExtents};
    pasteExtents = &extents;

    // 8. The unions of the destinations go before the source's come.
    if ((options & kSpPasteUnions) && unions)
        for (const T3DRange& r : destinations)
            unions->DestroyIn(r);

    // 10. Tile by tile: planes, then rows, then columns.
    const bool several = sources.size() > 1;
    const std::vector<T3DRange>* unionList = (options & kSpPasteUnions) ? &sourceUnions : nullptr;
    for (const T3DRange& r : destinations) {
        for (int32_t p = r.planeStart; p + tile[2] <= r.planeEnd; p += tile[2])
            for (int32_t row = r.rowStart; row + tile[1] <= r.rowEnd; row += tile[1])
                for (int32_t col = r.colStart; col + tile[0] <= r.colEnd; col += tile[0]) {
                    uint16_t tileOptions = options & ~(kSpPasteColumnForms | kSpPasteRowForms);
                    if ((options & kSpPasteColumnForms) && PasteIsWhole(bound, kSpRows) &&
                        PasteIsWhole(r, kSpRows))
                        tileOptions |= kSpPasteColumnForms;
                    if ((options & kSpPasteRowForms) && PasteIsWhole(bound, kSpColumns) &&
                        PasteIsWhole(r, kSpColumns))
                        tileOptions |= kSpPasteRowForms;
                    const T3DCoords at(static_cast<int16_t>(col), static_cast<int16_t>(row),
                                       static_cast<int16_t>(p));
                    if (!several) {
                        PasteCellBlock(source, bound, at, tileOptions, unionList);
                        progress.Step();
                        continue;
                    }
                    const T3DCoords origin = PasteStartOf(bound);
                    for (const T3DRange& s : sources) {
                        const T3DCoords offset = PasteDifference(PasteStartOf(s), origin);
                        const T3DCoords place(static_cast<int16_t>(at.col + offset.col),
                                              static_cast<int16_t>(at.row + offset.row),
                                              static_cast<int16_t>(at.plane + offset.plane));
                        PasteCellBlock(source, s, place, tileOptions, unionList);
                    }
                    progress.Step();
                }
        RangeChanged(&r, 0);
        RecalcCellSizes(r, 0);
    }
}

// ---- the look a paste may change

namespace {

// The watched cells widened by a cell each way, so that the lines along their edges (kept with
// the neighbouring cells as well) are watched too.
std::vector<T3DRange> SpLookRanges(const std::vector<T3DRange>& where) {
    std::vector<T3DRange> out;
    out.reserve(where.size());
    for (T3DRange r : where) {
        r.colStart = std::max<int16_t>(static_cast<int16_t>(r.colStart - 1), gMaxRangeSp.colStart);
        r.rowStart = std::max<int16_t>(static_cast<int16_t>(r.rowStart - 1), gMaxRangeSp.rowStart);
        r.planeStart = std::max(r.planeStart, gMaxRangeSp.planeStart);
        r.colEnd = std::min<int16_t>(
            static_cast<int16_t>(std::min<int32_t>(r.colEnd + 1, INT16_MAX)), gMaxRangeSp.colEnd);
        r.rowEnd = std::min<int16_t>(
            static_cast<int16_t>(std::min<int32_t>(r.rowEnd + 1, INT16_MAX)), gMaxRangeSp.rowEnd);
        r.planeEnd = std::min(r.planeEnd, gMaxRangeSp.planeEnd);
        if (r.colStart < r.colEnd && r.rowStart < r.rowEnd && r.planeStart < r.planeEnd)
            out.push_back(r);
    }
    return out;
}

// The boxes of the list over the ranges with their records (default ones too). The list joins
// its neighbours that agree after each change, so that two walks over the same cells give the
// same boxes where they show the same. A sheet without the list shows the all-zero record a new
// list starts with.
TMatrixBoxes SpBoxesIn(const CSpNewMatrixList* list, const std::vector<T3DRange>& ranges) {
    TMatrixBoxes out;
    for (const T3DRange& r : ranges) {
        if (!list) {
            out.emplace_back(r, TMatrixRecord{});
            continue;
        }
        TSpNewMatrixIterator walk(list, r);
        TMatrixRecord record{};
        T3DRange box;
        while (walk.PlusPlus(record.data(), &box))
            out.emplace_back(box, record);
    }
    return out;
}

bool SpAnyGradient(const TMatrixBoxes& fills) {
    for (const auto& [box, record] : fills) {
        TBackgroundRecord fill;
        std::memcpy(&fill, record.data(), sizeof fill);
        if (fill.patch != 0) return true;
    }
    return false;
}

TSpLookWatch::TLook SpLookOf(CSpContents* sheet, uint16_t options,
                             const std::vector<T3DRange>& ranges, bool wholeFills) {
    TSpLookWatch::TLook look;
    if (options & kSpPasteCellStyles) look.styles = SpBoxesIn(sheet->CellStyleMatrixList(), ranges);
    if (options & kSpPasteBackgrounds) {
        CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
        look.fills = SpBoxesIn(fills, ranges);
        look.wholeFills = wholeFills || SpAnyGradient(look.fills);
        if (fills) {
            if (look.wholeFills) look.allFills = fills->Patches();
            look.fillDefault = fills->Default();
        }
    }
    if (options & kSpPasteBorders) {
        CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
        look.lines[0] = SpBoxesIn(borders ? borders->FirstBorderList() : nullptr, ranges);
        look.lines[1] = SpBoxesIn(borders ? borders->SecondBorderList() : nullptr, ranges);
    }
    if (options & kSpPasteUnions)
        if (CUnionList* unions = sheet->Unions())
            for (const TRefRange& u : unions->Entries())
                look.unions.push_back(u.range);
    return look;
}

constexpr uint16_t kSpLookOptions =
    kSpPasteCellStyles | kSpPasteBackgrounds | kSpPasteBorders | kSpPasteUnions;

} // namespace

TSpLookWatch::TSpLookWatch(CSpContents* sheet_, uint16_t options_,
                           const std::vector<T3DRange>& where)
    : sheet(sheet_), options(options_ & kSpLookOptions) {
    if (!sheet || sheet->lookWatch) return;
    // The look is taken before the watch is set on the sheet: a failure to take it leaves no
    // watch behind.
    if (options) {
        watched = SpLookRanges(where);
        before = std::make_unique<TLook>(SpLookOf(sheet, options, watched, false));
    }
    outermost = true;
    sheet->lookWatch = this;
}

TSpLookWatch::~TSpLookWatch() {
    if (outermost) sheet->lookWatch = nullptr;
}

void TSpLookWatch::CountChange() {
    if (!outermost || !before) return;
    if (!(SpLookOf(sheet, options, watched, before->wholeFills) == *before))
        sheet->CountStoredChange();
    before.reset(); // counted once
}
