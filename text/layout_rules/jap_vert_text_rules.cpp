/*
 * Supplies the rules for vertical Japanese text in three parts: fixed rules for the whole text, a
 * taller cell for the style's metric, and shifts for single characters. The constructor loads a
 * table of character classes, and GetCharacterRules consults it before its own two lists of
 * characters. Without that table the character rules do nothing, while the other two parts work as
 * usual.
 */
#include "text/layout_rules/jap_vert_text_rules.h"

#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/streams/item_stream.h"
#include "graphics/values/text_style_data.h"
#include "text/layout_rules/char_style_data.h"
#include "text/unicode/unicode_table.h"

#include <algorithm>
#include <iterator>
#include <limits>

TClass CJapVertTextRules::sClass(kCJapVertTextRulesClassTag, kCTextLayoutRulesClassTag, 0,
                                 &CJapVertTextRules::RegisterClass);

namespace {

constexpr uint8_t kTreatedClass = 0;
constexpr int32_t kHalf = 0x8000;
constexpr int32_t kQuarter = 0x4000;
constexpr int16_t kSmallKanaAmount = 16;
constexpr int32_t kOne = 0x10000;
constexpr uint8_t kGlobalRules[4] = {1, 2, 0, 1};

constexpr char16_t kMovedPunctuation[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E};
constexpr char16_t kSmallKana[] = {0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085,
                                   0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3,
                                   0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6};

template <size_t N>
bool In(const char16_t (&set)[N], char16_t c) {
    return std::find(std::begin(set), std::end(set), c) != std::end(set);
}

} // namespace

CJapVertTextRules::CJapVertTextRules(const CObject* owner) : CTextLayoutRules(owner) {
    RItem item(kResTypeCharClasses, kVerticalRulesClasses, static_cast<CDomain*>(nullptr));
    if (item.IsEmpty()) return;
    classes = std::make_unique<TUnicodeTable>();
    try {
        TItemStream stream(&item);
        ReadByteTable(&stream, classes.get(), nullptr);
    } catch (CException* e) {
        // A partly read table is dropped, so that classes is either complete or null and
        // GetCharacterRules needs no other test.
        classes.reset();
        e->Release();
    }
}

CJapVertTextRules::~CJapVertTextRules() = default;

void CJapVertTextRules::GetGlobalRules(TTextLayoutGlobalRules* rules) {
    std::copy(std::begin(kGlobalRules), std::end(kGlobalRules), rules->rules);
}

void CJapVertTextRules::GetCharacterRules(uint16_t c, TTextLayoutCharacterRules* rules) {
    // A character that is not treated leaves the caller's record as it was, rulesFlag included, so
    // the caller has to prepare the record beforehand.
    if (!classes) return;
    const uint8_t type = c <= 0xFF ? classes->BytePage0()[c] : classes->ByteAt(c);
    if (type != kTreatedClass) return;
    if (In(kMovedPunctuation, c)) {
        rules->offsetX = -kHalf;
        rules->offsetY = kHalf;
    } else if (In(kSmallKana, c)) {
        rules->offsetY = kQuarter;
        rules->amount = kSmallKanaAmount;
    }
    rules->rulesFlag = 1;
}

void CJapVertTextRules::ModifyCharStyleMetric(TCharStyleMetric* metric, TCharStyleData* data) {
    // With width 1200, base 200, factor 0x18000 and height 1400, h is 1000, then 1500 after
    // scaling; the height becomes 1500 and the depth 750. The sum is kept in 64 bits because the
    // product with a 16.16 factor can exceed 32.
    int64_t h = int64_t{metric->values[kMetricAverageWidth]} - data->metricBase;
    const int32_t factor = data->metricFactor;
    if (factor > 0 && factor != kOne) h = (h * factor + kHalf) >> 16;
    // The height can grow but not shrink, and it is capped before the cast so that a huge product
    // cannot wrap to a negative height.
    const int64_t height = std::min<int64_t>(std::max<int64_t>(metric->values[kMetricHeight], h),
                                             std::numeric_limits<int32_t>::max());
    metric->values[kMetricHeight] = static_cast<int32_t>(height);
    metric->values[kMetricDepth] = static_cast<int32_t>(height / 2);
}
