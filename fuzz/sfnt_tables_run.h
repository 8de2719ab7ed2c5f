// What the sfnt table targets share: a table access over tables cut from the input, a small
// font handler that gives a glyph count, units per em and a Unicode mapping, and one run of
// every query of each table reader. Every run ends in the readers' own errors (CException),
// never a crash, an overread or a leak.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/strings/str.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/cmap.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/sfnt/metric_table.h"
#include "extensions/TPX/sfnt/name_table.h"
#include "extensions/TPX/sfnt/os2_table.h"
#include "extensions/TPX/sfnt/outlines_handler_base.h"
#include "extensions/TPX/sfnt/post_table.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SfntFuzz {

using namespace TPX;

// 1,048,576 bytes. The targets turn away anything longer before they build a table, so the casts
// of a size to 32 bits lose nothing.
constexpr size_t kLargestInput = size_t{1} << 20;

// Tables by tag, each an exact copy of its bytes.
class XTables final : public Sorvex::XBase<Sorvex::TInterfaceList<ITTTableDataAccess>> {
public:
    // The map owns one reference to each table, the one Create gave. A reader that still holds a
    // reference from GetTable keeps its table alive beyond this.
    ~XTables() override {
        for (auto& [tag, table] : tables)
            table->Release();
    }
    // The parameter type takes only arrays of five chars, so a literal tag must have exactly four
    // letters. Setting a tag again releases the table it had. An empty table is still stored, with
    // a null source: GetTable finds it, but HasTables does not count it.
    void Set(const char (&tag)[5], const uint8_t* data, size_t size) {
        const uint32_t t = TableTag(tag);
        if (tables.count(t)) tables[t]->Release();
        tables[t] = XWinTTTableData::Create(t, size ? data : nullptr, uint32_t(size));
    }
    uint32_t GetFontFormat() override { return TableTag("true"); }
    // Answers a reference the caller must release, or null for a tag that was not set.
    ITTTableData* GetTable(uint32_t tag) override {
        auto found = tables.find(tag);
        if (found == tables.end()) return nullptr;
        found->second->AddRef();
        return found->second;
    }
    ITTTableData* GetTableDirectory() override { return nullptr; }
    // True when each listed table is there and has at least one byte; an empty list is true as
    // well. TempRef takes over the reference from GetTable, so the early return leaks nothing. The
    // comma expression calls GetData only to have `length` filled before it is tested.
    bool HasTables(const uint32_t* tags, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) {
            TempRef<ITTTableData> table(GetTable(tags[i]));
            int32_t length = 0;
            if (!table || (table->GetData(&length), length <= 0)) return false;
        }
        return true;
    }

private:
    std::map<uint32_t, XWinTTTableData*> tables;
};

// A handler with what the table readers ask of one.
class XHandler final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontHandler>> {
public:
    // Takes its own reference to the mapping, so the caller may release its one at once. The
    // mapping may be null, as when RunCMaps chose none.
    XHandler(uint16_t glyphs, uint16_t upem, IUnicodeMapping* map)
        : glyphCount(glyphs), unitsPerEm(upem), mapping(map) {
        if (mapping) mapping->AddRef();
    }
    ~XHandler() override {
        if (mapping) mapping->Release();
    }
    void Prepare() override {}
    // The style is ignored: the answer is this same handler under the interface asked for.
    IVLUnknown* AcquireStyledHandler(int32_t, const TGUID& iid) override {
        return AcquireInterface(iid);
    }
    // Leaves *out as the caller set it.
    TFontKind* GetFontKind(TFontKind* out) override { return out; }
    uint16_t GetGlyphCount() override { return glyphCount; }
    uint16_t GetMacStyle() override { return 0; }
    IVLUnknown* AcquireTableAccess(const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireUnicodeMapping(const TGUID& iid) override {
        // A missing mapping is an error here, not a null answer as for the other parts. The reader
        // that asked is ended by a CException, which Guarded catches, and gets no null pointer to
        // follow.
        if (!mapping) ThrowError(static_cast<int32_t>(0x80041018));
        return mapping->AcquireInterface(iid);
    }
    IVLUnknown* AcquireGlyphNames(const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireGlyphData(const TGUID&) override { return nullptr; }
    CStr* GetName(int32_t, int32_t, CStr*) override { return nullptr; }
    uint32_t GetPostScriptName() override { return 0; }
    uint16_t GetUnitsPerEm() override { return unitsPerEm; }
    IVLUnknown* AcquireFontMetric(bool, float, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireKerning(const TGUID&) override { return nullptr; }
    IVLUnknown* CreatePSFont(IVLUnknown*, uint32_t, IVLUnknown*, bool, const TGUID&) override {
        return nullptr;
    }

private:
    uint16_t glyphCount;
    uint16_t unitsPerEm;
    IUnicodeMapping* mapping;
};

// The outline handler base with the subclasses' part left empty.
class XOutlines final : public XglyfCFFOutlinesHandlerBase {
public:
    explicit XOutlines(ITTTableDataAccess* source) : XglyfCFFOutlinesHandlerBase(nullptr, source) {}
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    void PrepareMetrics() override {}
    TFontKind* GetOutlineKind(TFontKind* out) override { return out; }
    IVLUnknown* AcquireGlyphNames(const TGUID&) override { return nullptr; }
    bool HasGlyphNames() override { return false; }
    IVLUnknown* AcquireFontMetric(bool, float, const TGUID&) override { return nullptr; }
    IVLUnknown* CreatePSFont(IVLUnknown*, uint32_t, IVLUnknown*, bool, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireTable(uint32_t, const TGUID&) override { return nullptr; }
};

// Takes in the results of the queries. As it is volatile, the compiler must carry out each store
// and so cannot drop the work behind the stored value. The sum is unsigned and may wrap freely.
inline volatile uint32_t gSink = 0;

// Runs `body`, letting the readers' own errors end it.
template <class F>
void Guarded(F&& body) {
    // Only CException is caught; anything else thrown goes on to the fuzzer as a failure. The rest
    // of `body` is skipped after an error, so queries that should run regardless of each other
    // need a guard each. TempRefs inside `body` are released as the stack unwinds.
    try {
        body();
    } catch (CException* e) {
        // The exception is thrown as a pointer with a reference, which the catcher has to give up.
        e->Release();
    }
}

// A glyph-name registry of its own with a standard list of made-up names.
struct TNames {
    // Members are initialised in the order they are declared, so `atoms` must stay above
    // `registry`, whose constructor uses it.
    TNames() : atoms(new Sorvex::XNameAtoms), registry(atoms) {
        registry.Intern(".notdef");
        std::vector<std::string> list;
        for (int i = 0; i < 300; ++i)
            list.push_back("n" + std::to_string(i));
        registry.SetNameList(list);
        // The standard order is filled from the registry by number, counting from 1: entry 0 takes
        // the name of number 1, entry 1 that of number 2.
        std::vector<uint32_t> standard;
        for (uint32_t i = 0; i < kMacGlyphOrderSize; ++i)
            standard.push_back(registry.NameOfNumber(i + 1));
        // This sets state outside the object, so two TNames must not be alive at once: the first
        // to go would make the standard names forgotten for the other.
        SetStandardMacGlyphNames(&registry, standard);
    }
    ~TNames() {
        // Done first, while the registry that the standard names came from is still there.
        ForgetStandardMacGlyphNames();
        atoms->Release();
    }
    Sorvex::XNameAtoms* atoms;
    TGlyphNameRegistry registry;
};

// The constructor and all the queries share one guard, so the first error ends the whole run over
// 'head' and 'maxp'.
inline void RunHead(ITTTableDataAccess* source) {
    Guarded([&] {
        TempRef<XOutlines> outlines(new XOutlines(source));
        int16_t a, b, c, d;
        outlines->GetFontBounds(&a, &b, &c, &d);
        gSink = gSink + outlines->GetGlyphCount() + outlines->GetUnitsPerEm() +
                outlines->GetMacStyle() + uint32_t(outlines->GetFontDirectionHint()) +
                outlines->GetHeadVersion() + uint32_t(a + b + c + d);
    });
}

inline void RunMetrics(ITTTableDataAccess* source) {
    Guarded([&] {
        TempRef<XTTMetricTable> metrics(new XTTMetricTable(source));
        // Goes 64 glyphs past the long metrics. In 'hmtx' the glyphs after those repeat the last
        // advance and have only a side bearing, so this walks into that second array and, in a
        // short table, past its end.
        const uint32_t last = metrics->GetNumberOfHMetrics() + 64u;
        // `g` is wider than a glyph index so that the loop can end: with 0xFFFF metrics `last` is
        // 0x1003F, and a 16-bit counter would wrap to 0 and never pass the limit.
        for (uint32_t g = 0; g <= last && g <= 0xFFFF; ++g) {
            uint16_t advance = 0;
            int16_t lsb = 0;
            metrics->GetHMetrics(uint16_t(g), &advance, &lsb);
            gSink = gSink + advance + uint32_t(lsb);
        }
        // The highest glyph index there is, with neither result wanted: null outputs must be
        // accepted.
        metrics->GetHMetrics(0xFFFF, nullptr, nullptr);
        uint16_t advance = 0;
        gSink = gSink + metrics->GetLastLongMetric(&advance) + advance;
    });
}

// Every read of one subtable object; answers its mapping (one reference) when it has one.
inline IUnicodeMapping* RunCMap(IVLUnknown* object) {
    // Takes over the caller's reference. The static cast is right only for an object that was
    // asked for as IID_ITPXCMap, as RunCMaps does.
    TempRef<ITPXCMap> map(static_cast<ITPXCMap*>(object));
    if (!map) return nullptr;
    const int32_t size = map->GetCodeSize();
    // Codes at the edges of one, two and three bytes and of Unicode, plus some ordinary ones. They
    // are cut to the map's code size: 0x1F600 is asked as 0xF600 of a two-byte map and as 0x00 of
    // a one-byte map.
    static const uint32_t kCodes[] = {0,        9,          32,        65,     0xFF,
                                      0x100,    0x3000,     0xFFFE,    0xFFFF, 0x1F600,
                                      0x10FFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    constexpr uint16_t n = sizeof kCodes / sizeof kCodes[0];
    // Room for the widest form, 13 codes of four bytes, or 52 bytes.
    uint8_t codes[n * 4];
    for (uint16_t i = 0; i < n; ++i) {
        if (size == 1) codes[i] = uint8_t(kCodes[i]);
        if (size == 2) reinterpret_cast<uint16_t*>(codes)[i] = uint16_t(kCodes[i]);
        if (size == 4) reinterpret_cast<uint32_t*>(codes)[i] = kCodes[i];
    }
    uint16_t glyphs[n], positions[n];
    int16_t missing = 0;
    gSink = gSink + map->MapCodes(codes, n, glyphs, 1, positions, 1, &missing);
    // The same codes again without the two optional outputs, the positions and the missing count.
    gSink = gSink + map->MapCodes(codes, n, glyphs, 1, nullptr, 1, nullptr);
    int32_t first = 0, last = 0;
    if (map->GetCodeRange(&first, &last)) {
        uint16_t range[256];
        // Both ends are included, so codes 0 to 255 fill all 256 entries. The range the map
        // reported only decides whether this is asked; its bounds are not used.
        map->GetGlyphRange(0, 255, range);
        gSink = gSink + range[255];
    }
    // Both iterator widths are asked for, and a null answer means the map does not offer that one.
    // Each iterator lives only as long as its `if`. The loops have no limit of their own, so an
    // iterator that never ends shows as a hang.
    if (TempRef<I1ByteCMapIterator> it(
            static_cast<I1ByteCMapIterator*>(map->AcquireIterator(IID_I1ByteCMapIterator)));
        it) {
        uint8_t code;
        uint16_t glyph;
        while (it->Next(&code, &glyph))
            gSink = gSink + code + glyph;
    }
    if (TempRef<I2ByteCMapIterator> it(
            static_cast<I2ByteCMapIterator*>(map->AcquireIterator(IID_I2ByteCMapIterator)));
        it) {
        uint16_t code, glyph;
        while (it->Next(&code, &glyph))
            gSink = gSink + code + glyph;
    }
    auto* mapping = static_cast<IUnicodeMapping*>(map->AcquireInterface(IID_IUnicodeMapping));
    if (mapping) {
        const uint16_t chars[] = {0x41, 0x20, 0x3000, 0xFFFF, 9};
        uint16_t out[5];
        gSink = gSink + mapping->MapCharacters(chars, 5, out, nullptr, nullptr);
        TempRef<IInverseUnicodeMapping> inverse(static_cast<IInverseUnicodeMapping*>(
            mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
        // The room passed with each call is the size of this array, so a glyph reached from more
        // than ten characters must have its list cut.
        uint32_t found[10];
        for (uint16_t g = 0; g < 64; ++g)
            gSink = gSink + uint32_t(inverse->GetCharacters(g, found, 10));
    }
    return mapping;
}

// Every subtable of 'cmap'; answers the Unicode mapping the font would choose (one reference).
inline IUnicodeMapping* RunCMaps(ITTTableDataAccess* source, uint16_t glyphCount) {
    // Kept outside the guard so that a mapping already chosen is still answered when a later step
    // throws.
    IUnicodeMapping* chosen = nullptr;
    Guarded([&] {
        TempRef<ITTTableData> cmap(source->GetTable(TableTag("cmap")));
        if (!cmap) return;
        const TCMapDirectory directory(Sfnt::BytesOf(cmap.Get()));
        const uint8_t* unicode = directory.ChooseUnicodeRecord();
        // At most 16 records are read, each under its own guard, so a damaged subtable does not
        // hide the ones after it.
        for (uint16_t i = 0; i < directory.Count() && i < 16; ++i) {
            Guarded([&] {
                uint16_t language = 0;
                IUnicodeMapping* mapping = RunCMap(
                    MakeCMap(directory.Record(i), glyphCount, cmap.Get(), &language, IID_ITPXCMap));
                // The records are compared by address, not by content. The mapping of the chosen
                // record keeps its reference for the caller; the others are released here. If the
                // chosen record lies beyond the first 16, or its subtable fails, the answer stays
                // null.
                if (mapping && directory.Record(i) == unicode && !chosen)
                    chosen = mapping;
                else if (mapping)
                    mapping->Release();
            });
        }
    });
    return chosen;
}

inline void RunPost(ITTTableDataAccess* source, IFontHandler* handler, uint16_t glyphCount) {
    // Declared outside the guard so that the registry outlives the post table that was given a
    // pointer to it.
    TNames names;
    Guarded([&] {
        TempRef<XTTPost> post(new XTTPost(handler, source, glyphCount, &names.registry));
        // At most 2048 names are read, however many glyphs the input claims.
        for (uint32_t g = 0; g < glyphCount && g < 2048; ++g)
            gSink = gSink + post->GetGlyphName(uint16_t(g));
        // 0xFFFF lies past the last glyph for any glyph count, since the highest possible index is
        // 0xFFFE.
        gSink = gSink + post->GetGlyphName(0xFFFF) + post->GetGlyphByName(2) +
                uint32_t(post->GetVersion()) + uint32_t(post->GetUnderlinePosition()) +
                post->IsFixedPitch() + post->GetMaxMemType1();
    });
    // Guarded apart because it reads the source directly: it runs even when the table's
    // constructor has refused the bytes.
    Guarded([&] { gSink = gSink + HasPostGlyphNames(source); });
}

inline void RunName(ITTTableDataAccess* source) {
    Guarded([&] {
        TempRef<XTTNameTable> names(new XTTNameTable(source));
        CStr text;
        // Name IDs 0 to 25. Each is asked for without a language, then for three language numbers;
        // 0x409 is US English in Windows numbering, while 0 and 2 are Macintosh numbers. `text` is
        // used again for every call, and its length is taken only after a call that found a name.
        for (uint16_t id = 0; id < 26; ++id) {
            if (names->GetName(id, &text)) gSink = gSink + uint32_t(text.Len());
            for (uint16_t language : {uint16_t(0), uint16_t(2), uint16_t(0x409)})
                if (names->GetNameForLanguage(id, language, &text))
                    gSink = gSink + uint32_t(text.Len());
        }
    });
}

inline void RunOS2(ITTTableDataAccess* source) {
    Guarded([&] {
        TempRef<ITTTableData> table(source->GetTable(TableTag("OS/2")));
        if (!table) return;
        TempRef<XTTOS2Table> os2(new XTTOS2Table(table.Get()));
        // The array sizes are those of the table's format: ten PANOSE bytes, four words of Unicode
        // ranges and two of code pages.
        uint8_t panose[10];
        uint32_t ranges[4], pages[2] = {};
        int16_t x, y;
        os2->GetPanose(panose);
        os2->GetUnicodeRange(ranges);
        os2->GetSuperscriptOffset(&x, &y);
        gSink = gSink + os2->GetVersion() + os2->GetWeightClass() + os2->GetVendorID() +
                os2->GetWinDescent() + os2->GetCodePageRange(pages) + pages[1] +
                uint32_t(os2->GetMaxContext()) + os2->GetBreakChar() + panose[9] + ranges[3] +
                uint32_t(x + y);
    });
}

// Needs a handler because the pairs are listed as characters, which takes its Unicode mapping.
// With a handler that has none, the listing may end in an error.
inline void RunKern(ITTTableDataAccess* source, IFontHandler* handler, const uint8_t* glyphBytes,
                    size_t glyphBytesSize) {
    Guarded([&] {
        TempRef<ITTTableData> table(source->GetTable(TableTag("kern")));
        if (!table) return;
        // The scale fits the 2048 units per em that the 'kern' target gives its handler; the
        // whole-font target uses it too, whatever the font's own units.
        TempRef<XTTKerning> kerning(MakeKerning(table.Get(), 1.0 / 2048, handler));
        std::vector<GlyphRecord> records;
        // Each glyph index is two bytes, high byte first, and an odd last byte is left out: five
        // bytes give two records. The run stops at 64 glyphs.
        for (size_t i = 0; i + 1 < glyphBytesSize && records.size() < 64; i += 2)
            records.push_back({uint16_t(glyphBytes[i] << 8 | glyphBytes[i + 1]), 0, 0, 0, 0});
        gSink = gSink + kerning->HasKerning(0, 0) +
                kerning->ApplyKerning(records.data(), int32_t(records.size()), 0, 0, 0);
        const int32_t count = kerning->GetKernPairCount();
        // Holds at least one pair, so a count of zero or less still gives a valid buffer, and the
        // reader is then asked for one pair it does not have.
        std::vector<KernPair> pairs(size_t(count > 0 ? count : 1));
        gSink = gSink + uint32_t(kerning->GetKernPairs(int32_t(pairs.size()), pairs.data()));
    });
}

// A Unicode mapping for the readers that need one: the glyph of code c below 0x400 is c.
inline IUnicodeMapping* IdentityMapping(uint16_t glyphCount) {
    std::vector<uint8_t> cmap = {0,  0, 0, 1, 0,    3,    0, 1, 0, 0, 0, 12,   0,    4,    0,
                                 32, 0, 0, 0, 4,    0,    0, 0, 0, 0, 0, 0x03, 0xFF, 0xFF, 0xFF,
                                 0,  0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0,    0,    0};
    // Holds the table for the length of the call; the mapping that comes back is a reference the
    // caller must release.
    TempRef<ITTTableData> table(
        XWinTTTableData::Create(TableTag("cmap"), cmap.data(), uint32_t(cmap.size())));
    // The directory record starts after the four bytes of the 'cmap' header. The interface asked
    // for must match the cast, here the mapping and not the map as in RunCMaps.
    return static_cast<IUnicodeMapping*>(
        MakeCMap(cmap.data() + 4, glyphCount, table.Get(), nullptr, IID_IUnicodeMapping));
}

// The glyph-name registry of the whole-font targets, made once for the run.
inline TGlyphNameRegistry* FontRegistry() {
    // Never deleted. The static pointer keeps it reachable, so leak checkers do not report it, and
    // names interned for one input are still there for the next.
    static TGlyphNameRegistry* registry = [] {
        auto* atoms = new Sorvex::XNameAtoms;
        return new TGlyphNameRegistry(atoms);
    }();
    return registry;
}

// The font handler over the bytes as a whole sfnt font (their table access into `access`);
// empty when either cannot be made.
inline TempRef<XTTFontHandler> FontHandlerOf(const uint8_t* data, size_t size,
                                             TempRef<XWinTTTableAccess>* access) {
    TempRef<XTTFontHandler> handler;
    try {
        access->Attach(TableAccessFromBytes(std::vector<uint8_t>(data, data + size), 0));
        // The handler is built on the access, so the access has to be attached first.
        handler.Attach(new XTTFontHandler(access->Get(), nullptr, FontRegistry()));
    } catch (CException* e) {
        e->Release();
        // On an error the handler is empty, but `access` may already be set if only the handler
        // failed. Callers should test the handler.
        handler.Clear();
    }
    return handler;
}

} // namespace SfntFuzz
