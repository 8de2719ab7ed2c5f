// The chart takes its series from a block of cells: the block's layout is found from the types
// of its first row and column (or taken from the last paste), the names and categories lines are
// taken out, and each series line of the block becomes a series whose displayer reads its
// values. A block whose source can make references links the names, categories and values to
// the cells through formulas, so that the chart follows the cells; any other block is copied.
#include "extensions/Chartwork/model/cell_data_paste.h"

#include "components/cell_data/cell_data_interface.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/chart_undoer.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/text_value_list.h"
#include "extensions/Chartwork/model/value_list.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "storage/item_addresses/address.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Dates and times count as numbers, so a first column of dates is taken as numeric. A mixed range
// does not.
bool IsNumericType(uint32_t type) {
    return type == kCellDataTypeNumber || type == kCellDataTypeDate || type == kCellDataTypeTime;
}

// A missing message, a missing or empty element and a value that cannot be read as a boolean all
// give false.
bool BooleanElement(TMessage* message, uint32_t tag) {
    if (!message) return false;
    TempRef<TValue> value(message->LookupElement(tag));
    if (!value || value->IsEmpty()) return false;
    try {
        return value->GetBoolean();
    } catch (CException* e) {
        e->Release(); // not a boolean: not held
        return false;
    }
}

// The first tag of the series-displayer element: a list's first entry (a record's displayer
// element or the value as a tag), or the value as a tag; 0 when none.
uint32_t FirstDisplayerTag(TMessage* message) {
    if (!message) return 0;
    TempRef<TValue> value(message->LookupElement(kElemCgPasteDisplayers));
    if (!value || value->IsEmpty()) return 0;
    try {
        if (value->Kind() == kKindList) {
            TempRef<TValue> first(static_cast<TValueList*>(value.Get())->NthElement(1));
            if (!first || first->IsEmpty()) return 0;
            if (first->Kind() == kKindList) {
                TempRef<TValue> tag(static_cast<TRecord*>(first.Get())->LookupElement(0xA0817));
                return tag && !tag->IsEmpty() ? tag->GetTag() : 0;
            }
            return first->GetTag();
        }
        return value->GetTag();
    } catch (CException* e) {
        // A value that is no tag counts as no request, so the caller keeps the displayer it has
        // already chosen.
        e->Release();
        return 0;
    }
}

// Whether the chart type asks for category names in a paste.
bool TypeTakesCategories(CGType* type) {
    // Asked with neither message nor options, so only the answer counts.
    return type && type->CGOpenPasteDialog(nullptr, nullptr, 5, kElemCgPasteCategoryNames);
}

// The block's layout bits from the types of its first cell, first column and first row.
uint32_t DetectLayout(uint32_t options, CCellDataInterface* cells, int16_t columns, int16_t rows,
                      bool wasEmpty, bool categoriesWanted) {
    const uint32_t first = cells->GetTypeOfCell(1, 1);
    uint32_t columnType = 0;
    uint32_t rowType = 0;
    if (IsNumericType(first)) {
        columnType = cells->GetTypeOfRange(1, 1, 1, rows);
        rowType = cells->GetTypeOfRange(1, 1, columns, 1);
    } else {
        // A corner cell that is not numeric is left out of both ranges, so that a title there does
        // not decide the result. In a block of 4 columns and 3 rows the column is tested from row
        // 2 to 3 and the row from column 2 to 4. The min keeps the range valid when there is only
        // one row or column.
        columnType = cells->GetTypeOfRange(1, std::min<int16_t>(2, rows), 1, rows);
        rowType = cells->GetTypeOfRange(std::min<int16_t>(2, columns), 1, columns, 1);
    }
    if (first == kCellDataTypeMixed)
        options &= ~(kCgPasteFirstColumnNumeric | kCgPasteFirstRowNumeric);
    else
        options |= kCgPasteFirstColumnNumeric | kCgPasteFirstRowNumeric;
    // Both bits were set above unless the corner is mixed, and from here on they are only cleared.
    // A mixed corner therefore leaves both lines non-numeric whatever the ranges say.
    if (!IsNumericType(columnType)) options &= ~kCgPasteFirstColumnNumeric;
    if (!IsNumericType(rowType)) options &= ~kCgPasteFirstRowNumeric;
    const bool columnNumeric = (options & kCgPasteFirstColumnNumeric) != 0;
    const bool rowNumeric = (options & kCgPasteFirstRowNumeric) != 0;
    if (columnNumeric && !rowNumeric) {
        // Series run down the columns, named by the first row.
        options = (options & ~kCgPasteSeriesInRows) | kCgPasteNames;
    } else if (rowNumeric && !columnNumeric) {
        // Series run along the rows, named by the first column.
        options |= kCgPasteSeriesInRows | kCgPasteNames;
    } else if (!rowNumeric && !columnNumeric) {
        // With no numbers in either line the direction is left as the caller set it from the
        // block's shape.
        options |= kCgPasteNames;
    }
    // Applies only to a paste into an empty chart whose type takes categories. It can overrule the
    // direction and names chosen above, so it has to come after them.
    if (wasEmpty && categoriesWanted) {
        if (!rowNumeric && !columnNumeric) options |= kCgPasteCategories;
        if (rows == 2 && !rowNumeric) {
            // Two rows whose first is text make one series with categories. Mon, Tue, Wed above 3,
            // 5, 4: the first column tested from row 2 is numeric, so the names bit set above is
            // dropped, row 1 becomes the categories and row 2 the values.
            options |= kCgPasteSeriesInRows | kCgPasteCategories;
            if (columnNumeric)
                options &= ~kCgPasteNames;
            else
                options |= kCgPasteNames;
        } else if (columns == 2 && !columnNumeric) {
            // The same case turned on its side: Mon, 3 above Tue, 5 makes column 1 the categories
            // and column 2 one series without a name.
            options = (options & ~kCgPasteSeriesInRows) | kCgPasteCategories;
            if (rowNumeric)
                options &= ~(kCgPasteNames | kCgPasteSeriesInRows);
            else
                options |= kCgPasteNames;
        }
    }
    return options;
}

// The number of lines a series of the displayer takes (1 when it cannot say).
int16_t LinesPerSeries(CGDisplayer* displayer) {
    // With null arguments the displayer is only asked for its line count. The result is at least
    // 1, which matters because the caller divides by it.
    const int16_t lines =
        displayer ? displayer->ReceiveCellPaste(nullptr, false, nullptr, nullptr, nullptr, nullptr)
                  : 0;
    return lines > 0 ? lines : 1;
}

// A failure while a reference is held frees the reference before it passes on.
void LinkAddress(CCellDataInterface* cells, TAddress* address, CGContents* contents,
                 int32_t formula, CGSelObject* owner, uint32_t tag) {
    try {
        CGSetFormulaAddress(address, contents, formula, owner, tag);
    } catch (CException*) {
        cells->FreeReference(address);
        throw;
    }
    // Reached only on success; the handler above rethrows after its own call, so each path frees
    // the reference once.
    cells->FreeReference(address);
}

// The cell's value, or an empty value.
TValue CellValue(CCellDataInterface* cells, int16_t column, int16_t row) {
    TValue value;
    // A failed read may have left something in the value, so it is emptied before it is returned.
    if (!cells->GetCellValue(column, row, &value)) value.Dispose();
    return value;
}

// A chart without a kind takes the one of its gallery entry, as a new chart does: a group the
// module does not know stands for its first group.
void TakeGalleryKind(CGContents* chart, CGModule* module) {
    // A chart that already has a type is left alone, so calling this again for each block does no
    // harm.
    if (!module || chart->GetType()) return;
    uint32_t group = chart->GalleryGroup();
    int16_t entry = chart->GalleryEntry();
    TGGallerySave header;
    if (!module->GetGalleryGroup(group, &header)) {
        if (!module->GetGalleryGroupAt(1, &header)) return;
        group = header.group;
        entry = 1;
    }
    // The entry is brought into the group's range: in a group of 5, an entry of 0 becomes 1 and 7
    // becomes 5. The inner max keeps the upper bound at 1 for an empty group, since clamp needs
    // bounds in order.
    entry = std::clamp<int16_t>(entry, 1,
                                std::max<int16_t>(1, module->CountGalleryGroupEntries(group)));
    chart->SetGalleryChoice(group, entry);
    module->ExecuteGalleryEntry(chart, group, entry);
}

} // namespace

CGSeries* CGContents::AddCGSeriesAtEnd(bool firstOrder) {
    TempRef<CGSeries> series(new CGSeries(this));
    series->Init();
    if (firstOrder) series->SetFirstOrderNr(false);
    AddSeries(series.Get(), 1);
    // The series takes the automatic fill of its place, as every new series does.
    if (const int16_t fill = DefaultFill()) {
        // Reached only when DefaultFill gives a fill other than 0; otherwise the series keeps the
        // colours it has.
        series->SetForeColor(0, fill, kAutoColour);
        if (CDrawStyleList* styles = DrawStyles()) styles->UseFreeAt(fill, false);
    }
    SetSeriesAllDirty();
    return series.Get(); // the series list holds it
}

// Walks the chain of cell blocks. For each block it settles the layout and the displayer, takes
// out the categories line and turns the remaining lines into series. The options carry over from
// block to block, so what one block sets is seen by the next. A null cells returns kStatusCgNoData
// before anything is touched. Every other normal end returns 0, even when no series came of it,
// and a failure leaves as an exception after the pasting state has been undone.
int32_t CGContents::CGCellDataPaste(TMessage* message, CCellDataInterface* cells,
                                    CGSelection* selectionForChange, CGUndoer* undo,
                                    uint32_t options) {
    if (!cells) return kStatusCgNoData;
    WantChange();
    // Has to be cleared on both ways out, in the handler and after the loop.
    displayFlags |= kDisplayPasting;
    const int32_t before = CountSeries(3);
    bool valuesCut = false;
    if (selectionForChange) selectionForChange->BeginChange();
    // The loop releases every block it walks, the first included; this extra reference keeps the
    // caller's own one intact.
    cells->AddRef();
    CCellDataInterface* block = cells;
    try {
        CGModule* module = CGModule::sCGModule;
        if (module) module->BuildLists();
        while (block) {
            const bool linked = CGCanLinkCells(block, this);
            // Settled once, at the first block. A later block still counts as pasted into an empty
            // chart, although the first may have added series by then.
            if (!(options & (kCgPasteHadSeries | kCgPasteWasEmpty)))
                options |= CountSeries(3) > 0 ? kCgPasteHadSeries : kCgPasteWasEmpty;
            // The same modifier has two meanings: on an empty chart it offers the dialog, on a
            // chart with series it sets kCgPasteModifierWithSeries.
            if (BooleanElement(message, kElemCgPasteModifier))
                options |=
                    (options & kCgPasteWasEmpty) ? kCgPasteOfferDialog : kCgPasteModifierWithSeries;
            // The paste dialog has no panels here: a chart without a kind takes the one of its
            // gallery entry, as the dialog's defaults would give it.
            TakeGalleryKind(this, module);
            if ((options & kCgPasteWasEmpty) && (options & kCgPasteOfferDialog))
                options |= kCgPasteCalled;
            int16_t columns = 0;
            int16_t rows = 0;
            block->GetSourceSize(&columns, &rows, nullptr);
            // A first guess from the shape: 5 columns by 3 rows, or a square, runs along the rows,
            // 3 by 5 down the columns. Detection or a remembered layout may replace it.
            if (columns >= rows)
                options |= kCgPasteSeriesInRows;
            else
                options &= ~kCgPasteSeriesInRows;
            // Cleared for each block, so that categories come only from this block's detection or
            // from the remembered layout.
            options &= ~kCgPasteCategories;
            if (columns > 0 && rows > 0) {
                if ((options & kCgPasteReuseLayout) && !(options & kCgPasteDetectAnyway)) {
                    // Only the layout bits come from the last paste; the other options stay those
                    // of this call.
                    options = (options & ~kCgPasteLayoutBits) | (pasteOptions & kCgPasteLayoutBits);
                } else {
                    options =
                        DetectLayout(options, block, columns, rows,
                                     (options & kCgPasteWasEmpty) != 0, TypeTakesCategories(type));
                    if ((options & kCgPasteFirstColumnNumeric) &&
                        (options & kCgPasteFirstRowNumeric)) {
                        // Numbers only: the direction in which the lines make whole series.
                        TempRef<CGSeries> probe(new CGSeries(this));
                        // The probe never joins the series list. It takes the displayer a new
                        // series would get, only to tell how many lines a series needs.
                        if (displayerGroup != 0) {
                            TValue group(kTypeTag, displayerGroup);
                            probe->ApplyProperty(kPropCgSeriesDisplayer, &group, nullptr);
                        }
                        const int16_t g = LinesPerSeries(probe->CurrentDisplayer());
                        // With 2 lines to a series, 4 rows and 3 columns, only the rows divide
                        // evenly, so the series run along the rows. When both directions fit, or
                        // neither does, the earlier guess stands.
                        const bool rowsFit = rows % g == 0;
                        const bool columnsFit = columns % g == 0;
                        if (rowsFit && !columnsFit)
                            options |= kCgPasteSeriesInRows;
                        else if (columnsFit && !rowsFit)
                            options &= ~kCgPasteSeriesInRows;
                    }
                    if (!(options & kCgPasteKeepDisplayer) && type) {
                        type->CGOpenPasteDialog(message, &options, 1, 0);
                        uint32_t displayer = 0;
                        uint16_t modes = 0;
                        const uint32_t typeClass = type->KindTag();
                        if (module) {
                            // The chart's current displayer group is tried first, except for an
                            // empty chart without the dialog. If that yields no displayer, the
                            // type's default is used.
                            if ((!(options & kCgPasteWasEmpty) ||
                                 (options & kCgPasteOfferDialog)) &&
                                displayerGroup != 0)
                                module->GetDisplayerFromGroup(displayerGroup, typeClass,
                                                              &displayer);
                            if (displayer == 0)
                                module->GetGraphTypeDisplayer(typeClass, &displayer, &modes);
                            if (const uint32_t group = module->GetDisplayerGroup(displayer))
                                displayerGroup = group;
                        }
                        // The dialog's stage that would ask the user has no panels: its
                        // defaults stand.
                        type->CGOpenPasteDialog(message, &options, 2, 0);
                        if (message) {
                            TValue no(kTypeBoolean, 0u);
                            message->SetElement(kElemCgPasteCategoryNames, &no, true);
                        }
                        // A displayer named in the message wins over the choice above, unless the
                        // dialog was offered.
                        if (!(options & kCgPasteOfferDialog))
                            if (const uint32_t asked = FirstDisplayerTag(message))
                                displayerGroup = asked;
                    }
                    // Kept for a later paste that reuses the layout; that paste takes only the
                    // layout bits from it.
                    pasteOptions = options;
                }
            }
            // The message may have named a displayer instead of a group, so the tag is turned into
            // its group here. A tag without a group stays as it is.
            if (module && displayerGroup != 0)
                if (const uint32_t group = module->GetDisplayerGroup(displayerGroup))
                    displayerGroup = group;

            if (columns > 0 && rows > 0) {
                const bool inRows = (options & kCgPasteSeriesInRows) != 0;
                int16_t firstColumn = 1, firstRow = 1, lastColumn = columns, lastRow = rows;
                const bool names = (options & kCgPasteNames) != 0;
                // Names lie across the direction of the series. In a block of 4 columns and 3
                // rows, with series in rows, names and categories, column 1 holds the names and
                // row 1 the categories, leaving rows 2 and 3 as series with values in columns 2 to
                // 4.
                if (names) (inRows ? firstColumn : firstRow)++;
                int16_t categoryLine = 0;
                if (options & kCgPasteCategories) {
                    // The postfix increment yields the categories line and moves the start of the
                    // series past it.
                    categoryLine = inRows ? firstRow++ : firstColumn++;
                }
                if (!linked && !(options & kCgPasteReuseLayout)) {
                    int16_t& last = inRows ? lastColumn : lastRow;
                    const int16_t first = inRows ? firstColumn : firstRow;
                    // Only copied values are limited; a linked block or a reused layout keeps its
                    // full length. A difference of kCgPasteMostValues already means one value too
                    // many, as both ends count. Since last is a reference, the cut shortens
                    // lastColumn or lastRow itself.
                    if (last - first >= kCgPasteMostValues) {
                        last = static_cast<int16_t>(first + kCgPasteMostValues - 1);
                        valuesCut = true;
                    }
                }
                // The categories line.
                if (categoryLine != 0 && firstColumn <= lastColumn && firstRow <= lastRow) {
                    CGValueList* list =
                        GetValueList(kListTagCategories, kValueListKindText | kValueListKindCreate);
                    if (list) {
                        const int16_t c1 = inRows ? firstColumn : categoryLine;
                        const int16_t r1 = inRows ? categoryLine : firstRow;
                        const int16_t c2 = inRows ? lastColumn : categoryLine;
                        const int16_t r2 = inRows ? categoryLine : lastRow;
                        if (linked) {
                            TAddress address;
                            block->CreateReference(&address, c1, r1, c2, r2);
                            // The whole line becomes one reference, attached to the formula of the
                            // categories list, so no values are copied here.
                            LinkAddress(block, &address, this, list->Formula(), SelObject(),
                                        kListTagCategories);
                        } else {
                            list->SetValues(nullptr, 0);
                            // One of the two ranges is a single line, so the loops together walk
                            // along that line in order.
                            for (int16_t r = r1; r <= r2; ++r)
                                for (int16_t c = c1; c <= c2; ++c) {
                                    TValue value = CellValue(block, c, r);
                                    list->InsertInOrder(&value, 0);
                                }
                        }
                    }
                }
                // The series lines.
                int16_t line = inRows ? firstRow : firstColumn;
                const int16_t lastLine = inRows ? lastRow : lastColumn;
                int32_t placeholderAt = 1;
                while (line <= lastLine &&
                       (inRows ? firstColumn <= lastColumn : firstRow <= lastRow)) {
                    CGSeries* series = nullptr;
                    if (options & kCgPasteReuseLayout) {
                        // The position carries on from one series line to the next, and the
                        // increment runs even after a match. A placeholder taken for one line is
                        // therefore not found again for the next, although its flag is set again
                        // below.
                        for (; placeholderAt <= CountSeries(3) && !series; ++placeholderAt) {
                            CGSeries* candidate = QuickGetCGSeries(placeholderAt, 3);
                            if (candidate &&
                                (candidate->CommonProperties().seriesFlags & kSeriesPlaceholder))
                                series = candidate;
                        }
                        if (series) series->CommonProperties().seriesFlags &= ~kSeriesPlaceholder;
                    }
                    if (!series) {
                        series = AddCGSeriesAtEnd(false);
                        placeholderAt = CountSeries(3) + 1; // no placeholder after a new one
                        if (displayerGroup != 0) {
                            TValue group(kTypeTag, displayerGroup);
                            series->ApplyProperty(kPropCgSeriesDisplayer, &group, nullptr);
                        }
                    }
                    if (names) {
                        // The name stands in the first cell of the series line: column 1 for a
                        // row, row 1 for a column.
                        const int16_t c = inRows ? 1 : line;
                        const int16_t r = inRows ? line : 1;
                        if (linked) {
                            TAddress address;
                            block->CreateReference(&address, c, r);
                            LinkAddress(block, &address, this, series->NameFormula(), series,
                                        kSeriesNameTag);
                        } else {
                            TValue name = CellValue(block, c, r);
                            // An empty cell leaves the name of the series alone.
                            if (!name.IsEmpty()) series->SetNameText(&name);
                        }
                    }
                    int16_t row = inRows ? line : firstRow;
                    int16_t column = inRows ? firstColumn : line;
                    int16_t toRow = inRows ? lastRow : lastRow;
                    int16_t toColumn = inRows ? lastColumn : lastColumn;
                    CGDisplayer* displayer = series->Displayer();
                    // The start and end go by address, and the displayer may move the start past
                    // the lines it takes. A series without a displayer counts as refused.
                    const int16_t accepted =
                        displayer ? displayer->ReceiveCellPaste(block, !inRows, &row, &column,
                                                                &toRow, &toColumn)
                                  : 0;
                    const int16_t next = inRows ? row : column;
                    line = next > line ? next : static_cast<int16_t>(line + 1);
                    if (accepted) {
                        // A refused series is not recorded, as it is deleted below.
                        if (undo) undo->AddObjectToUndoer(series);
                        // Marks the series again, so that the next paste with the same layout can
                        // fill it once more.
                        if (options & kCgPasteReuseLayout)
                            series->CommonProperties().seriesFlags |= kSeriesPlaceholder;
                    } else {
                        SeriesList()->DeleteSeries(series);
                        // Told here only if the paste has already added series; the note after the
                        // loop serves the case where the count has not changed.
                        if (CountSeries(3) > before) NoteUser(kCgNoteNoSeries);
                    }
                }
            }
            // The current block is asked for its successor, so it must not be released before this
            // call.
            CCellDataInterface* next = block->AcquireNextCellDataInterface();
            block->Release();
            block = next;
        }
        if (CountSeries(3) == before) {
            if (before == 0 && (options & kCgPasteWasEmpty)) {
                while (CountSeries(3) > 0)
                    SeriesList()->DeleteSeries(static_cast<int16_t>(1), 0);
                options &= ~kCgPasteCategories;
            }
            NoteUser(kCgNoteNoSeries);
        }
    } catch (CException* e) {
        // The block is null once the chain is done, so only a reference still held is given back.
        // Series already added stay in the chart, and the exception passes on after the pasting
        // flag and the selection update are closed.
        if (block) block->Release();
        displayFlags &= static_cast<uint16_t>(~kDisplayPasting);
        if (selectionForChange) selectionForChange->EndUpdate();
        if (e->IsA(kCMemoryExceptionClassTag)) InvalidateViews();
        throw;
    }
    // Cleared before the colours and the cache are brought up to date, so that those steps no
    // longer run under the pasting flag.
    displayFlags &= static_cast<uint16_t>(~kDisplayPasting);
    AutoColorsChanged();
    InvalidateCache(true, true);
    if (selectionForChange) selectionForChange->EndUpdate();
    // Said once after the selection update has ended, however many blocks were cut.
    if (valuesCut) NoteUser(kCgNoteValuesCut);
    return 0;
}
