/*
 * Parses the structures that OpenType layout tables share and answers queries on them: glyph
 * coverage, glyph classes, scripts, features, lookups and the GDEF table. Reads go through
 * TOTBytes, whose bounds check throws on a malformed table, or through raw pointers whose extent
 * was checked when the object was built. Script and language select feature indices, these select
 * lookup indices, and OTLookupList runs the lookups over the glyph records. Language systems,
 * features and lookups are parsed on first use and then kept, so the table bytes must stay in
 * place as long as these objects.
 */
#include "extensions/TPX/layouttables/ot_common.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"

#include <algorithm>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr uint32_t kTagGDEF = TableTag("GDEF");
constexpr uint32_t kTagDFLT = TableTag("DFLT");
constexpr uint32_t kTagLiga = TableTag("liga");
constexpr uint32_t kTagKern = TableTag("kern");
constexpr uint32_t kGDEFHeaderSize = 12;
constexpr uint32_t kGDEFGlyphClassDefAt = 4;
constexpr uint32_t kGDEFLigCaretListAt = 8;
// Bytes of a range record (coverage: start, end, index; class definition: start, end, class),
// of a script, language system and feature record (tag and offset), of a lookup's header.
constexpr uint32_t kRangeRecordSize = 6;
constexpr uint32_t kTagRecordSize = 6;
constexpr uint32_t kLookupHeaderSize = 6;
// Caret value formats: a coordinate, a contour point, a coordinate with a device table.
constexpr uint16_t kCaretCoordinate = 1;
constexpr uint16_t kCaretContourPoint = 2;
constexpr uint16_t kCaretCoordinateDevice = 3;

uint16_t Big16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Whether the range records (start, end, value) ascend without overlapping, so that a binary
// search finds the one range a glyph lies in, as a scan from the first would.
bool RangesAscend(const uint8_t* ranges, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = ranges + kRangeRecordSize * i;
        // A range whose start lies above its end holds no glyph and would mislead the search, so
        // it sends the table to the linear scan.
        if (Big16(r) > Big16(r + 2)) return false;
        // The earlier record's end is compared with this start. Equality fails too: ranges 5-9 and
        // 9-12 both hold glyph 9, and the search could then pick the second.
        if (i > 0 && Big16(r) <= Big16(r - kRangeRecordSize + 2)) return false;
    }
    return true;
}

// The first range record holding the glyph, or null.
const uint8_t* FindRange(const uint8_t* ranges, uint32_t count, bool ascending, uint16_t glyph) {
    if (ascending) {
        // Finds the first range that ends at or after the glyph, then tests its start. For ranges
        // 10-20 and 30-40 and glyph 25, low stops at 1, and 30 > 25 gives null.
        uint32_t low = 0, high = count;
        while (low < high) {
            const uint32_t mid = (low + high) / 2;
            if (Big16(ranges + kRangeRecordSize * mid + 2) < glyph)
                low = mid + 1;
            else
                high = mid;
        }
        const uint8_t* r = ranges + kRangeRecordSize * low;
        // low equals count when the glyph lies above the last range; testing that first keeps the
        // record past the end from being read.
        return low < count && Big16(r) <= glyph ? r : nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = ranges + kRangeRecordSize * i;
        if (Big16(r) <= glyph && glyph <= Big16(r + 2)) return r;
    }
    return nullptr;
}

// Format 1 lists the covered glyphs one by one, and a glyph's position in the list is its coverage
// index. The list is read in place from the table's bytes, not copied.
class XOTCoverageTableFormat1 final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IOTCoverageTable>> {
public:
    XOTCoverageTableFormat1(const TOTBytes& table, uint32_t offset)
        : glyphs(table.data + offset + 4), glyphCount(table.U16(offset + 2)) {
        // Checks the whole array once, so that the loop below and GetCoverageIndex can read it
        // through the raw pointer.
        table.Need(offset + 4, uint64_t(glyphCount) * 2);
        // The comparison is strict, so a repeated glyph also turns the binary search off; the scan
        // then returns its first position.
        for (uint32_t i = 1; i < glyphCount && ascending; ++i)
            ascending = Big16(glyphs + 2 * i - 2) < Big16(glyphs + 2 * i);
    }
    uint16_t GetCoverageIndex(uint16_t glyph) override {
        if (ascending) {
            uint32_t low = 0, high = glyphCount;
            while (low < high) {
                const uint32_t mid = (low + high) / 2;
                if (Big16(glyphs + 2 * mid) < glyph)
                    low = mid + 1;
                else
                    high = mid;
            }
            return low < glyphCount && Big16(glyphs + 2 * low) == glyph ? uint16_t(low)
                                                                        : kNotCovered;
        }
        for (uint32_t i = 0; i < glyphCount; ++i)
            if (Big16(glyphs + 2 * i) == glyph) return uint16_t(i);
        return kNotCovered;
    }

private:
    const uint8_t* glyphs;
    uint16_t glyphCount;
    bool ascending = true; // the glyphs ascend, each once, as fonts store them
};

// Format 2 covers ranges of glyphs, with the coverage index of the first glyph stored in each
// range record.
class XOTCoverageTableFormat2 final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IOTCoverageTable>> {
public:
    XOTCoverageTableFormat2(const TOTBytes& table, uint32_t offset)
        : ranges(table.data + offset + 4), rangeCount(table.U16(offset + 2)) {
        table.Need(offset + 4, uint64_t(rangeCount) * kRangeRecordSize);
        ascending = RangesAscend(ranges, rangeCount);
    }
    uint16_t GetCoverageIndex(uint16_t glyph) override {
        const uint8_t* r = FindRange(ranges, rangeCount, ascending, glyph);
        // Indices run on within a range: for a range that starts at glyph 10 with index 5, glyph
        // 13 gets 5 + 3 = 8.
        return r ? uint16_t(Big16(r + 4) + (glyph - Big16(r))) : kNotCovered;
    }

private:
    const uint8_t* ranges;
    uint16_t rangeCount;
    bool ascending = false;
};

// Format 1 stores one class per glyph for a single run of consecutive glyphs.
class XOTClassDefinitionTableFormat1 final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IOTClassDefTable>> {
public:
    XOTClassDefinitionTableFormat1(const TOTBytes& table, uint32_t offset)
        : startGlyph(table.U16(offset + 2)), glyphCount(table.U16(offset + 4)),
          classes(table.data + offset + 6) {
        table.Need(offset + 6, uint64_t(glyphCount) * 2);
    }
    uint16_t GetClass(uint16_t glyph) override {
        // The signed difference lets a glyph below the run come out negative instead of wrapping.
        // With startGlyph 100 and glyphCount 3, glyphs 100 to 102 have entries and all others get
        // class 0.
        const int32_t i = int32_t(glyph) - startGlyph;
        if (i < 0 || i >= glyphCount) return 0;
        return uint16_t(classes[2 * i] << 8 | classes[2 * i + 1]);
    }

private:
    uint16_t startGlyph;
    uint16_t glyphCount;
    const uint8_t* classes;
};

class XOTClassDefinitionTableFormat2 final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IOTClassDefTable>> {
public:
    XOTClassDefinitionTableFormat2(const TOTBytes& table, uint32_t offset)
        : classRangeCount(table.U16(offset + 2)), ranges(table.data + offset + 4) {
        table.Need(offset + 4, uint64_t(classRangeCount) * kRangeRecordSize);
        ascending = RangesAscend(ranges, classRangeCount);
    }
    uint16_t GetClass(uint16_t glyph) override {
        const uint8_t* r = FindRange(ranges, classRangeCount, ascending, glyph);
        // A glyph in no range belongs to class 0, as in format 1.
        return r ? Big16(r + 4) : 0;
    }

private:
    uint16_t classRangeCount;
    const uint8_t* ranges;
    bool ascending = false;
};

// Puts the GDEF class interface over a plain class definition. It takes over the reference passed
// in without adding one, and its destructor gives it back.
class XOTGDEFGlyphClassDefTable final
    : public Sorvex::XBase<Sorvex::TInterfaceList<IOTGlyphClassDefTable>> {
public:
    explicit XOTGDEFGlyphClassDefTable(IOTClassDefTable* c) : classDef(c) {}
    ~XOTGDEFGlyphClassDefTable() override { classDef->Release(); }
    uint16_t GetGlyphClass(uint16_t glyph) override { return classDef->GetClass(glyph); }
    void GetGlyphClasses(const GlyphRecord* records, uint16_t* classes, int32_t count) override {
        for (int32_t i = 0; i < count; ++i)
            classes[i] = classDef->GetClass(records[i].glyph);
    }

private:
    IOTClassDefTable* classDef; // the creation reference
};

// Answers where the caret may stand inside a ligature. Coverage gives the ligature's index, the
// index its offset from the start of the list, and that entry the offsets of its caret values,
// counted from the entry itself.
class XOTGDEFLigatureCaretList final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXLigatureCaret>> {
public:
    XOTGDEFLigatureCaretList(const TOTBytes& t, uint32_t at) : table(t), offset(at) {
        ligGlyphCount = table.U16(at + 2);
        table.Need(at + 4, uint64_t(ligGlyphCount) * 2);
        // Made last because the destructor does not run when a constructor throws; a failing check
        // after this point would leak the coverage table.
        coverage = MakeCoverageTable(table, at + table.U16(at));
    }
    ~XOTGDEFLigatureCaretList() override { coverage->Release(); }

    bool GetCaretPositions(uint16_t glyph, int32_t caretCount, int16_t* positions) override {
        const uint16_t index = coverage->GetCoverageIndex(glyph);
        if (index == kNotCovered) return false;
        // Coverage names a ligature for which the list has no offset, so the two parts of the
        // table contradict each other.
        if (index >= ligGlyphCount) ThrowError(kStatusFontTableMalformed);
        const uint32_t ligGlyph = offset + table.U16(offset + 4 + 2u * index);
        const uint16_t carets = table.U16(ligGlyph);
        // The table may hold more carets than asked for, and then the first caretCount are
        // returned; with fewer the answer is false. A count of 0 succeeds for a covered glyph,
        // even with null positions.
        if (caretCount < 0 || carets < caretCount) return false;
        if (caretCount > 0 && !positions) ThrowError(kStatusMissingObject);
        for (int32_t i = 0; i < caretCount; ++i) {
            const uint32_t value = ligGlyph + table.U16(ligGlyph + 2 + 2u * uint32_t(i));
            const uint16_t format = table.U16(value);
            // A contour point needs the glyph's outline, which is not at hand here. Entries of
            // positions before this one may already be written when false is returned.
            if (format == kCaretContourPoint) return false;
            if (format != kCaretCoordinate && format != kCaretCoordinateDevice)
                ThrowError(kStatusFontTableMalformed);
            // Both remaining formats keep the coordinate right after the format word; the device
            // table of the third is not applied.
            positions[i] = table.S16(value + 2);
        }
        return true;
    }

private:
    TOTBytes table;
    uint32_t offset;
    IOTCoverageTable* coverage = nullptr;
    uint16_t ligGlyphCount = 0;
};

} // namespace

// ---- TOTBytes ----

void TOTBytes::Need(uint64_t offset, uint64_t size) const {
    // Offset and size are 64-bit, so sums of 32-bit offsets and 16-bit counts do not wrap before
    // the comparison. With length 10, two bytes at 8 pass and two at 9 throw.
    if (!data || offset + size > length) ThrowError(kStatusFontTableMalformed);
}

uint16_t TOTBytes::U16(uint64_t offset) const {
    Need(offset, 2);
    return uint16_t(data[offset] << 8 | data[offset + 1]);
}

uint32_t TOTBytes::U32(uint64_t offset) const {
    Need(offset, 4);
    const uint8_t* p = data + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Puts the first character in the lowest byte, the reverse of U32: "liga" reads as 0x6167696C. The
// result is compared with TableTag constants and with the caller's script and language tags, so
// all of them must use this order.
uint32_t TOTBytes::Tag(uint64_t offset) const {
    Need(offset, 4);
    const uint8_t* p = data + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- coverage, class definitions, skipping ----

IOTCoverageTable* MakeCoverageTable(const TOTBytes& table, uint32_t offset) {
    switch (table.U16(offset)) {
    case 1:
        return new XOTCoverageTableFormat1(table, offset);
    case 2:
        return new XOTCoverageTableFormat2(table, offset);
    default:
        ThrowError(kStatusFontTableMalformed);
    }
}

// Ownership is as for MakeCoverageTable: the one creation reference passes to the caller.
IOTClassDefTable* MakeClassDefTable(const TOTBytes& table, uint32_t offset) {
    switch (table.U16(offset)) {
    case 1:
        return new XOTClassDefinitionTableFormat1(table, offset);
    case 2:
        return new XOTClassDefinitionTableFormat2(table, offset);
    default:
        ThrowError(kStatusFontTableMalformed);
    }
}

// Absorbed glyphs are skipped whatever the lookup's flags say. A class without a case here is not
// skipped, so such glyphs always take part in matching.
bool IsGlyphSkipped(uint16_t glyphClass, uint16_t lookupFlag) {
    switch (glyphClass) {
    case kGlyphClassAbsorbed:
        return true;
    case kGlyphClassBase:
        return (lookupFlag & kLookupIgnoreBase) != 0;
    case kGlyphClassLigature:
        return (lookupFlag & kLookupIgnoreLigatures) != 0;
    case kGlyphClassMark:
        return (lookupFlag & kLookupIgnoreMarks) != 0;
    default:
        return false;
    }
}

// ---- script list ----

OTScriptList::OTScriptList(const TOTBytes& t, uint32_t offset) : table(t) {
    const uint16_t count = table.U16(offset);
    table.Need(offset + 2, uint64_t(count) * kTagRecordSize);
    scripts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = offset + 2 + kTagRecordSize * i;
        TScript script;
        script.tag = table.Tag(record);
        script.offset = offset + table.U16(record + 4);
        // The first DFLT record wins if there are several. Its index is kept rather than a
        // pointer, as the vector is still being filled.
        if (script.tag == kTagDFLT && defaultScript < 0) defaultScript = int32_t(scripts.size());
        scripts.push_back(std::move(script));
    }
}

OTScriptList::TLangSys OTScriptList::ReadLangSys(uint32_t offset) const {
    TLangSys langSys;
    // Tells a language system that was read, even one without features, from the empty one that
    // stands for none.
    langSys.present = true;
    langSys.required = table.U16(offset + 2);
    const uint16_t count = table.U16(offset + 4);
    table.Need(offset + 6, uint64_t(count) * 2);
    langSys.features.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        langSys.features.push_back(table.U16(offset + 6 + 2 * i));
    return langSys;
}

const OTScriptList::TLangSys& OTScriptList::DefaultOf(TScript& script) {
    if (!script.defaultRead) {
        // Set before the read, so a malformed language system throws once; later calls return the
        // empty entry without another attempt.
        script.defaultRead = true;
        const uint16_t at = table.U16(script.offset);
        if (at != 0) script.defaultLangSys = ReadLangSys(script.offset + at);
    }
    return script.defaultLangSys;
}

const OTScriptList::TLangSys& OTScriptList::LanguageOf(TScript& script, uint32_t language) {
    // Languages already asked for are answered from the cache, including those the script does not
    // list.
    for (const auto& [tag, langSys] : script.languages)
        if (tag == language) return langSys;
    TLangSys found;
    const uint16_t count = table.U16(script.offset + 2);
    table.Need(script.offset + 4, uint64_t(count) * kTagRecordSize);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = script.offset + 4 + kTagRecordSize * i;
        if (table.Tag(record) == language) {
            found = ReadLangSys(script.offset + table.U16(record + 4));
            break;
        }
    }
    // An unlisted language is stored as well, with present unset, so the next query does not scan
    // the records again.
    script.languages.emplace_back(language, std::move(found));
    return script.languages.back().second;
}

// Tries the script's own language, then the script's default, and turns to DFLT when the script is
// not listed at all. A listed script that has neither gets no features, even if DFLT has some. A
// language of 0 goes straight to the default.
const uint16_t* OTScriptList::GetLangSys(uint32_t script, uint32_t language,
                                         uint16_t* requiredFeature, int32_t* featureCount) {
    const TLangSys* answer = nullptr;
    auto found = std::find_if(scripts.begin(), scripts.end(),
                              [&](const TScript& s) { return s.tag == script; });
    if (found != scripts.end()) {
        if (language != 0) {
            const TLangSys& own = LanguageOf(*found, language);
            if (own.present) answer = &own;
        }
        if (!answer) answer = &DefaultOf(*found);
    } else if (defaultScript >= 0) {
        answer = &DefaultOf(scripts[size_t(defaultScript)]);
    }
    if (!answer || !answer->present) {
        *requiredFeature = kNoRequiredFeature;
        *featureCount = 0;
        return nullptr;
    }
    *requiredFeature = answer->required;
    *featureCount = int32_t(answer->features.size());
    // For an empty list this pointer may be null although a required feature was reported, so
    // callers must go by the count and requiredFeature.
    return answer->features.data();
}

// ---- feature list ----

OTFeatureList::OTFeatureList(const TOTBytes& t, uint32_t at) : table(t), offset(at) {
    const uint16_t count = table.U16(offset);
    table.Need(offset + 2, uint64_t(count) * kTagRecordSize);
    features.resize(count);
}

// The index must be below features.size(); both callers test it first.
OTFeatureList::TFeature& OTFeatureList::Read(uint16_t feature) {
    TFeature& f = features[feature];
    if (!f.read) {
        const uint32_t record = offset + 2 + kTagRecordSize * uint32_t(feature);
        const uint32_t at = offset + table.U16(record + 4);
        const uint16_t count = table.U16(at + 2);
        table.Need(at + 4, uint64_t(count) * 2);
        std::vector<uint16_t> lookups;
        lookups.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            lookups.push_back(table.U16(at + 4 + 2 * i));
        // The entry is filled after the reads of its offset and lookups have succeeded, and read
        // is set last. A throw on the way leaves it unread, so the next call tries again.
        f.tag = table.Tag(record);
        f.lookups = std::move(lookups);
        f.read = true;
    }
    return f;
}

const uint16_t* OTFeatureList::GetFeatureLookups(uint16_t feature, int32_t* count) {
    *count = 0;
    // Feature indices come from the font and may exceed the list; such a feature counts as one
    // without lookups.
    if (feature >= features.size()) return nullptr;
    TFeature& f = Read(feature);
    *count = int32_t(f.lookups.size());
    return f.lookups.data();
}

bool OTFeatureList::IsFeatureOn(uint16_t feature) {
    if (feature >= features.size()) return false;
    const uint32_t tag = Read(feature).tag;
    // Fractions are left to a user who asks for them: applied always they would set the "1/2"
    // of every date such as 12/31/25 as one fraction glyph.
    return tag == kTagLiga || tag == kTagKern;
}

// ---- lookup list ----

OTLookupList::OTLookupList(const TOTBytes& t, uint32_t at, IOTLookupSubTableLoader* l)
    : table(t), offset(at), loader(l) {
    const uint16_t count = table.U16(offset);
    table.Need(offset + 2, uint64_t(count) * 2);
    lookups.resize(count);
}

OTLookupList::~OTLookupList() {
    for (TLookup& lookup : lookups)
        for (IOTLookupSubTable* subtable : lookup.subtables)
            subtable->Release();
}

// Loads the lookup on first use, then runs its subtables in order over the records. The result is
// the glyph count after the lookup, since a subtable may change it, or kMorphFailed.
uint16_t OTLookupList::ApplyLookup(uint16_t index, GlyphRecord* records, uint16_t* classes,
                                   uint16_t count, int32_t context, int32_t options) {
    // An index past the list leaves the glyphs as they are.
    if (index >= lookups.size()) return count;
    TLookup& lookup = lookups[index];
    if (!lookup.loaded) {
        // Lookup offsets count from the list, subtable offsets from the lookup. With the list at
        // 100, lookup 2 has its offset at 106; a value of 40 puts it at 140, and a subtable offset
        // of 10 then leads to 150.
        const uint32_t at = offset + table.U16(offset + 2 + 2u * index);
        table.Need(at, kLookupHeaderSize);
        const uint16_t type = table.U16(at);
        const uint16_t flag = table.U16(at + 2);
        const uint16_t subTableCount = table.U16(at + 4);
        table.Need(at + kLookupHeaderSize, uint64_t(subTableCount) * 2);
        std::vector<IOTLookupSubTable*> made;
        // With the room reserved, push_back cannot throw and lose a subtable that was just made.
        made.reserve(subTableCount);
        try {
            for (uint32_t i = 0; i < subTableCount; ++i) {
                const uint32_t sub = at + table.U16(at + kLookupHeaderSize + 2 * i);
                // The loader may return null, and that subtable is left out.
                if (IOTLookupSubTable* subtable = loader->LoadSubTable(type, table, sub))
                    made.push_back(subtable);
            }
        } catch (...) {
            // The list does not own these subtables yet, so they are released here before the
            // error passes on; the lookup stays unloaded and can be tried again.
            for (IOTLookupSubTable* subtable : made)
                subtable->Release();
            throw;
        }
        lookup.flag = flag;
        lookup.subtables = std::move(made);
        lookup.loaded = true;
    }
    for (IOTLookupSubTable* subtable : lookup.subtables) {
        if (subtable->IsDisabled(options)) continue;
        // The next subtable works on the count this one returns. A failure ends the lookup at
        // once, because kMorphFailed is no glyph count.
        count = subtable->Apply(lookup.flag, records, classes, count, context);
        if (count == kMorphFailed) return kMorphFailed;
    }
    return count;
}

std::vector<uint16_t> CollectLookups(OTScriptList& scripts, OTFeatureList& features,
                                     uint32_t script, uint32_t language) {
    std::vector<uint16_t> collected;
    uint16_t required = kNoRequiredFeature;
    int32_t featureCount = 0;
    const uint16_t* indices = scripts.GetLangSys(script, language, &required, &featureCount);
    const auto take = [&](uint16_t feature) {
        int32_t n = 0;
        const uint16_t* lookups = features.GetFeatureLookups(feature, &n);
        // A feature without lookups may give a null pointer with n of 0, which is an empty range
        // and inserts nothing.
        collected.insert(collected.end(), lookups, lookups + n);
    };
    // The required feature is taken without asking IsFeatureOn; the listed ones must pass that
    // test.
    if (required != kNoRequiredFeature) take(required);
    for (int32_t i = 0; i < featureCount; ++i)
        if (features.IsFeatureOn(indices[i])) take(indices[i]);
    // Each lookup applies once, in list order, however many of the features name it.
    std::sort(collected.begin(), collected.end());
    // Removes neighbours that are equal, so the sort must come first: lookups 4, 1 and 4, 2 of two
    // features become 1, 2, 4.
    collected.erase(std::unique(collected.begin(), collected.end()), collected.end());
    return collected;
}

const std::vector<uint16_t>& OTLookupChoice::For(OTScriptList& scripts, OTFeatureList& features,
                                                 uint32_t script, uint32_t language) {
    // Keeps the answer for the latest script and language. The two lists are not part of the key,
    // so one OTLookupChoice must always be used with the same pair.
    if (!made || script != madeScript || language != madeLanguage) {
        // Cleared first, so that a throw while collecting makes the next call collect again.
        made = false;
        lookups = CollectLookups(scripts, features, script, language);
        madeScript = script;
        madeLanguage = language;
        made = true;
    }
    return lookups;
}

bool HasLayoutFeatures(OTScriptList& scripts, OTFeatureList& features, uint32_t script,
                       uint32_t language) {
    uint16_t required = kNoRequiredFeature;
    int32_t featureCount = 0;
    const uint16_t* indices = scripts.GetLangSys(script, language, &required, &featureCount);
    // A required feature is enough by itself; whether it has lookups is not checked.
    if (required != kNoRequiredFeature) return true;
    for (int32_t i = 0; i < featureCount; ++i) {
        int32_t n = 0;
        // The comma expression fills n before it is tested. A feature that is on but has no
        // lookups does not count.
        if (features.IsFeatureOn(indices[i]) && (features.GetFeatureLookups(indices[i], &n), n > 0))
            return true;
    }
    return false;
}

// ---- GDEF ----

XOTGDEFTable::XOTGDEFTable(ITTTableDataAccess* tables) {
    if (!tables) ThrowError(kStatusMissingObject);
    data = tables->GetTable(kTagGDEF);
    if (!data) ThrowError(kStatusMissingObject);
    int32_t length = 0;
    bytes.data = data->GetData(&length);
    // Missing data and a length of zero or less both become 0, so the header check below rejects
    // them.
    bytes.length = bytes.data && length > 0 ? uint32_t(length) : 0;
    if (bytes.length < kGDEFHeaderSize) {
        // The destructor does not run when the constructor throws, so the table's reference is
        // given back by hand.
        data->Release();
        ThrowError(kStatusFontTableMalformed);
    }
}

XOTGDEFTable::~XOTGDEFTable() {
    // The caret list and class definition read the bytes held by data, so their references go
    // first.
    if (carets) carets->Release();
    if (classDef) classDef->Release();
    data->Release();
}

IVLUnknown* XOTGDEFTable::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLUnknown && iid != IID_IOTGlyphDefTable) return nullptr;
    // The pointer returned carries its own reference, which the caller releases.
    AddRef();
    return this;
}

int32_t XOTGDEFTable::Release() {
    if (refCount == 1) {
        delete this;
        return 0;
    }
    return --refCount;
}

IVLUnknown* XOTGDEFTable::AcquireGlyphClassDef(const TGUID& iid) {
    if (!classDefTried) {
        // Marks the attempt before parsing. A missing definition is looked for once, and after a
        // malformed one has thrown, later calls return null. An offset of 0 means the font has
        // none.
        classDefTried = true;
        if (const uint16_t at = bytes.U16(kGDEFGlyphClassDefAt)) {
            TempRef<IOTClassDefTable> definition;
            definition.Attach(MakeClassDefTable(bytes, at));
            // The TempRef holds the definition while memory for the wrapper is allocated; Forget
            // then passes its reference to the wrapper.
            classDef = new XOTGDEFGlyphClassDefTable(definition.Forget());
        }
    }
    // classDef keeps the table's own reference, and AcquireInterface gives the caller a separate
    // one.
    return classDef ? classDef->AcquireInterface(iid) : nullptr;
}

IVLUnknown* XOTGDEFTable::AcquireLigatureCaretList(const TGUID& iid) {
    if (!caretsTried) {
        // Tried once, in the same way as the glyph class definition.
        caretsTried = true;
        if (const uint16_t at = bytes.U16(kGDEFLigCaretListAt))
            carets = new XOTGDEFLigatureCaretList(bytes, at);
    }
    return carets ? carets->AcquireInterface(iid) : nullptr;
}

} // namespace TPX
