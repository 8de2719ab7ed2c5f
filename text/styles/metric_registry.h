// TMetricRegistry: the run-time tables of one kind (widths or kerning) that a style sheet has
// handed out or stores, each with the font descriptor it belongs to and the style metric that
// stores it (0: none). The registry holds one reference of each table, so that styles with the
// same font share tables and the tables of a font can be dropped at once.
#pragma once

#include <cstdint>
#include <map>

class TFMTable;

struct TMetricRegistryEntry {
    int16_t font = 0;
    int16_t metric = 0;
};

class TMetricRegistry {
public:
    TMetricRegistry() = default;
    TMetricRegistry(const TMetricRegistry&) = delete;
    TMetricRegistry& operator=(const TMetricRegistry&) = delete;
    ~TMetricRegistry() { Clear(); }

    // The entry of the table, made (with a reference taken) when missing.
    TMetricRegistryEntry& Enter(TFMTable* table);
    // The entry of the table, or null.
    TMetricRegistryEntry* Find(TFMTable* table);
    // Drops the entry and its reference.
    void Remove(TFMTable* table);
    // Drops the entries whose two halves are both 0.
    void RemoveEmpty();
    void Clear();
    const std::map<TFMTable*, TMetricRegistryEntry>& Entries() const { return entries; }

private:
    std::map<TFMTable*, TMetricRegistryEntry> entries; // ordered by address: stable to walk
};
