// The OpenType glyph substitution table 'GSUB' applied to the glyph records of a run (single and
// ligature substitution of the required feature and of "liga" and "kern"), and XOTMorph,
// which offers GSUB and then GPOS to the text layout as one metamorphosis. Both always work for
// the script "latn" and the language "DEU ".
#pragma once

#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/layouttables/ot_common.h"
#include "extensions/TPX/layouttables/ot_gpos.h"

#include <cstdint>

namespace TPX {

class IFontMetric;

// {90B909EB-7FC5-11D7-8408-000393A14038}
inline constexpr TGUID IID_IOTGlyphSubstitutionTable = {
    0x90B909EB, 0x7FC5, 0x11D7, {0x84, 0x08, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

class IOTGlyphSubstitutionTable : public IVLUnknown {
public:
    virtual bool HasFeatures(uint32_t script, uint32_t language, const FeatureSetting* features,
                             int32_t featureCount) = 0;
    // Substitutes in place and removes the records ligatures absorbed; the new count, or
    // kMorphFailed.
    virtual uint16_t Apply(uint32_t script, uint32_t language, GlyphRecord* records,
                           uint16_t* classes, uint16_t count, int32_t context,
                           const FeatureSetting* features, int32_t featureCount,
                           int32_t options) = 0;

protected:
    ~IOTGlyphSubstitutionTable() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IOTGlyphSubstitutionTable>) {
    return TPX::IID_IOTGlyphSubstitutionTable;
}

namespace TPX {

// The script and language the layout tables are applied for.
constexpr uint32_t kLayoutScript = TableTag("latn");
constexpr uint32_t kLayoutLanguage = TableTag("DEU ");

class XOTGSUBTable final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<IOTGlyphSubstitutionTable, IOTLookupSubTableLoader>> {
public:
    // Without 'GSUB': 0x80041018; shorter than its header: 0x8313A018. `classDef` (GDEF's glyph
    // classes, or null) is kept and given to every subtable.
    XOTGSUBTable(ITTTableDataAccess* tables, IOTGlyphClassDefTable* classDef);

    bool HasFeatures(uint32_t script, uint32_t language, const FeatureSetting* features,
                     int32_t featureCount) override;
    uint16_t Apply(uint32_t script, uint32_t language, GlyphRecord* records, uint16_t* classes,
                   uint16_t count, int32_t context, const FeatureSetting* features,
                   int32_t featureCount, int32_t options) override;
    IOTLookupSubTable* LoadSubTable(uint16_t lookupType, const TOTBytes& table,
                                    uint32_t offset) override;

private:
    TempRef<ITTTableData> data;
    TempRef<IOTGlyphClassDefTable> classDef;
    TOTBytes bytes;
    OTScriptList scripts;
    OTFeatureList features;
    OTLookupList lookups;
    OTLookupChoice choice;
};

class XOTMorph final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXMetamorphosis>> {
public:
    // Each may be null; a morph of none has nothing to apply. With the font's `metric`, the
    // glyphs the substitution changed take their own advances before they are positioned, so
    // that positioning adjusts a real advance.
    XOTMorph(XOTGSUBTable* gsub, IOTGlyphPositioningTable* gpos, XOTGDEFTable* gdef,
             IFontMetric* metric = nullptr);

    bool CheckFeatures(const FeatureSetting* features, int32_t featureCount, uint32_t* chainFlags,
                       int32_t* chainIndex) override;
    uint16_t Apply(GlyphRecord* records, int32_t count, int32_t capacity, uint32_t chainFlags,
                   int32_t chainIndex, const FeatureSetting* features, int32_t featureCount,
                   int32_t options) override;

private:
    TempRef<XOTGDEFTable> gdef;
    TempRef<IOTGlyphClassDefTable> classDef;
    TempRef<XOTGSUBTable> gsub;
    TempRef<IOTGlyphPositioningTable> gpos;
    TempRef<IFontMetric> metric;
};

} // namespace TPX
