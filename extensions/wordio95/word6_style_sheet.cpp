/*
 * Answers lookups by Word style index from a list of slots in which a style's index is simply its
 * position. Slots therefore have to be appended in index order, empty styles included, or later
 * styles answer for the wrong index. A lookup outside the list falls back instead of failing.
 * Colour styles take a separate path, through a cache built at the first request.
 */
#include "extensions/wordio95/word6_style_sheet.h"

#include "core/kernel/class_list.h"
#include "core/strings/string_list.h"
#include "extensions/wordio95/module_entry.h"
#include "extensions/wordio95/word6_colours.h"
#include "extensions/wordio97/word_inks.h"
#include "text/styles/text_styles.h"

namespace Word6 {

// No fields and no constructor from a cluster: the sheet is never stored.
TClass CWordStyleSheet::sClass(kCWordStyleSheetClassTag, kCObjectClassTag, 0,
                               &CWordStyleSheet::RegisterClass);

void CWordStyleSheet::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWordStyleSheet), nullptr);
}

namespace {

Word97::TWordInkCache::TNameLookup ColourStyleNames() {
    CDomain* domain = Word6ModuleDomain();
    if (!domain) return {};
    TStringList list(kWord6StrListColourStyles, domain);
    return Word97::InkNamesOf(list);
}

} // namespace

CWordStyleSheet::CWordStyleSheet(CTextStyles* styles, CDrawStyleList* drawStyles)
    : styles(styles), drawStyles(drawStyles) {
    if (styles) defaultChar = int16_t(styles->DefaultCharStyle());
}

CWordStyleSheet::~CWordStyleSheet() = default;

void CWordStyleSheet::AppendSlot(int sgc, const Word6StyleRecord& record, int16_t charStyle) {
    slots.push_back(TSlot{sgc, record, charStyle});
}

int16_t CWordStyleSheet::CharStyleFor(int istd) const {
    // Index 4095 passes the limit test but gets no special treatment: with 20 slots it yields the
    // default, whereas CharPropsOf turns it into slot 0.
    if (istd < 0 || istd >= kIstdLimit || size_t(istd) >= slots.size()) return defaultChar;
    const TSlot& slot = slots[size_t(istd)];
    return slot.sgc == kSgcParagraph || slot.sgc == kSgcCharacter ? slot.charStyle : defaultChar;
}

void CWordStyleSheet::CharPropsOf(int istd, Word6Chp& out) const {
    if (istd == kIstdNone) istd = 0;
    // The slot's kind is not tested, so an empty slot hands out its record's own half too.
    if (istd < 0 || size_t(istd) >= slots.size()) return;
    out = slots[size_t(istd)].record.chp.own;
}

int16_t CWordStyleSheet::ColourStyleFor(int ico, bool dotted) {
    if (!drawStyles) return 0;
    if (!colourStyles)
        colourStyles = std::make_unique<Word97::TWordInkCache>(drawStyles, ColourStyleNames(),
                                                               &Word6ColorFromIndex);
    return colourStyles->InkFor(ico & 0xFF, dotted, 0, false);
}

} // namespace Word6
