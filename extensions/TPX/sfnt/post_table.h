// The 'post' table: the header values and a PostScript name for every glyph, by the table's
// version: the 258 standard Macintosh names (1.0), an index into them or into the table's own
// Pascal strings (2.0), a signed offset into them (2.5), or a name made from the glyph's
// Unicode value (every other version). Names are glyph-name-registry numbers.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CDomain;

namespace TPX {

class TGlyphNameRegistry;

class ITTPost : public IGlyphNames {
public:
    virtual int32_t GetVersion() = 0;     // 16.16
    virtual int32_t GetItalicAngle() = 0; // 16.16
    virtual int16_t GetUnderlinePosition() = 0;
    virtual int16_t GetUnderlineThickness() = 0;
    virtual bool IsFixedPitch() = 0;
    virtual uint32_t GetMinMemType42() = 0;
    virtual uint32_t GetMaxMemType42() = 0;
    virtual uint32_t GetMinMemType1() = 0;
    virtual uint32_t GetMaxMemType1() = 0;

protected:
    ~ITTPost() = default;
};

constexpr uint32_t kPostVersion1 = 0x00010000;
constexpr uint32_t kPostVersion2 = 0x00020000;
constexpr uint32_t kPostVersion25 = 0x00025000;
constexpr uint32_t kPostVersion3 = 0x00030000;
// The resource of the standard Macintosh names: 'PsNa' entries of 500 or less are name numbers,
// above 500 string (entry - 500) of the string list.
constexpr int16_t kMacGlyphOrderResource = 21550;
constexpr int16_t kMacGlyphOrderStrings = 21502;
constexpr uint32_t kMacGlyphOrderSize = 258;
// Longer cleaned names keep this many characters and the glyph index as five digits.
constexpr size_t kLongestGlyphName = 31;
constexpr size_t kKeptGlyphNameLength = 26;

// The standard name list as registry names, loaded on first need from the resources of the
// domain (the module's when null) for that registry; 0x8003B018 when the resource is missing.
const std::vector<uint32_t>& StandardMacGlyphNames(TGlyphNameRegistry* registry,
                                                   CDomain* domain = nullptr);
// Sets the list for that registry as given (a program without the module's resources).
void SetStandardMacGlyphNames(TGlyphNameRegistry* registry, std::vector<uint32_t> names);
// Forgets the loaded list (tests that change registries).
void ForgetStandardMacGlyphNames();
// Forgets it when it is that registry's: a registry that goes leaves no list that a new one
// made at its address would take for its own.
void ForgetStandardMacGlyphNames(const TGlyphNameRegistry* registry);

// A Pascal-string glyph name of a format 2 table made fit for PostScript (glyph `glyph`).
std::string CleanGlyphName(const std::string& name, uint16_t glyph);

// Whether the font has a 'post' table of version 1.0, 2.0 or 2.5.
bool HasPostGlyphNames(ITTTableDataAccess* source);

class TGlyphNames;

class XTTPost final : public Sorvex::XBase<Sorvex::TInterfaceList<ITTPost>> {
public:
    // Over the font's 'post' table (missing: 0x80041018); the names go to `registry` (the
    // process-wide one when null). Versions other than 1.0, 2.0 and 2.5 name glyphs through the
    // handler's Unicode mapping.
    XTTPost(IFontHandler* handler, ITTTableDataAccess* source, uint16_t glyphCount,
            TGlyphNameRegistry* registry = nullptr);
    ~XTTPost() override;

    // IVLUnknown, ITTPost and IGlyphNames (ITTPost's base).
    IVLUnknown* AcquireInterface(const TGUID& iid) override;

    uint32_t GetGlyphName(uint16_t glyph) override;
    uint16_t GetGlyphByName(uint32_t name) override;
    int32_t GetVersion() override;
    int32_t GetItalicAngle() override;
    int16_t GetUnderlinePosition() override;
    int16_t GetUnderlineThickness() override;
    bool IsFixedPitch() override;
    uint32_t GetMinMemType42() override;
    uint32_t GetMaxMemType42() override;
    uint32_t GetMinMemType1() override;
    uint32_t GetMaxMemType1() override;

private:
    ITTTableData* post = nullptr;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint16_t glyphCount = 0;
    std::unique_ptr<TGlyphNames> strategy;
    // The names of the font's glyphs once made (0: not yet).
    std::vector<uint32_t> names;
    std::unordered_map<uint32_t, uint16_t> glyphsByName;
    bool glyphsByNameMade = false;
};

} // namespace TPX

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<TPX::ITTPost>) {
    return TPX::IID_ITTPost;
}
