// PostScript fonts: loading the 35 URW Type 1 programs into Type 1 font records, beside
// FreeType opening the same programs; constructing the CFF access over the 35 URW OpenType
// fonts and collecting every glyph's metrics, beside FreeType opening the same fonts and loading
// every glyph with FT_LOAD_NO_SCALE; writing a Type 1 program of 10^3 glyphs through the
// PostScript focus, beside a plain-C++ writer of the same bytes. The files are read into memory
// first: the runs measure parsing, not the disk.
#include "bench/bench_kernel.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/tests/stream_test_medium.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/cff/cff_access.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/psfonts/ps_encoding.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/ps_font_manager.h"
#include "print/testing/null_font_manager.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kType1Folder = "/usr/share/fonts/type1/urw-base35/";
constexpr const char* kOpenTypeFolder = "/usr/share/fonts/opentype/urw-base35/";
// The runs that read font files compare the number found with this one and skip with an error when
// it differs, so a partly installed font set is never timed. A missing folder counts as 0 files
// and takes the same path.
constexpr size_t kURWFontCount = 35;

// A file that cannot be opened gives an empty vector rather than an error, since the stream
// iterator is then at its end from the start. The empty braces stand for the default iterator,
// which marks the end of the stream.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The files of the folder with the extension, in name order, read into memory.
std::vector<std::vector<uint8_t>> FontFiles(const char* folder, const char* extension) {
    // The list stays empty when the folder does not exist. The test comes first because a
    // directory iterator made on a missing folder throws.
    std::vector<std::filesystem::path> paths;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == extension) paths.push_back(entry.path());
    // A directory is listed in no set order, so the sort is what makes the runs visit the fonts in
    // the same order each time.
    std::sort(paths.begin(), paths.end());
    std::vector<std::vector<uint8_t>> files;
    for (const auto& path : paths)
        files.push_back(ReadBytes(path));
    return files;
}

// The module's resources, a name registry and a string table, made once for the program.
struct TFontWorld {
    // The order matters: the registry is made over the name atoms, so they must exist first, and
    // loading its name list needs the domain added just before.
    TFontWorld() : domains(VORLANO_BENCH_RESOURCES_DIR) {
        StartBenchKernel();
        domain = domains.Add("TPX");
        atoms.Attach(new Sorvex::XNameAtoms);
        registry = std::make_unique<TPX::TGlyphNameRegistry>(atoms.Get());
        registry->LoadNameList(domain);
        strings.Attach(new Sorvex::XStringAtoms);
    }
    // Members are destroyed in reverse order, so the registry goes before the atoms it was given,
    // and the resource list goes last.
    TTestDomainList domains;
    CDomain* domain = nullptr;
    TempRef<Sorvex::XNameAtoms> atoms;
    std::unique_ptr<TPX::TGlyphNameRegistry> registry;
    TempRef<Sorvex::XStringAtoms> strings;
};

// Built at the first call and shared by the benchmarks that need it. They call it ahead of their
// timed loops, so loading the resources is not measured.
TFontWorld& World() {
    static TFontWorld world;
    return world;
}

// Read once, at the first call, and then kept for the life of the program. FreeType opens faces
// directly over these bytes, so they must stay in place while a face is open.
const std::vector<std::vector<uint8_t>>& Type1Files() {
    static const auto files = FontFiles(kType1Folder, ".t1");
    return files;
}

const std::vector<std::vector<uint8_t>>& OpenTypeFiles() {
    static const auto files = FontFiles(kOpenTypeFolder, ".otf");
    return files;
}

// The 'CFF ' table of an OpenType file, as the font's table access gives it.
TPX::ITTTableData* CFFTableOf(const std::vector<uint8_t>& file) {
    // The table access is held just for this lookup and released on return, while the table
    // pointer goes to the caller, which attaches it to a reference of its own.
    TempRef<TPX::XWinTTTableAccess> access;
    access.Attach(TPX::TableAccessFromBytes(file, 0));
    // The tag has four characters, so the space after CFF is part of it. With no table access the
    // result is null, and the caller tests for that.
    return access.Get() ? access->GetTable(TPX::TableTag("CFF ")) : nullptr;
}

// ---- loading the Type 1 programs ----

void BM_Type1Load(benchmark::State& state) {
    // World and files are fetched before the loop, so neither the resource loading nor the disk
    // reads are timed.
    TFontWorld& world = World();
    const auto& files = Type1Files();
    if (files.size() != kURWFontCount) return state.SkipWithError("fonts-urw-base35 missing");
    int64_t glyphs = 0;
    for (auto _ : state) {
        // Set back to zero for each pass, so the counter reports the glyphs of one pass over the
        // 35 fonts and does not grow with the number of iterations.
        glyphs = 0;
        for (const auto& file : files) {
            TVectorStream stream;
            // A new stream is filled for each font, so reading starts afresh. The copy of the
            // bytes falls inside the timed loop, whereas the FreeType run reads the same vector in
            // place.
            stream.bytes = file;
            try {
                auto* font =
                    new TPX::TType1Font(&stream, world.registry.get(), world.strings.Get());
                glyphs += font->GlyphCount();
                // The font is created and given up within the pass, so the time covers its
                // destruction as well as its loading.
                font->Release();
            } catch (CException* e) {
                // Exceptions arrive as pointers to counted objects, so the handler has to release
                // the one it caught before it leaves.
                e->Release();
                return state.SkipWithError("a URW font failed to load");
            }
        }
    }
    state.counters["glyphs"] = double(glyphs);
    // An item here is one font, 35 to a pass, not one glyph.
    state.SetItemsProcessed(state.iterations() * int64_t(files.size()));
}

void BM_Type1Load_FreeType(benchmark::State& state) {
    const auto& files = Type1Files();
    if (files.size() != kURWFontCount) return state.SkipWithError("fonts-urw-base35 missing");
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    int64_t glyphs = 0;
    for (auto _ : state) {
        glyphs = 0;
        for (const auto& file : files) {
            FT_Face face = nullptr;
            // A non-zero result is a FreeType error. No face is open at that point, so closing the
            // library is enough before leaving.
            if (FT_New_Memory_Face(library, file.data(), FT_Long(file.size()), 0, &face)) {
                FT_Done_FreeType(library);
                return state.SkipWithError("FreeType failed");
            }
            glyphs += face->num_glyphs;
            FT_Done_Face(face);
        }
    }
    state.counters["glyphs"] = double(glyphs);
    state.SetItemsProcessed(state.iterations() * int64_t(files.size()));
    FT_Done_FreeType(library);
}

// ---- the CFF access and every glyph's metrics ----

void BM_CFFAccessMetrics(benchmark::State& state) {
    TFontWorld& world = World();
    const auto& files = OpenTypeFiles();
    if (files.size() != kURWFontCount) return state.SkipWithError("fonts-urw-base35 missing");
    // The tables are taken out of the fonts before the loop, so the timed part begins at
    // constructing the CFF access and leaves out the search for the table.
    std::vector<TempRef<TPX::ITTTableData>> tables;
    for (const auto& file : files) {
        tables.emplace_back();
        tables.back().Attach(CFFTableOf(file));
        if (!tables.back().Get()) return state.SkipWithError("a font has no CFF table");
    }
    int64_t glyphs = 0;
    for (auto _ : state) {
        glyphs = 0;
        int64_t sum = 0;
        for (auto& table : tables) {
            try {
                TempRef<TPX::XCFFAccess> access;
                // Constructed anew in each pass, because the set-up of the access is part of what
                // is measured, together with the metrics.
                access.Attach(new TPX::XCFFAccess(table.Get(), world.registry.get(), world.domain));
                const uint16_t count = access->GlyphCount();
                for (uint16_t g = 0; g < count; ++g) {
                    int16_t width = 0, lsb = 0, bounds[4] = {};
                    access->CollectGlyphMetrics(g, &width, &lsb, bounds);
                    // Adding the results into a sum that is handed to DoNotOptimize below keeps
                    // the compiler from dropping the work as unused.
                    sum += width + lsb + bounds[3];
                }
                glyphs += count;
            } catch (CException* e) {
                e->Release();
                return state.SkipWithError("a URW CFF font failed");
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["glyphs"] = double(glyphs);
    // The items are glyphs here: the count of the last pass times the iterations, which holds
    // because each pass visits the same fonts.
    state.SetItemsProcessed(state.iterations() * glyphs);
}

void BM_CFFAccessMetrics_FreeType(benchmark::State& state) {
    const auto& files = OpenTypeFiles();
    if (files.size() != kURWFontCount) return state.SkipWithError("fonts-urw-base35 missing");
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    int64_t glyphs = 0;
    for (auto _ : state) {
        glyphs = 0;
        int64_t sum = 0;
        for (const auto& file : files) {
            FT_Face face = nullptr;
            if (FT_New_Memory_Face(library, file.data(), FT_Long(file.size()), 0, &face)) {
                FT_Done_FreeType(library);
                return state.SkipWithError("FreeType failed");
            }
            for (FT_Long g = 0; g < face->num_glyphs; ++g) {
                // Without scaling the metrics come back in font units and no pixel size has to be
                // set on the face first.
                FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE);
                sum += face->glyph->metrics.horiAdvance + face->glyph->metrics.horiBearingX +
                       face->glyph->metrics.horiBearingY;
            }
            glyphs += face->num_glyphs;
            FT_Done_Face(face);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["glyphs"] = double(glyphs);
    state.SetItemsProcessed(state.iterations() * glyphs);
    FT_Done_FreeType(library);
}

// ---- writing a Type 1 program ----

constexpr int32_t kWrittenGlyphs = 1000;

// A glyph of a few dozen bytes: hsbw, a closed box of line segments, endchar.
std::vector<uint8_t> GlyphProgram(int32_t i) {
    // A Type 1 charstring holds a number from -107 to 107 in one byte, as the value plus 139: 100
    // becomes 239 and -40 becomes 99. The numbers passed below stay between -40 and 100, so none
    // needs the longer forms.
    const auto small = [](int32_t v) { return uint8_t(v + 139); };
    // Side bearing and width, then 13 for hsbw. The whole program is 3 + 12 * 3 + 2 = 41 bytes for
    // any glyph, and the index changes just the values.
    std::vector<uint8_t> plain{small(i % 50), small(100), 13};
    for (int32_t k = 0; k < 12; ++k) {
        // Two operands and 5, the rlineto operator. The second operand runs from -40 at k = 0 to
        // 37 at k = 11.
        plain.insert(plain.end(), {small((i + k) % 90), small(k * 7 % 90 - 40), 5});
    }
    // 9 closes the path and 14 is endchar.
    plain.insert(plain.end(), {9, 14});
    return plain;
}

// Glyph 0 has to be .notdef, the name a Type 1 font needs for its fallback glyph. The others are
// g1 to g999.
std::string GlyphName(int32_t i) {
    return i == 0 ? ".notdef" : "g" + std::to_string(i);
}

// The caller gets the font with a reference it must release. The name, encoding, units per em and
// bounds set here also stand as fixed text in TPlainType1Writer::Write, so a change in one place
// needs the same change in the other, or the byte comparison fails.
TPX::TType1Font* WrittenFont(TFontWorld& world) {
    auto* font = new TPX::TType1Font(world.registry->Intern("BenchFont"), world.registry.get(),
                                     world.strings.Get());
    font->SetEncodingKind(TPX::kType1EncodingStandard);
    font->SetUnitsPerEmAndBounds(1000, -50, -200, 1050, 900);
    for (int32_t i = 0; i < kWrittenGlyphs; ++i) {
        const std::vector<uint8_t> plain = GlyphProgram(i);
        font->AddGlyph(world.registry->Intern(GlyphName(i)), plain.data(), int32_t(plain.size()));
    }
    return font;
}

// The result is everything the stream holds, so the stream must come in empty, as both callers
// pass it.
std::string WriteThroughTheFocus(TPX::TType1Font* font, TVectorStream& out) {
    TempRef<print_testing::XNullFontManager> manager;
    manager.Attach(new print_testing::XNullFontManager);
    TempRef<Sorvex::XPSFocus> focus;
    focus.Attach(new Sorvex::XPSFocus);
    focus->Open(nullptr, nullptr, manager.Get(), &out, nullptr);
    font->WriteFont(focus.Get());
    // The bytes are read while the focus is still open, so the stream is flushed first.
    out.Flush();
    return std::string(out.bytes.begin(), out.bytes.end());
}

// The plain-C++ writer: the same text, charstring encryption, eexec encryption and hexadecimal
// lines of 160 digits, into a string.
class TPlainType1Writer {
public:
    std::string Write(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& glyphs) {
        std::string out =
            "%!FontType1-1.0: BenchFont 001.000\n18 dict begin\n/FontName/BenchFont def\n/PaintType 0 def\n"
            "/FontInfo 10 dict dup begin\nend readonly def\n/Encoding\nStandardEncoding\ndef\n"
            "/FontType 1 def\n/FontMatrix[1 1000 div 0 0 1 1000 div 0 0]def\n"
            "/FontBBox{-50 -200 1050 900}def\ncurrentdict end\ncurrentfile eexec\n";
        // The cipher key and the line position carry over from one Encrypt call to the next. They
        // are set back here because one writer is used for many programs, and a second one would
        // otherwise start with the key left by the first.
        key = 55665;
        column = 0;
        // The eexec section opens with four filler bytes that a reader decrypts and throws away.
        // They still move the key on, so they must come before any text.
        Encrypt(out, "%%%%");
        Encrypt(out, "dup/Private 10 dict dup begin\n"
                     "/RD{string currentfile exch readstring pop}executeonly def\n"
                     "/ND{noaccess def}def\n/NP{noaccess put}def\n/BlueValues[]def\n"
                     "/MinFeature{16 16}def\n/password 5839 def\n/Subrs 1 array\nND\n"
                     "2 index/CharStrings\n");
        char line[64];
        std::snprintf(line, sizeof line, "%zu dict dup begin\n", glyphs.size());
        Encrypt(out, line);
        std::vector<uint8_t> charstring;
        for (const auto& [name, plain] : glyphs) {
            // The length counts the four lead bytes added below: a 41-byte program is announced as
            // 45.
            std::snprintf(line, sizeof line, " %zu RD ", plain.size() + 4);
            Encrypt(out, "/" + name + line);
            charstring.assign(4, 0);
            charstring.insert(charstring.end(), plain.begin(), plain.end());
            // Each charstring is encrypted on its own, starting from 4330, so a reader can decrypt
            // one glyph without the ones before it. The first lead byte becomes 0 ^ 0x10 = 0x10.
            // The result is then encrypted again as part of the eexec section.
            uint16_t r = 4330;
            for (uint8_t& b : charstring) {
                b = uint8_t(b ^ (r >> 8));
                r = uint16_t((b + r) * 52845u + 22719u);
            }
            Encrypt(out, std::string(charstring.begin(), charstring.end()));
            Encrypt(out, " ND\n");
        }
        Encrypt(out, "end\nend readonly put noaccess put\ndup/FontName get exch definefont\n"
                     "pop\nmark currentfile closefile\n");
        // Encrypt breaks a line just before the next digit, so the last line is still open here,
        // even if it is full.
        if (column > 0) out += '\n';
        const std::string zeros = std::string(64, '0') + "\n";
        // Eight lines of 64 zeros make the 512 that close a Type 1 program ahead of cleartomark.
        for (int i = 0; i < 8; ++i)
            out += zeros;
        out += "cleartomark\n";
        return out;
    }

private:
    void Encrypt(std::string& out, const std::string& text) {
        static const char kDigits[] = "0123456789ABCDEF";
        for (char ch : text) {
            // Example from the start: the key 55665 is 0xD971, so '%' (0x25) becomes 0x25 ^ 0xD9 =
            // 0xFC. The key then turns into 3880, or 0x0F28, and the next '%' gives 0x2A, so the
            // section begins with FC2A.
            const auto c = uint8_t(uint8_t(ch) ^ (key >> 8));
            // The new key depends on the encrypted byte, not the plain one. The unsigned constants
            // keep the product out of signed overflow, and the cast keeps its low 16 bits.
            key = uint16_t((c + key) * 52845u + 22719u);
            // 160 digits are 80 encrypted bytes. The count runs across calls, so lines break
            // without regard to where one piece of text ends.
            if (column >= 160) {
                out += '\n';
                column = 0;
            }
            out += kDigits[c >> 4];
            out += kDigits[c & 0xF];
            column += 2;
        }
    }
    uint16_t key = 55665;
    int column = 0;
};

void BM_Type1Write(benchmark::State& state) {
    TFontWorld& world = World();
    // One font serves all the iterations, so building it is not timed. The stream and the focus
    // are made anew for each write.
    TPX::TType1Font* font = WrittenFont(world);
    size_t bytes = 0;
    for (auto _ : state) {
        TVectorStream out;
        const std::string text = WriteThroughTheFocus(font, out);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    font->Release();
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * kWrittenGlyphs);
}

void BM_Type1Write_PlainCpp(benchmark::State& state) {
    TFontWorld& world = World();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> glyphs;
    // Names and glyph programs are prepared ahead, so the loop times the formatting and encryption
    // alone.
    for (int32_t i = 0; i < kWrittenGlyphs; ++i)
        glyphs.emplace_back(GlyphName(i), GlyphProgram(i));
    // The peer writes exactly what the focus writes, or it measures nothing comparable.
    TPX::TType1Font* font = WrittenFont(world);
    TVectorStream focusOut;
    const std::string expected = WriteThroughTheFocus(font, focusOut);
    font->Release();
    TPlainType1Writer writer;
    // The comparison is made once, before timing, and any difference in the bytes stops the run
    // with an error.
    if (writer.Write(glyphs) != expected)
        return state.SkipWithError("the plain writer's bytes differ from the focus's");
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = writer.Write(glyphs);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * kWrittenGlyphs);
}

} // namespace

BENCHMARK(BM_Type1Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type1Load_FreeType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CFFAccessMetrics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CFFAccessMetrics_FreeType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type1Write)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Type1Write_PlainCpp)->Unit(benchmark::kMicrosecond);
