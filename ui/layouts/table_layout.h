// CTableLayout: pours the sub-views of a container, in order, into a table whose number of
// columns and rows is fixed, fitted to the room or derived from the other axis. Each axis has
// its own specification (a TTableDimension: track sizing, gap, margins, the alignment of the
// sub-views in their cells and of the table, where spare room goes). The layout joins the
// container's aggregate and answers its measuring interface: it works in the layout service's
// floats and places the sub-views through their elements of the session.
#pragma once

#include "ui/layouts/aggregated_layout.h"
#include "ui/layouts/table_layouter.h"

#include <vector>

struct TResSpec;
class TRecord;
namespace Sorvex {
class IConstructor;
}

constexpr uint32_t kCTableLayoutClassTag = 0x7F042;
// The constructor from a specification alone (owner and 'tLay' resource).
constexpr uint32_t kTableLayoutSpecConstructorTag = 0x7F016;
constexpr uint32_t kResTypeTableLayout = 0x744C6179; // 'tLay'
constexpr int32_t kTableLayoutSpecSize = 56;

// Parameters of the full constructor beside the owner, the specification, the construction
// record and the template constructor.
constexpr uint32_t kElemTableColumns = 0x7F01A;
constexpr uint32_t kElemTableRows = 0x7F11A;
constexpr uint32_t kElemTableMask = 0x7F017;

// Counting and sizing modes beside those of the table layouter.
constexpr uint8_t kTableCountDerived = 2;
constexpr uint8_t kTableSizeBaselineOnly = 1;
// Distribution of spare room beside the table layouter's: the table moves as a whole.
constexpr uint8_t kTableCellBaseline = 3;

class CTableLayout : public CAggregatedLayout {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The specification's 56 bytes, or the defaults for null.
    CTableLayout(const CObject* owner, const TTableLayoutSpec* spec);
    // The 'tLay' resource that the specification names; without one, the defaults.
    CTableLayout(const CObject* owner, const TResSpec* spec);
    // As above, then the counts and the construction record's elements that the mask selects.
    CTableLayout(const CObject* owner, const TResSpec* spec, int8_t columns, int8_t rows,
                 uint16_t mask, TRecord* record, Sorvex::IConstructor* context);

    static TTableLayoutSpec DefaultSpec();
    const TTableLayoutSpec& Spec() const { return spec; }

    // One pass over the session's elements: false when there is nothing to lay out or a fixed
    // count is below 1. `place` sets the elements' frames; *size receives the table's size.
    bool Pass(int8_t kindX, float valueX, int8_t kindY, float valueY, bool preferred,
              Sorvex::ILayoutSession* session, bool place, Sorvex::TLayoutPoint* size);

protected:
    void Measure(int8_t kindX, float valueX, int8_t kindY, float valueY, bool preferred,
                 Sorvex::ILayoutSession* session, Sorvex::ILayoutResults* results) override;
    void Arrange(const Sorvex::TLayoutPoint& size, Sorvex::ILayoutSession* session) override;

private:
    TTableLayoutSpec spec;
};
