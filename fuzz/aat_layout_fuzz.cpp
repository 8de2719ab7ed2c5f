// Random bytes as the Apple layout tables of a font and a run of its glyphs: the run set through
// the metamorphosis ('morx' or 'mort') with the options given, measured and spread by the
// justification table 'just', and the feature names of 'feat' asked for. The input: the byte
// count of the glyphs (1 byte), the options (1; bit 3 reads the last part as 'mort'), the
// lengths of 'just' and 'feat' (2 each, big-endian), then the glyphs (2 bytes each), 'just',
// 'feat' and, to the end, the metamorphosis table.
#include "extensions/TPX/layouttables/aat_features.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/layouttables/justification.h"
#include "fuzz/sfnt_tables_run.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kHeaderSize = 6;
constexpr int32_t kReadAsMort = 8;

std::pair<const uint8_t*, size_t> Take(const uint8_t*& at, const uint8_t* end, size_t want) {
    const size_t n = std::min(want, size_t(end - at));
    const uint8_t* start = at;
    at += n;
    return {start, n};
}

// Names that are never found, and a font that gives only them.
class XNoNames final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::ITPXTTNames>> {
public:
    CStr* GetName(uint16_t, CStr*) override { return nullptr; }
    CStr* GetNameForLanguage(uint16_t, uint16_t, CStr*) override { return nullptr; }
    int32_t Reserved(int32_t, int32_t, int32_t, int32_t) override { return 0; }
};

class XNamesFont final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::ITPXTrueTypeFont>> {
public:
    int32_t GetFontRevision() override { return 0; }
    uint16_t GetHeadFlags() override { return 0; }
    void GetFontBounds(int16_t*, int16_t*, int16_t*, int16_t*) override {}
    uint16_t GetLowestRecPPEM() override { return 0; }
    int32_t GetFontDirectionHint() override { return 0; }
    CStr* GetName(uint16_t, CStr*) override { return nullptr; }
    CStr* GetNameForLanguage(uint16_t, uint16_t, CStr*) override { return nullptr; }
    IVLUnknown* AcquireNames(const TGUID& iid) override {
        TempRef<XNoNames> names;
        names.Attach(new XNoNames);
        return names->AcquireInterface(iid);
    }
    IVLUnknown* AcquireCMap(uint16_t, uint16_t, uint16_t, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireCMapsIterator(const uint16_t*, const uint16_t*, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireTable(uint32_t, const TGUID&) override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < kHeaderSize || size > SfntFuzz::kLargestInput) return 0;
    const size_t glyphBytes = data[0];
    const int32_t options = data[1] & 7;
    const bool mort = (data[1] & kReadAsMort) != 0;
    const size_t justLength = size_t(data[2] << 8 | data[3]);
    const size_t featLength = size_t(data[4] << 8 | data[5]);
    const uint8_t* at = data + kHeaderSize;
    const uint8_t* end = data + size;
    const auto [glyphs, glyphCount] = Take(at, end, glyphBytes);
    const auto [just, justSize] = Take(at, end, justLength);
    const auto [feat, featSize] = Take(at, end, featLength);
    const auto [morph, morphSize] = Take(at, end, size_t(end - at));
    TempRef<SfntFuzz::XTables> tables(new SfntFuzz::XTables);
    if (justSize) tables->Set("just", just, justSize);
    if (featSize) tables->Set("feat", feat, featSize);
    if (morphSize) tables->Set(mort ? "mort" : "morx", morph, morphSize);
    TempRef<XNamesFont> font(new XNamesFont);
    TPX::TAATAccess access(font.Get(), tables.Get(), font.Get());

    std::vector<TPX::GlyphRecord> records;
    for (size_t i = 0; i + 1 < glyphCount; i += 2)
        records.push_back(
            {uint16_t(glyphs[i] << 8 | glyphs[i + 1]), uint16_t(i / 2 + 1), 0.5f, 0, 0});
    const size_t count = records.size();
    records.resize(2 * count + 1);
    SfntFuzz::Guarded([&] {
        TempRef<TPX::ITPXMetamorphosis> m(static_cast<TPX::ITPXMetamorphosis*>(
            access.AcquireMetamorphosis(TPX::IID_ITPXMetamorphosis)));
        if (!m) return;
        uint32_t flags = 0;
        int32_t chain = 0;
        if (!m->CheckFeatures(nullptr, 0, &flags, &chain)) return;
        const uint16_t n = m->Apply(records.data(), int32_t(count), int32_t(2 * count), flags,
                                    chain, nullptr, 0, options);
        // The Apple tables never change the glyph count.
        if (n != TPX::kMorphFailed && n != count) std::abort();
    });
    SfntFuzz::Guarded([&] {
        TempRef<TPX::ITPXJustification> j(static_cast<TPX::ITPXJustification*>(
            access.AcquireJustification(TPX::IID_ITPXJustification)));
        if (!j) return;
        float grow = 0, shrink = 0;
        int16_t growPriority = 0, shrinkPriority = 0;
        const auto n = uint16_t(count);
        j->GetLimits(&records[0].glyph, 8, &records[0].advance, 8, n, &grow, &growPriority, &shrink,
                     &shrinkPriority);
        std::vector<float> positions(count + 1);
        j->Distribute(&records[0].glyph, 8, &records[0].advance, 8, n, options - 3.5, growPriority,
                      positions.data());
        SfntFuzz::gSink = SfntFuzz::gSink + int(grow + shrink + positions[count]);
    });
    SfntFuzz::Guarded([&] {
        TempRef<TPX::ITPXFeatureTable> f(static_cast<TPX::ITPXFeatureTable*>(
            access.AcquireFeatureTable(TPX::IID_ITPXFeatureTable)));
        if (!f) return;
        for (size_t i = 0; i < count; ++i) {
            int16_t onOff = 0;
            SfntFuzz::gSink =
                SfntFuzz::gSink + (f->GetFeatureName(records[i].glyph, 0, nullptr) != nullptr);
            SfntFuzz::gSink = SfntFuzz::gSink + (f->GetSettingName(records[i].glyph, uint16_t(i), 0,
                                                                   &onOff, nullptr) != nullptr);
        }
    });
    return 0;
}
