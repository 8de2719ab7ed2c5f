// Draw styles: 10^4 shapes drawn by one fill index (against putting a ready ink on each shape
// and drawing it), and SetFillStyleProp giving a holder a colour whose unnamed variant exists
// among 10^2 and 10^3 variants (against a linear search of as many plain byte records).
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "storage/documents/mivo_document.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// The static's initialiser runs on the first call and not again, so any benchmark may call this
// first, in whatever order or selection they are run.
void StartDrawStylesOnce() {
    static const bool started = [] {
        CClassList::FirstStart();
        CDrawStyleList::RegisterClass();
        return true;
    }();
    (void)started;
}

// Counts what is drawn and keeps nothing.
class TCountingFocus : public TDrawRecorder {
public:
    // HasInk adds 0 or 1, so count is the number of shapes that arrived with an ink; a shape drawn
    // without one leaves it unchanged.
    int32_t DrawShape(RShape shape) override {
        count += shape.HasInk();
        return 0;
    }
    int64_t count = 0;
};

struct TDrawStyles {
    CMivoDocument* document = new CMivoDocument;
    CDrawStyleList* styles = nullptr;

    TDrawStyles() {
        StartDrawStylesOnce();
        // Made in the body and not by a default initialiser, because the list's class has to be
        // registered first.
        styles = new CDrawStyleList(nullptr, document);
    }
    // The list was made with the document, so it is released before it.
    ~TDrawStyles() {
        styles->Release();
        document->Release();
    }
    // Adds a fill style whose record holds a colour and nothing else, and returns its index. A
    // null name gives an unnamed style; base is the index of the style it is derived from.
    int16_t Fill(int32_t base, const TDirectColor& colour, const char16_t* name) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        // The string is built in both cases, from an empty literal when there is no name, and
        // lives until AddStyleElement has returned.
        CStr n(name ? name : u"");
        return static_cast<int16_t>(styles->AddStyleElement(
            kCFillStyleClassTag, base, name ? &n : nullptr, a.Buffer(), a.BufferSize()));
    }
};

constexpr int kShapes = 10000;

void BM_DrawTenThousandShapesByIndex(benchmark::State& state) {
    TDrawStyles s;
    const int16_t fill = s.Fill(-2, TDirectColor(kColorRGB, 0xFFFF, 0, 0), u"Red");
    TRect rect(0, 0, 10 << 16, 10 << 16);
    RShape shape(kShapeRect, &rect, kShapeCopy);
    TCountingFocus focus;
    for (auto _ : state)
        for (int n = 0; n < kShapes; ++n)
            s.styles->Draw(fill, shape, kFillPaint, &focus);
    benchmark::DoNotOptimize(focus.count);
}
BENCHMARK(BM_DrawTenThousandShapesByIndex)->Unit(benchmark::kMicrosecond);

// The peer: the ink made once, put on each shape and drawn.
void BM_DrawTenThousandShapesPlain(benchmark::State& state) {
    StartDrawStylesOnce();
    RInk ink(TDirectColor(kColorRGB, 0xFFFF, 0, 0));
    TRect rect(0, 0, 10 << 16, 10 << 16);
    RShape shape(kShapeRect, &rect, kShapeCopy);
    TCountingFocus focus;
    for (auto _ : state)
        for (int n = 0; n < kShapes; ++n) {
            shape.SetFill(kFillPaint);
            shape.SetInk(ink.Record());
            focus.DrawShape(shape);
            // Taking the ink off again puts the shape back as it was, so that each pass pays for
            // the full cost of setting it.
            shape.SetInk(nullptr);
        }
    benchmark::DoNotOptimize(focus.count);
}
BENCHMARK(BM_DrawTenThousandShapesPlain)->Unit(benchmark::kMicrosecond);

// Variants differ in red alone: variant 99 has red 99. The 16-bit cast keeps them distinct for k
// up to 65535; 65536 would repeat variant 0.
TDirectColor VariantColour(int k) {
    return TDirectColor(kColorRGB, static_cast<uint16_t>(k), 0x1234, 0x5678);
}

void BM_SetFillStylePropAmongVariants(benchmark::State& state) {
    const int variants = static_cast<int>(state.range(0));
    TDrawStyles s;
    const int16_t named = s.Fill(-2, TDirectColor(kColorRGB, 0, 0, 0xFFFF), u"Blue");
    for (int k = 0; k < variants; ++k) {
        const int16_t v = s.Fill(named, VariantColour(k), nullptr);
        // This extra use lets the variant outlast the DeleteAt that ends an iteration, so the next
        // one finds it again.
        s.styles->UseFreeAt(v, true); // another holder keeps it
    }
    // The variant added last: a search in order of creation passes all the others first.
    const TDirectColor last = VariantColour(variants - 1);
    TValue colour(kTypeDirectColor, &last, kColorRecordBytes, false);
    for (auto _ : state) {
        // SetFillStyleProp writes the resulting index through the pointer, so the holder is set
        // back to the named style in each iteration. DeleteAt then gives up the index that was
        // written, not the named one.
        int16_t holder = named;
        s.styles->UseFreeAt(named, true);
        s.styles->SetFillStyleProp(&holder, kFillPropColor, &colour, 0);
        s.styles->DeleteAt(holder); // the holder lets go again
        benchmark::DoNotOptimize(holder);
    }
}
BENCHMARK(BM_SetFillStylePropAmongVariants)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The peer: the same records as plain bytes, searched linearly for an equal one.
void BM_FindVariantPlain(benchmark::State& state) {
    const int variants = static_cast<int>(state.range(0));
    std::vector<std::vector<uint8_t>> records;
    for (int k = 0; k < variants; ++k) {
        TTaggedMallocAccess a(0);
        const TDirectColor c = VariantColour(k);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &c, kColorRecordBytes);
        records.emplace_back(a.Buffer(), a.Buffer() + a.BufferSize());
    }
    // Equal to the last record only, so the scan compares them all: with 1000 variants it ends
    // with found at 999.
    const std::vector<uint8_t> wanted = records.back();
    for (auto _ : state) {
        int found = -1;
        for (int k = 0; k < variants && found < 0; ++k)
            if (records[static_cast<size_t>(k)] == wanted) found = k;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindVariantPlain)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
