/*
 * Decodes icon images' headers and icons' state rules from raw bytes, testing offsets against the
 * span before reading there. Damaged data throws, while FindIconRule answers false when there is
 * simply no rule to use.
 */
#include "ui/icons/icon_resources.h"

#include "core/kernel/exception.h"
#include "ui/icons/icon_colors.h"

void ReadIconImageHeader(std::span<const uint8_t> b, TIconImageHeader* out) {
    if (b.size() < kIconImageHeaderSize) ThrowError(kStatusDamagedIcon);
    auto word = [&](size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); };
    TIconImageHeader h;
    h.rows = word(2);
    h.depth = word(4);
    h.rowBytes = word(6);
    h.colors = word(8);
    const int16_t d = h.depth;
    if (d != 1 && d != 2 && d != 4 && d != 8) ThrowError(kStatusDamagedIcon);
    // Pixels of d bits can tell 1 << d colours apart, so a 4-bit image may list at most 16.
    if (h.rows < 0 || h.rowBytes < 0 || h.colors < 0 || h.colors > (1 << d))
        ThrowError(kStatusDamagedIcon);
    h.pixelsAt = kIconImageHeaderSize + kIconImageColorSize * size_t(h.colors);
    const size_t pixels = size_t(h.rows) * size_t(h.rowBytes);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (h.pixelsAt > b.size() || pixels > b.size() - h.pixelsAt) ThrowError(kStatusDamagedIcon);
    *out = h;
}

bool FindIconRule(std::span<const uint8_t> rules, int state, TIconRules* out) {
    if (rules.size() < kIconHeaderSize) return false;
    auto word = [&](size_t at) { return static_cast<int16_t>(rules[at] | (rules[at + 1] << 8)); };
    // Rule states are single bytes, so a masked state above 255 matches none and falls to the last
    // rule.
    state &= 0x7FFF;
    const int16_t count = word(4);
    if (count < 1) return false;
    size_t at = kIconHeaderSize;
    size_t taken = SIZE_MAX;
    for (int16_t r = 0; r < count; ++r) {
        if (at + 2 > rules.size()) ThrowError(kStatusDamagedIcon);
        const uint8_t entries = rules[at + 1];
        // A rule of more entries than a rule can have ends the walk.
        if (entries > kIconRuleMostEntries) break;
        if (at + 2 + entries * kIconRuleEntrySize > rules.size()) ThrowError(kStatusDamagedIcon);
        // Each rule passed becomes the fallback: with rules for states 0 and 1, state 5 gets the
        // rule of state 1.
        taken = at;
        if (rules[at] == state || r == count - 1) break;
        at += 2 + entries * kIconRuleEntrySize;
    }
    // With a null out the call only tells whether a rule exists.
    if (taken == SIZE_MAX || !out) return taken != SIZE_MAX;
    *out = TIconRules();
    out->state = rules[taken];
    out->count = rules[taken + 1];
    for (int e = 0; e < out->count; ++e) {
        const size_t entry = taken + 2 + size_t(e) * kIconRuleEntrySize;
        out->entries[e] =
            TIconRuleEntry{word(entry), word(entry + 2), word(entry + 4), word(entry + 6)};
    }
    return true;
}
