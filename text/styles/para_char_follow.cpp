/*
 * Carries a change of a paragraph style's characters on to the styles and words that vary them.
 * The object is made before the change, when its constructor stores a snapshot of the characters
 * of the root and of the paragraph styles found below it. After the change FollowInStyles updates
 * those styles, and FollowingCharacters answers for single words. Both rest on FollowingVariant,
 * which works out how a character style differs from the old snapshot and lays those differences
 * over the new characters. An index above 0 that it answers carries one use, which the receiver
 * has to give back.
 */
#include "text/styles/para_char_follow.h"

#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <deque>

namespace {

using TElements = std::map<uint32_t, std::vector<uint8_t>>;

// Elements that the style works out for itself: they are no difference of a variant.
bool Derived(uint32_t tag) {
    return tag == kCharPropStyleBits || tag == kCharPropStyleMetrics ||
           tag == kCharPropFontMatched || tag == kCharPropResolvedFont;
}

TElements ElementsOf(const std::vector<uint8_t>& own) {
    TElements out;
    if (own.empty()) return out;
    TTaggedMallocAccess access(0);
    access.ReadBytes(own.data(), static_cast<int32_t>(own.size()));
    uint32_t tag = 0;
    int32_t size = 0;
    for (void* data = access.First(&tag, &size, nullptr); data;
         data = access.Next(&tag, &size, nullptr)) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out[tag].assign(bytes, bytes + size);
    }
    return out;
}

uint32_t ResolvedBits(CTextStyles* sheet, int32_t index) {
    auto* chars = index > 0 ? dynamic_cast<CCharStyle*>(sheet->StyleAt(index, 0)) : nullptr;
    return chars ? chars->GetStyleInfo(0)->styleBits & kStoredStyleBits : 0;
}

CParaStyle* ParaAt(CTextStyles* sheet, int32_t index) {
    return index > 0 ? dynamic_cast<CParaStyle*>(sheet->StyleAt(index, 0)) : nullptr;
}

int32_t CharsOf(CParaStyle* para) {
    CCharStyle* chars = para ? para->CharStyleCache() : nullptr;
    return chars ? chars->Index() : 0;
}

// The character style the paragraph style's own record names, or 0.
int32_t OwnChars(CParaStyle* para) {
    TStyleOwnData own(para);
    int32_t reference = 0;
    if (!own.Get() || own.Get()->GetTypedData(kParaPropCharStyle, kTypeStyleRef, &reference,
                                              sizeof reference) < 0)
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(reference) & kStyleIndexMask);
}

} // namespace

TCharStyleSnapshot TCharStyleSnapshot::Of(CTextStyles* sheet, int32_t index) {
    TCharStyleSnapshot snapshot;
    CStyle* style = sheet && index > 0 ? sheet->StyleAt(index, 0) : nullptr;
    if (!style) return snapshot;
    snapshot.index = index;
    snapshot.named = style->Named();
    snapshot.base = style->BasedUpon();
    snapshot.bits = ResolvedBits(sheet, index);
    snapshot.own = sheet->OwnData(index);
    return snapshot;
}

TParaCharFollow::TParaCharFollow(CTextStyles* sheet_, int32_t root_) : sheet(sheet_), root(root_) {
    if (!sheet || !ParaAt(sheet, root)) return;
    // The styles from the root down, each after its base.
    std::deque<int32_t> pending{root};
    while (!pending.empty()) {
        const int32_t at = pending.front();
        pending.pop_front();
        // A style already taken is not walked again, so the walk ends even when the bases form a
        // ring.
        if (before.count(at)) continue;
        before[at] = TCharStyleSnapshot::Of(sheet, CharsOf(ParaAt(sheet, at)));
        order.push_back(at);
        TStyleListIterator children(sheet, 0x3, kCParaStyleClassTag, static_cast<int16_t>(at));
        for (CStyle* child = nullptr; children.PlusPlus(&child);) {
            if (!child || child->Index() == at) continue;
            bases[child->Index()] = at;
            pending.push_back(child->Index());
        }
    }
}

std::vector<int32_t> TParaCharFollow::FollowInStyles() {
    std::vector<int32_t> changed;
    for (const int32_t index : order) {
        if (index == root) continue;
        CParaStyle* para = ParaAt(sheet, index);
        const auto base = bases.find(index);
        if (!para || base == bases.end()) continue;
        // Without characters of its own the style shows its base's already.
        const int32_t own = OwnChars(para);
        if (own == 0) continue;
        // The order from the root down matters here: the base has been updated already, so its
        // present characters are the new ones, while the snapshot still holds its old ones.
        // Walking the other way would build a variant of characters that are replaced a moment
        // later.
        const int32_t now = CharsOf(ParaAt(sheet, base->second));
        const int32_t following = FollowingVariant(sheet, own, before[base->second], now);
        if (following == 0) continue;
        const TValue reference(kTypeTextStyleRef, static_cast<uintptr_t>(following));
        int32_t status = 0;
        try {
            status = para->SetProperty(kParaPropCharStyle, &reference, nullptr);
        } catch (...) {
            // The use from FollowingVariant belongs to this loop and goes back on both ways out;
            // the element has its own, taken inside SetProperty.
            sheet->DeleteAt(following);
            throw;
        }
        sheet->DeleteAt(following);
        if (status < 0) ThrowError(status);
        if (status > 0) changed.push_back(index);
    }
    return changed;
}

bool TParaCharFollow::AnyChanged() const {
    for (const auto& [para, was] : before)
        if (!(TCharStyleSnapshot::Of(sheet, CharsOf(ParaAt(sheet, para))) == was)) return true;
    return false;
}

int32_t TParaCharFollow::FollowingCharacters(int32_t para, int32_t chars) const {
    // A paragraph of a variant of a style (a word formatted at its start makes one) holds the
    // characters of the variant and of the style it varies: the nearest whose characters the
    // word's are, else the nearest they were made from.
    std::vector<int32_t> chain;
    // The length test ends the climb if the noted bases should lead back to a style passed before.
    for (int32_t at = para; before.count(at) && chain.size() <= before.size();) {
        chain.push_back(at);
        const auto base = bases.find(at);
        if (base == bases.end()) break;
        at = base->second;
    }
    int32_t from = 0;
    // Two passes, so that exact characters anywhere on the chain come before a style merely made
    // from nearer ones. A single pass testing both would stop at the nearer but weaker match.
    for (const int32_t at : chain)
        if (before.at(at).index == chars) {
            from = at;
            break;
        }
    if (from == 0)
        for (const int32_t at : chain)
            if (MadeFrom(sheet, chars, before.at(at))) {
                from = at;
                break;
            }
    if (from == 0) return 0;
    const int32_t now = CharsOf(ParaAt(sheet, from));
    // The snapshots compare contents as well as indexes. Characters changed in place keep their
    // index but differ in base, own record or bits, and so still count as changed.
    if (TCharStyleSnapshot::Of(sheet, now) == before.at(from)) return 0;
    return FollowingVariant(sheet, chars, before.at(from), now);
}

// An unnamed source without a base accepts nothing: otherwise any unnamed style without a base
// would pass as its copy. The source's own characters are no variant of themselves either.
bool TParaCharFollow::MadeFrom(CTextStyles* sheet, int32_t chars, const TCharStyleSnapshot& from) {
    if (!sheet || chars <= 0 || from.index <= 0 || chars == from.index) return false;
    CStyle* style = sheet->StyleAt(chars, kCCharStyleClassTag);
    if (!style || style->Named()) return false;
    // Based on them when they are named, else a copy of them on their base.
    return from.named ? style->BasedUpon() == from.index
                      : style->BasedUpon() == from.base && from.base != 0;
}

int32_t TParaCharFollow::FollowingVariant(CTextStyles* sheet, int32_t chars,
                                          const TCharStyleSnapshot& from, int32_t to) {
    if (!sheet || chars <= 0 || from.index <= 0 || to <= 0) return 0;
    CStyle* target = sheet->StyleAt(to, kCCharStyleClassTag);
    if (!target) return 0;
    if (chars == from.index) {
        // The characters themselves: changed in place, they are the new ones already.
        if (chars == to) return 0;
        sheet->UseFreeAt(to, true);
        return to;
    }
    auto* style = dynamic_cast<CCharStyle*>(sheet->StyleAt(chars, 0));
    if (!style || !MadeFrom(sheet, chars, from)) return 0;
    const TElements mine = ElementsOf(sheet->OwnData(chars));
    // A variant of named characters stores only its differences, so nothing is subtracted. A
    // variant of unnamed ones stores their elements too, and these must be taken off before what
    // remains counts as its own.
    const TElements theirs = from.named ? TElements() : ElementsOf(from.own);
    // A named target becomes the base itself. An unnamed one lends its base, and its own elements
    // are copied into the new record first, so that the differences lie on top of them.
    const int32_t base = target->Named() ? to : target->BasedUpon();
    TTaggedMallocAccess merged(0);
    if (!target->Named()) {
        const std::vector<uint8_t> own = sheet->OwnData(to);
        if (!own.empty()) merged.ReadBytes(own.data(), static_cast<int32_t>(own.size()));
    }
    bool differs = false;
    for (const auto& [tag, bytes] : mine) {
        const auto other = theirs.find(tag);
        if (Derived(tag) || (other != theirs.end() && other->second == bytes)) continue;
        merged.SetData(tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
        differs = true;
    }
    // What the copy took back to the base's value it keeps at the base's value.
    for (const auto& [tag, bytes] : theirs)
        if (!Derived(tag) && !mine.count(tag)) {
            merged.Remove(tag);
            differs = true;
        }
    // Style bits are left out of the element comparison and carried over one by one. Say the old
    // characters had 0x1, the variant 0x3 and the new ones 0x4: bit 0x2 was switched on, so 0x6 is
    // wanted. If the base already gives 0x4, the stored pair is on 0x2, off 0.
    const uint32_t bits = style->GetStyleInfo(0)->styleBits & kStoredStyleBits;
    const uint32_t on = bits & ~from.bits;
    const uint32_t off = from.bits & ~bits;
    if (on != 0 || off != 0) {
        const uint32_t wanted = (ResolvedBits(sheet, to) | on) & ~off;
        const uint32_t inherited = ResolvedBits(sheet, base);
        const TOnOffStyleBits pair{wanted & ~inherited, inherited & ~wanted};
        if (pair.on == 0 && pair.off == 0)
            merged.Remove(kCharPropStyleBits);
        else
            merged.SetTypedData(kCharPropStyleBits, kTypeOnOffStyleBits, &pair, sizeof pair);
        differs = true;
    }
    if (!differs) {
        sheet->UseFreeAt(to, true);
        return to;
    }
    const std::vector<uint8_t> data(merged.Buffer(), merged.Buffer() + merged.BufferSize());
    const int32_t variant = sheet->AcquireVariant(style->Class()->tag, base, data);
    // The sheet can answer the very style that was asked about. Then nothing is to be replaced,
    // and the use just taken goes back.
    if (variant == chars) {
        sheet->DeleteAt(variant);
        return 0;
    }
    return variant;
}
