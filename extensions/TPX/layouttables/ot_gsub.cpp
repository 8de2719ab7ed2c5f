/*
 * Replaces glyphs by the single and ligature substitutions of a GSUB table, and drives the layout
 * of a whole run. XOTMorph::Apply gives each record a class, runs the substitutions, fetches
 * advances for the replaced glyphs and then runs the positioning. Records and classes travel side
 * by side through these steps, because lookups skip glyphs by class and a replaced glyph may need
 * a new one. Ligature subtables only mark the records they absorb; XOTGSUBTable::Apply drops those
 * after its last lookup, so indices stay fixed while lookups run.
 */
#include "extensions/TPX/layouttables/ot_gsub.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_handler.h"

#include <algorithm>
#include <vector>

namespace TPX {

namespace {

constexpr uint32_t kTagGSUB = TableTag("GSUB");
constexpr uint16_t kLookupSingle = 1;
constexpr uint16_t kLookupLigature = 4;

// What the substitution subtables share: where the subtable stands, its coverage and GDEF's
// glyph classes (or null).
class XOTGSUBSubTable : public Sorvex::XBase<Sorvex::TInterfaceList<IOTLookupSubTable>> {
public:
    XOTGSUBSubTable(const TOTBytes& t, uint32_t at, IOTGlyphClassDefTable* c)
        : table(t), offset(at), classDef(c) {
        // The subtable keeps its own reference, given back in the destructor, which also runs when
        // a derived constructor throws.
        if (classDef) classDef->AddRef();
    }
    ~XOTGSUBSubTable() override {
        if (coverage) coverage->Release();
        if (classDef) classDef->Release();
    }
    // Single substitutions stay on whatever the options say; the ligature subtable overrides this.
    bool IsDisabled(int32_t) override { return false; }

protected:
    // Called at the end of the derived constructors, after their own arrays have been checked. The
    // coverage offset at byte 2 counts from the subtable.
    void MakeCoverage() { coverage = MakeCoverageTable(table, offset + table.U16(offset + 2)); }
    // The class of a glyph that took a record's place.
    void Reclassify(uint16_t* cls, uint16_t glyph) {
        // Later lookups test the class against their flag, so it has to follow the new glyph.
        // Without GDEF classes the old class stays.
        if (classDef) *cls = classDef->GetGlyphClass(glyph);
    }

    TOTBytes table;
    uint32_t offset;
    IOTGlyphClassDefTable* classDef;
    IOTCoverageTable* coverage = nullptr;
};

class XOTGSUBSingleFormat1SubTable final : public XOTGSUBSubTable {
public:
    XOTGSUBSingleFormat1SubTable(const TOTBytes& t, uint32_t at, IOTGlyphClassDefTable* c)
        : XOTGSUBSubTable(t, at, c), deltaGlyphID(t.U16(at + 4)) {
        MakeCoverage();
    }
    uint16_t Apply(uint16_t flag, GlyphRecord* records, uint16_t* classes, uint16_t count,
                   int32_t) override {
        for (uint32_t i = 0; i < count; ++i) {
            if (IsGlyphSkipped(classes[i], flag)) continue;
            // Only whether the glyph is listed matters here, as one delta serves them all.
            if (coverage->GetCoverageIndex(records[i].glyph) == kNotCovered) continue;
            // The sum wraps at 65536, which lets the unsigned delta also lower a glyph number:
            // glyph 10 with delta 0xFFFD gives 65543, cut to 7.
            records[i].glyph = uint16_t(records[i].glyph + deltaGlyphID);
            // The old advance belonged to the replaced glyph. The mark makes XOTMorph::Apply fetch
            // the new glyph's advance from its metric.
            records[i].advance = kUseFontAdvance;
            Reclassify(&classes[i], records[i].glyph);
        }
        return count;
    }

private:
    uint16_t deltaGlyphID;
};

class XOTGSUBSingleFormat2SubTable final : public XOTGSUBSubTable {
public:
    XOTGSUBSingleFormat2SubTable(const TOTBytes& t, uint32_t at, IOTGlyphClassDefTable* c)
        : XOTGSUBSubTable(t, at, c) {
        const uint16_t glyphCount = table.U16(offset + 4);
        // Checks the whole array before room is reserved and the entries are copied, so a count
        // too large for the table throws first.
        table.Need(offset + 6, uint64_t(glyphCount) * 2);
        substitutes.reserve(glyphCount);
        for (uint32_t i = 0; i < glyphCount; ++i)
            substitutes.push_back(table.U16(offset + 6 + 2 * i));
        MakeCoverage();
    }
    uint16_t Apply(uint16_t flag, GlyphRecord* records, uint16_t* classes, uint16_t count,
                   int32_t) override {
        for (uint32_t i = 0; i < count; ++i) {
            if (IsGlyphSkipped(classes[i], flag)) continue;
            const uint16_t k = coverage->GetCoverageIndex(records[i].glyph);
            if (k == kNotCovered) continue;
            // Coverage is a separate table and may give an index beyond the substitutes.
            if (k >= substitutes.size()) ThrowError(kStatusFontTableMalformed);
            records[i].glyph = substitutes[k];
            records[i].advance = kUseFontAdvance;
            Reclassify(&classes[i], records[i].glyph);
        }
        return count;
    }

private:
    std::vector<uint16_t> substitutes;
};

class XOTGSUBLigatureLookupTable final : public XOTGSUBSubTable {
public:
    XOTGSUBLigatureLookupTable(const TOTBytes& t, uint32_t at, IOTGlyphClassDefTable* c)
        : XOTGSUBSubTable(t, at, c), ligSetCount(t.U16(at + 4)) {
        table.Need(offset + 6, uint64_t(ligSetCount) * 2);
        MakeCoverage();
    }
    bool IsDisabled(int32_t options) override { return (options & kMorphNoLigatures) != 0; }

    uint16_t Apply(uint16_t flag, GlyphRecord* records, uint16_t* classes, uint16_t count,
                   int32_t) override {
        uint32_t i = 0;
        while (i < count) {
            if (IsGlyphSkipped(classes[i], flag)) {
                ++i;
                continue;
            }
            const uint16_t k = coverage->GetCoverageIndex(records[i].glyph);
            if (k == kNotCovered) {
                ++i;
                continue;
            }
            if (k >= ligSetCount) ThrowError(kStatusFontTableMalformed);
            // Ligate returns the index just past the last component, or i + 1 without a match, so
            // the loop moves on each time.
            i = Ligate(offset + table.U16(offset + 6 + 2u * k), flag, records, classes, count, i);
        }
        return count;
    }

private:
    // Tries the ligatures of the set on the records from `i`; the index to go on from.
    uint32_t Ligate(uint32_t set, uint16_t flag, GlyphRecord* records, uint16_t* classes,
                    uint16_t count, uint32_t i) {
        const uint16_t ligatureCount = table.U16(set);
        table.Need(set + 2, uint64_t(ligatureCount) * 2);
        // The first ligature that matches wins, so in a set for f a longer f f i must stand before
        // f f to be chosen.
        for (uint32_t l = 0; l < ligatureCount; ++l) {
            const uint32_t ligature = set + table.U16(set + 2 + 2 * l);
            const uint16_t ligGlyph = table.U16(ligature);
            const uint16_t compCount = table.U16(ligature + 2);
            // The count includes the first glyph, which coverage has already matched. A count of 0
            // would turn compCount - 1 into a huge size in the check below and throw, so such an
            // entry is passed over.
            if (compCount == 0) continue;
            table.Need(ligature + 4, uint64_t(compCount - 1) * 2);
            // Gives up early when too few records are left: with count 5 and i 3 one record
            // follows, too few for a ligature of 3. Skipped glyphs are counted too, so passing
            // this does not yet mean that enough components follow.
            if (uint32_t(count) - i - 1 < uint32_t(compCount - 1)) continue;
            uint32_t j = i + 1;
            uint32_t matched = 0;
            // `matched` counts the components after the first, while j also steps over glyphs the
            // flag skips. With compCount 1 the loop does not run and the glyph is replaced alone.
            while (matched + 1 < compCount && j < count) {
                if (IsGlyphSkipped(classes[j], flag)) {
                    ++j;
                    continue;
                }
                if (records[j].glyph != table.U16(ligature + 4 + 2 * matched)) break;
                ++matched;
                ++j;
            }
            // Catches both ways of falling short: a glyph that differs, and a run that ends while
            // skipped glyphs are passed over.
            if (matched + 1 < compCount) continue;
            const uint32_t span = j - i - 1;
            records[i].characterEnd = uint16_t(records[i].characterEnd + span);
            records[i].advance = kUseFontAdvance;
            records[i].glyph = ligGlyph;
            // Without GDEF classes the new glyph is known to be a ligature, so it gets that class
            // instead of keeping the one of its first component.
            classes[i] = classDef ? classDef->GetGlyphClass(ligGlyph) : kGlyphClassLigature;
            // Glyphs stepped over in matching are not part of the ligature and keep their class.
            // For f, mark, i with marks ignored, f becomes the ligature, the mark stays in the run
            // and only i is absorbed.
            for (uint32_t w = i + 1; w < j; ++w)
                if (!IsGlyphSkipped(classes[w], flag)) classes[w] = kGlyphClassAbsorbed;
            return j;
        }
        return i + 1;
    }

    uint16_t ligSetCount;
};

// The object with one more reference, for a holder that takes it over.
IOTGlyphClassDefTable* Retained(IOTGlyphClassDefTable* c) {
    if (c) c->AddRef();
    return c;
}

} // namespace

// Throws when the font has no GSUB table. The lists read through `bytes`, which point into `data`,
// so `data` must be held as long as they are used.
XOTGSUBTable::XOTGSUBTable(ITTTableDataAccess* tables, IOTGlyphClassDefTable* c)
    : classDef(Retained(c)), bytes(LayoutTableBytes(tables, kTagGSUB, &data)),
      scripts(bytes, bytes.U16(kScriptListAt)), features(bytes, bytes.U16(kFeatureListAt)),
      lookups(bytes, bytes.U16(kLookupListAt), this) {}

// Each subtable is given the glyph classes and takes its own reference to them; other lookup
// types, and other formats of the single type, give null.
IOTLookupSubTable* XOTGSUBTable::LoadSubTable(uint16_t type, const TOTBytes& table,
                                              uint32_t offset) {
    if (type == kLookupSingle) {
        const uint16_t format = table.U16(offset);
        if (format == 1) return new XOTGSUBSingleFormat1SubTable(table, offset, classDef.Get());
        if (format == 2) return new XOTGSUBSingleFormat2SubTable(table, offset, classDef.Get());
        return nullptr;
    }
    if (type == kLookupLigature)
        return new XOTGSUBLigatureLookupTable(table, offset, classDef.Get());
    return nullptr;
}

bool XOTGSUBTable::HasFeatures(uint32_t script, uint32_t language, const FeatureSetting*, int32_t) {
    return HasLayoutFeatures(scripts, features, script, language);
}

uint16_t XOTGSUBTable::Apply(uint32_t script, uint32_t language, GlyphRecord* records,
                             uint16_t* classes, uint16_t count, int32_t context,
                             const FeatureSetting*, int32_t, int32_t options) {
    const std::vector<uint16_t>& collected = choice.For(scripts, features, script, language);
    // With no lookup run nothing can have been absorbed, so the pass that closes the gaps is not
    // needed.
    if (collected.empty()) return count;
    for (const uint16_t lookup : collected) {
        count = lookups.ApplyLookup(lookup, records, classes, count, context, options);
        if (count == kMorphFailed) return kMorphFailed;
    }
    // The records ligatures absorbed leave the run; the others move up in order.
    uint16_t kept = 0;
    // Works in place because `kept` is never ahead of i. Classes 1, 0xFFFF, 1 leave two records,
    // the third moved to index 1. The classes move along, as positioning reads classes[i] for
    // records[i].
    for (uint32_t i = 0; i < count; ++i) {
        if (classes[i] == kGlyphClassAbsorbed) continue;
        records[kept] = records[i];
        classes[kept] = classes[i];
        ++kept;
    }
    return kept;
}

// ---- XOTMorph ----

XOTMorph::XOTMorph(XOTGSUBTable* s, IOTGlyphPositioningTable* p, XOTGDEFTable* d, IFontMetric* m) {
    // Any of the four may be null, and its step is then left out. Attach takes over a reference
    // without adding one, so AddRef comes first and the caller keeps its own.
    if (m) {
        m->AddRef();
        metric.Attach(m);
    }
    if (d) {
        d->AddRef();
        gdef.Attach(d);
        // Already returned with a reference, so there is no AddRef here; null when GDEF defines no
        // glyph classes.
        classDef.Attach(static_cast<IOTGlyphClassDefTable*>(
            d->AcquireGlyphClassDef(IID_IOTGlyphClassDefTable)));
    }
    if (s) {
        s->AddRef();
        gsub.Attach(s);
    }
    if (p) {
        p->AddRef();
        gpos.Attach(p);
    }
}

bool XOTMorph::CheckFeatures(const FeatureSetting* features, int32_t featureCount, uint32_t*,
                             int32_t*) {
    if (gsub && gsub->HasFeatures(kLayoutScript, kLayoutLanguage, features, featureCount))
        return true;
    return gpos && gpos->HasFeatures(kLayoutScript, kLayoutLanguage, features, featureCount);
}

uint16_t XOTMorph::Apply(GlyphRecord* records, int32_t count, int32_t capacity, uint32_t, int32_t,
                         const FeatureSetting* features, int32_t featureCount, int32_t options) {
    // A count the answer could not be told from a failure by is not laid out.
    if (count < 0 || count >= kMorphFailed) return kMorphFailed;
    // Without records the count goes back as it came, and no table is asked.
    if (count == 0 || !records) return uint16_t(count);
    // The classes of a short run stay on the stack.
    constexpr int32_t kLocalClasses = 64;
    // Serves up to 64 records; from 65 on the vector is used. Only the first `count` entries are
    // set.
    uint16_t local[kLocalClasses];
    std::vector<uint16_t> many;
    if (count > kLocalClasses) many.resize(size_t(count));
    uint16_t* const classes = count > kLocalClasses ? many.data() : local;
    // The classes used when GDEF gives none: all glyphs then count as base glyphs, and a lookup
    // that ignores marks skips none of them.
    std::fill(classes, classes + count, kGlyphClassBase);
    if (classDef) classDef->GetGlyphClasses(records, classes, count);
    uint16_t n = uint16_t(count);
    if (gsub && !(options & kMorphSkipSubstitution)) {
        n = gsub->Apply(kLayoutScript, kLayoutLanguage, records, classes, n, capacity, features,
                        featureCount, options);
        if (n == kMorphFailed) return kMorphFailed;
        // Comes before positioning, which adds its adjustments to the advance and so needs the
        // font's own value there first. Records without the mark keep the advance they came with.
        if (metric)
            for (uint32_t i = 0; i < n; ++i)
                if (records[i].advance == kUseFontAdvance)
                    records[i].advance = metric->GetAdvance(records[i].glyph);
    }
    if (gpos)
        gpos->Apply(kLayoutScript, kLayoutLanguage, records, classes, n, capacity, features,
                    featureCount, options);
    // The count after ligatures were absorbed; records from n on are leftovers and no longer part
    // of the run.
    return n;
}

} // namespace TPX
