/*
 * Joins a base character and the combining characters after it into one character, driven by a
 * table of numbered blocks. Read copies the table into one flat array of values, where a block
 * refers only to earlier ones. Compose has RulesOf go from the top map by high byte to a page
 * block, and from there by low byte to a rule block, then tries those rules in order. Before Read,
 * or without a top map, no character has rules and no join is made.
 */
#include "text/unicode/unicode_composer.h"

#include "core/kernel/exception.h"
#include "text/unicode/unicode_table.h"

#include <cstring>

namespace {

// These are the kind bytes of the stored table and must keep their values; any other number is
// refused as damaged.
enum EBlockKind : uint8_t {
    kRulesOfThree = 0, // {base, next or 0, third or 0, result}
    kRulesOfTwo = 1,   // {base, next or 0, result}
    kRulesOfOne = 2,   // {base, result}
    kLowByteList = 4,  // {low byte, rule block}
    kLowByteRange = 5, // rule blocks of consecutive low bytes
    kTopLevelMap = 6,  // blocks by high byte
};

// Reads the bytes of the resource, never past their end.
class TCursor {
public:
    TCursor(const uint8_t* b, int32_t n) : bytes(b), size(n < 0 ? 0 : size_t(n)) {}
    uint8_t Byte() {
        Need(1);
        return bytes[at++];
    }
    // Copied by memcpy because a word may start at an odd offset after single bytes.
    uint16_t Word() {
        Need(2);
        uint16_t v;
        std::memcpy(&v, bytes + at, 2);
        at += 2;
        return v;
    }
    // Written as a subtraction because `at` never passes `size`, while at + n could overflow.
    void Need(size_t n) const {
        if (size - at < n) ThrowBadUnicodeTable();
    }

private:
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
};

bool IsRuleKind(uint8_t kind) {
    return kind == kRulesOfThree || kind == kRulesOfTwo || kind == kRulesOfOne;
}

int RuleWidth(uint8_t kind) {
    return kind == kRulesOfThree ? 4 : kind == kRulesOfTwo ? 3 : 2;
}

} // namespace

void TUnicodeComposer::Read(const uint8_t* bytes, int32_t size) {
    blocks.assign(1, TBlock{});
    values.clear();
    top = 0;
    TCursor in(bytes, size);
    const uint8_t count = in.Byte();
    for (int number = 1; number <= count; ++number) {
        TBlock b;
        b.kind = in.Byte();
        b.at = values.size();
        // A block may refer only to blocks read before it, of the kind its level needs.
        auto reference = [&](uint8_t n, bool wantRules) {
            if (n >= number) ThrowBadUnicodeTable();
            if (n && IsRuleKind(blocks[n].kind) != wantRules) ThrowBadUnicodeTable();
            if (n && !wantRules && blocks[n].kind == kTopLevelMap) ThrowBadUnicodeTable();
            values.push_back(n);
        };
        switch (b.kind) {
        case kRulesOfThree:
        case kRulesOfTwo:
        case kRulesOfOne: {
            b.count = in.Word();
            const int width = RuleWidth(b.kind);
            in.Need(size_t{b.count} * 2 * size_t(width));
            for (int i = 0; i < b.count * width; ++i)
                values.push_back(in.Word());
            break;
        }
        case kLowByteList:
            b.count = in.Byte();
            for (int i = 0; i < b.count; ++i) {
                values.push_back(in.Byte());
                reference(in.Byte(), true);
            }
            break;
        case kLowByteRange:
            b.first = in.Byte();
            b.count = in.Byte();
            if (b.first + b.count > 256) ThrowBadUnicodeTable();
            for (int i = 0; i < b.count; ++i)
                reference(in.Byte(), true);
            break;
        case kTopLevelMap:
            b.count = in.Byte();
            for (int i = 0; i < b.count; ++i)
                reference(in.Byte(), false);
            top = number;
            break;
        default:
            ThrowBadUnicodeTable();
        }
        blocks.push_back(b);
    }
}

// For U+0301 the map's entry 3 gives the page block, and low byte 1 gives the rule block there. A
// 0 on either level means no rules.
const TUnicodeComposer::TBlock* TUnicodeComposer::RulesOf(char16_t c) const {
    if (!top) return nullptr;
    const TBlock& map = blocks[size_t(top)];
    const int high = c >> 8, low = c & 0xFF;
    if (high >= map.count) return nullptr;
    const uint16_t pageBlock = values[map.at + size_t(high)];
    if (!pageBlock) return nullptr;
    const TBlock& page = blocks[pageBlock];
    uint16_t rules = 0;
    if (page.kind == kLowByteRange) {
        if (low >= page.first && low < page.first + page.count)
            rules = values[page.at + size_t(low - page.first)];
    } else {
        for (int i = 0; i < page.count; ++i)
            if (values[page.at + size_t(2 * i)] == low) {
                rules = values[page.at + size_t(2 * i) + 1];
                break;
            }
    }
    return rules ? &blocks[rules] : nullptr;
}

int32_t TUnicodeComposer::Compose(char16_t* text, int32_t count, int32_t* remaining) const {
    if (!text || count <= 0) {
        if (remaining) *remaining = 0;
        return count < 0 ? 0 : count;
    }
    const int32_t original = count;
    int32_t i = 1;
    // With `remaining` the loop stops two characters early, since the longest rule looks at text[i
    // + 2] and the next piece may hold it.
    for (; i < (remaining ? count - 2 : count);) {
        const TBlock* rules = RulesOf(text[i]);
        int32_t removed = 0;
        if (rules) {
            const int width = RuleWidth(rules->kind);
            // The first matching rule wins, so for one base a longer rule must stand before a
            // shorter one that also fits.
            for (int r = 0; r < rules->count && !removed; ++r) {
                const uint16_t* rule = &values[rules->at + size_t(r * width)];
                if (rule[0] != text[i - 1]) continue;
                // The characters after the combining one that the rule asks for.
                int32_t following = 0;
                bool match = true;
                for (int k = 1; k < width - 1 && match; ++k) {
                    if (rule[k] == 0) break;
                    match = i + k < count && text[i + k] == rule[k];
                    following = k;
                }
                if (!match) continue;
                text[i - 1] = rule[width - 1];
                removed = 1 + following;
            }
        }
        // After a join i stays put, so the next combining character is tried against the composed
        // one: a, circumflex, acute can become one character in two steps.
        if (removed) {
            std::memmove(text + i, text + i + removed, size_t(count - i - removed) * 2);
            count -= removed;
        } else {
            ++i;
        }
    }
    for (int32_t k = count; k < original; ++k)
        text[k] = 0;
    // The character before i counts too, since it may be the base for what follows. With 10
    // characters and no join, i stops at 8 and 3 are to be presented again, from index 7.
    if (remaining) *remaining = count - i + 1 > 0 ? count - i + 1 : 0;
    return count;
}
