// The inks a Word document's colours become: one line style in the document's draw-style
// list per colour index, solid or dotted, made on first use and kept for the rest of the
// import, and an extra ink, based on the nearest of them, for each other 24-bit colour.
#pragma once

#include "graphics/values/colour.h"

#include <cstdint>
#include <functional>
#include <string>

class CDrawStyleList;
class TStringList;

namespace Word97 {

class TWordInkCache {
public:
    // The text of an entry of the ink-name list (empty when there is none).
    using TNameLookup = std::function<std::u16string(int entry)>;
    // The colour of a colour index; Word 6 and Word 97 give their indices other shades.
    using TPalette = TDirectColor (*)(int ico);

    // `palette` null stands for Word 97's (IcoColour).
    TWordInkCache(CDrawStyleList* styles, TNameLookup names, TPalette palette = nullptr);
    TWordInkCache(const TWordInkCache&) = delete;
    TWordInkCache& operator=(const TWordInkCache&) = delete;
    // The cache's uses of its inks go back to the list.
    ~TWordInkCache();

    // The draw-style index of the ink of colour index `ico`, dotted or solid; with `hasRgb`
    // of the colour `rgb` (0x00BBGGRR). The solid ink of 0, 1 and indices above 16 is the
    // list's own default line style.
    int16_t InkFor(int ico, bool dotted, uint32_t rgb, bool hasRgb);
    // Forgets the cached inks (and gives back their uses).
    void Clear();

private:
    int16_t* Slot(int ico, bool dotted);
    int16_t MakeInk(int16_t basedOn, bool dotted, const std::u16string& name,
                    const TDirectColor& colour);

    CDrawStyleList* styles;
    TNameLookup names;
    TPalette palette;
    int16_t solid[17] = {};  // 2..16
    int16_t dotted[17] = {}; // 0 shared by 0, 1 and above 16
};

// A lookup over the entries of an ink-name list, read at once: the list need not outlive it.
TWordInkCache::TNameLookup InkNamesOf(TStringList& list);
// The ink names of the module's resource file (list 21027, kInkNameList). Without the list
// every name is empty and the inks keep the names of the inks they are based on. (Defined
// with the style sheet, so that the cache itself needs no module.)
TWordInkCache::TNameLookup ModuleInkNames();

} // namespace Word97
