/*
 * Keeps one text run alive from drawing to output, holding references on its save level and font.
 * SplitAtFontChange has to run before SendInsertion: it lets the font overwrite the glyph ids in
 * place with codes, which SendInsertion then narrows to bytes. A caller repeats the split on each
 * returned tail until it gets null, so that each piece ends up with one encoding node as its font.
 */
#include "extensions/TPX/ps_text.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/psfonts/ps_font.h"
#include "graphics/typography/font_interfaces.h"
#include "print/postscript/ps_focus_interfaces.h"

namespace TPX {

XPSText::XPSText(Sorvex::IPSFocus* focus, IPSFont* shownFont, float originX, float originY,
                 int32_t count, const uint16_t* glyphIds, const float* xOffsets,
                 const float* yOffsets)
    : x(originX), y(originY), hasYs(yOffsets != nullptr) {
    if (!focus || !shownFont || count < 0 || !xOffsets || (count > 0 && !glyphIds))
        ThrowError(kStatusFontNoObject);
    level = static_cast<Sorvex::IPSSaveLevel*>(focus->AcquireSaveLevel(Sorvex::IID_IPSSaveLevel));
    if (!level) ThrowError(kStatusFontNoObject);
    font = shownFont;
    font->AddRef();
    glyphs.assign(glyphIds, glyphIds + count);
    xs.assign(xOffsets, xOffsets + count + 1);
    if (hasYs) ys.assign(yOffsets, yOffsets + count);
}

XPSText::XPSText(Sorvex::IPSSaveLevel* saveLevel, IPSFont* shownFont, float originX, float originY)
    : level(saveLevel), font(shownFont), x(originX), y(originY) {
    level->AddRef();
    font->AddRef();
}

XPSText::~XPSText() {
    if (font) font->Release();
    if (level) level->Release();
}

void XPSText::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    if (!focus) ThrowError(kStatusFontNoObject);
    font->WriteFontReference(focus);
    focus->WriteText("sf\n");
    // The codes are bytes once encoded; the show takes them as such.
    std::vector<uint8_t> codes(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i)
        codes[i] = uint8_t(glyphs[i]);
    font->ShowGlyphs(focus, codes.data(), Count(), x, y, xs.data(), 0);
}

XPSText* XPSText::SplitAtFontChange() {
    int32_t n = Count();
    TempRef<IPSFont> node;
    node.Attach(font->EncodeGlyph(glyphs.data(), &n));
    if (!node || n < 0 || n > Count()) ThrowError(kStatusFontNoObject);
    TempRef<XPSText> rest;
    // With 5 glyphs and n = 3, the six x offsets divide into xs[0..3] here and xs[3..5] in the
    // tail. Both keep the offset at the cut, so each piece still has one more offset than glyphs.
    if (n < Count()) {
        // The rest keeps its offsets from the same origin.
        rest.Attach(new XPSText(level, font, x, y));
        rest->hasYs = hasYs;
        rest->glyphs.assign(glyphs.begin() + n, glyphs.end());
        rest->xs.assign(xs.begin() + n, xs.end());
        if (hasYs) rest->ys.assign(ys.begin() + n, ys.end());
        glyphs.resize(size_t(n));
        xs.resize(size_t(n) + 1);
        if (hasYs) ys.resize(size_t(n));
    }
    // The tail took its own reference to the unencoded font above, so it can be encoded from there
    // again; only this piece moves to the node.
    font->Release();
    font = node.Forget();
    return rest.Forget();
}

void XPSText::RegisterFontUse(Sorvex::IPSFocus* focus) {
    font->NoteSaveLevel(level, focus);
}

} // namespace TPX
