// When a paragraph style's characters change, what was made from its characters follows: the
// paragraph styles based on it that vary its characters, and the words formatted apart inside
// its paragraphs. Each keeps its own differences from the characters it varied and takes the
// rest from the new ones. A variant of a paragraph's characters is an unnamed character style
// that stores them and its own differences on the same named base (or that is based on them when
// they are named), so the differences are found by comparing the two own records.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class CTextStyles;

// A paragraph style's characters as they were: the character style's index and, as its
// contents may change in place, its base, its own formatting and its resolved style bits.
struct TCharStyleSnapshot {
    int32_t index = 0;
    bool named = false;
    int32_t base = 0;
    uint32_t bits = 0;
    std::vector<uint8_t> own;

    static TCharStyleSnapshot Of(CTextStyles* sheet, int32_t index);
    bool operator==(const TCharStyleSnapshot& other) const {
        return index == other.index && base == other.base && own == other.own && bits == other.bits;
    }
};

class TParaCharFollow {
public:
    // Takes the characters of the paragraph style `root` and of each paragraph style based on
    // it (at any depth, named or not) as they are now, before a change.
    TParaCharFollow(CTextStyles* sheet, int32_t root);

    // After the change: each of those styles that varies its base's characters gets a variant
    // of its base's new characters with its own differences, from the root down. Answers the
    // indexes of the styles it changed.
    std::vector<int32_t> FollowInStyles();

    // For a word in a paragraph of the paragraph style: the character style it is to take
    // instead of `chars`, with one use for the caller; 0 when it stays (the paragraph's
    // characters did not change, or the word's style was not made from them).
    int32_t FollowingCharacters(int32_t para, int32_t chars) const;

    // Whether any of the styles' characters changed.
    bool AnyChanged() const;

    CTextStyles* Sheet() const { return sheet; }
    // The root and the styles based on it, each after its base.
    const std::vector<int32_t>& Styles() const { return order; }

    // The variant of the characters `to` with the differences that the character style `chars`
    // has from `from`, with one use for the caller; 0 when `chars` was not made from `from`,
    // or is what `to` stands for already.
    static int32_t FollowingVariant(CTextStyles* sheet, int32_t chars,
                                    const TCharStyleSnapshot& from, int32_t to);

    // Whether the character style `chars` is a variant of `from`: an unnamed style based on
    // them when they are named, else a copy of them on their base.
    static bool MadeFrom(CTextStyles* sheet, int32_t chars, const TCharStyleSnapshot& from);

private:
    CTextStyles* sheet; // not counted: the caller's document holds it
    int32_t root;
    // Each style's characters before the change, and the style's base.
    std::map<int32_t, TCharStyleSnapshot> before;
    std::map<int32_t, int32_t> bases;
    // The styles in order from the root down.
    std::vector<int32_t> order;
};
