// Sheet > Fill Series…: the fill-series command of the selection in a window of its own: the
// direction, the kind of series, its step and limit, the date unit and a preview of the values
// the fill gives. OK fills the selection as one undo step.
#include "extensions/Spreadsheet/views/sp_fill_dialog.h"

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
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/views/sp_dialog_texts.h"
#include "extensions/Spreadsheet/views/sp_fill_down.h"
#include "extensions/Spreadsheet/views/sp_fill_down_command.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The window's template; its step and limit fields are tagged with the command's properties,
// and its direction, kind and unit pop-up menus stand in the place of texts of those tags.
constexpr uint32_t kSpFillSeriesWindow = 0x016808F7;
constexpr uint32_t kViewPreview = 0x016808B7;
// The window's texts ('Str#' 2100 of the module): the title, the labels and buttons, then the
// directions, the kinds and the units in the order of the tables below.
constexpr int16_t kFillSeriesTexts = 2100;
constexpr TSpDialogText kFillSeriesLabels[] = {{0, 1},          {0x01680857, 2}, {0x01680867, 3},
                                               {0x01680877, 4}, {0x01680887, 5}, {0x01680897, 6},
                                               {0x016808A7, 7}, {0x71014, 8},    {0x71024, 9}};
constexpr int32_t kTextFirstDirection = 10;
constexpr int32_t kTextFirstKind = 14;
constexpr int32_t kTextFirstUnit = 19;
// Values in the preview shown at most.
constexpr int32_t kPreviewShown = 12;

constexpr uint32_t kDirections[] = {kSpDirBottom, kSpDirRight, kSpDirTop, kSpDirLeft};
constexpr uint32_t kKinds[] = {kSpFillKindAutomatic, kSpFillKindAdd, kSpFillKindMultiply,
                               kSpFillKindDate, kSpFillKindCopy};
constexpr uint32_t kUnits[] = {kSpFillUnitDay,     kSpFillUnitWeek,  kSpFillUnitMonth,
                               kSpFillUnitQuarter, kSpFillUnitYear,  kSpFillUnitHour,
                               kSpFillUnitMinute,  kSpFillUnitSecond};

std::u16string FillText(int32_t entry) {
    CStr text;
    ResGetString(entry, kFillSeriesTexts, SpModuleDomain(), &text);
    return text.ToUTF16();
}

uint32_t FillCode(CSpFillDownCommand* command, uint32_t tag) {
    TValue value;
    if (command->GetProperty(tag, &value, nullptr, false) != 0 || value.IsEmpty()) return 0;
    return static_cast<uint32_t>(value.payload);
}

// A field's text for a value of the command: a number as the user types it, a text as it is.
std::u16string FillFieldText(CSpFillDownCommand* command, uint32_t tag) {
    TValue value;
    if (command->GetProperty(tag, &value, nullptr, false) != 0 || value.IsEmpty()) return {};
    if (value.Type() == kTypeDouble) {
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.15g", value.GetDouble());
        return std::u16string(digits, digits + std::strlen(digits));
    }
    TempRef<CStr> text(value.AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

// The number a field holds (blanks dropped, a comma read as the decimal point); false when it
// holds something else.
bool ReadFillNumber(const std::u16string& typed, double* out) {
    std::string plain;
    for (const char16_t c : typed) {
        if (c == u' ') continue;
        if (c > 0x7F) return false;
        plain.push_back(c == u',' ? '.' : static_cast<char>(c));
    }
    if (plain.empty()) return false;
    char* end = nullptr;
    const double number = std::strtod(plain.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(number)) return false;
    *out = number;
    return true;
}

int32_t FillIndexOf(const uint32_t* codes, size_t count, uint32_t code) {
    for (size_t i = 0; i < count; ++i)
        if (codes[i] == code) return static_cast<int32_t>(i);
    return -1;
}

// The preview's values, one a line, the first few only.
std::u16string FillPreviewText(const TValue& preview) {
    if (preview.IsEmpty()) return {};
    std::u16string out;
    const int32_t n = TValueList::CountOf(&preview);
    const auto* list = static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&preview));
    for (int32_t i = 1; i <= n && i <= kPreviewShown; ++i) {
        TempRef<TValue> element(list->NthElement(i));
        if (!element) continue;
        TempRef<CStr> text(element->AcquireStr());
        if (!out.empty()) out += u"\n";
        if (text) out += text->ToUTF16();
    }
    if (n > kPreviewShown) out += u"\n\u2026";
    return out;
}

// Gives the command a field's value: none when empty, else its number, else (when `text` is
// allowed) the text itself; anything else is refused.
void GiveField(CSpFillDownCommand* command, uint32_t tag, const std::u16string& typed, bool text) {
    double number = 0;
    if (typed.empty()) {
        const TValue none;
        command->SetProperty(tag, &none, nullptr);
    } else if (ReadFillNumber(typed, &number)) {
        const TValue value(kTypeDouble, &number, static_cast<int16_t>(sizeof number), false);
        command->SetProperty(tag, &value, nullptr);
    } else if (text) {
        TSafeObjPtr string(new CStr(typed.c_str()));
        const TValue value(string.Get(), kCStrClassTag);
        command->SetProperty(tag, &value, nullptr);
    } else {
        ThrowError(kArithNotANumber);
    }
}

} // namespace

void FillSeriesAnswers(CSpFillDownCommand* command, const TFillSeriesAnswers& answers) {
    if (!command) return;
    if (answers.direction) {
        const bool vertical = answers.direction == kSpDirBottom || answers.direction == kSpDirTop;
        const TValue way(kTypeEnumeration, answers.direction);
        command->SetProperty(vertical ? kPropSpFillVertical : kPropSpFillHorizontal, &way, nullptr);
    }
    if (answers.kind) {
        const TValue kind(kTypeEnumeration, answers.kind);
        command->SetProperty(kPropSpFillKind, &kind, nullptr);
    }
    if (answers.unit && FillCode(command, kPropSpFillUnit)) {
        const TValue unit(kTypeEnumeration, answers.unit);
        command->SetProperty(kPropSpFillUnit, &unit, nullptr);
    }
    // The step is a number; a limit is a number, or a text the series reads as a date or a time.
    GiveField(command, kPropSpFillStep, answers.step, false);
    GiveField(command, kPropSpFillLimit, answers.limit, true);
}

std::u16string FillSeriesPreview(CSpFillDownCommand* command, const TFillSeriesAnswers& answers) {
    if (!command) return {};
    try {
        FillSeriesAnswers(command, answers);
    } catch (CException* refusal) {
        refusal->Release();
        return {};
    }
    return FillPreviewText(command->Preview());
}

int32_t CSpSelection::OpenFillSeries(TMessage* message) {
    if (!Sheet() || RangeCount() != 1) return kStatusSpNothingSelected;
    // A single cell has nowhere to fill to: the item is greyed.
    T3DRange block;
    GetRange(1, &block);
    block.ValidateColRow();
    if (block.Width(kSpColumns) < 2 && block.Width(kSpRows) < 2) return kStatusSpNothingSelected;
    if (message && message->IsQuery()) return 0;
    AddRef();
    TempRef<CSpSelection> hold(this);
    TempRef<CSpFillDownCommand> command(new CSpFillDownCommand(this, 1));
    command->Setup();
    // The directions the selection has room for: two rows at least up and down, two columns
    // left and right.
    TValue ignored;
    const bool vertical = command->GetProperty(kPropSpFillVertical, &ignored, nullptr, false) == 0;
    const bool horizontal =
        command->GetProperty(kPropSpFillHorizontal, &ignored, nullptr, false) == 0;
    std::vector<uint32_t> directions;
    std::vector<TModalChoice> choices(3);
    for (size_t i = 0; i < std::size(kDirections); ++i) {
        const bool down = kDirections[i] == kSpDirBottom || kDirections[i] == kSpDirTop;
        if (down ? !vertical : !horizontal) continue;
        directions.push_back(kDirections[i]);
        choices[0].choices.push_back(FillText(kTextFirstDirection + static_cast<int32_t>(i)));
    }
    if (directions.empty()) return kStatusSpNothingSelected;
    choices[0].tag = kPropSpFillDirection;
    for (size_t i = 0; i < directions.size(); ++i)
        if (directions[i] == command->Direction()) choices[0].chosen = static_cast<int32_t>(i + 1);
    choices[1].tag = kPropSpFillKind;
    for (size_t i = 0; i < std::size(kKinds); ++i)
        choices[1].choices.push_back(FillText(kTextFirstKind + static_cast<int32_t>(i)));
    choices[1].chosen =
        FillIndexOf(kKinds, std::size(kKinds), FillCode(command.Get(), kPropSpFillKind)) + 1;
    if (choices[1].chosen < 1) choices[1].chosen = 1;
    choices[2].tag = kPropSpFillUnit;
    for (size_t i = 0; i < std::size(kUnits); ++i)
        choices[2].choices.push_back(FillText(kTextFirstUnit + static_cast<int32_t>(i)));
    choices[2].chosen =
        FillIndexOf(kUnits, std::size(kUnits), FillCode(command.Get(), kPropSpFillUnit)) + 1;
    if (choices[2].chosen < 1) choices[2].chosen = 1;

    TRecord answers;
    PutRecordField(&answers, kPropSpFillStep, FillFieldText(command.Get(), kPropSpFillStep));
    PutRecordField(&answers, kPropSpFillLimit, FillFieldText(command.Get(), kPropSpFillLimit));
    // What the window's fields and choices (each chosen from 1) stand for.
    const auto given = [&directions](int32_t direction, int32_t kind, int32_t unit,
                                     std::u16string step, std::u16string limit) {
        const auto pick = [](int32_t chosen, const uint32_t* codes, size_t count) {
            const int32_t at = chosen - 1;
            return at >= 0 && static_cast<size_t>(at) < count ? codes[at] : 0u;
        };
        TFillSeriesAnswers out;
        out.direction = pick(direction, directions.data(), directions.size());
        out.kind = pick(kind, kKinds, std::size(kKinds));
        out.unit = pick(unit, kUnits, std::size(kUnits));
        out.step = std::move(step);
        out.limit = std::move(limit);
        return out;
    };
    // The preview follows each change made in the window; while a field holds no value the
    // series can take, it shows nothing.
    CSpFillDownCommand* shown = command.Get();
    const auto follow = [shown, &given](CWindow* window) {
        const TFillSeriesAnswers now = given(
            ModalChoiceShown(window, kPropSpFillDirection),
            ModalChoiceShown(window, kPropSpFillKind), ModalChoiceShown(window, kPropSpFillUnit),
            ModalFieldText(window, kPropSpFillStep), ModalFieldText(window, kPropSpFillLimit));
        SetModalShownText(window, kViewPreview, FillSeriesPreview(shown, now));
    };
    AskUntilTaken(
        [&] {
            const std::u16string preview = FillPreviewText(command->Preview());
            const std::function<void(CWindow*)> prepare = [&preview, &follow](CWindow* window) {
                SetSpDialogTexts(window, kFillSeriesTexts, kFillSeriesLabels,
                                 std::size(kFillSeriesLabels));
                SetWindowPartText(window, kViewPreview, preview);
                SetModalChangeAction(window, follow);
            };
            return AskWithWindow(kSpFillSeriesWindow, nullptr, this, &answers, &choices,
                                 &prepare) != kModalCancelAnswer;
        },
        [&] {
            FillSeriesAnswers(command.Get(),
                              given(choices[0].chosen, choices[1].chosen, choices[2].chosen,
                                    RecordField(&answers, kPropSpFillStep),
                                    RecordField(&answers, kPropSpFillLimit)));
            command->Perform(nullptr, nullptr, 0, 0);
        });
    return 0;
}
