// The three kinds of font metric table: the vertical metric (four vertical measures at one
// size), the width table (advances of characters at one size) and the kerning table (pair
// amounts, per em). Each is made from the installed font, or read back from the stored form a
// document keeps with its styles so that its lines break alike where the font differs. Stored
// forms are outside data: every reader checks lengths and order and answers null for data it
// cannot trust.
#pragma once

#include "graphics/values/font_metric_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Type words of the current stored forms.
constexpr uint32_t kMetricTypeVertical = 0x226140;
constexpr uint32_t kMetricTypeWidths = 0x226940;
constexpr uint32_t kMetricTypeKerning = 0x227140;

// Fixed parts of the stored forms (after the type word).
constexpr size_t kStoredVerticalBytes = 21;
constexpr size_t kStoredWidthsFixedBytes = 262;
constexpr size_t kStoredKerningFixedBytes = 2;
constexpr size_t kStoredRecordBytes = 6;

// A width or kerning entry that holds no value.
constexpr int16_t kMetricAbsent = int16_t(0x8000);

// Relative difference (16.16) above which two widths no longer count as close: 0.02.
constexpr int32_t kMetricTolerance = 1310;

class TFMVerticalMetric final : public TFMTable {
public:
    TFMVerticalMetric(int32_t size, const int32_t values[4], uint8_t flags);
    // The stored form in the given byte order; null when it cannot be trusted.
    static TFMVerticalMetric* FromStored(const uint8_t* data, size_t length, bool bigEndian);

    // The font's four vertical measures at `size` (flags 0xD0): a null font throws 0x80041018,
    // one that cannot be measured the missing-interface error or 0x80041018.
    static TFMVerticalMetric* FromFont(IVLUnknown* font, int32_t size);

    int32_t Value(int i) const { return values[i]; }
    std::vector<uint8_t> StoredForm(bool bigEndian) const;

    int32_t CheckAgainstFont(IVLUnknown* font) override;
    TFMTable* Clone() const override;
    uint16_t Store(Sorvex::ITaggedAccess* block) const override;
    int32_t Compare(const TFMTable& other, uint32_t options) const override;

private:
    int32_t values[4];
};

struct TFMRange {
    uint16_t first;
    uint16_t last; // exclusive
    int16_t width;
    bool operator==(const TFMRange&) const = default;
};

class TFMWidthTable final : public TFMTable {
public:
    // Empty: every width absent.
    TFMWidthTable(int32_t size, uint8_t precision, uint8_t flags);
    // From 128 advance widths per em, at `size` (16.16); the precision is lowered until the
    // largest scaled width fits in 15 bits.
    static TFMWidthTable* FromAdvances(const float advances[128], int32_t size);
    static TFMWidthTable* FromStored(const uint8_t* data, size_t length, bool bigEndian);
    // The widths of U+0000..U+007F of the installed font at `size` (0: per em); a character the
    // font lacks takes the advance of its missing-glyph shape.
    static TFMWidthTable* FromFont(IVLUnknown* font, int32_t size);

    // The entry of a character (0x8000 when absent), as kept at the table's precision.
    int16_t Width(uint32_t c) const;
    void SetEntry(uint32_t c, int16_t w); // below U+0080
    // Gives the character c (U+0080 up) the width w, keeping the ranges sorted and merged.
    void InsertWidth(uint16_t c, int16_t w);
    void LowerPrecision(int bits);
    const std::vector<TFMRange>& Ranges() const { return ranges; }
    std::vector<uint8_t> StoredForm(bool bigEndian) const;
    // Another table this one goes with (held with a reference; copies and adapted tables share
    // it); null for tables made from a font or from stored data.
    TFMTable* Related() const { return related; }
    void SetRelated(TFMTable* table);

    TFMTable* Clone() const override;
    uint16_t Store(Sorvex::ITaggedAccess* block) const override;
    int32_t CheckAgainstFont(IVLUnknown* font) override;
    TFMTable* AdaptToFont(IVLUnknown* font, int32_t selector) override;
    int32_t Compare(const TFMTable& other, uint32_t options) const override;
    // Takes the widths of the other table's ranges that this one lacks, scaled to this size
    // and precision (the precision falls where a width would not fit).
    void FillMissing(const TFMTable& other) override;

private:
    int16_t widths[128];
    std::vector<TFMRange> ranges;
    mutable TFMRange cache = {0, 0, kMetricAbsent};
    TFMTable* related = nullptr; // counted

    ~TFMWidthTable() override;
};

struct TFMPair {
    uint16_t first;
    uint16_t second;
    int16_t value;
    uint32_t Key() const { return uint32_t(first) | uint32_t(second) << 16; }
    // Pairs are kept by first character, then by second.
    bool operator<(const TFMPair& o) const {
        return first != o.first ? first < o.first : second < o.second;
    }
};

// The characters below 512 that occur as first and as second character in the pairs of a
// kerning table. Tables with equal sets share one record: the records live on one program-wide
// ring (unlocked: tables are used by the thread that holds the run permission).
struct TFMPresence {
    int32_t refCount = 0;
    uint8_t first[64] = {};
    uint8_t second[64] = {};
    TFMPresence* prev = nullptr;
    TFMPresence* next = nullptr;

    // The ring's record of these sets with one reference taken; made and linked when no record
    // is equal.
    static TFMPresence* Acquire(const uint8_t first[64], const uint8_t second[64]);
    // Drops one reference; the last unlinks and frees the record.
    static void Release(TFMPresence* record);
    static size_t RingSize();
};

// Tells the class of a character for kerning (the classes are the typography service's): two
// characters of different classes, or of a class that never kerns, form no kerning pair.
class IKernClassifier {
public:
    virtual uint8_t CharacterClass(char16_t c) = 0;

protected:
    ~IKernClassifier() = default;
};
// The classes whose characters never kern.
constexpr uint8_t kKernClassNever1 = 1;
constexpr uint8_t kKernClassNever3 = 3;

class TFMKernTable final : public TFMTable {
public:
    // Pairs are taken as given; FromPairs sorts them by key.
    TFMKernTable(std::vector<TFMPair> pairs, uint8_t precision, uint8_t flags);
    static TFMKernTable* FromPairs(std::vector<TFMPair> pairs, uint8_t precision, uint8_t flags);
    static TFMKernTable* FromStored(const uint8_t* data, size_t length, bool bigEndian);
    // The pairs of the installed font, 12 fraction bits per em; a font without kerning pairs
    // gives an empty table.
    static TFMKernTable* FromFont(IVLUnknown* font);

    const std::vector<TFMPair>& Pairs() const { return pairs; }
    // The pair's amount at the table's precision; 0 when the pair does not kern.
    int16_t Amount(uint16_t a, uint16_t b) const;
    // The kerning of n characters at `size` (16.16); with `positions` (n + 1 entries) the
    // running sum at each boundary. With a classifier a pair kerns only when both characters
    // are of one class other than those that never kern.
    int32_t Kerning(const char16_t* text, int32_t n, int32_t size, int32_t* positions,
                    IKernClassifier* classifier = nullptr) const;
    std::vector<uint8_t> StoredForm(bool bigEndian) const;

    TFMTable* Clone() const override;
    uint16_t Store(Sorvex::ITaggedAccess* block) const override;
    int32_t CheckAgainstFont(IVLUnknown* font) override;
    TFMTable* AdaptToFont(IVLUnknown* font, int32_t selector) override;
    int32_t Compare(const TFMTable& other, uint32_t options) const override;

    // The shared presence record, once built (on the first lookup); null before.
    const TFMPresence* Presence() const { return presence; }

private:
    ~TFMKernTable() override;
    // The largest first and second characters at 512 or above.
    void FindLargest();
    void BuildPresence() const;

    std::vector<TFMPair> pairs;
    mutable TFMPresence* presence = nullptr; // counted
    uint16_t maxFirst = 0;
    uint16_t maxSecond = 0;
};

// Type words of the older stored forms, and of two records stored beside them.
constexpr uint32_t kMetricTypeOldWidths = 0x226840;
constexpr uint32_t kMetricTypeOldKerning = 0x227040;
constexpr uint32_t kMetricTypeOldPairs = 0xC7840;
constexpr uint32_t kMetricTypeRecord14 = 0x226040;

// The older stored layout: a 12-byte header in front of a style's tagged block, elements typed
// as arrays of 16.16 values, of int16 widths and of 4-byte pairs in an 8-bit encoding, and
// further parts (header and data) under one more tag.
struct TFMHeader {
    uint32_t kind = 0;
    int32_t size = 0; // 16.16
    uint16_t encoding = 0;
    uint8_t precision = 0;
    uint8_t flags = 0;

    // The header at `data` (12 bytes, machine order).
    static TFMHeader Read(const uint8_t* data);
};
constexpr size_t kFMHeaderBytes = 12;
constexpr uint32_t kMetricOldPart = 0x7A077;
constexpr uint32_t kMetricTypeOldVertical = 0x80033000;
constexpr uint32_t kMetricTypeOldWidthArray = 0x8003B880;
constexpr uint32_t kMetricTypeOldPairArray = 0x800C7840;
// The older vertical element holds exactly the four values.
constexpr int32_t kOldVerticalBytes = 16;
// An 8-bit encoding has 256 codes: the older width arrays hold at most 512 bytes.
constexpr int32_t kOldCodeCount = 256;
constexpr size_t kOldPairBytes = 4;

// Turns one stored metric element of the type (the data after its type word) to the other byte
// order in place. Answers false, touching nothing, for a type it does not know or an element
// shorter than the type's fixed part; a trailing part of no whole number is left as it is.
bool SwapMetricElement(uint32_t typeId, uint8_t* data, int32_t length, bool array);
