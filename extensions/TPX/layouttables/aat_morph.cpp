/*
 * Parses a 'mort' or 'morx' table into chains of substitution subtables and runs them over a glyph
 * run. Requested features turn each chain's default flags into a flag word, and a subtable runs
 * when its own flags share a bit with it. CheckFeatures finds the first chain with anything to do
 * and its flags; Apply starts at that chain with those flags and works out the flags of the later
 * chains itself. The glyph count returned by one subtable is the input of the next, and a failure
 * ends the run. The chains point into the table data, which the table object holds.
 */
#include "extensions/TPX/layouttables/aat_morph.h"

#include "core/kernel/exception.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/layouttables/aat_morph_subtables.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

#include <algorithm>

namespace TPX {

namespace {

constexpr uint32_t kTableHeaderSize = 8;
constexpr uint32_t kMortChainHeader = 12;
constexpr uint32_t kMorxChainHeader = 16;
constexpr uint32_t kMortSubtableHeader = 8;
constexpr uint32_t kMorxSubtableHeader = 12;
constexpr uint32_t kFeatureEntrySize = 12;
// Versions: a 'mort' table is taken as version 1; 'morx' is read up to version 2.
constexpr uint32_t kMortVersion = 0x00010000;
constexpr uint32_t kLargestMorxVersion = 0x0002FFFF;
// Subtable kinds.
constexpr uint32_t kContextualSubtable = 1;
constexpr uint32_t kLigatureSubtable = 2;
constexpr uint32_t kNonContextualSubtable = 4;
constexpr uint32_t kMortTypeMask = 0x0007;
constexpr uint32_t kMorxTypeMask = 0x000000FF;
constexpr uint16_t kMortOrientationMask = kMorphVerticalOnly | kMorphAllOrientations;

void Check(bool ok) {
    if (!ok) ThrowError(kStatusFontTableMalformed);
}

// The subtable object of a kind that is read, or null.
ITPXMorphSubTable* MakeSubTable(uint32_t type, bool extended, const TOTBytes& bytes) {
    // In the older layout only ligature subtables are read. A null answer is no error: the caller
    // steps over that subtable by its length.
    if (!extended) return type == kLigatureSubtable ? new XTTmortLigatureTable(bytes) : nullptr;
    switch (type) {
    case kContextualSubtable:
        return new XTTmorxContextualTable(bytes);
    case kLigatureSubtable:
        return new XTTmorxLigatureTable(bytes);
    case kNonContextualSubtable:
        return new XTTNonContextualTable(bytes);
    default:
        return nullptr;
    }
}

} // namespace

XTTMorphChain::XTTMorphChain(const TOTBytes& chain, bool extended) {
    const uint32_t header = extended ? kMorxChainHeader : kMortChainHeader;
    chain.Need(0, header);
    defaultFlags = chain.U32(0);
    // The older header has 16-bit counts at 8 and 10, the extended one 32-bit counts at 8 and 12.
    nFeatureEntries = extended ? chain.U32(8) : chain.U16(8);
    const uint32_t nSubtables = extended ? chain.U32(12) : chain.U16(10);
    const uint64_t featureBytes = uint64_t(nFeatureEntries) * kFeatureEntrySize;
    chain.Need(header, featureBytes);
    featureEntries = chain.data + header;
    // Offsets here count from the start of the chain. An extended chain with 2 feature entries has
    // its first subtable at 16 + 24 = 40.
    uint64_t at = header + featureBytes;
    const uint32_t subHeader = extended ? kMorxSubtableHeader : kMortSubtableHeader;
    // The destructor does not run when a constructor throws, so the references gathered so far are
    // released here before the exception goes on.
    try {
        for (uint32_t n = 0; n < nSubtables; ++n) {
            chain.Need(at, subHeader);
            const uint32_t length = extended ? chain.U32(at) : chain.U16(at);
            const uint32_t coverage = extended ? chain.U32(at + 4) : chain.U16(at + 2);
            const uint32_t flags = chain.U32(at + (extended ? 8 : 4));
            // A subtable must hold its header and lie in its chain.
            Check(length >= subHeader);
            chain.Need(at, length);
            // The extended coverage has the kind in its low byte and the orientation bits in its
            // upper half: 0x80000004 is kind 4 with 0x8000 left for the orientation mask. The
            // older 16-bit word holds both together.
            const uint32_t type = coverage & (extended ? kMorxTypeMask : kMortTypeMask);
            const uint16_t orientation =
                uint16_t((extended ? coverage >> 16 : coverage) & kMortOrientationMask);
            TempRef<IVLUnknown> made;
            // The slice starts at the subtable's own header, not behind it, and ends with the
            // subtable, so its reader is bounded by the stated length and not by the chain.
            made.Attach(MakeSubTable(type, extended, TOTBytes{chain.data + at, length}));
            if (made) {
                // This second reference is the one the list keeps; the one from creation is
                // dropped with the temporary.
                auto* sub =
                    static_cast<ITPXMorphSubTable*>(made->AcquireInterface(IID_ITPXMorphSubTable));
                if (!sub) ThrowMissingInterface(IID_ITPXMorphSubTable);
                subtables.push_back({sub, flags, orientation});
            }
            at += length;
        }
    } catch (CException*) {
        for (TSubTable& s : subtables)
            s.table->Release();
        throw;
    }
}

XTTMorphChain::~XTTMorphChain() {
    for (TSubTable& s : subtables)
        s.table->Release();
}

uint32_t XTTMorphChain::ComputeFlags(const FeatureSetting* features, int32_t featureCount) {
    uint32_t flags = defaultFlags;
    // Entries take effect in table order, whatever the order of the request. Without a feature
    // list the default flags are the answer.
    for (uint32_t e = 0; e < nFeatureEntries && features; ++e) {
        const uint8_t* entry = featureEntries + uint64_t(e) * kFeatureEntrySize;
        const uint16_t type = Sfnt::U16(entry);
        const uint16_t setting = Sfnt::U16(entry + 2);
        for (int32_t k = 0; k < featureCount; ++k)
            if (features[k].type == type && features[k].setting == setting) {
                // The mask at 8 clears bits before the word at 4 sets them. Flags 0x1 with mask
                // 0xFFFFFFFE and set word 0x2 become 0x2. Leaving the loop here applies an entry
                // once even if the request repeats the feature.
                flags = (flags & Sfnt::U32(entry + 8)) | Sfnt::U32(entry + 4);
                break;
            }
    }
    return flags;
}

uint16_t XTTMorphChain::Apply(GlyphRecord* records, int32_t count, int32_t capacity, uint32_t flags,
                              int32_t options) {
    uint16_t n = uint16_t(count);
    for (const TSubTable& s : subtables) {
        if (!(flags & s.subFeatureFlags)) continue;
        // A subtable for vertical text only is passed over, unless it is also marked for all
        // orientations.
        if ((s.orientation & kMorphVerticalOnly) && !(s.orientation & kMorphAllOrientations))
            continue;
        if (s.table->IsDisabled(options)) continue;
        n = s.table->Process(records, n, capacity);
        // The failure value is no glyph count and must not reach the next subtable as one.
        if (n == kMorphFailed) return n;
    }
    return n;
}

XTTMetamorphosisTable::XTTMetamorphosisTable(IVLUnknown*, ITTTableDataAccess* tables,
                                             uint32_t tag) {
    data.Attach(Sfnt::RequireTable(tables, tag, Sfnt::kStatusMissingObject));
    const Sfnt::TTableBytes raw = Sfnt::BytesOf(data.Get());
    const TOTBytes bytes{raw.data, raw.length};
    Check(bytes.length >= kTableHeaderSize);
    // The version stored in a 'mort' table is not looked at.
    const uint32_t version = tag == kTagMort ? kMortVersion : bytes.U32(0);
    Check(version <= kLargestMorxVersion);
    const uint32_t nChains = bytes.U32(4);
    // The layout follows the version, not the tag: a 'morx' table with version 0x00010000 is read
    // with the older headers.
    const bool extended = version != kMortVersion;
    const uint32_t chainHeader = extended ? kMorxChainHeader : kMortChainHeader;
    uint64_t at = kTableHeaderSize;
    try {
        for (uint32_t n = 0; n < nChains; ++n) {
            // The chain length is at 4 in both layouts, so it can be read before the header is
            // parsed.
            const uint32_t chainLength = bytes.U32(at + 4);
            // A chain holds its header and lies in what remains of the table.
            Check(chainLength >= chainHeader);
            bytes.Need(at, chainLength);
            TempRef<XTTMorphChain> chain;
            chain.Attach(new XTTMorphChain(TOTBytes{bytes.data + at, chainLength}, extended));
            auto* face = static_cast<ITPXMorphChain*>(chain->AcquireInterface(IID_ITPXMorphChain));
            if (!face) ThrowMissingInterface(IID_ITPXMorphChain);
            chains.push_back(face);
            at += chainLength;
        }
    } catch (CException*) {
        for (ITPXMorphChain* c : chains)
            c->Release();
        throw;
    }
}

// The chains are released in the body, before the members go, so the table data is still held
// while they end.
XTTMetamorphosisTable::~XTTMetamorphosisTable() {
    for (ITPXMorphChain* c : chains)
        c->Release();
}

bool XTTMetamorphosisTable::CheckFeatures(const FeatureSetting* features, int32_t featureCount,
                                          uint32_t* chainFlags, int32_t* chainIndex) {
    if (!chainFlags || !chainIndex) ThrowError(Sfnt::kStatusMissingObject);
    *chainIndex = 0;
    // When no chain has flags, the index ends at the number of chains and the flags are left
    // unwritten; Apply with that index returns the count unchanged.
    for (ITPXMorphChain* c : chains) {
        if (const uint32_t f = c->ComputeFlags(features, featureCount)) {
            *chainFlags = f;
            return true;
        }
        ++*chainIndex;
    }
    return false;
}

uint16_t XTTMetamorphosisTable::Apply(GlyphRecord* records, int32_t count, int32_t capacity,
                                      uint32_t chainFlags, int32_t chainIndex,
                                      const FeatureSetting* features, int32_t featureCount,
                                      int32_t options) {
    if (options & kMorphSkipSubstitution) return uint16_t(count);
    if (count >= kMorphFailed) return kMorphFailed; // more glyphs than an answer can count
    if (!records || count <= 0) return 0;
    if (chainIndex < 0 || size_t(chainIndex) >= chains.size()) return uint16_t(count);
    uint16_t n = chains[size_t(chainIndex)]->Apply(records, count, capacity, chainFlags, options);
    // Chains before the chosen one are not run. With three chains and index 1, chain 1 uses the
    // flags passed in and chain 2 computes its own from the features; a chain whose flags come out
    // 0 is skipped.
    for (size_t c = size_t(chainIndex) + 1; c < chains.size() && n != kMorphFailed; ++c)
        if (const uint32_t f = chains[c]->ComputeFlags(features, featureCount))
            n = chains[c]->Apply(records, n, capacity, f, options);
    return n;
}

} // namespace TPX
