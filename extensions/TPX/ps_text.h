// One shown run of glyphs in the PostScript output. The font manager does not write text as it
// is drawn: it queues each run as a text insertion, and only when the whole job is known does
// each insertion turn its glyph ids into the one-byte codes of an encoding, splitting where one
// encoding stops holding them. When the focus writes its insertions, each piece makes its font
// current and shows its codes at their positions.
#pragma once

#include "core/kernel/interface_impl.h"
#include "print/postscript/ps_insertion.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IPSFocus;
class IPSSaveLevel;
} // namespace Sorvex

namespace TPX {

class IPSFont;

class XPSText final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IPSInsertion>> {
public:
    // Takes the focus's current save level and a reference to the font; copies the `count`
    // glyph ids, the count + 1 x offsets from (x, y) and the count y offsets when given. A
    // null focus, font or array, or a negative count throws 0x80041018.
    XPSText(Sorvex::IPSFocus* focus, IPSFont* font, float x, float y, int32_t count,
            const uint16_t* glyphs, const float* xs, const float* ys);

    // The font's reference, "sf" and the font's show of the codes.
    void SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier* notifier) override;
    // Text paints nothing of its own that the focus must flatten.
    bool HasGraphicalOutput(bool*, ::TRect*) override { return false; }

    // Encodes the leading glyphs in the font's encoding node, which becomes this text's font.
    // The glyphs that node cannot hold move to a new text of the same origin and save level,
    // returned with its reference; null when every glyph was encoded. A font that encodes
    // none throws 0x80041018.
    XPSText* SplitAtFontChange();
    // Registers the font, and the fonts it derives from, at this text's save level.
    void RegisterFontUse(Sorvex::IPSFocus* focus);

    // The link of the font manager's pending list (not a reference).
    XPSText* Next() const { return next; }
    void SetNext(XPSText* text) { next = text; }

    int32_t Count() const { return int32_t(glyphs.size()); }
    // Glyph ids until encoded, byte codes afterwards.
    const std::vector<uint16_t>& Glyphs() const { return glyphs; }
    const std::vector<float>& XPositions() const { return xs; }
    IPSFont* Font() const { return font; }
    float X() const { return x; }
    float Y() const { return y; }

private:
    // The tail of a split: the same level, font and origin.
    XPSText(Sorvex::IPSSaveLevel* level, IPSFont* font, float x, float y);
    ~XPSText() override;

    XPSText* next = nullptr;
    Sorvex::IPSSaveLevel* level = nullptr; // a reference
    IPSFont* font = nullptr;               // a reference
    float x = 0;
    float y = 0;
    bool hasYs = false;
    std::vector<uint16_t> glyphs;
    std::vector<float> xs; // count + 1
    std::vector<float> ys; // count, when hasYs
};

} // namespace TPX
