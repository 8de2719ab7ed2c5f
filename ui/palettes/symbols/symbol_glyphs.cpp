/*
 * Answers questions about fonts and characters by asking a font object for its interfaces and the
 * Unicode service for its data, keeping no state between calls. HandlerOf leads from a font to its
 * handler, from which HasGlyph and FontCharacters take the character mapping and GlyphMetricsPerEm
 * the metrics that GlyphExtent scales to a size. FontCharacters feeds GlyphCharacters with
 * callbacks over these interfaces, and ChooseGlyphCharacter picks one character per glyph. An
 * absent font or interface gives an empty, zero, null or false result, while exceptions become one
 * only where a function catches them.
 */
#include "ui/palettes/symbols/symbol_glyphs.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "graphics/typography/font_handler.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/style.h"
#include "text/styles/ui_text_styles.h"

#include <cmath>

namespace {

// How many code points of one glyph are looked at.
constexpr int32_t kCodePointsPerGlyph = 10;
// Glyphs 0 to 2 (the missing glyph, null and the carriage return) are never shown.
constexpr int32_t kFirstShownGlyph = 3;
constexpr int32_t kInterfaceStyle = 3;
// The size at which the ink bounds are asked (they come per em).
constexpr float kBoundsPixelsPerEm = 1000.0f;

// The program's own marks in the text (ends of cells, frames, page numbers and the like).
bool IsProgramMark(uint16_t ch) {
    // The marks lie in the private-use area with gaps between the ranges: 0xE825 or 0xE833 is no
    // mark and may still count as a font's character.
    return (ch >= 0xE820 && ch <= 0xE824) || (ch >= 0xE830 && ch <= 0xE832) ||
           (ch >= 0xE834 && ch <= 0xE837);
}

// Exceptions are caught by pointer, so a catch block that ends one here has to release it.
void Swallow(CException* e) {
    e->Release();
}

// The handler comes back null for a null font, for an object without IFontAccess and when
// acquiring it throws; callers need just the one null check.
TempRef<TPX::IFontHandler> HandlerOf(IVLUnknown* font) {
    TempRef<TPX::IFontHandler> handler;
    if (!font) return handler;
    TempRef<TPX::IFontAccess> access;
    if (!access.AcquireFrom(font, TPX::IID_IFontAccess)) return handler;
    try {
        handler.Attach(
            static_cast<TPX::IFontHandler*>(access->AcquireFontHandler(TPX::IID_IFontHandler)));
    } catch (CException* e) {
        Swallow(e);
    }
    return handler;
}

// Adding a half before floor rounds to the nearest 1/65536 for negative values too: -1.5 units
// become -1, where a plain cast of -1.5 + 0.5 would agree but one of -1.75 + 0.5 would not.
Fixed RoundToFixed(double value) {
    return static_cast<Fixed>(std::floor(value * 65536.0 + 0.5));
}

} // namespace

bool IsPrintableSymbol(uint16_t ch) {
    if (ch == kNoSymbol) return false;
    TempRef<Sorvex::IUnicodeService> service(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    // Without the service the test is by range alone, so unassigned code points pass as printable.
    if (!service) return ch >= 0x20 && !(ch >= 0x7F && ch <= 0x9F);
    return service->IsPrintable(ch);
}

std::u16string SymbolName(uint16_t ch) {
    TempRef<Sorvex::IUnicodeService> service(AcquireUnicodeInterface<Sorvex::IUnicodeService>());
    if (!service) return std::u16string();
    CStr name;
    try {
        service->CharacterName(ch, &name);
    } catch (CException* e) {
        Swallow(e);
        return std::u16string();
    }
    return name.ToUTF16();
}

bool HasGlyph(IVLUnknown* font, uint16_t ch, uint16_t* glyph) {
    // These characters are refused before the font is asked, so a glyph the font has for them
    // makes no difference. FontCharacters applies the same test, and the two must stay alike.
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch >= 0xFFF0 || IsProgramMark(ch)) return false;
    TempRef<TPX::IFontHandler> handler(HandlerOf(font));
    if (!handler) return false;
    TempRef<TPX::IUnicodeMapping> mapping(static_cast<TPX::IUnicodeMapping*>(
        handler->AcquireUnicodeMapping(TPX::IID_IUnicodeMapping)));
    if (!mapping) return false;
    uint16_t found = 0;
    // Glyph 0 is the missing glyph, so a mapping to it counts as none; the caller's variable is
    // then left alone.
    if (mapping->MapCharacters(&ch, 1, &found, nullptr, nullptr) == 0 || found == 0) return false;
    if (glyph) *glyph = found;
    return true;
}

bool GlyphMetricsPerEm(IVLUnknown* font, uint16_t glyph, float* advance, float* leftBearing,
                       float* rightBearing, float bounds[4]) {
    try {
        TempRef<TPX::IFontHandler> handler(HandlerOf(font));
        if (!handler) return false;
        TempRef<TPX::IFontMetric> metric(static_cast<TPX::IFontMetric*>(
            handler->AcquireFontMetric(false, kBoundsPixelsPerEm, TPX::IID_IFontMetric)));
        if (!metric) return false;
        float a = 0, l = 0, r = 0;
        metric->GetHMetrics(glyph, &a, &l, &r);
        TPX::TGlyphBounds box;
        metric->GetGlyphBounds(glyph, &box);
        // Results are written only after both metric calls have returned, so an exception from
        // either leaves the caller's values unchanged.
        if (advance) *advance = a;
        if (leftBearing) *leftBearing = l;
        if (rightBearing) *rightBearing = r;
        if (bounds) {
            bounds[0] = box.left;
            bounds[1] = box.bottom;
            bounds[2] = box.right;
            bounds[3] = box.top;
        }
        return true;
    } catch (CException* e) {
        Swallow(e);
        return false;
    }
}

bool GlyphExtent(IVLUnknown* font, Fixed size, uint16_t glyph, Fixed* width, Fixed* left) {
    float bounds[4] = {};
    if (!GlyphMetricsPerEm(font, glyph, nullptr, nullptr, nullptr, bounds)) return false;
    // The bounds are fractions of an em, so they are multiplied by the size in points. At 12
    // points (0xC0000), bounds from 0.25 to 0.75 give a width of 6.0 (393216) and a left offset of
    // 3.0 (196608).
    const double points = size / 65536.0;
    if (width) *width = RoundToFixed((bounds[2] - bounds[0]) * points);
    if (left) *left = RoundToFixed(bounds[0] * points);
    return true;
}

std::u16string FontName(IVLUnknown* font) {
    TempRef<TPX::IFontAccess> access;
    if (!font || !access.AcquireFrom(font, TPX::IID_IFontAccess)) return std::u16string();
    CStr name;
    access->GetName(&name);
    return name.ToUTF16();
}

TSymbolLineMetrics SymbolLineMetrics(IVLUnknown* font, Fixed size) {
    TSymbolLineMetrics out;
    TempRef<TPX::IFontAccess> access;
    if (!font || !access.AcquireFrom(font, TPX::IID_IFontAccess)) return out;
    TPX::TFontLineMetrics metrics;
    access->GetMetrics(static_cast<float>(size / 65536.0), 0, &metrics);
    out.lineHeight = metrics.lineHeight;
    out.descent = metrics.descent;
    // The line gap lies outside ascent and descent; half of it below the descent.
    const Fixed gap = metrics.lineHeight - metrics.ascent - metrics.descent;
    // With line height 14, ascent 9 and descent 3 the gap is 2 and the margin 4; a negative gap
    // adds nothing, so the margin is never less than the descent.
    out.lowerMargin = metrics.descent + (gap > 0 ? gap / 2 : 0);
    return out;
}

IVLUnknown* AcquireFallbackFont(IVLUnknown* font, uint16_t ch) {
    TempRef<TPX::IFontInstance> instance;
    if (!font || !instance.AcquireFrom(font, TPX::IID_IFontInstance)) return nullptr;
    const char16_t text[2] = {static_cast<char16_t>(ch), 0};
    int16_t level = 0;
    try {
        return instance->AcquireInstanceForCharacter(text, 0, TPX::IID_IFontAccess, &level);
    } catch (CException* e) {
        Swallow(e);
        return nullptr;
    }
}

IVLUnknown* AcquireInterfaceFont() {
    TStyleData* record = UITextStyle(kInterfaceStyle);
    if (!record) return nullptr;
    RStyle style(record);
    style.Use();
    return style.AcquireFontInstance(TPX::IID_IFontAccess);
}

uint16_t ChooseGlyphCharacter(const uint32_t* codePoints, int32_t count,
                              const std::function<bool(uint16_t)>& printable) {
    uint16_t choice = kNoSymbol;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t c = codePoints[i];
        // Code points above 0xFFFF are dropped before the cast, which would otherwise turn 0x10041
        // into 0x41.
        if (c > 0xFFFF || c == kNoSymbol || !printable(static_cast<uint16_t>(c))) continue;
        const auto ch = static_cast<uint16_t>(c);
        // The codes 0xE001, 0x41, 0x42 give 0x41: it displaces the private-use choice, and 0x42
        // finds an ordinary one in place. Once U+0020 is chosen nothing displaces it.
        if (choice == kNoSymbol || (IsPrivateUse(choice) && !IsPrivateUse(ch)) || ch == 0x20)
            choice = ch;
    }
    return choice;
}

std::vector<uint16_t> GlyphCharacters(
    int32_t glyphCount, const std::function<int32_t(uint16_t, uint32_t*, int32_t)>& codePoints,
    const std::function<bool(uint16_t)>& printable, const std::function<bool(uint16_t)>& hasGlyph) {
    std::vector<uint16_t> list;
    for (int32_t g = kFirstShownGlyph; g < glyphCount && g <= 0xFFFF; ++g) {
        uint32_t codes[kCodePointsPerGlyph] = {};
        // The count is capped at the array's size in case the callback reports more code points
        // than it had room for.
        const int32_t n = std::min(codePoints(static_cast<uint16_t>(g), codes, kCodePointsPerGlyph),
                                   kCodePointsPerGlyph);
        const uint16_t choice = ChooseGlyphCharacter(codes, n, printable);
        // Two glyphs that lead to the same character put it in the list twice.
        if (choice != kNoSymbol && hasGlyph(choice)) list.push_back(choice);
    }
    return list;
}

std::vector<uint16_t> FontCharacters(IVLUnknown* font) {
    TempRef<TPX::IFontHandler> handler(HandlerOf(font));
    if (!handler) return {};
    try {
        TempRef<TPX::IUnicodeMapping> mapping(static_cast<TPX::IUnicodeMapping*>(
            handler->AcquireUnicodeMapping(TPX::IID_IUnicodeMapping)));
        if (!mapping) return {};
        TempRef<TPX::IInverseUnicodeMapping> inverse(static_cast<TPX::IInverseUnicodeMapping*>(
            mapping->AcquireInverseMapping(TPX::IID_IInverseUnicodeMapping)));
        if (!inverse) return {};
        TempRef<Sorvex::IUnicodeService> service(
            AcquireUnicodeInterface<Sorvex::IUnicodeService>());
        return GlyphCharacters(
            handler->GetGlyphCount(),
            [&](uint16_t glyph, uint32_t* out, int32_t room) {
                return inverse->GetCharacters(glyph, out, room);
            },
            [&](uint16_t ch) { return service ? service->IsPrintable(ch) : IsPrintableSymbol(ch); },
            [&](uint16_t ch) {
                // Uses the mapping already held, where HasGlyph would acquire handler and mapping
                // again for each glyph.
                if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || ch >= 0xFFF0 || IsProgramMark(ch))
                    return false;
                uint16_t glyph = 0;
                return mapping->MapCharacters(&ch, 1, &glyph, nullptr, nullptr) > 0 && glyph != 0;
            });
    } catch (CException* e) {
        Swallow(e);
        return {};
    }
}

TSymbolBlocks BuildSymbolBlocks(Sorvex::IUnicodeService* service, int32_t columns) {
    TSymbolBlocks out;
    if (!service || columns < 1) return out;
    int32_t nextRow = 1;
    const int32_t count = service->BlockCount();
    for (int32_t i = 1; i <= count; ++i) {
        if (service->BlockClass(i) & kBlockHiddenFlags) continue;
        int32_t first = 0, last = 0;
        service->BlockRange(i, &first, &last);
        // Ending the loop here, not just skipping the block, relies on the service numbering its
        // blocks in ascending order.
        if (first > kLastShownBlockStart) break;
        if (last < first) continue;
        last = std::min(last, 0xFFFF);
        // Both ends move out to row boundaries. With 10 columns, a block from 592 to 687 becomes
        // 590 to 689, which is 10 rows; the extra cells hold the neighbouring blocks' characters,
        // so a character can appear under two blocks.
        const int32_t from = first - first % columns;
        const int32_t to = last + columns - last % columns - 1;
        const int32_t rows = (to - from + 1) / columns;
        CStr name;
        service->BlockName(i, &name);
        out.names.push_back(name.ToUTF16());
        out.startRows.push_back(nextRow);
        // Widening can run past 0xFFFF; those cells are filled with 0xFFFF, which is kNoSymbol, so
        // that the rows stay complete and startRows keeps matching the characters.
        for (int32_t c = from; c <= to; ++c)
            out.characters.push_back(static_cast<uint16_t>(std::min(c, 0xFFFF)));
        nextRow += rows;
    }
    return out;
}
