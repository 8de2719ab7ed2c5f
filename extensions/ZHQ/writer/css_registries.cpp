/*
 * Turns text, cell and colour formats into short CSS class names and into the declaration text of
 * the matching rules. The name functions search one shared set of lists, append a format that has
 * no equal there, and build the name from its position or its value. A rule writer later walks the
 * same lists, gets the same names from the positions or values, and calls the declaration builders
 * for the text between the braces. Names already written into pages therefore depend on list
 * order, which holds until Clear empties the lists.
 */
#include "extensions/ZHQ/writer/css_registries.h"

#include "extensions/ZHQ/writer/css_words.h"
#include "extensions/ZHQ/writer/html_translator.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace {

// Opacities closer than this share one class.
constexpr double kOpacityTolerance = 0.01;

// The lists behind the class names. For paragraphs, characters and cells the position is the
// number in the name, so entries are appended and not removed or reordered before Clear.
struct TRegistries {
    std::vector<THTMLParaFormat> paragraphs;
    std::vector<THTMLCharDifference> characters;
    std::vector<THTMLBoxFormat> cells;
    std::vector<double> opacities;
    // Stays in step with colorIndex: a colour enters both together, and the index holds its
    // position here.
    std::vector<uint32_t> colors;
    // Colour value to its position, so that many colours register in constant time.
    std::unordered_map<uint32_t, size_t> colorIndex;
    std::vector<std::string> backgrounds; // sorted
};

// The set is created on the first call and lives until the program ends. Callers get a reference,
// so a change through one function is seen by the others; there is no locking.
TRegistries& Registries() {
    static TRegistries registries;
    return registries;
}

std::string Hex8(uint32_t value) {
    // Eight digits and the terminating zero. The padding keeps leading zeros, so 0x000000ff gives
    // "000000ff".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

int OpacityPercent(double opacity) {
    // Cut to an integer, as the class name and the filter say.
    return static_cast<int>(opacity * 100.0);
}

std::string NameOfIndex(const char* prefix, size_t index) {
    return std::string(prefix) + std::to_string(index);
}

// A font name as a quoted CSS string: everything but letters, digits, space, "-" and "_" is a
// hexadecimal escape, so that no name can end the declaration, the rule or a style element.
std::string CSSString(const std::u16string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is joined into one code point, and the extra step
        // of i skips the second half. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c == 0) {
            // A surrogate without its partner and the zero character are no valid CSS characters,
            // so the replacement character takes their place.
            c = 0xFFFD;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            char escape[16];
            // The space after the digits ends the escape and is swallowed by the CSS parser.
            // Without it a following letter such as "a" would be read as one more hexadecimal
            // digit.
            std::snprintf(escape, sizeof escape, "\\%x ", static_cast<unsigned>(c));
            out += escape;
        }
    }
    return out + "\"";
}

// Alpha 0 means no colour and 0xFF a plain opaque one; the values 1 to 254 between them need a
// colour image.
bool IsTranslucent(uint32_t color) {
    const uint32_t alpha = color >> 24;
    return alpha != 0 && alpha != 0xFF;
}

} // namespace

std::string CSSFixed2(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string HTMLColor(uint32_t color) {
    // Room for "#", six digits and the terminating zero. The alpha byte is dropped, so 0x80FF0000
    // and 0xFFFF0000 both give "#ff0000".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", (color >> 16) & 0xFF, (color >> 8) & 0xFF,
                  color & 0xFF);
    return text;
}

uint32_t WebColorFromInk(const RInk& ink) {
    TDirectColor colour;
    ink.GetColor(&colour);
    TRGBColor rgb;
    // A tint of -1 marks an ink without tint, whose colour is converted directly.
    if (ink.Tint() == -1)
        colour.ConvertToRGB(&rgb);
    else
        colour.ApplyTint(ink.Tint(), &rgb);
    // The shift by 8 keeps the high byte of a 16-bit channel: alpha 0x8000 becomes 0x80. The cast
    // to unsigned comes before the left shift because 0x80 moved up by 24 bits does not fit a
    // signed int.
    return (static_cast<uint32_t>(ink.Alpha() >> 8) << 24) |
           (static_cast<uint32_t>(rgb.red >> 8) << 16) |
           (static_cast<uint32_t>(rgb.green >> 8) << 8) | static_cast<uint32_t>(rgb.blue >> 8);
}

// ---- formats ----

THTMLCharFormat THTMLCharFormat::Empty(int32_t scale) {
    // The other fields keep their defaults: size -1, colour 0 and printing on.
    // ParagraphDeclarations uses this as the base against which a paragraph's own attributes show
    // up as differences.
    THTMLCharFormat format;
    format.scale = scale;
    return format;
}

bool THTMLCharFormat::operator==(const THTMLCharFormat& other) const {
    // Scale and the line spacing fields are left out. CharDeclarations does not write them, so
    // formats that differ just there can share a rule. A new field that reaches the declarations
    // must be added here and in CharFormatDifference.
    return name == other.name && size == other.size && lineHeight == other.lineHeight &&
           color == other.color && bold == other.bold && italic == other.italic &&
           bit10 == other.bit10 && decoration == other.decoration && shift == other.shift &&
           printing == other.printing;
}

bool THTMLParaFormat::operator==(const THTMLParaFormat& other) const {
    // Scale and line spacing do not count here either; the first such format registered stays in
    // the list for the later ones.
    return alignment == other.alignment && firstLineIndent == other.firstLineIndent &&
           leftIndent == other.leftIndent && rightIndent == other.rightIndent && base == other.base;
}

// ---- the registries ----

void THTMLClassRegistries::Clear() {
    // The lists are replaced in place. References handed out by the accessors stay bound but now
    // see empty lists, and numbering starts again at 0.
    Registries() = TRegistries();
}

std::string THTMLClassRegistries::ParagraphClassName(const THTMLParaFormat& format) {
    auto& list = Registries().paragraphs;
    auto it = std::find(list.begin(), list.end(), format);
    if (it == list.end()) {
        list.push_back(format);
        // push_back may move the storage, so the iterator is taken anew before the position is
        // computed from it.
        it = list.end() - 1;
    }
    return ParagraphName(static_cast<size_t>(it - list.begin()));
}

std::string THTMLClassRegistries::CharacterClassName(const THTMLCharDifference& difference) {
    auto& list = Registries().characters;
    auto it = std::find_if(list.begin(), list.end(), [&](const THTMLCharDifference& entry) {
        // The mask must match as well as the format: the same run format over two different
        // paragraph bases differs in other attributes and needs another rule.
        return entry.mask == difference.mask && entry.format == difference.format;
    });
    if (it == list.end()) {
        list.push_back(difference);
        it = list.end() - 1;
    }
    return CharacterName(static_cast<size_t>(it - list.begin()));
}

void THTMLClassRegistries::CellClassName(const THTMLBoxFormat& box, std::string* nameOut,
                                         std::string* colourClassOut) {
    // Works on a copy because the background may be removed from the key. A box with background
    // 0x80FF0000 yields the colour class "col_80ff0000" and shares its cell class with a box that
    // has the same borders and no background.
    THTMLBoxFormat key = box;
    if (IsTranslucent(key.background)) {
        RegisterColorImage(key.background, nullptr, colourClassOut);
        key.background = 0;
    } else if (colourClassOut) {
        colourClassOut->clear();
    }
    auto& list = Registries().cells;
    auto it = std::find(list.begin(), list.end(), key);
    if (it == list.end()) {
        list.push_back(key);
        it = list.end() - 1;
    }
    if (nameOut) *nameOut = CellName(static_cast<size_t>(it - list.begin()));
}

std::string THTMLClassRegistries::OpacityClassName(double opacity) {
    auto& list = Registries().opacities;
    auto it = std::find_if(list.begin(), list.end(), [&](double entry) {
        return std::fabs(entry - opacity) < kOpacityTolerance;
    });
    if (it == list.end()) {
        list.push_back(opacity);
        it = list.end() - 1;
    }
    // The name comes from the stored entry, not from the argument. After 0.505 is registered,
    // 0.512 lies within the tolerance and also gets "opacity_50", the class for which a rule
    // exists.
    return OpacityName(*it);
}

void THTMLClassRegistries::RegisterColorImage(uint32_t color, std::string* fileOut,
                                              std::string* classOut) {
    TRegistries& registries = Registries();
    // emplace leaves an existing entry alone and reports whether it inserted. The size is read
    // before the push, so it is the position the new colour is about to take.
    if (registries.colorIndex.emplace(color, registries.colors.size()).second)
        registries.colors.push_back(color);
    if (fileOut) *fileOut = ColorImageFile(color);
    if (classOut) *classOut = ColorImageName(color);
}

void THTMLClassRegistries::RegisterBackgroundImage(const std::string& file, std::string* idOut) {
    auto& list = Registries().backgrounds;
    // The binary search relies on the list being sorted; inserting at the place it finds keeps it
    // so, and an equal name is not added twice.
    auto at = std::lower_bound(list.begin(), list.end(), file);
    if (at == list.end() || *at != file) list.insert(at, file);
    // A name without a dot is returned whole, as find then gives npos and substr runs to the end.
    if (idOut) *idOut = file.substr(0, file.find('.'));
}

THTMLCharDifference THTMLClassRegistries::CharFormatDifference(const THTMLCharFormat& base,
                                                               const THTMLCharFormat& format) {
    THTMLCharDifference difference;
    difference.format = format;
    uint16_t mask = 0;
    if (format.name != base.name) mask |= kCharDiffName;
    // Size and line height share one bit, so a change of either writes both again.
    if (format.size != base.size || format.lineHeight != base.lineHeight) mask |= kCharDiffSize;
    // Colour and alpha are compared apart. 0xFF000000 against 0x80000000 sets just the alpha bit,
    // and the rule then holds an opacity but no colour.
    if ((format.color & ~kWebColorAlphaMask) != (base.color & ~kWebColorAlphaMask))
        mask |= kCharDiffColor;
    if ((format.color & kWebColorAlphaMask) != (base.color & kWebColorAlphaMask))
        mask |= kCharDiffAlpha;
    if (format.bold != base.bold) mask |= kCharDiffBold;
    if (format.italic != base.italic) mask |= kCharDiffItalic;
    if (format.bit10 != base.bit10) mask |= kCharDiffBit10;
    if (format.decoration != base.decoration) mask |= kCharDiffDecoration;
    if (format.shift != base.shift) mask |= kCharDiffShift;
    if (format.printing != base.printing) mask |= kCharDiffPrinting;
    difference.mask = mask;
    return difference;
}

const std::vector<THTMLParaFormat>& THTMLClassRegistries::ParagraphClasses() {
    return Registries().paragraphs;
}
const std::vector<THTMLCharDifference>& THTMLClassRegistries::CharacterClasses() {
    return Registries().characters;
}
const std::vector<THTMLBoxFormat>& THTMLClassRegistries::CellClasses() {
    return Registries().cells;
}
const std::vector<double>& THTMLClassRegistries::OpacityClasses() {
    return Registries().opacities;
}
const std::vector<uint32_t>& THTMLClassRegistries::ColorImages() {
    return Registries().colors;
}
const std::vector<std::string>& THTMLClassRegistries::BackgroundImages() {
    return Registries().backgrounds;
}

std::string THTMLClassRegistries::ParagraphName(size_t index) {
    return NameOfIndex("para_", index);
}
std::string THTMLClassRegistries::CharacterName(size_t index) {
    return NameOfIndex("font_", index);
}
std::string THTMLClassRegistries::CellName(size_t index) {
    return NameOfIndex("td_", index);
}
std::string THTMLClassRegistries::OpacityName(double opacity) {
    // Built from the value instead of a position, so a rule writer passing a stored entry gets the
    // name that OpacityClassName returned for it.
    return "opacity_" + std::to_string(OpacityPercent(opacity));
}
std::string THTMLClassRegistries::ColorImageName(uint32_t color) {
    return "col_" + Hex8(color);
}
std::string THTMLClassRegistries::ColorImageFile(uint32_t color) {
    return Hex8(color) + ".png";
}

// ---- declarations ----

std::string CharDeclarations(const THTMLCharDifference& difference) {
    const THTMLCharFormat& f = difference.format;
    const uint16_t mask = difference.mask;
    std::string out;
    if (mask & kCharDiffName) out += CSSWord(kCssFontFamily) + CSSString(f.name) + CSSWord(kCssEnd);
    if (mask & kCharDiffSize) {
        // The reduction is applied while writing; the registered format keeps the full size, and
        // lookups and comparisons do not depend on the option.
        const int32_t size = f.size - CHTMLTranslator::Options().fontSizeReduction;
        out += CSSWord(kCssFontSize) + std::to_string(size) + CSSWord(kCssUnit) + CSSWord(kCssEnd);
        // Line height is 16.16 fixed point: 0x128000 / 65536 gives "18.50". Zero or less means
        // none is set, and the declaration is left out.
        if (f.lineHeight > 0)
            out += CSSWord(kCssLineHeight) + CSSFixed2(f.lineHeight / 65536.0) + CSSWord(kCssUnit) +
                   CSSWord(kCssEnd);
    }
    if (mask & kCharDiffColor) out += CSSWord(kCssColor) + HTMLColor(f.color) + CSSWord(kCssEnd);
    if (mask & kCharDiffAlpha) {
        // The alpha byte scaled to 0 to 1: 0x80 is 128 / 255, written as "0.50". The same value
        // goes out under two property words.
        const std::string v = CSSFixed2((f.color >> 24) / 255.0);
        out += CSSWord(kCssOpacity1) + v + CSSWord(kCssEnd) + CSSWord(kCssOpacity2) + v +
               CSSWord(kCssEnd);
    }
    // The normal word is written too when the bit is set, so that a regular run inside a bold
    // paragraph can undo the inherited weight. Italic and bit 10 work the same way.
    if (mask & kCharDiffBold)
        out += CSSWord(kCssFontWeight) + CSSWord(f.bold ? kCssBold : kCssNormal) + CSSWord(kCssEnd);
    if (mask & kCharDiffItalic)
        out +=
            CSSWord(kCssFontStyle) + CSSWord(f.italic ? kCssItalic : kCssNormal) + CSSWord(kCssEnd);
    if (mask & kCharDiffBit10)
        out += CSSWord(kCssBit10) + CSSWord(f.bit10 ? kCssBit10Set : kCssNormal) + CSSWord(kCssEnd);
    if (mask & kCharDiffDecoration) {
        out += CSSWord(kCssTextDecoration);
        // The two decoration bits are independent, so both words may follow one another in a
        // single declaration.
        if (!(f.decoration & (kDecorationUnderline | kDecorationStyleBit9))) {
            out += CSSWord(kCssNoDecoration);
        } else {
            if (f.decoration & kDecorationUnderline) out += CSSWord(kCssUnderline);
            if (f.decoration & kDecorationStyleBit9) out += CSSWord(kCssStyleBit9);
        }
        out += CSSWord(kCssEnd);
    }
    if (mask & kCharDiffShift)
        out += CSSWord(kCssVerticalShift) + std::to_string(f.shift) + CSSWord(kCssUnit) +
               CSSWord(kCssEnd);
    if (mask & kCharDiffPrinting)
        out += CSSWord(kCssPrinting) + CSSWord(f.printing ? kCssPrinted : kCssNotPrinted) +
               CSSWord(kCssEnd);
    return out;
}

std::string ParagraphDeclarations(const THTMLParaFormat& format) {
    static const char* const kAlignWords[] = {"unknown", "left",    "center",
                                              "right",   "justify", "justify"};
    // A code outside 0 to 5 falls back to 0, which keeps the index inside the six-entry table. The
    // table order must follow the alignment codes.
    const int32_t code = format.alignment >= 0 && format.alignment <= kParaAlignJustifyAll
                             ? format.alignment
                             : kParaAlignUnknown;
    std::string out = CSSWord(kCssTextAlign) + kAlignWords[code] + CSSWord(kCssEnd);
    // Codes 4 and 5 both give "justify" above; the declaration for the last line is what tells
    // them apart.
    if (code == kParaAlignJustifyLastLeft)
        out += CSSWord(kCssLastLineAlign) + "left" + CSSWord(kCssEnd);
    if (code == kParaAlignJustifyAll)
        out += CSSWord(kCssLastLineAlign) + "justify" + CSSWord(kCssEnd);
    // The first line indent is stored from the same edge as the left indent but written relative
    // to it. With left 20, a first line of 30 gives 10, and a first line of 0 gives -20, a hanging
    // indent.
    if (format.firstLineIndent != format.leftIndent)
        out += CSSWord(kCssFirstLineIndent) +
               std::to_string(format.firstLineIndent - format.leftIndent) + CSSWord(kCssUnit) +
               CSSWord(kCssEnd);
    if (format.leftIndent != 0)
        out += CSSWord(kCssLeftIndent) + std::to_string(format.leftIndent) + CSSWord(kCssUnit) +
               CSSWord(kCssEnd);
    if (format.rightIndent != 0)
        out += CSSWord(kCssRightIndent) + std::to_string(format.rightIndent) + CSSWord(kCssUnit) +
               CSSWord(kCssEnd);
    // A difference from the empty format writes just the attributes the base really sets; an empty
    // base adds nothing.
    out += CharDeclarations(THTMLClassRegistries::CharFormatDifference(
        THTMLCharFormat::Empty(format.base.scale), format.base));
    return out;
}

std::string BorderDeclaration(const THTMLBorder& border) {
    // The empty result tells BoxDeclarations to leave the side out. Opaque black is 0xFF000000,
    // not 0, and so still counts as a colour.
    if (border.color == 0 || border.width <= 0) return {};
    const int32_t kind = border.kind == kBorderLineKind1   ? kCssLineKind1
                         : border.kind == kBorderLineKind2 ? kCssLineKind2
                                                           : kCssLineKindOther;
    return CSSWord(kind) + " " + HTMLColor(border.color) + " " + std::to_string(border.width) +
           CSSWord(kCssUnit) + CSSWord(kCssEnd);
}

std::string BoxDeclarations(const THTMLBoxFormat& box) {
    // In the order of the borders array: left, top, right, bottom. The loop pairs the two by
    // index.
    static const int32_t kSides[] = {kCssBorderLeft, kCssBorderTop, kCssBorderRight,
                                     kCssBorderBottom};
    std::string out;
    if (box.background != 0)
        out += CSSWord(kCssBackgroundColor) + HTMLColor(box.background) + CSSWord(kCssEnd);
    for (int side = 0; side < 4; ++side) {
        const std::string border = BorderDeclaration(box.borders[side]);
        if (!border.empty()) out += CSSWord(kSides[side]) + border;
    }
    return out;
}
