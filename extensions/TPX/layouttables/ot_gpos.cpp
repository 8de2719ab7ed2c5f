/*
 * Moves the glyphs of a run by the single and pair adjustments of a GPOS table.
 * XOTGPOSTable::Apply takes the lookups chosen for the script and language and passes each to the
 * lookup list, which gets its subtables through LoadSubTable. A subtable finds the value record of
 * a glyph or pair through its coverage and its arrays or class matrix, and ApplyValueRecord adds
 * the scaled fields to the glyph record. The bytes are read in place, so the data held by
 * XOTGPOSTable must outlive the subtables. Records are changed but not added or removed, so the
 * count stays as it was.
 */
#include "extensions/TPX/layouttables/ot_gpos.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_handler.h"

#include <bit>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr uint32_t kTagGPOS = TableTag("GPOS");
// Reaches to the end of the last of the three list offsets, which stand at bytes 4, 6 and 8 and
// take two bytes each.
constexpr uint32_t kLayoutHeaderSize = 10;
constexpr uint16_t kLookupSingle = 1;
constexpr uint16_t kLookupPair = 2;
constexpr uint16_t kValueFieldBits = 0x00FF;
constexpr uint16_t kValueAdvanceBits = kValueXAdvance | kValueYAdvance;

// What the four subtables share: the scale, where the subtable stands and its coverage.
class XOTGPOSSubTableBase : public Sorvex::XBase<Sorvex::TInterfaceList<IOTLookupSubTable>> {
public:
    XOTGPOSSubTableBase(const TOTBytes& t, uint32_t at, double s)
        : table(t), offset(at), scale(s) {}
    // Runs even when a derived constructor throws, as the base is complete by then; coverage is
    // still null if that happened before MakeCoverage.
    ~XOTGPOSSubTableBase() override {
        if (coverage) coverage->Release();
    }
    // Without an advance bit in any of its formats a subtable only shifts glyphs, and
    // kMorphNoPlacementOnly turns it off. With formats 0x0001 it is disabled; with 0x0005 the x
    // advance bit 0x0004 keeps it on, and its placements are then applied as well.
    bool IsDisabled(int32_t options) override {
        return (options & kMorphNoPlacementOnly) && !(formats & kValueAdvanceBits);
    }

protected:
    // Made last by the derived constructors, once every other check has passed.
    void MakeCoverage() { coverage = MakeCoverageTable(table, offset + table.U16(offset + 2)); }
    // The index is written in both cases, as kNotCovered for an unlisted glyph, so it may be used
    // on an array only after a true result.
    bool Covered(uint16_t glyph, uint16_t* index) {
        *index = coverage->GetCoverageIndex(glyph);
        return *index != kNotCovered;
    }

    TOTBytes table;
    // Counts from the start of the whole table, while offsets stored in the subtable count from
    // the subtable; this is added to each of them before a read.
    uint32_t offset;
    double scale;
    uint16_t formats = 0; // every value format of the subtable together
    IOTCoverageTable* coverage = nullptr;
};

class XOTGPOSSingleAdjustmentFormat1SubTable final : public XOTGPOSSubTableBase {
public:
    XOTGPOSSingleAdjustmentFormat1SubTable(const TOTBytes& t, uint32_t at, double s)
        : XOTGPOSSubTableBase(t, at, s), valueFormat(t.U16(at + 4)) {
        formats = valueFormat;
        table.Need(offset + 6, ValueRecordSize(valueFormat));
        MakeCoverage();
    }
    uint16_t Apply(uint16_t flag, GlyphRecord* records, uint16_t* classes, uint16_t count,
                   int32_t) override {
        // Needed only to call Covered: the one value record at byte 6 serves every covered glyph,
        // whatever its index.
        uint16_t k = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (!IsGlyphSkipped(classes[i], flag) && Covered(records[i].glyph, &k))
                ApplyValueRecord(&records[i], valueFormat, table, offset + 6, scale);
        return count;
    }

private:
    uint16_t valueFormat;
};

class XOTGPOSSingleAdjustmentFormat2SubTable final : public XOTGPOSSubTableBase {
public:
    XOTGPOSSingleAdjustmentFormat2SubTable(const TOTBytes& t, uint32_t at, double s)
        : XOTGPOSSubTableBase(t, at, s), valueFormat(t.U16(at + 4)), valueCount(t.U16(at + 6)),
          recordSize(ValueRecordSize(valueFormat)) {
        formats = valueFormat;
        table.Need(offset + 8, uint64_t(valueCount) * recordSize);
        MakeCoverage();
    }
    uint16_t Apply(uint16_t flag, GlyphRecord* records, uint16_t* classes, uint16_t count,
                   int32_t) override {
        uint16_t k = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (IsGlyphSkipped(classes[i], flag) || !Covered(records[i].glyph, &k)) continue;
            // Coverage and value array are separate in the font, so coverage may list more glyphs
            // than there are records.
            if (k >= valueCount) ThrowError(kStatusFontTableMalformed);
            // With valueFormat 0x0004 a record takes 2 bytes, so coverage index 3 reads at offset
            // + 8 + 6.
            ApplyValueRecord(&records[i], valueFormat, table, offset + 8 + recordSize * k, scale);
        }
        return count;
    }

private:
    // Must stay declared before recordSize, which is worked out from it: members are initialised
    // in the order of their declaration.
    uint16_t valueFormat;
    uint16_t valueCount;
    uint32_t recordSize;
};

// Pair adjustment: each glyph but the last with the one after it.
class XOTGPOSPairSubTable : public XOTGPOSSubTableBase {
public:
    // Leaves the coverage to the derived constructors, since what follows byte 8 differs by format
    // and has to be checked there first.
    XOTGPOSPairSubTable(const TOTBytes& t, uint32_t at, double s)
        : XOTGPOSSubTableBase(t, at, s), valueFormat1(t.U16(at + 4)), valueFormat2(t.U16(at + 6)),
          size1(ValueRecordSize(valueFormat1)), size2(ValueRecordSize(valueFormat2)) {
        formats = valueFormat1 | valueFormat2;
    }
    uint16_t Apply(uint16_t flag, GlyphRecord* records, uint16_t* classes, uint16_t count,
                   int32_t) override {
        uint32_t i = 0;
        // The last record has no follower, so a run of 0 or 1 records is left as it is.
        while (i + 1 < count) {
            uint16_t k = 0;
            uint32_t values = 0;
            // The order of the tests matters: FindPair gets the coverage index k, which is usable
            // only once Covered has returned true.
            if (IsGlyphSkipped(classes[i], flag) || !Covered(records[i].glyph, &k) ||
                !FindPair(k, records[i].glyph, records[i + 1].glyph, &values)) {
                ++i;
                continue;
            }
            if (valueFormat1) ApplyValueRecord(&records[i], valueFormat1, table, values, scale);
            // A second glyph that the pair moved is not the first of the next pair.
            const bool consumed = valueFormat2 && ApplyValueRecord(&records[i + 1], valueFormat2,
                                                                   table, values + size1, scale);
            // In a run A V A where the pair changes only the first A, V is tried next as the first
            // glyph of V A. If the pair also changed V, the loop goes on at the last A.
            i += consumed ? 2 : 1;
        }
        return count;
    }

protected:
    // Where the two value records of the pair start; false when the subtable has no such pair.
    virtual bool FindPair(uint16_t coverageIndex, uint16_t first, uint16_t second,
                          uint32_t* values) = 0;

    uint16_t valueFormat1;
    uint16_t valueFormat2;
    uint32_t size1;
    uint32_t size2;
};

class XOTGPOSPairAdjustmentFormat1SubTable final : public XOTGPOSPairSubTable {
public:
    XOTGPOSPairAdjustmentFormat1SubTable(const TOTBytes& t, uint32_t at, double s)
        : XOTGPOSPairSubTable(t, at, s), pairSetCount(t.U16(at + 8)),
          pairValueRecordSize(2 + size1 + size2) {
        // Only the array of pair set offsets is checked on loading. The sets themselves are
        // checked in FindPair, so a bad one throws when a run first reaches it.
        table.Need(offset + 10, uint64_t(pairSetCount) * 2);
        MakeCoverage();
    }

private:
    bool FindPair(uint16_t k, uint16_t, uint16_t second, uint32_t* values) override {
        if (k >= pairSetCount) ThrowError(kStatusFontTableMalformed);
        const uint32_t set = offset + table.U16(offset + 10 + 2u * k);
        const uint16_t pairs = table.U16(set);
        table.Need(set + 2, uint64_t(pairs) * pairValueRecordSize);
        // A plain search from the front, which does not rely on the pairs being sorted; the first
        // match wins.
        for (uint32_t p = 0; p < pairs; ++p) {
            // With size1 2 and size2 0 a pair record takes 4 bytes: record 3 starts at set + 14,
            // and its values, after the second glyph, at set + 16.
            const uint32_t record = set + 2 + pairValueRecordSize * p;
            if (table.U16(record) == second) {
                *values = record + 2;
                return true;
            }
        }
        return false;
    }

    uint16_t pairSetCount;
    uint32_t pairValueRecordSize;
};

class XOTGPOSPairAdjustmentFormat2SubTable final : public XOTGPOSPairSubTable {
public:
    XOTGPOSPairAdjustmentFormat2SubTable(const TOTBytes& t, uint32_t at, double s)
        : XOTGPOSPairSubTable(t, at, s), class1Count(t.U16(at + 12)), class2Count(t.U16(at + 14)) {
        // Two 16-bit counts times the cell size can exceed 32 bits, so the product is taken in 64.
        // Once it has passed, the 32-bit offsets worked out in FindPair stay inside the table.
        table.Need(offset + 16, uint64_t(class1Count) * class2Count * (size1 + size2));
        classDef1.Attach(MakeClassDefTable(table, offset + table.U16(offset + 8)));
        classDef2.Attach(MakeClassDefTable(table, offset + table.U16(offset + 10)));
        MakeCoverage();
    }

private:
    // A glyph no class definition lists has class 0, which has its own row and column, so an
    // unlisted second glyph can still form a pair. With class2Count 4, size1 2 and size2 0,
    // classes 2 and 3 give cell 2 * 4 + 3 = 11 and values at offset + 16 + 22.
    bool FindPair(uint16_t, uint16_t first, uint16_t second, uint32_t* values) override {
        const uint16_t c1 = classDef1->GetClass(first);
        const uint16_t c2 = classDef2->GetClass(second);
        // Classes the matrix does not hold have no pair.
        if (c1 >= class1Count || c2 >= class2Count) return false;
        *values = offset + 16 + (uint32_t(c1) * class2Count + c2) * (size1 + size2);
        return true;
    }

    uint16_t class1Count;
    uint16_t class2Count;
    TempRef<IOTClassDefTable> classDef1;
    TempRef<IOTClassDefTable> classDef2;
};

} // namespace

// Format 0x0044 gives 4 bytes: the x advance and one field that ApplyValueRecord does not read.
// Such fields must still count, or the records after the first would be looked for at the wrong
// place.
uint32_t ValueRecordSize(uint16_t valueFormat) {
    return 2u * uint32_t(std::popcount(unsigned(valueFormat & kValueFieldBits)));
}

bool ApplyValueRecord(GlyphRecord* record, uint16_t valueFormat, const TOTBytes& table,
                      uint32_t offset, double scale) {
    if (valueFormat == 0) return false;
    table.Need(offset, ValueRecordSize(valueFormat));
    bool changed = false;
    uint32_t at = offset;
    // Fields are packed in the order of their bits and absent ones take no room. Each present
    // field has to go through next(), zero or not, to keep the later ones in step: the x advance
    // is at byte 2 in format 0x0005, but at byte 4 in 0x0007.
    const auto next = [&]() {
        const int16_t v = table.S16(at);
        at += 2;
        return v;
    };
    if (valueFormat & kValueXPlacement)
        if (const int16_t v = next()) {
            // Added to what earlier lookups left: a value of -50 with scale 0.001 shifts the glyph
            // by -0.05.
            record->xOffset += float(v * scale);
            changed = true;
        }
    if (valueFormat & kValueYPlacement)
        if (const int16_t v = next()) {
            record->yOffset += float(v * scale);
            changed = true;
        }
    if (valueFormat & kValueXAdvance)
        if (const int16_t v = next()) {
            record->advance += float(v * scale);
            changed = true;
        }
    // A y advance has no place in a horizontal line, but it is a change.
    if (valueFormat & kValueYAdvance)
        if (next() != 0) changed = true;
    return changed;
}

TOTBytes LayoutTableBytes(ITTTableDataAccess* tables, uint32_t tag, TempRef<ITTTableData>* held) {
    if (!tables) ThrowError(kStatusMissingObject);
    // The caller holds the reference before the checks below can throw. The returned bytes point
    // into this data and last only as long as `held` keeps it.
    held->Attach(tables->GetTable(tag));
    if (!held->Get()) ThrowError(kStatusMissingObject);
    int32_t length = 0;
    TOTBytes bytes;
    bytes.data = (*held)->GetData(&length);
    // A null pointer or a length that is not positive counts as no bytes and so fails the header
    // check.
    bytes.length = bytes.data && length > 0 ? uint32_t(length) : 0;
    if (bytes.length < kLayoutHeaderSize) ThrowError(kStatusFontTableMalformed);
    return bytes;
}

// The members' order of declaration carries this: data must exist before LayoutTableBytes fills
// it, and bytes before the lists read their offsets from it.
XOTGPOSTable::XOTGPOSTable(ITTTableDataAccess* tables, double s)
    : bytes(LayoutTableBytes(tables, kTagGPOS, &data)), scale(s),
      scripts(bytes, bytes.U16(kScriptListAt)), features(bytes, bytes.U16(kFeatureListAt)),
      lookups(bytes, bytes.U16(kLookupListAt), this) {}

IOTLookupSubTable* XOTGPOSTable::LoadSubTable(uint16_t type, const TOTBytes& table,
                                              uint32_t offset) {
    // A checked read, so an offset outside the table throws, while an unknown type or format
    // inside it gives null.
    const uint16_t format = table.U16(offset);
    if (type == kLookupSingle && format == 1)
        return new XOTGPOSSingleAdjustmentFormat1SubTable(table, offset, scale);
    if (type == kLookupSingle && format == 2)
        return new XOTGPOSSingleAdjustmentFormat2SubTable(table, offset, scale);
    if (type == kLookupPair && format == 1)
        return new XOTGPOSPairAdjustmentFormat1SubTable(table, offset, scale);
    if (type == kLookupPair && format == 2)
        return new XOTGPOSPairAdjustmentFormat2SubTable(table, offset, scale);
    return nullptr;
}

bool XOTGPOSTable::HasFeatures(uint32_t script, uint32_t language, const FeatureSetting*, int32_t) {
    return HasLayoutFeatures(scripts, features, script, language);
}

uint16_t XOTGPOSTable::Apply(uint32_t script, uint32_t language, GlyphRecord* records,
                             uint16_t* classes, uint16_t count, int32_t context,
                             const FeatureSetting*, int32_t, int32_t options) {
    // The list belongs to `choice` and stays valid here because the loop does not ask it for
    // another script or language. If a lookup fails, the changes of the earlier ones remain in the
    // records.
    for (const uint16_t lookup : choice.For(scripts, features, script, language))
        if (lookups.ApplyLookup(lookup, records, classes, count, context, options) == kMorphFailed)
            return kMorphFailed;
    return count;
}

} // namespace TPX
