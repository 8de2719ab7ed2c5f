// The search for the font closest to a wanted style among candidates that the font families
// and the font service offer in turn: fewest unwanted style bits, then the smaller unwanted
// bits, then the larger wanted bits, then the style name sharing most character positions with
// the wanted one; the earliest of equally good candidates stays.
#pragma once

#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_interfaces.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Sorvex {
class IStringAtoms;
}

namespace TPX {

// More than any count of set bits of a 32-bit value.
constexpr int32_t kNoBestUnwantedCount = 33;

class TFontBestMatch {
public:
    // bits[0] wanted, bits[1] unwanted; the wanted style name is the atom's text (none for 0).
    // Names are atoms of `atoms` (the module's string table when null).
    TFontBestMatch(uint32_t styleNameAtom, const int32_t bits[2],
                   Sorvex::IStringAtoms* atoms = nullptr);
    // With the caller's value; without a style name the seed's is taken; the seed is offered.
    TFontBestMatch(uint32_t styleNameAtom, const int32_t bits[2], int16_t value, IFontAccess* seed,
                   Sorvex::IStringAtoms* atoms = nullptr);
    // The seed's style name; the seed is offered.
    TFontBestMatch(const int32_t bits[2], IFontAccess* seed, Sorvex::IStringAtoms* atoms = nullptr);

    // Drops the best candidate; with a seed its style name is wanted and it is offered.
    void Restart(IFontAccess* seed);
    void Offer(IFontAccess* candidate);

    IFontAccess* Best() const { return best.Get(); }
    int16_t Value() const { return value; }

private:
    std::u16string TextOf(uint32_t atom) const;
    std::u16string StyleNameOf(IFontAccess* font) const;

    int16_t value = 0;
    int32_t wanted = 0;
    int32_t unwanted = 0;
    TempRef<IFontAccess> best;
    int32_t bestUnwantedCount = kNoBestUnwantedCount;
    uint32_t bestUnwanted = 0;
    uint32_t bestWanted = 0;
    int32_t bestNameScore = 0;
    std::optional<std::u16string> styleName;
    Sorvex::IStringAtoms* atoms;
};

} // namespace TPX
