// The Apple glyph metamorphosis table, 'morx' or the older 'mort', applied to the glyph records
// of a run: chains of subtables (ligatures, contextual and non-contextual substitution), each
// chain and subtable switched on by feature flags. The table is read in place; every chain and
// subtable length, and every count of feature entries and subtables, is checked against the
// bytes that hold them when the table is made (0x8313A018 when they do not fit).
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/layouttables/ot_common.h"

#include <cstdint>
#include <vector>

namespace TPX {

class ITPXMorphSubTable;

// {63031708-1DAA-11D7-8C3F-000A27E132D0}
inline constexpr TGUID IID_ITPXMorphChain = {
    0x63031708, 0x1DAA, 0x11D7, {0x8C, 0x3F, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

class ITPXMorphChain : public IVLUnknown {
public:
    // The chain's flags for the requested features (its default flags changed by each matching
    // feature entry).
    virtual uint32_t ComputeFlags(const FeatureSetting* features, int32_t featureCount) = 0;
    // Runs the subtables that `flags` and `options` turn on; the glyph count, or kMorphFailed.
    virtual uint16_t Apply(GlyphRecord* records, int32_t count, int32_t capacity, uint32_t flags,
                           int32_t options) = 0;

protected:
    ~ITPXMorphChain() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXMorphChain>) {
    return TPX::IID_ITPXMorphChain;
}

namespace TPX {

constexpr uint32_t kTagMorx = TableTag("morx");
constexpr uint32_t kTagMort = TableTag("mort");

// Subtable orientation bits (as a 'mort' coverage has them).
constexpr uint16_t kMorphVerticalOnly = 0x8000;
constexpr uint16_t kMorphAllOrientations = 0x2000;

class XTTMorphChain final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXMorphChain>> {
public:
    // Over one chain's bytes (exactly its chain length), laid out as 'morx' (`extended`) or
    // 'mort' chains are. Subtables of kinds that are not read are stepped over.
    XTTMorphChain(const TOTBytes& chain, bool extended);
    ~XTTMorphChain() override;

    uint32_t ComputeFlags(const FeatureSetting* features, int32_t featureCount) override;
    uint16_t Apply(GlyphRecord* records, int32_t count, int32_t capacity, uint32_t flags,
                   int32_t options) override;

private:
    struct TSubTable {
        ITPXMorphSubTable* table; // counted
        uint32_t subFeatureFlags;
        uint16_t orientation;
    };

    uint32_t defaultFlags;
    const uint8_t* featureEntries;
    uint32_t nFeatureEntries;
    std::vector<TSubTable> subtables;
};

class XTTMetamorphosisTable final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXMetamorphosis>> {
public:
    // Over the font's table of that tag ('morx' or 'mort'): missing 0x80041018; short, of a
    // version above 2, or with chains that do not fit 0x8313A018. `owner` is not used.
    XTTMetamorphosisTable(IVLUnknown* owner, ITTTableDataAccess* tables, uint32_t tag);
    ~XTTMetamorphosisTable() override;

    bool CheckFeatures(const FeatureSetting* features, int32_t featureCount, uint32_t* chainFlags,
                       int32_t* chainIndex) override;
    uint16_t Apply(GlyphRecord* records, int32_t count, int32_t capacity, uint32_t chainFlags,
                   int32_t chainIndex, const FeatureSetting* features, int32_t featureCount,
                   int32_t options) override;

private:
    TempRef<ITTTableData> data;
    std::vector<ITPXMorphChain*> chains; // counted
};

} // namespace TPX
