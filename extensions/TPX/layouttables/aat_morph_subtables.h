// The subtables of the Apple glyph metamorphosis tables that change a run's glyphs: ligatures of
// 'mort' and 'morx', contextual and non-contextual substitution of 'morx'. The first three are
// state machines over glyph classes, the last a plain lookup. They read the subtable in place;
// the glyph count never changes: a glyph a ligature absorbs stays as a deleted glyph. Every
// state, entry, action and table index is checked against the subtable's bytes (a read past them
// throws 0x8313A018), and the machine takes a bounded number of steps at any one glyph.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/layouttables/aat_lookup.h"
#include "extensions/TPX/layouttables/advanced_typography.h"

#include <cstdint>
#include <map>
#include <memory>

namespace TPX {

// {A3622A3E-1E90-11D7-A361-000A27E132D0}
inline constexpr TGUID IID_ITPXMorphSubTable = {
    0xA3622A3E, 0x1E90, 0x11D7, {0xA3, 0x61, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

class ITPXMorphSubTable : public IVLUnknown {
public:
    // Changes the records in place; the glyph count (kMorphFailed stops the chain).
    virtual uint16_t Process(GlyphRecord* records, int32_t count, int32_t capacity) = 0;
    // Whether the metamorphosis options leave this subtable out.
    virtual bool IsDisabled(int32_t options) = 0;

protected:
    ~ITPXMorphSubTable() = default;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXMorphSubTable>) {
    return TPX::IID_ITPXMorphSubTable;
}

namespace TPX {

// Steps a state machine takes at one glyph (entries that do not advance) before it moves on: a
// table whose states loop on one glyph ends there.
constexpr int32_t kLargestStepsAtGlyph = 64;

// The ligature subtable of a 'mort' table. `subtable` is its bytes from its 8-byte header on.
class XTTmortLigatureTable final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXMorphSubTable>> {
public:
    explicit XTTmortLigatureTable(const TOTBytes& subtable);
    uint16_t Process(GlyphRecord* records, int32_t count, int32_t capacity) override;
    bool IsDisabled(int32_t options) override { return (options & kMorphNoLigatures) != 0; }

private:
    TOTBytes state; // from the state table header on
    uint16_t nClasses;
    uint16_t stateArrayOffset;
    uint16_t entryTableOffset;
    std::unique_ptr<TTTmortClassTable> classes;
};

// The ligature subtable of a 'morx' table, from its 12-byte header on.
class XTTmorxLigatureTable final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXMorphSubTable>> {
public:
    explicit XTTmorxLigatureTable(const TOTBytes& subtable);
    uint16_t Process(GlyphRecord* records, int32_t count, int32_t capacity) override;
    bool IsDisabled(int32_t options) override { return (options & kMorphNoLigatures) != 0; }

private:
    TOTBytes state; // from the extended state table header on
    uint16_t nClasses;
    uint32_t stateArray;
    uint32_t entryTable;
    uint32_t ligActions;
    uint32_t components;
    uint32_t ligatures;
    std::unique_ptr<TTTLookupTable<uint16_t>> classes;
};

// The contextual substitution subtable of a 'morx' table, from its 12-byte header on. Its
// substitution lookups are made on first use.
class XTTmorxContextualTable final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXMorphSubTable>> {
public:
    explicit XTTmorxContextualTable(const TOTBytes& subtable);
    uint16_t Process(GlyphRecord* records, int32_t count, int32_t capacity) override;
    bool IsDisabled(int32_t options) override { return (options & kMorphNoLigatures) != 0; }

private:
    void Substitute(GlyphRecord* record, uint16_t index);

    TOTBytes state;
    uint16_t nClasses;
    uint32_t stateArray;
    uint32_t entryTable;
    uint32_t substitutions;
    std::unique_ptr<TTTLookupTable<uint16_t>> classes;
    std::map<uint16_t, std::unique_ptr<TTTLookupTable<uint16_t>>> lookups;
};

// The non-contextual substitution subtable of a 'morx' table, from its 12-byte header on.
class XTTNonContextualTable final
    : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXMorphSubTable>> {
public:
    explicit XTTNonContextualTable(const TOTBytes& subtable);
    uint16_t Process(GlyphRecord* records, int32_t count, int32_t capacity) override;
    bool IsDisabled(int32_t) override { return false; }

private:
    std::unique_ptr<TTTLookupTable<uint16_t>> lookup;
};

} // namespace TPX
