// TLegacyMetricConverter: brings the font metrics of a document older than format 4 into its
// style sheet. Such a document keeps its metrics in a list of its own, each record a table
// header in the older layout in front of a tagged block; its character styles name the records
// they use. The converter learns which styles use which records (and each style's font), turns
// every record some style uses into a style metric bound to the font (vertical metrics shared
// by all, width and kerning metrics per font, equal tables merged) and writes each style's new
// metric indexes into its list element. Without the list (it was dropped before the update, as
// documents of formats 2 and 3 keep their metrics in the sheet already) the indexes the styles
// name are style metrics of the sheet, which each style keeps under its kind.
#pragma once

#include "graphics/values/font_metric_kinds.h"

#include <cstdint>
#include <map>
#include <vector>

class CTextStyles;
class CUseVarList;
class TFMTable;

// One record of the older metric list.
struct TLegacyMetricRecord {
    TFMHeader header;
    std::vector<uint8_t> block; // the tagged block after the header, in machine order
    bool valid = true;          // false: the list's entry is gone

    // The records of the stored list, one per element (1-based as the styles name them): the
    // header, then the block. An element that is gone or shorter than the header is no record.
    static std::vector<TLegacyMetricRecord> ReadList(CUseVarList* list);
};

class TLegacyMetricConverter {
public:
    TLegacyMetricConverter(CTextStyles* sheet, std::vector<TLegacyMetricRecord> records);
    // Without a list: the indexes the styles name are the sheet's own style metrics.
    explicit TLegacyMetricConverter(CTextStyles* sheet);
    ~TLegacyMetricConverter();
    TLegacyMetricConverter(const TLegacyMetricConverter&) = delete;
    TLegacyMetricConverter& operator=(const TLegacyMetricConverter&) = delete;

    // The character style uses the records (1-based; the list ends at the first index that is
    // not positive, after at most 10) and sets its text in the font descriptor `font`.
    void NoteStyle(int16_t style, int16_t font, const int16_t* oldIndexes, int32_t count);
    // Turns every record a style uses into style metrics and gives each style its indexes, one
    // use each.
    void Convert();
    // The style's new metric indexes in the order width, kerning, vertical, without empty ones.
    std::vector<int16_t> NewIndexes(int16_t style) const;
    // Writes every character style's new indexes into its element (an empty list removes the
    // element); without a list the indexes it named before give back their uses.
    void WriteStyleMetrics();
    bool HasList() const { return hasList; }

private:
    struct TStyleSlots {
        int16_t font = 0;
        int16_t widths = 0;
        int16_t kerning = 0;
        int16_t vertical = 0;
    };
    struct TConverted {
        int16_t font;
        int16_t metric;
    };
    void ConvertRecord(size_t record, const std::vector<int16_t>& styles);
    // Without a list: the style metric at the index goes to its styles as it is.
    void KeepSheetMetric(int16_t metric, const std::vector<int16_t>& styles);
    // The converted metric of the kind and font whose table equals `table`, or 0.
    int16_t EqualConverted(uint32_t kind, int16_t font, TFMTable* table);
    void Hand(int16_t metric, uint32_t kind, const std::vector<int16_t>& styles);

    CTextStyles* sheet;
    bool hasList = true;
    std::vector<TLegacyMetricRecord> records;
    std::map<int16_t, TStyleSlots> styles;                 // by character style index
    std::map<size_t, std::vector<int16_t>> users;          // record to the styles using it
    std::map<uint32_t, std::vector<TConverted>> converted; // by kind
};
