// The orders in which the font service lists its fonts (typefaces by full name, the members of
// a family by style) and the holders of the Windows font handles it hands out.
#pragma once

#include "graphics/typography/font_interfaces.h"
#include "host/window/window_fonts.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IStringAtoms;
}

namespace TPX {

class XTPXServiceImpl;

// Whether typeface a comes before b: their full names' texts by CStr::Compare (not the atoms'
// values). Names are atoms of `atoms` (the module's string table when null).
bool FullNameBefore(IFontAccess* a, IFontAccess* b, Sorvex::IStringAtoms* atoms = nullptr);
// Sorts typefaces by full name.
void SortByFullName(std::vector<IFontAccess*>& faces, Sorvex::IStringAtoms* atoms = nullptr);

constexpr int16_t kStyleRankUnset = -1;

// The class of a style name as the typography service tells it (its weight is the style
// rank), computed on first need and kept.
struct TStyleNameClass {
    int16_t weight = kStyleRankUnset;
    char isWholeWord = 0;
    char hasListedWord = 0;
};

// One member of a family as the style order sees it.
struct TStyleMember {
    IFontAccess* face = nullptr;
    uint32_t styleName = 0; // atom of the program's string table
    int32_t styleBits = 0;
    // The class a typeface keeps for its life, so that it is computed once however often the
    // family is sorted; null: the member's own.
    TStyleNameClass* kept = nullptr;
    TStyleNameClass own{};

    TStyleNameClass& Class() { return kept ? *kept : own; }
};

// The style order: the typography service's style comparison decides when it answers -10 or
// 10; otherwise the lower style rank comes first, and with equal ranks a comes first when the
// comparison answered -1 (neither does for 0).
bool StyleBefore(TStyleMember& a, TStyleMember& b, XTPXServiceImpl* service);
// Sorts a family's members by style; without a typography service they keep their order.
// Answers whether they were sorted.
bool SortFamilyMembers(std::vector<TStyleMember>& members, XTPXServiceImpl* service);
// Puts the plainest members first, keeping the style order among equals: a style name that is
// a plain style word alone ("Regular", "Book"), then the weight nearest `weight` (a name
// without a weight word counts as regular), then a name without slant or width words. Without
// a typography service the members keep their order.
void OrderByPlainness(std::vector<TStyleMember>& members, XTPXServiceImpl* service, int16_t weight);

// A Windows font handle shared by the instances that made it: the last release deletes it.
class THFontHolder {
public:
    // Count 1.
    static THFontHolder* Create(HFONT font) { return new THFontHolder(font); }
    HFONT Handle() const { return font; }
    int32_t AddRef() { return ++count; }
    // Deletes the handle and the holder on the last release.
    int32_t Release();

private:
    explicit THFontHolder(HFONT handle) : font(handle) {}
    ~THFontHolder();

    HFONT font;
    int32_t count = 1;
};

// A slot for a shared handle: putting a new handle in lets go of the old holder.
class THFontSlot {
public:
    THFontSlot() = default;
    THFontSlot(const THFontSlot&) = delete;
    THFontSlot& operator=(const THFontSlot&) = delete;
    ~THFontSlot() { Clear(); }

    // A new holder (count 1) for the handle; the old one is released.
    void Put(HFONT font);
    void Clear();
    THFontHolder* Holder() const { return holder; }

private:
    THFontHolder* holder = nullptr;
};

// One font handle owned outright.
class TPlainFontOwner {
public:
    explicit TPlainFontOwner(HFONT handle = nullptr) : font(handle) {}
    TPlainFontOwner(const TPlainFontOwner&) = delete;
    TPlainFontOwner& operator=(const TPlainFontOwner&) = delete;
    ~TPlainFontOwner() {
        if (font) DeleteObject(font);
    }
    HFONT Handle() const { return font; }

private:
    HFONT font;
};

} // namespace TPX
