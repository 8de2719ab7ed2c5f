// Sheet > Print Options…: how the sheet prints: its horizontal and vertical grid lines, the
// order of its pages (across, then down; or down, then across), and what prints: the whole
// sheet, its print range, or the selected cells, which become the print range.
#include "core/kernel/temp_ref.h"
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_dialog_texts.h"
#include "extensions/Spreadsheet/views/sp_print_handler.h"
#include "extensions/Spreadsheet/views/sp_selection.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The window's template, and its parts: the two grid boxes (tagged with the sheet's grid
// properties), the page order and the printed area (radio buttons in the place of texts).
constexpr uint32_t kSpPrintOptionsWindow = 0x0166B8F7;
constexpr uint32_t kPropPrintHorizontalGrid = 0x016451DA;
constexpr uint32_t kPropPrintVerticalGrid = 0x0164510A;
constexpr uint32_t kViewPageOrder = 0x0166B817;
constexpr uint32_t kViewPrintedArea = 0x0166B827;
constexpr uint32_t kPropHasPrintRange = 0x0164520A;

// The window's texts ('Str#' 881 of the module): its title, boxes, labels and buttons, the page
// orders and the printed areas (^0 the cells' address).
constexpr int16_t kPrintOptionTexts = 881;
constexpr TSpDialogText kPrintOptionLabels[] = {{0, 1},
                                                {kPropPrintHorizontalGrid, 2},
                                                {kPropPrintVerticalGrid, 3},
                                                {0x0166B847, 4},
                                                {0x0166B857, 5},
                                                {0x71014, 6},
                                                {0x71024, 7}};
constexpr int32_t kTextAcrossFirst = 8;
constexpr int32_t kTextDownFirst = 9;
constexpr int32_t kTextWholeSheet = 10;
constexpr int32_t kTextPrintRange = 11;
constexpr int32_t kTextSelectedCells = 12;
// The choices, from 1.
constexpr int32_t kChoiceAcrossFirst = 1;
constexpr int32_t kChoiceDownFirst = 2;
enum class TArea { kWholeSheet, kPrintRange, kSelectedCells };

std::u16string Text(int32_t entry) {
    CStr text;
    ResGetString(entry, kPrintOptionTexts, SpModuleDomain(), &text);
    return text.ToUTF16();
}

std::u16string AddressText(const T3DRange& range) {
    CStr address;
    CSpContents::RangeTitle(&range, 0, &address, 0, nullptr);
    return address.ToUTF16();
}

std::u16string WithAddress(int32_t entry, const T3DRange& range) {
    std::u16string text = Text(entry);
    const size_t at = text.find(u"^0");
    if (at != std::u16string::npos) text.replace(at, 2, AddressText(range));
    return text;
}

} // namespace

int32_t CSpSelection::OpenPrintOptions(TMessage* message) {
    CSpContents* sheet = Sheet();
    if (!sheet) return kStatusSpNothingSelected;
    if (message && message->IsQuery()) return 0;
    AddRef();
    TempRef<CSpSelection> hold(this);
    const uint32_t flags = sheet->SpreadsheetFlags();
    TRecord answers;
    const TValue horizontal(kTypeBoolean, (flags & kSpFlagPrintHorizontalGrid) ? 1u : 0u);
    const TValue vertical(kTypeBoolean, (flags & kSpFlagPrintVerticalGrid) ? 1u : 0u);
    answers.SetElement(kPropPrintHorizontalGrid, const_cast<TValue*>(&horizontal), true);
    answers.SetElement(kPropPrintVerticalGrid, const_cast<TValue*>(&vertical), true);
    std::vector<TModalChoice> choices(2);
    choices[0].tag = kViewPageOrder;
    choices[0].choices = {Text(kTextAcrossFirst), Text(kTextDownFirst)};
    choices[0].chosen = (flags & kSpFlagPagesDownFirst) ? kChoiceDownFirst : kChoiceAcrossFirst;
    choices[0].radio = true;
    // The printed area: the whole sheet, the print range when there is one, the selected cells
    // when they are cells of their own.
    std::vector<TArea> areas{TArea::kWholeSheet};
    choices[1].tag = kViewPrintedArea;
    choices[1].choices = {Text(kTextWholeSheet)};
    choices[1].radio = true;
    T3DRange range, selected;
    const bool ranged = sheet->PrintRangeCells(&range);
    if (ranged) {
        areas.push_back(TArea::kPrintRange);
        choices[1].choices.push_back(WithAddress(kTextPrintRange, range));
        choices[1].chosen = static_cast<int32_t>(areas.size());
    }
    BoundingRange(&selected, true);
    const bool cells =
        RangeCount() > 0 && selected.MakeProperRange() &&
        !(ranged && static_cast<T2DRange&>(selected) == static_cast<T2DRange&>(range));
    if (cells) {
        areas.push_back(TArea::kSelectedCells);
        choices[1].choices.push_back(WithAddress(kTextSelectedCells, selected));
    }
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        SetSpDialogTexts(window, kPrintOptionTexts, kPrintOptionLabels,
                         std::size(kPrintOptionLabels));
    };
    if (AskWithWindow(kSpPrintOptionsWindow, nullptr, this, &answers, &choices, &prepare) ==
        kModalCancelAnswer)
        return 0;
    for (const uint32_t tag : {kPropPrintHorizontalGrid, kPropPrintVerticalGrid}) {
        const TValue on(kTypeBoolean, RecordBoolean(&answers, tag) ? 1u : 0u);
        sheet->SetProperty(tag, &on, nullptr);
    }
    const bool down = choices[0].chosen == kChoiceDownFirst;
    if (((flags & kSpFlagPagesDownFirst) != 0) != down) {
        sheet->SetSpreadsheetFlag(kSpFlagPagesDownFirst, down);
        if (CSpPrintHandler* handler = CSpPrintHandler::Of(sheet)) handler->SetDownFirst(down);
    }
    const int32_t chosen = choices[1].chosen;
    const TArea area = chosen >= 1 && chosen <= static_cast<int32_t>(areas.size())
                           ? areas[static_cast<size_t>(chosen - 1)]
                           : TArea::kWholeSheet;
    if (area == TArea::kWholeSheet && ranged) {
        const TValue off(kTypeBoolean, 0u);
        sheet->SetProperty(kPropHasPrintRange, &off, nullptr);
    } else if (area == TArea::kSelectedCells) {
        sheet->StorePrintRange(&selected);
    }
    return 0;
}
