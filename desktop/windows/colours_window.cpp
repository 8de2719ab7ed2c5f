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
constexpr int32_t kTextLabKind = 22;
constexpr int32_t kTextNoGroup = 24;
constexpr int32_t kTextGroupEntry = 25;
constexpr int32_t kTextGroupTitle = 26;
// The colours window: its prompt, the buttons (tag, text) and their answers (Close cancels).
constexpr uint32_t kViewColoursPrompt = 0x17D4907;
constexpr TDialogText kColoursButtons[] = {{0x17D4917, 3}, {0x17D4A37, 21}, {0x17D4927, 4},
                                           {0x17D4937, 5}, {0x17D4947, 6},  {0x17D4957, 7},
                                           {0x17D4A87, 27}};
constexpr int32_t kAnswerNew = 3;
constexpr int32_t kAnswerEdit = 4;
constexpr int32_t kAnswerDelete = 5;
constexpr int32_t kAnswerFill = 6;
constexpr int32_t kAnswerNewGroup = 7;
constexpr int32_t kAnswerCollect = 8;
// How a group's members stand under it in the list.
constexpr char16_t kMemberIndent[] = u"    ";
// The colour window: the labels, the name field, the kind (a pop-up), the four amounts in
// percent and the overprint box.
constexpr TDialogText kColourLabels[] = {{0x17D4967, 9},  {0x17D4977, 10}, {0x17D4987, 14},
                                         {0x17D4997, 15}, {0x17D49A7, 16}, {0x17D49B7, 17}};
constexpr uint32_t kViewName = 0x17D49C7;
constexpr uint32_t kViewKind = 0x17D49D7;
constexpr uint32_t kViewAmounts[] = {0x17D49E7, 0x17D49F7, 0x17D4A07, 0x17D4A17};
constexpr uint32_t kViewOverprint = 0x17D4A27;
// The group of a spot colour (a pop-up: no group, then the document's groups) and its label.
constexpr uint32_t kViewGroup = 0x17D4A47;
constexpr TDialogText kGroupLabel[] = {{0x17D4A57, 23}};
// The kinds the pop-up offers, in its order, and their texts.
enum : int32_t { kChoiceCMYK = 1, kChoiceRGB = 2, kChoiceLab = 3, kChoiceSpot = 4 };
constexpr int32_t kKindTexts[] = {kTextFirstKind, kTextFirstKind + 1, kTextLabKind,
                                  kTextFirstKind + 2};
// The group window's label (it asks a name only).
constexpr TDialogText kGroupNameLabel[] = {{0x17D4967, 9}};
// Lab colours: lightness 0 to 100, the two axes -127 to 128 (stored as (value + 127) x 257).
constexpr double kLabAxisLow = -127;
constexpr double kLabAxisHigh = 128;
constexpr int32_t kLabAxisOffset = 127;
constexpr int32_t kLabAxisStep = 257;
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

uint16_t ComponentOf(double percent) {
    return static_cast<uint16_t>(std::lround(percent * kComponentFull / kFullAmount));
}

// A Lab colour's component typed: the lightness (field 0) from 0 to 100, an axis from -127 to
// 128; false for anything else.
bool LabComponentOf(int field, const std::u16string& text, uint16_t* out) {
    double n = 0;
    if (!TypedDecimal(text, &n)) return false;
    if (field == 0) {
        if (n < 0 || n > kFullAmount) return false;
        *out = ComponentOf(n);
        return true;
    }
    if (n < kLabAxisLow || n > kLabAxisHigh) return false;
    *out = static_cast<uint16_t>((std::lround(n) + kLabAxisOffset) * kLabAxisStep);
    return true;
}

// A Lab component as the field shows it (the colour's textual form reads it so too).
std::u16string LabText(int field, uint16_t component) {
    if (field == 0) return DecimalFieldText(std::floor(component * kFullAmount / kComponentFull));
    return DecimalFieldText(static_cast<double>((component >> 8) - kLabAxisOffset));
}

// The groups a spot colour may belong to, in the list's order.
std::vector<int32_t> GroupsOf(CColorList* colors) {
    std::vector<int32_t> groups;
    for (int32_t i = 1; colors->Elements() && i <= colors->Elements()->Count(); ++i) {
        if (!colors->Elements()->ElementValid(i)) continue;
        CDocuColor* colour = colors->ColorAt(i);
        if (colour && colour->ColorKind() == kDocuColorGroup &&
            !(colour->StyleFlags() & kColorDeletedInUse))
            groups.push_back(i);
    }
    return groups;
}

std::u16string NameOf(CColorList* colors, int32_t index) {
    CStr name;
    colors->ColorName(static_cast<int16_t>(index), &name);
    return name.ToUTF16();
}

std::u16string AmountText(uint16_t component) {
    return DecimalFieldText(component * kFullAmount / kComponentFull);
}

// Asks the user for a colour, starting from the draft; false when the user cancels. A spot
// colour may be put into one of the list's groups.
bool AskColour(CColorList* colors, TColorDraft* draft) {
    TRecord answers;
    PutRecordField(&answers, kViewName, draft->name);
    const bool rgb = draft->color.kind == kColorRGB;
    const bool lab = draft->color.kind == kColorLab;
    for (int i = 0; i < 4; ++i)
        PutRecordField(&answers, kViewAmounts[i],
                       (rgb || lab) && i == 3 ? u"0"
                       : lab                  ? LabText(i, draft->color.components[i])
                                              : AmountText(draft->color.components[i]));
    PutRecordBoolean(&answers, kViewOverprint, draft->overprint);
    std::vector<TModalChoice> choices(2);
    choices[0].tag = kViewKind;
    for (const int32_t text : kKindTexts)
        choices[0].choices.push_back(Text(text));
    choices[0].chosen = draft->kind == kDocuColorSpot ? kChoiceSpot
                        : rgb                         ? kChoiceRGB
                        : lab                         ? kChoiceLab
                                                      : kChoiceCMYK;
    const std::vector<int32_t> groups = GroupsOf(colors);
    choices[1].tag = kViewGroup;
    choices[1].choices.push_back(Text(kTextNoGroup));
    for (size_t g = 0; g < groups.size(); ++g) {
        choices[1].choices.push_back(NameOf(colors, groups[g]));
        if (groups[g] == draft->group) choices[1].chosen = static_cast<int32_t>(g + 2);
    }
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        window->SetTitle(CStr(Text(kTextColourTitle).c_str()));
        SetDialogTexts(window, kColourTexts, nullptr, kColourLabels, std::size(kColourLabels));
        const TDialogText overprint[] = {{kViewOverprint, kTextOverprint}};
        SetDialogTexts(window, kColourTexts, nullptr, overprint, 1);
        SetDialogTexts(window, kColourTexts, nullptr, kGroupLabel, std::size(kGroupLabel));
    };
    for (int32_t asked = 1;; ++asked) {
        if (AskWithWindow(kDocumentColourWindow, nullptr, nullptr, &answers, &choices, &prepare) ==
            kModalCancelAnswer)
            return false;
        TColorDraft made;
        made.name = RecordField(&answers, kViewName);
        const int32_t kind = choices[0].chosen;
        made.kind = kind == kChoiceSpot ? kDocuColorSpot : kDocuColorProcess;
        made.color = TDirectColor(kind == kChoiceRGB   ? kColorRGB
                                  : kind == kChoiceLab ? kColorLab
                                                       : kColorCMYK,
                                  0);
        made.overprint = RecordBoolean(&answers, kViewOverprint);
        // Only a spot colour belongs to a group.
        const int32_t group = choices[1].chosen - 2;
        if (made.kind == kDocuColorSpot && group >= 0 &&
            group < static_cast<int32_t>(groups.size()))
            made.group = groups[static_cast<size_t>(group)];
        bool sound = !made.name.empty();
        for (int i = 0; i < (kind == kChoiceRGB || kind == kChoiceLab ? 3 : 4); ++i) {
            const std::u16string typed = RecordField(&answers, kViewAmounts[i]);
            if (kind == kChoiceLab) {
                if (!LabComponentOf(i, typed, &made.color.components[i])) sound = false;
                continue;
            }
            const double amount = AmountOf(typed);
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

// Asks the user for a group's name, starting from the draft's; false when the user cancels.
bool AskGroup(TColorDraft* draft) {
    TRecord answers;
    PutRecordField(&answers, kViewName, draft->name);
    const std::function<void(CWindow*)> prepare = [](CWindow* window) {
        window->SetTitle(CStr(Text(kTextGroupTitle).c_str()));
        SetDialogTexts(window, kColourTexts, nullptr, kGroupNameLabel, std::size(kGroupNameLabel));
    };
    for (int32_t asked = 1;; ++asked) {
        if (AskWithWindow(kColourGroupWindow, nullptr, nullptr, &answers, nullptr, &prepare) ==
            kModalCancelAnswer)
            return false;
        const std::u16string name = RecordField(&answers, kViewName);
        if (name.find_first_not_of(u" \t") != std::u16string::npos) {
            draft->name = name;
            return true;
        }
        if (asked >= kMostAsks) return false;
        TellStatus(kStatusBadParameter);
    }
}

// The colours the window lists, in the list's order, each group followed by its members: every
// colour and group but those deleted while still in use.
std::vector<int32_t> ListedColours(CColorList* colors) {
    std::vector<int32_t> shown;
    for (int32_t i = 1; colors->Elements() && i <= colors->Elements()->Count(); ++i) {
        if (!colors->Elements()->ElementValid(i)) continue;
        CDocuColor* colour = colors->ColorAt(i);
        if (colour && !(colour->StyleFlags() & kColorDeletedInUse)) shown.push_back(i);
    }
    const auto inGroup = [&](int32_t index) {
        CDocuColor* colour = colors->ColorAt(index);
        CDocuColor* base = colour->BasedUpon() > 0 ? colors->ColorAt(colour->BasedUpon()) : nullptr;
        return base && base->ColorKind() == kDocuColorGroup &&
               !(base->StyleFlags() & kColorDeletedInUse);
    };
    std::vector<int32_t> listed;
    for (const int32_t i : shown) {
        if (inGroup(i)) continue;
        listed.push_back(i);
        if (colors->ColorAt(i)->ColorKind() != kDocuColorGroup) continue;
        for (const int32_t member : shown)
            if (inGroup(member) && colors->ColorAt(member)->BasedUpon() == i)
                listed.push_back(member);
    }
    return listed;
}

std::u16string EntryOf(CColorList* colors, int32_t index) {
    CStr name;
    colors->ColorName(static_cast<int16_t>(index), &name);
    CDocuColor* colour = colors->ColorAt(index);
    const int16_t kind = colour ? colour->ColorKind() : kDocuColorProcess;
    if (kind != kDocuColorSpot && kind != kDocuColorProcess && kind != kDocuColorGroup)
        return name.ToUTF16();
    const int32_t text = kind == kDocuColorSpot    ? kTextSpotEntry
                         : kind == kDocuColorGroup ? kTextGroupEntry
                                                   : kTextProcessEntry;
    CStr entry(Text(text).c_str());
    entry.ReplaceParam(&name, 0);
    const bool member = colour && colour->BasedUpon() > 0 && kind != kDocuColorGroup;
    return (member ? std::u16string(kMemberIndent) : std::u16string()) + entry.ToUTF16();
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
            if (answer == kAnswerNew || answer == kAnswerNewGroup) {
                TColorDraft draft;
                draft.kind = kDocuColorProcess;
                if (answer == kAnswerNewGroup) {
                    draft.kind = kDocuColorGroup;
                    CStr named;
                    ResGetString(kColorTextGroupName, kColorTextsList, nullptr, &named);
                    draft.name = named.ToUTF16();
                    if (!AskGroup(&draft)) continue;
                } else if (!AskColour(colors, &draft)) {
                    continue;
                }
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
                const int16_t kind = colour->ColorKind();
                if ((kind != kDocuColorProcess && kind != kDocuColorSpot &&
                     kind != kDocuColorGroup) ||
                    (colour->StyleFlags() & (kStyleLocked | kStyleProtectedDefault)))
                    ThrowError(kStatusDefaultStyle);
                if (!(kind == kDocuColorGroup ? AskGroup(&draft) : AskColour(colors, &draft)))
                    continue;
                if (const int32_t status = ChangeUserColor(colors, index, draft); status != 0)
                    ThrowError(status);
            } else if (answer == kAnswerDelete && index > 0) {
                if (const int32_t status = DeleteUserColor(colors, index); status != 0)
                    ThrowError(status);
            } else if (answer == kAnswerFill && index > 0) {
                // A group has no colour to fill with.
                if (colors->ColorAt(index)->ColorKind() == kDocuColorGroup)
                    ThrowError(kStatusBadParameter);
                // The window has closed: the front window's selection takes the colour.
                FillSelection(index);
                return;
            } else if (answer == kAnswerCollect) {
                // The fills that paint with colours of their own take document colours.
                colors->AddFromDrawStyles(nullptr);
                ColorsChanged(colors);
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
