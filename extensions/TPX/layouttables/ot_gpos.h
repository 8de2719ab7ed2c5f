// The OpenType glyph positioning table 'GPOS' applied to the glyph records of a run: single and
// pair adjustments of the required feature and of the features "liga" and "kern" move
// the glyphs' advances and offsets, in ems (design units times the scale given).
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/layouttables/ot_common.h"

#include <cstdint>

namespace TPX {

// {BD5DC734-7FC5-11D7-B4D0-000393A14038}
inline constexpr TGUID IID_IOTGlyphPositioningTable = {
    0xBD5DC734, 0x7FC5, 0x11D7, {0xB4, 0xD0, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

class IOTGlyphPositioningTable : public IVLUnknown {
public:
    // Whether the language system has anything to apply.
    virtual bool HasFeatures(uint32_t script, uint32_t language, const FeatureSetting* features,
                             int32_t featureCount) = 0;
    // Adjusts the records in place; the count, unchanged, or kMorphFailed.
    virtual uint16_t Apply(uint32_t script, uint32_t language, GlyphRecord* records,
                           uint16_t* classes, uint16_t count, int32_t context,
                           const FeatureSetting* features, int32_t featureCount,
                           int32_t options) = 0;

protected:
    ~IOTGlyphPositioningTable() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IOTGlyphPositioningTable>) {
    return TPX::IID_IOTGlyphPositioningTable;
}

namespace TPX {

// Value formats: the bits of the fields a value record holds.
constexpr uint16_t kValueXPlacement = 0x0001;
constexpr uint16_t kValueYPlacement = 0x0002;
constexpr uint16_t kValueXAdvance = 0x0004;
constexpr uint16_t kValueYAdvance = 0x0008;

// The size of a value record of the format (2 bytes for each of its eight field bits).
uint32_t ValueRecordSize(uint16_t valueFormat);
// Applies the value record at `offset` of the table to the record, times `scale`; true when a
// field that moves something (or a y advance) is not 0. Device tables are not read.
bool ApplyValueRecord(GlyphRecord* record, uint16_t valueFormat, const TOTBytes& table,
                      uint32_t offset, double scale);

class XOTGPOSTable final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IOTLookupSubTableLoader, IOTGlyphPositioningTable>> {
public:
    // Without 'GPOS': 0x80041018; shorter than its header: 0x8313A018.
    XOTGPOSTable(ITTTableDataAccess* tables, double scale);

    IOTLookupSubTable* LoadSubTable(uint16_t lookupType, const TOTBytes& table,
                                    uint32_t offset) override;
    bool HasFeatures(uint32_t script, uint32_t language, const FeatureSetting* features,
                     int32_t featureCount) override;
    uint16_t Apply(uint32_t script, uint32_t language, GlyphRecord* records, uint16_t* classes,
                   uint16_t count, int32_t context, const FeatureSetting* features,
                   int32_t featureCount, int32_t options) override;

private:
    TempRef<ITTTableData> data;
    TOTBytes bytes;
    double scale;
    OTScriptList scripts;
    OTFeatureList features;
    OTLookupList lookups;
    OTLookupChoice choice;
};

// The bytes of a GSUB or GPOS table of the access (one reference into `held`), with its header
// checked: without the table 0x80041018, shorter than its header 0x8313A018.
TOTBytes LayoutTableBytes(ITTTableDataAccess* tables, uint32_t tag, TempRef<ITTTableData>* held);
// The offsets of a GSUB or GPOS header: script, feature and lookup list.
constexpr uint32_t kScriptListAt = 4;
constexpr uint32_t kFeatureListAt = 6;
constexpr uint32_t kLookupListAt = 8;

} // namespace TPX
