// What the OpenType substitution and positioning tables share: coverage and class definition
// tables, the test that skips glyphs by lookup flag, the script, feature and lookup lists, and the
// glyph definition table 'GDEF' with its glyph classes and ligature carets. All read the tables in
// place, big-endian, and every offset, count and array is checked against the table's length
// before it is read: a table that does not hold what it claims throws 0x8313A018.
#pragma once

#include "core/kernel/interfaces.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>
#include <vector>

namespace TPX {

// {945761D6-7639-11D7-BE5E-000393A14038}
inline constexpr TGUID IID_IOTCoverageTable = {
    0x945761D6, 0x7639, 0x11D7, {0xBE, 0x5E, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {EC781143-806F-11D7-9C28-000393A14038}
inline constexpr TGUID IID_IOTClassDefTable = {
    0xEC781143, 0x806F, 0x11D7, {0x9C, 0x28, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {D57305B0-8065-11D7-8D6B-000393A14038}
inline constexpr TGUID IID_IOTGlyphDefTable = {
    0xD57305B0, 0x8065, 0x11D7, {0x8D, 0x6B, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {115C312E-807C-11D7-9DAB-000393A14038}
inline constexpr TGUID IID_IOTGlyphClassDefTable = {
    0x115C312E, 0x807C, 0x11D7, {0x9D, 0xAB, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {09D9F001-74C3-11D7-ABF7-000393A14038}
inline constexpr TGUID IID_IOTLookupSubTable = {
    0x09D9F001, 0x74C3, 0x11D7, {0xAB, 0xF7, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};
// {53CCF3EE-7AF8-11D7-B390-000393A14038}
inline constexpr TGUID IID_IOTLookupSubTableLoader = {
    0x53CCF3EE, 0x7AF8, 0x11D7, {0xB3, 0x90, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

// Glyph classes of GDEF, and the mark of a glyph a ligature absorbed.
constexpr uint16_t kGlyphClassBase = 1;
constexpr uint16_t kGlyphClassLigature = 2;
constexpr uint16_t kGlyphClassMark = 3;
constexpr uint16_t kGlyphClassComponent = 4;
constexpr uint16_t kGlyphClassAbsorbed = 0xFFFF;
// Lookup flags that skip glyphs of a class.
constexpr uint16_t kLookupIgnoreBase = 0x0002;
constexpr uint16_t kLookupIgnoreLigatures = 0x0004;
constexpr uint16_t kLookupIgnoreMarks = 0x0008;
// A glyph a coverage table does not list; a language system without a required feature.
constexpr uint16_t kNotCovered = 0xFFFF;
constexpr uint16_t kNoRequiredFeature = 0xFFFF;

// The bytes of one layout table and checked reads at offsets into it.
struct TOTBytes {
    const uint8_t* data = nullptr;
    uint32_t length = 0;

    // Throws 0x8313A018 unless `size` bytes from `offset` lie in the table.
    void Need(uint64_t offset, uint64_t size) const;
    uint16_t U16(uint64_t offset) const;
    int16_t S16(uint64_t offset) const { return static_cast<int16_t>(U16(offset)); }
    uint32_t U32(uint64_t offset) const;
    // The tag at `offset` in the table access's form (first letter in the lowest byte).
    uint32_t Tag(uint64_t offset) const;
};

class IOTCoverageTable : public IVLUnknown {
public:
    // The coverage index of the glyph, kNotCovered when it is not listed.
    virtual uint16_t GetCoverageIndex(uint16_t glyph) = 0;

protected:
    ~IOTCoverageTable() = default;
};

class IOTClassDefTable : public IVLUnknown {
public:
    // The class of the glyph, 0 when it is not listed.
    virtual uint16_t GetClass(uint16_t glyph) = 0;

protected:
    ~IOTClassDefTable() = default;
};

class IOTGlyphClassDefTable : public IVLUnknown {
public:
    virtual uint16_t GetGlyphClass(uint16_t glyph) = 0;
    // classes[i] = the class of records[i]'s glyph.
    virtual void GetGlyphClasses(const GlyphRecord* records, uint16_t* classes, int32_t count) = 0;

protected:
    ~IOTGlyphClassDefTable() = default;
};

class IOTGlyphDefTable : public IVLUnknown {
public:
    // Null when GDEF has no glyph class definition.
    virtual IVLUnknown* AcquireGlyphClassDef(const TGUID& iid) = 0;
    // Null when GDEF has no ligature caret list.
    virtual IVLUnknown* AcquireLigatureCaretList(const TGUID& iid) = 0;

protected:
    ~IOTGlyphDefTable() = default;
};

class IOTLookupSubTable : public IVLUnknown {
public:
    // Applies the subtable to the run; the new count, or kMorphFailed to stop.
    virtual uint16_t Apply(uint16_t lookupFlag, GlyphRecord* records, uint16_t* classes,
                           uint16_t count, int32_t context) = 0;
    virtual bool IsDisabled(int32_t options) = 0;
    virtual ~IOTLookupSubTable() = default;
};

class IOTLookupSubTableLoader : public IVLUnknown {
public:
    // The subtable at `offset` of the table, or null for a type or format not supported.
    virtual IOTLookupSubTable* LoadSubTable(uint16_t lookupType, const TOTBytes& table,
                                            uint32_t offset) = 0;

protected:
    ~IOTLookupSubTableLoader() = default;
};

// The coverage table at `offset` (format 1 or 2; any other throws 0x8313A018), one reference.
IOTCoverageTable* MakeCoverageTable(const TOTBytes& table, uint32_t offset);
// The class definition at `offset` (format 1 or 2; any other throws 0x8313A018), one reference.
IOTClassDefTable* MakeClassDefTable(const TOTBytes& table, uint32_t offset);
// Whether a lookup with the flag passes over a glyph of the class.
bool IsGlyphSkipped(uint16_t glyphClass, uint16_t lookupFlag);

// The script list of GSUB or GPOS and the language systems looked up in it.
class OTScriptList {
public:
    OTScriptList(const TOTBytes& table, uint32_t offset);
    // The feature indices of the language system for the script and language (language 0: the
    // script's default), with their count and the required feature; none (count 0, required
    // kNoRequiredFeature, null) when neither the script nor 'DFLT' gives one.
    const uint16_t* GetLangSys(uint32_t script, uint32_t language, uint16_t* requiredFeature,
                               int32_t* featureCount);

private:
    struct TLangSys {
        bool present = false;
        uint16_t required = kNoRequiredFeature;
        std::vector<uint16_t> features;
    };
    struct TScript {
        uint32_t tag = 0;
        uint32_t offset = 0; // of the script table in the table
        bool defaultRead = false;
        TLangSys defaultLangSys;
        std::vector<std::pair<uint32_t, TLangSys>> languages; // looked up so far
    };
    TLangSys ReadLangSys(uint32_t offset) const;
    const TLangSys& DefaultOf(TScript& script);
    const TLangSys& LanguageOf(TScript& script, uint32_t language);

    TOTBytes table;
    int32_t defaultScript = -1; // index of the 'DFLT' record
    std::vector<TScript> scripts;
};

// The feature list of GSUB or GPOS.
class OTFeatureList {
public:
    OTFeatureList(const TOTBytes& table, uint32_t offset);
    // The lookup indices of the feature; none for an index beyond the list.
    const uint16_t* GetFeatureLookups(uint16_t feature, int32_t* count);
    // Whether the feature is one that is applied: "liga" or "kern".
    bool IsFeatureOn(uint16_t feature);

private:
    struct TFeature {
        bool read = false;
        uint32_t tag = 0;
        std::vector<uint16_t> lookups;
    };
    TFeature& Read(uint16_t feature);

    TOTBytes table;
    uint32_t offset;
    std::vector<TFeature> features;
};

// The lookup list of GSUB or GPOS, with the subtables of each lookup made on its first use.
class OTLookupList {
public:
    // `loader` makes the subtables (the owning table: not counted).
    OTLookupList(const TOTBytes& table, uint32_t offset, IOTLookupSubTableLoader* loader);
    ~OTLookupList();
    OTLookupList(const OTLookupList&) = delete;
    OTLookupList& operator=(const OTLookupList&) = delete;

    // Applies every subtable of the lookup that the options leave on; an index beyond the list
    // changes nothing. The new count, or kMorphFailed.
    uint16_t ApplyLookup(uint16_t lookup, GlyphRecord* records, uint16_t* classes, uint16_t count,
                         int32_t context, int32_t options);

private:
    struct TLookup {
        bool loaded = false;
        uint16_t flag = 0;
        std::vector<IOTLookupSubTable*> subtables;
    };

    TOTBytes table;
    uint32_t offset;
    IOTLookupSubTableLoader* loader;
    std::vector<TLookup> lookups;
};

// The lookups that GSUB or GPOS applies for a script and language, in ascending order: those of
// the required feature and of every feature that is on. Empty when there is nothing to apply.
std::vector<uint16_t> CollectLookups(OTScriptList& scripts, OTFeatureList& features,
                                     uint32_t script, uint32_t language);
// The lookups of the last script and language asked for, kept, as every run asks for the same.
class OTLookupChoice {
public:
    const std::vector<uint16_t>& For(OTScriptList& scripts, OTFeatureList& features,
                                     uint32_t script, uint32_t language);

private:
    bool made = false;
    uint32_t madeScript = 0;
    uint32_t madeLanguage = 0;
    std::vector<uint16_t> lookups;
};

// Whether the language system has a required feature, or a feature that is on with a lookup.
bool HasLayoutFeatures(OTScriptList& scripts, OTFeatureList& features, uint32_t script,
                       uint32_t language);

// The glyph definition table 'GDEF'.
class XOTGDEFTable final : public IOTGlyphDefTable {
public:
    // Without 'GDEF': 0x80041018; shorter than its header: 0x8313A018.
    explicit XOTGDEFTable(ITTTableDataAccess* tables);
    XOTGDEFTable(const XOTGDEFTable&) = delete;
    XOTGDEFTable& operator=(const XOTGDEFTable&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    IVLUnknown* AcquireGlyphClassDef(const TGUID& iid) override;
    IVLUnknown* AcquireLigatureCaretList(const TGUID& iid) override;

private:
    ~XOTGDEFTable();

    int32_t refCount = 1;
    ITTTableData* data;
    TOTBytes bytes;
    IOTGlyphClassDefTable* classDef = nullptr;
    ITPXLigatureCaret* carets = nullptr;
    bool classDefTried = false;
    bool caretsTried = false;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IOTCoverageTable>) {
    return TPX::IID_IOTCoverageTable;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IOTClassDefTable>) {
    return TPX::IID_IOTClassDefTable;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IOTGlyphDefTable>) {
    return TPX::IID_IOTGlyphDefTable;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IOTGlyphClassDefTable>) {
    return TPX::IID_IOTGlyphClassDefTable;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IOTLookupSubTable>) {
    return TPX::IID_IOTLookupSubTable;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IOTLookupSubTableLoader>) {
    return TPX::IID_IOTLookupSubTableLoader;
}
