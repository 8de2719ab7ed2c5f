// TCharStyleData: the character-style record that a style owns (74 bytes in its stored layout):
// the encodings it sets text in, whether metrics may depend on the device resolution, the
// layout rules (counted) and the metric tables cached for the style (counted).
#pragma once

#include "core/numeric/fixed_point.h"

#include <cstdint>

class CTextLayoutRules;
class TFMTable;

constexpr int32_t kCharStyleDataBytes = 74;
constexpr int32_t kCharStyleMaxEncodings = 23;

struct TCharStyleData {
    int32_t metricBase = 0; // subtracted from the font's line metric by the layout rules
    Fixed metricFactor = 0; // a 16.16 factor of that metric when positive
    CTextLayoutRules* layoutRules = nullptr;
    TFMTable* cachedTables[3] = {}; // widths, kerning, vertical; resolution-dependent
    int16_t encodingCount = 0;
    int16_t encodings[kCharStyleMaxEncodings] = {};
    bool resolutionDependentAllowed = false;

    // A new empty record.
    static TCharStyleData* Init();
    // A copy that takes its own references to the layout rules and the cached tables.
    static TCharStyleData* Copy(const TCharStyleData& source);
    // Drops those references and the record.
    static void Destroy(TCharStyleData* record);
    // Whether two records (either may be missing) may share their widths: the same layout rules
    // and the same resolution rule.
    static bool MayUseSameWidths(const TCharStyleData* a, const TCharStyleData* b);

    // The encodings (up to `room`), or without a record those the script manager translates;
    // answers how many there are.
    static int32_t GetEncodings(const TCharStyleData* record, int16_t* out, int32_t room);
    // Answers whether the flag changed; a change releases the cached tables.
    bool SetResolutionDependentAllowed(bool allowed);
    void SetLayoutRules(CTextLayoutRules* rules);
    void ReleaseCachedTables();
};
