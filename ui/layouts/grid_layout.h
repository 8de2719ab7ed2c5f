// CGridLayout: lays the sub-views of a container out in a grid whose rows and columns are sized
// by a linear constraint solver (one per axis), in the layout service's floats. Each row and
// column is a track; gap and margin tracks lie between and around them; every track is one
// variable. Cells say how much room their sub-views need; tracks may be fixed, at least or at
// most a value, and weighted tracks take the spare room. The layout joins the container's
// aggregate and answers its measuring interface.
//
// The stored records (little-endian) of a template: track descriptors {track number (signed
// 8: 0 the leading margin, odd the tracks, even the gaps, 2 x count the trailing margin;
// negative from the end), flags (8: low three bits a track kind with the value, 0x08 hidden),
// alignment (8), weight (8), value (16.16), packed name length and name}; cell entries {view
// number (32), column, row (signed 8, -1 automatic), column span, row span (8), horizontal and
// vertical alignment (8 each), flags (8), priority offsets (two signed nibbles), left, top,
// right, bottom inset (16.16 each), packed length N and N bytes not read}.
#pragma once

#include "ui/layouts/aggregated_layout.h"

#include <vector>

struct TResSpec;
class TRecord;
class TValue;
namespace Sorvex {
class IConstructor;
}

constexpr uint32_t kCGridLayoutClassTag = 0x1C3842;

// Track kinds (low three bits) and the hidden flag of a descriptor.
constexpr uint8_t kGridTrackFixed = 1;
constexpr uint8_t kGridTrackAtLeast = 2;
constexpr uint8_t kGridTrackAtMost = 3;
constexpr uint8_t kGridTrackHidden = 0x08;
// Alignment modes (high nibble) and positions (low nibble).
constexpr uint8_t kGridAlignKeepSize = 0x10;
constexpr uint8_t kGridAlignFill = 0x20;
// Cell flags.
constexpr uint8_t kGridCellNoWidth = 0x01;
constexpr uint8_t kGridCellNoHeight = 0x02;
constexpr uint8_t kGridCellSizesNoColumns = 0x04;
constexpr uint8_t kGridCellSizesNoRows = 0x08;
// A pass ends after this many rounds of measuring again and solving.
constexpr int32_t kGridRounds = 20;

struct TGridTrackDescriptor {
    int8_t track = 0;
    uint8_t flags = 0;
    uint8_t alignment = 0;
    uint8_t weight = 0;
    float value = 0;
};

struct TGridCellEntry {
    CView* view = nullptr; // zombie-held
    int8_t column = -1, row = -1;
    int8_t columnSpan = 1, rowSpan = 1;
    uint8_t alignX = 0, alignY = 0;
    uint8_t flags = 0;
    int8_t priorityX = 0, priorityY = 0;
    float insets[4] = {0, 0, 0, 0}; // left, top, right, bottom
};

struct TGridSettings {
    int8_t wrapCount = 0;
    uint8_t rowDistribution = 1, columnDistribution = 1;
    uint8_t rowKind = kGridTrackAtLeast, columnKind = kGridTrackAtLeast;
    uint8_t rowAlignment = 0x12, columnAlignment = 0x11;
    float leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;
    float rowGap = 0, columnGap = 0;
};

class CGridLayout : public CAggregatedLayout {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Without resource specification the built-in settings; with one they start cleared.
    // The descriptors and cells are records of the values (each may be null).
    CGridLayout(const CObject* owner, uint8_t stored, int8_t wrapCount, const TResSpec* spec,
                uint16_t mask, const TValue* rowDescriptors, const TValue* columnDescriptors,
                const TValue* cells, TRecord* record, Sorvex::IConstructor* context);
    ~CGridLayout() override;

    const TGridSettings& Settings() const { return settings; }
    void SetSettings(const TGridSettings& s) { settings = s; }
    const std::vector<TGridCellEntry>& Cells() const { return cells; }
    // Replaces the cell entries; the views are zombie-held.
    void SetCells(const std::vector<TGridCellEntry>& list);
    void SetDescriptors(const std::vector<TGridTrackDescriptor>& rows,
                        const std::vector<TGridTrackDescriptor>& columns) {
        rowDescriptors = rows;
        columnDescriptors = columns;
    }

protected:
    void Measure(int8_t kindX, float valueX, int8_t kindY, float valueY, bool preferred,
                 Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) override;
    void Arrange(const Sorvex::TLayoutPoint& size, Sorvex::ILayoutSession* session) override;

private:
    void DropCells();

    uint8_t stored = 0; // kept for the template, not used by the layout
    TGridSettings settings;
    std::vector<TGridTrackDescriptor> rowDescriptors, columnDescriptors;
    std::vector<TGridCellEntry> cells;
};
