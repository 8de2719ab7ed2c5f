// The font metric tables on their hot paths: the widths of a million characters (ASCII by index,
// the rest through the ranges with their one-range cache) and the kerning of a million
// characters, each against a plain C++ peer holding the same data in std::unordered_map; and a
// style sheet's width table of an installed font (DejaVu Sans at 12 points) handed out from its
// registry (cached) and made anew from the font (first), against a plain map of tables and the
// host's face read directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "extensions/TPX/win_ui_font_instance.h"
#include "graphics/values/font_metric_kinds.h"
#include "host/fonts/font_catalog.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/font_descriptor.h"
#include "text/styles/style_metric.h"
#include "text/styles/text_styles.h"

namespace {

constexpr int32_t kCharacters = 1000000;

std::vector<char16_t> Text(bool ascii) {
    // With a fixed seed, the table and its peer get the same text. Both intervals include their
    // ends and lie within what Widths fills, so the lookups all find a width: 95 ASCII characters
    // or 57 Greek codes.
    std::mt19937 random(7);
    // Draws int and narrows afterwards, because the standard does not allow a character type for
    // this distribution.
    std::uniform_int_distribution<int> latin(0x20, 0x7E), greek(0x391, 0x3C9);
    std::vector<char16_t> text(kCharacters);
    for (char16_t& c : text)
        c = char16_t(ascii ? latin(random) : greek(random));
    return text;
}

TFMWidthTable* Widths() {
    // 0xC0000 is 12 << 16, the value of kTwelvePoints below. The caller receives the table's
    // reference and must release it.
    auto* t = new TFMWidthTable(0xC0000, 12, 0);
    for (uint32_t c = 0x20; c < 0x7F; ++c)
        t->SetEntry(c, int16_t(c * 3));
    // Every seventh code is wider: 0x395 (917) gets 500, and 0x396 to 0x39B get 480. Equal widths
    // thus run for at most six codes, and random text keeps moving between runs.
    for (uint16_t c = 0x391; c <= 0x3C9; ++c)
        t->InsertWidth(c, int16_t(c % 7 == 0 ? 500 : 480));
    return t;
}

void WidthsOurs(benchmark::State& state) {
    // Argument 0 picks ASCII text and 1 Greek, here and in the peer.
    const std::vector<char16_t> text = Text(state.range(0) == 0);
    TFMWidthTable* t = Widths();
    for (auto _ : state) {
        int64_t sum = 0;
        for (char16_t c : text)
            sum += t->Width(c);
        benchmark::DoNotOptimize(sum);
    }
    t->Release();
}

void WidthsPeer(benchmark::State& state) {
    const std::vector<char16_t> text = Text(state.range(0) == 0);
    TFMWidthTable* t = Widths();
    std::unordered_map<char16_t, int16_t> map;
    // Copies the table by asking it for each 16-bit code, so the map holds exactly the widths that
    // the table reports. The counter is 32 bits wide because a 16-bit one would wrap to 0 and the
    // loop would not end.
    for (uint32_t c = 0; c < 0x10000; ++c)
        if (t->Width(c) != kMetricAbsent) map.emplace(char16_t(c), t->Width(c));
    t->Release();
    for (auto _ : state) {
        int64_t sum = 0;
        for (char16_t c : text) {
            auto it = map.find(c);
            // A character missing from the map counts as kMetricAbsent, the value the table gives
            // for it, so both sums agree.
            sum += it != map.end() ? it->second : kMetricAbsent;
        }
        benchmark::DoNotOptimize(sum);
    }
}

std::vector<TFMPair> Pairs() {
    std::vector<TFMPair> pairs;
    // Each capital with every third small letter from a to y gives 26 × 9 = 234 different pairs.
    // The minus applies before the remainder, which keeps its sign: A and a (65 + 97) give -162, Z
    // and y (90 + 121) give -11. Values lie between -199 and 0.
    for (uint16_t a = 'A'; a <= 'Z'; ++a)
        for (uint16_t b = 'a'; b <= 'z'; b += 3)
            pairs.push_back({a, b, int16_t(-(a + b) % 200)});
    return pairs;
}

void KerningOurs(benchmark::State& state) {
    const std::vector<char16_t> text = Text(true);
    // Built once outside the loop; the timing covers the walk over the text alone.
    TFMKernTable* t = TFMKernTable::FromPairs(Pairs(), 12, 0);
    for (auto _ : state) {
        int32_t sum = t->Kerning(text.data(), kCharacters, 0xC0000, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    t->Release();
}

void KerningPeer(benchmark::State& state) {
    const std::vector<char16_t> text = Text(true);
    std::unordered_map<uint32_t, int16_t> map;
    for (const TFMPair& p : Pairs())
        map.emplace(p.Key(), p.value);
    for (auto _ : state) {
        int32_t sum = 0;
        // Each step looks at a character and the one before it, so it starts at 1 and tests
        // 999,999 pairs.
        for (int32_t i = 1; i < kCharacters; ++i) {
            // The left character goes in the low half and the right one in the high half: A then a
            // is 0x00610041. Lookups succeed only while TFMPair::Key packs them the same way.
            auto it = map.find(uint32_t(text[i - 1]) | uint32_t(text[i]) << 16);
            // Scales the value to the size in 16.16 and rounds: -162 << 4 is -2592, and times 12
            // that is -31104. The product needs 64 bits, as -199 already gives about -2.5 billion
            // before the shift.
            if (it != map.end())
                sum += int32_t((int64_t(0xC0000) * (int64_t(it->second) << 4) + 0x8000) >> 16);
        }
        benchmark::DoNotOptimize(sum);
    }
}

// A sheet with a descriptor of DejaVu Sans, for the length of one benchmark.
struct TSheetWithFont {
    TSheetWithFont() {
        // The class list, the converter table and the two classes are set up before the document,
        // sheet and descriptor are made.
        CClassList::FirstStart();
        TConverterRegistrator::BuildHashTable();
        CFontDescriptor::RegisterClass();
        CStyleMetric::RegisterClass();
        catalog.Load();
        const HostFonts::TFaceMatch match = catalog.FindFace("DejaVu Sans");
        // Without the font, sheet stays null, which is what the benchmarks test. The destructor
        // copes with this half-built state.
        if (match.face < 0) return;
        face = catalog.Faces()[size_t(match.face)];
        font = new TPX::XWinUIFontInstance(face, 16, 0, false);
        document = new CMivoDocument;
        sheet = new CTextStyles(nullptr, nullptr, 0, 0);
        sheet->SetStyleDocument(document);
        // The number returned is the sheet's handle for this font; width tables are later asked
        // for, and the descriptor removed, by it.
        descriptor = int16_t(sheet->AcquireDocuFont(static_cast<TPX::IFontAccess*>(font)));
    }
    // Releases in the reverse order of creation, with each pointer tested, and shuts the class
    // list down after the last object has been given back. The shutdown also runs when no font was
    // found.
    ~TSheetWithFont() {
        if (sheet) sheet->Release();
        if (document) document->Release();
        if (font) font->Release();
        CClassList::ShutDown();
    }
    HostFonts::TFontCatalog catalog;
    HostFonts::TFaceRecord face;
    TPX::XWinUIFontInstance* font = nullptr;
    CMivoDocument* document = nullptr;
    CTextStyles* sheet = nullptr;
    int16_t descriptor = 0;
};

constexpr int32_t kTwelvePoints = 12 << 16;

void AcquireWidthTableCached(benchmark::State& state) {
    TSheetWithFont s;
    if (!s.sheet) return state.SkipWithError("DejaVu Sans is not installed");
    // Makes the table before timing starts, so that the loop measures handing out an existing one.
    // Each acquired table carries a reference that must be released.
    s.sheet->AcquireWidthTable(s.descriptor, kTwelvePoints)->Release();
    for (auto _ : state) {
        TFMTable* t = s.sheet->AcquireWidthTable(s.descriptor, kTwelvePoints);
        benchmark::DoNotOptimize(t->Size());
        t->Release();
    }
}

void AcquireWidthTablePeerCached(benchmark::State& state) {
    std::unordered_map<uint64_t, std::shared_ptr<std::vector<int16_t>>> tables;
    // The key has a descriptor number, 1, in its high half and the size in its low half:
    // 0x1000C0000.
    tables[uint64_t(1) << 32 | uint32_t(kTwelvePoints)] =
        std::make_shared<std::vector<int16_t>>(128);
    for (auto _ : state) {
        // Copying the shared pointer raises and lowers a count, the counterpart of acquiring and
        // releasing a table.
        std::shared_ptr<std::vector<int16_t>> t =
            tables.at(uint64_t(1) << 32 | uint32_t(kTwelvePoints));
        benchmark::DoNotOptimize(t->size());
    }
}

void AcquireWidthTableFirst(benchmark::State& state) {
    TSheetWithFont s;
    if (!s.sheet) return state.SkipWithError("DejaVu Sans is not installed");
    for (auto _ : state) {
        TFMTable* t = s.sheet->AcquireWidthTable(s.descriptor, kTwelvePoints);
        benchmark::DoNotOptimize(t->Size());
        // The reference is given back inside the timed part, before the descriptor is removed.
        t->Release();
        state.PauseTiming();
        s.sheet->RemoveFontDescriptor(s.descriptor); // the next one is made anew
        state.ResumeTiming();
    }
}

// The face's 128 advances read directly and scaled into 16-bit widths.
void AcquireWidthTablePeerFirst(benchmark::State& state) {
    TSheetWithFont s;
    if (!s.sheet) return state.SkipWithError("DejaVu Sans is not installed");
    HostFonts::TFontStatus status;
    // The file and face are opened once, so the loop covers glyph lookup, advances and scaling,
    // but no file opening.
    std::shared_ptr<HostFonts::TFontFace> face = HostFonts::TFontFace::Open(
        HostFonts::TFontFile::Open(s.face.file, s.face.index, &status), &status);
    for (auto _ : state) {
        std::vector<int16_t> widths(128);
        for (uint32_t c = 0; c < 128; ++c) {
            int32_t advance = 0;
            face->Advance(face->GlyphForCharacter(c), &advance);
            // Expresses the advance at 12 points in units of 1/2048 point: half an em, 1024 of
            // 2048 units, gives 12288. A full em gives 24576, so 16 bits hold advances up to about
            // 1.33 em. The product is formed in 64 bits and the division drops the fraction.
            widths[c] = int16_t(int64_t(advance) * 12 * 2048 / face->UnitsPerEm());
        }
        benchmark::DoNotOptimize(widths[65]);
    }
}

} // namespace

BENCHMARK(AcquireWidthTableCached);
BENCHMARK(AcquireWidthTablePeerCached);
BENCHMARK(AcquireWidthTableFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(AcquireWidthTablePeerFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(WidthsOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WidthsPeer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Takes no argument, unlike the widths: the pairs are of Latin letters, and Greek text would match
// none of them.
BENCHMARK(KerningOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(KerningPeer)->Unit(benchmark::kMillisecond);
