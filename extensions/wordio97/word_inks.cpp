#include "extensions/wordio97/word_inks.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/wordio97/word_colours.h"
#include "graphics/values/colour.h"

#include <memory>
#include <vector>

namespace Word97 {

namespace {

constexpr Fixed kDotLength = 2 << 16; // a dotted underline: 2 points on, 2 off
constexpr int16_t kFillRoot = -2;
constexpr int16_t kLineRoot = -3;

uint16_t Widen(uint32_t byte) {
    return static_cast<uint16_t>((byte & 0xFF) * 0x101);
}

TDirectColor ColourOfRgb(uint32_t rgb) {
    return TDirectColor{kColorRGB, Widen(rgb), Widen(rgb >> 8), Widen(rgb >> 16)};
}

CStr NameOf(const std::u16string& name) {
    return CStr(name.c_str());
}

} // namespace

TWordInkCache::TWordInkCache(CDrawStyleList* styles, TNameLookup names, TPalette palette)
    : styles(styles), names(std::move(names)), palette(palette ? palette : &IcoColour) {}

TWordInkCache::~TWordInkCache() {
    Clear();
}

void TWordInkCache::Clear() {
    for (int16_t* slots : {solid, dotted})
        for (int k = 0; k < kIcoCount; ++k) {
            if (slots[k] > 0 && styles) styles->UseFreeAt(slots[k], false);
            slots[k] = 0;
        }
}

int16_t* TWordInkCache::Slot(int ico, bool isDotted) {
    if (isDotted) return &dotted[ico >= 2 && ico <= 16 ? ico : 0];
    return ico >= 2 && ico <= 16 ? &solid[ico] : nullptr;
}

int16_t TWordInkCache::MakeInk(int16_t basedOn, bool isDotted, const std::u16string& name,
                               const TDirectColor& colour) {
    const CStr shown = NameOf(name);
    const CStr* named = name.empty() ? nullptr : &shown;
    // An equal named ink already in the list is taken again instead of a second copy.
    if (named) {
        const int32_t found = styles->FindNamedStyle(shown, kCLineStyleClassTag);
        if (found > 0) {
            styles->UseFreeAt(found, true);
            return static_cast<int16_t>(found);
        }
    }
    // The colour lives in a fill style of its own, which the line style paints with.
    TTaggedMallocAccess fillData(0);
    fillData.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
    CLineStyle* base = basedOn > 0 ? styles->LineStyleAt(basedOn) : nullptr;
    const int16_t fillBase = base ? base->FillIndex() : kFillRoot;
    const auto fill = static_cast<int16_t>(
        styles->AddStyleElement(kCFillStyleClassTag, fillBase > 0 ? fillBase : kFillRoot, nullptr,
                                fillData.Buffer(), fillData.BufferSize()));
    if (fill <= 0) ThrowError(kStatusNoStyleAtIndex);
    TTaggedMallocAccess lineData(0);
    lineData.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &fill, sizeof fill);
    if (isDotted && basedOn <= 0) {
        const Fixed dash[2] = {kDotLength, kDotLength};
        lineData.SetTypedData(kLinePropDash, kTypeDashLengths, dash, sizeof dash);
    }
    int32_t line = 0;
    try {
        line = styles->AddStyleElement(kCLineStyleClassTag, basedOn > 0 ? basedOn : kLineRoot,
                                       named, lineData.Buffer(), lineData.BufferSize());
    } catch (...) {
        styles->UseFreeAt(fill, false);
        throw;
    }
    // The fill's use is the line's now; a named line's use is the dictionary's, so the
    // cache takes one of its own.
    if (named) styles->UseFreeAt(line, true);
    return static_cast<int16_t>(line);
}

int16_t TWordInkCache::InkFor(int ico, bool isDotted, uint32_t rgb, bool hasRgb) {
    if (!styles) return 0;
    if (hasRgb) {
        const TDirectColor wide = ColourOfRgb(rgb);
        ico = NearestIco(wide.components[0], wide.components[1], wide.components[2]);
        if ((IcoRgb(ico) & 0xFFFFFF) == (rgb & 0xFFFFFF)) hasRgb = false;
    }
    int16_t* slot = Slot(ico, isDotted);
    if (!slot) {
        if (!hasRgb) return styles->DefaultLineStyle();
    } else if (*slot == 0) {
        const int entry = ColourNameEntry(ico, isDotted);
        const std::u16string listName = entry > 0 && names ? names(entry) : std::u16string();
        *slot = MakeInk(0, isDotted, listName, palette(ico));
    }
    const int16_t cached = slot ? *slot : styles->DefaultLineStyle();
    if (!hasRgb) return cached;
    // Another 24-bit colour: an ink of its own, based on the nearest one, not cached.
    const int entry = ColourNameEntry(ico, isDotted);
    const std::u16string listName = entry > 0 && names ? names(entry) : std::u16string();
    return MakeInk(cached, isDotted, ColourName(listName, rgb, true), ColourOfRgb(rgb));
}

TWordInkCache::TNameLookup InkNamesOf(TStringList& list) {
    // The list is at most a few dozen entries; reading it whole frees the caller's resource.
    auto entries = std::make_shared<std::vector<std::u16string>>();
    CStr text;
    for (int32_t i = 1; i <= list.Count(); ++i)
        entries->push_back(list.GetString(i, &text)->ToUTF16());
    return [entries](int entry) {
        return entry >= 1 && size_t(entry) <= entries->size() ? (*entries)[size_t(entry) - 1]
                                                              : std::u16string();
    };
}

} // namespace Word97
