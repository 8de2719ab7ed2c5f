// Feeds bytes as the own records of character styles, as a document read from outside hands
// them over: a root style and a style based on it. With the first byte's top bit set the rest is
// split raw into the two records; otherwise it is read as elements (style, tag, type, length,
// data) written into well-formed records, so that every element may have any type and size. Both
// are resolved, their properties read, changed back to the base's values and made inherited, their
// display variants built and their format updated. Elements of the wrong size or type, overlapping
// style bits and unknown codes must end in the system's own answers, never in a crash. The sheet's
// fonts come from a small collection (one family of four faces); its first entry is a font
// descriptor, so that font indexes of the records may name a font, a style or nothing, and bit
// 0x40 of the first byte switches implicit typefaces off. The child is finally brought into
// another document's sheet, which rewrites its references.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/service_registry.h"
#include "graphics/testing/font_access_stub.h"
#include "graphics/typography/font_interfaces.h"
#include "text/styles/font_descriptor.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/style_use_counts.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/shapes/shape.h"
#include "text/styles/char_style.h"
#include "text/style_records/style_bits.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class TFuzzFaces;

// A face of the one family: its own style bits, its description, a metric that scales with the
// size.
class TFuzzFace final : public graphics_testing::TFontAccessStub<TPX::IFontInstance> {
public:
    TFuzzFace(TFuzzFaces* faces, uint32_t bits) : faces(faces), bits(bits) {}
    void Describe(IVLUnknown* target) override {
        TempRef<Sorvex::ITaggedAccess> into;
        into.Attach(
            static_cast<Sorvex::ITaggedAccess*>(target->AcquireInterface(IID_ITaggedAccess)));
        into->SetTypedData(TPX::kNameStyle, kTypeStyleWord, &bits, sizeof bits);
    }
    int32_t MatchLevel() override { return 0; }
    int32_t GetSyntheticStyles() override { return 0; }
    IVLUnknown* AcquireCollection(const TGUID&) override { return nullptr; }
    void SetTypeFace(IVLUnknown*, int32_t) override {}
    IVLUnknown* AcquireCopyInCollection(IVLUnknown*, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireInstanceForCharacter(const char16_t*, int32_t, const TGUID&,
                                            int16_t*) override {
        return nullptr;
    }
    int32_t GetGeneration() override { return 1; }
    int32_t SetUsed(bool) override { return 0; }
    bool IsUsed() override { return false; }
    uint32_t OwnStyleBits() override { return bits; }
    IVLUnknown* AcquireFaceForStyle(uint32_t styleBits, int32_t, const TGUID& iid) override;
    bool GetCharStyleMetric(Fixed size, TCharStyleMetric* out) override {
        *out = TCharStyleMetric{};
        out->values[kMetricHeight] = size;
        out->values[kMetricAverageWidth] = size / 2;
        out->values[kMetricMaximumWidth] = size;
        return true;
    }

    TFuzzFaces* faces;
    uint32_t bits;
};

class TFuzzFaces final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<TPX::IFontInstanceCollection, TPX::IFontService>> {
public:
    TFuzzFaces() {
        for (uint32_t bits = 0; bits < 4; ++bits)
            faces.emplace_back(new TFuzzFace(this, bits));
    }
    TFuzzFace* Face(uint32_t bits) { return faces[bits & 3].Get(); }
    IVLUnknown* FindInstance(TPX::IFontLookupInfo* info, const TGUID& iid) override {
        int32_t bits = 0;
        if (!info->GetLong(TPX::kNameStyle, &bits)) return nullptr;
        TempRef<CStr> unused(info->GetName(TPX::kNameFamily));
        return Face(uint32_t(bits))->AcquireInterface(iid);
    }
    IVLUnknown* AcquireFontInstance(const TValue*, const uint32_t*, const TGUID& iid) override {
        return Face(0)->AcquireInterface(iid);
    }
    void StartUp() override {}
    // The one collection serves every sheet.
    IVLUnknown* CreateFontInstanceCollection(const TGUID& iid) override {
        return AcquireInterface(iid);
    }
    IVLUnknown* AcquireDefaultCollection(const TGUID& iid) override {
        return AcquireInterface(iid);
    }
    double DefaultTextSize() override { return 12.0; }
    IVLUnknown* AcquireUIFontInstance(int32_t, const TGUID&) override { return nullptr; }

    std::vector<TempRef<TFuzzFace>> faces;
};

IVLUnknown* TFuzzFace::AcquireFaceForStyle(uint32_t styleBits, int32_t, const TGUID& iid) {
    return faces->Face(styleBits | bits)->AcquireInterface(iid);
}

constexpr uint32_t kTags[] = {kCharPropSize,
                              kCharPropStyleBits,
                              kCharPropFont,
                              kCharPropColor,
                              kCharPropLineStyle,
                              kCharPropFormat,
                              kCharPropLanguage,
                              kCharPropCase,
                              kCharPropUnderline,
                              kCharPropTracking,
                              kCharPropBaselineOffset,
                              kCharPropHyphenate,
                              kCharPropHyphenFewest,
                              kCharPropHyphenMinWord,
                              kCharPropHorScale,
                              kCharPropSmallCapsH,
                              kCharPropSmallCapsV,
                              kCharPropOffsetScale,
                              kCharPropDrawShift,
                              kCharPropHyperlink,
                              0x149882A,
                              0x149895A,
                              0x149881A,
                              0x147422A};

constexpr uint32_t kElementTags[] = {kCharPropSize,
                                     kCharPropStyleBits,
                                     kCharPropFont,
                                     kCharPropFontMatched,
                                     kCharPropResolvedFont,
                                     kCharPropStyleMetrics,
                                     kCharPropColor,
                                     kCharPropLineStyle,
                                     kCharPropFormat,
                                     kCharPropLanguage,
                                     kCharPropCase,
                                     kCharPropUnderline,
                                     kCharPropTracking,
                                     kCharPropBaselineOffset,
                                     kCharPropHyphenate,
                                     kCharPropHyphenFewest,
                                     kCharPropHyphenMinWord,
                                     kCharPropHorScale,
                                     kCharPropSmallCapsH,
                                     kCharPropSmallCapsV,
                                     kCharPropOffsetScale,
                                     kCharPropDrawShift,
                                     kCharPropHyperlink,
                                     kCharPropObsoleteFaceBits,
                                     kCharPropObsolete,
                                     0x12345,
                                     0,
                                     0xFFFFFFFF};
constexpr uint32_t kElementTypes[] = {kTypePoints,       kTypeOnOffStyleBits, kTypeTextStyleRef,
                                      kTypeDrawStyleRef, kTypeFormatRef,      kTypeLanguage,
                                      kTypeEnumeration,  kTypeTrackInfo,      kTypeBoolean,
                                      kTypeCharCount,    kTypeScaleFraction,  0};

// The two records: raw, or built element by element.
void Records(const uint8_t* data, size_t size, std::vector<uint8_t>* root,
             std::vector<uint8_t>* child) {
    if (data[0] & 0x80) {
        const size_t split = std::min<size_t>(data[0] & 0x7F, size - 1);
        root->assign(data + 1, data + 1 + split);
        child->assign(data + 1 + split, data + size);
        return;
    }
    TTaggedMallocAccess records[2] = {TTaggedMallocAccess(0), TTaggedMallocAccess(0)};
    size_t at = 1;
    while (at + 4 <= size) {
        const uint8_t which = data[at] & 1;
        const uint32_t tag = kElementTags[data[at + 1] % std::size(kElementTags)];
        const uint32_t type = kElementTypes[data[at + 2] % std::size(kElementTypes)];
        const size_t n = std::min<size_t>(data[at + 3] % 32, size - at - 4);
        at += 4;
        Guarded(
            [&] { records[which].SetTypedData(tag, type, data + at, static_cast<uint32_t>(n)); });
        at += n;
    }
    root->assign(records[0].Buffer(), records[0].Buffer() + records[0].BufferSize());
    child->assign(records[1].Buffer(), records[1].Buffer() + records[1].BufferSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 12)) return 0;
    StartKernelOnce();
    static const bool registered = [] {
        CCharStyle::RegisterClass();
        CFontDescriptor::RegisterClass();
        CDrawStyleList::RegisterClass();
        // The font service for the whole run: the sheets take their collection from it.
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        auto* fonts = new TFuzzFaces; // kept by the registry
        registry->RegisterService(TPX::kFontServiceId, static_cast<TPX::IFontService*>(fonts));
        fonts->Release();
        return true;
    }();
    (void)registered;
    auto* document = new CMivoDocument;
    auto* sheet = new CTextStyles(nullptr, nullptr, 0, 0);
    sheet->SetStyleDocument(document);
    if (data[0] & 0x40) sheet->RemoveSectionFlags(kSheetImplicitTypeFaces);
    {
        // Entry 1: a font described as the bold face.
        TTaggedMallocAccess description(0);
        const uint32_t bold = 1;
        description.SetTypedData(TPX::kNameStyle, kTypeStyleWord, &bold, sizeof bold);
        sheet->AddStyleElement(kCFontDescriptorClassTag, 0, nullptr, description.Buffer(),
                               static_cast<uint32_t>(description.BufferSize()));
    }
    // The document's draw styles: a fill at index 1 and a line painted with it at 2, so that
    // colour and line style indexes of the records may name an entry or none.
    auto* drawStyles = new CDrawStyleList(nullptr, document);
    drawStyles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, nullptr, 0);
    {
        TTaggedMallocAccess line(0);
        const int16_t fill = 1;
        line.SetTypedData(kLinePropFill, kTypeDrawStyleRef, &fill, sizeof fill);
        drawStyles->AddStyleElement(kCLineStyleClassTag, -3, nullptr, line.Buffer(),
                                    static_cast<uint32_t>(line.BufferSize()));
    }
    std::vector<uint8_t> rootRecord, childRecord;
    Records(data, size, &rootRecord, &childRecord);
    CStr rootName(u"Root");
    CStr childName(u"Child");
    const int32_t root =
        sheet->AddStyleElement(kCCharStyleClassTag, 0, &rootName, rootRecord.data(),
                               static_cast<uint32_t>(rootRecord.size()));
    const int32_t child =
        sheet->AddStyleElement(kCCharStyleClassTag, root, (data[0] & 1) ? &childName : nullptr,
                               childRecord.data(), static_cast<uint32_t>(childRecord.size()));
    const int32_t grandchild =
        sheet->AddStyleElement(kCCharStyleClassTag, child, &rootName, nullptr, 0);
    for (int32_t index : {root, child, grandchild}) {
        Guarded([&] {
            auto* s = dynamic_cast<CCharStyle*>(sheet->StyleAt(index, 0));
            if (!s) return;
            for (uint16_t flags : {0, 0x20, 0x8, 0x40, 0x80, 0x20FF})
                s->GetStyleInfo(flags);
            s->GetStyleInfo(0)->SmallCapsStyle(document);
            s->DropCapStyle(false, 3, 0x10000, 0);
            for (uint32_t tag : kTags) {
                TValue out;
                Guarded([&] { s->GetProperty(tag, &out, nullptr, false); });
                Guarded([&] { s->SetProperty(tag, out.IsEmpty() ? nullptr : &out, nullptr); });
            }
            TValue yes(kTypeBoolean, 1u);
            Guarded([&] { s->SetProperty(0x149882A, &yes, nullptr); });
            Guarded([&] { s->UpdateFormat(); });
            // Drawn through a focus that records the shapes, its references used and given back.
            Guarded([&] {
                TDrawRecorder focus;
                const CStr text(u"ab, cd");
                const TPoint anchor{0, 0};
                s->DrawXtraStyles(RShape(&text, &anchor), &focus, anchor, false, nullptr, true);
            });
            Guarded([&] {
                TStyleOwnData own(s);
                s->UseFreeRefs(true, own.Get());
                s->UseFreeRefs(false, own.Get());
                TStyleUseCounts counts;
                s->CollectUseCounts(&counts);
            });
            bool relative = false;
            Guarded([&] { s->GetBaselineOffset(&relative); });
            Guarded([&] { s->GetTracking(&relative); });
        });
    }
    Guarded([&] {
        if (auto* s = dynamic_cast<CCharStyle*>(sheet->StyleAt(child, 0)))
            s->SetBasedUpon(kCharStyleGroup);
    });
    Guarded([&] {
        auto* s = dynamic_cast<CCharStyle*>(sheet->StyleAt(child, 0));
        if (!s) return;
        s->SafeMatchSchnitt(0);
        TStyleOwnData own(s);
        s->MatchSchnitt(own.Get(), 0x10);
    });
    // The child brought into another document: fonts, colours and format come over.
    Guarded([&] {
        auto* other = new CMivoDocument;
        auto* otherSheet = new CTextStyles(nullptr, nullptr, 0, 0);
        otherSheet->SetStyleDocument(other);
        auto* otherStyles = new CDrawStyleList(nullptr, other);
        Guarded([&] {
            const int32_t moved = otherSheet->Transfer(sheet, child, 41, kCCharStyleClassTag);
            if (auto* s = dynamic_cast<CCharStyle*>(otherSheet->StyleAt(moved, 0)))
                s->GetStyleInfo(0);
            otherSheet->DeleteAt(moved);
        });
        otherSheet->Release();
        otherStyles->Release();
        other->Release();
    });
    sheet->Release();
    drawStyles->Release();
    document->Release();
    return 0;
}
