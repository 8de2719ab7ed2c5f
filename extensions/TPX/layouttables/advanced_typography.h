// How a font offers its layout tables to text layout: one interface, IAdvancedTypography, from
// which the layout takes the metamorphosis (substitution and positioning of a run's glyphs), the
// ligature carets, the justification and the feature names. TOTLayoutAccess serves the OpenType
// tables 'GDEF', 'GSUB', 'GPOS' and 'JSTF', TAATAccess the Apple tables 'morx' (or 'mort'),
// 'just' and 'feat'; each is a part of the font handler that owns it and counts its references
// on that handler.
#pragma once

#include "core/kernel/interfaces.h"
#include "extensions/TPX/sfnt/kerning.h"

#include <cstdint>

namespace TPX {

class IFontHandler;
class ITTTableDataAccess;
class XOTGDEFTable;
class XOTGSUBTable;
class XOTMorph;
class IOTGlyphPositioningTable;
class ITPXTrueTypeFont;
class XTTMetamorphosisTable;
class XTPXAATJustTable;
class XTPXOTJustTable;

// {92DE1E3B-D67C-11D8-B786-000A95A27B30}
inline constexpr TGUID IID_IAdvancedTypography = {
    0x92DE1E3B, 0xD67C, 0x11D8, {0xB7, 0x86, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// {31EF7026-1D89-11D7-A68D-000A27E132D0}
inline constexpr TGUID IID_ITPXMetamorphosis = {
    0x31EF7026, 0x1D89, 0x11D7, {0xA6, 0x8D, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {F5659FA6-861F-11D7-A6CE-000393A14038}
inline constexpr TGUID IID_ITPXLigatureCaret = {
    0xF5659FA6, 0x861F, 0x11D7, {0xA6, 0xCE, 0x00, 0x03, 0x93, 0xA1, 0x40, 0x38}};

// Option bits of a metamorphosis: 1 leaves out positioning that moves no advance, 2 skips the
// substitution, 4 turns ligatures (and contextual substitution) off.
constexpr int32_t kMorphNoPlacementOnly = 1;
constexpr int32_t kMorphSkipSubstitution = 2;
constexpr int32_t kMorphNoLigatures = 4;
// The answer of a metamorphosis whose subtable failed.
constexpr uint16_t kMorphFailed = 0xFFFF;
// The advance of a record whose glyph changed: the font's advance of the new glyph stands.
constexpr float kUseFontAdvance = -10000.0f;
// The glyph id of a record the metamorphosis deleted.
constexpr uint16_t kDeletedGlyph = 0xFFFF;

// A requested feature: type and setting.
struct FeatureSetting {
    uint16_t type = 0;
    uint16_t setting = 0;
};

class ITPXMetamorphosis : public IVLUnknown {
public:
    // Whether anything applies without the requests' changes; fills the flags and chain to
    // start with.
    virtual bool CheckFeatures(const FeatureSetting* features, int32_t featureCount,
                               uint32_t* chainFlags, int32_t* chainIndex) = 0;
    // Changes the records in place (room for `capacity`); the new count, or kMorphFailed.
    virtual uint16_t Apply(GlyphRecord* records, int32_t count, int32_t capacity,
                           uint32_t chainFlags, int32_t chainIndex, const FeatureSetting* features,
                           int32_t featureCount, int32_t options) = 0;

protected:
    ~ITPXMetamorphosis() = default;
};

class ITPXLigatureCaret : public IVLUnknown {
public:
    // The first `caretCount` carets of the ligature glyph, in font units; false when the font
    // gives fewer or gives them as contour points.
    virtual bool GetCaretPositions(uint16_t glyph, int32_t caretCount, int16_t* positions) = 0;

protected:
    ~ITPXLigatureCaret() = default;
};

class IAdvancedTypography : public IVLUnknown {
public:
    virtual IVLUnknown* AcquireFeatureTable(const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireMetamorphosis(const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireLigatureCaret(const TGUID& iid) = 0;
    virtual IVLUnknown* AcquireJustification(const TGUID& iid) = 0;
    virtual ~IAdvancedTypography() = default;
};

// The common base of the access objects: identity and counting are the owner's; a table the
// font does not offer answers null.
class TATInterfaceImpl : public IAdvancedTypography {
public:
    explicit TATInterfaceImpl(IVLUnknown* o) : owner(o) {}
    TATInterfaceImpl(const TATInterfaceImpl&) = delete;
    TATInterfaceImpl& operator=(const TATInterfaceImpl&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override { return owner->AcquireInterface(iid); }
    int32_t AddRef() override { return owner->AddRef(); }
    int32_t Release() override { return owner->Release(); }
    IVLUnknown* AcquireFeatureTable(const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireLigatureCaret(const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireJustification(const TGUID&) override { return nullptr; }

protected:
    IVLUnknown* owner; // not counted: the access object is a part of it
};

// The OpenType layout tables of a font handler. Every table is made on its first request and
// kept; a table whose making failed is not tried again. Failures of the table code reach the
// caller of the slot.
class TOTLayoutAccess final : public TATInterfaceImpl {
public:
    // `owner` answers IAdvancedTypography with this object; `tables` and `handler` are the
    // owner's table access and font handler (neither counted).
    TOTLayoutAccess(IVLUnknown* owner, ITTTableDataAccess* tables, IFontHandler* handler);
    ~TOTLayoutAccess() override;

    IVLUnknown* AcquireMetamorphosis(const TGUID& iid) override;
    IVLUnknown* AcquireLigatureCaret(const TGUID& iid) override;
    IVLUnknown* AcquireJustification(const TGUID& iid) override;

    // Whether the tables let a font be served by this access ('GDEF', 'GSUB' or 'GPOS').
    static bool Serves(ITTTableDataAccess* tables);

private:
    void LoadTables();

    ITTTableDataAccess* tables;
    IFontHandler* handler;
    XOTGDEFTable* gdef = nullptr;
    XOTGSUBTable* gsub = nullptr;
    IOTGlyphPositioningTable* gpos = nullptr;
    XOTMorph* morph = nullptr;
    ITPXLigatureCaret* carets = nullptr;
    XTPXOTJustTable* jstf = nullptr;
    bool tablesLoaded = false;
    bool morphTried = false;
    bool caretsTried = false;
    bool jstfTried = false;
};

// The Apple layout tables of a font handler. The metamorphosis ('morx', else 'mort') and the
// justification are made on their first request and kept; the feature names are made anew on
// every request. A table whose making fails (malformed or missing) is none, and is not tried
// again.
class TAATAccess final : public TATInterfaceImpl {
public:
    // `owner` answers IAdvancedTypography with this object; `tables` and `trueType` are its
    // table access and names (neither counted).
    TAATAccess(IVLUnknown* owner, ITTTableDataAccess* tables, ITPXTrueTypeFont* trueType);
    ~TAATAccess() override;

    IVLUnknown* AcquireFeatureTable(const TGUID& iid) override;
    IVLUnknown* AcquireMetamorphosis(const TGUID& iid) override;
    IVLUnknown* AcquireJustification(const TGUID& iid) override;

    // Whether the font has one of the tables ('morx', 'mort', 'just', 'feat').
    static bool Serves(ITTTableDataAccess* tables);
    // Whether it has a metamorphosis table.
    static bool HasMetamorphosis(ITTTableDataAccess* tables);

private:
    ITTTableDataAccess* tables;
    ITPXTrueTypeFont* trueType;
    XTTMetamorphosisTable* morph = nullptr;
    bool morphTried = false;
    XTPXAATJustTable* just = nullptr;
    bool justTried = false;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::IAdvancedTypography>) {
    return TPX::IID_IAdvancedTypography;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXMetamorphosis>) {
    return TPX::IID_ITPXMetamorphosis;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITPXLigatureCaret>) {
    return TPX::IID_ITPXLigatureCaret;
}
