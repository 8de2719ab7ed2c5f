// One installed face as the font service knows it: what the enumeration told of it, its names
// (from the font cache or the font file), its font handler made on first use, line metrics,
// logical fonts, the description of it in document font records, and its font-cache entry.
// XWinTrueTypeFace reads sfnt fonts (TrueType and OpenType); XWinType1TypeFace PostScript
// Type 1 fonts.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/font_cache_entry.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/font_ordering.h"
#include "extensions/TPX/ps_type_face.h"
#include "graphics/typography/font_interfaces.h"
#include "host/fonts/face_record.h"
#include "host/window/logical_font.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CpfbStream;
namespace HostGraphics {
class TFont;
class TFontCollection;
} // namespace HostGraphics

namespace TPX {

class XWinFontService;
class XWinFontFamily;
class XFontEncodingMapper;

// The kinds of face of the enumeration.
// The type word of the style bits in a tagged font record (a 4-byte integer).
constexpr uint32_t kTypeStyleBitsWord = 0xA4000;
constexpr int32_t kTypeFaceTrueType = 1;
constexpr int32_t kTypeFaceType1 = 2;

// The list icons of the kinds of face.
constexpr int16_t kIconTrueType = 21501;
constexpr int16_t kIconOpenType = 21503;
constexpr int16_t kIconType1 = 21505;

// The symbol character set of a logical font, and the output precisions of the two kinds.
constexpr uint8_t kSymbolCharSet = 2;
constexpr uint8_t kOutTrueTypeOnly = 7;
constexpr uint8_t kOutPostScriptOnly = 10;
constexpr int32_t kBoldLogicalWeight = 700;

// Kinds of symbol mapping: the text's characters to the font's (current and the older form),
// and back.
constexpr int32_t kSymbolMappingCodes = 0;
constexpr int32_t kSymbolMappingGlyphs = 1;
constexpr int32_t kSymbolMappingCodesOld = 2;
// The codes a symbol font shows by default: U+F020 on, 224 of them.
constexpr uint16_t kSymbolFirstCode = 0xF020;
constexpr int32_t kSymbolCodeCount = 224;

// Error texts of a cache entry.
inline constexpr const char16_t* kCacheNoHandlerText = u"Can't create a font handler";
inline constexpr const char16_t* kCacheUnknownErrorText = u"Unknown error";
inline constexpr const char16_t* kCacheDamagedText = u"Damaged font cache entry";

class XWinTypeFace : public Sorvex::XBase<
                         Sorvex::TInterfaceList<IGetKernPairsAccess, Sorvex::Win::IWinFontRefAccess,
                                                Sorvex::IAsText, ITypeFace, IFontAccess>> {
public:
    // From the face's enumeration record; `service` is not counted (null outside a service).
    XWinTypeFace(uint32_t recordKey, const HostFonts::TFaceRecord& record,
                 XWinFontService* service);
    ~XWinTypeFace() override;

    // The face is no longer installed: its handler goes, and logical and GDI+ fonts are
    // refused with 0x8313A0A8 from now on.
    virtual void Invalidate();
    // The names the handler has into the entry (and into the face), then the enumeration's
    // own fields. Needs a handler (0x80041018 without).
    virtual void WriteNamesToCache(TFontCacheEntry* entry);
    // The Unicode blocks the handler's mapping covers, under "UnicodeCoverage".
    virtual void WriteCoverageToCache(TFontCacheEntry* entry);
    // The names and coverage of an earlier run. An entry whose names are missing or not texts
    // gets the "Error" text and false: the face is left out.
    virtual bool ReadFromCache(const TFontCacheEntry* entry);
    // The names of the font file, read once through the handler.
    virtual void LoadNames();
    // A logical font of the face with `styleBits` added; a removed face throws 0x8313A0A8.
    virtual void FillLogFont(int32_t styleBits, LOGFONTW* out);
    virtual void ComputeSymbolFlag();

    // Writes the names into `entry` and keeps it (not owned: the caller keeps it until
    // CompleteCacheEntry) for completion; false (with "Error" in the entry) when the face
    // cannot be read.
    bool PrepareCacheEntry(TFontCacheEntry* entry, bool keepHandler);
    bool CompleteCacheEntry(bool keepHandler);
    // Whether an entry waits for completion.
    bool HasPendingEntry() const { return pendingEntry != nullptr; }

    // IGetKernPairsAccess: the handler's kerning as `iid`, or null.
    IVLUnknown* AcquireKernPairs(const TGUID& iid) override;
    // A GDI+ font of the face at `size` pixels with its own bold and italic, or null when GDI+
    // has no family of it with quadratic outlines (looked up once); a removed face throws
    // 0x8313A0A8. `exclude` is not used by typefaces.
    std::unique_ptr<HostGraphics::TFont> CreateGdiplusFont(float size, int32_t exclude) override;
    // The same with the bold and italic of `bits` (a font instance adds its made-up styles).
    std::unique_ptr<HostGraphics::TFont> CreateGdiplusFontWithStyles(float size, int32_t bits);
    // The GDI+ collection the family is looked for in (the installed fonts when null).
    void SetGdiplusCollection(std::shared_ptr<const HostGraphics::TFontCollection> c) {
        gdiplusCollection = std::move(c);
    }

    // IFontAccess
    uint32_t FamilyAtom() override;
    uint32_t TypeFaceAtom() override;
    uint32_t FullNameAtom() override;
    uint32_t PostScriptNameAtom() override;
    uint32_t NameAtom(uint32_t nameTag, int32_t reserved) override;
    void GetIcon(TResSpec* out) override;
    int32_t GetStyleBits(int32_t out[2]) override;
    // From the handler's ideal font metric, rounded as GDI rounds line metrics; the face's
    // handler is required.
    void GetMetrics(float size, int32_t reserved, TFontLineMetrics* out) override;
    IVLUnknown* AcquireFamily(const TGUID& iid) override;
    IVLUnknown* AcquireTypeFace(const TGUID& iid) override { return AcquireInterface(iid); }
    // Into a tagged font record, else into a cache entry through DescribeInto.
    void Describe(IVLUnknown* target) override;
    bool IsEquivalent(IVLUnknown* other) override;
    IVLUnknown* AcquireFontHandler(const TGUID& iid) override;
    bool IsSymbolFont() override;
    bool NeedsSymbolMapping() override;
    CStr* GetName(CStr* into) override;

    // ITypeFace
    IVLUnknown* AcquireTableDataAccess(const TGUID& iid) override;

    // IAsText: the full name.
    void AsText(CStr* out) override;

    // The face as a member of its family's style order, with the style-name class the face
    // keeps (computed by the typography service once, on the first sort that needs it).
    TStyleMember StyleMember();
    const TStyleNameClass& StyleNameClass() const { return styleClass; }

    // The names and style flags into a dictionary entry.
    void DescribeInto(TFontCacheEntry* entry);

    const HostFonts::TFaceRecord& Record() const { return record; }
    uint32_t RecordKey() const { return recordKey; }
    int16_t IconId() const { return icon; }
    int32_t Weight() const { return weight; }
    uint8_t CharSet() const { return charSet; }
    bool IsRemoved() const { return removed; }
    bool HasHandler() const { return handler != nullptr; }
    bool CoverageKnown() const { return coverageKnown; }
    const std::array<uint32_t, kCoverageWords>& Coverage() const { return coverage; }
    void SetFamily(XWinFontFamily* f) { family = f; }
    XWinFontService* Service() const { return service; }
    // For faces made from records of no host face (tests): the character set and weight.
    void SetCharSet(uint8_t value) { charSet = value; }
    void SetWeight(int32_t value) { weight = value; }

protected:
    // The handler is made (kept in `handler`) by the kinds that can read their fonts.
    virtual void CreateFontHandler() {}
    // Makes the handler when there is none; false when the face cannot have one.
    bool EnsureHandler();
    // The Unicode mapping of the handler, null when the font has none.
    IUnicodeMapping* AcquireUnicodeMapping();
    void ReleaseHandler();
    void SetTypeFaceAtom();

    XWinFontService* service;
    HostFonts::TFaceRecord record;
    uint32_t recordKey;
    int32_t weight;
    uint8_t pitchAndFamily;
    uint8_t charSet;
    bool removed = false;
    int32_t styleBits;
    TStyleNameClass styleClass;
    int16_t icon;
    uint32_t typeFaceAtom = 0;
    std::array<uint32_t, kCacheNameCount> names{}; // by name number
    TFontCacheEntry* pendingEntry = nullptr;
    IVLUnknown* handler = nullptr; // IFontHandler's, counted
    std::array<uint32_t, kCoverageWords> coverage{};
    bool coverageKnown = false;
    uint8_t symbolFlag = 0;        // 0 unknown, 1 symbol font, 255 not
    uint8_t symbolMappingFlag = 0; // 0 unknown, 1 needed, 255 not
    XWinFontFamily* family = nullptr;
    // The GDI+ family: looked up once, empty when there is none.
    bool gdiplusLooked = false;
    std::string gdiplusFamily;
    std::shared_ptr<const HostGraphics::TFontCollection> gdiplusCollection;
};

class XWinTrueTypeFace final : public XWinTypeFace {
public:
    using XWinTypeFace::XWinTypeFace;
    ~XWinTrueTypeFace() override;

    void FillLogFont(int32_t styleBits, LOGFONTW* out) override;
    // Character set 2 is a symbol font.
    void ComputeSymbolFlag() override;
    // A new table access over the face's file; null when the file does not open as sfnt.
    IVLUnknown* AcquireTableDataAccess(const TGUID& iid) override;
    IVLUnknown* AcquireSymbolMapping(int32_t kind, const TGUID& iid) override;

protected:
    void CreateFontHandler() override;

private:
    XFontEncodingMapper* symbolMapping = nullptr;
};

class XWinType1TypeFace final : public XWinTypeFace, public IPSTypeFace {
public:
    using XWinTypeFace::XWinTypeFace;

    // IPSTypeFace besides the typeface's own interfaces.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return XWinTypeFace::AddRef(); }
    int32_t Release() override { return XWinTypeFace::Release(); }

    void FillLogFont(int32_t styleBits, LOGFONTW* out) override;
    // A Type 1 face has no kerning pairs.
    IVLUnknown* AcquireKernPairs(const TGUID&) override { return nullptr; }
    // IPSTypeFace: a new stream over the face's .pfb file (one reference), null when it does
    // not open.
    CpfbStream* OpenFontStream(int32_t reserved) override;
    IVLUnknown* AcquireSymbolMapping(int32_t, const TGUID&) override { return nullptr; }

protected:
    // The Type 1 handler over the face's .pfb file.
    void CreateFontHandler() override;
};

// The face object of the record's kind (one reference).
XWinTypeFace* CreateTypeFace(uint32_t recordKey, const HostFonts::TFaceRecord& record,
                             XWinFontService* service);
// The face object of a kind the enumeration gave (kTypeFaceTrueType, kTypeFaceType1).
XWinTypeFace* CreateTypeFace(uint32_t recordKey, const HostFonts::TFaceRecord& record,
                             XWinFontService* service, int32_t kind);
// The kind of face a record is (kTypeFaceTrueType, kTypeFaceType1).
int32_t TypeFaceKindOf(const HostFonts::TFaceRecord& record);

} // namespace TPX
