// Sheet > Sort…: the sort of the selected range in a window of its own: rows or columns, up to
// three keys each ascending or descending, how lines are grouped, and whether the cells'
// formatting and the references to them go along. OK sorts as one undo step.
#include "extensions/Spreadsheet/views/sp_sort_dialog.h"

#include "components/commands/command.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/parser/sp_ref_text.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_dialog_texts.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "runtime/application/application.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The window's template and its parts: the direction (radio buttons in the place of a text),
// the three key fields with their order pop-ups, the grouping pop-up with its lines field, and
// the two boxes, tagged with the sort message's own elements.
constexpr uint32_t kSpSortWindow = 0x01680AF7;
constexpr uint32_t kViewSortDirection = 0x01680967;
constexpr uint32_t kViewSortKeys[kSortMaxKeys] = {0x01680987, 0x016809B7, 0x016809E7};
constexpr uint32_t kViewSortOrders[kSortMaxKeys] = {0x01680997, 0x016809C7, 0x016809F7};
constexpr uint32_t kViewSortGrouping = 0x01680A17;
constexpr uint32_t kViewSortLines = 0x01680A37;
constexpr uint32_t kElemSortReferencesFollow = 0x016688B7;
constexpr uint32_t kElemSortGrouping = 0x01668837;
constexpr uint32_t kElemSortLinesPerGroup = 0x01668847;
constexpr uint32_t kElemSortGroupStyle = 0x01668857;
// The window's texts ('Str#' 2170 of the module): the title, the labels, boxes and buttons,
// then the directions, the orders and the groupings in the order of their choices.
constexpr int16_t kSortTexts = 2170;
constexpr TSpDialogText kSortLabels[] = {{0, 1},
                                         {0x01680957, 2},
                                         {0x01680977, 3},
                                         {0x016809A7, 4},
                                         {0x016809D7, 5},
                                         {0x01680A07, 6},
                                         {0x01680A27, 7},
                                         {kElemSortMovesStyles, 8},
                                         {kElemSortReferencesFollow, 9},
                                         {0x71014, 10},
                                         {0x71024, 11}};
constexpr int32_t kTextRows = 12;
constexpr int32_t kTextAscending = 14;
constexpr int32_t kTextGroupByLines = 16;
// The choices, from 1.
constexpr int32_t kChoiceColumns = 2;
constexpr int32_t kChoiceDescending = 2;
constexpr int32_t kChoiceFilledCells = 2;
constexpr int32_t kChoiceStyledCells = 3;

std::u16string SortText(int32_t entry) {
    CStr text;
    ResGetString(entry, kSortTexts, SpModuleDomain(), &text);
    return text.ToUTF16();
}

std::u16string Trimmed(const std::u16string& typed) {
    const size_t first = typed.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    return typed.substr(first, typed.find_last_not_of(u' ') - first + 1);
}

bool AllOf(const std::u16string& text, bool (*is)(char16_t)) {
    if (text.empty()) return false;
    for (const char16_t c : text)
        if (!is(c)) return false;
    return true;
}
bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A key as the sheet reads it: a column's letters alone name that column's cell in the range's
// first row, a row's number alone the first column's cell in that row (in A1 notation), both on
// the range's plane; any other text is a reference of its own.
std::u16string KeyReference(CSpContents* sheet, const T3DRange& range, const std::u16string& key) {
    if (sheet->RCNotation()) return key;
    T3DCoords cell{range.colStart, range.rowStart, range.planeStart};
    if (AllOf(key, IsLetter)) {
        const int32_t column = SpColumnNumber(key);
        if (column < 1) return key;
        cell.col = static_cast<int16_t>(column);
    } else if (AllOf(key, IsDigit)) {
        int32_t row = 0;
        for (const char16_t c : key) {
            row = row * 10 + (c - u'0');
            if (row > kSpLastLine) return key;
        }
        if (row < 1) return key;
        cell.row = static_cast<int16_t>(row);
    } else {
        return key;
    }
    CStr title;
    CSpContents::CellTitle(&cell, 0, &title, 0, nullptr);
    return title.ToUTF16();
}

// The lines per group typed: a whole number, kept inside 16 bits so that the sort itself
// refuses what lies outside its range.
int16_t LinesPerGroup(const std::u16string& typed) {
    const std::u16string text = Trimmed(typed);
    if (text.empty()) return 1;
    if (!AllOf(text, IsDigit)) ThrowError(kArithNotANumber);
    int32_t lines = 0;
    for (const char16_t c : text) {
        lines = lines * 10 + (c - u'0');
        if (lines > kSpLastLine) return kSpLastLine + 1;
    }
    return static_cast<int16_t>(lines);
}

// The way lines are grouped and the lines per group that the last sort used (the program's
// defaults before the first), kept in the user's preferences.
uint32_t KeptGrouping(int16_t* lines) {
    uint32_t grouping = kSortGroupLines;
    *lines = 1;
    CPropertyDict* prefs = gApplication ? gApplication->UIPreferences() : nullptr;
    if (!prefs) return grouping;
    TValue stored;
    if (prefs->GetDictProperty(kElemSortGrouping, &stored) == 0 && !stored.IsEmpty())
        grouping = static_cast<uint32_t>(stored.payload);
    TValue count;
    if (prefs->GetDictProperty(kElemSortLinesPerGroup, &count) == 0 && !count.IsEmpty())
        *lines = std::clamp<int16_t>(count.GetInt16(), 1, kSpLastLine);
    return grouping;
}

void KeepGrouping(uint32_t grouping, int16_t lines) {
    CPropertyDict* prefs = gApplication ? gApplication->UIPreferences() : nullptr;
    if (!prefs) return;
    const TValue kept(kTypeEnumeration, grouping);
    prefs->SetDictProperty(kElemSortGrouping, &kept);
    const TValue count(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(lines)));
    prefs->SetDictProperty(kElemSortLinesPerGroup, &count);
}

} // namespace

void SortWithAnswers(CSpSelection* selection, const TSortAnswers& answers) {
    CSpContents* sheet = selection ? selection->Sheet() : nullptr;
    if (!sheet || selection->RangeCount() != 1) ThrowError(kStatusSpBadTarget);
    T3DRange range;
    selection->GetRange(1, &range);
    range.ValidateColRow();
    TMessage sort(kMsgSpSortArea, nullptr);
    const uint32_t direction = answers.columns ? kSortColumns : kSortRows;
    const TValue directionValue(kTypeEnumeration, direction);
    sort.SetElement(kElemSortDirection, const_cast<TValue*>(&directionValue), true);
    const uint32_t grouping = answers.groupsAtFilledCells ? kSortGroupEmpty
                              : answers.groupsAtStyle     ? kSortGroupStyle
                                                          : kSortGroupLines;
    const TValue groupingValue(kTypeEnumeration, grouping);
    sort.SetElement(kElemSortGrouping, const_cast<TValue*>(&groupingValue), true);
    const int16_t lines =
        grouping == kSortGroupLines ? LinesPerGroup(answers.linesPerGroup) : int16_t{1};
    const TValue count(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(lines)));
    sort.SetElement(kElemSortLinesPerGroup, const_cast<TValue*>(&count), true);
    for (const uint32_t moves :
         {kElemSortMovesStyles, kElemSortMovesBackgrounds, kElemSortMovesBorders})
        PutRecordBoolean(&sort, moves, answers.formattingMoves);
    PutRecordBoolean(&sort, kElemSortReferencesFollow, answers.referencesFollow);
    // The keys given, in their order; keys left empty are passed over. Without any, the first
    // line across the range is the key, in the first key's order.
    TValueList keys(false);
    for (int k = 0; k < kSortMaxKeys; ++k) {
        const std::u16string key = Trimmed(answers.keys[k]);
        if (key.empty()) continue;
        TRecord record(kTypeRecord);
        TSafeObjPtr text(new CStr(KeyReference(sheet, range, key).c_str()));
        TValue reference(text.Get(), kCStrClassTag);
        record.AddElement(kElemSortKey, &reference, true);
        const TValue order(kTypeEnumeration, answers.descending[k] ? kSortDescending : 0u);
        record.AddElement(kElemSortOrder, const_cast<TValue*>(&order), true);
        keys.AddElement(&record, true);
    }
    int16_t firstKey = answers.columns ? range.rowStart : range.colStart;
    if (TValueList::CountOf(&keys) > 0) {
        sort.SetElement(kElemSortKeys, &keys, true);
        firstKey = CSortSpUnDoer::FirstKeyLine(direction, &keys);
    } else {
        const TValue order(kTypeEnumeration, answers.descending[0] ? kSortDescending : 0u);
        sort.SetElement(kElemPerformParameter, const_cast<TValue*>(&order), true);
    }
    if (grouping == kSortGroupStyle && firstKey > 0) {
        // The groups begin at the cells in the text style of the first key's cell in the
        // range's first line (a cell without a style of its own gives none: the sort refuses).
        T3DCoords cell{firstKey, range.rowStart, range.planeStart};
        if (answers.columns) cell = T3DCoords{range.colStart, firstKey, range.planeStart};
        const TValue style(kTypeInt16,
                           static_cast<uintptr_t>(static_cast<uint16_t>(
                               std::max<int16_t>(sheet->CellStyleOf(cell).charStyle, 0))));
        sort.SetElement(kElemSortGroupStyle, const_cast<TValue*>(&style), true);
    }
    const auto status = static_cast<int32_t>(selection->Message(&sort));
    if (status < 0) ThrowError(status);
    KeepGrouping(grouping, lines);
}

int32_t CSpSelection::OpenSort(TMessage* message) {
    CSpContents* sheet = Sheet();
    if (!sheet || RangeCount() != 1) return kStatusSpNothingSelected;
    if (message && message->IsQuery()) return 0;
    AddRef();
    TempRef<CSpSelection> hold(this);
    T3DRange range;
    GetRange(1, &range);
    range.ValidateColRow();
    // The first key offered is the range's first column.
    CStr first;
    if (sheet->RCNotation()) {
        const T3DCoords cell{range.colStart, range.rowStart, range.planeStart};
        CSpContents::CellTitle(&cell, kTitleAbsoluteColumn | kTitleAbsoluteRow, &first,
                               kTitleNotationRC, nullptr);
    } else {
        CSpContents::ColumnRowTitle(range.colStart, &first, false, false);
    }
    TRecord record;
    PutRecordField(&record, kViewSortKeys[0], first.ToUTF16());
    PutRecordField(&record, kViewSortKeys[1], {});
    PutRecordField(&record, kViewSortKeys[2], {});
    int16_t keptLines = 1;
    const uint32_t keptGrouping = KeptGrouping(&keptLines);
    PutRecordField(&record, kViewSortLines, DecimalFieldText(keptLines));
    PutRecordBoolean(&record, kElemSortMovesStyles, true);
    PutRecordBoolean(&record, kElemSortReferencesFollow, false);
    std::vector<TModalChoice> choices(2 + kSortMaxKeys);
    choices[0].tag = kViewSortDirection;
    choices[0].choices = {SortText(kTextRows), SortText(kTextRows + 1)};
    choices[0].radio = true;
    for (int k = 0; k < kSortMaxKeys; ++k) {
        choices[1 + k].tag = kViewSortOrders[k];
        choices[1 + k].choices = {SortText(kTextAscending), SortText(kTextAscending + 1)};
    }
    TModalChoice& grouping = choices[1 + kSortMaxKeys];
    grouping.tag = kViewSortGrouping;
    grouping.choices = {SortText(kTextGroupByLines), SortText(kTextGroupByLines + 1),
                        SortText(kTextGroupByLines + 2)};
    grouping.chosen = keptGrouping == kSortGroupEmpty   ? kChoiceFilledCells
                      : keptGrouping == kSortGroupStyle ? kChoiceStyledCells
                                                        : 1;
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        SetSpDialogTexts(window, kSortTexts, kSortLabels, std::size(kSortLabels));
    };
    AskUntilTaken(
        [&] {
            return AskWithWindow(kSpSortWindow, nullptr, this, &record, &choices, &prepare) !=
                   kModalCancelAnswer;
        },
        [&] {
            TSortAnswers answers;
            answers.columns = choices[0].chosen == kChoiceColumns;
            for (int k = 0; k < kSortMaxKeys; ++k) {
                answers.keys[k] = RecordField(&record, kViewSortKeys[k]);
                answers.descending[k] = choices[1 + k].chosen == kChoiceDescending;
            }
            answers.groupsAtFilledCells = grouping.chosen == kChoiceFilledCells;
            answers.groupsAtStyle = grouping.chosen == kChoiceStyledCells;
            answers.linesPerGroup = RecordField(&record, kViewSortLines);
            answers.formattingMoves = RecordBoolean(&record, kElemSortMovesStyles);
            answers.referencesFollow = RecordBoolean(&record, kElemSortReferencesFollow);
            SortWithAnswers(this, answers);
        });
    return 0;
}
