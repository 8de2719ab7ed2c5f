/*
 * Translates a version-3 ruler into paragraph properties in two steps: VL3RulerValues works out
 * alignment, margins, tab stops and spacing as plain numbers, and ApplyRulerFormat sets them one
 * by one on a style slot. CTransRulerList remembers the resulting slot under the ruler's bytes, so
 * width, offset and inset count only when a ruler is first met. The list holds a reference to the
 * text styles for its whole life and gives back its made styles before it drops that reference.
 */
#include "extensions/legacyio/vl3_rulers.h"

#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/legacyio/vl3_managers.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>

TClass CTransRulerList::sClass(kCTransRulerListClassTag, kCFixedListClassTag, 0,
                               &CTransRulerList::RegisterClass);

namespace {

constexpr uint32_t kAlignLeft = 0x6C656674;   // 'left'
constexpr uint32_t kAlignCentre = 0x63656E74; // 'cent'
constexpr uint32_t kAlignRight = 0x72676874;  // 'rght'
constexpr uint32_t kAlignFull = 0x66756C6C;   // 'full'
constexpr uint32_t kTypeVL3RulerRatio = 0xB6000;
constexpr uint32_t kTypeVL3TabArray = 0x81474040;
// 1.0 in 16.16 form, used both for one point and for a ratio of one.
constexpr int32_t kOne = 0x10000;
// Margins are measured 4 points into the column.
constexpr int32_t kVL3MarginOrigin = 4;
constexpr int16_t kVL3LineSpacingType = 3;
constexpr int16_t kVL3ParagraphSpacingType = 11;
constexpr int16_t kVL3ParagraphSpacingKind = 3;
constexpr uint8_t kVL3SpacingGiven = 0x80;

// Starts as single spacing relative to the line; the callers change the fields that differ.
TMeasureValue SpacingValue(int16_t choice, int16_t type) {
    TMeasureValue v;
    v.absoluteType = kTypePoints;
    v.relativeType = kTypeRelativeMeasure;
    v.relative = kOne;
    v.choice = choice;
    v.kind = type;
    return v;
}

} // namespace

// Kinds 1 and 2 are one and a half and double spacing. Kind 3 stays at single spacing and adds the
// ruler's value as leading, while kind 4 makes that value the whole spacing: 14 gives an absolute
// 14 * 0x10000 and a relative part of 0.
void VL3LineSpacing(const TVL3Ruler& ruler, TMeasureValue* spacing, int32_t* extraLeading) {
    *spacing = SpacingValue(kMeasureRelative, kVL3LineSpacingType);
    *extraLeading = 0;
    switch (ruler.spacingKind) {
    case 1:
        spacing->relative = kOne + kOne / 2;
        break;
    case 2:
        spacing->relative = 2 * kOne;
        break;
    case 3:
        *extraLeading = int32_t(ruler.spacingValue) * kOne;
        break;
    case 4:
        spacing->choice = kMeasureAbsolute;
        spacing->absolute = int32_t(ruler.spacingValue) * kOne;
        spacing->relative = 0;
        break;
    default:
        break;
    }
}

void VL3ParagraphSpacing(const TVL3Ruler& ruler, TMeasureValue* spacing, int32_t* before,
                         int32_t* after) {
    *spacing = SpacingValue(kVL3ParagraphSpacingKind, kVL3ParagraphSpacingType);
    *before = 0;
    *after = 0;
    // Bit 7 marks an amount as given. With both marked, the low seven bits are points, so 0x8C
    // before means 12 points. With one marked, its amount is ignored and the mark itself chooses
    // one and a half (before) or double (after).
    const bool first = (ruler.spaceBefore & kVL3SpacingGiven) != 0;
    const bool second = (ruler.spaceAfter & kVL3SpacingGiven) != 0;
    if (first && second) {
        *before = int32_t(ruler.spaceBefore & 0x7F) * kOne;
        *after = int32_t(ruler.spaceAfter & 0x7F) * kOne;
    } else if (first) {
        spacing->relative = kOne + kOne / 2;
    } else if (second) {
        spacing->relative = 2 * kOne;
    }
}

TVL3RulerValues VL3RulerValues(const TVL3Ruler& ruler, int32_t width, int32_t offset, int32_t inset,
                               bool justifiedSpacing) {
    TVL3RulerValues v;
    switch (ruler.alignment) {
    case 1:
        v.alignment = kAlignCentre;
        break;
    case 2:
        v.alignment = kAlignRight;
        break;
    case 3:
        v.alignment = kAlignFull;
        break;
    default:
        v.alignment = kAlignLeft;
        break;
    }
    v.justifyMinimum = ruler.alignment == 3 && justifiedSpacing ? kOne / 2 : kOne;
    if (width != 0) {
        v.margins = true;
        // The sums run in 64 bits, because 32768 points times kOne no longer fits in 32.
        const int64_t W = width;
        int64_t first = (int64_t(ruler.first) + kVL3MarginOrigin) * kOne - offset;
        int64_t left, right;
        // The ruler gives both margins as positions from the left, but the right one is kept as a
        // distance from the right edge. With a width of 200 points, no offset or inset, left 10
        // and right 150 become 14 and 46. When the two are stored in reverse order they trade
        // places and the 4-point origin is not added.
        if (ruler.left <= ruler.right) {
            left = (int64_t(ruler.left) + kVL3MarginOrigin) * kOne - offset;
            right = W - (int64_t(ruler.right) + kVL3MarginOrigin) * kOne;
        } else {
            left = int64_t(ruler.right) * kOne - offset;
            right = W - int64_t(ruler.left) * kOne;
        }
        right -= inset;
        left = std::max<int64_t>(left, 0);
        right = std::max<int64_t>(right, 0);
        first = std::max<int64_t>(first, 0);
        if (W - right < left) std::swap(left, right);
        const int64_t limit = W - right;
        // A first line that would begin beyond the right margin starts at the left margin instead.
        if (first > limit) first = left;
        v.left = static_cast<int32_t>(left);
        v.right = static_cast<int32_t>(right);
        v.first = static_cast<int32_t>(first);
        const int64_t lowest = std::min(left, first);
        for (int i = 0; i < std::min<int>(ruler.tabCount, kVL3MostTabs); ++i) {
            // The top three bits of a tab word are its kind and the low thirteen its position:
            // 0x2048 is a centred tab at 72 + 4 = 76 points.
            const uint16_t w = ruler.tabs[i];
            const uint16_t k = w & 0xE000;
            int32_t p = (w & 0x1FFF) + kVL3MarginOrigin;
            TVL3TabStop tab;
            switch (k) {
            case 0x0000:
                tab.kind = 1;
                break;
            case 0x2000:
                tab.kind = 2;
                break;
            case 0x4000:
                tab.kind = 3;
                break;
            case 0xE000:
                tab.kind = 4;
                // A decimal tab is stored as a negative number, and the origin is taken off its
                // size: 0xFFB0 is -80 and gives 76. This replaces the position worked out above.
                p = (0xFFFC - w) & 0x1FFF;
                break;
            default:
                tab.kind = 1;
                break;
            }
            const int64_t at = int64_t(p) * kOne - offset;
            // std::clamp needs its lower bound not above its upper one, hence the max for a column
            // so narrow that the limit falls below the lowest indent.
            tab.position = static_cast<int32_t>(std::clamp(at, lowest, std::max(lowest, limit)));
            v.tabs.push_back(tab);
        }
    }
    VL3LineSpacing(ruler, &v.lineSpacing, &v.extraLeading);
    VL3ParagraphSpacing(ruler, &v.paragraphSpacing, &v.spaceBefore, &v.spaceAfter);
    return v;
}

CTransRulerList::CTransRulerList(CVL3Managers* owner, CTextStyles* textStyles)
    : CFixedList(nullptr, 48, 0, 0, kFixedNoContainer, 0), managers(owner), styles(textStyles) {
    if (styles) styles->AddRef();
}

CTransRulerList::~CTransRulerList() {
    if (styles) {
        for (const auto& [key, index] : made)
            if (index > 0) styles->DeleteAt(index);
        styles->Release();
    }
}

int32_t CTransRulerList::ParagraphStyle(const TVL3Ruler& ruler, int32_t width, int32_t offset,
                                        int32_t inset) {
    // Tab words behind the ruler's count are no part of it.
    TVL3Ruler key = ruler;
    // Only the copy used as the key is cleared, so rulers that differ just in these words share
    // one style.
    for (int i = std::min<int>(key.tabCount, kVL3MostTabs); i < kVL3MostTabs; ++i)
        key.tabs[i] = 0;
    const auto found = made.find(key.Key());
    if (found != made.end()) return found->second;
    // The slot starts at the default style and goes by pointer through each property call; what it
    // holds afterwards is the style that is remembered.
    auto slot = static_cast<int16_t>(styles ? styles->DefaultParaStyle() : 0);
    managers->ApplyRulerFormat(ruler, nullptr, &slot, width, offset, inset);
    made.emplace(key.Key(), slot);
    return slot;
}

bool CVL3Managers::ApplyRulerFormat(const TVL3Ruler& ruler, const TToken* token, int16_t* slot,
                                    int32_t width, int32_t offset, int32_t inset) {
    const TVL3RulerValues v = VL3RulerValues(ruler, width, offset, inset, justifiedSpacing);
    bool ok = true;
    auto set = [&](uint32_t tag, const TValue& value) {
        // The call stands before `&& ok`, so the remaining properties are still set after one is
        // refused.
        ok = SetStyleProperty(tag, &value, token, slot) && ok;
    };
    set(kParaPropAlignment, TValue(kTypeEnumeration, v.alignment));
    set(kParaPropJustMin, TValue(kTypeVL3RulerRatio, uintptr_t(uint32_t(v.justifyMinimum))));
    set(kParaPropJustDesired, TValue(kTypeVL3RulerRatio, uintptr_t(uint32_t(kOne))));
    // Without a column width there is nothing to measure from, so indents and tabs keep what the
    // style already has.
    if (v.margins) {
        // The paragraph styles keep margins as lengths that are never negative.
        set(kParaPropLeftIndent, TValue(kTypeParaPoints, uintptr_t(uint32_t(v.left))));
        set(kParaPropRightIndent, TValue(kTypeParaPoints, uintptr_t(uint32_t(v.right))));
        set(kParaPropFirstIndent, TValue(kTypeParaPoints, uintptr_t(uint32_t(v.first))));
        if (!v.tabs.empty())
            set(kParaPropTabs,
                TValue(kTypeVL3TabArray, v.tabs.data(),
                       static_cast<int16_t>(v.tabs.size() * sizeof(TVL3TabStop)), false));
    }
    set(kParaPropLineSpacing, TValue(kTypeMeasureValue, &v.lineSpacing,
                                     static_cast<int16_t>(sizeof v.lineSpacing), false));
    set(kParaPropAddedLine, TValue(kTypePoints, uintptr_t(uint32_t(v.extraLeading))));
    // One spacing value serves both sides of the paragraph; only the added amounts differ.
    const TValue spacing(kTypeMeasureValue, &v.paragraphSpacing,
                         static_cast<int16_t>(sizeof v.paragraphSpacing), false);
    set(kParaPropSpaceBefore, spacing);
    set(kParaPropAddedBefore, TValue(kTypePoints, uintptr_t(uint32_t(v.spaceBefore))));
    set(kParaPropSpaceAfter, spacing);
    set(kParaPropAddedAfter, TValue(kTypePoints, uintptr_t(uint32_t(v.spaceAfter))));
    return ok;
}
