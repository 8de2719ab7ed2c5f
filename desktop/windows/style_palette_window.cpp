#include "desktop/windows/style_palette_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "product/mivo_app.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/ui_thread.h"
#include "text/editing/text_sel_list.h"
#include "ui/palettes/styles/style_palette.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// The window's parts: the line above the list, the new style's name field and its label, and
// the buttons, whose titles the program sets.
constexpr uint32_t kViewHint = 0x145D5C7;
constexpr uint32_t kViewNameField = 0x145D5D7;
constexpr uint32_t kViewNameLabel = 0x145D5E7;
constexpr uint32_t kButtonApply = 0x145D5B4;
constexpr uint32_t kButtonNewParagraph = 0x145D5C4;
constexpr uint32_t kButtonNewCharacter = 0x145D5D4;
constexpr uint32_t kButtonBasedOn = 0x145D5E4;
constexpr uint32_t kButtonClose = 0x145D5F4;
constexpr uint32_t kButtonRename = 0x145D6A4;
constexpr uint32_t kButtonDelete = 0x145D6B4;
constexpr uint32_t kButtonOK = 0x145D5B5;
constexpr uint32_t kButtonCancel = 0x145D5C5;
// The buttons' answers (Close and Cancel answer the cancel answer, as Escape does).
constexpr int32_t kAnswerApply = 1;
constexpr int32_t kAnswerNewParagraph = 3;
constexpr int32_t kAnswerNewCharacter = 4;
constexpr int32_t kAnswerBasedOn = 5;
constexpr int32_t kAnswerRename = 6;
constexpr int32_t kAnswerDelete = 7;
// The texts of the window.
constexpr int16_t kStylePaletteTexts = 2353;
constexpr int32_t kTextParagraphGroup = 1;
constexpr int32_t kTextCharacterGroup = 2;
constexpr int32_t kTextBasedOn = 3; // ^0 the style, ^1 its base
constexpr int32_t kTextAtSelectionMark = 4;
constexpr int32_t kTextApply = 5;
constexpr int32_t kTextNewParagraph = 6;
constexpr int32_t kTextNewCharacter = 7;
constexpr int32_t kTextBasedOnButton = 8;
constexpr int32_t kTextClose = 9;
constexpr int32_t kTextHint = 10;
constexpr int32_t kTextNameLabel = 11;
constexpr int32_t kTextNoBase = 12;
constexpr int32_t kTextBasePrompt = 13; // ^0 the style
constexpr int32_t kTextOK = 14;
constexpr int32_t kTextCancel = 15;
constexpr int32_t kTextRename = 16;
constexpr int32_t kTextDelete = 17;
// Room before a style's name, so that the groups' titles stand out.
constexpr char16_t kIndent[] = u"      ";

std::u16string PaletteText(int32_t entry) {
    CStr text;
    ResGetString(entry, kStylePaletteTexts, nullptr, &text);
    return text.ToUTF16();
}

std::u16string WithParam(int32_t entry, int32_t n, const std::u16string& by) {
    CStr text;
    ResGetString(entry, kStylePaletteTexts, nullptr, &text);
    const CStr param(by.c_str());
    text.ReplaceParam(&param, n);
    return text.ToUTF16();
}

void SetTitle(CWindow* window, uint32_t tag, int32_t entry) {
    SetWindowPartTitle(window, tag, PaletteText(entry));
}

// The text selection of the front document, or null.
CTextSelList* FrontTextSelection() {
    CObject* selection = gModelessSelTargeteer.TargetObject();
    if (!CObject::IsA(selection, kCTextSelListClassTag)) return nullptr;
    auto* text = static_cast<CTextSelList*>(selection);
    return TStylePalette::SheetOf(text) ? text : nullptr;
}

// The list's rows: the paragraph group's title, its styles, the character group's title and its
// styles; each row's style index (0 for a title).
struct TRows {
    std::vector<std::u16string> shown;
    std::vector<int32_t> styles;
};

TRows StyleRows(const TStylePalette& palette, const TStylesAtSelection& at) {
    TRows rows;
    const std::vector<TStylePaletteEntry> entries = palette.Entries();
    for (const bool paragraphs : {true, false}) {
        rows.shown.push_back(PaletteText(paragraphs ? kTextParagraphGroup : kTextCharacterGroup));
        rows.styles.push_back(0);
        for (const TStylePaletteEntry& entry : entries) {
            if (entry.paragraph != paragraphs) continue;
            const bool here = entry.index == (paragraphs ? at.paragraph : at.character);
            std::u16string row = here ? PaletteText(kTextAtSelectionMark) : kIndent;
            if (entry.base > 0) {
                CStr text;
                ResGetString(kTextBasedOn, kStylePaletteTexts, nullptr, &text);
                const CStr name(entry.name.c_str());
                const CStr base(palette.NameOf(entry.base).c_str());
                text.ReplaceParam(&name, 0);
                text.ReplaceParam(&base, 1);
                row += text.ToUTF16();
            } else {
                row += entry.name;
            }
            rows.shown.push_back(row);
            rows.styles.push_back(entry.index);
        }
    }
    return rows;
}

int32_t RowOf(const TRows& rows, int32_t style) {
    for (size_t i = 0; i < rows.styles.size(); ++i)
        if (style > 0 && rows.styles[i] == style) return static_cast<int32_t>(i) + 1;
    return 0;
}

// Asks what the style is to be based on; false when the user cancelled.
bool AskBase(TStylePalette& palette, int32_t style, int32_t* base) {
    const bool paragraph = palette.IsParagraphStyle(style);
    std::vector<std::u16string> choices{PaletteText(kTextNoBase)};
    std::vector<int32_t> indexes{0};
    int32_t chosen = 1;
    for (const TStylePaletteEntry& entry : palette.Entries()) {
        if (entry.paragraph != paragraph || entry.index == style) continue;
        choices.push_back(entry.name);
        indexes.push_back(entry.index);
        if (entry.index == *base) chosen = static_cast<int32_t>(indexes.size());
    }
    const std::u16string prompt = WithParam(kTextBasePrompt, 0, palette.NameOf(style));
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        SetTitle(window, kButtonOK, kTextOK);
        SetTitle(window, kButtonCancel, kTextCancel);
        SetWindowPartText(window, kViewHint, prompt);
    };
    const int32_t answer =
        AskChoiceWithWindow(kStyleBaseWindow, nullptr, choices, &chosen, prepare);
    if (answer == kModalCancelAnswer || answer == 0 || chosen < 1 ||
        chosen > static_cast<int32_t>(indexes.size()))
        return false;
    *base = indexes[static_cast<size_t>(chosen - 1)];
    return true;
}

// The window until the user applies a style or closes it; each basing shows the list again.
void ShowStyles(CTextSelList* selection) {
    TStylePalette palette(TStylePalette::SheetOf(selection));
    int32_t chosenStyle = 0;
    std::u16string typed;
    for (;;) {
        const TStylesAtSelection at = TStylePalette::StylesAt(selection);
        const TRows rows = StyleRows(palette, at);
        int32_t chosen = RowOf(rows, chosenStyle);
        if (chosen == 0) chosen = RowOf(rows, at.paragraph);
        if (chosen == 0) chosen = 1;
        TRecord record(0);
        PutRecordField(&record, kViewNameField, typed);
        const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
            SetTitle(window, kButtonApply, kTextApply);
            SetTitle(window, kButtonNewParagraph, kTextNewParagraph);
            SetTitle(window, kButtonNewCharacter, kTextNewCharacter);
            SetTitle(window, kButtonBasedOn, kTextBasedOnButton);
            SetTitle(window, kButtonClose, kTextClose);
            SetTitle(window, kButtonRename, kTextRename);
            SetTitle(window, kButtonDelete, kTextDelete);
            SetWindowPartText(window, kViewHint, PaletteText(kTextHint));
            SetWindowPartText(window, kViewNameLabel, PaletteText(kTextNameLabel));
        };
        const int32_t answer = AskChoiceWithWindow(kStylePaletteWindow, nullptr, rows.shown,
                                                   &chosen, prepare, &record);
        if (answer == kModalCancelAnswer || answer == 0) return;
        typed = RecordField(&record, kViewNameField);
        const int32_t style = chosen >= 1 && chosen <= static_cast<int32_t>(rows.styles.size())
                                  ? rows.styles[static_cast<size_t>(chosen - 1)]
                                  : 0;
        chosenStyle = style;
        // A group's title is no style to work on.
        if (style == 0 && answer != kAnswerNewParagraph && answer != kAnswerNewCharacter) {
            VHBeep();
            continue;
        }
        try {
            // Each change made here is an undo step of its own.
            TOwnUndoStep step;
            switch (answer) {
            case kAnswerApply:
                palette.Apply(selection, style);
                return;
            case kAnswerNewParagraph:
            case kAnswerNewCharacter: {
                const int32_t made =
                    palette.Define(selection, typed, answer == kAnswerNewParagraph);
                palette.Apply(selection, made);
                return;
            }
            case kAnswerBasedOn: {
                int32_t base = 0;
                for (const TStylePaletteEntry& entry : palette.Entries())
                    if (entry.index == style) base = entry.base;
                if (AskBase(palette, style, &base)) palette.Base(style, base);
                break;
            }
            case kAnswerRename:
                palette.Rename(style, typed);
                typed.clear();
                break;
            case kAnswerDelete:
                palette.Delete(style);
                chosenStyle = 0;
                break;
            default:
                return;
            }
        } catch (CException* e) {
            TellUser(e);
        }
    }
}

uintptr_t ShowStylePaletteMessage(CObject*, TMessage* message) {
    CTextSelList* selection = FrontTextSelection();
    if (!selection) return static_cast<uint32_t>(kStatusNotAvailable);
    if (!message || message->IsQuery()) return 0;
    TempRef<CTextSelList> hold(selection);
    selection->AddRef();
    ShowStyles(selection);
    return 0;
}

} // namespace

void InstallStylePaletteWindow() {
    for (const uint32_t t : {kMsgShowStylePalette, kMsgShowStylePalette | kMsgQueryBit})
        CObject::RegisterMessageMethod(&CMivoApp::sClass, t, &ShowStylePaletteMessage);
}
