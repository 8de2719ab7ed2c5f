// TCharStyleData: the character-style record that a style owns (74 bytes in its stored layout):
// the encodings it sets text in, whether metrics may depend on the device resolution, the
// layout rules (counted) and the metric tables cached for the style (counted).
#pragma once

#include "core/numeric/fixed_point.h"

#include <cstdint>
#include <vector>

class CTextLayoutRules;
class TFMTable;

constexpr int32_t kCharStyleDataBytes = 74;
constexpr int32_t kCharStyleMaxEncodings = 23;

// A small record of a style's metric data, found by its key.
struct TCharStyleKeyRecord {
    int16_t key = 0;
    int32_t value = 0;
};

struct TCharStyleData {
    int32_t metricBase = 0; // subtracted from the font's line metric by the layout rules
    Fixed metricFactor = 0; // a 16.16 factor of that metric when positive
    CTextLayoutRules* layoutRules = nullptr;
    TFMTable* cachedTables[3] = {}; // widths, kerning, vertical; resolution-dependent
    int16_t encodingCount = 0;
    int16_t encodings[kCharStyleMaxEncodings] = {};
    bool resolutionDependentAllowed = false;
    std::vector<TCharStyleKeyRecord> keyRecords; // not copied; emptied with the runtime tables

    // A new empty record.
    static TCharStyleData* Init();
    // A copy that takes its own references to the layout rules and to the cached tables read
    // from a document (tables made from the installed font are not copied).
    static TCharStyleData* Copy(const TCharStyleData& source);
    // Drops those references and the record.
    static void Destroy(TCharStyleData* record);
    // Whether two records (either may be missing) may share their widths: the same layout rules
    // and the same resolution rule.
    static bool MayUseSameWidths(const TCharStyleData* a, const TCharStyleData* b);

    // The style's own encoding (without a record: none) first, then every other encoding the
    // program supports, then 0: up to `room` entries; answers how many encodings there are.
    static int32_t GetEncodings(const TCharStyleData* record, int16_t* out, int32_t room);
    // Answers whether the flag changed; a change releases the cached tables made from the
    // installed font and empties the key records.
    bool SetResolutionDependentAllowed(bool allowed);
    void SetLayoutRules(CTextLayoutRules* rules);
    // Every cached table, or only those made from the installed font.
    void ReleaseCachedTables(bool runtimeOnly);
    // The record of the key; with `make` found or appended.
    TCharStyleKeyRecord* KeyRecord(int16_t key, bool make);
};
