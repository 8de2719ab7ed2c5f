/*
 * Changes the look of one named style from a dialog's fields and pop-ups, as one step that takes
 * hold whole or is taken back. AskStyleFormat fills one record that stays as shown and a second
 * that the window edits; ApplyStyleFormat compares the two, so fields left alone are not written.
 * The pop-ups' picks travel in TStyleFormatChoices, where an unset choice leaves its property as
 * it is. A CException from applying is told to the user and the window is posed again with the
 * same answers, until a change goes through or the user cancels.
 */
#include "desktop/windows/style_format_window.h"

#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "graphics/typography/font_interfaces.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/replace_font_state.h"
#include "text/styles/text_styles.h"
#include "ui/palettes/formatting/docu_color_grid.h"
#include "ui/palettes/styles/style_palette.h"
#include "word/rulers/tab_indent_settings.h"

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The window's texts, and the labels of its indents and spacing (those of the tab and indent
// window).
constexpr int16_t kFormatTexts = 3443;
constexpr int32_t kTextParaTitle = 1;
constexpr int32_t kTextCharTitle = 2;
constexpr int32_t kTextNamesStyle = 3; // ^0 the style
constexpr int32_t kTextFontLabel = 4;
constexpr int32_t kTextAsItIs = 8;
constexpr int32_t kTextFirstAlignment = 9;
constexpr int16_t kParaFieldTexts = 2010;
constexpr int32_t kParaFieldFirstLabel = 2;
// The views: the line naming the style, the labels of font, size, colour and alignment (one
// after another), and those of the indents and spacing.
constexpr uint32_t kViewNamesStyle = 0x145D6F7;
// The order is tied to the texts: label i takes entry kTextFontLabel + i, so these four use 4 to
// 7. A fifth would run into kTextAsItIs.
constexpr uint32_t kCharLabels[] = {0x145D717, 0x145D737, 0x145D747, 0x145D757};
constexpr uint32_t kFirstParaLabel = 0x145D527;
constexpr uint32_t kLabelStep = 0x10;
constexpr uint32_t kParaLabelCount = 6;
// The alignments offered, in the order of their texts.
constexpr uint32_t kAlignments[] = {kTabCodeLeft, kTabCodeCentred, kTabCodeRight, kAlignCodeFull};
// The sizes a character style takes, in points.
constexpr double kSmallestSize = 1.0;
constexpr double kLargestSize = 2048.0;
// The most fonts the pop-up offers.
constexpr int32_t kMostFonts = 2000;

std::u16string Text(int32_t entry) {
    CStr text;
    ResGetString(entry, kFormatTexts, nullptr, &text);
    return text.ToUTF16();
}

// Packs a reference to a text into one number, the entry in the top byte and the list in the low
// 16 bits: entry 4 of list 3443 gives 0x04000D73. The entry must fit in 8 bits.
void PutLabel(TRecord* record, uint32_t tag, int16_t list, uint32_t entry) {
    TValue text(kTypeResStringRef, (entry << 24) | static_cast<uint16_t>(list));
    record->SetElement(tag, &text, true);
}

// The one gate for styles here: a null sheet, an index below 1, an empty place and a style without
// a name all give null. Callers need only that one check.
CStyle* NamedStyle(CTextStyles* sheet, int32_t index) {
    CStyle* style = sheet && index > 0 ? sheet->StyleAt(index, 0) : nullptr;
    return style && style->Named() ? style : nullptr;
}

// The characters a style gives: a character style itself, a paragraph style's character style.
CCharStyle* CharactersOf(CStyle* style) {
    // A null style passes through both casts and comes out as null, which StyleFormatColours
    // relies on.
    if (auto* para = dynamic_cast<CParaStyle*>(style)) return para->CharStyleCache();
    return dynamic_cast<CCharStyle*>(style);
}

// The size field as the user left it: nothing when it is unchanged or empty, else the points.
std::optional<double> ChangedSize(const TRecord& shown, const TRecord& confirmed) {
    auto* was = const_cast<TRecord*>(&shown);
    auto* now = const_cast<TRecord*>(&confirmed);
    const std::u16string typed = RecordField(now, kCharPropSize);
    double points = 0;
    bool blank = true;
    for (const char16_t c : typed)
        blank = blank && c == u' ';
    // Compared as text, not as a number: "12.0" typed over "12" counts as a change.
    if (blank || typed == RecordField(was, kCharPropSize)) return std::nullopt;
    // Both ends are allowed, so 1 and 2048 pass while 0.5 and 2049 throw. Written as a negated
    // range, the test refuses a NaN too.
    if (!TypedDecimal(typed, &points) || !(points >= kSmallestSize && points <= kLargestSize))
        ThrowError(kStatusStyleFormatBadSize);
    return points;
}

} // namespace

// Lists the document's colours in the grid's order, `names` and `references` in step with one
// another. Without a document or colour list the result stays as constructed.
TStyleFormatColours StyleFormatColours(CTextStyles* sheet, int32_t index) {
    TStyleFormatColours colours;
    CMivoDocument* document = sheet ? sheet->StyleDocument() : nullptr;
    CColorList* list = document ? document->ColorList() : nullptr;
    if (!list) return colours;
    TempRef<TDocuColorGrid> grid(new TDocuColorGrid(nullptr));
    grid->ShowColors(list);
    // The colour of the style's characters (a paragraph style's own character style).
    CCharStyle* chars = CharactersOf(NamedStyle(sheet, index));
    TValue now;
    // Cells are compared from 1, so the 0 kept when the style gives no colour matches none of
    // them.
    int32_t ownCell = 0;
    if (chars && chars->GetProperty(kFillPropColor, &now, nullptr, false) >= 0)
        ownCell = grid->GetIndex(&now);
    const std::vector<TDocuColorGrid::TCell>& cells = grid->Cells();
    for (size_t i = 0; i < cells.size(); ++i) {
        CDocuColor* colour = list->ColorAt(cells[i].index);
        if (!colour) continue;
        CStr name;
        colour->Name(&name);
        colours.names.push_back(name.ToUTF16());
        colours.references.push_back(cells[i].index);
        // `own` is a row of the pop-up, where row 1 is the choice that changes nothing. It counts
        // the colours kept, not the cells: if cell 1 has no colour and cell 3 is the style's, two
        // references are stored and `own` is 3.
        if (static_cast<int32_t>(i + 1) == ownCell)
            colours.own = static_cast<int32_t>(colours.references.size() + 1);
    }
    return colours;
}

TRecord StyleFormatRecord(CTextStyles* sheet, int32_t index, CObject* context) {
    TRecord record(kTypeRecord);
    CStyle* style = NamedStyle(sheet, index);
    if (!style) return record;
    // The size is kept in 1/65536 of a point: 786432 is shown as 12.
    if (CCharStyle* chars = CharactersOf(style))
        PutRecordField(&record, kCharPropSize,
                       DecimalFieldText(static_cast<double>(chars->GetSize()) / 65536.0));
    if (auto* para = dynamic_cast<CParaStyle*>(style))
        if (const TRParaProp* prop = para->GetStyleInfo(0))
            PutParaFormatFields(&record, {prop}, context);
    return record;
}

bool ApplyStyleFormat(CTextStyles* sheet, int32_t index, const TRecord& shown,
                      const TRecord& confirmed, const TStyleFormatChoices& choices,
                      CObject* context) {
    CStyle* style = NamedStyle(sheet, index);
    if (!style) ThrowError(kStatusNoStyleAtIndex);
    const bool paragraph = style->IsA(kCParaStyleClassTag);
    // Every field is read before the style changes, so that a refused one changes nothing.
    const std::optional<double> size = ChangedSize(shown, confirmed);
    const std::vector<TParaFieldChange> fields =
        paragraph ? ParaFieldChanges(shown, confirmed, context) : std::vector<TParaFieldChange>{};
    TStylePalette palette(sheet);
    // A property the style refuses after others changed takes those back with it: the whole
    // change is one step or none.
    CMivoDocument* document = sheet->StyleDocument();
    CUndoBehavior* undo = document ? document->UndoBehavior() : nullptr;
    // Marks how many undo records the open group already holds, so that a failure takes back only
    // those added below: with 2 there before, taking back starts at index 2.
    const size_t recorded = undo && undo->IsInsideGroup() ? undo->Undoers().size() : 0;
    bool changed = false;
    auto change = [&](uint32_t tag, const TValue* value) {
        // The call has to stand left of the ||; the other way round, the first success would keep
        // later properties from being set.
        changed = palette.Change(index, tag, value) == kStatusStyleChanged || changed;
    };
    try {
        if (choices.font) change(kCharPropFont, choices.font);
        if (size) {
            // Back to 1/65536 of a point, rounded: 10.5 becomes 688128. The limit of 2048 points
            // keeps the result within 32 bits.
            const TValue value(kTypePoints, static_cast<uintptr_t>(static_cast<uint32_t>(
                                                std::lround(*size * 65536.0))));
            change(kCharPropSize, &value);
        }
        if (choices.colour) change(kFillPropColor, choices.colour);
        if (paragraph && choices.alignment) {
            const TValue value(kTypeEnumeration, static_cast<uintptr_t>(choices.alignment));
            change(kParaPropAlignment, &value);
        }
        for (const TParaFieldChange& field : fields) {
            TValue value;
            ParaFieldValue(field, &value);
            change(field.tag, &value);
        }
    } catch (...) {
        // Undoes the properties already changed, then passes the exception on to AskStyleFormat,
        // which asks the user again.
        if (undo) undo->TakeBackFrom(recorded);
        throw;
    }
    return changed;
}

// False means no named style, Cancel, or a confirmed window that changed nothing.
bool AskStyleFormat(CTextStyles* sheet, int32_t index, CObject* context) {
    CStyle* style = NamedStyle(sheet, index);
    if (!style) return false;
    const bool paragraph = style->IsA(kCParaStyleClassTag);
    const uint32_t window = paragraph ? kParaStyleFormatWindow : kCharStyleFormatWindow;
    // Two records with the same contents: `shown` stays untouched as the yardstick, while the
    // window writes the user's input into `answers`.
    const TRecord shown = StyleFormatRecord(sheet, index, context);
    TRecord answers = StyleFormatRecord(sheet, index, context);
    PutLabel(&answers, window, kFormatTexts, paragraph ? kTextParaTitle : kTextCharTitle);
    for (uint32_t i = 0; i < std::size(kCharLabels); ++i)
        PutLabel(&answers, kCharLabels[i], kFormatTexts, kTextFontLabel + i);
    if (paragraph)
        for (uint32_t i = 0; i < kParaLabelCount; ++i)
            PutLabel(&answers, kFirstParaLabel + kLabelStep * i, kParaFieldTexts,
                     kParaFieldFirstLabel + i);
    // The pop-ups: the fonts and the document's colours after the choice that leaves the
    // property as it is, the colours starting from the style's own; the alignments, starting
    // from the style's own.
    const std::vector<TempRef<IVLUnknown>> fonts = InstalledFonts(kMostFonts);
    // The extra first row shifts the fonts: fonts[0] is row 2. The colours below are shifted in
    // the same way.
    std::vector<std::u16string> fontNames{Text(kTextAsItIs)};
    for (const TempRef<IVLUnknown>& font : fonts)
        fontNames.push_back(FontFamilyName(font.Get()));
    const TStyleFormatColours colours = StyleFormatColours(sheet, index);
    std::vector<std::u16string> colourNames{Text(kTextAsItIs)};
    colourNames.insert(colourNames.end(), colours.names.begin(), colours.names.end());
    std::vector<std::u16string> alignmentNames;
    // The alignments have no row for leaving things as they are; picking the style's own row does
    // that instead.
    int32_t ownAlignment = 1;
    for (size_t i = 0; i < std::size(kAlignments); ++i) {
        alignmentNames.push_back(Text(kTextFirstAlignment + static_cast<int32_t>(i)));
        TValue now;
        if (paragraph && style->GetProperty(kParaPropAlignment, &now, nullptr, false) >= 0 &&
            now.payload == kAlignments[i])
            ownAlignment = static_cast<int32_t>(i + 1);
    }
    const std::u16string names = [&] {
        CStr text;
        ResGetString(kTextNamesStyle, kFormatTexts, nullptr, &text);
        const CStr name(TStylePalette(sheet).NameOf(index).c_str());
        // Puts the style's name in place of ^0.
        text.ReplaceParam(&name, 0);
        return text.ToUTF16();
    }();
    const std::function<void(CWindow*)> prepare = [&](CWindow* posed) {
        SetWindowPartText(posed, kViewNamesStyle, names);
    };
    // A refused change asks again with what the user typed and chose.
    int32_t font = 1;
    int32_t colour = colours.own;
    int32_t aligned = ownAlignment;
    for (;;) {
        // Rebuilt for each round from the last picks. The order of font, colour and alignment must
        // match the indices read back after the window.
        std::vector<TModalChoice> offered{{kCharPropFont, fontNames, font, false},
                                          {kStyleFormatColourField, colourNames, colour, false}};
        if (paragraph) offered.push_back({kParaPropAlignment, alignmentNames, aligned, false});
        if (AskWithWindow(window, nullptr, context, &answers, &offered, &prepare) ==
            kModalCancelAnswer)
            return false;
        font = offered[0].chosen;
        colour = offered[1].chosen;
        if (paragraph) aligned = offered[2].chosen;
        // Declared outside the ifs because `choices` holds pointers to these two values, which
        // must live until ApplyStyleFormat returns.
        TValue fontValue;
        TValue colourValue;
        TStyleFormatChoices choices;
        // Row 1 leaves the font alone; row 5 means fonts[3].
        if (font >= 2 && font - 2 < static_cast<int32_t>(fonts.size())) {
            fontValue = TValue(fonts[static_cast<size_t>(font - 2)].Get());
            choices.font = &fontValue;
        }
        // The style's own row counts as no change, like row 1. Row 4 picks references[2].
        if (colour != colours.own && colour >= 2 &&
            colour - 2 < static_cast<int32_t>(colours.references.size())) {
            colourValue.Set(kTypeColorRef,
                            static_cast<uintptr_t>(static_cast<uint32_t>(
                                colours.references[static_cast<size_t>(colour - 2)])));
            choices.colour = &colourValue;
        }
        // Rows count from 1 without a leading extra row, so row 3 is kAlignments[2], right
        // alignment.
        if (paragraph && aligned != ownAlignment && aligned >= 1 &&
            aligned <= static_cast<int32_t>(std::size(kAlignments)))
            choices.alignment = kAlignments[static_cast<size_t>(aligned - 1)];
        try {
            // Spans the whole change, and on an exception it is closed before the catch block
            // speaks to the user.
            TOwnUndoStep step;
            return ApplyStyleFormat(sheet, index, shown, answers, choices, context);
        } catch (CException* e) {
            // The loop then goes round with `answers` as typed; `shown` still describes the style,
            // since the failed change was taken back.
            TellUser(e);
        }
    }
}
