// CStyleMetric: a font metric a document stores with its style sheet so that its texts break
// alike where the fonts differ: one vertical metric, width table or kerning table, kept as the
// entry's element of the table's kind in the table's stored form. Width and kerning metrics
// belong to a font descriptor. The table is read on first use, adapted to the font's character
// mapping and registered with the sheet; it is written back when its generation changed.
#pragma once

#include "components/styles/style.h"

#include <cstdint>

class CFontDescriptor;
class CTextStyles;
class RStyle;
class TFMTable;

constexpr uint32_t kCStyleMetricClassTag = 0x14B2042;
// The clone of a style metric that another font takes over.
constexpr uint16_t kStyleMetricCloneFlags = 0x80;
// The clone kind of that copy.
constexpr int16_t kStyleMetricCloneKind = 17;
// Kinds asked of TestKind, as the metric overrides name them (3: both): 2 the vertical
// metric, 1 the widths and kerning.
constexpr uint16_t kTestVerticalKind = 0x2;
constexpr uint16_t kTestOtherKinds = 0x1;
// A list of 4-byte records of two int16 values (font and metric indexes).
constexpr uint32_t kTypeMetricIndexPairs = 0x14B2840;
constexpr int32_t kMetricIndexPairBytes = 4;
// Turns every whole record of the list to the other byte order (operations 17 and 28).
uint32_t MetricIndexPairsTypeManager(int32_t operation, void* parameters);

// What CheckMetric answers for a metric the font no longer fits.
constexpr uint16_t kMetricMisfitVertical = 2;
constexpr uint16_t kMetricMisfitOther = 1;

class CStyleMetric : public CStyle {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CStyleMetric(const CObject* owner);
    ~CStyleMetric() override;

    // The table (not counted), read from the entry on first use; null when the entry holds
    // none that can be trusted.
    TFMTable* MetricTable();
    // Writes the table into the entry when its generation changed (adapted with selector 1
    // when it is to be saved in the form of format 5 and the font is there); with `drop` the
    // table is released afterwards.
    void SaveMetric(bool drop);
    // Width and kerning metrics only: saved in the form of format 5 from now on, and at the
    // next save even when nothing else changed.
    void SetSaveWithVL5Unicode(bool on);
    // The table's kind is `kind` (without a table: the entry holds an element of that tag).
    bool KindIs(uint32_t kind);
    uint32_t TestKind(uint16_t which);
    // 0 without a table or while the style's font still fits it; else the misfit bit.
    uint16_t CheckMetric(RStyle* style);
    // True without a table, or when the style's font gives the same metric.
    bool IsRuntimeMetric(RStyle* style);
    void SetMetric(RStyle* style, uint16_t* flags);
    // A vertical metric whose table equals `other`.
    bool CompareVerticalMetric(TFMTable* other);
    // Binds a width or kerning metric to the descriptor; a vertical metric stays unbound.
    void AssignFont(CFontDescriptor* font);
    // The metric index the descriptor uses (one use added): this one when it is bound to it or
    // can be rebound, else a copy bound to it.
    int16_t AcquireForFont(CFontDescriptor* font);
    // Takes a reference to the table as this metric's, to be written at the next save.
    void InitFromTable(TFMTable* table, CFontDescriptor* font);
    void DeletingFromDocument() override;
    void Validate(uint16_t) override {}
    // Saves the table into the entry (keeping it loaded), then copies the style; a copy of
    // kind 0 keeps the font and the form it is saved in.
    CObject* Clone(TClonePB* pb) override;

    int16_t Font() const { return font; }
    uint16_t SavedGeneration() const { return savedGeneration; }
    bool SavesInVL5Form() const { return saveVL5; }
    bool Loaded() const { return loaded; }

private:
    CTextStyles* Sheet() const;
    // The descriptor's font interface (one reference), or null.
    IVLUnknown* AcquireFontOf(int16_t descriptor);
    bool IsVertical();

    TFMTable* table = nullptr; // counted
    int16_t font = 0;
    uint16_t savedGeneration = 0;
    bool saveVL5 = false;
    bool loaded = false;
};
