/*
 * Fills a modal window from a button's present properties and turns the answers back into property
 * changes. ReadButtonSetup takes a snapshot of the button, OpenButtonWindow spreads it over choice
 * lists and text fields, and on OK the same structure is rebuilt and given to ApplyButtonSetup.
 * That function reads the button again, refuses bad input first and then sends just the
 * differences through a setter. The setter decides how a change arrives: as a posted message
 * inside an undo group, or by a direct property call. The property tags serve as the keys
 * throughout, so a field, its answer and its change share one number.
 */
#include "extensions/Button/view/button_window.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/dialog_texts.h"
#include "desktop/windows/modal_window.h"
#include "extensions/Button/contents/button_contents.h"
#include "extensions/Button/module_entry.h"
#include "extensions/Button/selection/button_selection.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/views/windows/window.h"

#include <functional>
#include <iterator>
#include <vector>

namespace {

// The labels of the window and its buttons, by their view tags, with their entries in the
// window's string list (entry 1 is the window's title).
constexpr TDialogText kWindowTexts[] = {{0, 1},          {0x1D4D117, 2},
                                        {0x1D4D127, 3},  {0x1D4D137, 4},
                                        {0x1D4D147, 5},  {0x1D4D157, 6},
                                        {0x1D4D167, 7},  {0x1D4D177, 8},
                                        {0x71014, 9},    {0x71024, 10},
                                        {0x1D4D187, 26}, {0x1D4D197, 27},
                                        {0x1D4D1A7, 28}, {kPropBtFillContainer, 31}};
// Entry numbers of the first text of each choice list; the text for place i of a code table is the
// first entry plus i. The four layouters take 19 to 22 and the three alignments 23 to 25, so a
// code added to a table needs the later entries moved.
constexpr int32_t kTextFirstKind = 11;
constexpr int32_t kTextFirstStyle = 16;
constexpr int32_t kTextFirstLayouter = 19;
constexpr int32_t kTextFirstAlignment = 23;
constexpr int32_t kTextFirstValueType = 29;

// The order here is the order in the window and must match the string list: a choice is stored as
// a place in this table, not as a code.
constexpr int16_t kLayouters[] = {kBtLayouterAuto, kBtLayouterColumnsDown, kBtLayouterColumn,
                                  kBtLayouterRow};
constexpr uint32_t kAlignments[] = {kBtAlignLeft, kBtAlignCentre, kBtAlignRight};
constexpr uint32_t kValueTypes[] = {kValueTypeIndex, kValueTypeText};

// Gives empty text when the property cannot be read or is empty, so a caller cannot tell these
// cases apart. The TempRef gives the acquired string back on return.
std::u16string PropertyText(CButtonContents* button, uint32_t tag) {
    TValue value;
    if (button->GetProperty(tag, &value, nullptr, false) != 0 || value.IsEmpty()) return {};
    TempRef<CStr> text(value.AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

// 0 stands for "no code". ApplyButtonSetup leaves a property alone when its wanted code is 0.
uint32_t PropertyCode(CButtonContents* button, uint32_t tag) {
    TValue value;
    if (button->GetProperty(tag, &value, nullptr, false) != 0 || value.IsEmpty()) return 0;
    return static_cast<uint32_t>(value.GetEnumeration());
}

// The titles one a line, as a field of several lines holds them.
std::u16string TitleLines(CButtonContents* button) {
    // Titles count from 1. The separator goes before each title but the first, so "A" and "B" give
    // "A", CR LF, "B" with nothing after it. ApplyButtonSetup compares this text as a whole, so a
    // different separator would make unchanged titles look edited.
    std::u16string lines;
    for (int32_t n = 1; n <= button->TitleCount(); ++n) {
        CStr title;
        button->Title(n, &title);
        if (n > 1) lines += u"\r\n";
        lines += title.ToUTF16();
    }
    return lines;
}

void SetCode(const TButtonSetter& set, uint32_t tag, uint32_t code) {
    const TValue value(kTypeEnumeration, code);
    set(tag, value);
}

void SetText(const TButtonSetter& set, uint32_t tag, const std::u16string& text) {
    // The holder keeps the string until the function ends, so the object the value refers to
    // exists while the setter runs.
    TSafeObjPtr string(new CStr(text.c_str()));
    const TValue value(string.Get(), kCStrClassTag);
    set(tag, value);
}

std::u16string WindowText(int32_t entry) {
    CStr text;
    ResGetString(entry, kBtWindowStrings, BtModuleDomain(), &text);
    return text.ToUTF16();
}

// Builds one list and marks the current code by its place from 1. With the layouter
// kBtLayouterColumn the loop matches at i = 2, so chosen becomes 3 and the text shown is entry 19
// + 2 = 21. When no code matches, chosen keeps the initial value of TModalChoice.
template <typename Code>
TModalChoice Choice(uint32_t tag, const Code* codes, size_t count, int32_t firstText,
                    Code current) {
    TModalChoice choice;
    choice.tag = tag;
    for (size_t i = 0; i < count; ++i) {
        choice.choices.push_back(WindowText(firstText + static_cast<int32_t>(i)));
        if (codes[i] == current) choice.chosen = static_cast<int32_t>(i) + 1;
    }
    return choice;
}

// The reverse of Choice: place 3 gives codes[2]. A place below 1 or past the table gives 0, which
// ApplyButtonSetup takes as "leave as it is".
template <typename Code>
Code Chosen(const TModalChoice& choice, const Code* codes, size_t count) {
    const int32_t at = choice.chosen - 1;
    return at >= 0 && static_cast<size_t>(at) < count ? codes[at] : Code(0);
}

} // namespace

// Used both to fill the window and, in ApplyButtonSetup, as the state to compare with, so a field
// must be read here in the same form in which the window hands it back. A null button gives the
// default setup. The action, title and enabled formula texts are read just when the button has
// such a formula, and stay empty otherwise.
TButtonSetup ReadButtonSetup(CButtonContents* button) {
    TButtonSetup setup;
    if (!button) return setup;
    setup.kind = PropertyCode(button, kPropBtKind);
    setup.style = PropertyCode(button, kPropBtStyle);
    setup.layouter = button->LayouterId();
    setup.alignment = button->Alignment();
    setup.titles = TitleLines(button);
    if (button->ActionFormula() != 0) setup.action = PropertyText(button, kPropBtActionFormula);
    if (button->CommandName()) setup.command = button->CommandName()->ToUTF16();
    if (button->TitleFormula() != 0) setup.titleFormula = PropertyText(button, kPropBtTitleFormula);
    if (button->EnabledFormula() != 0)
        setup.enabledFormula = PropertyText(button, kPropBtEnabledFormula);
    setup.valueType = PropertyCode(button, kPropBtValueType);
    setup.fill = button->FillsContainer();
    return setup;
}

void ApplyButtonSetup(CButtonContents* button, const TButtonSetup& wanted,
                      const TButtonSetter& set) {
    if (!button) return;
    // Taken once, before the first call of the setter. The comparisons below are therefore with
    // the button as it was, even where the setter has already changed it.
    const TButtonSetup had = ReadButtonSetup(button);
    // A command that is not there is refused before anything changes.
    if (wanted.action.empty() && !wanted.command.empty() &&
        !button->HasCommandNamed(CStr(wanted.command.c_str())))
        ThrowError(kStatusBtNoCommand);
    // So is a formula that would not compile.
    if (wanted.action != had.action) button->CheckFormulaText(kBtPartAction, wanted.action);
    if (wanted.titleFormula != had.titleFormula)
        button->CheckFormulaText(kBtPartTitle, wanted.titleFormula);
    if (wanted.enabledFormula != had.enabledFormula)
        button->CheckFormulaText(kBtPartEnabled, wanted.enabledFormula);
    // A code of 0 means that nothing was chosen, and the kind stays.
    if (wanted.kind && wanted.kind != had.kind) SetCode(set, kPropBtKind, wanted.kind);
    if (wanted.style && wanted.style != had.style) SetCode(set, kPropBtStyle, wanted.style);
    // Titles typed again as they stand would only drop a title formula.
    if (!wanted.titleFormula.empty()) {
        // The formula gives the titles.
        if (wanted.titleFormula != had.titleFormula) {
            // The titles as they stand are given first, so that undo brings them back with the
            // formula's removal: what a formula computes is not itself a step of undo.
            SetText(set, kPropBtTitleText, had.titles);
            SetText(set, kPropBtTitleFormula, wanted.titleFormula);
        }
    } else if (wanted.titles != had.titles || !had.titleFormula.empty()) {
        // Titles typed by hand take the formula's place; an emptied formula leaves its titles.
        SetText(set, kPropBtTitleText, wanted.titles);
    }
    // As with the codes, 0 means no choice was made.
    if (wanted.layouter && wanted.layouter != had.layouter) {
        // The id is signed. Going through uint16_t keeps its sign out of the upper half: -1 is
        // passed as 0x0000FFFF, not as 0xFFFFFFFF.
        const TValue id(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(wanted.layouter)));
        set(kPropBtLayouter, id);
    }
    // The kind the button will have after this call. had.kind alone would be the old one if the
    // kind was changed above. The table is indexed from 0 while kBtKindRadio counts from 1, hence
    // the - 1; for that kind a chosen alignment is dropped.
    const uint32_t kind = wanted.kind ? wanted.kind : had.kind;
    if (wanted.alignment && wanted.alignment != had.alignment &&
        kind != kBtKindCodes[kBtKindRadio - 1])
        SetCode(set, kPropBtAlignment, wanted.alignment);
    // With an action formula given, the command field is ignored, even if it was edited too.
    // Otherwise the live test of ActionFormula matters: if the action text was emptied and the
    // command was and stays empty, the command texts are equal, and just this test sends the empty
    // command that takes the formula away.
    if (!wanted.action.empty()) {
        if (wanted.action != had.action) SetText(set, kPropBtActionFormula, wanted.action);
    } else if (wanted.command != had.command || button->ActionFormula() != 0) {
        // Setting the command also takes an action formula away; an empty one removes it.
        SetText(set, kPropBtCommandName, wanted.command);
    }
    // An empty enabled formula removes it, and the button is enabled again.
    if (wanted.enabledFormula != had.enabledFormula)
        SetText(set, kPropBtEnabledFormula, wanted.enabledFormula);
    if (wanted.valueType && wanted.valueType != had.valueType)
        SetCode(set, kPropBtValueType, wanted.valueType);
    // A boolean has no "not chosen" state, so it is compared directly.
    if (wanted.fill != had.fill) {
        const TValue fill(kTypeBoolean, uintptr_t(wanted.fill));
        set(kPropBtFillContainer, fill);
    }
}

// The setter here writes each property straight into the button, with no message and no undo
// group.
void ApplyButtonSetup(CButtonContents* button, const TButtonSetup& wanted) {
    ApplyButtonSetup(button, wanted, [button](uint32_t tag, const TValue& value) {
        button->SetProperty(tag, &value, nullptr);
    });
}

// Returns 0 whether the window was taken, cancelled or could not be opened for want of a button,
// so the result does not tell a caller if something changed.
int32_t OpenButtonWindow(CButtonSelection* selection) {
    CButtonContents* button = selection ? selection->Button() : nullptr;
    if (!button) return 0;
    // Both objects are held while the modal window is open. Each AddRef pairs with the release by
    // its TempRef, on a throw as well, so the lambdas below can use the bare pointers.
    selection->AddRef();
    TempRef<CButtonSelection> holdSelection(selection);
    button->AddRef();
    TempRef<CButtonContents> holdButton(button);
    const TButtonSetup had = ReadButtonSetup(button);
    std::vector<TModalChoice> choices;
    // The order of these calls is fixed by the answers: choices[0] to choices[4] are read back as
    // kind, style, layouter, alignment and value type.
    choices.push_back(
        Choice(kPropBtKind, kBtKindCodes, std::size(kBtKindCodes), kTextFirstKind, had.kind));
    choices.push_back(
        Choice(kPropBtStyle, kBtStyleCodes, std::size(kBtStyleCodes), kTextFirstStyle, had.style));
    choices.push_back(Choice(kPropBtLayouter, kLayouters, std::size(kLayouters), kTextFirstLayouter,
                             had.layouter));
    choices.push_back(Choice(kPropBtAlignment, kAlignments, std::size(kAlignments),
                             kTextFirstAlignment, had.alignment));
    choices.push_back(Choice(kPropBtValueType, kValueTypes, std::size(kValueTypes),
                             kTextFirstValueType, had.valueType));
    // The record and the choices live outside the asking loop and are captured by reference. What
    // was typed is therefore still there when the window is asked again.
    TRecord answers;
    PutRecordField(&answers, kPropBtTitleText, had.titles);
    PutRecordField(&answers, kPropBtCommandName, had.command);
    PutRecordField(&answers, kPropBtActionFormula, had.action);
    PutRecordField(&answers, kPropBtTitleFormula, had.titleFormula);
    PutRecordField(&answers, kPropBtEnabledFormula, had.enabledFormula);
    PutRecordBoolean(&answers, kPropBtFillContainer, had.fill);
    // Runs on the window to set its texts. The titles field must take several lines, because
    // TitleLines separates titles with CR LF.
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        SetDialogTexts(window, kBtWindowStrings, BtModuleDomain(), kWindowTexts,
                       std::size(kWindowTexts));
        SetModalMultiLineField(window, kPropBtTitleText);
    };
    // A refused setup (a command name that does not exist) is told and asked again as typed.
    AskUntilTaken(
        [&] {
            return AskWithWindow(kBtWindowTemplate, nullptr, selection, &answers, &choices,
                                 &prepare) != kModalCancelAnswer;
        },
        [&] {
            // Builds a fresh setup from the answers on each try. The refusals in ApplyButtonSetup
            // are thrown before its first change, so after one of them the next try starts from an
            // untouched button.
            TButtonSetup wanted;
            wanted.kind = Chosen(choices[0], kBtKindCodes, std::size(kBtKindCodes));
            wanted.style = Chosen(choices[1], kBtStyleCodes, std::size(kBtStyleCodes));
            wanted.layouter = Chosen(choices[2], kLayouters, std::size(kLayouters));
            wanted.alignment = Chosen(choices[3], kAlignments, std::size(kAlignments));
            wanted.titles = RecordField(&answers, kPropBtTitleText);
            wanted.command = RecordField(&answers, kPropBtCommandName);
            wanted.action = RecordField(&answers, kPropBtActionFormula);
            wanted.titleFormula = RecordField(&answers, kPropBtTitleFormula);
            wanted.enabledFormula = RecordField(&answers, kPropBtEnabledFormula);
            wanted.valueType = Chosen(choices[4], kValueTypes, std::size(kValueTypes));
            wanted.fill = RecordBoolean(&answers, kPropBtFillContainer);
            // Each change goes to the button as a posted message, all of them in one undo
            // group: Edit > Undo takes the whole setup back.
            CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
            // Without an application or its dispatcher there is nobody to post to, so the
            // properties are set directly and no undo group is opened.
            if (!dispatcher) {
                ApplyButtonSetup(button, wanted);
                return;
            }
            // Must be in scope while ApplyButtonSetup runs: the changes posted during its life are
            // what the one undo step covers.
            TUndoGroup group;
            ApplyButtonSetup(button, wanted, [button](uint32_t tag, const TValue& value) {
                button->PostRecordedChange(tag, value);
            });
        });
    return 0;
}
