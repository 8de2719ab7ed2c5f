// Line drawing: how a composed line of a reflow is drawn into a focus (its runs in their inks,
// selected text in the selection's ink, tab leaders, underlines and strike-through, the symbols
// of invisible characters, link areas on PostScript output) and how its part of a selection
// hilite is shaped.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/values/colour.h"
#include "text/styles/style_codes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CCharStyle;
class CTextReflow;
class CView;
class IFocus;
class IVLUnknown;
class RShape;
struct TComposedLine;

// Adds a page-reference insertion for the key pair and area to the focus's insertions; false
// when the focus takes none. The PostScript output installs it with the program.
using TPageRefInsertionHook = bool (*)(IVLUnknown* focus, int32_t first, int32_t second,
                                       const TRect& area);
// Installs the hook (null: none) and answers the one it replaces.
TPageRefInsertionHook SetPageRefInsertionHook(TPageRefInsertionHook hook);
TPageRefInsertionHook PageRefInsertionHook();
// Adds a link insertion for a hyperlink to an address over the area; false when the focus
// takes none. Installed with the page-reference hook.
using TLinkInsertionHook = bool (*)(IVLUnknown* focus, const TRect& area,
                                    const std::u16string& address);
TLinkInsertionHook SetLinkInsertionHook(TLinkInsertionHook hook);
TLinkInsertionHook LinkInsertionHook();

// The text selections that colour the lines drawn: ranges of text positions and the ink of
// selected black text.
struct TSelectionPaint {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    TDirectColor selectedInk{kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF};
};

// The program-wide preference that shows the symbols of invisible characters.
bool ShowSpecialCharacters();
// Sets it and answers what it was.
bool SetShowSpecialCharacters(bool on);

// What the text says of a run's looks beyond its characters; a text without character styles
// answers none and the run is plain black.
struct TRunLooks {
    bool hasFill = false;       // the character style names a fill style
    TDirectColor ink;           // its colour
    bool nonPrinting = false;   // the fill style does not print
    uint32_t underline = 0;     // underline code; 0 or "----" none, "Dund" double
    int16_t underlineStyle = 0; // the draw style of the underline (0: a plain line in the ink)
    bool wordUnderline = false;
    bool strikeThrough = false;
    bool emphasisDots = false; // a dot over each character of a word
    int16_t linkKind = 0;      // 1 or 2: a link
    // A link to a component of the document: the two reference numbers for the output's page
    // references (first 0: an address or none).
    int32_t pageRefFirst = 0;
    int32_t pageRefSecond = 0;
    // A link to an address: the address text (empty: none).
    std::u16string linkAddress;
};
// The looks a character style gives its runs: the colour of its fill style in the document's
// draw styles, whether that prints, its underline, strike-through, emphasis dots and link kind.
// False without a style.
bool CharStyleLooks(CCharStyle* style, TRunLooks* out);

// The document's link settings of a kind on a device: the block at offset 0 (kind 1, screen),
// 48 (kind 1, output), 96 (kind 2, screen) or 144 (kind 2, output).
constexpr uint32_t kPropColourLinks = 0x17E801A;
constexpr uint32_t kPropLinkColour = 0x17E802A;
constexpr uint32_t kPropUnderlineLinks = 0x17E803A;
constexpr uint32_t LinkBlockOffset(int16_t kind, bool output) {
    return (kind == 2 ? 96u : 0u) + (output ? 48u : 0u);
}

// The symbols shown for invisible characters: slot and code of UI text style 24 (one byte,
// 8-bit encoding).
constexpr int kSymbolSlots = 8;
inline constexpr uint8_t kSymbolCodes[kSymbolSlots] = {0x55, 0x5E, 0x2F, 0x55,
                                                       0x3A, 0x2C, 0x3B, 0x40};
// The slot of the marker shown at a marker position (a character's hyphenation marks).
constexpr int kMarkerSlot = 0;
// The slot of a character's symbol; -1 for none (slot 1 for any other invisible character when
// `other` is set).
int SymbolSlotFor(char16_t c, bool other);
// Whether a character without a symbol of its own shows the generic one: white space, no-break
// spaces and line ends (character types 1 to 3); none when its type cannot be told.
bool ShowsGenericSymbol(char16_t c);

// Tab leaders: how many copies of a leader w wide fill a tab W wide (with the style's own
// character extra e), and how far the run moves right so that they end at the tab's end; 0
// copies when they do not fit.
struct TLeaderFill {
    int32_t count = 0;
    Fixed shift = 0;
};
constexpr int32_t kMaxLeaderCopies = 15383;
TLeaderFill LeaderFill(Fixed tabWidth, Fixed leaderWidth, Fixed charExtra);

// Underline and strike-through offsets from the baseline (m3: the metric's height, m4: its
// depth).
struct TExtraLines {
    Fixed underline = 0;
    Fixed secondUnderline = 0;
    Fixed strike = 0;
};
TExtraLines ExtraLineOffsets(bool vertical, Fixed m3, Fixed m4);

// Hilite kinds and their patterns (8 rows of 8 bits).
inline constexpr uint8_t kHilitePatternA[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
inline constexpr uint8_t kHilitePatternB[8] = {0x99, 0x66, 0x99, 0x66, 0x99, 0x66, 0x99, 0x66};
inline constexpr uint8_t kHilitePatternC[8] = {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88};
struct THiliteArea {
    TRect rect;
    const uint8_t* pattern = nullptr; // null: a plain fill
    int16_t fillKind = 0;             // 0 as set
};
// The area and pattern of a selection hilite of `kind` over `rect`, limited horizontally to
// the column range and to the clip when given.
THiliteArea MakeHiliteArea(int16_t kind, bool vertical, const TRect& rect, const TRect* columns,
                           const TRect* clip);
// A caret narrower than one unit is widened by 0.5 point each side and kept 0.5 point inside
// the column.
TRect WidenCaret(const TRect& caret, const TRect& column);
// The clip of a line's hilite: at least 2048 points wide.
TRect HiliteClipArea(const TRect& from);
constexpr Fixed kMinHiliteClipWidth = 0x8000000;

// Inline objects (floating objects anchored in the text) are drawn by their own views, which
// only a word view (class kCWordViewClassTag) has; the views' host (reflow_views.h) answers
// them. A view that dies while drawing throws kErrObjectViewDied.
constexpr uint32_t kCWordViewClassTag = 0x15E1842;
constexpr int32_t kErrObjectViewDied = static_cast<int32_t>(0x80041018);

// A line's part of the selection from..to (text positions, in order): from the caret at the
// selection's start (or the line's start) to the caret at its end (or the line's end), the
// line's full height, clipped to `clip` (the line's bounds when null) made at least 2048
// points wide. A caret narrower than one unit is widened within the column. False when the
// selection misses the line; an empty selection counts at either end of the line.
bool LineHiliteRect(const TComposedLine* line, CTextReflow* reflow, int32_t from, int32_t to,
                    const TRect& column, const TRect* clip, TRect* out);
// The shape of a hilite of `kind` over the rectangle: a rectangle inked with transfer mode 2,
// painted or (kinds 8 to 11) framed, through the kind's pattern.
RShape MakeHiliteShape(bool vertical, const TRect& rect, int16_t kind, const TRect* columns,
                       const TRect* clip);
constexpr int16_t kHiliteTransferMode = 2;
// Adds the line's part of the selection hilite to `shape` (a group once it holds more than
// one part); in caret-only mode the part is drawn on the focus instead. False when the
// selection misses the line.
bool LineHiliteShape(bool caretOnly, RShape* shape, IFocus* focus, CTextReflow* reflow,
                     const TComposedLine* line, int32_t from, int32_t to, int16_t kind,
                     const TRect& column, const TRect* clip);

// Draws one composed line of the reflow into the focus; the selection may be null.
void DrawComposedLine(TComposedLine* line, IFocus* focus, CTextReflow* reflow, CView* view,
                      bool skipObjects, const TSelectionPaint* selection);
