/*
 * Keeps a running best among offered fonts by comparing each candidate's style bits and style name
 * with the wanted ones. The constructors and Restart set what is wanted and may offer a seed,
 * which then competes like any other candidate. Offer replaces the best only when the newcomer is
 * strictly better.
 */
#include "extensions/TPX/font_best_match.h"

#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/module_services.h"

#include <bit>

namespace TPX {

TFontBestMatch::TFontBestMatch(uint32_t styleNameAtom, const int32_t bits[2],
                               Sorvex::IStringAtoms* table)
    : wanted(bits[0]), unwanted(bits[1]), atoms(table ? table : StringAtoms()) {
    // A nonzero atom sets the name even if its text is empty, and the seed's name is then not
    // taken.
    if (styleNameAtom) styleName = TextOf(styleNameAtom);
}

TFontBestMatch::TFontBestMatch(uint32_t styleNameAtom, const int32_t bits[2], int16_t v,
                               IFontAccess* seed, Sorvex::IStringAtoms* table)
    : TFontBestMatch(styleNameAtom, bits, table) {
    value = v;
    if (seed) {
        if (!styleName) styleName = StyleNameOf(seed);
        Offer(seed);
    }
}

TFontBestMatch::TFontBestMatch(const int32_t bits[2], IFontAccess* seed,
                               Sorvex::IStringAtoms* table)
    : TFontBestMatch(0, bits, table) {
    if (seed) {
        styleName = StyleNameOf(seed);
        Offer(seed);
    }
}

std::u16string TFontBestMatch::TextOf(uint32_t atom) const {
    if (!atom || !atoms) return {};
    CStr text;
    return atoms->GetString(atom, &text) ? text.ToUTF16() : std::u16string();
}

std::u16string TFontBestMatch::StyleNameOf(IFontAccess* font) const {
    return TextOf(font->NameAtom(kNameStyle, 0));
}

void TFontBestMatch::Restart(IFontAccess* seed) {
    best.Clear();
    // No candidate can have 33 unwanted bits, so the next one offered wins outright and overwrites
    // the old tie-break values before they are compared.
    bestUnwantedCount = kNoBestUnwantedCount;
    bestWanted = 0;
    if (seed) {
        styleName = StyleNameOf(seed);
        Offer(seed);
    }
}

void TFontBestMatch::Offer(IFontAccess* candidate) {
    if (!candidate) return;
    const uint32_t bits = static_cast<uint32_t>(candidate->GetStyleBits(nullptr));
    const uint32_t u = bits & static_cast<uint32_t>(unwanted);
    const int32_t c = std::popcount(u);
    if (c > bestUnwantedCount) return;
    int32_t n = 0;
    if (styleName) {
        const std::u16string name = StyleNameOf(candidate);
        const size_t shorter = std::min(name.size(), styleName->size());
        // Compares position by position: against "Bold Italic", "Bold" scores 4 but "Italic"
        // scores 0.
        for (size_t i = 0; i < shorter; ++i)
            if (name[i] == (*styleName)[i]) ++n;
    }
    const uint32_t w = bits & static_cast<uint32_t>(wanted);
    if (c == bestUnwantedCount) {
        // With equal counts the lower value wins, so unwanted bits 0x1 beat 0x2 whatever the
        // wanted bits are.
        if (u > bestUnwanted) return;
        if (u == bestUnwanted && w < bestWanted) return;
        if (u == bestUnwanted && w == bestWanted && n <= bestNameScore) return;
    }
    best.Assign(candidate);
    bestUnwantedCount = c;
    bestUnwanted = u;
    bestWanted = w;
    bestNameScore = n;
}

} // namespace TPX
