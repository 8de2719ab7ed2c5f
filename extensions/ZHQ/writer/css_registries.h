// The export-wide CSS class registries: every format an exporter meets (paragraph, character
// difference, table cell, opacity, translucent colour, background image) is looked up and gets
// the name of an equal earlier entry or a new numbered one, so that equal formats share one
// rule. Names are ASCII ("para_0", "font_3", "td_1", "opacity_50", "col_80ff0000") and are
// written into ids without quotation marks. The registries are emptied by `ResetExport`.
//
// The declaration builders turn a format into the text between a rule's braces, from the CSS
// word list of the module's resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RInk;

// Web colour value 0xAARRGGBB: AA 0 no colour, 1 to 254 translucent, 0xFF opaque.
constexpr uint32_t kWebColorAlphaMask = 0xFF000000;
constexpr uint32_t kWebColorOpaque = 0xFF000000;

// Bits of a character difference.
constexpr uint16_t kCharDiffName = 0x001;
constexpr uint16_t kCharDiffSize = 0x002;
constexpr uint16_t kCharDiffColor = 0x004;
constexpr uint16_t kCharDiffBold = 0x008;
constexpr uint16_t kCharDiffItalic = 0x010;
constexpr uint16_t kCharDiffBit10 = 0x020;
constexpr uint16_t kCharDiffDecoration = 0x040;
constexpr uint16_t kCharDiffShift = 0x080;
constexpr uint16_t kCharDiffPrinting = 0x100;
constexpr uint16_t kCharDiffAlpha = 0x200;

// Decoration bits of a character format.
constexpr uint8_t kDecorationStyleBit9 = 1;
constexpr uint8_t kDecorationUnderline = 2;

// Alignment codes of a paragraph format.
enum : int32_t {
    kParaAlignUnknown = 0,
    kParaAlignLeft = 1,
    kParaAlignCentre = 2,
    kParaAlignRight = 3,
    kParaAlignJustifyLastLeft = 4,
    kParaAlignJustifyAll = 5
};

// Line kinds of a border.
constexpr int32_t kBorderLineKind1 = 1;
constexpr int32_t kBorderLineKind2 = 2;

// A number with two decimals, as CSS values and opacities are written.
std::string CSSFixed2(double value);
// The "#rrggbb" text of a colour (alpha is never written there).
std::string HTMLColor(uint32_t color);
// The web colour of an ink: its colour as RGB (tint applied when it has one), alpha from the
// high byte of its 16-bit alpha.
uint32_t WebColorFromInk(const RInk& ink);

// The character format of text. Size -1: the record holds no format.
struct THTMLCharFormat {
    int32_t scale = 0x10000; // 16.16, the writer's scale
    int32_t lineSpacingMode = 0;
    int32_t lineSpacingValue = 0x10000; // 16.16
    int32_t lineSpacingAddition = 0;    // 16.16
    std::u16string name;                // font family
    int16_t size = -1;                  // pixels
    int32_t lineHeight = 0;             // 16.16
    uint32_t color = 0;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t bit10 = 0;
    uint8_t decoration = 0;
    int16_t shift = 0;
    uint8_t printing = 1;

    // The empty format at a scale.
    static THTMLCharFormat Empty(int32_t scale = 0x10000);
    // Name, size, line height, the whole colour (alpha included), bold, italic, bit 10,
    // decoration, shift and printing.
    bool operator==(const THTMLCharFormat& other) const;
};

// A character format with the attributes in which it differs from a base format.
struct THTMLCharDifference {
    THTMLCharFormat format;
    uint16_t mask = 0;
};

struct THTMLParaFormat {
    int32_t scale = 0x10000;
    int32_t alignment = kParaAlignUnknown;
    int16_t firstLineIndent = 0;
    int16_t leftIndent = 0;
    int16_t rightIndent = 0;
    int32_t lineSpacingMode = 0;
    int32_t lineSpacing1 = 0;
    int32_t lineSpacing2 = 0;
    THTMLCharFormat base; // its colour is always opaque

    // Alignment, the three indents and the base character formats.
    bool operator==(const THTMLParaFormat& other) const;
};

struct THTMLBorder {
    uint32_t color = 0;
    int16_t width = 0;
    int32_t kind = 0;
    bool operator==(const THTMLBorder& other) const = default;
};

// A table cell's box: background (0 none), then the left, top, right and bottom borders.
struct THTMLBoxFormat {
    uint32_t background = 0;
    THTMLBorder borders[4];
    bool operator==(const THTMLBoxFormat& other) const = default;
};
enum : int { kBoxLeft = 0, kBoxTop = 1, kBoxRight = 2, kBoxBottom = 3 };

// The export-wide registries (module state; one export at a time).
class THTMLClassRegistries {
public:
    // Empties every registry (the start of an export).
    static void Clear();

    static std::string ParagraphClassName(const THTMLParaFormat& format);
    static std::string CharacterClassName(const THTMLCharDifference& difference);
    // A background with partial alpha becomes a colour image (its "col_" name into
    // colourClassOut, else that is emptied) and no background of the cell's key.
    static void CellClassName(const THTMLBoxFormat& box, std::string* nameOut,
                              std::string* colourClassOut);
    // The first entry within 0.01 of the opacity, else a new one named from this opacity.
    static std::string OpacityClassName(double opacity);
    // fileOut (when given) "%08x.png", classOut (when given) "col_%08x".
    static void RegisterColorImage(uint32_t color, std::string* fileOut, std::string* classOut);
    // idOut (when given) receives the name up to its first ".".
    static void RegisterBackgroundImage(const std::string& file, std::string* idOut);

    static THTMLCharDifference CharFormatDifference(const THTMLCharFormat& base,
                                                    const THTMLCharFormat& format);

    // What the rule writers walk, in order of first registration (background images sorted).
    static const std::vector<THTMLParaFormat>& ParagraphClasses();
    static const std::vector<THTMLCharDifference>& CharacterClasses();
    static const std::vector<THTMLBoxFormat>& CellClasses();
    static const std::vector<double>& OpacityClasses();
    static const std::vector<uint32_t>& ColorImages();
    static const std::vector<std::string>& BackgroundImages();

    // The names of entries by position.
    static std::string ParagraphName(size_t index);
    static std::string CharacterName(size_t index);
    static std::string CellName(size_t index);
    static std::string OpacityName(double opacity);
    static std::string ColorImageName(uint32_t color);
    static std::string ColorImageFile(uint32_t color);
};

// The text between a rule's braces.
std::string CharDeclarations(const THTMLCharDifference& difference);
std::string ParagraphDeclarations(const THTMLParaFormat& format);
std::string BorderDeclaration(const THTMLBorder& border);
std::string BoxDeclarations(const THTMLBoxFormat& box);
