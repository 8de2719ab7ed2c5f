// The formatting palette: a floating window (Format > Formatting Palette) whose content is a
// stack of sections, each a disclosure header and its content: the characters' font, size and
// bold, italic and underline; the paragraphs' alignment; the text colour; the fill colour; the
// line's dash and width; the fill's pattern, gradient (kind, angle, end colour) and opacity. Every
// control is bound to a property command aimed at the modeless selection (the selection of the
// document window in front), so a choice formats the selected characters, cells or drawing objects
// as one undo step, and the controls show the selection's current values.
#pragma once

#include <cstdint>

class CCommand;
class CPropCommand;
class CFormattingPaletteController;
class CWindow;
namespace Sorvex {
class ISorvexGridUI;
}

// The palette's window template (and the window's tag) and the command that opens it.
constexpr uint32_t kFormattingPaletteTemplate = 0x17FF077;
constexpr uint32_t kMsgOpenFormattingPalette = 0x17FF060;
// The sections: the tags of their headers, which are the keys of their open states in the
// user-interface preferences.
constexpr uint32_t kSectionCharacter = 0x17FF11A;
constexpr uint32_t kSectionParagraph = 0x17FF12A;
constexpr uint32_t kSectionTextColor = 0x17FF13A;
constexpr uint32_t kSectionFillColor = 0x17FF14A;
constexpr uint32_t kSectionLine = 0x17FF15A;
constexpr uint32_t kSectionPattern = 0x17FF16A;
constexpr uint32_t kSectionGradient = 0x17FF17A;
constexpr uint32_t kSectionGradientEnd = 0x17FF18A;
constexpr uint32_t kSectionOpacity = 0x17FF19A;
constexpr uint32_t kSectionTint = 0x17FF1AA;
// The view tags of the grids.
constexpr uint32_t kTextColorGridTag = 0x17FF21A;
constexpr uint32_t kFillColorGridTag = 0x17FF22A;
constexpr uint32_t kDashGridTag = 0x17FF23A;
constexpr uint32_t kGradientEndGridTag = 0x17FF29A;
// The view tags of the editors and previews.
constexpr uint32_t kDashEditorTag = 0x17FF24A;
constexpr uint32_t kPatternEditorTag = 0x17FF25A;
constexpr uint32_t kLinePreviewTag = 0x17FF26A;
constexpr uint32_t kFillPreviewTag = 0x17FF27A;
constexpr uint32_t kTextPreviewTag = 0x17FF28A;

// Opens the palette, or brings it to the front.
void OpenFormattingPalette();
// The open palette's window and its sections' controller, or null.
CWindow* FormattingPaletteWindow();
CFormattingPaletteController* FormattingPaletteController();

// The property commands of the palette's grids, aimed at the modeless selection: the colour of
// text, the fill colour, the line's dash (the caller's reference), each offering the grid given
// (the program's own grid when null). The text colour offers the document's colours ahead of
// the grid's.
CCommand* MakeTextColorCommand(Sorvex::ISorvexGridUI* grid = nullptr);
CCommand* MakeFillColorCommand(Sorvex::ISorvexGridUI* grid = nullptr);
CCommand* MakeDashCommand(Sorvex::ISorvexGridUI* grid = nullptr);
// The end colour of the selection's gradient fill.
CCommand* MakeGradientEndColorCommand(Sorvex::ISorvexGridUI* grid = nullptr);
// The command of one of the palette's fill pop-ups (the gradient's kind, angle and end
// opacity, the fill's opacity), aimed at the modeless selection but never at a text's.
CPropCommand* MakeFillPropCommand(uint32_t tag);
