#include "desktop/windows/colours_window.h"

#include "components/commands/prop_command.h"
#include "components/styles/color_edits.h"
#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/dialog_texts.h"
#include "desktop/windows/modal_window.h"
#include "product/mivo_app.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The windows' texts.
constexpr int16_t kColourTexts = 2402;
constexpr int32_t kTextColoursTitle = 1;
constexpr int32_t kTextColoursPrompt = 2;
constexpr int32_t kTextColourTitle = 8;
constexpr int32_t kTextFirstKind = 11;
constexpr int32_t kTextSpotEntry = 19;
constexpr int32_t kTextProcessEntry = 20;
constexpr int32_t kTextOverprint = 18;
// The colours window: its prompt, the buttons (tag, text) and their answers (Close cancels).
constexpr uint32_t kViewColoursPrompt = 0x17D4907;
constexpr TDialogText kColoursButtons[] = {
    {0x17D4917, 3}, {0x17D4927, 4}, {0x17D4937, 5}, {0x17D4947, 6}, {0x17D4957, 7}};
constexpr int32_t kAnswerNew = 3;
constexpr int32_t kAnswerEdit = 4;
constexpr int32_t kAnswerDelete = 5;
constexpr int32_t kAnswerFill = 6;
// The colour window: the labels, the name field, the kind (a pop-up), the four amounts in
// percent and the overprint box.
constexpr TDialogText kColourLabels[] = {{0x17D4967, 9},  {0x17D4977, 10}, {0x17D4987, 14},
                                         {0x17D4997, 15}, {0x17D49A7, 16}, {0x17D49B7, 17}};
constexpr uint32_t kViewName = 0x17D49C7;
constexpr uint32_t kViewKind = 0x17D49D7;
constexpr uint32_t kViewAmounts[] = {0x17D49E7, 0x17D49F7, 0x17D4A07, 0x17D4A17};
constexpr uint32_t kViewOverprint = 0x17D4A27;
// The kinds the pop-up offers, in its order.
enum : int32_t { kChoiceCMYK = 1, kChoiceRGB = 2, kChoiceSpot = 3 };
constexpr int32_t kKindChoices = 3;
// How often a colour the user's values cannot make is asked again before it is given up.
constexpr int32_t kMostAsks = 8;
constexpr double kFullAmount = 100;
constexpr double kComponentFull = 65535;

std::u16string Text(int32_t entry) {
    CStr text;
    ResGetString(entry, kColourTexts, nullptr, &text);
    return text.ToUTF16();
}

void TellStatus(int32_t status) {
    try {
        ThrowError(status);
    } catch (CException* e) {
        TellUser(e);
    }
}

// An amount typed in percent: a number from 0 to 100, else -1.
double AmountOf(const std::u16string& text) {
    double n = 0;
    if (!TypedDecimal(text, &n) || n < 0 || n > kFullAmount) return -1;
    return n;
}

std::u16string AmountText(uint16_t component) {
    return DecimalFieldText(component * kFullAmount / kComponentFull);
}

uint16_t ComponentOf(double percent) {
    return static_cast<uint16_t>(std::lround(percent * kComponentFull / kFullAmount));
}

// Asks the user for a colour, starting from the draft; false when the user cancels.
bool AskColour(TColorDraft* draft) {
    TRecord answers;
    PutRecordField(&answers, kViewName, draft->name);
    const bool rgb = draft->color.kind == kColorRGB;
    for (int i = 0; i < 4; ++i)
        PutRecordField(&answers, kViewAmounts[i],
                       rgb && i == 3 ? u"0" : AmountText(draft->color.components[i]));
    PutRecordBoolean(&answers, kViewOverprint, draft->overprint);
    std::vector<TModalChoice> choices(1);
    choices[0].tag = kViewKind;
    for (int32_t k = 0; k < kKindChoices; ++k)
        choices[0].choices.push_back(Text(kTextFirstKind + k));
    choices[0].chosen = draft->kind == kDocuColorSpot ? kChoiceSpot
                        : rgb                         ? kChoiceRGB
                                                      : kChoiceCMYK;
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        window->SetTitle(CStr(Text(kTextColourTitle).c_str()));
        SetDialogTexts(window, kColourTexts, nullptr, kColourLabels, std::size(kColourLabels));
        const TDialogText overprint[] = {{kViewOverprint, kTextOverprint}};
        SetDialogTexts(window, kColourTexts, nullptr, overprint, 1);
    };
    for (int32_t asked = 1;; ++asked) {
        if (AskWithWindow(kDocumentColourWindow, nullptr, nullptr, &answers, &choices, &prepare) ==
            kModalCancelAnswer)
            return false;
        TColorDraft made;
        made.name = RecordField(&answers, kViewName);
        const int32_t kind = choices[0].chosen;
        made.kind = kind == kChoiceSpot ? kDocuColorSpot : kDocuColorProcess;
        made.color = TDirectColor(kind == kChoiceRGB ? kColorRGB : kColorCMYK, 0);
        made.overprint = RecordBoolean(&answers, kViewOverprint);
        bool sound = !made.name.empty();
        for (int i = 0; i < (kind == kChoiceRGB ? 3 : 4); ++i) {
            const double amount = AmountOf(RecordField(&answers, kViewAmounts[i]));
            if (amount < 0) sound = false;
            made.color.components[i] = ComponentOf(amount < 0 ? 0 : amount);
        }
        if (sound) {
            *draft = made;
            return true;
        }
        if (asked >= kMostAsks) return false;
        TellStatus(kStatusBadParameter);
    }
}

// The colours the window lists: every colour of the list but groups and those deleted while
// still in use, in the list's order.
std::vector<int32_t> ListedColours(CColorList* colors) {
    std::vector<int32_t> listed;
    for (int32_t i = 1; colors->Elements() && i <= colors->Elements()->Count(); ++i) {
        if (!colors->Elements()->ElementValid(i)) continue;
        CDocuColor* colour = colors->ColorAt(i);
        if (!colour || colour->ColorKind() == kDocuColorGroup ||
            (colour->StyleFlags() & kColorDeletedInUse))
            continue;
        listed.push_back(i);
    }
    return listed;
}

std::u16string EntryOf(CColorList* colors, int32_t index) {
    CStr name;
    colors->ColorName(static_cast<int16_t>(index), &name);
    CDocuColor* colour = colors->ColorAt(index);
    const int16_t kind = colour ? colour->ColorKind() : kDocuColorProcess;
    if (kind != kDocuColorSpot && kind != kDocuColorProcess) return name.ToUTF16();
    CStr entry(Text(kind == kDocuColorSpot ? kTextSpotEntry : kTextProcessEntry).c_str());
    entry.ReplaceParam(&name, 0);
    return entry.ToUTF16();
}

// The selected objects of the front window take the colour as their fill, through the
// selection's undo (one step of Edit > Undo).
void FillSelection(int32_t index) {
    TempRef<CPropCommand> fill(
        new CPropCommand(0, 0, &gModelessSelTargeteer, nullptr, kFillPropColor, 0));
    const TValue colour(kTypeColorRef, static_cast<uintptr_t>(index));
    fill->Setup(nullptr, 0); // finds the selection
    fill->SendValue(nullptr, &colour, true, true);
}

void ShowDocumentColours(CMivoDocument* document) {
    CColorList* colors = document ? document->ColorList() : nullptr;
    if (!colors) return;
    TempRef<CColorList> held(colors);
    colors->AddRef();
    int32_t chosen = 1;
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        window->SetTitle(CStr(Text(kTextColoursTitle).c_str()));
        const TDialogText prompt[] = {{kViewColoursPrompt, kTextColoursPrompt}};
        SetDialogTexts(window, kColourTexts, nullptr, prompt, 1);
        SetDialogTexts(window, kColourTexts, nullptr, kColoursButtons, std::size(kColoursButtons));
    };
    for (;;) {
        const std::vector<int32_t> listed = ListedColours(colors);
        std::vector<std::u16string> entries;
        for (const int32_t index : listed)
            entries.push_back(EntryOf(colors, index));
        if (chosen > static_cast<int32_t>(listed.size()))
            chosen = static_cast<int32_t>(listed.size());
        const int32_t answer =
            AskChoiceWithWindow(kDocumentColoursWindow, nullptr, entries, &chosen, prepare);
        const int32_t index = chosen >= 1 && chosen <= static_cast<int32_t>(listed.size())
                                  ? listed[static_cast<size_t>(chosen - 1)]
                                  : 0;
        try {
            if (answer == kAnswerNew) {
                TColorDraft draft;
                draft.kind = kDocuColorProcess;
                if (!AskColour(&draft)) continue;
                const int32_t made = CreateUserColor(colors, draft);
                if (made < 0) ThrowError(made);
                const std::vector<int32_t> now = ListedColours(colors);
                for (size_t i = 0; i < now.size(); ++i)
                    if (now[i] == made) chosen = static_cast<int32_t>(i + 1);
            } else if (answer == kAnswerEdit && index > 0) {
                TColorDraft draft;
                if (!ReadColorDraft(colors, index, &draft)) continue;
                // The standard colours are refused before anything is asked.
                CDocuColor* colour = colors->ColorAt(index);
                if ((colour->ColorKind() != kDocuColorProcess &&
                     colour->ColorKind() != kDocuColorSpot) ||
                    (colour->StyleFlags() & (kStyleLocked | kStyleProtectedDefault)))
                    ThrowError(kStatusDefaultStyle);
                if (!AskColour(&draft)) continue;
                if (const int32_t status = ChangeUserColor(colors, index, draft); status != 0)
                    ThrowError(status);
            } else if (answer == kAnswerDelete && index > 0) {
                if (const int32_t status = DeleteUserColor(colors, index); status != 0)
                    ThrowError(status);
            } else if (answer == kAnswerFill && index > 0) {
                // The window has closed: the front window's selection takes the colour.
                FillSelection(index);
                return;
            } else if (answer != kAnswerEdit && answer != kAnswerDelete && answer != kAnswerFill) {
                return;
            }
        } catch (CException* e) {
            // A cancellation ends the visit; a refusal is told and the window comes back.
            if (e->IsA(kCCancelExceptionClassTag)) throw;
            TellUser(e);
        }
    }
}

uintptr_t ShowDocumentColoursMessage(CObject*, TMessage* message) {
    CDocument* document = CDocument::TargetDocument();
    if (!CObject::IsA(document, kCMivoDocumentClassTag) ||
        !static_cast<CMivoDocument*>(document)->ColorList())
        return static_cast<uint32_t>(kStatusNotAvailable);
    if (!message || message->IsQuery()) return 0;
    TempRef<CDocument> hold(document);
    document->AddRef();
    ShowDocumentColours(static_cast<CMivoDocument*>(document));
    return 0;
}

} // namespace

void InstallDocumentColoursWindow() {
    CObject::RegisterMessageMethod(&CMivoApp::sClass, kMsgShowDocumentColours,
                                   &ShowDocumentColoursMessage);
}
